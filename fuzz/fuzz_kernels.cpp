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
//   * every member of the F_p family, listed in one table (members, with
//     the primes each runs at: BLS12-381's, BN254's, P-256's, secp256k1's
//     and KZG's r, and primes of 2, 3, 5, 6 and 8 limbs): the field
//     record's slots, the field's product, the row product (N fixed and not), the
//     register kernels of 3 to 5 limbs, the spare-bit ones of 4 and 6, the
//     special reductions of P-256 and secp256k1, the tower's products as
//     members (limb_members.h) and KZG's F_r (fr.h), each on the same fully
//     reduced operands: product, square, sum, difference (at the edges too),
//     negation and inverse against ab R^-1 mod p and its kin, and F_p(i)'s
//     product, square and inverse over each member; and the pairing tower's
//     own lazy F_p (fast_tower.h, values below 2p; the portable product and
//     the ADX one): the product limb for limb against (ab + Up)/R, U = -ab
//     p^-1 mod R, the sum and difference against their one conditional
//     correction by 2p, the negation, the reduction, the inverse; its F_p^2
//     product, square, sum, difference, negation and inverse against
//     (a0 + a1 u)(b0 + b1 u), u^2 = -1, mod p, each coefficient below 2p;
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
#include "../internal/fr.h"
#include "../internal/limb_field.h"
#include "../internal/limb_members.h"
#include "fuzz_util.h"

namespace {

using namespace vek;
using fuzz::E;
using fuzz::Z;
using limb = std::uint64_t;
constexpr int max_n = 8;  // the most limbs a prime here has

const uint8_t *g_data;
size_t g_size;
const char *g_member = "";  // which member of the F_p family runs, for the report

// Prints the input and the named values, then stops.
[[noreturn]] void mismatch(const char *what, std::initializer_list<std::pair<const char *, mpz_srcptr>> vals) {
    std::fprintf(stderr, "difference: %s%s%s\ninput:", what, *g_member ? " in " : "", g_member);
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

    // p = the number in hex, or the next prime after it.
    prime_ctx(const char *hex, int n, bool next = false) : N(n) {
        mpz_set_str(p, hex, 16);
        if (next) mpz_nextprime(p, p);
        if (int(mpz_size(p)) != n) std::abort();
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
                limb v[max_n] = {};
                v[in.byte() % N] = in.word();
                from_limbs(z, v, N);
                break;
            }
            case 13: {
                const uint8_t e = in.byte();
                if (e % 3 == 0) mpz_sub_ui(z, p, 1);
                else if (e % 3 == 1) mpz_set(z, p);
                else mpz_sub_ui(z, p2, 1);
                limb v[max_n];
                to_limbs(v, z, N);
                v[(e / 3) % N] = in.word();
                from_limbs(z, v, N);
                break;
            }
            default: {
                limb v[max_n];
                for (int j = 0; j < N; j++) v[j] = in.word();
                from_limbs(z, v, N);
            }
        }
        if (mpz_cmp(z, bound) >= 0) mpz_mod(z, z, bound);
    }
};

// The primes the members of the F_p family run at (family() reads the
// table of members for each): the pairing primes, P-256's and secp256k1's,
// KZG's r, and primes of 2, 3, 5, 6 and 8 limbs with and without a spare
// top bit, for the counts and the carries the named ones do not reach.
enum prime_id { P_BLS, P_BN, P_P256, P_SECP, P_FR, P_127, P_192, P_320, P_384, P_512, PRIME_COUNT };

