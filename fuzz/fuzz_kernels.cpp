// The limb kernels against GMP and against the slow paths, on the same
// fuzzed operands: carry bugs hide in a few limb patterns (a top limb of all
// ones, a value just at or above p or 2p) that random operands almost never
// meet, and the fuzzer steers toward them here.
//
// Input: byte 0 picks what to compare (see LLVMFuzzerTestOneInput); the
// rest is read as operands by a reader that yields zeros past the end. An
// F_p operand is a control byte, then bytes as that byte asks: 0, 1, p - 1,
// p, p + 1, 2p - 1, 2p, 2p + 1, all ones, R mod p, a small value, the bound
// less a small value, one fuzzed limb, p - 1 or p or 2p - 1 with one limb
// fuzzed, or N fuzzed limbs; a value at or above the kernel's input bound
// is taken modulo the bound, so each kernel sees only what it is documented
// to take (below p for the fully reduced forms, below 2p for the pairing
// tower's lazy forms, below 4p for the first operand where 8p <= R). Each
// input runs every operation on its operands, and sums and differences
// also with the partners that put them at the edge of the reduction
// (a + c = 2p - 1, 2p, 2p + 1; a - c = 1, 0, -1).
//
// Compared:
//   * the pairing tower's F_p (fast_tower.h; the portable product and, where
//     the CPU has it, the ADX one, on the same operands): the product limb
//     for limb against (ab + Up)/R, U = -ab p^-1 mod R, the sum and
//     difference against their one conditional correction by 2p, the
//     reduction, the inverse; its F_p^2 product, square, sum, difference and
//     inverse against (a0 + a1 u)(b0 + b1 u), u^2 = -1, mod p, each
//     coefficient below 2p;
//   * limb_field.h's fully reduced forms for the two pairing primes, P-256's
//     and secp256k1's: the field's product, the row product (N fixed
//     and not), the register and spare-bit kernels, the special reductions
//     of P-256 and secp256k1, and F_p(i) over each, against ab R^-1 mod p;
//     the Montgomery field record's slots on the same forms;
//   * scalar multiplication (pow_mpz, pp_pow, element_pow2_mpz and the
//     constant-time element_pow_secret) on G1 and G2 of BLS12-381 and BN254,
//     P-256 and secp256k1 against a double-and-add by the affine cc_add and
//     cc_double, on scalars 0, 1, r - 1, r, r + 1, 2r - 1 and fuzzed ones;
//     the groups' add and sub (their point kernels) against cc_add, on
//     P + Q, P + P and P - P;
//   * the checked point decoders (pairing_element_from_bytes) against a
//     decoder written here from the documented form with GMP and the slots
//     (affine [r]P = O for the subgroup): the same code and the same point,
//     on encodings of group points and of curve points outside the subgroup,
//     mutated by the fuzzer;
//   * pairing_apply against pairing_apply_reference: the reference costs
//     about a second under the sanitizers, so it runs once per curve and
//     process on the generators, and each input holds the fast e(aP, bQ) to
//     that value to the power ab.
// Any difference prints the values in hex and stops like a crash.
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../internal/fast_curves.h"
#include "../internal/limb_field.h"
#include "../internal/limb_members.h"
#include "fuzz_util.h"

namespace {

using namespace vek;
using fuzz::E;
using fuzz::Z;
using limb = std::uint64_t;

const uint8_t *g_data;
size_t g_size;
const char *g_kernel = "";  // which product kernel runs, for the report

// Prints the input and the named values, then stops.
[[noreturn]] void mismatch(const char *what, std::initializer_list<std::pair<const char *, mpz_srcptr>> vals) {
    std::fprintf(stderr, "difference: %s%s\ninput:", what, g_kernel);
    for (size_t i = 0; i < g_size; i++) std::fprintf(stderr, "%02x", g_data[i]);
    std::fprintf(stderr, "\n");
    for (auto &v : vals) gmp_fprintf(stderr, "  %s = 0x%Zx\n", v.first, v.second);
    std::fflush(stderr);
    std::abort();
}

struct reader {
    const uint8_t *d;
    size_t n, i = 0;
    uint8_t byte() { return i < n ? d[i++] : 0; }
    limb word() {
        limb w = 0;
        for (int k = 0; k < 8; k++) w |= limb(byte()) << (8 * k);
        return w;
    }
};

void to_limbs(limb *dst, mpz_srcptr z, int N) {
    for (int j = 0; j < N; j++) dst[j] = 0;
    size_t count = 0;
    mpz_export(dst, &count, -1, sizeof(limb), 0, 0, z);
}

void from_limbs(mpz_ptr z, const limb *src, int N) { mpz_import(z, size_t(N), -1, sizeof(limb), 0, 0, src); }

// A prime with its Montgomery constants and its field record.
struct prime_ctx {
    int N;
    Z p, p2, R, Rinv, m_full, r_mod_p;
    field F;
    mont_fp_ct_constants mk;

    prime_ctx(const char *hex, int n) : N(n) {
        mpz_set_str(p, hex, 16);
        mpz_mul_2exp(p2, p, 1);
        mpz_setbit(R, unsigned(64 * n));
        mpz_invert(Rinv, R, p);
        mpz_invert(m_full, p, R);  // p^-1 mod R, negated below
        mpz_sub(m_full, R, m_full);
        mpz_mod(r_mod_p, R, p);
        field_init_mont_fp(&F, p);
        if (!mont_fp_ct_constants_of(&F, &mk)) std::abort();
    }

