"""Byte arguments take any bytes-like object; a wrong type or length names
the argument briefly; and the conveniences around keys, DSTs and the KZG
setup."""
import array

import pytest

import vek

from conftest import DATA

BLOB = 131072


@pytest.fixture(scope="module")
def settings():
    return vek.kzg.Settings.load(str(DATA / "kzg" / "trusted_setup.txt"))


def blob(seed):
    # Field elements below r: the top byte of each is kept small.
    b = bytearray(BLOB)
    for i in range(0, BLOB, 32):
        b[i + 31] = (i // 32 * 7 + seed) % 251
    return b


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview, lambda b: array.array("B", b)])
def test_every_bytes_like_form_gives_the_same_answer(settings, wrap):
    b = blob(3)
    c = settings.blob_to_kzg_commitment(bytes(b))
    assert settings.blob_to_kzg_commitment(wrap(b)) == c
    proof = settings.compute_blob_kzg_proof(wrap(b), wrap(c))
    assert settings.verify_blob_kzg_proof_batch([wrap(b)], (wrap(c),), [wrap(proof)])
    sk = vek.bls.keygen(wrap(bytes(range(32))))
    pk = vek.bls.sk_to_pk(wrap(sk))
    sig = vek.bls.sign(wrap(sk), wrap(b"message"))
    assert vek.bls.verify(wrap(pk), wrap(b"message"), wrap(sig))
    assert vek.bls.aggregate_verify([wrap(pk)], [wrap(b"message")], wrap(sig))


# (call, message): the type errors stay short and name the argument.
TYPE_ERRORS = [
    (lambda s: s.blob_to_kzg_commitment("ab" * (BLOB // 2)), "blob: expected a bytes-like object, got str"),
    (lambda s: s.blob_to_kzg_commitment([0] * 4096), "blob: expected a bytes-like object, got list"),
    (lambda s: s.compute_kzg_proof(bytes(BLOB), 5), "z: expected a bytes-like object, got int"),
    (lambda s: s.verify_blob_kzg_proof_batch(bytes(BLOB), [], []),
     "blobs: expected a list of bytes-like objects, got bytes"),
    (lambda s: s.verify_blob_kzg_proof_batch([bytes(BLOB)] * 2, [bytes(48), None], [bytes(48)] * 2),
     "commitments[1]: expected a bytes-like object, got NoneType"),
    (lambda s: s.blob_to_kzg_commitment(memoryview(bytes(2 * BLOB))[::2]),
     "blob: expected a contiguous bytes-like object, got memoryview"),
    (lambda s: vek.bls.sign(bytes(32), "text"), "msg: expected a bytes-like object, got str"),
    (lambda s: vek.bls.key_validate("00" * 48), "pk: expected a bytes-like object, got str"),
    (lambda s: vek.kzg.Settings.load(3), "path: expected str or os.PathLike, got int"),
]


@pytest.mark.parametrize("call,message", TYPE_ERRORS)
def test_type_errors_name_the_argument(settings, call, message):
    with pytest.raises(TypeError) as e:
        call(settings)
    assert str(e.value) == message and len(str(e.value)) < 200


LENGTH_ERRORS = [
    (lambda s: s.blob_to_kzg_commitment(bytes(BLOB - 4096)), "blob: 126976 bytes, expected 131072"),
    (lambda s: s.verify_kzg_proof(bytes(48), bytes(32), bytes(31), bytes(48)), "y: 31 bytes, expected 32"),
    (lambda s: s.verify_blob_kzg_proof_batch([bytes(BLOB)] * 2, [bytes(48)], [bytes(48)] * 2),
     "commitments: 1 item, expected 2 (one per blob)"),
    (lambda s: s.recover_cells_and_kzg_proofs([0], [bytes(2049)]), "cells[0]: 2049 bytes, expected 2048"),
    (lambda s: vek.bls.sign(bytes(31), b"m"), "sk: 31 bytes, expected 32"),
    (lambda s: vek.bls.aggregate([bytes(96), bytes(95)]), "sigs[1]: 95 bytes, expected 96"),
    (lambda s: vek.bls.aggregate_public_keys([bytes(48)], "min_sig"), "pks[0]: 48 bytes, expected 96"),
]


@pytest.mark.parametrize("call,message", LENGTH_ERRORS)
def test_length_errors_name_the_argument(settings, call, message):
    with pytest.raises(vek.Error) as e:
        call(settings)
    assert str(e.value) == message


def test_key_validate_and_aggregate_public_keys():
    sks = [vek.bls.keygen(bytes([i]) * 32) for i in range(1, 4)]
    for variant in ("min_pk", "min_sig"):
        pks = [vek.bls.sk_to_pk(sk, variant) for sk in sks]
        assert all(vek.bls.key_validate(pk, variant) for pk in pks)
        identity = bytes([0xc0]) + bytes(len(pks[0]) - 1)
        assert not vek.bls.key_validate(identity, variant)
        assert not vek.bls.key_validate(pks[0][:-1], variant)
        assert not vek.bls.key_validate(pks[0], "min_sig" if variant == "min_pk" else "min_pk")
        # The aggregate key verifies what the aggregate signature of one
        # message signs, as fast_aggregate_verify does over the keys.
        agg = vek.bls.aggregate_public_keys(pks, variant)
        sig = vek.bls.aggregate([vek.bls.sign(sk, b"m", variant) for sk in sks], variant)
        assert vek.bls.verify(agg, b"m", sig, variant)
        assert vek.bls.fast_aggregate_verify(pks, b"m", sig, variant)
        with pytest.raises(vek.Error, match="no public keys"):
            vek.bls.aggregate_public_keys([], variant)
        with pytest.raises(vek.Error, match=r"pks\[1\]: not a valid public key"):
            vek.bls.aggregate_public_keys([pks[0], identity], variant)


def test_the_dsts_are_the_ones_signatures_use(bls12):
    sk = vek.bls.keygen(bytes(range(32)))
    k = int.from_bytes(sk, "big")
    for scheme in ("basic", "pop"):
        dst = getattr(vek.bls, "DST_MIN_PK_" + scheme.upper())
        sig = vek.bls.sign(sk, b"m", "min_pk", scheme)
        assert bytes(bls12.hash_to_g2(b"m", dst) * k) == sig
        dst = getattr(vek.bls, "DST_MIN_SIG_" + scheme.upper())
        assert bytes(bls12.hash_to_g1(b"m", dst) * k) == vek.bls.sign(sk, b"m", "min_sig", scheme)
    assert bytes(bls12.hash_to_g2(vek.bls.sk_to_pk(sk), vek.bls.DST_MIN_PK_POP_PROOF) * k) == vek.bls.pop_prove(sk)
    assert vek.bls.DST_MIN_PK_AUG == b"BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_AUG_"


def test_the_setup_without_a_path_and_its_threads(settings):
    one = vek.kzg.Settings.load(threads=1)
    assert one.threads == 1
    b = blob(5)
    c = settings.blob_to_kzg_commitment(b)
    assert one.blob_to_kzg_commitment(b) == c
    one.threads = 3
    assert one.threads == 3 and one.blob_to_kzg_commitment(b) == c
    with pytest.raises(ValueError, match="threads: expected 0 or more"):
        one.threads = -1
    assert 1 <= vek.kzg.Settings.load().threads <= 4
