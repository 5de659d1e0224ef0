// The supersingular pairing at q of 512 bits and r of 160 bits, and one
// Montgomery multiplication at 512 bits, in the same run. The pairing's
// counter "in_muls" is its time divided by the time of one multiplication
// measured right after it, both in CPU time of the thread so that other
// load on the machine does not skew the ratio; the target is at most 6,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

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

double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Nanoseconds of one chained x = x*y.
double mul_nanoseconds(int count) {
    pairing_setting &s = setting();
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) s.Fq.mul(&s.x, &s.x, &s.y);
    benchmark::DoNotOptimize(s.x.data);
    return (thread_nanoseconds() - t0) / count;
}

double pairing_nanoseconds(int count) {
    pairing_setting &s = setting();
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) tate_pairing_supersingular(&s.res, &s.P, &s.Q, s.r);
    benchmark::DoNotOptimize(s.res.data);
    return (thread_nanoseconds() - t0) / count;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_mont_mul_512(benchmark::State &state) {
    pairing_setting &s = setting();
    for (auto _ : state) {
        s.Fq.mul(&s.x, &s.x, &s.y);
        benchmark::DoNotOptimize(s.x.data);
    }
}
BENCHMARK(BM_mont_mul_512);

// The ratio is the median over rounds that each time a few pairings and
// then as many multiplications as take about as long, so that both see the
// same state of the machine.
void BM_tate_pairing_supersingular_q512_r160(benchmark::State &state) {
    pairing_setting &s = setting();
    for (auto _ : state) {
        tate_pairing_supersingular(&s.res, &s.P, &s.Q, s.r);
        benchmark::DoNotOptimize(s.res.data);
    }
    std::vector<double> ratios, muls;
    for (int round = 0; round < 7; round++) {
        double pairing = pairing_nanoseconds(20);
        double mul = mul_nanoseconds(100000);
        ratios.push_back(pairing / mul);
        muls.push_back(mul);
    }
    state.counters["mul_ns"] = median(muls);
    state.counters["in_muls"] = median(ratios);
}
BENCHMARK(BM_tate_pairing_supersingular_q512_r160)->Unit(benchmark::kMicrosecond);

}  // namespace
