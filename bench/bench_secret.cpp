// The secret-scalar multiples at the widths element_pow_secret uses beside
// the widths it used before, in alternating rounds of one run (the least of
// the rounds kept), with the variable-time multiple of the same group and
// "m", one chained mul through the slot of a field_init_mont_fp field at
// the group's p, as units.
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../internal/secret_internal.h"
#include "vek/vek.h"

using namespace vek;

namespace {

// Times element_pow_secret_with under two option sets, now and before, and the group's own pow_mpz
// on the same base and scalars, and prints a table and three targets. main reads the arguments
// into now, measures the cost of one field product at two primes, sets up the pairings and curve
// groups, and hands each row to run. run first checks that the three ways agree and ends the
// program with status 1 if they don't, so times come from matching results. main then picks the
// timings for the targets by their position in the row table.
constexpr int scalar_count = 16;
constexpr int rounds = 7;

// The steady clock never steps backwards, so the difference of two readings is a usable duration;
// a single reading means nothing by itself.
double now_ns() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The least over the rounds of the mean time of one call of fn, in ns.
template <class Fn>
double least(std::vector<double> &best, size_t at, int reps, Fn &&fn) {
    // Both clock readings stand outside the loop, so their cost is spread over reps calls. fn gets
    // the call's index, which run uses to choose a scalar.
    const double t0 = now_ns();
    for (int i = 0; i < reps; i++) fn(i);
    const double t = (now_ns() - t0) / reps;
    // A slot is created on first use with 1e300, far above a real time, so the first round
    // replaces it. Asking for slot 2 of an empty vector creates slots 0 to 2.
    if (best.size() <= at) best.resize(at + 1, 1e300);
    if (t < best[at]) best[at] = t;
    return t;
}

// ns of one chained product at the prime p (hex).
double product_ns(const char *p_hex) {
    mpz_t p;
    mpz_init_set_str(p, p_hex, 16);
    field F;
    field_init_mont_fp(&F, p);
    element a, b;
    element_init(&a, &F);
    element_init(&b, &F);
    F.random(&a);
    F.random(&b);
    std::vector<double> best;
    for (int r = 0; r < rounds; r++)
        least(best, 0, 1, [&](int) {
            // Each product is an input of the next, so a multiplication has to wait for the one
            // before it. least sees the whole loop as one call (reps is 1), which is why the
            // result is divided by 200000 at the end.
            for (int i = 0; i < 200000; i++) F.mul(&a, &a, &b);
        });
    element_clear(&a);
    element_clear(&b);
    field_clear(&F);
    mpz_clear(p);
    return best[0] / 200000;
}

// G is borrowed from main, which clears the groups after the last row; several rows share one
// group and differ in their base.
struct row {
    const char *name;
    field *G;
    bool generator;
    double m_ns;  // the unit of the group's prime, 0: none shown
};

// Each value is the least mean time of one call over the rounds, kept unrounded for the target
// ratios.
struct timing {
    double before, now, variable;  // ns
};

timing run(const row &w, secret_options now, secret_options before) {
    field *G = w.G;
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    // A fixed seed gives the same scalars for a given group order on every run with the same GMP.
    gmp_randseed_ui(rs, 5);
    std::vector<mpz_t> n(scalar_count);
    for (mpz_t &z : n) {
        mpz_init(z);
        // The scalars lie in 0 to order - 1, each bound included.
        mpz_urandomm(z, rs, G->order);
    }
    element a, x, y;
    element_init(&a, G);
    element_init(&x, G);
    element_init(&y, G);
    if (w.generator)
        curve_group_generator(&a);
    else
        G->random(&a);
    // Same results first; the generator's tables are built here.
    for (mpz_t &z : n) {
        element_pow_secret_with(&x, &a, z, now);
        element_pow_secret_with(&y, &a, z, before);
        if (G->cmp(&x, &y)) {
            std::printf("%s: the widths disagree\n", w.name);
            std::exit(1);
        }
        // y is overwritten here, while x still holds the result under now, so this compares now
        // with pow_mpz; before is covered through the comparison above.
        G->pow_mpz(&y, &a, z);
        if (G->cmp(&x, &y)) {
            std::printf("%s: element_pow_secret differs from pow_mpz\n", w.name);
            std::exit(1);
        }
    }
    std::vector<double> best;
    // With 64 calls over 16 scalars, each scalar is used four times in a round.
    const int reps = 64;
    // Each round times all three ways one after another, so a slow change in clock speed or load
    // falls on all of them and not on one column alone.
    for (int r = 0; r < rounds; r++) {
        least(best, 0, reps, [&](int i) { element_pow_secret_with(&x, &a, n[i % scalar_count], before); });
        least(best, 1, reps, [&](int i) { element_pow_secret_with(&x, &a, n[i % scalar_count], now); });
        least(best, 2, reps, [&](int i) { G->pow_mpz(&x, &a, n[i % scalar_count]); });
    }
    // Dividing by 1e3 turns ns into us; the ratios use the unrounded values. A now/bef below 1
    // means that now is faster: 80 us beside 100 us prints 0.800x.
    std::printf("  %-26s %9.1f %9.1f %7.3fx %9.1f %7.3fx", w.name, best[0] / 1e3, best[1] / 1e3,
                best[1] / best[0], best[2] / 1e3, best[1] / best[2]);
    // The time under now as a number of field products at the group's prime. A row with m_ns 0
    // leaves the column out, which also avoids a division by zero.
    if (w.m_ns > 0) std::printf(" %7.0f m", best[1] / w.m_ns);
    std::printf("\n");
    element_clear(&a);
    element_clear(&x);
    element_clear(&y);
    for (mpz_t &z : n) mpz_clear(z);
    gmp_randclear(rs);
    return {best[0], best[1], best[2]};
}

}  // namespace

