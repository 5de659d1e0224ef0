// Prime-field arithmetic of every vek implementation, side by side with the
// libraries a user would otherwise pick, on the same primes and operands.
// Prints one table per size, then the plot of the multiplication times and
// every target with met or not met; writes the figures as CSV and the plots
// as PNG. --detail adds each benchmark's median as it is measured.
// --plot-ops only draws the curve and pairing figures that the other bench
// programs left in the output folder (see bench_report.h).
#include <benchmark/benchmark.h>
#include <flint/fmpz_mod.h>
#include <flint/nmod.h>
#include <gmp.h>
#include <openssl/bn.h>

#include <NTL/ZZ_p.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <vek/vek.h>

#include "bench_report.h"

using namespace vek;

namespace {

// 64 is the one size served by the single-limb field; the other implementations start at 128. The
// multiplication plot takes its points from this list only.
const int kBits[] = {64, 128, 256, 384, 512, 1024, 2048, 3072, 4096};
// These strings are both the first part of each benchmark's key and the values that the bench
// functions compare op with, so a new one needs a branch in each function it is registered for.
const char *const kOps[] = {"mul", "square", "add", "invert", "pow", "sqrt"};

// One size: a prime p = 3 mod 4 with the top bit set, two operands below p
// and an exponent of the full size, all drawn from a fixed seed.
struct Size {
    int bits;
    std::string label;  // the bits, or the name of a named prime
    mpz_t p, x, y, e;
};

// The primes of the pairing-friendly curves, for the spare-bit products.
struct NamedPrime {
    // The label becomes Size::label and the last part of the keys. It must not begin with a digit,
    // because main and print_targets tell a named prime from a plain bit count by the first
    // character.
    const char *label, *title, *hex;
};
const NamedPrime kNamedPrimes[] = {
    {"bn254", "BN254 p (254 bits)",
     "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47"},
    {"bls12-381", "BLS12-381 p (381 bits)",
     "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffa"
     "aab"},
};

// All numbers come from one seeded generator in a fixed order, so every run gets the same primes
// and operands; inserting a size changes those drawn after it. The sizes are never freed, as the
// registered benchmarks and print_tables use the pointers until the program ends.
std::vector<Size *> make_sizes() {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 20261220);
    std::vector<Size *> sizes;
    for (int bits : kBits) {
        Size *s = new Size;
        s->bits = bits;
        s->label = std::to_string(bits);
        mpz_inits(s->p, s->x, s->y, s->e, nullptr);
        // Draws bits - 1 random bits, sets the top bit and moves on to the next prime. It draws
        // again if that step carried the prime past the wanted size, or if p is not 3 mod 4. The
        // latter makes -1 a non-residue, which the extension F_p(i) in bench_fi needs.
        do {
            mpz_urandomb(s->p, rs, bits - 1);
            mpz_setbit(s->p, bits - 1);
            mpz_nextprime(s->p, s->p);
        } while (mpz_sizeinbase(s->p, 2) != (size_t)bits || mpz_fdiv_ui(s->p, 4) != 3);
        mpz_urandomm(s->x, rs, s->p);
        mpz_urandomm(s->y, rs, s->p);
        mpz_urandomb(s->e, rs, bits);
        // The top bit makes the exponent exactly full size, so pow is timed on its whole length at
        // each size.
        mpz_setbit(s->e, bits - 1);
        sizes.push_back(s);
    }
    for (const NamedPrime &np : kNamedPrimes) {
        Size *s = new Size;
        mpz_inits(s->p, s->x, s->y, s->e, nullptr);
        mpz_set_str(s->p, np.hex, 16);
        // The true sizes are 254 and 381 bits, so figures at these primes are found by label and
        // not by a number from kBits.
        s->bits = static_cast<int>(mpz_sizeinbase(s->p, 2));
        s->label = np.label;
        mpz_urandomm(s->x, rs, s->p);
        mpz_urandomm(s->y, rs, s->p);
        mpz_urandomb(s->e, rs, s->bits);
        sizes.push_back(s);
    }
    gmp_randclear(rs);
    return sizes;
}

// main hands the benchmarks pointers to entries of kImpls, which therefore has to outlive the run.
// The name is the middle part of the key.
struct Impl {
    const char *name;
    fp_init_fn init;
    bool single_limb;  // serves p < 2^64 only; the others p >= 2^64 only
};

const Impl kImpls[] = {
    {"tiny", field_init_tiny_fp, true},   {"naive", field_init_naive_fp, false},
    {"mont", field_init_mont_fp, false},  {"fast", field_init_fast_fp, false},
    {"faster", field_init_faster_fp, false},
};

}  // namespace

namespace vek {
// The mul slot without its check of the operands' field (arith/montfp.cpp).
void mont_fp_drop_mul_check(field *f);
}  // namespace vek

