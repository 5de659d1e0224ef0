"""The C interface (vek/c/*.h) through ctypes on the shared library, as a
language binding would use it: BLS of both variants, KZG, the precompiles on
the shared vectors, Groth16 on snarkjs's cases. The library is VEK_LIBRARY,
else the libvek.so beside the Python module's build or install folder."""
import ctypes
import json
import os
import pathlib

import pytest

from conftest import DATA


def find_library():
    if os.environ.get("VEK_LIBRARY"):
        return os.environ["VEK_LIBRARY"]
    import vek
    here = pathlib.Path(vek.__file__).resolve()
    for up in here.parents[:4]:
        for name in ("libvek.so", "lib/libvek.so"):
            if (up / name).exists():
                return str(up / name)
    pytest.fail("libvek.so not found: set VEK_LIBRARY")


@pytest.fixture(scope="module")
def lib():
    L = ctypes.CDLL(find_library())
    u8p, sz, szp = ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)
    L.vek_evm_run.argtypes = [ctypes.c_char_p, szp, ctypes.POINTER(ctypes.c_uint64), ctypes.c_uint32, u8p, sz]
    L.vek_evm_output_size.argtypes = [ctypes.c_uint32, sz]
    L.vek_evm_output_size.restype = sz
    L.vek_evm_error_text.restype = ctypes.c_char_p
    L.vek_bls_sign.argtypes = [ctypes.c_char_p, sz, u8p, sz, u8p, sz, ctypes.c_int, ctypes.c_int]
    L.vek_bls_verify.argtypes = [u8p, sz, u8p, sz, u8p, sz, ctypes.c_int, ctypes.c_int]
    L.vek_bls_sk_to_pk.argtypes = [ctypes.c_char_p, sz, u8p, sz, ctypes.c_int]
    L.vek_groth16_verify.argtypes = [ctypes.c_int, u8p, sz, u8p, sz, u8p, sz]
    L.vek_kzg_load_trusted_setup_file.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p]
    L.vek_kzg_free_trusted_setup.argtypes = [ctypes.c_void_p]
    L.vek_verify_kzg_proof.argtypes = [ctypes.POINTER(ctypes.c_bool), u8p, u8p, u8p, u8p, ctypes.c_void_p]
    L.vek_compute_kzg_proof.argtypes = [ctypes.c_char_p, ctypes.c_char_p, u8p, u8p, ctypes.c_void_p]
    L.vek_blob_to_kzg_commitment.argtypes = [ctypes.c_char_p, u8p, ctypes.c_void_p]
    return L


def run(lib, address, data):
    room = max(lib.vek_evm_output_size(address, len(data)), 1)
    out = ctypes.create_string_buffer(room)
    n = ctypes.c_size_t(room)
    gas = ctypes.c_uint64(0)
    rc = lib.vek_evm_run(out, ctypes.byref(n), ctypes.byref(gas), address, data, len(data))
    return rc, out.raw[:n.value] if rc == 0 else b"", gas.value


def test_precompiles_on_the_vectors(lib):
    for name, address in [("eip2537_add_G1_bls.json", 0x0b), ("eip2537_mul_G2_bls.json", 0x0e),
                          ("eip2537_map_fp_to_G1_bls.json", 0x10), ("eip2537_pairing_check_bls.json", 0x0f)]:
        for c in json.loads((DATA / "precompiles" / name).read_text()):
            assert run(lib, address, bytes.fromhex(c["Input"])) == (0, bytes.fromhex(c["Expected"]), c["Gas"])
    for c in json.loads((DATA / "precompiles" / "eip2537_fail-msm_G1_bls.json").read_text()):
        rc, out, _ = run(lib, 0x0c, bytes.fromhex(c["Input"]))
        assert rc < 0 and out == b""
    assert run(lib, 0x55, b"")[0] == -7
    assert lib.vek_evm_error_text(-7) == b"no precompile at that address"


def test_bls_both_variants(lib):
    sk = (12345).to_bytes(32, "big")
    for variant, pk_len, sig_len in [(0, 48, 96), (1, 96, 48)]:
        pk = ctypes.create_string_buffer(pk_len)
        sig = ctypes.create_string_buffer(sig_len)
        assert lib.vek_bls_sk_to_pk(pk, pk_len, sk, 32, variant) == pk_len
        assert lib.vek_bls_sign(sig, sig_len, sk, 32, b"msg", 3, variant, 2) == sig_len
        assert lib.vek_bls_verify(pk.raw, pk_len, b"msg", 3, sig.raw, sig_len, variant, 2) == 1
        assert lib.vek_bls_verify(pk.raw, pk_len, b"msh", 3, sig.raw, sig_len, variant, 2) == 0
        assert lib.vek_bls_verify(pk.raw, pk_len - 1, b"msg", 3, sig.raw, sig_len, variant, 2) == 0


def test_kzg_proof(lib):
    s = ctypes.c_void_p()
    assert lib.vek_kzg_load_trusted_setup_file(ctypes.byref(s), str(DATA / "kzg" / "trusted_setup.txt").encode()) == 0
    try:
        blob = b"".join((i * i).to_bytes(32, "big") for i in range(4096))
        c = ctypes.create_string_buffer(48)
        proof, y = ctypes.create_string_buffer(48), ctypes.create_string_buffer(32)
        z = (77).to_bytes(32, "big")
        assert lib.vek_blob_to_kzg_commitment(c, blob, s) == 0
        assert lib.vek_compute_kzg_proof(proof, y, blob, z, s) == 0
        ok = ctypes.c_bool(False)
        assert lib.vek_verify_kzg_proof(ctypes.byref(ok), c.raw, z, y.raw, proof.raw, s) == 0 and ok.value
        wrong = (int.from_bytes(y.raw, "big") ^ 1).to_bytes(32, "big")
        assert lib.vek_verify_kzg_proof(ctypes.byref(ok), c.raw, z, wrong, proof.raw, s) == 0 and not ok.value
        assert lib.vek_verify_kzg_proof(ctypes.byref(ok), c.raw, b"\xff" * 32, y.raw, proof.raw, s) == 1
    finally:
        lib.vek_kzg_free_trusted_setup(s)