// Each prime_id's prime in hex (or, where next, the next prime after it:
// 320 bits of pi and 512 of e, top bits set) and its limb count.
const struct {
    const char *hex;
    int limbs;
    bool next;
} prime_rows[PRIME_COUNT] = {
    {"1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab", 6, false},
    {"30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47", 4, false},
    {"ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 4, false},
    {"fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f", 4, false},
    {"73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001", 4, false},
    {"7fffffffffffffffffffffffffffffff", 2, false},
    {"fffffffffffffffffffffffffffffffeffffffffffffffff", 3, false},
    {"c90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd", 5, true},
    {"fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff", 6, false},
    {"b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfef"
     "324e7738926cfbe5f4bf8d8d8c31d763da06c80abb1185eb4f7c7b5757f59584",
     8, true},
};

prime_ctx &prime_of(int id) {
    static prime_ctx *all[PRIME_COUNT] = {};
    if (!all[id]) all[id] = new prime_ctx(prime_rows[id].hex, prime_rows[id].limbs, prime_rows[id].next);
    return *all[id];
}
prime_ctx &bls_p() { return prime_of(P_BLS); }
prime_ctx &bn_p() { return prime_of(P_BN); }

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
    fast::neg(r, x);
    mpz_sub(want, k.p2, a);
    if (mpz_cmp(want, k.p2) == 0) mpz_set_ui(want, 0);
    check_limbs(k, r.v, want, false, "tower fp neg", a, a);
    fast::reduce(r, x);
    mpz_mod(want, a, k.p);
    check_limbs(k, r.v, want, false, "tower fp reduce", a, a);
    fast::inv(r, x);
    form_inverse(want, k, a);
    check_limbs(k, r.v, want, true, "tower fp inv", a, a);
}

// The forms of (u0 + u1 i)(v0 + v1 i), i^2 = -1, for forms u, v: each
// coefficient times R^-1 mod p.
void fp2_product(mpz_ptr w0, mpz_ptr w1, prime_ctx &k, mpz_srcptr u0, mpz_srcptr u1, mpz_srcptr v0,
                 mpz_srcptr v1) {
    mpz_mul(w0, u0, v0);
    mpz_submul(w0, u1, v1);
    mpz_mul(w1, u0, v1);
    mpz_addmul(w1, u1, v0);
    mpz_mul(w0, w0, k.Rinv);
    mpz_mul(w1, w1, k.Rinv);
    mpz_mod(w0, w0, k.p);
    mpz_mod(w1, w1, k.p);
}

// The form of 1/(x0 + x1 i) = (x0 - x1 i)/(x0^2 + x1^2) for the forms a0,
// a1 of x0, x1; 0 for a norm of 0.
void fp2_inverse(mpz_ptr w0, mpz_ptr w1, prime_ctx &k, mpz_srcptr a0, mpz_srcptr a1) {
    Z n;
    mpz_mul(w0, a0, k.Rinv);
    mpz_mul(w1, a1, k.Rinv);
    mpz_mul(n, w0, w0);
    mpz_addmul(n, w1, w1);
    mpz_mod(n, n, k.p);
    if (mpz_sgn(n) == 0 || !mpz_invert(n, n, k.p)) {
        mpz_set_ui(w0, 0);
        mpz_set_ui(w1, 0);
        return;
    }
    mpz_mul(n, n, k.R);
    mpz_mul(w0, w0, n);
    mpz_mul(w1, w1, n);
    mpz_neg(w1, w1);
    mpz_mod(w0, w0, k.p);
    mpz_mod(w1, w1, k.p);
}

// The tower's F_p^2 product, square, sum, difference and inverse against
// (a0 + a1 u)(b0 + b1 u), u^2 = -1, on forms below 2p: each coefficient a
// lazy form below 2p.
template <class C>
void tower_fp2(prime_ctx &k, reader &in) {
    constexpr int N = C::N;
    Z a0, a1, b0, b1, w0, w1, t;
    k.operand(a0, in, k.p2);
    k.operand(a1, in, k.p2);
    k.operand(b0, in, k.p2);
    k.operand(b1, in, k.p2);
    fast::fp2<C> x, y, r;
    to_limbs(x.c0.v, a0, N);
    to_limbs(x.c1.v, a1, N);
    to_limbs(y.c0.v, b0, N);
    to_limbs(y.c1.v, b1, N);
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
    fp2_product(w0, w1, k, a0, a1, b0, b1);
    check("tower fp2 mul");
    fast::sqr(r, x);
    fp2_product(w0, w1, k, a0, a1, a0, a1);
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
    fast::neg(r, x);
    mpz_neg(w0, a0);
    mpz_neg(w1, a1);
    mpz_mod(w0, w0, k.p);
    mpz_mod(w1, w1, k.p);
    check("tower fp2 neg");
    fast::inv(r, x);
    fp2_inverse(w0, w1, k, a0, a1);
    check("tower fp2 inv");
}

