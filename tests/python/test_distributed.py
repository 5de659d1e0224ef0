"""vek.distributed on a LocalCluster of three one-thread worker processes
on 127.0.0.1: every result against the one-process answer, and a worker
killed in the middle of a sum. Small sizes: the whole file takes seconds.
Skipped without Dask (test_package.py imports vek.distributed without it)."""
import json
import os
import pathlib
import secrets
import signal
import subprocess
import sys
import threading

import pytest
import vek
from conftest import DATA

WORKERS = 3


distributed = pytest.importorskip("dask.distributed")
import vek.distributed as vd  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None, scheduler_port=0)
    c = distributed.Client(cluster)
    c.wait_for_workers(WORKERS, timeout=60)
    yield c
    c.close()
    cluster.close()


def points_of(P, group, n):
    g = P.g1() if group == "G1" else P.g2()
    O = P.g1_identity() if group == "G1" else P.g2_identity()
    pts = [g * (7 * i + 3) for i in range(n)]
    if n > 2:
        pts[1] = O  # an identity among the bases
    return pts


def scalars_of(P, n):
    s = [secrets.randbelow(P.r) for _ in range(n)]
    for i in range(0, n, 3):
        s[i] = 0  # zero scalars, at the first point and at shard edges
    if n > 1:
        s[-1] = P.r + 5  # reduced like multi_mul reduces it
    if n > 2:
        s[2] = P.zr(11)  # a scalar of the pairing
    return s


@pytest.mark.parametrize("curve,group", [("bls12_381", "G1"), ("bls12_381", "G2"), ("bn254", "G1"),
                                         ("bn254", "G2")])
def test_msm_across_shard_boundaries(client, curve, group):
    P = getattr(vek.Pairing, curve)()
    G = getattr(P, group)
    # 1 and 2 points, one fewer than the shards, as many, one more, and a
    # size that leaves shards of two sizes.
    for n in (1, 2, WORKERS - 1, WORKERS, WORKERS + 1, 4 * WORKERS + 2):
        pts = points_of(P, group, n)
        with vd.FixedBases(client, pts, shards=WORKERS) as fb:
            assert len(fb.spans) == min(n, WORKERS) and fb.spans[-1][1] == n
            for _ in range(2):  # the same bases serve a second call
                s = scalars_of(P, n)
                assert fb.msm(s) == G.multi_mul(pts, s), (curve, group, n)
            assert fb.msm([0] * n) == G.identity()


def test_msm_default_shards_and_misuse(client):
    P = vek.Pairing.bls12_381()
    pts = points_of(P, "G1", 40)
    s = scalars_of(P, 40)
    with vd.FixedBases(client, pts, min_shard=10, threads=2) as fb:
        assert len(fb.spans) == WORKERS  # 40 points hold three shards of at least 10
        assert fb.msm(s) == P.G1.multi_mul(pts, s) and fb.last_worker_seconds > 0
        with pytest.raises(ValueError, match="one scalar a point"):
            fb.msm(s[:-1])
    assert len(vd.FixedBases(client, pts).spans) == 1  # below min_shard: one shard
    with pytest.raises(RuntimeError, match="closed"):
        fb.msm(s)
    with pytest.raises(ValueError, match="at least one point"):
        vd.FixedBases(client, [])
    with pytest.raises(TypeError, match="one group"):
        vd.FixedBases(client, [P.g1(), P.g2()])
    with pytest.raises(vek.Error):
        vd.FixedBases(client, [P.g1(), vek.Pairing.bn254().g1()])


def bls_batch(n):
    sks = [vek.bls.keygen(bytes([i]) * 32) for i in range(n)]
    msgs = [b"message %d" % i for i in range(n)]
    return [vek.bls.sk_to_pk(k) for k in sks], msgs, [vek.bls.sign(k, m) for k, m in zip(sks, msgs)]


@pytest.mark.parametrize("bad", [[], [0], [11], [23], [0, 1, 2, 12, 22, 23], list(range(24))],
                         ids=["none", "first", "middle", "last", "several", "all"])
def test_bls_batch_finds_the_invalid(client, bad):
    pks, msgs, sigs = bls_batch(24)
    for i in bad:
        # A swapped signature, a signature of another message, bad bytes.
        sigs[i] = [sigs[(i + 1) % 24], vek.bls.sign(vek.bls.keygen(bytes(32)), msgs[i]), b"\x00" * 96][i % 3]
    assert vd.batch_verify_bls(client, pks, msgs, sigs, chunk_size=5) == bad
    expect = [i for i in range(24) if not vek.bls.verify(pks[i], msgs[i], sigs[i])]
    assert vd.batch_verify_bls(client, pks, msgs, sigs) == expect == bad


