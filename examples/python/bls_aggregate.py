"""BLS signatures on BLS12-381: three signers, one aggregate signature."""
from vek import bls

msgs = [b"pay alice 5", b"pay bob 7", b"pay carol 9"]
sks = [bls.keygen() for _ in msgs]
pks = [bls.sk_to_pk(sk) for sk in sks]
agg = bls.aggregate([bls.sign(sk, m) for sk, m in zip(sks, msgs)])
genuine = bls.aggregate_verify(pks, msgs, agg)
tampered = bls.aggregate_verify(pks, [msgs[0], b"pay bob 70", msgs[2]], agg)
print(f"aggregate of 3 signatures ({len(agg)} bytes):", "valid" if genuine else "INVALID")
print("with one message tampered:", "ACCEPTED" if tampered else "rejected")
raise SystemExit(0 if genuine and not tampered else 1)
