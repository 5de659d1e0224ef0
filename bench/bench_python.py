"""The Python module against the C++ layer on the same points, in one run.

A BLS12-381 pairing from Python over the same pairing through the C++ layer
alone (target at most 1.1), and the throughput of four Python threads
running pairings over that of one (target at least 3, on a machine with at
least four cores). Each ratio is the median over rounds that time both
sides back to back; the last word of each line says whether the target is
met."""
import concurrent.futures
import os
import statistics
import time

import vek

P = vek.Pairing.bls12_381()
g, h = P.random_g1(), P.random_g2()


def python_seconds(n):
    t0 = time.perf_counter()
    for _ in range(n):
        P.pair(g, h)
    return time.perf_counter() - t0


def threaded_seconds(threads, n, pool):
    t0 = time.perf_counter()
    list(pool.map(lambda _: python_seconds(n), range(threads)))
    return time.perf_counter() - t0


def verdict(ok):
    return "met" if ok else "not met"


def main():
    python_seconds(20)
    ratios, per_pair = [], []
    for round in range(15):
        if round % 2:
            py, cxx = python_seconds(20), vek._pair_seconds(g, h, 20)
        else:
            cxx, py = vek._pair_seconds(g, h, 20), python_seconds(20)
        ratios.append(py / cxx)
        per_pair.append(cxx / 20)
    ratio = statistics.median(ratios)
    print(f"python pair over C++ layer (BLS12-381, {statistics.median(per_pair) * 1e6:.0f} us a pairing): "
          f"{ratio:.3f}, target <= 1.1: {verdict(ratio <= 1.1)}")

    cores = len(os.sched_getaffinity(0))
    speedups, native = [], []
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        threaded_seconds(4, 5, pool)
        for _ in range(7):
            one = threaded_seconds(1, 40, pool) / 40
            four = threaded_seconds(4, 40, pool) / (4 * 40)
            speedups.append(one / four)
            # The same through the C++ layer alone: what the machine allows.
            t0 = time.perf_counter()
            vek._pair_seconds(g, h, 40)
            one = (time.perf_counter() - t0) / 40
            t0 = time.perf_counter()
            list(pool.map(lambda _: vek._pair_seconds(g, h, 40), range(4)))
            native.append(one / ((time.perf_counter() - t0) / (4 * 40)))
    speedup = statistics.median(speedups)
    load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    note = "" if cores >= 4 else " (fewer than four cores: the target does not apply)"
    print(f"four threads over one, pairings per second: {speedup:.2f} on {cores} cores "
          f"(load average {load}), target >= 3: {verdict(speedup >= 3)}{note}")
    print(f"  the same four threads in C++ alone: {statistics.median(native):.2f}")


if __name__ == "__main__":
    main()