// ---- every member of the F_p family on fully reduced forms ----

enum { OP_MUL, OP_SQR, OP_ADD, OP_SUB, OP_NEG, OP_INV };
const char *const op_names[] = {"fp mul", "fp sqr", "fp add", "fp sub", "fp neg", "fp inv"};

// One operation on forms below p and its result from GMP.
struct fp_case {
    int op = -1;
    Z a, b, want;
};

// The cases of a, b: their product, square, sum and difference, sums and
// differences at the edge of the reduction, the negation, the inverse.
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
            case OP_NEG: mpz_neg(c.want, x); mpz_mod(c.want, c.want, k.p); break;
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
    add_case(OP_NEG, a, a);
    add_case(OP_INV, a, a);
    return n;
}

template <class K>
void reduced_kernel(const K &kern, prime_ctx &k, fp_case *cs, int n) {
    for (int i = 0; i < n; i++) {
        typename K::el x, y, r;
        to_limbs(x.v, cs[i].a, k.N);
        to_limbs(y.v, cs[i].b, k.N);
        switch (cs[i].op) {
            case OP_MUL: kern.mul(r, x, y); break;
            case OP_SQR: kern.sqr(r, x); break;
            case OP_ADD: kern.add(r, x, y); break;
            case OP_SUB: kern.sub(r, x, y); break;
            case OP_NEG: kern.neg(r, x); break;
            default: kern.inv(r, x);
        }
        check_limbs(k, r.v, cs[i].want, false, op_names[cs[i].op], cs[i].a, cs[i].b);
    }
}

// The operands every member of one prime runs on: the F_p cases of a and b,
// F_p^2 operands a + a1 u and b + b1 u, and the input where the members on
// the tower's lazy forms (below 2p) read theirs.
struct member_input {
    prime_ctx &k;
    fp_case *cs;
    int n;
    mpz_srcptr a, a1, b, b1;
    reader raw;
};

// F_p(i) over the member K: the product, square and inverse of a0 + a1 i and
// b0 + b1 i against GMP. F_p(i) is a field only for p = 3 mod 4, but its
// products are polynomial identities either way; the inverse is checked
// where the norm a0^2 + a1^2 is invertible, and gives 0 for a norm of 0.
template <class K>
void reduced_fp2(const member_input &m) {
    prime_ctx &k = m.k;
    const int N = k.N;
    mpz_srcptr a0 = m.a, a1 = m.a1, b0 = m.b, b1 = m.b1;
    limbfield::ct_fp2<K::limbs, K> f2(k.mk, nullptr);
    typename limbfield::ct_fp2<K::limbs, K>::el x, y, r;
    to_limbs(x.x.v, a0, N);
    to_limbs(x.y.v, a1, N);
    to_limbs(y.x.v, b0, N);
    to_limbs(y.y.v, b1, N);
    Z w0, w1, g0, g1;
    auto report = [&](const char *op, mpz_srcptr v0, mpz_srcptr v1) {
        from_limbs(g0, r.x.v, N);
        from_limbs(g1, r.y.v, N);
        if (mpz_cmp(g0, w0) || mpz_cmp(g1, w1))
            mismatch(op, {{"p", k.p}, {"a0", a0}, {"a1", a1}, {"b0", v0}, {"b1", v1}, {"want c0", w0},
                          {"want c1", w1}, {"got c0", g0}, {"got c1", g1}});
    };
    for (int sq = 0; sq < 2; sq++) {
        mpz_srcptr v0 = sq ? a0 : b0, v1 = sq ? a1 : b1;
        if (sq) f2.sqr(r, x);
        else f2.mul(r, x, y);
        fp2_product(w0, w1, k, a0, a1, v0, v1);
        report(sq ? "F_p(i) sqr" : "F_p(i) mul", v0, v1);
    }
    f2.inv(r, x);
    fp2_inverse(w0, w1, k, a0, a1);
    report("F_p(i) inv", a0, a1);
}

template <class K>
void fp_only(const member_input &m) {
    reduced_kernel(K(m.k.mk), m.k, m.cs, m.n);
}