namespace {

// The price of the operands' field check in the Montgomery mul slot: the
// slot as installed and the same slot without the check, on one field,
// timed in alternating blocks of 256 dependent products, so that a shared
// machine's slow phases fall on both alike. Counters "checked" and
// "unchecked": ns per product, from the fastest block of each (the blocks
// nothing else interrupted).
void bench_mont_check(benchmark::State &st, Size *s) {
    using clock = std::chrono::steady_clock;
    constexpr int block = 256;
    field f;
    field_init_mont_fp(&f, s->p);
    // The elements of a braced list are evaluated from left to right: slot[0] reads the installed
    // function, then the comma expression drops the check and slot[1] reads the replacement. The
    // field keeps the unchecked slot from here on.
    void (*const slot[2])(element *, element *, element *) = {
        f.mul, (mont_fp_drop_mul_check(&f), f.mul)};
    element x, y;
    element_init(&x, &f);
    element_init(&y, &f);
    f.set_mpz(&x, s->x);
    f.set_mpz(&y, s->y);
    // A start value above any real time, so that the first block of each side replaces it.
    double best[2] = {1e300, 1e300};
    long round = 0;
    for (auto _ : st) {
        for (int k = 0; k < 2; k++) {
            // Round 0 times checked and then unchecked, round 1 the other way round, so neither
            // side always follows the other.
            const int v = (round + k) & 1;  // the order alternates too
            const auto t0 = clock::now();
            // Both slots carry on the same chain in x. The clock is read once per 256 products,
            // which spreads its own cost thinly.
            for (int i = 0; i < block; i++) slot[v](&x, &x, &y);
            const double ns = std::chrono::duration<double, std::nano>(clock::now() - t0).count();
            best[v] = std::min(best[v], ns / block);
        }
        round++;
    }
    benchmark::DoNotOptimize(x.data);
    // print_targets reads these two figures under the keys "mul/mont-check/256:checked" and
    // "mul/mont-check/256:unchecked".
    st.counters["checked"] = best[0];
    st.counters["unchecked"] = best[1];
    element_clear(&x);
    element_clear(&y);
    field_clear(&f);
}

// vek, through the slot table; results feed the next call so that latency
// is measured.
void bench_vek(benchmark::State &st, const Impl *impl, Size *s, std::string op) {
    // The elements are bound to this local field, so they are cleared before it at the end.
    field f;
    impl->init(&f, s->p);
    element x, y, t;
    element_init(&x, &f);
    element_init(&y, &f);
    element_init(&t, &f);
    x.field->set_mpz(&x, s->x);
    y.field->set_mpz(&y, s->y);
    // op is compared once, before the timed loop, so no string comparison falls inside the
    // measurement.
    if (op == "mul") {
        for (auto _ : st) x.field->mul(&x, &x, &y);
    } else if (op == "square") {
        for (auto _ : st) x.field->square(&x, &x);
    } else if (op == "add") {
        for (auto _ : st) x.field->add(&x, &x, &y);
    } else if (op == "invert") {
        // The chain alternates between x and its inverse, so every call gets a full-size, nonzero
        // operand.
        for (auto _ : st) x.field->invert(&x, &x);
    } else if (op == "pow") {
        for (auto _ : st) x.field->pow_mpz(&x, &x, s->e);
    } else if (op == "sqrt") {
        // Not every x has a square root, so t starts as a square. Squaring each root brings back
        // that same square, which keeps the next call valid; the figure therefore includes one
        // squaring, as the label says.
        t.field->square(&t, &x);
        field_get_nqr(&f);  // the one-off search is not what is measured
        for (auto _ : st) t.field->sqrt(&t, &t), t.field->square(&t, &t);
        st.SetLabel("sqrt+square");
    }
    element_clear(&x);
    element_clear(&y);
    element_clear(&t);
    field_clear(&f);
}

// Plain integers with a full reduction after each product, with no special form of the operands. t
// holds the double-length product, so that x is only written by the reduction.
void bench_gmp(benchmark::State &st, Size *s, std::string op) {
    mpz_t x, y, t;
    mpz_init_set(x, s->x);
    mpz_init_set(y, s->y);
    mpz_init(t);
    if (op == "mul") {
        for (auto _ : st) mpz_mul(t, x, y), mpz_mod(x, t, s->p);
    } else if (op == "square") {
        for (auto _ : st) mpz_mul(t, x, x), mpz_mod(x, t, s->p);
    } else if (op == "add") {
        for (auto _ : st) {
            mpz_add(x, x, y);
            // Both operands are below p, so the sum is below 2p and one subtraction is enough.
            if (mpz_cmp(x, s->p) >= 0) mpz_sub(x, x, s->p);
        }
    } else if (op == "invert") {
        for (auto _ : st) mpz_invert(x, x, s->p);
    } else if (op == "pow") {
        for (auto _ : st) mpz_powm(x, x, s->e, s->p);
    }
    mpz_clears(x, y, t, nullptr);
}

// The bare limb product and division that the fixed-limb fields wrap.
void bench_mpn(benchmark::State &st, Size *s) {
    // n is the exact limb count of p, so the top limb of the divisor is nonzero, as mpn_tdiv_qr
    // requires. For a 256-bit p with 64-bit limbs, n is 4, the product takes 8 limbs and the
    // quotient 5.
    mp_size_t n = mpz_size(s->p);
    std::vector<mp_limb_t> x(n), y(n), t(2 * n), q(n + 1);
    // mpz_export writes only the limbs in use; the vectors start at zero, so a shorter operand is
    // padded correctly.
    mpz_export(x.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, s->x);
    mpz_export(y.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, s->y);
    // This points into s->p itself and stays valid as long as that number is not modified.
    const mp_limb_t *p = mpz_limbs_read(s->p);
    for (auto _ : st) {
        mpn_mul_n(t.data(), x.data(), y.data(), n);
        // The remainder goes back into x, which makes each product depend on the one before, as in
        // the other benchmarks.
        mpn_tdiv_qr(q.data(), x.data(), 0, t.data(), 2 * n, p, n);
    }
}

// Goes through hexadecimal text, which both libraries read and write. b must start as null so that
// BN_hex2bn allocates the number; the caller releases it with BN_free. The text comes from GMP's
// default allocator, malloc, hence free.
BIGNUM *bn_from_mpz(mpz_t z) {
    char *hex = mpz_get_str(nullptr, 16, z);
    BIGNUM *b = nullptr;
    BN_hex2bn(&b, hex);
    free(hex);
    return b;
}

void bench_openssl(benchmark::State &st, Size *s, std::string op) {
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *p = bn_from_mpz(s->p), *x = bn_from_mpz(s->x), *y = bn_from_mpz(s->y);
    BIGNUM *e = bn_from_mpz(s->e);
    BN_MONT_CTX *mont = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mont, p, ctx);
    // The conversion happens once, before timing, and a Montgomery product of two converted values
    // is again in that form. invert and pow take x as an ordinary residue; the converted value is
    // merely another one below p, and only the time is used.
    BN_to_montgomery(x, x, mont, ctx);
    BN_to_montgomery(y, y, mont, ctx);
    if (op == "mul") {
        for (auto _ : st) BN_mod_mul_montgomery(x, x, y, mont, ctx);
    } else if (op == "square") {
        // The squaring figure is a general product with equal operands, which is why print_targets
        // calls it "mul(a, a)".
        for (auto _ : st) BN_mod_mul_montgomery(x, x, x, mont, ctx);
    } else if (op == "add") {
        // BN_mod_add_quick expects both operands to be below p already, which the sizes and the
        // conversion above ensure.
        for (auto _ : st) BN_mod_add_quick(x, x, y, p);
    } else if (op == "invert") {
        for (auto _ : st) BN_mod_inverse(x, x, p, ctx);
    } else if (op == "pow") {
        for (auto _ : st) BN_mod_exp_mont(x, x, e, p, ctx, mont);
    }
    BN_MONT_CTX_free(mont);
    BN_free(p), BN_free(x), BN_free(y), BN_free(e);
    BN_CTX_free(ctx);
}

