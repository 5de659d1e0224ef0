// Groth16 verification over one pairing_apply of the same curve, in the same
// run: the whole of groth16_verify of the C++ layer (the proof's points from
// their coordinates with the subgroup checks, the inputs' range, L by the
// multi-exponentiation, the product of four pairings) on a statement with
// one public input; target at most 2.3 on BLS12-381. The statement is made
// for the benchmark from known exponents (any A and B, and C solving the
// equation), which the verifier cannot tell from a prover's: it does the
// same work. The C function on decoded points, and three inputs (as the
// snarkjs vectors of the tests have), are timed beside it without targets.
// Each ratio is the median over rounds that time both sides back to back in
// CPU time of the thread; the label says whether the target is met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <vek/vek.hpp>

#include "bench_report.h"

namespace {

using vek::groth16::Coordinates;

Coordinates coords(const vek::G1 &g) { return {g.x().to_mpz(), g.y().to_mpz(), 1}; }

Coordinates coords(const vek::G2 &g) {
    std::vector<vek::Element> x = g.x().coefficients(), y = g.y().coefficients();
    return {x[0].to_mpz(), x[1].to_mpz(), y[0].to_mpz(), y[1].to_mpz(), 1, 0};
}

// GMP integers for the C functions.
struct Mpzs {
    explicit Mpzs(const std::vector<mpz_class> &v) : n(v.size()), z(new mpz_t[v.size() + 1]) {
        for (std::size_t i = 0; i < n; i++) mpz_init_set(z[i], v[i].get_mpz_t());
    }
    ~Mpzs() {
        for (std::size_t i = 0; i < n; i++) mpz_clear(z[i]);
    }
    std::size_t n;
    std::unique_ptr<mpz_t[]> z;
};

struct Setting {
    vek::Pairing P;
    vek::groth16::Proof proof;
    std::vector<mpz_class> inputs;
    vek::groth16::VerifyingKey vk;  // after the two it fills
    vek::groth16_proof decoded;     // the proof's points, for the C function
    Mpzs x;                         // the inputs, for the C function
    vek::G1 g;
    vek::G2 h;
    vek::GT out;

    Setting(const vek::Pairing &p, int n, vek::Rng &rng)
        : P(p), vk(make(p, n, rng, proof, inputs)), x(inputs), g(P.random_g1(&rng)),
          h(P.random_g2(&rng)), out(P.gt_one()) {
        vek::groth16_proof_init(&decoded, P.raw());
        vek::element *points[] = {&decoded.a, &decoded.b, &decoded.c};
        const Coordinates *from[] = {&proof.a, &proof.b, &proof.c};
        for (int i = 0; i < 3; i++) {
            Mpzs c(*from[i]);
            if (vek::groth16_point_from_coordinates(points[i], c.z.get()) != 0) std::abort();
        }
        if (!vek::groth16_verify(vk, proof, inputs) ||
            vek::groth16_verify(vk.raw(), &decoded, x.z.get(), n) != 1) {
            std::fprintf(stderr, "bench_groth16: the statement does not verify\n");
            std::abort();
        }
    }

    // A key and a proof with e(A, B) = e(alpha, beta) e(L, gamma) e(C, delta)
    // from exponents: c = (ab - alpha beta - l gamma) / delta mod r.
    static vek::groth16::VerifyingKey make(const vek::Pairing &P, int n, vek::Rng &rng,
                                           vek::groth16::Proof &proof,
                                           std::vector<mpz_class> &inputs) {
        auto zr = [&] { return P.zr(1 + rng.below(P.r() - 1)); };
        vek::Element alpha = zr(), beta = zr(), gamma = zr(), delta = zr(), a = zr(), b = zr();
        vek::Element l = zr();
        std::vector<Coordinates> ic{coords(P.g1() * l)};
        for (int i = 0; i < n; i++) {
            vek::Element u = zr();
            inputs.push_back(rng.below(P.r()));
            ic.push_back(coords(P.g1() * u));
            l += u * P.zr(inputs.back());
        }
        vek::Element c = (a * b - alpha * beta - l * gamma) / delta;
        proof = {coords(P.g1() * a), coords(P.g2() * b), coords(P.g1() * c)};
        return vek::groth16::VerifyingKey(P, coords(P.g1() * alpha), coords(P.g2() * beta),
                                          coords(P.g2() * gamma), coords(P.g2() * delta), ic);
    }
};

Setting &setting(const char *curve, int n) {
    static vek::Rng rng(16);
    static Setting bls1(vek::Pairing::bls12_381(), 1, rng), bls3(vek::Pairing::bls12_381(), 3, rng);
    static Setting bn1(vek::Pairing::bn254(), 1, rng);
    if (std::string(curve) == "bn254") return bn1;
    return n == 1 ? bls1 : bls3;
}

double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double apply_ns(Setting &s, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) {
        vek::pairing_apply(s.out.raw(), s.g.raw(), s.h.raw(), s.P.raw());
        benchmark::DoNotOptimize(s.out.raw()->data);
    }
    return (thread_nanoseconds() - t0) / count;
}

double verify_ns(Setting &s, int count, bool decoded) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) {
        bool ok = decoded ? vek::groth16_verify(s.vk.raw(), &s.decoded, s.x.z.get(),
                                                static_cast<int>(s.x.n)) == 1
                          : vek::groth16_verify(s.vk, s.proof, s.inputs);
        benchmark::DoNotOptimize(ok);
    }
    return (thread_nanoseconds() - t0) / count;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void over_apply(benchmark::State &state, Setting &s, bool decoded, double target) {
    for (auto _ : state) benchmark::DoNotOptimize(verify_ns(s, 1, decoded));
    std::vector<double> ratios;
    for (int round = 0; round < 7; round++) {
        double one = apply_ns(s, 5);
        double verify = verify_ns(s, 5, decoded);
        ratios.push_back(verify / one);
    }
    double ratio = median(ratios);
    state.counters["over_apply"] = ratio;
    if (target > 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "target <= %g: %s", target, ratio <= target ? "met" : "not met");
        state.SetLabel(buf);
    }
}

void BM_groth16_verify_bls12_381_1_input(benchmark::State &state) {
    over_apply(state, setting("bls12_381", 1), false, 2.3);
}
BENCHMARK(BM_groth16_verify_bls12_381_1_input)->Unit(benchmark::kMicrosecond);

void BM_groth16_verify_decoded_bls12_381_1_input(benchmark::State &state) {
    over_apply(state, setting("bls12_381", 1), true, 0);
}
BENCHMARK(BM_groth16_verify_decoded_bls12_381_1_input)->Unit(benchmark::kMicrosecond);

void BM_groth16_verify_bls12_381_3_inputs(benchmark::State &state) {
    over_apply(state, setting("bls12_381", 3), false, 0);
}
BENCHMARK(BM_groth16_verify_bls12_381_3_inputs)->Unit(benchmark::kMicrosecond);

void BM_groth16_verify_bn254_1_input(benchmark::State &state) {
    over_apply(state, setting("bn254", 1), false, 0);
}
BENCHMARK(BM_groth16_verify_bn254_1_input)->Unit(benchmark::kMicrosecond);

}  // namespace

VEK_BENCH_PLOT("BM_groth16_verify_bls12_381_1_input", "snark", "Groth16 verify (BLS12-381; 1 input)");
VEK_BENCH_PLOT("BM_groth16_verify_bn254_1_input", "snark", "Groth16 verify (BN254; 1 input)");
