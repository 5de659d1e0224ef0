// The pairing record's pairings against the Montgomery multiplication at
// their own p, in the same run: pairing_apply on BLS12-381 and BN254 in
// multiplications (the time of one pairing over the time of one chained mul
// through the slot table of field_init_mont_fp at that p; targets at most
// 16,000 and 13,000), and pairing_product of two pairings over one
// pairing_apply (target at most 1.6), and the checked decoding of a
// compressed point (on the curve, in the subgroup) over one pairing_apply
// of the same curve (BLS12-381: G1 at most 0.08, G2 at most 0.12). Each
// ratio is the median over rounds that time both sides back to back in CPU
// time of the thread; the label says whether the target is met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "../internal/fast_pairing.h"
#include "../internal/pairing_internal.h"
#include "bench_report.h"
#include <vek/pairing.h>
#include <vek/vek.h>

namespace {

using namespace vek;

struct setting {
    pairing p;
    field Fp;  // field_init_mont_fp at the pairing's p
    element x, y;
    element P[2], Q[2], e;

    explicit setting(void (*init)(pairing *)) {
        init(&p);
        field *coords = static_cast<curve_group_data *>(p.G1->data)->curve->field;
        field_init_mont_fp(&Fp, coords->order);
        element_init(&x, &Fp);
        element_init(&y, &Fp);
        Fp.from_hash(&x, 5, "first");
        Fp.from_hash(&y, 6, "second");
        for (int i = 0; i < 2; i++) {
            element_init(&P[i], p.G1);
            element_init(&Q[i], p.G2);
            p.G1->random(&P[i]);
            p.G2->random(&Q[i]);
        }
        element_init(&e, p.GT);
    }
};

setting &bls() {
    static setting s(pairing_init_bls12_381);
    return s;
}

setting &bn() {
    static setting s(pairing_init_bn254);
    return s;
}

double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Nanoseconds of one chained x = x*y.
double mul_ns(setting &s, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) s.Fp.mul(&s.x, &s.x, &s.y);
    benchmark::DoNotOptimize(s.x.data);
    return (thread_nanoseconds() - t0) / count;
}

double apply_ns(setting &s, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) pairing_apply(&s.e, &s.P[0], &s.Q[0], &s.p);
    benchmark::DoNotOptimize(s.e.data);
    return (thread_nanoseconds() - t0) / count;
}

double product_ns(setting &s, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) pairing_product(&s.e, s.P, s.Q, 2, &s.p);
    benchmark::DoNotOptimize(s.e.data);
    return (thread_nanoseconds() - t0) / count;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string verdict(double ratio, double target) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "target <= %g: %s", target, ratio <= target ? "met" : "not met");
    return buf;
}

// Rounds of a few pairings, then as many multiplications as take about as
// long, so that both see the same state of the machine.
void in_muls(benchmark::State &state, setting &s, double target) {
    for (auto _ : state) {
        pairing_apply(&s.e, &s.P[0], &s.Q[0], &s.p);
        benchmark::DoNotOptimize(s.e.data);
    }
    std::vector<double> ratios, muls;
    for (int round = 0; round < 7; round++) {
        double pairing = apply_ns(s, 5);
        double mul = mul_ns(s, static_cast<int>(std::min(2e6, std::max(1e4, pairing / 10))));
        ratios.push_back(pairing / mul);
        muls.push_back(mul);
    }
    double ratio = median(ratios);
    state.counters["mul_ns"] = median(muls);
    state.counters["in_muls"] = ratio;
    state.SetLabel(verdict(ratio, target));
}

void product_over_apply(benchmark::State &state, setting &s, double target) {
    for (auto _ : state) {
        pairing_product(&s.e, s.P, s.Q, 2, &s.p);
        benchmark::DoNotOptimize(s.e.data);
    }
    std::vector<double> ratios;
    for (int round = 0; round < 7; round++) {
        double one = apply_ns(s, 5);
        double two = product_ns(s, 5);
        ratios.push_back(two / one);
    }
    double ratio = median(ratios);
    state.counters["over_apply"] = ratio;
    state.SetLabel(verdict(ratio, target));
}