void bench_flint(benchmark::State &st, Size *s, std::string op) {
    fmpz_t p, x, y, e;
    fmpz_init(p), fmpz_init(x), fmpz_init(y), fmpz_init(e);
    fmpz_set_mpz(p, s->p), fmpz_set_mpz(x, s->x), fmpz_set_mpz(y, s->y), fmpz_set_mpz(e, s->e);
    fmpz_mod_ctx_t ctx;
    fmpz_mod_ctx_init(ctx, p);
    if (op == "mul") {
        for (auto _ : st) fmpz_mod_mul(x, x, y, ctx);
    } else if (op == "square") {
        for (auto _ : st) fmpz_mod_mul(x, x, x, ctx);
    } else if (op == "add") {
        for (auto _ : st) fmpz_mod_add(x, x, y, ctx);
    } else if (op == "invert") {
        for (auto _ : st) fmpz_mod_inv(x, x, ctx);
    } else if (op == "pow") {
        for (auto _ : st) fmpz_mod_pow_fmpz(x, x, e, ctx);
    } else if (op == "sqrt") {
        // As in bench_vek, x starts as a square, and each root is squared again so that the next
        // root exists.
        fmpz_mod_mul(x, x, x, ctx);
        for (auto _ : st) fmpz_sqrtmod(x, x, p), fmpz_mod_mul(x, x, x, ctx);
        st.SetLabel("sqrt+square");
    }
    fmpz_mod_ctx_clear(ctx);
    fmpz_clear(p), fmpz_clear(x), fmpz_clear(y), fmpz_clear(e);
}

// Works on single machine words: mpz_get_ui returns only the lowest one, so p must fit in 64 bits.
// main registers this at the 64-bit size only, and for the three operations handled here.
void bench_nmod(benchmark::State &st, Size *s, std::string op) {
    nmod_t mod;
    nmod_init(&mod, mpz_get_ui(s->p));
    mp_limb_t x = mpz_get_ui(s->x), y = mpz_get_ui(s->y);
    if (op == "mul") {
        // The assignment inside DoNotOptimize carries the result to the next iteration and keeps
        // the compiler from removing the work on a plain local variable.
        for (auto _ : st) benchmark::DoNotOptimize(x = nmod_mul(x, y, mod));
    } else if (op == "square") {
        for (auto _ : st) benchmark::DoNotOptimize(x = nmod_mul(x, x, mod));
    } else if (op == "add") {
        for (auto _ : st) benchmark::DoNotOptimize(x = nmod_add(x, y, mod));
    }
}

// Passes the number as decimal text, which NTL converts directly. The buffer comes from GMP's
// default allocator and is freed here, after the conversion.
NTL::ZZ zz_from_mpz(mpz_t z) {
    char *dec = mpz_get_str(nullptr, 10, z);
    NTL::ZZ r = NTL::conv<NTL::ZZ>(dec);
    free(dec);
    return r;
}

void bench_ntl(benchmark::State &st, Size *s, std::string op) {
    // NTL keeps the modulus as global state. The push installs p and puts the previous modulus
    // back when it goes out of scope; it must come before any ZZ_p is made, since those are
    // reduced by the current modulus.
    NTL::ZZ_pPush push(zz_from_mpz(s->p));
    NTL::ZZ_p x = NTL::conv<NTL::ZZ_p>(zz_from_mpz(s->x));
    NTL::ZZ_p y = NTL::conv<NTL::ZZ_p>(zz_from_mpz(s->y));
    NTL::ZZ e = zz_from_mpz(s->e);
    if (op == "mul") {
        for (auto _ : st) NTL::mul(x, x, y);
    } else if (op == "square") {
        for (auto _ : st) NTL::sqr(x, x);
    } else if (op == "add") {
        for (auto _ : st) NTL::add(x, x, y);
    } else if (op == "invert") {
        for (auto _ : st) NTL::inv(x, x);
    } else if (op == "pow") {
        for (auto _ : st) NTL::power(x, x, e);
    }
}

// F_p(i) over the Montgomery field, and a scalar multiplication on the
// curve y^2 = x^3 - 3x + b over the 256-bit prime of P-256.
void bench_fi(benchmark::State &st, Size *s, std::string op) {
    // k is built on fp, so fp has to outlive it; the cleanup goes in reverse, elements first, then
    // k, then fp.
    field fp, k;
    field_init_mont_fp(&fp, s->p);
    field_init_fi(&k, &fp);
    element x, y;
    element_init(&x, &k);
    element_init(&y, &k);
    // An element of the extension keeps a pair of base-field elements behind its data pointer. The
    // coordinates are set through the base field, with x and y swapped between the two operands so
    // that both parts of each are full size.
    auto *xd = static_cast<fq_element_data *>(x.data);
    auto *yd = static_cast<fq_element_data *>(y.data);
    xd->x.field->set_mpz(&xd->x, s->x), xd->y.field->set_mpz(&xd->y, s->y);
    yd->x.field->set_mpz(&yd->x, s->y), yd->y.field->set_mpz(&yd->y, s->x);
    if (op == "mul") {
        for (auto _ : st) x.field->mul(&x, &x, &y);
    } else if (op == "square") {
        for (auto _ : st) x.field->square(&x, &x);
    } else if (op == "invert") {
        for (auto _ : st) x.field->invert(&x, &x);
    }
    element_clear(&x), element_clear(&y);
    field_clear(&k), field_clear(&fp);
}