    // The limbs of the spare-bit product: (ab + Up)/R, U = -ab p^-1 mod R.
    void lazy_product(mpz_ptr t, mpz_srcptr a, mpz_srcptr b) {
        Z u;
        mpz_mul(t, a, b);
        mpz_mul(u, t, m_full);
        mpz_fdiv_r_2exp(u, u, unsigned(64 * N));
        mpz_addmul(t, u, p);
        mpz_fdiv_q_2exp(t, t, unsigned(64 * N));
    }
    // ab R^-1 mod p.
    void product(mpz_ptr t, mpz_srcptr a, mpz_srcptr b) {
        mpz_mul(t, a, b);
        mpz_mul(t, t, Rinv);
        mpz_mod(t, t, p);
    }

    // An operand below bound, biased toward the edges.
    void operand(mpz_ptr z, reader &in, mpz_srcptr bound) {
        const uint8_t c = in.byte();
        switch (c % 16) {
            case 0: mpz_set_ui(z, 0); break;
            case 1: mpz_set_ui(z, 1); break;
            case 2: mpz_sub_ui(z, p, 1); break;
            case 3: mpz_set(z, p); break;
            case 4: mpz_add_ui(z, p, 1); break;
            case 5: mpz_sub_ui(z, p2, 1); break;
            case 6: mpz_set(z, p2); break;
            case 7: mpz_add_ui(z, p2, 1); break;
            case 8: mpz_sub_ui(z, R, 1); break;
            case 9: mpz_set(z, r_mod_p); break;
            case 10: mpz_set_ui(z, in.byte()); break;
            case 11: mpz_sub_ui(z, bound, 1 + in.byte()); break;
            case 12: {
                limb v[6] = {};
                v[in.byte() % N] = in.word();
                from_limbs(z, v, N);
                break;
            }
            case 13: {
                const uint8_t e = in.byte();
                if (e % 3 == 0) mpz_sub_ui(z, p, 1);
                else if (e % 3 == 1) mpz_set(z, p);
                else mpz_sub_ui(z, p2, 1);
                limb v[6];
                to_limbs(v, z, N);
                v[(e / 3) % N] = in.word();
                from_limbs(z, v, N);
                break;
            }
            default: {
                limb v[6];
                for (int j = 0; j < N; j++) v[j] = in.word();
                from_limbs(z, v, N);
            }
        }
        if (mpz_cmp(z, bound) >= 0) mpz_mod(z, z, bound);
    }
};

prime_ctx &bls_p() {
    static prime_ctx *c = new prime_ctx(
        "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab", 6);
    return *c;
}
prime_ctx &bn_p() {
    static prime_ctx *c =
        new prime_ctx("30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47", 4);
    return *c;
}
prime_ctx &p256_p() {
    static prime_ctx *c =
        new prime_ctx("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 4);
    return *c;
}
prime_ctx &secp_p() {
    static prime_ctx *c =
        new prime_ctx("fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f", 4);
    return *c;
}

const bool adx = mont_spare::cpu_has_adx();

// ---- the pairing tower's F_p and F_p^2 ----

// The Montgomery form of the inverse of the value of form a: R^2 / a mod p
// (0 for 0).
void form_inverse(mpz_ptr r, prime_ctx &k, mpz_srcptr a) {
    mpz_mod(r, a, k.p);
    if (mpz_sgn(r) == 0) return;
    mpz_invert(r, r, k.p);
    mpz_mul(r, r, k.R);
    mpz_mul(r, r, k.R);
    mpz_mod(r, r, k.p);
}

// r (N limbs) against want: the same limbs, or with lazy a form below 2p
// congruent to want.
void check_limbs(prime_ctx &k, const limb *r, mpz_srcptr want, bool lazy, const char *what, mpz_srcptr a,
                 mpz_srcptr b) {
    Z got, t;
    from_limbs(got, r, k.N);
    bool ok;
    if (lazy) {
        mpz_mod(t, got, k.p);
        ok = mpz_cmp(got, k.p2) < 0 && mpz_cmp(t, want) == 0;
    } else {
        ok = mpz_cmp(got, want) == 0;
    }
    if (!ok) mismatch(what, {{"p", k.p}, {"a", a}, {"b", b}, {"want", want}, {"got", got}});
}

// The second operands that put a + c at 2p - 1, 2p and 2p + 1 (sums at the
// edge of the reduction), or a - c at 1, 0 and -1, where they are below
// bound; false for the others.
bool edge_partner(mpz_ptr c, mpz_srcptr a, mpz_srcptr bound, bool sum, int d) {
    if (sum) {
        mpz_sub(c, bound, a);
        if (d < 0) mpz_sub_ui(c, c, 1);
        if (d > 0) mpz_add_ui(c, c, 1);
    } else {
        mpz_set(c, a);
        if (d < 0) mpz_sub_ui(c, c, 1);
        if (d > 0) mpz_add_ui(c, c, 1);
    }
    return mpz_sgn(c) >= 0 && mpz_cmp(c, bound) < 0;
}

// Every F_p operation of the tower on a, b below 2p (and w below 4p as the
// first operand of a product where 8p <= R): products limb for limb, sums
// and differences with their one correction by 2p, at the edges too.
template <class C>
void tower_fp(prime_ctx &k, reader &in) {
    constexpr int N = C::N;
    using F = fast::fp<C>;
    Z a, b, c, w, want, s4;
    mpz_mul_2exp(s4, k.p, 2);
    k.operand(a, in, k.p2);
    k.operand(b, in, k.p2);
    k.operand(w, in, C::sum_into_mul ? mpz_srcptr(s4) : mpz_srcptr(k.p2));
    F x, y, r;
    to_limbs(x.v, a, N);
    to_limbs(y.v, b, N);
    fast::mul(r, x, y);
    k.lazy_product(want, a, b);
    check_limbs(k, r.v, want, false, "tower fp mul", a, b);
    fast::sqr(r, x);
    k.lazy_product(want, a, a);
    check_limbs(k, r.v, want, false, "tower fp sqr", a, a);
    {
        F v;
        to_limbs(v.v, w, N);
        fast::mul(r, v, y);
        k.lazy_product(want, w, b);
        check_limbs(k, r.v, want, false, "tower fp mul, first operand below 4p", w, b);
    }
    for (int sum = 0; sum < 2; sum++) {
        for (int d = -2; d <= 1; d++) {
            if (d == -2) mpz_set(c, b);
            else if (!edge_partner(c, a, k.p2, sum, d)) continue;
            to_limbs(y.v, c, N);
            if (sum) {
                fast::add(r, x, y);
                mpz_add(want, a, c);
                if (mpz_cmp(want, k.p2) >= 0) mpz_sub(want, want, k.p2);
            } else {
                fast::sub(r, x, y);
                mpz_sub(want, a, c);
                if (mpz_sgn(want) < 0) mpz_add(want, want, k.p2);
            }
            check_limbs(k, r.v, want, false, sum ? "tower fp add" : "tower fp sub", a, c);
        }
    }
    fast::reduce(r, x);
    mpz_mod(want, a, k.p);
    check_limbs(k, r.v, want, false, "tower fp reduce", a, a);
    fast::inv(r, x);
    form_inverse(want, k, a);
    check_limbs(k, r.v, want, true, "tower fp inv", a, a);
}

// The tower's F_p^2 product, square, sum, difference and inverse against
// (a0 + a1 u)(b0 + b1 u), u^2 = -1, on forms below 2p: each coefficient a
// lazy form below 2p.
template <class C>
void tower_fp2(prime_ctx &k, reader &in) {
    constexpr int N = C::N;
    Z a0, a1, b0, b1, w0, w1, n, t;
    k.operand(a0, in, k.p2);
    k.operand(a1, in, k.p2);
    k.operand(b0, in, k.p2);
    k.operand(b1, in, k.p2);
    fast::fp2<C> x, y, r;
    to_limbs(x.c0.v, a0, N);
    to_limbs(x.c1.v, a1, N);
    to_limbs(y.c0.v, b0, N);
    to_limbs(y.c1.v, b1, N);
    auto product = [&](mpz_srcptr u0, mpz_srcptr u1, mpz_srcptr v0, mpz_srcptr v1) {
        mpz_mul(w0, u0, v0);
        mpz_submul(w0, u1, v1);
        mpz_mul(w1, u0, v1);
        mpz_addmul(w1, u1, v0);
        mpz_mul(w0, w0, k.Rinv);
        mpz_mul(w1, w1, k.Rinv);
        mpz_mod(w0, w0, k.p);
        mpz_mod(w1, w1, k.p);
    };
    auto check = [&](const char *op) {
        Z g0, g1;
        from_limbs(g0, r.c0.v, N);
        from_limbs(g1, r.c1.v, N);
        bool ok = mpz_cmp(g0, k.p2) < 0 && mpz_cmp(g1, k.p2) < 0;
        mpz_mod(t, g0, k.p);
        ok = ok && mpz_cmp(t, w0) == 0;
        mpz_mod(t, g1, k.p);
        ok = ok && mpz_cmp(t, w1) == 0;
        if (!ok)
            mismatch(op, {{"p", k.p}, {"a0", a0}, {"a1", a1}, {"b0", b0}, {"b1", b1}, {"want c0", w0},
                          {"want c1", w1}, {"got c0", g0}, {"got c1", g1}});
    };
    fast::mul(r, x, y);
    product(a0, a1, b0, b1);
    check("tower fp2 mul");
    fast::sqr(r, x);
    product(a0, a1, a0, a1);
    check("tower fp2 sqr");
    fast::add(r, x, y);
    mpz_add(w0, a0, b0);
    mpz_add(w1, a1, b1);
    mpz_mod(w0, w0, k.p);
    mpz_mod(w1, w1, k.p);
    check("tower fp2 add");
    fast::sub(r, x, y);
    mpz_sub(w0, a0, b0);
    mpz_sub(w1, a1, b1);
    mpz_mod(w0, w0, k.p);
    mpz_mod(w1, w1, k.p);
    check("tower fp2 sub");
    // 1/(x0 + x1 u) = (x0 - x1 u)/(x0^2 + x1^2) on the values x R^-1.
    fast::inv(r, x);
    mpz_mul(w0, a0, k.Rinv);
    mpz_mul(w1, a1, k.Rinv);
    mpz_mul(n, w0, w0);
    mpz_addmul(n, w1, w1);
    mpz_mod(n, n, k.p);
    if (mpz_sgn(n) == 0) {
        mpz_set_ui(w0, 0);
        mpz_set_ui(w1, 0);
    } else {
        mpz_invert(n, n, k.p);
        mpz_mul(n, n, k.R);
        mpz_mul(w0, w0, n);
        mpz_mul(w1, w1, n);
        mpz_neg(w1, w1);
        mpz_mod(w0, w0, k.p);
        mpz_mod(w1, w1, k.p);
    }
    check("tower fp2 inv");
}

// Both product kernels (ADX where the CPU has it) on the same operands.
template <template <bool> class Curve>
void tower(prime_ctx &k, reader &in) {
    reader again = in;
    g_kernel = " (portable product)";
    tower_fp<Curve<false>>(k, in);
    tower_fp2<Curve<false>>(k, in);
    if (adx) {
        g_kernel = " (ADX product)";
        tower_fp<Curve<true>>(k, again);
        tower_fp2<Curve<true>>(k, again);
    }
    g_kernel = "";
}

// ---- limb_field.h's fully reduced forms and the field record's slots ----

enum { OP_MUL, OP_SQR, OP_ADD, OP_SUB, OP_INV };

// One operation on forms below p and its result from GMP.
struct fp_case {
    int op = -1;
    Z a, b, want;
};

// The cases of a, b: their product, square, sum and difference, sums and
// differences at the edge of the reduction, the inverse.
int fp_cases(fp_case *cs, prime_ctx &k, mpz_srcptr a, mpz_srcptr b) {
    int n = 0;
    auto add_case = [&](int op, mpz_srcptr x, mpz_srcptr y) {
        fp_case &c = cs[n++];
        c.op = op;
        mpz_set(c.a, x);
        mpz_set(c.b, y);
        switch (op) {
            case OP_MUL: k.product(c.want, x, y); break;
            case OP_SQR: k.product(c.want, x, x); break;
            case OP_ADD: mpz_add(c.want, x, y); mpz_mod(c.want, c.want, k.p); break;
            case OP_SUB: mpz_sub(c.want, x, y); mpz_mod(c.want, c.want, k.p); break;
            default: form_inverse(c.want, k, x);
        }
    };
    add_case(OP_MUL, a, b);
    add_case(OP_SQR, a, a);
    add_case(OP_ADD, a, b);
    add_case(OP_SUB, a, b);
    Z c;
    for (int sum = 0; sum < 2; sum++)
        for (int d = -1; d <= 1; d++)
            if (edge_partner(c, a, k.p, sum, d)) add_case(sum ? OP_ADD : OP_SUB, a, c);
    add_case(OP_INV, a, a);
    return n;
}

template <class K>
void reduced_kernel(const K &kern, prime_ctx &k, fp_case *cs, int n, const char *what) {
    for (int i = 0; i < n; i++) {
        typename K::el x, y, r;
        to_limbs(x.v, cs[i].a, k.N);
        to_limbs(y.v, cs[i].b, k.N);
        switch (cs[i].op) {
            case OP_MUL: kern.mul(r, x, y); break;
            case OP_SQR: kern.sqr(r, x); break;
            case OP_ADD: kern.add(r, x, y); break;
            case OP_SUB: kern.sub(r, x, y); break;
            default: kern.inv(r, x);
        }
        check_limbs(k, r.v, cs[i].want, false, what, cs[i].a, cs[i].b);
    }
}

// The record's slots on the same forms: set by limbs, read back by limbs.
void record_slots(prime_ctx &k, fp_case *cs, int n) {
    field *f = &k.F;
    for (int i = 0; i < n; i++) {
        E x(f), y(f), r(f);
        limb v[6] = {};
        to_limbs(v, cs[i].a, k.N);
        mont_fp_set_limbs(&x, v);
        to_limbs(v, cs[i].b, k.N);
        mont_fp_set_limbs(&y, v);
        switch (cs[i].op) {
            case OP_MUL: f->mul(&r, &x, &y); break;
            case OP_SQR: f->square(&r, &x); break;
            case OP_ADD: f->add(&r, &x, &y); break;
            case OP_SUB: f->sub(&r, &x, &y); break;
            default: f->invert(&r, &x);
        }
        limb out[6] = {};
        mont_fp_get_limbs(out, &r);
        check_limbs(k, out, cs[i].want, false, "field record slot", cs[i].a, cs[i].b);
    }
}

// F_p(i) over the kernel K: the product and square of a0 + a1 i, b0 + b1 i.
template <int N, class K>
void reduced_fp2(prime_ctx &k, mpz_srcptr a0, mpz_srcptr a1, mpz_srcptr b0, mpz_srcptr b1, const char *what) {
    limbfield::ct_fp2<N, K> f2(k.mk, nullptr);
    typename limbfield::ct_fp2<N, K>::el x, y, r;
    to_limbs(x.x.v, a0, N);
    to_limbs(x.y.v, a1, N);
    to_limbs(y.x.v, b0, N);
    to_limbs(y.y.v, b1, N);
    for (int sq = 0; sq < 2; sq++) {
        mpz_srcptr v0 = sq ? a0 : b0, v1 = sq ? a1 : b1;
        if (sq) f2.sqr(r, x);
        else f2.mul(r, x, y);
        Z w0, w1, g0, g1;
        mpz_mul(w0, a0, v0);
        mpz_submul(w0, a1, v1);
        mpz_mul(w1, a0, v1);
        mpz_addmul(w1, a1, v0);
        mpz_mul(w0, w0, k.Rinv);
        mpz_mul(w1, w1, k.Rinv);
        mpz_mod(w0, w0, k.p);
        mpz_mod(w1, w1, k.p);
        from_limbs(g0, r.x.v, N);
        from_limbs(g1, r.y.v, N);
        if (mpz_cmp(g0, w0) || mpz_cmp(g1, w1))
            mismatch(what, {{"p", k.p}, {"a0", a0}, {"a1", a1}, {"b0", v0}, {"b1", v1}, {"want c0", w0},
                            {"want c1", w1}, {"got c0", g0}, {"got c1", g1}});
    }
}

// Every kernel of limb_field.h this prime has, and the record's slots, on
// the same cases.
template <int N, int PRIME>
void reduced(prime_ctx &k, reader &in) {
    using namespace limbfield;
    Z a, b, a1, b1;
    k.operand(a, in, k.p);
    k.operand(b, in, k.p);
    k.operand(a1, in, k.p);
    k.operand(b1, in, k.p);
    fp_case cs[12];
    const int n = fp_cases(cs, k, a, b);
    const bool spare = (k.mk.prime[N - 1] >> 63) == 0;
    {
        ct_fp<N> f(k.mk);
        reduced_kernel(f, k, cs, n, "ct_fp, the field's product");
        f.field_product = false;
        reduced_kernel(f, k, cs, n, "ct_fp, row product, N fixed");
        ct_fp<0> g(k.mk);
        g.field_product = false;
        reduced_kernel(g, k, cs, n, "ct_fp, row product");
    }
    record_slots(k, cs, n);
    // F_p(i) is a field only for p = 3 mod 4, but its products are
    // polynomial identities either way.
    reduced_fp2<N, ct_fp<N>>(k, a, a1, b, b1, "ct_fp2");
    if (!adx) return;
    if (spare) {
        reduced_kernel(inline_fp<N, PRODUCT_SPARE>(k.mk), k, cs, n, "spare-bit kernel");
        reduced_fp2<N, inline_fp<N, PRODUCT_SPARE>>(k, a, a1, b, b1, "ct_fp2, spare-bit kernel");
    }
    if constexpr (N <= 5) {
        reduced_kernel(inline_fp<N, PRODUCT_REG>(k.mk), k, cs, n, "register kernel");
        reduced_fp2<N, inline_fp<N, PRODUCT_REG>>(k, a, a1, b, b1, "ct_fp2, register kernel");
    }
    with_tower_fp<N>(k.mk, [&](auto t) {
        using T = typename decltype(t)::type;
        reduced_kernel(T(k.mk), k, cs, n, "tower kernel");
        reduced_fp2<N, T>(k, a, a1, b, b1, "ct_fp2, tower kernel");
    });
    if constexpr (PRIME != PRIME_GENERIC) {
        reduced_kernel(special_fp<PRIME>(k.mk), k, cs, n, "special prime kernel");
        reduced_fp2<N, special_fp<PRIME>>(k, a, a1, b, b1, "ct_fp2, special prime kernel");
    }
}

// ---- groups ----

struct group_ctx {
    const char *name;
    field *G;
    field *coord;
    mpz_ptr r;
    element gen;
};

pairing *bls_pairing() {
    static pairing *p = [] {
        pairing *q = new pairing;
        pairing_init_bls12_381(q);
        return q;
    }();
    return p;
}
pairing *bn_pairing() {
    static pairing *p = [] {
        pairing *q = new pairing;
        pairing_init_bn254(q);
        return q;
    }();
    return p;
}

curve *curve_of(field *G) { return static_cast<curve_group_data *>(G->data)->curve; }

group_ctx *make_group(const char *name, field *G, void (*gen)(element *, pairing *), pairing *p) {
    group_ctx *g = new group_ctx;
    g->name = name;
    g->G = G;
    g->coord = curve_of(G)->field;
    g->r = G->order;
    element_init(&g->gen, G);
    if (gen) gen(&g->gen, p);
    else curve_group_generator(&g->gen);
    return g;
}

// 0, 1: BLS12-381 G1, G2; 2, 3: BN254 G1, G2; 4: P-256; 5: secp256k1.
group_ctx *group_of(int i) {
    static group_ctx *all[6] = {};
    if (!all[i]) {
        switch (i) {
            case 0: all[i] = make_group("BLS12-381 G1", bls_pairing()->G1, pairing_g1_generator, bls_pairing()); break;
            case 1: all[i] = make_group("BLS12-381 G2", bls_pairing()->G2, pairing_g2_generator, bls_pairing()); break;
            case 2: all[i] = make_group("BN254 G1", bn_pairing()->G1, pairing_g1_generator, bn_pairing()); break;
            case 3: all[i] = make_group("BN254 G2", bn_pairing()->G2, pairing_g2_generator, bn_pairing()); break;
            case 4: {
                field *G = new field;
                curve_group_init_p256(G);
                all[i] = make_group("P-256", G, nullptr, nullptr);
                break;
            }
            default: {
                field *G = new field;
                curve_group_init_secp256k1(G);
                all[i] = make_group("secp256k1", G, nullptr, nullptr);
            }
        }
    }
    return all[i];
}

point *pt(element *e) { return static_cast<point *>(e->data); }

// r = n*P (n >= 0) by the affine formulas, left to right.
void slow_mul(point *r, mpz_srcptr n, point *P) {
    point acc;
    point_init(&acc, P->curve);
    for (long i = long(mpz_sizeinbase(n, 2)) - 1; i >= 0 && mpz_sgn(n); i--) {
        cc_double(&acc, &acc);
        if (mpz_tstbit(n, mp_bitcnt_t(i))) cc_add(&acc, &acc, P);
    }
    r->inf_flag = acc.inf_flag;
    if (!acc.inf_flag) {
        r->x.field->set(&r->x, &acc.x);
        r->y.field->set(&r->y, &acc.y);
    }
    point_clear(&acc);
}

bool same_point(point *a, point *b) {
    if (a->inf_flag || b->inf_flag) return a->inf_flag && b->inf_flag;
    return !a->x.field->cmp(&a->x, &b->x) && !a->y.field->cmp(&a->y, &b->y);
}

void print_point(const char *label, point *P) {
    if (P->inf_flag) {
        std::fprintf(stderr, "  %s = O\n", label);
        return;
    }
    std::fprintf(stderr, "  %s = ", label);
    P->x.field->out_str(stderr, 16, &P->x);
    std::fprintf(stderr, ", ");
    P->y.field->out_str(stderr, 16, &P->y);
    std::fprintf(stderr, "\n");
}

[[noreturn]] void point_mismatch(const char *what, group_ctx *g, point *want, point *got,
                                 std::initializer_list<std::pair<const char *, mpz_srcptr>> vals) {
    std::fprintf(stderr, "%s on %s:\n", what, g->name);
    print_point("want", want);
    print_point("got", got);
    mismatch(what, vals);
}

// A scalar, biased toward the edges of r.
void scalar(mpz_ptr s, reader &in, mpz_srcptr r) {
    const uint8_t c = in.byte();
    switch (c % 12) {
        case 0: mpz_set_ui(s, 0); break;
        case 1: mpz_set_ui(s, 1); break;
        case 2: mpz_set_ui(s, 2); break;
        case 3: mpz_sub_ui(s, r, 1); break;
        case 4: mpz_set(s, r); break;
        case 5: mpz_add_ui(s, r, 1); break;
        case 6: mpz_mul_2exp(s, r, 1); mpz_sub_ui(s, s, 1); break;
        case 7: mpz_fdiv_q_2exp(s, r, 1); mpz_add_ui(s, s, in.byte() % 3); break;
        case 8: mpz_set_ui(s, in.byte()); break;
        default: {
            // Up to 64 fuzzed bytes: beyond r, too.
            const int len = 1 + in.byte() % 64;
            std::vector<unsigned char> b(static_cast<size_t>(len));
            for (auto &x : b) x = in.byte();
            mpz_import(s, b.size(), 1, 1, 1, 0, b.data());
        }
    }
    if (c & 0x80) mpz_neg(s, s);
}

// A point of the group: O or a multiple of the generator.
void group_point(element *e, group_ctx *g, reader &in) {
    const unsigned k = unsigned(in.byte()) | unsigned(in.byte()) << 8;
    Z n;
    mpz_set_ui(n, k);
    if (k == 0) g->G->set1(e);
    else g->G->pow_mpz(e, &g->gen, n);
}

// want = [s]P by the affine formulas: [s mod r]P, P of order r.
void slow_mul_mod_r(point *want, mpz_srcptr s, point *P, mpz_srcptr r) {
    Z m;
    mpz_mod(m, s, r);
    slow_mul(want, m, P);
}

void scalar_mul(reader &in) {
    const uint8_t sel = in.byte();
    group_ctx *g = group_of(sel % 6);
    const int how = (sel / 6) % 5;
    E P(g->G), Q(g->G), got(g->G), want(g->G), t(g->G);
    Z s, s2;
    group_point(&P, g, in);
    scalar(s, in, g->r);
    const char *what = "";
    if (how == 0) {
        // Only the secret path documents negative scalars; the slots get |s|.
        mpz_abs(s, s);
        g->G->pow_mpz(&got, &P, s);
        slow_mul_mod_r(pt(&want), s, pt(&P), g->r);
        what = "pow_mpz";
    } else if (how == 1) {
        element_pow_secret(&got, &P, s);
        slow_mul_mod_r(pt(&want), s, pt(&P), g->r);
        what = "element_pow_secret";
    } else if (how == 2) {
        mpz_abs(s, s);
        element_pp pp;
        pp.field = g->G;
        g->G->pp_init(&pp, &P);
        g->G->pp_pow(&got, s, &pp);
        g->G->pp_clear(&pp);
        slow_mul_mod_r(pt(&want), s, pt(&P), g->r);
        what = "pp_pow";
    } else if (how == 4) {
        // The group's sum and difference (its point kernel) on P and Q, -P
        // or P itself, against cc_add.
        const uint8_t q = in.byte();
        if (q % 3 == 0) group_point(&Q, g, in);
        else if (q % 3 == 1) cc_neg(pt(&Q), pt(&P));
        else g->G->set(&Q, &P);
        if (q & 0x80) {
            g->G->sub(&got, &P, &Q);
            cc_neg(pt(&t), pt(&Q));
            cc_add(pt(&want), pt(&P), pt(&t));
            what = "the group's sub";
        } else {
            g->G->mul(&got, &P, &Q);
            cc_add(pt(&want), pt(&P), pt(&Q));
            what = "the group's add";
        }
    } else {
        mpz_abs(s, s);
        group_point(&Q, g, in);
        scalar(s2, in, g->r);
        mpz_abs(s2, s2);
        element_pow2_mpz(&got, &P, s, &Q, s2);
        slow_mul_mod_r(pt(&want), s, pt(&P), g->r);
        slow_mul_mod_r(pt(&t), s2, pt(&Q), g->r);
        cc_add(pt(&want), pt(&want), pt(&t));
        what = "element_pow2_mpz";
    }
    if (!same_point(pt(&want), pt(&got))) point_mismatch(what, g, pt(&want), pt(&got), {{"s", s}, {"s2", s2}});
}

// ---- decoding ----

// The documented forms, decoded here by GMP and the slots: BLS12-381's
// three flag bits and BN254's two, x (c1 first in F_p^2) then y, every
// coordinate below p, the curve, then [r]P = O by the affine formulas.
struct slow_decoder {
    bool bls;
    int degree, L;
    group_ctx *g;

    // Big-endian L bytes below p into an element of F_p.
    bool get_fp(element *a, const unsigned char *b) {
        Z z;
        mpz_import(z, size_t(L), 1, 1, 1, 0, b);
        if (mpz_cmp(z, a->field->order) >= 0) return false;
        a->field->set_mpz(a, z);
        return true;
    }
    bool get_coord(element *a, const unsigned char *b) {
        if (degree == 1) return get_fp(a, b);
        fq_element_data *c = static_cast<fq_element_data *>(a->data);  // x = c0, y = c1
        return get_fp(&c->y, b) && get_fp(&c->x, b + L);
    }
    // y > -y: c1 decides, then c0; zero is not larger.
    bool larger(element *y) {
        element *c = y;
        if (degree == 2) {
            fq_element_data *cs = static_cast<fq_element_data *>(y->data);
            c = cs->y.field->is0(&cs->y) ? &cs->x : &cs->y;
        }
        Z z;
        c->field->to_mpz(z, c);
        mpz_mul_2exp(z, z, 1);
        return mpz_cmp(z, c->field->order) > 0;
    }
    void rhs(element *t, element *x) {
        field *F = g->coord;
        cc_curve_data *cd = static_cast<cc_curve_data *>(curve_of(g->G)->data);
        F->square(t, x);
        F->mul(t, t, x);
        F->add(t, t, &cd->b);
    }

    int decode(point *P, const unsigned char *buf, size_t len) {
        const size_t n = size_t(degree * L);
        std::vector<unsigned char> b(buf, buf + len);
        bool compressed, sign = false;
        if (len != n && len != 2 * n) return VEK_DECODE_LENGTH;
        compressed = len == n;
        if (bls) {
            const bool c = b[0] & 0x80, inf = b[0] & 0x40;
            sign = b[0] & 0x20;
            b[0] &= 0x1f;
            if (c != compressed) return VEK_DECODE_FLAGS;
            if (inf) {
                for (auto x : b)
                    if (x) return VEK_DECODE_FLAGS;
                if (sign) return VEK_DECODE_FLAGS;
                P->inf_flag = 1;
                return 0;
            }
            if (sign && !compressed) return VEK_DECODE_FLAGS;
        } else if (compressed) {
            const bool inf = b[0] & 0x80;
            sign = b[0] & 0x40;
            b[0] &= 0x3f;
            if (inf) {
                for (auto x : b)
                    if (x) return VEK_DECODE_FLAGS;
                if (sign) return VEK_DECODE_FLAGS;
                P->inf_flag = 1;
                return 0;
            }
        } else {
            bool zero = true;
            for (auto x : b) zero = zero && !x;
            if (zero) {
                P->inf_flag = 1;
                return 0;
            }
        }
        field *F = g->coord;
        E x(F), y(F), t(F), u(F);
        if (!get_coord(&x, b.data())) return VEK_DECODE_NOT_CANONICAL;
        rhs(&t, &x);
        if (compressed) {
            if (!F->is_sqr(&t)) return VEK_DECODE_NOT_ON_CURVE;
            F->sqrt(&y, &t);
            F->square(&u, &y);
            if (F->cmp(&u, &t)) mismatch("the coordinate field's sqrt", {});
            if (larger(&y) != sign) F->neg(&y, &y);
        } else {
            if (!get_coord(&y, b.data() + n)) return VEK_DECODE_NOT_CANONICAL;
            F->square(&u, &y);
            if (F->cmp(&u, &t)) return VEK_DECODE_NOT_ON_CURVE;
        }
        P->inf_flag = 0;
        F->set(&P->x, &x);
        F->set(&P->y, &y);
        E o(g->G);
        slow_mul(pt(&o), g->r, P);
        if (!pt(&o)->inf_flag) return VEK_DECODE_NOT_IN_SUBGROUP;
        return 0;
    }
};

// A curve point that need not lie in the subgroup: the point of a fuzzed x
// whose x^3 + b is a square, if the first tries find one.
bool curve_point(point *P, group_ctx *g, slow_decoder &dec, reader &in) {
    field *F = g->coord;
    E x(F), t(F);
    std::vector<unsigned char> b(size_t(dec.degree * dec.L));
    for (auto &c : b) c = in.byte();
    for (int tries = 0; tries < 8; tries++) {
        F->from_bytes(&x, b.data());  // reduces mod p
        dec.rhs(&t, &x);
        if (F->is_sqr(&t)) {
            F->sqrt(&P->y, &t);
            F->set(&P->x, &x);
            P->inf_flag = 0;
            return true;
        }
        b[0]++;
    }
    return false;
}

void decoding(reader &in) {
    const uint8_t sel = in.byte();
    const int gi = sel % 4;  // BLS12-381 G1, G2, BN254 G1, G2
    group_ctx *g = group_of(gi);
    slow_decoder dec{gi < 2, gi % 2 ? 2 : 1, gi < 2 ? 48 : 32, g};
    const bool compressed = sel & 4;
    E P(g->G), got(g->G);
    if (sel & 8) {
        if (!curve_point(pt(&P), g, dec, in)) return;
    } else {
        group_point(&P, g, in);
    }
    // The point's own encoding, then up to four fuzzed edits: a byte xored,
    // the top flag bits set, a coordinate raised by p or set to p - 1, p or
    // p + 1 (where it fits), or a cut or longer length.
    const size_t n = size_t(dec.degree * dec.L) * (compressed ? 1 : 2);
    std::vector<unsigned char> buf(n + 2, 0);
    if (pairing_element_to_bytes(buf.data(), &P, compressed) != int(n)) mismatch("encoding length", {});
    size_t len = n;
    const int e8 = in.byte() % 8;  // half the inputs keep the point's own form
    const int edits = e8 < 4 ? 0 : e8 - 3;
    for (int i = 0; i < edits; i++) {
        const uint8_t e = in.byte();
        switch (e % 4) {
            case 0: buf[in.byte() % n] ^= in.byte(); break;
            case 1: buf[0] ^= in.byte() & 0xe0; break;
            case 2: {
                // One coefficient plus p, or p - 1, p or p + 1, where it
                // still fits beside the flag bits.
                const size_t at = size_t(dec.L) * (in.byte() % (n / size_t(dec.L)));
                const unsigned char mask = at == 0 ? (dec.bls ? 0xe0 : 0xc0) : 0;
                std::vector<unsigned char> c(buf.begin() + long(at), buf.begin() + long(at) + dec.L);
                const unsigned char flags = c[0] & mask;
                c[0] &= static_cast<unsigned char>(~mask);
                Z z;
                mpz_import(z, c.size(), 1, 1, 1, 0, c.data());
                if (e & 4) mpz_set_ui(z, (e >> 3) % 3);  // then p - 1, p or p + 1
                else mpz_add_ui(z, z, 1);
                mpz_add(z, z, dec.bls ? bls_p().p.v : bn_p().p.v);
                mpz_sub_ui(z, z, 1);
                if (mpz_sizeinbase(z, 2) <= size_t(8 * dec.L) - (mask ? (dec.bls ? 3 : 2) : 0)) {
                    std::vector<unsigned char> w = fuzz::to_le(z, c.size());
                    for (size_t j = 0; j < c.size(); j++) c[j] = w[c.size() - 1 - j];
                    c[0] |= flags;
                    std::memcpy(buf.data() + at, c.data(), c.size());
                }
                break;
            }
            default: len = n - 1 + in.byte() % 3;
        }
    }
    E want(g->G);
    g->G->set(&got, &g->gen);
    const int code = pairing_element_from_bytes(&got, buf.data(), len);
    const int slow = dec.decode(pt(&want), buf.data(), len);
    if (slow < 0) pt(&want)->inf_flag = 1;
    Z zc, zs;
    mpz_set_si(zc, code);
    mpz_set_si(zs, slow < 0 ? slow : long(len));
    if (code != (slow < 0 ? slow : int(len)) || !same_point(pt(&want), pt(&got))) {
        std::fprintf(stderr, "decoding on %s, bytes:", g->name);
        for (size_t i = 0; i < len; i++) std::fprintf(stderr, "%02x", buf[i]);
        std::fprintf(stderr, "\n");
        point_mismatch("pairing_element_from_bytes", g, pt(&want), pt(&got), {{"code", zc}, {"slow code", zs}});
    }
}

// ---- pairings ----

// The reference pairing costs about a second under the sanitizers, so it
// runs once per curve and process, on the generators; each input then
// holds the fast pairing of fuzzed multiples aP, bQ to that value raised to
// ab, and e(P, Q) itself to it.
struct pairing_ref {
    pairing *p;
    int gi;
    element base;  // pairing_apply_reference(P, Q)
};

pairing_ref *ref_of(bool bls) {
    static pairing_ref *all[2] = {};
    pairing_ref *&r = all[bls ? 1 : 0];
    if (!r) {
        r = new pairing_ref;
        r->p = bls ? bls_pairing() : bn_pairing();
        r->gi = bls ? 0 : 2;
        element_init(&r->base, r->p->GT);
        pairing_apply_reference(&r->base, &group_of(r->gi)->gen, &group_of(r->gi + 1)->gen, r->p);
        E fast(r->p->GT);
        pairing_apply(&fast, &group_of(r->gi)->gen, &group_of(r->gi + 1)->gen, r->p);
        if (r->p->GT->cmp(&fast, &r->base)) mismatch("pairing_apply against pairing_apply_reference on the generators", {});
    }
    return r;
}

void pairings(reader &in) {
    pairing_ref *r = ref_of(in.byte() & 1);
    pairing *p = r->p;
    E P(p->G1), Q(p->G2), fast(p->GT), want(p->GT);
    Z a, b, ab;
    scalar(a, in, p->r);
    scalar(b, in, p->r);
    mpz_abs(a, a);
    mpz_abs(b, b);
    p->G1->pow_mpz(&P, &group_of(r->gi)->gen, a);
    p->G2->pow_mpz(&Q, &group_of(r->gi + 1)->gen, b);
    pairing_apply(&fast, &P, &Q, p);
    mpz_mul(ab, a, b);
    mpz_mod(ab, ab, p->r);
    p->GT->pow_mpz(&want, &r->base, ab);
    if (p->GT->cmp(&fast, &want)) mismatch("pairing_apply(aP, bQ) against reference e(P, Q)^ab", {{"a", a}, {"b", b}});
}

}  // namespace

// Everything the inputs share is built before the first one, so that no
// input pays for it.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    bls_p();
    bn_p();
    p256_p();
    secp_p();
    for (int i = 0; i < 6; i++) group_of(i);
    ref_of(true);
    ref_of(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    g_data = data;
    g_size = size;
    reader in{data + 1, size - 1};
    // The selector: most values go to the cheap limb comparisons, fewer to
    // scalar multiplication (an input costs some 15 ms there under the
    // sanitizers) and decoding, one in 64 to a pairing.
    const int sel = data[0] % 64;
    if (sel < 8) {
        tower<fast::bls12_381>(bls_p(), in);
    } else if (sel < 16) {
        tower<fast::bn254>(bn_p(), in);
    } else if (sel < 44) {
        switch (sel % 4) {
            case 0: reduced<6, limbfield::PRIME_GENERIC>(bls_p(), in); break;
            case 1: reduced<4, limbfield::PRIME_GENERIC>(bn_p(), in); break;
            case 2: reduced<4, limbfield::PRIME_P256>(p256_p(), in); break;
            default: reduced<4, limbfield::PRIME_SECP256K1>(secp_p(), in);
        }
    } else if (sel < 52) {
        scalar_mul(in);
    } else if (sel < 63) {
        decoding(in);
    } else {
        pairings(in);
    }
    return 0;
}