def test_bls_batch_edges(client):
    assert vd.batch_verify_bls(client, [], [], []) == []
    pks, msgs, sigs = bls_batch(3)
    with pytest.raises(ValueError):
        vd.batch_verify_bls(client, pks, msgs[:2], sigs)
    with pytest.raises(TypeError, match="sigs"):
        vd.batch_verify_bls(client, pks, msgs, [sigs[0], 5, sigs[2]])
    # The other variant and scheme reach the workers.
    sk = vek.bls.keygen(bytes(range(32)))
    pk = vek.bls.sk_to_pk(sk, "min_sig")
    sig = vek.bls.sign(sk, b"m", "min_sig", "aug")
    assert vd.batch_verify_bls(client, [pk, pk], [b"m", b"n"], [sig, sig], variant="min_sig",
                               scheme="aug", progress=True) == [1]


@pytest.mark.parametrize("curve", ["bn254", "bls12_381"])
def test_groth16_batch_agrees_with_the_verifier(client, curve):
    d = DATA / "groth16" / curve
    cases = json.loads((d / "cases.json").read_text())
    vk = d / "verification_key.json"
    # Every case three times over, so that chunks hold valid and invalid
    # items together; the verdicts are groth16_verify's, item by item.
    cases = cases * 3
    proofs = [json.loads((d / c["proof"]).read_text()) for c in cases]
    publics = [json.loads((d / c["public"]).read_text()) for c in cases]
    key = vek.snarkjs.read_verifying_key(vk)
    expect = [i for i, (p, x) in enumerate(zip(proofs, publics))
              if not vek.groth16_verify(key, vek.snarkjs.proof(p), vek.snarkjs.public_inputs(x))]
    assert expect == [i for i, c in enumerate(cases) if not c["expect"]] and expect
    assert vd.batch_verify_groth16(client, vk, proofs, publics, chunk_size=4) == expect
    valid = [i for i, c in enumerate(cases) if c["expect"]]
    ints = [[int(v) for v in publics[i]] for i in valid]  # inputs as ints, the key as parsed
    assert vd.batch_verify_groth16(client, json.loads(vk.read_text()), [proofs[i] for i in valid], ints) == []
    # Malformed items count as invalid; a malformed key raises.
    assert vd.batch_verify_groth16(client, vk, [proofs[valid[0]], {"pi_a": 5}, proofs[valid[0]]],
                                   [publics[valid[0]], publics[valid[0]], publics[valid[0]][:-1]]) == [1, 2]
    with pytest.raises(ValueError):
        vd.batch_verify_groth16(client, {"curve": "bn128"}, [], [])


def test_kzg_cells(client):
    path = DATA / "kzg" / "trusted_setup.txt"
    s = vek.kzg.Settings.load(str(path))
    blobs = [bytes(31) + bytes([i + 1]) + bytes(131072 - 32) for i in range(2)]
    expect = [s.compute_cells_and_kzg_proofs(b) for b in blobs]
    assert vd.kzg_cells(client, blobs, setup_path=path, chunk_size=1) == expect
    if os.path.exists(vd.default_trusted_setup()):  # in the package the build made
        assert vd.kzg_cells(client, blobs[:1]) == expect[:1]
    assert vd.kzg_cells(client, []) == []
    with pytest.raises(ValueError):
        vd.kzg_cells(client, [b"short"], setup_path=path)


def test_example_runs_small():
    # The example's own cluster (two workers on 127.0.0.1), small sizes,
    # the benchmark's checks included.
    example = pathlib.Path(os.environ.get("VEK_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples" / "python"))
    r = subprocess.run([sys.executable, str(example / "distributed_msm.py"), "--workers", "2", "--points", "300",
                        "--signatures", "40", "--bench"], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "equal" in r.stdout and "agrees" in r.stdout and "ratio" in r.stdout, r.stdout


def test_worker_killed_in_the_middle_of_a_sum(client):
    # Last in the file: the killed worker's nanny starts a new one.
    P = vek.Pairing.bls12_381()
    pts = points_of(P, "G1", 9000)
    s = scalars_of(P, 9000)
    expect = P.G1.multi_mul(pts, s)
    pids = client.run(os.getpid)
    with vd.FixedBases(client, pts, shards=WORKERS) as fb:
        victim = fb._where(1)
        timer = threading.Timer(0.02, os.kill, (pids[victim], signal.SIGKILL))
        timer.start()
        try:
            got = fb.msm(s)
        except vd.WorkerLost:
            got = None  # failing clearly is allowed; a wrong sum is not
        timer.join()
        assert got is None or got == expect
        assert fb.msm(s) == expect
        assert fb._where(1) != victim  # the shard was placed again
        # A worker lost between two calls.
        pids = client.run(os.getpid)
        os.kill(pids[fb._where(0)], signal.SIGKILL)
        assert fb.msm(s) == expect
    assert victim not in client.scheduler_info()["workers"]
