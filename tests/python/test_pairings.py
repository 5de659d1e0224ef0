"""Pairings, encodings, hashing and signatures through Python, on the known answers."""
import concurrent.futures
import os
import pickle
import subprocess
import sys

import pytest
import vek
from conftest import DATA, load

VEC = load("pairing-curves/bls12_381_bn254.json")


def gt_hex(e):
    return bytes(e).hex()


def test_bls12_381_pairing_vectors(bls12):
    P = bls12
    for case in VEC["bls12_381"]["pairings"]:
        a, b = int(case["a"], 16), int(case["b"], 16)
        g, h = P.g1() * a, P.g2() * b
        assert bytes(g).hex() == case["P"]
        assert bytes(h).hex() == case["Q"]
        assert gt_hex(P.pair(g, h)) == "".join(case["e"])


def test_bn254_pairing_vectors(bn254):
    P = bn254
    for case in VEC["bn254"]["pairings"]:
        a, b = int(case["a"], 16), int(case["b"], 16)
        e = P.pair(P.g1() * a, P.g2() * b)
        assert gt_hex(e) == "".join(case["e"])


def test_multiples_and_invalid_encodings(bls12):
    P = bls12
    for case in VEC["bls12_381"]["multiples"]:
        k = int(case["k"], 16)
        assert P.g1() * k == P.G1.from_bytes(bytes.fromhex(case["G1c"]))
        assert P.g2() * k == P.G2.from_bytes(bytes.fromhex(case["G2u"]))
        assert (P.g1() * k).to_bytes(compressed=False).hex() == case["G1u"]
    for case in VEC["bls12_381"]["invalid_encodings"]:
        group = P.G1 if case["group"] == "G1" else P.G2
        with pytest.raises(ValueError, match="cannot decode"):
            group.from_bytes(bytes.fromhex(case["enc"]))


def test_laws_pickling_and_product(bls12):
    P = bls12
    a, b = P.random_zr(), P.random_zr()
    g, h = P.g1(), P.g2()
    assert P.pair(g * a, h * b) == P.pair(g, h) ** (a * b)
    assert P.pair_product([(g * a, h), (g * b, h)]) == P.pair(g * (a + b), h)
    for v in (g * a, h * b, P.pair(g, h), a):
        assert pickle.loads(pickle.dumps(v)) == v
    assert P.Zr.from_bytes(bytes(a)) == a
    assert len({g, g * 1, g * 2}) == 2


@pytest.mark.parametrize("make", [vek.Pairing.bls12_381, vek.Pairing.bn254,
                                  lambda: vek.Pairing.supersingular(qbits=256, rbits=80)])
def test_miller_loops_apart(make):
    P = make()
    a = [(P.random_g1(), P.random_g2()) for _ in range(3)]
    b = [(P.g1_identity(), P.random_g2()), (P.random_g1(), P.random_g2())]
    fa, fb = P.miller_loop(a), P.miller_loop(b)
    assert P.final_exp(fa * fb) == P.pair_product(a + b)
    assert P.final_exp(P.miller_loop(a[:1])) == P.pair(*a[0])
    assert P.miller_loop([]).is_one() and P.final_exp(P.miller_loop([])).is_one()
    assert fa * P.miller_loop([]) == fa and fa != fb
    assert P.miller_from_bytes(bytes(fa)) == fa and hash(P.miller_from_bytes(bytes(fa))) == hash(fa)
    assert len(bytes(fa)) == len(bytes(P.pair(*a[0])))
    L = len(bytes(fa)) // (2 if P.name == "supersingular" else 12)
    for bad, why in [(b"", "length"), (bytes(fa)[:-1], "length"), (bytes(fa) + b"\0", "length"),
                     (bytes(len(bytes(fa))), "zero"),
                     (bytes(fa)[:-L] + P.p.to_bytes(L, "big"), "modulus")]:
        with pytest.raises(ValueError, match="cannot decode a Miller value: .*" + why):
            P.miller_from_bytes(bad)
    Q = vek.Pairing.bn254() if P.name != "BN254" else vek.Pairing.bls12_381()
    with pytest.raises(vek.Error):
        P.final_exp(Q.miller_loop([]))
    with pytest.raises(vek.Error):
        fa * Q.miller_loop([])
    with pytest.raises(vek.Error):
        P.miller_loop([(Q.g1(), Q.g2())])