# snarkjs's files as the C verifier's bytes: uncompressed points, G2 c1 first.
def g1(p, width, infinity):
    if int(p[2]) == 0:
        return infinity
    return int(p[0]).to_bytes(width, "big") + int(p[1]).to_bytes(width, "big")


def g2(p, width, infinity):
    if int(p[2][0]) == 0 and int(p[2][1]) == 0:
        return infinity
    return b"".join(int(p[i][j]).to_bytes(width, "big") for i in (0, 1) for j in (1, 0))


@pytest.mark.parametrize("curve, code, width", [("bn254", 0, 32), ("bls12_381", 1, 48)])
def test_groth16_on_snarkjs_cases(lib, curve, code, width):
    folder = DATA / "groth16" / curve
    o1 = bytes(2 * width) if code == 0 else b"\x40" + bytes(2 * width - 1)
    o2 = bytes(4 * width) if code == 0 else b"\x40" + bytes(4 * width - 1)
    vk = json.loads((folder / "verification_key.json").read_text())
    key = (g1(vk["vk_alpha_1"], width, o1) + g2(vk["vk_beta_2"], width, o2) + g2(vk["vk_gamma_2"], width, o2) +
           g2(vk["vk_delta_2"], width, o2) + b"".join(g1(p, width, o1) for p in vk["IC"]))
    seen = set()
    for case in json.loads((folder / "cases.json").read_text()):
        pf = json.loads((folder / case["proof"]).read_text())
        public = json.loads((folder / case["public"]).read_text())
        try:
            proof = g1(pf["pi_a"], width, o1) + g2(pf["pi_b"], width, o2) + g1(pf["pi_c"], width, o1)
            inputs = b"".join(int(x).to_bytes(32, "big") for x in public)
        except OverflowError:  # a value wider than its field: no byte form to send
            assert not case["expect"]
            continue
        got = lib.vek_groth16_verify(code, key, len(key), proof, len(proof), inputs, len(public))
        assert got == int(case["expect"]), case["name"]
        seen.add(case["expect"])
    assert seen == {True, False}
    assert lib.vek_groth16_verify(code, key, len(key) - 1, proof, len(proof), inputs, len(public)) == 0


def test_ecdsa_and_schnorr(lib):
    u8p = ctypes.c_char_p
    lib.vek_ecdsa_public_key.argtypes = [u8p, ctypes.c_int, u8p, ctypes.c_int]
    lib.vek_ecdsa_sign.argtypes = [u8p, ctypes.c_int, u8p, u8p, ctypes.c_int]
    lib.vek_ecdsa_verify.argtypes = [ctypes.c_int, u8p, ctypes.c_size_t, u8p, u8p, ctypes.c_size_t, ctypes.c_int]
    lib.vek_ecdsa_sign_recoverable.argtypes = [u8p, ctypes.POINTER(ctypes.c_int), u8p, u8p]
    lib.vek_ecdsa_recover.argtypes = [u8p, u8p, u8p, ctypes.c_int]
    lib.vek_schnorr_public_key.argtypes = [u8p, u8p]
    lib.vek_schnorr_sign.argtypes = [u8p, u8p, u8p, ctypes.c_size_t, u8p]
    lib.vek_schnorr_verify.argtypes = [u8p, u8p, ctypes.c_size_t, u8p]
    sk = (987654321).to_bytes(32, "big")
    digest = bytes(range(32))
    for curve in (0, 1):
        pub, sig = ctypes.create_string_buffer(65), ctypes.create_string_buffer(64)
        assert lib.vek_ecdsa_public_key(pub, curve, sk, 0) == 65
        assert lib.vek_ecdsa_sign(sig, curve, sk, digest, 1) == 1
        assert lib.vek_ecdsa_verify(curve, pub.raw, 65, digest, sig.raw, 64, 2) == 1
        assert lib.vek_ecdsa_verify(curve, pub.raw, 65, bytes(32), sig.raw, 64, 0) == 0
    sig, recid, back = ctypes.create_string_buffer(64), ctypes.c_int(-1), ctypes.create_string_buffer(65)
    assert lib.vek_ecdsa_sign_recoverable(sig, ctypes.byref(recid), sk, digest) == 1
    assert lib.vek_ecdsa_recover(back, digest, sig.raw, recid.value) == 1
    # The same key through ECRECOVER: its address is Keccak-256 of x || y.
    out = run(lib, 0x01, digest + bytes(31) + bytes([27 + recid.value]) + sig.raw)
    assert out[0] == 0 and len(out[1]) == 32 and out[2] == 3000
    xonly, ssig = ctypes.create_string_buffer(32), ctypes.create_string_buffer(64)
    assert lib.vek_schnorr_public_key(xonly, sk) == 1
    assert lib.vek_schnorr_sign(ssig, sk, b"message", 7, bytes(32)) == 1
    assert lib.vek_schnorr_verify(xonly.raw, b"message", 7, ssig.raw) == 1
    assert lib.vek_schnorr_verify(xonly.raw, b"messagf", 7, ssig.raw) == 0
