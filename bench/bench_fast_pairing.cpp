// The fast optimal ate pairings of BLS12-381 and BN254 on limbs, each
// against one chained Montgomery multiplication at its p through the slot
// table of field_init_mont_fp, in the same run. The counter "in_muls" is the
// pairing's time over the multiplication's, both in CPU time of the thread,
// the median of rounds that time each right after the other; the label says
// whether the target (17,000 and 12,000 multiplications) is met. The product
// of two pairings is timed against one pairing (target 1.6).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gmp.h>
#include <vek/vek.h>

#include "../pairing/fast_pairing.h"

namespace {

using namespace vek;
using limb = std::uint64_t;

using miller_fn = void (*)(limb *, const limb *, const limb *, int);
using final_fn = void (*)(limb *, const limb *);

// No destructor releases p, Fp, x or y, as the two instances are function-local statics that live
// until the program exits. The elements are set up with the address of the Fp member, so an
// instance must stay where it was built and not be copied.
struct curve_setting {
    int n;
    mpz_t p;
    field Fp;
    element x, y;
    // The sizes count n-limb coordinates: two points of two for P, two points of four for Q, and
    // twelve each for f and e. With n = 6 that is 24, 48, 72 and 72 limbs.
    std::vector<limb> P, Q, f, e;  // two pairs: G and 2G on each side
    miller_fn miller;
    final_fn final_exp;

    // Coordinates in hex: G1 x, y; G2 x.c0, x.c1, y.c0, y.c1. The second
    // pair, for the product of two, repeats the first.
    curve_setting(int limbs, const char *prime, const char *const g1[2], const char *const g2[4],
                  miller_fn m, final_fn fe)
        : n(limbs), P(4 * limbs), Q(8 * limbs), f(12 * limbs), e(12 * limbs), miller(m),
          final_exp(fe) {
        // p has to be set before anything below, since both field_init_mont_fp and to_mont read
        // it.
        mpz_init_set_str(p, prime, 16);
        field_init_mont_fp(&Fp, p);
        element_init(&x, &Fp);
        element_init(&y, &Fp);
        // The lengths 5 and 6 are those of the two strings without their terminating zero. Fixed
        // inputs give the same operands in every run.
        Fp.from_hash(&x, 5, "first");
        Fp.from_hash(&y, 6, "second");
        // With n = 6 the second copy puts its G1 coordinates at limbs 12 and 18 of P, and its G2
        // coordinates at limbs 24, 30, 36 and 42 of Q.
        for (int copy = 0; copy < 2; copy++) {
            for (int i = 0; i < 2; i++) to_mont(&P[2 * n * copy + n * i], g1[i]);
            for (int i = 0; i < 4; i++) to_mont(&Q[4 * n * copy + n * i], g2[i]);
        }
    }

    // Stores the value times 2^(64n) mod p, which is its Montgomery form, as n limbs with the
    // least significant first. For n = 4 the hex string "1" becomes 2^256 mod p.
    void to_mont(limb *dst, const char *hex) {
        mpz_t t;
        mpz_init_set_str(t, hex, 16);
        mpz_mul_2exp(t, t, static_cast<mp_bitcnt_t>(64 * n));
        mpz_mod(t, t, p);
        // mpz_export writes only the limbs the number needs, and none for zero, so the upper limbs
        // must be cleared first.
        for (int i = 0; i < n; i++) dst[i] = 0;
        size_t count = 0;
        mpz_export(dst, &count, -1, sizeof(limb), 0, 0, t);
        mpz_clear(t);
    }