int main(int argc, char **argv) {
    // The arguments change now alone; before keeps the reference options, so the columns stay
    // comparable between runs with different arguments.
    secret_options now = secret_options_default, before = secret_options_reference;
    // --window=W, --comb=C, --sse2 and --projective-doublings try other
    // choices in place of the default's.
    for (int i = 1; i < argc; i++) {
        // rfind with position 0 matches only at the start, so it is a prefix test. For
        // "--window=5" the prefix has 9 characters and substr(9) leaves "5". A value that is no
        // number makes stoi throw, and an argument that matches nothing is ignored.
        const std::string a = argv[i];
        if (a.rfind("--window=", 0) == 0) now.window = std::stoi(a.substr(9));
        if (a.rfind("--comb=", 0) == 0) now.comb = std::stoi(a.substr(7));
        if (a == "--sse2") now.pick = SECRET_PICK_PAIRS;
        if (a == "--projective-doublings") now.jacobian_doublings = false;
    }
    const char *bls_p =
        "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab";
    const char *bn_p = "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47";
    const double m_bls = product_ns(bls_p), m_bn = product_ns(bn_p);
    pairing bls, bn;
    pairing_init_bls12_381(&bls);
    pairing_init_bn254(&bn);
    field p256, k1;
    curve_group_init_p256(&p256);
    curve_group_init_secp256k1(&k1);
    auto pick_name = [](secret_pick p) {
        return p == SECRET_PICK_LIMBS ? "limb reads" : p == SECRET_PICK_PAIRS ? "SSE2 reads" : "widest reads";
    };
    // A width of 0 is printed as "by group" instead of a number.
    auto width = [](int w) { return w ? std::to_string(w) : std::string("by group"); };
    std::printf("element_pow_secret now (window %s, comb %s, %s) beside before (window %d, comb %d, %s);\n"
                "us per call, least of %d alternating rounds; m = %.1f ns (BLS12-381 p), %.1f ns (BN254 p)\n",
                width(now.window).c_str(), width(now.comb).c_str(), pick_name(now.pick),
                before.window, before.comb, pick_name(before.pick), rounds, m_bls,
                m_bn);
    std::printf("  %-26s %9s %9s %8s %9s %8s %9s\n", "group", "before", "now", "now/bef", "pow_mpz",
                "now/var", "now in m");
    // The order matters: the targets below read t[0], t[1] and t[3], the first, second and fourth
    // rows. Put new rows after these or change the indices too.
    const row rows[] = {
        {"BLS12-381 G1", bls.G1, false, m_bls},       {"BLS12-381 G2", bls.G2, false, m_bls},
        {"BN254 G1", bn.G1, false, m_bn},             {"BN254 G2", bn.G2, false, m_bn},
        {"P-256", &p256, false, 0},                   {"secp256k1", &k1, false, 0},
        {"BLS12-381 G1 generator", bls.G1, true, m_bls}, {"BLS12-381 G2 generator", bls.G2, true, m_bls},
        {"BN254 G1 generator", bn.G1, true, m_bn},    {"BN254 G2 generator", bn.G2, true, m_bn},
        {"P-256 generator", &p256, true, 0},          {"secp256k1 generator", &k1, true, 0},
    };
    std::vector<timing> t;
    for (const row &w : rows) t.push_back(run(w, now, before));
    struct target {
        const char *what;
        double value, limit;
        const char *unit;
    } targets[] = {
        {"BLS12-381 G1 element_pow_secret, in m", t[0].now / m_bls, 2400, "m"},
        {"BLS12-381 G2 element_pow_secret, in m", t[1].now / m_bls, 4300, "m"},
        {"BN254 G2 element_pow_secret / its pow_mpz", t[3].now / t[3].variable, 1.25, "x"},
    };
    std::printf("\nSecret-scalar targets (same run; P-256 and secp256k1 against their peers in bench_curves)\n");
    // A target that is not met is only printed; the exit status stays 0.
    for (const target &g : targets)
        std::printf("  %-46s %8.3f%s (target <= %g%s): %s\n", g.what, g.value, g.unit, g.limit, g.unit,
                    g.value <= g.limit ? "met" : "not met");
    std::fflush(stdout);
    field_clear(&p256);
    field_clear(&k1);
    pairing_clear(&bls);
    pairing_clear(&bn);
    return 0;
}