// Compressed encodings of distinct points of G1 or G2, decoded in turn.
struct encodings {
    std::vector<std::vector<unsigned char>> bytes;
    element x;
    encodings(setting &s, bool g2) {
        field *G = g2 ? s.p.G2 : s.p.G1;
        element_init(&x, G);
        for (int i = 0; i < 16; i++) {
            G->random(&x);
            std::vector<unsigned char> b(static_cast<size_t>(pairing_element_length_in_bytes(&x, 1)));
            pairing_element_to_bytes(b.data(), &x, 1);
            bytes.push_back(b);
        }
    }
    // The time of one decode, over count decodes; false if one failed.
    bool decode_ns(int count, double *ns) {
        bool ok = true;
        double t0 = thread_nanoseconds();
        for (int i = 0; i < count; i++) {
            const std::vector<unsigned char> &b = bytes[static_cast<size_t>(i) % bytes.size()];
            ok &= pairing_element_from_bytes(&x, b.data(), b.size()) == static_cast<int>(b.size());
        }
        *ns = (thread_nanoseconds() - t0) / count;
        return ok;
    }
};

void decode_over_apply(benchmark::State &state, setting &s, bool g2, double target) {
    static encodings *e[2][2] = {};
    encodings *&enc = e[&s == &bn()][g2];
    if (!enc) enc = new encodings(s, g2);
    double t;
    for (auto _ : state) benchmark::DoNotOptimize(enc->decode_ns(1, &t));
    std::vector<double> ratios, decodes;
    for (int round = 0; round < 9; round++) {
        double one = apply_ns(s, 5);
        if (!enc->decode_ns(32, &t)) state.SkipWithError("a point failed to decode");
        ratios.push_back(t / one);
        decodes.push_back(t);
    }
    double ratio = median(ratios);
    state.counters["decode_ns"] = median(decodes);
    state.counters["over_apply"] = ratio;
    state.SetLabel(target > 0 ? verdict(ratio, target) : "no target");
}

void BM_mont_mul_bls12_381_p(benchmark::State &state) {
    setting &s = bls();
    for (auto _ : state) {
        s.Fp.mul(&s.x, &s.x, &s.y);
        benchmark::DoNotOptimize(s.x.data);
    }
}
BENCHMARK(BM_mont_mul_bls12_381_p);

void BM_mont_mul_bn254_p(benchmark::State &state) {
    setting &s = bn();
    for (auto _ : state) {
        s.Fp.mul(&s.x, &s.x, &s.y);
        benchmark::DoNotOptimize(s.x.data);
    }
}
BENCHMARK(BM_mont_mul_bn254_p);

void BM_pairing_apply_bls12_381(benchmark::State &state) { in_muls(state, bls(), 16000); }
BENCHMARK(BM_pairing_apply_bls12_381)->Unit(benchmark::kMicrosecond);

void BM_pairing_apply_bn254(benchmark::State &state) { in_muls(state, bn(), 13000); }
BENCHMARK(BM_pairing_apply_bn254)->Unit(benchmark::kMicrosecond);

void BM_pairing_product2_bls12_381(benchmark::State &state) {
    product_over_apply(state, bls(), 1.6);
}
BENCHMARK(BM_pairing_product2_bls12_381)->Unit(benchmark::kMicrosecond);

void BM_pairing_product2_bn254(benchmark::State &state) { product_over_apply(state, bn(), 1.6); }
BENCHMARK(BM_pairing_product2_bn254)->Unit(benchmark::kMicrosecond);

void BM_decode_g1_bls12_381(benchmark::State &state) { decode_over_apply(state, bls(), false, 0.08); }
BENCHMARK(BM_decode_g1_bls12_381)->Unit(benchmark::kMicrosecond);

void BM_decode_g2_bls12_381(benchmark::State &state) { decode_over_apply(state, bls(), true, 0.12); }
BENCHMARK(BM_decode_g2_bls12_381)->Unit(benchmark::kMicrosecond);

// BN254's G1 has no cofactor, so its decoding has no subgroup check.
void BM_decode_g1_bn254(benchmark::State &state) { decode_over_apply(state, bn(), false, 0); }
BENCHMARK(BM_decode_g1_bn254)->Unit(benchmark::kMicrosecond);