void bench_cc_mul(benchmark::State &st) {
    mpz_t p, t, n;
    mpz_init_set_str(p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 16);
    mpz_init_set_str(t, "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b", 16);
    // This is the order of the P-256 group minus one, a scalar of the full 256 bits. Its product
    // with the base point is the negated base point, so the result is never the point at infinity.
    mpz_init_set_str(n, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550", 16);
    field f;
    field_init_mont_fp(&f, p);
    element a, b;
    element_init(&a, &f), element_init(&b, &f);
    a.field->set_si(&a, -3);
    b.field->set_mpz(&b, t);
    curve c;
    curve_init_cc_ab(&c, &a, &b);
    point g, r;
    point_init(&g, &c), point_init(&r, &c);
    mpz_set_str(t, "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296", 16);
    g.x.field->set_mpz(&g.x, t);
    mpz_set_str(t, "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5", 16);
    g.y.field->set_mpz(&g.y, t);
    // The coordinates were written directly into the point, so the flag that marks it as finite
    // has to be set by hand.
    g.inf_flag = 0;
    // g is not replaced by the result, so every iteration multiplies the same point by the same
    // scalar, unlike the chained field benchmarks.
    for (auto _ : st) c.mul(&r, n, &g);
    point_clear(&g), point_clear(&r);
    // Released in reverse order of construction: the points, the curve, its coefficients and then
    // the field.
    c.curve_clear(&c);
    element_clear(&a), element_clear(&b);
    field_clear(&f);
    mpz_clears(p, t, n, nullptr);
}

using Figures = std::map<std::string, double>;  // "op/who/label" -> ns per op

// mpn is left out on purpose: it is a bare limb routine, so print_tables shows it as a reference
// and it never counts as the fastest peer.
const char *const kPeers[] = {"gmp", "openssl", "flint", "nmod", "ntl"};

// Builds the name under which a benchmark is registered and its figure later looked up, such as
// "mul/mont/256". Both sides must use this form, or the figure counts as not measured.
std::string key(const std::string &op, const std::string &who, const std::string &label) {
    return op + "/" + who + "/" + label;
}
std::string key(const std::string &op, const std::string &who, int bits) {
    return key(op, who, std::to_string(bits));
}

// Returns null for a figure that was not measured, for instance because a filter left it out; the
// callers skip it or report it as missing.
const double *find(const Figures &c, const std::string &k) {
    auto it = c.find(k);
    return it == c.end() ? nullptr : &it->second;
}

std::string size_title(const Size *s) {
    for (const NamedPrime &np : kNamedPrimes)
        if (s->label == np.label) return np.title;
    return std::to_string(s->bits) + "-bit prime";
}

void print_tables(const Figures &c, const std::vector<Size *> &sizes, FILE *out) {
    std::fprintf(out, "\nns per operation: the median of the runs, in CPU time of the thread\n");
    for (const Size *s : sizes) {
        const std::string &l = s->label;
        const std::string tail = "/" + l;
        // Looks for a key that ends in this label. The slash in tail keeps a label from matching
        // the end of a longer one, as "/64" does not match "/1064".
        if (std::none_of(c.begin(), c.end(), [&](const auto &kv) {
                return kv.first.size() > tail.size() &&
                       kv.first.compare(kv.first.size() - tail.size(), tail.size(), tail) == 0;
            }))
            continue;  // filtered out
        std::fprintf(out, "\n== %s ==\n", size_title(s).c_str());
        std::fprintf(out, "%-8s %-9s %12s   %s\n", "op", "who", "ns/op", "vs fastest peer");
        for (const char *op : kOps) {
            const double *best = nullptr;
            std::string best_name;
            for (const char *peer : kPeers) {
                const double *v = find(c, key(op, peer, l));
                // Keeps the fastest peer of this operation; the rows below divide by it. With vek
                // at 80 ns and the best peer at 100 ns the column shows 0.80, so values below 1
                // mean vek is faster.
                if (v && (!best || *v < *best)) best = v, best_name = peer;
            }
            for (const Impl &impl : kImpls) {
                const double *v = find(c, key(op, impl.name, l));
                if (!v) continue;
                if (best)
                    std::fprintf(out, "%-8s %-9s %12.1f   %.2f (%s)\n", op, impl.name, *v,
                                 *v / *best, best_name.c_str());
                else
                    std::fprintf(out, "%-8s %-9s %12.1f   -\n", op, impl.name, *v);
            }
            for (const char *peer : kPeers) {
                const double *v = find(c, key(op, peer, l));
                if (v) std::fprintf(out, "%-8s %-9s %12.1f   peer\n", op, peer, *v);
            }
            const double *v = find(c, key(op, "mpn", l));
            if (v) std::fprintf(out, "%-8s %-9s %12.1f   reference\n", op, "mpn", *v);
        }
    }
}

// Prints each target as vek / peer with met or not met; returns how many of
// how many were met.
std::pair<int, int> print_targets(const Figures &c, FILE *out) {
    std::fprintf(out, "\n== targets (time of vek / time of the peer, same run; lower is better) ==\n");
    int met = 0, total = 0;
    auto target = [&](const std::string &what, const std::string &a, const std::string &b,
                      double limit) {
        const double *va = find(c, a), *vb = find(c, b);
        // A missing figure still adds to the total and counts as not met, so a filtered run cannot
        // claim that all targets were reached.
        if (!va || !vb) {
            std::fprintf(out, "%-52s   not measured (target <= %.2f) not met\n", what.c_str(),
                         limit);
            total++;
            return;
        }
        const double r = *va / *vb;
        const bool ok = r <= limit;
        std::fprintf(out, "%-52s %6.3f (target <= %.2f) %s\n", what.c_str(), r, limit,
                     ok ? "met" : "not met");
        met += ok;
        total++;
    };
    // peer_op only changes the printed text; the OpenSSL figure is always looked up under the same
    // op. A label that starts with a digit is printed as a bit count, any other as the p of a
    // named curve.
    auto mont_vs_openssl = [&](const char *op, const std::string &label, const char *peer_op,
                               double limit) {
        std::string what = std::string("mont ") + op + " / openssl " + peer_op + " at " +
                           (std::isdigit(static_cast<unsigned char>(label[0])) ? label + " bits"
                                                                                : label + " p");
        target(what, key(op, "mont", label), key(op, "openssl", label), limit);
    };
    mont_vs_openssl("mul", "256", "mul", 0.75);
    for (const char *bits : {"384", "512"}) mont_vs_openssl("mul", bits, "mul", 1.0);
    mont_vs_openssl("mul", "1024", "mul", 1.1);
    for (const char *bits : {"3072", "4096"}) mont_vs_openssl("mul", bits, "mul", 1.0);
    for (const char *bits : {"1024", "2048", "3072", "4096"})
        mont_vs_openssl("square", bits, "mul(a, a)", 1.0);
    for (const char *bits : {"512", "1024", "2048", "3072", "4096"})
        mont_vs_openssl("pow", bits, "BN_mod_exp_mont", 1.0);
    for (const NamedPrime &np : kNamedPrimes) mont_vs_openssl("mul", np.label, "mul", 0.55);
    for (const char *impl : {"fast", "faster"})
        for (int bits : kBits) {
            // fast and faster are not registered at 64 bits, so without this the target would be
            // reported as not measured.
            if (bits == 64) continue;
            target(std::string(impl) + " mul / mpn product and division at " +
                       std::to_string(bits) + " bits",
                   key("mul", impl, bits), key("mul", "mpn", bits), 1.1);
        }
    target("tiny mul / flint nmod_mul at 64 bits", key("mul", "tiny", 64), key("mul", "nmod", 64),
           2.0);
    // Both figures come from one benchmark, bench_mont_check. The limit of 1.02 allows the check
    // to cost at most 2% of a product.
    target("mont mul with / without the field check at 256 bits", "mul/mont-check/256:checked",
           "mul/mont-check/256:unchecked", 1.02);
    std::fprintf(out, "%d of %d targets met\n", met, total);
    return {met, total};
}

// Figures that are not prime-field operations go to a bar chart of their
// own, extension.png: F_p(i) over the Montgomery field and the P-256 scalar
// multiplication on it.
std::vector<vek_bench::OpRow> own_ops(const Figures &c) {
    // Figures that were not measured are left out, so the result may be empty.
    std::vector<vek_bench::OpRow> rows;
    for (const char *op : {"mul", "square", "invert"})
        for (int bits : {256, 512}) {
            const double *v = find(c, key(op, "fi-mont", bits));
            if (v)
                rows.push_back({"extension", "F_p(i) " + std::string(op) + " " +
                                              std::to_string(bits) + "-bit p",
                                "vek", *v});
        }
    if (const double *v = find(c, "cc_mul/mont/256"))
        rows.push_back({"extension", "P-256 cc_mul 256-bit scalar", "vek", *v});
    return rows;
}

// A colour per contender, from a palette that keeps neighbours apart.
const char *const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b",
                                "#e377c2", "#17becf", "#7f7f7f", "#bcbd22", "#000000"};

