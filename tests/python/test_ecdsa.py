"""vek.ecdsa and vek.schnorr: RFC 6979's P-256 signatures and BIP-340's
vectors through Python, bytes-like arguments, and the failures."""
import csv
import hashlib
import re

import pytest

from conftest import DATA

N_K1 = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141


def rfc6979():
    text = (DATA / "ecdsa" / "rfc6979_p256_sha256.txt").read_text()
    x = re.search(r"\bx = ([0-9A-F]+)", text).group(1)
    ux = re.search(r"Ux = ([0-9A-F]+)", text).group(1)
    uy = re.search(r"Uy = ([0-9A-F]+)", text).group(1)
    sigs = re.findall(r'message = "(\w+)":\s+k = [0-9A-F]+\s+r = ([0-9A-F]+)\s+s = ([0-9A-F]+)', text)
    return bytes.fromhex(x), bytes.fromhex("04" + ux + uy), sigs


def test_rfc6979_p256():
    import vek
    sk, pub, sigs = rfc6979()
    assert len(sigs) == 2
    assert vek.ecdsa.public_key("P-256", sk) == pub
    for message, r, s in sigs:
        digest = hashlib.sha256(message.encode()).digest()
        sig = vek.ecdsa.sign("P-256", sk, digest)
        assert sig == bytes.fromhex(r + s)
        assert vek.ecdsa.verify("P-256", pub, digest, sig)
        der = vek.ecdsa.to_der(sig)
        assert vek.ecdsa.verify("P-256", pub, digest, der, der=True)
        assert not vek.ecdsa.verify("P-256", pub, digest, sig, der=True)
        assert vek.ecdsa.from_der(der) == sig
        assert not vek.ecdsa.verify("P-256", pub, hashlib.sha256(b"other").digest(), sig)


def test_secp256k1_recovery_and_low_s():
    import vek
    sk = vek.ecdsa.keygen("secp256k1")
    pub = vek.ecdsa.public_key("secp256k1", sk)
    for i in range(8):
        digest = hashlib.sha256(bytes([i])).digest()
        sig = vek.ecdsa.sign("secp256k1", sk, digest)
        low = vek.ecdsa.sign("secp256k1", sk, digest, low_s=True)
        assert vek.ecdsa.verify("secp256k1", pub, digest, sig)
        assert vek.ecdsa.verify("secp256k1", pub, digest, low, low_s=True)
        if sig != low:  # s was high: the low-s rule refuses it
            assert int.from_bytes(sig[32:], "big") + int.from_bytes(low[32:], "big") == N_K1
            assert not vek.ecdsa.verify("secp256k1", pub, digest, sig, low_s=True)
        rsig, rid = vek.ecdsa.sign_recoverable(sk, digest)
        assert rsig == low and rid in (0, 1)
        assert vek.ecdsa.recover(digest, rsig, rid) == pub
        assert vek.ecdsa.recover(digest, rsig, rid ^ 1) != pub


def test_bytes_like_arguments():
    import vek
    sk, pub, sigs = rfc6979()
    digest = hashlib.sha256(b"sample").digest()
    sig = vek.ecdsa.sign("P-256", bytearray(sk), memoryview(digest))
    assert vek.ecdsa.verify("P-256", memoryview(pub), bytearray(digest), bytearray(sig))
    with pytest.raises(TypeError):
        vek.ecdsa.sign("P-256", sk.hex(), digest)


def test_failures():
    import vek
    sk, pub, _ = rfc6979()
    digest = hashlib.sha256(b"sample").digest()
    sig = vek.ecdsa.sign("P-256", sk, digest)
    with pytest.raises(ValueError):
        vek.ecdsa.sign("P-384", sk, digest)
    for bad_key in (b"", sk[:31], bytes(32), N_K1.to_bytes(32, "big"), b"\xff" * 32):
        with pytest.raises(vek.Error):
            vek.ecdsa.sign("secp256k1", bad_key, digest)
    with pytest.raises(vek.Error):
        vek.ecdsa.sign("P-256", sk, digest[:31])
    # Malformed inputs are False, never an exception.
    for args in ((pub, digest, sig[:63]), (pub[:64], digest, sig), (b"\x00", digest, sig),
                 (pub, digest[:31], sig), (pub, digest, bytes(64)), (b"", digest, sig)):
        assert vek.ecdsa.verify("P-256", *args) is False
    assert vek.ecdsa.verify("P-256", pub, digest, b"\x30\x00", der=True) is False
    with pytest.raises(vek.Error):
        vek.ecdsa.recover(digest, bytes(64), 0)
    with pytest.raises(vek.Error):
        vek.ecdsa.recover(digest, sig, 4)
    with pytest.raises(vek.Error):
        vek.ecdsa.from_der(sig)
    assert issubclass(vek.Error, ValueError)


def test_bip340_vectors():
    import vek
    with open(DATA / "bip340" / "test-vectors.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) >= 15
    for row in rows:
        pk, msg, sig = (bytes.fromhex(row[k]) for k in ("public key", "message", "signature"))
        if row["secret key"]:
            sk = bytes.fromhex(row["secret key"])
            assert vek.schnorr.public_key(sk) == pk
            assert vek.schnorr.sign(sk, msg, bytes.fromhex(row["aux_rand"])) == sig, row["index"]
        assert vek.schnorr.verify(pk, msg, sig) is (row["verification result"] == "TRUE"), row["index"]


def test_schnorr_messages_and_failures():
    import vek
    sk = vek.ecdsa.keygen("secp256k1")
    pk = vek.schnorr.public_key(sk)
    for msg in (b"", b"x", bytes(100)):
        sig = vek.schnorr.sign(sk, msg, b"")  # aux_rand from the system
        assert vek.schnorr.verify(pk, bytearray(msg), memoryview(sig))
        assert not vek.schnorr.verify(pk, msg + b"!", sig)
    assert not vek.schnorr.verify(pk[:31], b"", sig)
    assert not vek.schnorr.verify(pk, b"", sig[:63])
    with pytest.raises(vek.Error):
        vek.schnorr.sign(bytes(32), b"", bytes(32))
    with pytest.raises(vek.Error):
        vek.schnorr.sign(sk, b"", bytes(31))