def test_hash_to_curve_vectors(bls12):
    for suite in ("BLS12381G1_XMD_SHA-256_SSWU_RO_", "BLS12381G2_XMD_SHA-256_SSWU_RO_"):
        d = load(f"hash-to-curve/{suite}.json")
        for v in d["vectors"]:
            if suite.startswith("BLS12381G1"):
                pt = bls12.hash_to_g1(v["msg"].encode(), d["dst"].encode())
                assert int(pt.x) == int(v["P"]["x"], 16) and int(pt.y) == int(v["P"]["y"], 16)
            else:
                pt = bls12.hash_to_g2(v["msg"].encode(), d["dst"].encode())
                # F_p^2 elements are x then y of x + y*u, each little-endian.
                for coord, want in ((pt.x, v["P"]["x"]), (pt.y, v["P"]["y"])):
                    c0, c1 = (int(c, 16) for c in want.split(","))
                    assert bytes(coord) == c0.to_bytes(48, "little") + c1.to_bytes(48, "little")
    for suite, curve in (("P256_XMD_SHA-256_SSWU_RO_", vek.Curve.p256()),
                         ("secp256k1_XMD_SHA-256_SSWU_RO_", vek.Curve.secp256k1())):
        d = load(f"hash-to-curve/{suite}.json")
        for v in d["vectors"]:
            pt = curve.hash(v["msg"].encode(), d["dst"].encode())
            assert int(pt.x) == int(v["P"]["x"], 16) and int(pt.y) == int(v["P"]["y"], 16)


def test_signature_vectors():
    sig = VEC["bls12_381"]["signatures"]
    for case in sig["cases"]:
        sk, msg = bytes.fromhex(case["sk"]), bytes.fromhex(case["msg"])
        assert vek.bls.sk_to_pk(sk).hex() == case["pk"]
        assert vek.bls.sign(sk, msg).hex() == case["sig"]
        assert vek.bls.verify(bytes.fromhex(case["pk"]), msg, bytes.fromhex(case["sig"]))
        assert not vek.bls.verify(bytes.fromhex(case["pk"]), msg, bytes.fromhex(case["wrong_sig"]))


def test_bls_garbage_gives_false():
    sk = vek.bls.keygen()
    pk, sig = vek.bls.sk_to_pk(sk), vek.bls.sign(sk, b"m")
    assert vek.bls.verify(pk, b"m", sig)
    for bad_pk, bad_sig in ((b"", sig), (pk, b""), (pk[:-1], sig), (b"\xff" * 48, sig), (pk, b"\x00" * 96)):
        assert vek.bls.verify(bad_pk, b"m", bad_sig) is False
    assert vek.bls.batch_verify([pk, pk], [b"m", b"m"], [sig, sig])
    with pytest.raises(ValueError):
        vek.bls.sk_to_pk(b"short")
    with pytest.raises(ValueError, match="variant"):
        vek.bls.sign(sk, b"m", variant="tiny")


def test_bls_decoded_keys_and_signatures():
    sig = VEC["bls12_381"]["signatures"]
    for case in sig["cases"]:
        msg = bytes.fromhex(case["msg"])
        pk = vek.bls.PublicKey(bytes.fromhex(case["pk"]))
        good, wrong = vek.bls.Signature(bytes.fromhex(case["sig"])), vek.bls.Signature(bytes.fromhex(case["wrong_sig"]))
        assert bytes(pk).hex() == case["pk"] and bytes(good).hex() == case["sig"] and pk.variant == "min_pk"
        assert vek.bls.verify(pk, msg, good) is True and vek.bls.verify(pk, msg, wrong) is False
        assert vek.bls.verify(pk, msg, good, scheme="basic") is False
    for v in ("min_pk", "min_sig"):
        sks = [vek.bls.keygen() for _ in range(2)]
        pkb = [vek.bls.sk_to_pk(k, v) for k in sks]
        pks = [vek.bls.PublicKey(b, v) for b in pkb]
        sigs = [vek.bls.Signature(vek.bls.sign(k, m, v), v) for k, m in zip(sks, (b"a", b"b"))]
        agg = vek.bls.Signature(vek.bls.aggregate([bytes(s) for s in sigs], v), v)
        assert vek.bls.aggregate_verify(pks, [b"a", b"b"], agg) and not vek.bls.aggregate_verify(pks, [b"b", b"a"], agg)
        assert vek.bls.batch_verify(pks, [b"a", b"b"], sigs) and not vek.bls.batch_verify(pks, [b"a", b"b"], sigs[::-1])
        same = vek.bls.Signature(vek.bls.aggregate([vek.bls.sign(k, b"m", v) for k in sks], v), v)
        assert vek.bls.fast_aggregate_verify(pks, b"m", same) and not vek.bls.fast_aggregate_verify(pks[:1], b"m", same)
        assert vek.bls.pop_verify(pks[0], vek.bls.Signature(vek.bls.pop_prove(sks[0], v), v))
        identity = b"\xc0" + bytes(len(pkb[0]) - 1)
        for bad in (pkb[0][:-1], pkb[0] + b"\x00", identity, b"\xff" * len(pkb[0])):
            with pytest.raises(ValueError):
                vek.bls.PublicKey(bad, v)
        with pytest.raises(ValueError):
            vek.bls.Signature(pkb[0], v)