// gnuplot's fill patterns other than empty (0) and solid (3).
const int kHatches[] = {1, 2, 4, 5, 6, 7};

// Accepts the implementation names, "vek" itself and names that begin with "vek " including the
// space. It decides which contenders are drawn solid, and it is the predicate that moves them
// ahead of the peers.
bool is_vek(const std::string &who) {
    for (const Impl &i : kImpls)
        if (who == i.name) return true;
    return who == "vek" || who.rfind("vek ", 0) == 0;
}

// Runs gnuplot on script after everything printed so far is out, so that
// the terminal plot never lands inside a table.
bool run_gnuplot(const std::string &script) {
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string cmd = "gnuplot '" + script + "'";
    // The call waits for gnuplot to finish, so the files and the terminal plot are complete on
    // return. Only exit status 0 counts as success.
    const bool ok = std::system(cmd.c_str()) == 0;
    std::fflush(stdout);
    return ok;
}

void write_csv_and_plot(const Figures &c, const std::string &dir) {
    std::error_code ec;
    // With the error code the call does not throw; if the directory cannot be made, opening the
    // CSV below fails and is reported there.
    std::filesystem::create_directories(dir, ec);
    const std::string csv = dir + "/fields.csv";
    FILE *f = std::fopen(csv.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", csv.c_str());
        return;
    }
    std::fprintf(f, "op,who,bits,ns\n");
    for (auto &[k, v] : c) {
        // Map keys are const, so the slashes are replaced in a copy: "mul/mont/256" becomes the
        // three columns "mul,mont,256".
        std::string s = k;
        for (char &ch : s)
            if (ch == '/') ch = ',';
        std::fprintf(f, "%s,%.3f\n", s.c_str(), v);
    }
    std::fclose(f);
    vek_bench::write_ops(dir, "fields", own_ops(c));

    // One data file per line of the multiplication plot: vek's solid, the
    // peers' dashed, each in a colour of its own.
    std::vector<std::string> who;
    for (const Impl &i : kImpls) who.push_back(i.name);
    for (const char *p : kPeers) who.push_back(p);
    who.push_back("mpn");
    std::string plots;
    // Counts every contender whose data file was opened, even one without points, so a filtered
    // run keeps the same colour and dash for each of those that remain.
    int line = 0;
    for (const std::string &w : who) {
        const std::string dat = dir + "/mul-" + w + ".dat";
        FILE *d = std::fopen(dat.c_str(), "w");
        if (!d) continue;
        int points = 0;
        for (int bits : kBits) {
            const double *v = find(c, key("mul", w, bits));
            if (v) std::fprintf(d, "%d %.3f\n", bits, *v), points++;
        }
        std::fclose(d);
        const int i = line++;
        if (!points) continue;
        const bool vek = is_vek(w);
        char style[200];
        // The index i picks the style. openssl has i = 6, after five implementations and gmp, so
        // it gets dash type 4, point type 7 and the seventh colour. The 11 contenders match the 11
        // colours, so none is used twice.
        std::snprintf(style, sizeof style, " with linespoints lw %s dt %d pt %d lc rgb '%s'",
                      vek ? "2.5" : "1.5", vek ? 1 : 2 + i % 4, 1 + i % 13, kColours[i % 11]);
        std::string title = vek ? "vek " + w : w + (w == "mpn" ? " (mpn product + division)" : "");
        plots += (plots.empty() ? "" : ", ") + ("'" + dat + "'" + style + " title '" + title + "'");
    }
    const std::string gp = dir + "/mul.gp";
    FILE *g = std::fopen(gp.c_str(), "w");
    if (!g) return;
    // The script draws the same lines twice: first into the PNG, then, after an empty "set output"
    // returns to standard output, as text for the terminal.
    std::fprintf(g,
                 "set title 'Prime-field multiplication: ns per product (lower is better); vek "
                 "solid, peers dashed'\n"
                 "set logscale xy 2\nset xlabel 'bits of p'\n"
                 "set ylabel 'ns per multiplication'\n"
                 "set key left top\nset grid\n"
                 "set terminal pngcairo noenhanced size 1000,650\nset output '%s/mul.png'\nplot %s\n"
                 "set title 'Prime-field multiplication, ns (lower is better)'\n"
                 "set key outside right top\nunset grid\n"
                 "set terminal dumb size 130,36\nset output\nplot %s\n",
                 dir.c_str(), plots.c_str(), plots.c_str());
    std::fclose(g);
    std::printf("\n");
    if (!run_gnuplot(gp)) std::fprintf(stderr, "gnuplot failed; the figures are in %s\n", csv.c_str());
}

// Starts with one empty field, so "a,,b" gives three fields and an empty line gives one. Quotes
// have no special meaning, so a comma always separates. The line ending is dropped, which keeps it
// out of the last field.
std::vector<std::string> split_csv(const std::string &line) {
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == ',')
            out.emplace_back();
        else if (ch != '\r' && ch != '\n')
            out.back() += ch;
    }
    return out;
}