    // The Miller loop runs over all the pairs and leaves one value in f, so a product of two
    // pairings needs only one final exponentiation. pairs may be 1 or 2, since P and Q have room
    // for two. The inputs are const to both routines, so repeated calls do the same work.
    void pairing(int pairs) {
        miller(f.data(), P.data(), Q.data(), pairs);
        final_exp(e.data(), f.data());
    }
};

const char *const bls_g1[2] = {
    "17f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac586c55e83ff97a1aeffb3af00adb22c6bb",
    "08b3f481e3aaa0f1a09e30ed741d8ae4fcf5e095d5d00af600db18cb2c04b3edd03cc744a2888ae40caa232946c5e7e1"};
const char *const bls_g2[4] = {
    "024aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b647ae3d1770bac0326a805bbefd48056c8c121bdb8",
    "13e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f5049334cf11213945d57e5ac7d055d042b7e",
    "0ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a76d429a695160d12c923ac9cc3baca289e193548608b82801",
    "0606c4a02ea734cc32acd2b02bc28b99cb3e287e85a763af267492ab572e99ab3f370d275cec1da1aaa9075ff05f79be"};
const char *const bn_g1[2] = {"1", "2"};
const char *const bn_g2[4] = {
    "1800deef121f1e76426a00665e5c4479674322d4f75edadd46debd5cd992f6ed",
    "198e9393920d483a7260bfb731fb5d25f1aa493335a9e71297e485b7aef312c2",
    "12c85ea5db8c6deb4aab71808dcb408fe3d1e7690c43d37b4ce6cc0166fa7daa",
    "090689d0585ff075ec9e99ad690c3395bc4b313370b38ef355acdadcd122975b"};

// Built on the first call, while the benchmark's arguments are evaluated, so the setup stays
// outside the timed loop. Six limbs hold the 381-bit p.
curve_setting &bls() {
    static curve_setting s(6,
                           "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb1"
                           "53ffffb9feffffffffaaab",
                           bls_g1, bls_g2, bls12_381_miller_loop, bls12_381_final_exp);
    return s;
}

curve_setting &bn() {
    static curve_setting s(4, "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47",
                           bn_g1, bn_g2, bn254_miller_loop, bn254_final_exp);
    return s;
}

// Only differences between two readings mean anything. A double holds whole nanoseconds exactly up
// to 2^53, about 104 days of CPU time.
double thread_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Nanoseconds of one chained x = x * y through the slot table.
double mul_nanoseconds(curve_setting &s, int count) {
    double t0 = thread_nanoseconds();
    // Each product takes the previous one as input, so the multiplications cannot overlap and the
    // time is a latency.
    for (int i = 0; i < count; i++) s.Fp.mul(&s.x, &s.x, &s.y);
    benchmark::DoNotOptimize(s.x.data);
    return (thread_nanoseconds() - t0) / count;
}

double pairing_nanoseconds(curve_setting &s, int pairs, int count) {
    double t0 = thread_nanoseconds();
    for (int i = 0; i < count; i++) s.pairing(pairs);
    benchmark::DoNotOptimize(s.e.data());
    return (thread_nanoseconds() - t0) / count;
}

// Takes a copy, so sorting leaves the caller's rounds in order. The input must not be empty; with
// the 7 rounds used here the result is the element at index 3, the exact middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The comparison uses the unrounded value, so 17000.3 prints as 17000 and still reads "not met".
std::string verdict(double value, double target) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.0f (target <= %.0f): %s", value, target,
                  value <= target ? "met" : "not met");
    return buf;
}

void mont_mul(benchmark::State &state, curve_setting &s) {
    for (auto _ : state) {
        s.Fp.mul(&s.x, &s.x, &s.y);
        benchmark::DoNotOptimize(s.x.data);
    }
}

void pairing_in_muls(benchmark::State &state, curve_setting &s, double target) {
    for (auto _ : state) {
        s.pairing(1);
        benchmark::DoNotOptimize(s.e.data());
    }
    // The rounds run after the state loop and so do not count in the reported time per pairing. At
    // the target of 17,000, 20 pairings cost as much as 340,000 products, so the 200,000 products
    // keep both sides of a round at a similar length.
    std::vector<double> ratios, muls;
    for (int round = 0; round < 7; round++) {
        double pairing = pairing_nanoseconds(s, 1, 20);
        double mul = mul_nanoseconds(s, 200000);
        ratios.push_back(pairing / mul);
        muls.push_back(mul);
    }
    state.counters["mul_ns"] = median(muls);
    state.counters["in_muls"] = median(ratios);
    state.SetLabel("in_muls " + verdict(median(ratios), target));
}

void product2_ratio(benchmark::State &state, curve_setting &s) {
    for (auto _ : state) {
        s.pairing(2);
        benchmark::DoNotOptimize(s.e.data());
    }
    // A ratio of 2.0 would mean that the two pairings share no work. Both sides run 10 calls per
    // round, so the ratio needs no scaling.
    std::vector<double> ratios;
    for (int round = 0; round < 7; round++) {
        double two = pairing_nanoseconds(s, 2, 10);
        double one = pairing_nanoseconds(s, 1, 10);
        ratios.push_back(two / one);
    }
    state.counters["vs_one"] = median(ratios);
    char buf[96];
    // The text is formatted here and not by verdict, whose "%.0f" would print both 1.55 and the
    // limit 1.6 as 2.
    std::snprintf(buf, sizeof buf, "vs_one %.2f (target <= 1.60): %s", median(ratios),
                  median(ratios) <= 1.6 ? "met" : "not met");
    state.SetLabel(buf);
}

void BM_mont_mul_bls12_381_p(benchmark::State &state) { mont_mul(state, bls()); }
void BM_fast_pairing_bls12_381(benchmark::State &state) { pairing_in_muls(state, bls(), 17000); }
void BM_fast_product2_bls12_381(benchmark::State &state) { product2_ratio(state, bls()); }
void BM_mont_mul_bn254_p(benchmark::State &state) { mont_mul(state, bn()); }
void BM_fast_pairing_bn254(benchmark::State &state) { pairing_in_muls(state, bn(), 12000); }
void BM_fast_product2_bn254(benchmark::State &state) { product2_ratio(state, bn()); }

BENCHMARK(BM_mont_mul_bls12_381_p);
BENCHMARK(BM_fast_pairing_bls12_381)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fast_product2_bls12_381)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_mont_mul_bn254_p);
BENCHMARK(BM_fast_pairing_bn254)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fast_product2_bn254)->Unit(benchmark::kMicrosecond);

}  // namespace