template <class K>
void fp_and_fp2(const member_input &m) {
    fp_only<K>(m);
    reduced_fp2<K>(m);
}

// A member of N limbs for the prime's own N.
template <template <int> class K>
void any_count(const member_input &m) {
    switch (m.k.N) {
        case 2: return fp_and_fp2<K<2>>(m);
        case 3: return fp_and_fp2<K<3>>(m);
        case 4: return fp_and_fp2<K<4>>(m);
        case 5: return fp_and_fp2<K<5>>(m);
        case 6: return fp_and_fp2<K<6>>(m);
        case 8: return fp_and_fp2<K<8>>(m);
        default: std::abort();
    }
}

// The generic product without the field's slot: the row product, for a
// count known at compile time and for N = 0 (known at run time only).
template <int N>
struct rows_fp : limbfield::ct_fp<N> {
    explicit rows_fp(const mont_fp_ct_constants &k) : limbfield::ct_fp<N>(k) { this->field_product = false; }
};
using row_fp = rows_fp<0>;

// KZG's F_r (fr.h, a member on its fixed r) in the shape the table runs.
struct kzg_fr {
    using el = kzgfr::fr;
    explicit kzg_fr(const mont_fp_ct_constants &) {}
    void mul(el &r, const el &a, const el &b) const { kzgfr::mul(r, a, b); }
    void sqr(el &r, const el &a) const { kzgfr::sqr(r, a); }
    void add(el &r, const el &a, const el &b) const { kzgfr::add(r, a, b); }
    void sub(el &r, const el &a, const el &b) const { kzgfr::sub(r, a, b); }
    void neg(el &r, const el &a) const { kzgfr::sub(r, kzgfr::zero(), a); }
    void inv(el &r, const el &a) const { r = kzgfr::inv(a); }
};

// The record's slots on the same forms: set by limbs, read back by limbs.
void record_slots(const member_input &m) {
    prime_ctx &k = m.k;
    field *f = &k.F;
    for (int i = 0; i < m.n; i++) {
        fp_case &c = m.cs[i];
        E x(f), y(f), r(f);
        limb v[max_n] = {};
        to_limbs(v, c.a, k.N);
        mont_fp_set_limbs(&x, v);
        to_limbs(v, c.b, k.N);
        mont_fp_set_limbs(&y, v);
        switch (c.op) {
            case OP_MUL: f->mul(&r, &x, &y); break;
            case OP_SQR: f->square(&r, &x); break;
            case OP_ADD: f->add(&r, &x, &y); break;
            case OP_SUB: f->sub(&r, &x, &y); break;
            case OP_NEG: f->neg(&r, &x); break;
            default: f->invert(&r, &x);
        }
        limb out[max_n] = {};
        mont_fp_get_limbs(out, &r);
        check_limbs(k, out, c.want, false, op_names[c.op], c.a, c.b);
    }
}

// The tower's lazy F_p and F_p^2 (values below 2p) on operands of their own.
template <class C>
void lazy_tower(const member_input &m) {
    reader in = m.raw;
    tower_fp<C>(m.k, in);
    tower_fp2<C>(m.k, in);
}

constexpr int EVERY_PRIME = -1;

struct member_row {
    const char *name;
    int prime;       // a prime_id, or EVERY_PRIME
    bool needs_adx;  // runs mulx/adcx/adox
    void (*run)(const member_input &);
};