def test_misuse_raises(bls12, bn254):
    with pytest.raises(ValueError, match="pairing"):
        bls12.pair(bn254.g1(), bls12.g2())
    with pytest.raises(ValueError):
        bls12.g1() + bn254.g1()
    with pytest.raises(ValueError, match="no standard hash"):
        bn254.hash_to_g1(b"m", b"d")
    with pytest.raises(TypeError):
        bls12.g1() * "3"


def test_multi_mul(bls12):
    P = bls12
    ks = [P.random_zr() for _ in range(7)] + [0, -5]
    ps, qs = [P.random_g1() for _ in ks], [P.random_g2() for _ in ks]
    want1, want2 = P.g1() * 0, P.g2() * 0
    for k, p, q in zip(ks, ps, qs):
        want1, want2 = want1 + p * k, want2 + q * k
    assert vek.G1.multi_mul(ps, ks) == want1 and vek.G1.multi_mul(ps, ks, threads=3) == want1
    assert vek.G2.multi_mul(qs, ks, threads=2) == want2
    C = vek.Curve.p256()
    g = C.generator()
    assert vek.Point.multi_mul([g, g * 2], [3, C.field(5)]) == g * 13
    for points, scalars, error in (([], [], ValueError), (ps, ks[:-1], ValueError),
                                   ([P.g1(), vek.Pairing.bn254().g1()], [1, 1], ValueError),
                                   (ps[:1], ["1"], TypeError)):
        with pytest.raises(error):
            vek.G1.multi_mul(points, scalars)


# Each task runs pairings, a product, a multi-scalar multiplication and a
# batch verification, all of which release the GIL; the answers must not
# depend on how the threads interleave.
def test_threads_share_a_pairing(bls12):
    P = bls12
    g, h = P.g1(), P.g2()
    ks = [P.random_zr() for _ in range(8)]
    ps = [P.random_g1() for _ in ks]
    sks = [vek.bls.keygen() for _ in range(3)]
    pks = [vek.bls.sk_to_pk(sk) for sk in sks]
    msgs = [b"a", b"b", b"c"]
    sigs = [vek.bls.sign(sk, m) for sk, m in zip(sks, msgs)]
    bad = [sigs[1], sigs[0], sigs[2]]

    def task(i):
        return (P.pair(g * (i + 1), h), P.pair_product([(g, h), (g * i, h)]), vek.G1.multi_mul(ps, ks, 2),
                vek.bls.batch_verify(pks, msgs, sigs), vek.bls.batch_verify(pks, msgs, bad))

    want = [task(i) for i in range(8)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        got = list(pool.map(task, range(8)))
    assert got == want
    assert all(w[3] and not w[4] for w in want)
    assert want[2][0] == P.pair(g, h) ** 3


def test_group_multi_mul_from_threads():
    # P.G1.multi_mul made its Python result with the GIL released: two
    # threads at once broke the interpreter's memory. In a process of its
    # own, so that a crash fails this test alone.
    code = """
import concurrent.futures, vek
P = vek.Pairing.bn254()
pts1 = [P.g1() * (i + 3) for i in range(200)]
pts2 = [P.g2() * (i + 3) for i in range(50)]
k = list(range(1, 201))
want = (P.G1.multi_mul(pts1, k), P.G2.multi_mul(pts2, k[:50]))
def task(_):
    return [(P.G1.multi_mul(pts1, k), P.G2.multi_mul(pts2, k[:50])) for _ in range(25)]
with concurrent.futures.ThreadPoolExecutor(4) as pool:
    assert all(r == want for rs in pool.map(task, range(8)) for r in rs)
"""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, f"exit status {r.returncode}\n{r.stderr}"


@pytest.mark.parametrize("name", ["bls_aggregate.py", "ibe.py"])
def test_examples_run(name):
    folder = os.environ.get("VEK_EXAMPLES", str(DATA.parents[1] / "examples" / "python"))
    out = subprocess.run([sys.executable, os.path.join(folder, name)], capture_output=True, text=True,
                         env=dict(os.environ), timeout=120)
    assert out.returncode == 0, out.stdout + out.stderr
    assert "rejected" in out.stdout or "garbage" in out.stdout