// Inside a single-quoted gnuplot string a quote is written as two, so a'b becomes 'a''b'.
std::string gnuplot_quoted(const std::string &s) {
    std::string out;
    for (char ch : s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return "'" + out + "'";
}

// The operations users run (groups "ops/<section>", see bench_report.h) in
// one picture, operations.png, and one table, in units of the same run's
// BLS12-381 pairing: vek's bars solid, the peers' hatched, sections in the
// order of kOpsSections, separated by dotted lines.
void plot_user_ops(const std::string &dir, std::vector<vek_bench::OpRow> rows) {
    // A figure of zero cannot go on a log scale (nor be a measurement).
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const vek_bench::OpRow &r) { return !(r.ns > 0); }),
               rows.end());
    if (rows.empty()) return;
    // Starts from the fixed order of sections; any section found only in the data is appended
    // after them, so none of its rows is lost.
    std::vector<std::string> sections = vek_bench::kOpsSections;
    for (const auto &r : rows) {
        // Cuts off the prefix "ops/". plot_ops passes only groups that begin with it, so the
        // string is long enough.
        const std::string sec = r.group.substr(4);
        if (std::find(sections.begin(), sections.end(), sec) == sections.end())
            sections.push_back(sec);
    }
    double unit = 0;
    for (const auto &r : rows)
        if (r.op == vek_bench::kOpsUnit && r.who == "vek") unit = r.ns;
    const bool in_p = unit > 0;
    // Figures are in nanoseconds, so dividing by 1000 gives microseconds.
    if (!in_p) unit = 1e3;  // without the pairing, in microseconds
    // Clusters by section, then as the programs wrote them.
    std::vector<std::pair<std::string, std::string>> ops;  // section, op
    std::vector<std::string> who;
    for (const std::string &sec : sections)
        for (const auto &r : rows) {
            if (r.group.substr(4) != sec) continue;
            if (std::find(ops.begin(), ops.end(), std::make_pair(sec, r.op)) == ops.end())
                ops.emplace_back(sec, r.op);
            if (std::find(who.begin(), who.end(), r.who) == who.end()) who.push_back(r.who);
        }
    // Puts vek's contenders first and keeps the order within both parts. The position in who now
    // fixes the table column, data block, colour and hatch, so the list must not be reordered
    // after this.
    std::stable_partition(who.begin(), who.end(), is_vek);
    // Returns a pointer into rows, or null if this contender did not measure the operation. rows
    // is not changed any more, so the pointers stay valid.
    auto value = [&](const std::string &sec, const std::string &op, const std::string &w) {
        const vek_bench::OpRow *hit = nullptr;
        for (const auto &r : rows)
            if (r.group.substr(4) == sec && r.op == op && r.who == w) hit = &r;
        return hit;
    };
    char unit_text[96];
    if (in_p)
        std::snprintf(unit_text, sizeof unit_text, "p = one BLS12-381 pairing_apply = %.1f us",
                      unit / 1e3);
    else
        std::snprintf(unit_text, sizeof unit_text, "us (no BLS12-381 pairing in bench-out)");
    std::printf("\n== The operations users run, in %s; lower is better ==\n", unit_text);
    std::printf("%-8s %-40s", "section", "operation");
    for (const auto &w : who) std::printf(" %13s", w.c_str());
    std::printf(" %12s\n", "vek us");
    // Horizontal bars, one row per operation from the top, the contenders
    // measured on it centred on the row; one data block per contender.
    size_t most = 1;
    // Collects the range of all values for the x axis and, in most, the largest number of bars
    // that share a row.
    double lo = 1e300, hi = 0;
    for (const auto &[sec, op] : ops) {
        size_t k = 0;
        for (const auto &w : who)
            if (const vek_bench::OpRow *hit = value(sec, op, w)) {
                k++;
                lo = std::min(lo, hit->ns / unit);
                hi = std::max(hi, hit->ns / unit);
            }
        most = std::max(most, k);
    }
    // The fullest row takes 0.78 of the distance between rows, so neighbouring rows never touch,
    // and all bars have the same thickness. With three contenders h is 0.26.
    const double h = 0.78 / static_cast<double>(most);
    // The left edge is 0.3 decades below the power of ten at or under the smallest value: 0.02
    // gives about 0.005, so even the shortest bar is visible. The right edge leaves room for the
    // number beside the longest bar: 30 times 4 is 120, rounded up to 1000. The logarithms need
    // positive values, which the erase at the top ensures.
    const double xmin = std::pow(10.0, std::floor(std::log10(lo)) - 0.3);
    const double xmax = std::pow(10.0, std::ceil(std::log10(hi * 4)));
    std::vector<std::string> blocks(who.size());
    std::string ytics, separators, last;
    for (size_t i = 0; i < ops.size(); i++) {
        const auto &[sec, op] = ops[i];
        // Rows go downwards from zero, so the first operation is at the top.
        const double y = -static_cast<double>(i);
        char buf[320];
        // At the first row of a section its name is placed to the right of the plot, and a dotted
        // line is drawn halfway to the row above. The first section has no row above and gets no
        // line.
        if (sec != last) {
            if (i) {
                std::snprintf(buf, sizeof buf,
                              "set arrow from graph 0, first %g to graph 1, first %g nohead dt 3 "
                              "lc rgb '#777777'\n",
                              y + 0.5, y + 0.5);
                separators += buf;
            }
            std::snprintf(buf, sizeof buf, "set label %s at graph 1.01, first %g left font ',11'\n",
                          gnuplot_quoted(sec).c_str(), y);
            separators += buf;
            last = sec;
        }
        std::snprintf(buf, sizeof buf, "%s%s %g", ytics.empty() ? "" : ", ",
                      gnuplot_quoted(op).c_str(), y);
        ytics += buf;
        std::printf("%-8s %-40s", sec.c_str(), op.c_str());
        // Holds the columns that have a figure, so that the bars are centred on the row without
        // gaps for missing contenders.
        std::vector<size_t> present;
        for (size_t j = 0; j < who.size(); j++) {
            if (const vek_bench::OpRow *hit = value(sec, op, who[j])) {
                std::printf(" %13.4g", hit->ns / unit);
                present.push_back(j);
            } else {
                std::printf(" %13s", "-");
            }
        }
        for (size_t k = 0; k < present.size(); k++) {
            const size_t j = present[k];
            const double v = value(sec, op, who[j])->ns / unit;
            // Centres the bars on the row, with the first contender on top. For three bars with h
            // = 0.26 the offsets are 0.26, 0 and -0.26.
            const double yc = y + h * (static_cast<double>(present.size() - 1) / 2 - k);
            // The six columns are x, y and the box's left, right, lower and upper edges. The box
            // starts at xmin because a logarithmic axis has no zero.
            std::snprintf(buf, sizeof buf, "%g %g %g %g %g %g\n", v, yc, xmin, v, yc - h / 2,
                          yc + h / 2);
            blocks[j] += buf;
        }
        const vek_bench::OpRow *v = value(sec, op, "vek");
        if (v)
            std::printf(" %12.1f\n", v->ns / 1e3);
        else
            std::printf(" %12s\n", "-");
    }
    const std::string dat = dir + "/operations.dat";
    FILE *d = std::fopen(dat.c_str(), "w");
    if (!d) return;
    // Every block ends with a newline of its own, so the two added here make the two blank lines
    // by which gnuplot's index tells data sets apart.
    for (size_t j = 0; j < who.size(); j++)
        // An empty block would end the file early for gnuplot's index.
        std::fprintf(d, "# %s\n%s\n\n", who[j].c_str(),
                     blocks[j].empty() ? "1e-30 1e30 1e-30 1e-30 1e30 1e30\n" : blocks[j].c_str());
    std::fclose(d);
    std::string plots;
    for (size_t j = 0; j < who.size(); j++) {
        char style[400];
        // Each contender is drawn in two passes over its block: the boxes, then the value as text
        // a little to the right of the bar's end, at 1.12 times x.
        std::snprintf(style, sizeof style,
                      "'%s' index %zu using 1:2:3:4:5:6 with boxxyerror lc rgb '%s' fs %s title %s, "
                      "'' index %zu using ($1*1.12):2:(sprintf('%%.3g', $1)) with labels left "
                      "font ',9' tc rgb '#333333' notitle",
                      dat.c_str(), j, kColours[j % 11],
                      is_vek(who[j]) ? "solid 0.85 border -1"
                                     : ("pattern " + std::to_string(kHatches[j % 6]) + " border -1").c_str(),
                      gnuplot_quoted(who[j]).c_str(), j);
        plots += (j ? ", " : "") + std::string(style);
    }
    const std::string gp = dir + "/operations.gp";
    FILE *g = std::fopen(gp.c_str(), "w");
    if (!g) return;
    // The y range leaves 0.6 of a row beyond the first and last rows: 10 operations give
    // [-9.6:0.6], with the last row at -9. The picture grows by 30 pixels per operation. The thick
    // vertical line at x = 1 marks one unit, a pairing or a microsecond.
    std::fprintf(g,
                 "set title %s\n"
                 "set logscale x\nset xrange [%g:%g]\nset xlabel %s\nset format x '%%g'\n"
                 "set yrange [%g:0.6]\nset ytics (%s) scale 0 font ',10'\n"
                 "set grid xtics\nset key outside bottom center horizontal\n"
                 "set lmargin 34\nset rmargin 10\nset bmargin 6\n%s"
                 "set arrow from first 1, graph 0 to first 1, graph 1 nohead lw 1.5 lc rgb '#444444'\n"
                 "set terminal pngcairo noenhanced size 1200,%zu\nset output '%s/operations.png'\n"
                 "plot %s\n",
                 gnuplot_quoted("The operations users run, beside the peers measured in the same "
                                "run: vek solid, peers hatched, shorter is faster")
                     .c_str(),
                 xmin, xmax,
                 gnuplot_quoted(in_p ? std::string("time in BLS12-381 pairings, log scale (") +
                                           unit_text + ")"
                                     : std::string("us per operation, log scale"))
                     .c_str(),
                 0.4 - static_cast<double>(ops.size()), ytics.c_str(), separators.c_str(),
                 static_cast<size_t>(160 + 30 * ops.size()), dir.c_str(), plots.c_str());
    std::fclose(g);
    if (!run_gnuplot(gp))
        std::fprintf(stderr, "gnuplot failed on %s\n", gp.c_str());
    else
        std::printf("wrote %s/operations.png\n", dir.c_str());
}

