// Inversion in the limb F_p family: the constant-time divsteps (inv)
// beside Fermat's a^(p-2) on the same member (inv_fermat_reference)
// and GMP's variable-time gcd (inv_vartime), at the pairing primes, P-256's
// and secp256k1's p and BLS12-381's r, each on the member the library picks;
// the tower's F_p inverse both ways beside the final exponentiation,
// which runs one of them; KZG's scalar field (its own four-limb form) both
// ways.
#include <benchmark/benchmark.h>

#include "../internal/fast_curves.h"
#include "../internal/fast_pairing.h"
#include "../internal/fr.h"
#include "../internal/limb_field.h"
#include "../internal/limb_members.h"
#include "../internal/montfp_internal.h"
#include "bench_report.h"
#include "vek/vek.h"

namespace {

using namespace vek;

// In hexadecimal, as BM_inverse parses them in base 16. The index is the benchmark's first
// argument and also selects from kNames, so a new prime needs an entry in both and in the argument
// list.
const char *const kPrimes[] = {
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab",
    "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47",
    "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
    "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f",
    "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001",
};
const char *const kNames[] = {"BLS12-381 p", "BN254 p", "P-256 p", "secp256k1 p", "BLS12-381 r"};

// The order is fixed by use: BM_inverse casts its second argument to this type and indexes its
// labels with the same number.
enum how { DIVSTEPS, FERMAT, GCD };

// N must be the limb count of mk. The lambda is generic because the type of k, and with it the
// element type, depends on the member that with_fp_member picks.
template <int N>
void run(benchmark::State &state, const mont_fp_ct_constants &mk, field *F, how h) {
    limbfield::with_fp_member<N>(mk, [&](const auto &k) {
        typename std::remove_cvref_t<decltype(k)>::el x;
        element e;
        // The element only carries a random value of F into the member's own form; it is cleared
        // before the timing starts.
        element_init(&e, F);
        F->random(&e);
        k.from_element(x, &e);
        element_clear(&e);
        // Each result is the next input, so the calls form a chain and cannot overlap. x
        // alternates between the first value and its inverse.
        for (auto _ : state) {
            if (h == DIVSTEPS)
                k.inv(x, x);
            else if (h == FERMAT)
                k.inv_fermat_reference(x, x);
            else
                k.inv_vartime(x, x);
            benchmark::DoNotOptimize(x);
        }
    });
}

void BM_inverse(benchmark::State &state) {
    const int which = static_cast<int>(state.range(0));
    const how h = static_cast<how>(state.range(1));
    mpz_t p;
    mpz_init_set_str(p, kPrimes[which], 16);
    field F;
    field_init_mont_fp(&F, p);
    mpz_clear(p);
    mont_fp_ct_constants mk;
    mont_fp_ct_constants_of(&F, &mk);
    // A 381-bit prime needs six 64-bit limbs, and the others, of 254 to 256 bits, need four. A
    // prime of another size would need its own branch, as all but six goes to run<4>.
    if (mk.limb_count == 6)
        run<6>(state, mk, &F, h);
    else
        run<4>(state, mk, &F, h);
    // F has to live until here, since run draws its element from it.
    field_clear(&F);
    static const char *const hows[] = {"divsteps (inv)", "Fermat (inv_fermat_reference)", "GMP gcd (inv_vartime)"};
    state.SetLabel(std::string(kNames[which]) + ", " + hows[h]);
}
BENCHMARK(BM_inverse)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

template <class C>
void tower(benchmark::State &state, bool divsteps) {
    fast::fp<C> x{};
    // Shifts bind tighter than ^, so this is (p[i] >> 3) ^ (product >> 8). The second term has at
    // most 56 bits and leaves the top byte of p[i] >> 3 alone: 0x03 for BLS12-381's top limb
    // against 0x1a in p, so x is nonzero and below p.
    for (int i = 0; i < C::N; i++) x.v[i] = C::p[i] >> 3 ^ (0x9e3779b97f4a7c15ULL * (i + 1)) >> 8;
    for (auto _ : state) {
        if (divsteps)
            fast::inv(x, x);
        else
            fast::inv_fermat_reference(x, x);
        benchmark::DoNotOptimize(x);
    }
}

void BM_tower_inverse(benchmark::State &state) {
    const bool bn = state.range(0) == 1, divsteps = state.range(1) == 0;
    // Without these instructions the kernels would stop the process with an illegal instruction,
    // so the benchmark returns before it calls them.
    if (!limb_ops::cpu_has_adx()) {
        state.SkipWithError("the tower's kernels need mulx/adcx/adox");
        return;
    }
    if (bn)
        tower<fast::bn254<true>>(state, divsteps);
    else
        tower<fast::bls12_381<true>>(state, divsteps);
    state.SetLabel(std::string(bn ? "BN254" : "BLS12-381") + " tower F_p, " +
                   (divsteps ? "divsteps (inv)" : "Fermat (inv_fermat_reference)"));
}
BENCHMARK(BM_tower_inverse)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_kzg_scalar_inverse(benchmark::State &state) {
    const bool divsteps = state.range(0) == 0;
    // The first and the last limb are both below r's top limb, 0x73eda753299d7d48, so the value is
    // already reduced.
    const kzgfr::u64 plain[4] = {0x0123456789abcdefULL, 0xfedcba9876543210ULL, 0x0f1e2d3c4b5a6978ULL,
                                 0x1234567890abcdefULL};
    kzgfr::fr x = kzgfr::from_plain(plain);
    for (auto _ : state) {
        x = divsteps ? kzgfr::inv(x) : kzgfr::inv_fermat_reference(x);
        benchmark::DoNotOptimize(x);
    }
    state.SetLabel(std::string("KZG F_r, ") + (divsteps ? "divsteps (inv)" : "Fermat (inv_fermat_reference)"));
}
BENCHMARK(BM_kzg_scalar_inverse)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_final_exp(benchmark::State &state) {
    const bool bn = state.range(0) == 1;
    // Room for twelve coefficients of six limbs, as BLS12-381 needs; BN254, with four limbs each,
    // needs only 48.
    std::uint64_t f[72], out[72];
    for (int i = 0; i < 72; i++) f[i] = 0;
    f[0] = 5;  // a small nonzero element: the timing does not depend on it
    f[bn ? 7 : 9] = 3;
    // f stays the same and the result goes to out, so every iteration does the same work, unlike
    // the chained inversions above.
    for (auto _ : state) {
        if (bn)
            bn254_final_exp(out, f);
        else
            bls12_381_final_exp(out, f);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(bn ? "BN254" : "BLS12-381");
}
BENCHMARK(BM_final_exp)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
