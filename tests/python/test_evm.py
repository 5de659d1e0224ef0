"""vek.evm: the dispatcher and the named precompiles on the shared vectors,
the failure type and the gas."""
import json

import pytest

from conftest import DATA

import vek

G1 = bytes.fromhex("00" * 31 + "01" + "00" * 31 + "02")


def vectors(name):
    with open(DATA / "precompiles" / name) as f:
        return json.load(f)


def test_run_gives_output_and_gas_of_the_vectors():
    for name, address in [("eip2537_add_G1_bls.json", 0x0b), ("eip2537_add_G2_bls.json", 0x0d),
                          ("eip2537_pairing_check_bls.json", 0x0f), ("eip2537_map_fp2_to_G2_bls.json", 0x11)]:
        for c in vectors(name):
            out, gas = vek.evm.run(address, bytes.fromhex(c["Input"]))
            assert (out.hex(), gas) == (c["Expected"], c["Gas"]), c["Name"]


def test_failures_raise_evm_error_a_value_error():
    assert issubclass(vek.evm.Error, ValueError)
    for c in vectors("eip2537_fail-pairing_check_bls.json"):
        with pytest.raises(vek.evm.Error):
            vek.evm.run(0x0f, bytes.fromhex(c["Input"]))
    with pytest.raises(vek.evm.Error, match="invalid input length"):
        vek.evm.bls12_g1add(b"")
    for address in (0, 0x12, 0x101, -1, 2**70):
        with pytest.raises(vek.evm.Error, match="no precompile"):
            vek.evm.run(address, b"")
        with pytest.raises(vek.evm.Error):
            vek.evm.gas(address, b"")


def test_p256verify_answers_empty_on_a_bad_signature():
    cases = vectors("eip7951_test-vectors.json")[:40]
    for c in cases:
        out, gas = vek.evm.run(0x100, bytes.fromhex(c["Input"]))
        assert out.hex() == c["Expected"] and gas == 6900, c["Name"]
    assert vek.evm.run(0x100, b"") == (b"", 6900)


def test_named_functions_and_gas():
    two_g = vek.evm.bn254_add(G1 + G1)
    assert vek.evm.bn254_mul(G1 + (2).to_bytes(32, "big")) == two_g
    assert vek.evm.run(0x06, G1 + G1) == (two_g, 150)
    assert vek.evm.sha256(b"abc").hex().startswith("ba7816bf")
    assert vek.evm.identity(b"xyz") == b"xyz"
    assert vek.evm.gas(0x0c, bytes(160 * 128)) == 797184
    assert vek.evm.gas(0x08, bytes(192 * 2)) == 45000 + 2 * 34000
    assert vek.evm.gas(0x02, bytes(33)) == 60 + 2 * 12
    assert vek.evm.ADDRESSES["p256verify"] == 0x100


def test_point_evaluation_needs_a_setup():
    with pytest.raises(vek.evm.Error, match="trusted setup"):
        vek.evm.run(0x0a, bytes(192))
    s = vek.kzg.Settings.load(str(DATA / "kzg" / "trusted_setup.txt"))
    vek.evm.set_kzg_settings(s)
    try:
        blob = b"".join(i.to_bytes(32, "big") for i in range(4096))
        c = s.blob_to_kzg_commitment(blob)
        z = (9).to_bytes(32, "big")
        proof, y = s.compute_kzg_proof(blob, z)
        vh = b"\x01" + vek.evm.sha256(c)[1:]
        out, gas = vek.evm.run(0x0a, vh + z + y + c + proof)
        assert gas == 50000
        assert int.from_bytes(out[:32], "big") == 4096
        assert int.from_bytes(out[32:], "big") == vek.Pairing.bls12_381().r
        with pytest.raises(vek.evm.Error, match="point evaluation"):
            vek.evm.point_evaluation(vh + z + bytes(32) + c + proof)
    finally:
        vek.evm.clear_kzg_settings()


def test_modexp_against_pow_and_blake2f_against_hashlib():
    import hashlib
    import random
    rng = random.Random(5)
    for bl, el, ml in [(1, 1, 1), (32, 32, 32), (33, 40, 64), (128, 3, 128), (0, 5, 9)]:
        b, e, m = (rng.getrandbits(8 * n) if n else 0 for n in (bl, el, ml))
        data = b"".join(n.to_bytes(32, "big") for n in (bl, el, ml))
        data += (b.to_bytes(bl, "big") if bl else b"") + e.to_bytes(el, "big") + m.to_bytes(ml, "big")
        out, gas = vek.evm.run(0x05, data)
        assert out == (pow(b, e, m) if m else 0).to_bytes(ml, "big")
        assert gas >= 500
    with pytest.raises(vek.evm.Error, match="length"):
        vek.evm.modexp((1025).to_bytes(32, "big") + bytes(64))
    iv = [0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
          0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179]
    msg = b"abc"
    h = b"".join((v ^ (0x01010040 if i == 0 else 0)).to_bytes(8, "little") for i, v in enumerate(iv))
    data = (12).to_bytes(4, "big") + h + msg.ljust(128, b"\0") + len(msg).to_bytes(16, "little") + b"\x01"
    assert vek.evm.run(0x09, data) == (hashlib.blake2b(msg).digest(), 12)
