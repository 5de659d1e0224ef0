// The supersingular pairing at q of 512 bits and r of 160 bits, and one
// Montgomery multiplication at 512 bits, in the same run. The pairing's
// counter "in_muls" is its time divided by the time of one multiplication
// measured right after it; the target is at most 6,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <vek/pairing.h>
#include <vek/vek.h>

namespace {

using namespace vek;

// Parameters from the deterministic default source: the same every run.
struct pairing_setting {
    mpz_t q, r, h;
    field Fq, K;
    curve E;
    point P, Q;
    element res, x, y;

    pairing_setting() {
        mpz_inits(q, r, h, nullptr);
        pairing_gen_supersingular(q, r, h, 160, 512);
        field_init_mont_fp(&Fq, q);
        element a, b;
        element_init(&a, &Fq);
        element_init(&b, &Fq);
        Fq.set1(&a);
        curve_init_cc_ab(&E, &a, &b);
        element_clear(&a);
        element_clear(&b);
        field_init_fi(&K, &Fq);
        point_init(&P, &E);
        point_init(&Q, &E);
        E.from_hash(&P, 5, "bench");
        E.mul(&P, h, &P);
        E.from_hash(&Q, 6, "bench2");
        E.mul(&Q, h, &Q);
        element_init(&res, &K);
        element_init(&x, &Fq);
        element_init(&y, &Fq);
        Fq.from_hash(&x, 5, "first");
        Fq.from_hash(&y, 6, "second");
    }
};

pairing_setting &setting() {
    static pairing_setting s;
    return s;
}

// Nanoseconds of one chained x = x*y, best of several long runs.
double mul_nanoseconds() {
    pairing_setting &s = setting();
    const int count = 200000;
    double best = 1e30;
    for (int run = 0; run < 5; run++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; i++) s.Fq.mul(&s.x, &s.x, &s.y);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.x.data);
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / count);
    }
    return best;
}

void BM_mont_mul_512(benchmark::State &state) {
    pairing_setting &s = setting();
    for (auto _ : state) {
        s.Fq.mul(&s.x, &s.x, &s.y);
        benchmark::DoNotOptimize(s.x.data);
    }
}
BENCHMARK(BM_mont_mul_512);

void BM_tate_pairing_supersingular_q512_r160(benchmark::State &state) {
    pairing_setting &s = setting();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tate_pairing_supersingular(&s.res, &s.P, &s.Q, s.r);
        benchmark::DoNotOptimize(s.res.data);
    }
    auto t1 = std::chrono::steady_clock::now();
    double pairing = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                     static_cast<double>(state.iterations());
    double mul = mul_nanoseconds();
    state.counters["mul_ns"] = mul;
    state.counters["in_muls"] = pairing / mul;
}
BENCHMARK(BM_tate_pairing_supersingular_q512_r160)->Unit(benchmark::kMicrosecond);

}  // namespace