// Every member of the F_p family and the primes it runs at, each checked
// against GMP on the same operands (F_p's operations; F_p(i)'s product,
// square and inverse where the row says fp_and_fp2). When the family
// changes, this table is what to update.
const member_row members[] = {
    {"field_init_mont_fp record slots", EVERY_PRIME, false, record_slots},
    {"ct_fp, the field's product", EVERY_PRIME, false, any_count<limbfield::ct_fp>},
    {"ct_fp, row product, N fixed", EVERY_PRIME, false, any_count<rows_fp>},
    {"ct_fp<0>, row product", EVERY_PRIME, false, fp_and_fp2<row_fp>},
    {"inline_fp<3, PRODUCT_REG>", P_192, true, fp_and_fp2<limbfield::inline_fp<3, limbfield::PRODUCT_REG>>},
    {"inline_fp<4, PRODUCT_REG>", P_BN, true, fp_and_fp2<limbfield::inline_fp<4, limbfield::PRODUCT_REG>>},
    {"inline_fp<4, PRODUCT_REG>", P_P256, true, fp_and_fp2<limbfield::inline_fp<4, limbfield::PRODUCT_REG>>},
    {"inline_fp<4, PRODUCT_REG>", P_SECP, true, fp_and_fp2<limbfield::inline_fp<4, limbfield::PRODUCT_REG>>},
    {"inline_fp<4, PRODUCT_REG>", P_FR, true, fp_and_fp2<limbfield::inline_fp<4, limbfield::PRODUCT_REG>>},
    {"inline_fp<5, PRODUCT_REG>", P_320, true, fp_and_fp2<limbfield::inline_fp<5, limbfield::PRODUCT_REG>>},
    {"inline_fp<4, PRODUCT_SPARE>", P_BN, true, fp_and_fp2<limbfield::inline_fp<4, limbfield::PRODUCT_SPARE>>},
    {"inline_fp<4, PRODUCT_SPARE>", P_FR, true, fp_and_fp2<limbfield::inline_fp<4, limbfield::PRODUCT_SPARE>>},
    {"inline_fp<6, PRODUCT_SPARE>", P_BLS, true, fp_and_fp2<limbfield::inline_fp<6, limbfield::PRODUCT_SPARE>>},
    {"special_fp<PRIME_P256>", P_P256, false, fp_and_fp2<limbfield::special_fp<limbfield::PRIME_P256>>},
    {"special_fp<PRIME_SECP256K1>", P_SECP, false, fp_and_fp2<limbfield::special_fp<limbfield::PRIME_SECP256K1>>},
    {"tower_fp<bls12_381>", P_BLS, true, fp_and_fp2<limbfield::tower_fp<fast::bls12_381<true>>>},
    {"tower_fp<bn254>", P_BN, true, fp_and_fp2<limbfield::tower_fp<fast::bn254<true>>>},
    {"fast::fp<bls12_381>, portable, below 2p", P_BLS, false, lazy_tower<fast::bls12_381<false>>},
    {"fast::fp<bls12_381>, ADX, below 2p", P_BLS, true, lazy_tower<fast::bls12_381<true>>},
    {"fast::fp<bn254>, portable, below 2p", P_BN, false, lazy_tower<fast::bn254<false>>},
    {"fast::fp<bn254>, ADX, below 2p", P_BN, true, lazy_tower<fast::bn254<true>>},
    {"kzgfr, KZG's F_r", P_FR, false, fp_only<kzg_fr>},
};

// Every member of the prime's rows on the same operands.
void family(int id, reader &in) {
    prime_ctx &k = prime_of(id);
    member_input m{k, nullptr, 0, nullptr, nullptr, nullptr, nullptr, in};
    Z a, b, a1, b1;
    k.operand(a, in, k.p);
    k.operand(b, in, k.p);
    k.operand(a1, in, k.p);
    k.operand(b1, in, k.p);
    fp_case cs[16];
    m.n = fp_cases(cs, k, a, b);
    m.cs = cs;
    m.a = a;
    m.b = b;
    m.a1 = a1;
    m.b1 = b1;
    for (const member_row &row : members) {
        if (row.prime != EVERY_PRIME && row.prime != id) continue;
        if (row.needs_adx && !adx) continue;
        g_member = row.name;
        row.run(m);
    }
    g_member = "";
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
    for (int i = 0; i < PRIME_COUNT; i++) prime_of(i);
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
    // The selector: most values go to the cheap limb comparisons (the
    // next byte picks the prime), fewer to scalar multiplication (an input
    // costs some 15 ms there under the sanitizers) and decoding, one in 64
    // to a pairing.
    const int sel = data[0] % 64;
    if (sel < 44) {
        family(in.byte() % PRIME_COUNT, in);
    } else if (sel < 52) {
        scalar_mul(in);
    } else if (sel < 63) {
        decoding(in);
    } else {
        pairings(in);
    }
    return 0;
}
