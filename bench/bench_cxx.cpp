// The C++ value layer against the C-style record on the same points: a
// pairing through Pairing::pair over pairing_apply on the elements behind
// the values (target at most 1.0), on BLS12-381 and BN254. The ratio is the
// median over rounds that time both sides call by call in CPU time of the
// thread; the label says whether the target is met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <vek/vek.hpp>

namespace {

struct Setting {
    vek::Pairing P;
    vek::G1 g;
    vek::G2 h;
    vek::GT out;  // pairing_apply's result, an element of the same GT

    explicit Setting(vek::Pairing p)
        : P(p), g(P.random_g1()), h(P.random_g2()), out(P.gt_one()) {}
};

Setting &bls() {
    static Setting s(vek::Pairing::bls12_381());
    return s;
}

Setting &bn() {
    static Setting s(vek::Pairing::bn254());
    return s;
}

double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double layer_ns(Setting &s, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) {
        vek::GT e = s.P.pair(s.g, s.h);
        benchmark::DoNotOptimize(e.raw()->data);
    }
    return (thread_nanoseconds() - t0) / count;
}

double record_ns(Setting &s, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) {
        vek::pairing_apply(s.out.raw(), s.g.raw(), s.h.raw(), s.P.raw());
        benchmark::DoNotOptimize(s.out.raw()->data);
    }
    return (thread_nanoseconds() - t0) / count;
}

void layer_over_record(benchmark::State &state, Setting &s, double target) {
    for (auto _ : state) {
        vek::GT e = s.P.pair(s.g, s.h);
        benchmark::DoNotOptimize(e.raw()->data);
    }
    record_ns(s, 1);
    if (s.P.pair(s.g, s.h) != s.out) state.SkipWithError("the two pairings differ");
    // Each round interleaves single calls of the two sides, so that a change
    // of the machine's load within a round falls on both alike.
    std::vector<double> ratios;
    for (int round = 0; round < 21; round++) {
        double a = 0, b = 0;
        for (int i = 0; i < 10; i++) {
            if ((round + i) % 2) {
                a += layer_ns(s, 1);
                b += record_ns(s, 1);
            } else {
                b += record_ns(s, 1);
                a += layer_ns(s, 1);
            }
        }
        ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    double ratio = ratios[ratios.size() / 2];
    state.counters["over_pairing_apply"] = ratio;
    char label[64];
    std::snprintf(label, sizeof label, "target <= %g: %s", target, ratio <= target ? "met" : "not met");
    state.SetLabel(label);
}

void BM_cxx_pair_bls12_381(benchmark::State &state) { layer_over_record(state, bls(), 1.0); }
BENCHMARK(BM_cxx_pair_bls12_381)->Unit(benchmark::kMicrosecond);

void BM_cxx_pair_bn254(benchmark::State &state) { layer_over_record(state, bn(), 1.0); }
BENCHMARK(BM_cxx_pair_bn254)->Unit(benchmark::kMicrosecond);

}  // namespace