void BM_decode_g2_bn254(benchmark::State &state) { decode_over_apply(state, bn(), true, 0); }
BENCHMARK(BM_decode_g2_bn254)->Unit(benchmark::kMicrosecond);

}  // namespace

// The pairings in operations.png; the first is the picture's unit.
VEK_BENCH_PLOT("BM_pairing_apply_bls12_381", "pairing", vek_bench::kOpsUnit);
VEK_BENCH_PLOT("BM_pairing_product2_bls12_381", "pairing", "BLS12-381 product of 2 pairings");
VEK_BENCH_PLOT("BM_pairing_apply_bn254", "pairing", "BN254 pairing");
VEK_BENCH_PLOT("BM_pairing_product2_bn254", "pairing", "BN254 product of 2 pairings");
VEK_BENCH_PLOT("BM_decode_g1_bls12_381", "group", "BLS12-381 G1 checked decode (compressed)");
VEK_BENCH_PLOT("BM_decode_g2_bls12_381", "group", "BLS12-381 G2 checked decode (compressed)");

// A GT product through the record (the GT->mul slot on two values) over the
// kernel's own F_p^12 product on the same limbs (target at most 1.1, both
// curves): the median over rounds that time both sides back to back in CPU
// time of the thread.

namespace {

using namespace vek;

struct gt_product {
    setting &s;
    element a, b;
    std::uint64_t la[72], lb[72];
    void (*kernel)(std::uint64_t *, const std::uint64_t *, const std::uint64_t *);
    int L;

    gt_product(setting &st, bool bls12)
        : s(st), kernel(bls12 ? bls12_381_fp12_mul : bn254_fp12_mul), L(bls12 ? 72 : 48) {
        element_init(&a, s.p.GT);
        element_init(&b, s.p.GT);
        pairing_apply(&a, &s.P[0], &s.Q[0], &s.p);
        pairing_apply(&b, &s.P[1], &s.Q[1], &s.p);
        std::copy(gt_limbs(&a), gt_limbs(&a) + L, la);
        std::copy(gt_limbs(&b), gt_limbs(&b) + L, lb);
    }
    double record_ns(int count) {
        double t0 = thread_nanoseconds();
        for (int i = 0; i < count; i++) s.p.GT->mul(&a, &a, &b);
        benchmark::DoNotOptimize(a.data);
        return (thread_nanoseconds() - t0) / count;
    }
    double kernel_ns(int count) {
        double t0 = thread_nanoseconds();
        for (int i = 0; i < count; i++) kernel(la, la, lb);
        benchmark::DoNotOptimize(la);
        return (thread_nanoseconds() - t0) / count;
    }
};

void gt_mul_over_kernel(benchmark::State &state, setting &s, bool bls12, double target) {
    static gt_product *g[2] = {};
    gt_product *&gp = g[bls12];
    if (!gp) gp = new gt_product(s, bls12);
    for (auto _ : state) {
        s.p.GT->mul(&gp->a, &gp->a, &gp->b);
        benchmark::DoNotOptimize(gp->a.data);
    }
    // The same chain on both sides: their values agree step by step.
    std::copy(gt_limbs(&gp->a), gt_limbs(&gp->a) + gp->L, gp->la);
    gp->record_ns(3);
    gp->kernel_ns(3);
    if (!std::equal(gp->la, gp->la + gp->L, gt_limbs(&gp->a)))
        state.SkipWithError("the record and the kernel differ");
    std::vector<double> ratios;
    for (int round = 0; round < 15; round++) {
        double rec, ker;
        if (round % 2) {
            rec = gp->record_ns(2000);
            ker = gp->kernel_ns(2000);
        } else {
            ker = gp->kernel_ns(2000);
            rec = gp->record_ns(2000);
        }
        ratios.push_back(rec / ker);
    }
    double ratio = median(ratios);
    state.counters["over_kernel"] = ratio;
    state.SetLabel(verdict(ratio, target));
}

void BM_gt_mul_bls12_381(benchmark::State &state) { gt_mul_over_kernel(state, bls(), true, 1.1); }
BENCHMARK(BM_gt_mul_bls12_381);

void BM_gt_mul_bn254(benchmark::State &state) { gt_mul_over_kernel(state, bn(), false, 1.1); }
BENCHMARK(BM_gt_mul_bn254);

}  // namespace