// Reads every ops-*.csv in dir, prints a table and draws one bar chart per
// group as PNG: vek's bars solid, the peers' hatched; the operations users
// run go to one picture (plot_user_ops). The terminal gets the tables only;
// bars with long labels do not fit in text.
int plot_ops(const std::string &dir) {
    std::map<std::string, std::vector<vek_bench::OpRow>> groups;
    std::vector<vek_bench::OpRow> user_ops;
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code a missing directory yields no entries instead of an exception, and the
    // message about missing figures follows.
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // The extension matters because this function writes its own "ops-" files, the .dat and
        // .gp ones, into the same directory.
        if (name.rfind("ops-", 0) == 0 && entry.path().extension() == ".csv")
            files.push_back(entry.path().string());
    }
    // The order of a directory listing is unspecified; sorting keeps rows, colours and columns the
    // same from run to run.
    std::sort(files.begin(), files.end());
    for (const std::string &path : files) {
        FILE *f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char buf[1024];
        bool header = true;
        while (std::fgets(buf, sizeof buf, f)) {
            if (header) {
                header = false;
                continue;
            }
            std::vector<std::string> v = split_csv(buf);
            // Lines without exactly the four fields group, operation, contender and time are
            // skipped.
            if (v.size() != 4) continue;
            // Text that is not a number becomes 0 here, and plot_user_ops later drops such rows.
            vek_bench::OpRow row{v[0], v[1], v[2], std::atof(v[3].c_str())};
            if (row.group.rfind("ops/", 0) != 0) {
                groups[v[0]].push_back(row);
                continue;
            }
            // An operation measured by several programs: the least time,
            // which other load on the machine can only raise.
            auto same = std::find_if(user_ops.begin(), user_ops.end(), [&](const auto &r) {
                return r.group == row.group && r.op == row.op && r.who == row.who;
            });
            if (same == user_ops.end())
                user_ops.push_back(row);
            else
                same->ns = std::min(same->ns, row.ns);
        }
        std::fclose(f);
    }
    if (groups.empty() && user_ops.empty()) {
        std::printf("no curve or pairing figures in %s (the bench programs write ops-*.csv)\n",
                    dir.c_str());
        return 0;
    }
    if (!user_ops.empty()) plot_user_ops(dir, user_ops);
    for (auto &[group, rows] : groups) {
        std::vector<std::string> ops, who;
        for (const auto &r : rows) {
            if (std::find(ops.begin(), ops.end(), r.op) == ops.end()) ops.push_back(r.op);
            if (std::find(who.begin(), who.end(), r.who) == who.end()) who.push_back(r.who);
        }
        // From here on the position in who fixes both the table column and the column of the data
        // file.
        std::stable_partition(who.begin(), who.end(), is_vek);
        std::printf("\n== %s: ns per operation (lower is better) ==\n", group.c_str());
        std::printf("%-44s", "op");
        for (const auto &w : who) std::printf(" %14s", w.c_str());
        std::printf("\n");
        const std::string dat = dir + "/ops-" + group + ".dat";
        FILE *d = std::fopen(dat.c_str(), "w");
        if (!d) continue;
        std::fprintf(d, "op");
        for (const auto &w : who) std::fprintf(d, " \"%s\"", w.c_str());
        std::fprintf(d, "\n");
        for (const auto &op : ops) {
            std::printf("%-44s", op.c_str());
            std::fprintf(d, "\"%s\"", op.c_str());
            for (const auto &w : who) {
                const vek_bench::OpRow *hit = nullptr;
                // The last match wins, so if an operation occurs twice in a group, the row from
                // the later file in sorted order is shown.
                for (const auto &r : rows)
                    if (r.op == op && r.who == w) hit = &r;
                if (hit) {
                    std::printf(" %14.1f", hit->ns);
                    std::fprintf(d, " %.1f", hit->ns);
                } else {
                    std::printf(" %14s", "-");
                    // The question mark keeps the columns aligned; the script declares it as the
                    // mark for missing data, so no bar is drawn.
                    std::fprintf(d, " ?");
                }
            }
            std::printf("\n");
            std::fprintf(d, "\n");
        }
        std::fclose(d);
        std::string plots;
        for (size_t i = 0; i < who.size(); i++) {
            char style[160];
            std::snprintf(style, sizeof style, " lc rgb '%s' fs %s", kColours[i % 11],
                          is_vek(who[i]) ? "solid 0.85 border -1"
                                         : ("pattern " + std::to_string(kHatches[i % 6]) + " border -1").c_str());
            // Column 1 holds the operation, so contender i is in column i + 2. The first entry
            // names the file and supplies the axis labels with xtic(1); the later ones reuse the
            // file through ''. The legend text comes from the header line.
            plots += (i ? ", '' using " : "'" + dat + "' using ") + std::to_string(i + 2) +
                     (i ? "" : ":xtic(1)") + style + " title columnheader(" + std::to_string(i + 2) +
                     ")";
        }
        const std::string gp = dir + "/ops-" + group + ".gp";
        FILE *g = std::fopen(gp.c_str(), "w");
        if (!g) continue;
        std::fprintf(g,
                     "set title '%s: ns per operation (lower is better); vek solid, peers hatched'\n"
                     "set style data histogram\nset style histogram clustered gap 1\n"
                     "set datafile missing '?'\nset logscale y\nset ylabel 'ns per operation'\n"
                     "set grid ytics\nset key left top\nset xtics rotate by -30 scale 0\n"
                     "set terminal pngcairo noenhanced size 1100,650\nset output '%s/%s.png'\nplot %s\n",
                     group.c_str(), dir.c_str(), group.c_str(), plots.c_str());
        std::fclose(g);
        if (!run_gnuplot(gp)) std::fprintf(stderr, "gnuplot failed on %s\n", gp.c_str());
        else std::printf("wrote %s/%s.png\n", dir.c_str(), group.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // A copy of the arguments, so that own flags can be handled and defaults added before the
    // benchmark library reads them.
    std::vector<char *> args(argv, argv + argc);
    std::string out_dir = "bench-out";
    vek_bench::take_flag(args, "--out-dir", &out_dir);
    // Returns before any prime is generated or benchmark registered. The output folder must be
    // known by then, so --out-dir is handled first.
    if (vek_bench::take_flag(args, "--plot-ops")) return plot_ops(out_dir);
    const bool detail = vek_bench::take_flag(args, "--detail");
    // By default the median of five short runs, interleaved in random order
    // so that a slow phase of a shared machine spreads over every benchmark
    // instead of skewing one ratio.
    static char min_time[] = "--benchmark_min_time=0.05";
    // benchmark::Initialize takes an array of char pointers, so the defaults are writable arrays
    // and not string literals; being static, they stay valid throughout.
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Compares only the beginning, so "--benchmark_repetitions=9" on the command line counts as
    // given and suppresses the default. The first argument, the program name, is skipped.
    auto given = [&](const char *flag) {
        return std::any_of(args.begin() + 1, args.end(),
                           [&](char *a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; });
    };
    if (!given("--benchmark_min_time")) args.push_back(min_time);
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
    std::vector<Size *> sizes = make_sizes();
    for (Size *s : sizes) {
        const int b = s->bits;
        const std::string &l = s->label;
        const bool named = !std::isdigit(static_cast<unsigned char>(l[0]));
        for (const char *op : kOps) {
            std::string o = op;
            // At the named primes the products only: the spare-bit ones.
            if (named && o != "mul" && o != "square") continue;
            for (const Impl &impl : kImpls) {
                // Pairs tiny with the 64-bit size alone and the other implementations with
                // everything larger, as their fields require.
                if (impl.single_limb != (b <= 64)) continue;
                if (named && std::string(impl.name) != "mont") continue;
                // The benchmark keeps the pointers to impl and s until it runs; both outlive it,
                // as kImpls is a global table and the sizes are never freed. The operation is
                // passed as a string of its own.
                benchmark::RegisterBenchmark(key(op, impl.name, l).c_str(), bench_vek, &impl, s, o);
            }
            // Square roots are measured for vek and flint only. openssl comes before the check for
            // named primes because the targets at those primes compare against it.
            if (o != "sqrt") {
                benchmark::RegisterBenchmark(key(op, "openssl", l).c_str(), bench_openssl, s, o);
                if (named) continue;
                benchmark::RegisterBenchmark(key(op, "gmp", l).c_str(), bench_gmp, s, o);
                benchmark::RegisterBenchmark(key(op, "ntl", l).c_str(), bench_ntl, s, o);
            }
            if (named) continue;
            benchmark::RegisterBenchmark(key(op, "flint", l).c_str(), bench_flint, s, o);
            if (b <= 64 && (o == "mul" || o == "square" || o == "add"))
                benchmark::RegisterBenchmark(key(op, "nmod", l).c_str(), bench_nmod, s, o);
        }
        if (named) continue;
        // The limb routine is registered as a "mul", which is where the plot and the targets for
        // fast and faster look for it.
        benchmark::RegisterBenchmark(key("mul", "mpn", l).c_str(), bench_mpn, s);
        if (b == 256) benchmark::RegisterBenchmark("mul/mont-check/256", bench_mont_check, s);
        if (b == 256 || b == 512)
            for (const char *op : {"mul", "square", "invert"})
                benchmark::RegisterBenchmark(key(op, "fi-mont", l).c_str(), bench_fi, s,
                                             std::string(op));
    }
    benchmark::RegisterBenchmark("cc_mul/mont/256", bench_cc_mul);

    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    // Goes to standard error, so redirected standard output starts with the results.
    std::fprintf(stderr, "bench_fields: measuring prime fields from 64 to 4,096 bits%s...\n",
                 detail ? "" : " (tables follow; --detail shows each benchmark)");
    vek_bench::MedianReporter reporter(detail);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The targets come last so that they follow the long tables and the terminal plot and stay in
    // view at the end.
    print_tables(reporter.ns, sizes, stdout);
    write_csv_and_plot(reporter.ns, out_dir);
    print_targets(reporter.ns, stdout);
    std::printf("\nfigures: %s/fields.csv, plot: %s/mul.png\n", out_dir.c_str(), out_dir.c_str());
    benchmark::Shutdown();
    // Missed targets show only in the printed text; the exit status is 0 either way.
    return 0;
}
