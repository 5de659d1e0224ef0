"""Boneh-Franklin identity-based encryption (BasicIdent) on BLS12-381.

Encrypt: U = t*g1, V = M xor KDF(e(P, H(id))^t); decrypt: M = V xor KDF(e(U, d)),
with P = s*g1 the authority's public key and d = s*H(id) the identity's key."""
import hashlib
import vek

P = vek.Pairing.bls12_381()
DST = b"vek-example-ibe-H1"
kdf = lambda g, n: hashlib.shake_256(bytes(g)).digest(n)
xor = lambda m, k: bytes(a ^ b for a, b in zip(m, k))

s = P.random_zr()                                    # setup
pub = P.g1() * s
d = P.hash_to_g2(b"alice@example.org", DST) * s      # extract

msg = b"meet at noon"                                # encrypt
t = P.random_zr()
U, V = P.g1() * t, xor(msg, kdf(P.pair(pub, P.hash_to_g2(b"alice@example.org", DST)) ** t, len(msg)))

back = xor(V, kdf(P.pair(U, d), len(V)))             # decrypt
other = xor(V, kdf(P.pair(U, P.hash_to_g2(b"mallory@example.org", DST) * s), len(V)))
print("decrypted with alice's key:", back.decode())
print("with another identity's key:", "DECRYPTED" if other == msg else "garbage")
raise SystemExit(0 if back == msg and other != msg else 1)
