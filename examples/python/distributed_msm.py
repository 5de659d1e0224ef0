"""A 2^16-point G1 multi-scalar multiplication and a 10,000-signature BLS
batch on a Dask cluster, each checked against the one-process answer.

    python3 distributed_msm.py                    # a LocalCluster of 4 one-thread workers
    python3 distributed_msm.py tcp://host:8786    # an existing scheduler
    python3 distributed_msm.py --bench            # times against one process, with ratios

Exits 0 when every distributed answer equals the one-process one.
"""
import argparse
import os
import secrets
import statistics
import sys
import time

import vek
import vek.distributed as vd


def signatures(client, n):
    """n keys, messages and signatures, made on the workers."""
    def make(start, count):
        out = []
        for i in range(start, start + count):
            sk = vek.bls.keygen(i.to_bytes(32, "big"))
            msg = b"transfer %d" % i
            out.append((vek.bls.sk_to_pk(sk), msg, vek.bls.sign(sk, msg)))
        return out

    step = 500
    parts = client.gather([client.submit(make, a, min(step, n - a), pure=False) for a in range(0, n, step)])
    items = [t for part in parts for t in part]
    return [t[0] for t in items], [t[1] for t in items], [t[2] for t in items]


def seconds(f, *args):
    t0 = time.perf_counter()
    r = f(*args)
    return r, time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("scheduler", nargs="?", help="address of a running Dask scheduler")
    ap.add_argument("--workers", type=int, default=4, help="LocalCluster worker processes (one thread each)")
    ap.add_argument("--points", type=int, default=1 << 16)
    ap.add_argument("--signatures", type=int, default=10_000)
    ap.add_argument("--bench", action="store_true", help="time each task against one process")
    ap.add_argument("--progress", action="store_true", help="show Dask's progress bars")
    args = ap.parse_args()

    from dask.distributed import Client, LocalCluster
    cluster = None
    # direct_to_workers: FixedBases' calls go to the workers without the
    # scheduler's relay, a round trip less.
    if args.scheduler:
        client = Client(args.scheduler, direct_to_workers=True)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster, direct_to_workers=True)
    workers = len(client.scheduler_info()["workers"])
    print(f"{workers} workers; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    ok = True
    try:
        P = vek.Pairing.bls12_381()
        # Bases start + i*step (cheap to make), scalars uniform below r.
        start, step = P.g1() * secrets.randbelow(P.r), P.g1() * secrets.randbelow(P.r)
        points = [start]
        for _ in range(args.points - 1):
            points.append(points[-1] + step)
        scalars = [secrets.randbelow(P.r) for _ in points]

        bases, placed = seconds(vd.FixedBases, client, points)
        if args.progress:
            bases.close()
            bases = vd.FixedBases(client, points, progress=True)
        got, t_dist = seconds(bases.msm, scalars)
        want, t_one = seconds(P.G1.multi_mul, points, scalars)
        same = got == want
        ok &= same
        print(f"MSM of {len(points)} points: bases placed in {placed:.2f} s, {len(bases.spans)} shard(s); "
              f"{t_dist * 1e3:.0f} ms on the cluster, {t_one * 1e3:.0f} ms in one thread here; "
              f"{'equal' if same else 'DIFFERENT'}")

        pks, msgs, sigs = signatures(client, args.signatures)
        bad = [len(sigs) // 3]
        sigs[bad[0]] = sigs[bad[0] + 1]  # one signature in the wrong place
        found, t_dist = seconds(vd.batch_verify_bls, client, pks, msgs, sigs)
        # One process: the whole batch fails, the rest passes, the found one fails alone.
        keep = [i for i in range(len(sigs)) if i not in found]
        whole, t_one = seconds(vek.bls.batch_verify, pks, msgs, sigs)
        rest = vek.bls.batch_verify([pks[i] for i in keep], [msgs[i] for i in keep], [sigs[i] for i in keep])
        alone = not any(vek.bls.verify(pks[i], msgs[i], sigs[i]) for i in found)
        same = found == bad and not whole and rest and alone
        ok &= same
        print(f"BLS batch of {len(sigs)} signatures: invalid {found} in {t_dist * 1e3:.0f} ms on the cluster; "
              f"one process {t_one * 1e3:.0f} ms for the yes/no answer; {'agrees' if same else 'DISAGREES'}")

        if args.bench:
            ok &= bench(client, P, points, scalars, bases, pks, msgs, sigs, bad, workers)
        bases.close()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 0 if ok else 1


def bench(client, P, points, scalars, bases, pks, msgs, sigs, bad, workers, runs=5):
    """Medians of runs interleaved with their one-process counterparts."""
    print(f"\nbenchmark ({workers} workers, medians of {runs} interleaved runs; "
          f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores)")
    ok = True
    one, dist = [], []
    for _ in range(runs):
        want, t = seconds(P.G1.multi_mul, points, scalars, 1)
        one.append(t)
        got, t = seconds(bases.msm, scalars)
        dist.append(t)
        ok &= got == want
    m1, md = statistics.median(one), statistics.median(dist)
    print(f"  G1 MSM, {len(points)} points: one thread {m1 * 1e3:.0f} ms, {len(bases.spans)} workers "
          f"{md * 1e3:.0f} ms: ratio {md / m1:.3f} (target 0.35)")

    sigs = list(sigs)
    sigs[bad[0]] = vek.bls.sign(vek.bls.keygen(bad[0].to_bytes(32, "big")), msgs[bad[0]])  # all valid
    t_one = seconds(vek.bls.batch_verify, pks, msgs, sigs)
    t_dist = seconds(vd.batch_verify_bls, client, pks, msgs, sigs)
    ok &= t_one[0] is True and t_dist[0] == []
    print(f"  BLS batch, {len(sigs)} valid signatures: one process {t_one[1] * 1e3:.0f} ms, "
          f"{workers} workers {t_dist[1] * 1e3:.0f} ms: ratio {t_dist[1] / t_one[1]:.3f} (target 0.35)")

    small, small_scalars = points[:1024], scalars[:1024]
    with vd.FixedBases(client, small) as fb:
        fb.msm(small_scalars)  # the first call warms the worker
        walls, inside, local = [], [], []
        for _ in range(15):
            got, t = seconds(fb.msm, small_scalars)
            walls.append(t)
            inside.append(fb.last_worker_seconds)
            want, t = seconds(P.G1.multi_mul, small, small_scalars, 1)
            local.append(t)
            ok &= got == want
    w, i, loc = statistics.median(walls), statistics.median(inside), statistics.median(local)
    print(f"  FixedBases.msm, 1024 points on {len(fb.spans)} shard: {w * 1e3:.1f} ms a call, "
          f"{i * 1e3:.1f} ms of it the sum on the worker: overhead {(w - i) / i:.1%} of the MSM "
          f"(target under 20%); one process here {loc * 1e3:.1f} ms")
    return ok


if __name__ == "__main__":
    sys.exit(main())
