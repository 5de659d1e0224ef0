// The one F_p family: prime fields in Montgomery form on fixed-size limb
// arrays, and F_p(sqrt d) over them, for code that computes on the forms of
// the Montgomery field directly. A member is a prime (known at run time, or
// fixed at compile time: the pairing primes and BLS12-381's scalar field), a
// product, and a bound on its values (below p, canonical; or below 2p, the
// pairing tower's lazy forms). Every operation is free of branches and of
// addresses that depend on the values, except inv_vartime. Internal to the
// library.
#pragma once

#include <gmp.h>

#include <cstring>
#include <vector>

#include "ct_inverse.h"
#include "limb_ops.h"
#include "mont_reg.h"
#include "mont_spare.h"
#include "montfp_internal.h"
#include "vek/fieldquadratic.h"

namespace vek {
namespace limbfield {

using limb = mp_limb_t;
using u128 = unsigned __int128;

static_assert(GMP_NUMB_BITS == 64 && GMP_NAIL_BITS == 0, "64-bit limbs without nails");

// The primitives, from limb_ops.h, under the names the formulas use.
using limb_ops::add_carry;
using limb_ops::mask_eq;
using limb_ops::mask_nonzero;
using limb_ops::mul_acc;
using limb_ops::sub_borrow;
using limb_ops::value_barrier;

// Limbs beyond N = 0's run-time count.
constexpr int max_limbs = 128;

// How far a member's values run. Below p: every result is canonical, so the
// limbs are the same whichever member computes them. Below 2p: for primes
// with 4p <= R the spare-bit product maps inputs below 2p below 2p, so no
// product subtracts p, and a sum or difference is brought back below 2p by
// one 2p; reduce gives the canonical form.
enum value_bound { BELOW_P = 1, BELOW_2P = 2 };

// r = a + b brought below q (p, or 2p for BELOW_2P) for a, b below q; r may
// alias either. Below 2p the sum is below 4p <= R, so it has no carry out,
// and the choice is a mask in registers: measured, a cmov from the stored
// sum waits on the store, which the chains of the pairing tower feel.
template <int N, value_bound B>
[[gnu::always_inline]] inline void bounded_add(limb *r, const limb *a, const limb *b,
                                               const limb *q) {
    limb s[N];
    if constexpr (B == BELOW_2P) {
        limb t[N];
        limb_ops::add_n<N>(s, a, b);
        const limb keep = limb(0) - limb_ops::sub_n<N>(t, s, q);
        for (int j = 0; j < N; j++) {
            limb v = t[j] ^ ((t[j] ^ s[j]) & keep);
            // Keeps the compiler from vectorising the choice: its pairs of
            // limbs reloaded from single stores cannot be forwarded and stall.
            limb_ops::opaque(v);
            r[j] = v;
        }
    } else {
        const limb c = limb_ops::add_n<N>(s, a, b);
        limb_ops::subtract_p_once<N>(r, s, q, c);
    }
}

// r = a - b, plus q where that borrows, for a, b below q. Below 2p the
// multiple of q goes through the barrier, as the pairing tower's chains
// measured best; below p the chain adds it directly: the barrier there
// measured the doublings of G1 2.5 times slower.
template <int N, value_bound B>
[[gnu::always_inline]] inline void bounded_sub(limb *r, const limb *a, const limb *b,
                                               const limb *q) {
    if constexpr (B == BELOW_2P) {
        limb s[N], t[N];
        const limb mask = limb(0) - limb_ops::sub_n<N>(s, a, b);
        for (int j = 0; j < N; j++) {
            t[j] = q[j] & mask;
            limb_ops::opaque(t[j]);
        }
        limb_ops::add_n<N>(r, s, t);
    } else {
        const limb mask = limb(0) - limb_ops::sub_n<N>(r, a, b);
        limb c = 0;
        for (int j = 0; j < N; j++) c = add_carry(r[j], r[j], q[j] & mask, c);
    }
}

using limb_ops::mont_rows;

// r = a^e for a public exponent e of k limbs, by fixed windows of four bits
// on a member's product (mul(r, x, y), sqr(r, x), one its 1; table is room
// for 16 values): the same products whatever a is. Here for the Fermat
// inversions the tests hold the divsteps to.
template <class El, class Mul, class Sqr>
void pow_windows(El &r, const El &a, const limb *e, int k, const El &one, El *table, Mul &&mul,
                 Sqr &&sqr) {
    table[0] = one;
    for (int j = 1; j < 16; j++) mul(table[j], table[j - 1], a);
    El acc = one;
    for (int i = 16 * k - 1; i >= 0; i--) {
        for (int j = 0; j < 4; j++) sqr(acc, acc);
        const limb d = (e[i / 16] >> (4 * (i % 16))) & 15;
        mul(acc, acc, table[d]);
    }
    r = acc;
}

// A form of N limbs (N = 0: the count is known at run time only); every
// member of the family on N limbs shares it.
template <int N>
struct fp_el {
    limb v[N ? N : max_limbs];
};

struct generic_product;

// Whether P fixes the prime at compile time (fixed_fp): it then gives the
// sums and differences too, on its constant p.
template <class P>
concept fixed_prime_product = requires { P::fixed_prime; };

template <class P, int N>
constexpr bool fits_limbs() {
    if constexpr (fixed_prime_product<P>)
        return P::N == N;
    else
        return true;
}

template <class P>
constexpr value_bound bound_of() {
    if constexpr (requires { P::bound; })
        return P::bound;
    else
        return BELOW_P;
}

// The F_p family on forms of N limbs: every member stores, adds, chooses and
// inverts the same way, and P gives the product, P::mul(f, r, a, b) and
// P::sqr(f, r, a), and the bound of the values (P::bound, else below p).
// Below p each product is the fully reduced Montgomery product, so that the
// limbs are the same whichever member computes them. ct_fp takes the
// field's own product (or the one in C); inline_fp a register kernel;
// special_fp the reductions that use the form of P-256's and secp256k1's p;
// fixed_fp a prime fixed at compile time (the pairing primes, F_r), which
// as fp_family<N, fixed_fp<C, BELOW_P>> serves the run-time-p users and with
// values below 2p is the pairing tower's F_p (fast_tower.h).
template <int N, class P = generic_product>
struct fp_family {
    static constexpr int limbs = N;
    static constexpr int cap = N ? N : max_limbs;
    static constexpr value_bound bound = bound_of<P>();
    using el = fp_el<N>;
    using product = P;
    static_assert(fits_limbs<P, N>(), "a fixed prime of N limbs");

    int count;
    const limb *p;
    limb m;  // -p^-1 mod 2^64
    el one, r3;

    const field *fld;
    bool field_product;  // the field's own product, for 2 to 32 limbs

    explicit fp_family(const mont_fp_ct_constants &k)
        : count(k.limb_count), p(k.prime), m(k.neg_p_inv), fld(k.f),
          field_product(k.limb_count >= 2 && k.limb_count <= 32) {
        std::memcpy(one.v, k.one, sizeof(limb) * static_cast<size_t>(count));
        std::memcpy(r3.v, k.r_cubed, sizeof(limb) * static_cast<size_t>(count));
    }

    int n() const { return N ? N : count; }

    [[gnu::always_inline]] void zero(el &r) const {
        for (int j = 0; j < n(); j++) r.v[j] = 0;
    }
    [[gnu::always_inline]] void set(el &r, const el &a) const {
        for (int j = 0; j < n(); j++) r.v[j] = a.v[j];
    }

    // r = mask ? b : a (mask all ones or 0).
    // The barrier keeps the compiler from vectorising the choice: its pairs
    // of limbs reloaded from single stores cannot be forwarded and stall.
    [[gnu::always_inline]] void select(el &r, const el &a, const el &b, limb mask) const {
        if constexpr (N > 0) {
            limb_ops::select_n<N>(r.v, a.v, b.v, mask);
        } else {
            for (int j = 0; j < n(); j++)
                r.v[j] = value_barrier(limb_ops::select(a.v[j], b.v[j], mask));
        }
    }

    // r = s - p unless that borrows beyond the carry c of s: s + c*2^64n is
    // below 2p.
    [[gnu::always_inline]] void reduce_once(el &r, const el &s, limb c) const {
        if constexpr (N > 0) {
            limb_ops::subtract_p_once<N>(r.v, s.v, p, c);
        } else {
            el t;
            limb borrow = 0;
            for (int j = 0; j < n(); j++) borrow = sub_borrow(t.v[j], s.v[j], p[j], borrow);
            const limb keep_s = 0 - (borrow & ~c & 1);
            select(r, t, s, keep_s);
        }
    }

    [[gnu::always_inline]] void add(el &r, const el &a, const el &b) const {
        if constexpr (fixed_prime_product<P>) {
            P::add(r.v, a.v, b.v);
        } else if constexpr (N > 0) {
            bounded_add<N, BELOW_P>(r.v, a.v, b.v, p);
        } else {
            el s;
            limb c = 0;
            for (int j = 0; j < n(); j++) c = add_carry(s.v[j], a.v[j], b.v[j], c);
            reduce_once(r, s, c);
        }
    }

    // r = a - b, plus p (or 2p) when that borrows.
    [[gnu::always_inline]] void sub(el &r, const el &a, const el &b) const {
        if constexpr (fixed_prime_product<P>) {
            P::sub(r.v, a.v, b.v);
        } else if constexpr (N > 0) {
            bounded_sub<N, BELOW_P>(r.v, a.v, b.v, p);
        } else {
            limb borrow = 0;
            for (int j = 0; j < n(); j++) borrow = sub_borrow(r.v[j], a.v[j], b.v[j], borrow);
            const limb mask = 0 - borrow;
            limb c = 0;
            for (int j = 0; j < n(); j++) c = add_carry(r.v[j], r.v[j], p[j] & mask, c);
        }
    }

    [[gnu::always_inline]] void neg(el &r, const el &a) const {
        el z;
        zero(z);
        sub(r, z, a);
    }

    [[gnu::always_inline]] void mul(el &r, const el &a, const el &b) const {
        P::mul(*this, r, a, b);
    }
    [[gnu::always_inline]] void sqr(el &r, const el &a) const { P::sqr(*this, r, a); }

    // The product every member can fall back on: the field's own through
    // its slot or, above 32 limbs, row by row in C.
    void mul_generic(el &r, const el &a, const el &b) const {
        if (field_product) {
            mont_fp_ct_product(r.v, a.v, b.v, fld);
            return;
        }
        mul_rows(r, a, b);
    }

    void mul_rows(el &r, const el &a, const el &b) const {
        mont_rows<N>(r.v, a.v, b.v, p, m, n());
    }

    // The canonical form: a itself below p, one subtraction below 2p.
    [[gnu::always_inline]] void canonical(el &r, const el &a) const {
        if constexpr (bound == BELOW_2P)
            P::reduce(r.v, a.v);
        else
            set(r, a);
    }

    [[gnu::always_inline]] limb is_zero_mask(const el &a) const {
        el x;
        canonical(x, a);
        limb any = 0;
        for (int j = 0; j < n(); j++) any |= x.v[j];
        return ~mask_nonzero(any);
    }

    // r = 1/a for a nonzero form, 0 for 0, in constant time by divsteps
    // (ct_inverse.h): (aR)^-1 = a^-1 R^-1, and one product with R^3 brings
    // it to a^-1 R.
    void inv(el &r, const el &a) const {
        el x;
        zero(x);
        canonical(x, a);
        ctinv::inverse(x.v, x.v, p, 0 - m, n());
        mul(r, x, r3);
    }

    // The same by Fermat, a^(p-2) (pow_windows) on this member's product:
    // the reference the tests hold the divsteps to.
    void inv_fermat_reference(el &r, const el &a) const {
        auto mul_ = [this](el &x, const el &y, const el &z) { mul(x, y, z); };
        auto sqr_ = [this](el &x, const el &y) { sqr(x, y); };
        std::vector<limb> e(p, p + n());
        e[0] -= 2;  // p is odd and above 2^64
        std::vector<el> table(16);
        pow_windows(r, a, e.data(), n(), one, table.data(), mul_, sqr_);
    }

    // The same in variable time, through GMP's gcd: (aR)^-1 = a^-1 R^-1,
    // and one product with R^3 brings it to a^-1 R.
    void inv_vartime(el &r, const el &a) const {
        const int k = n();
        mpz_t t, m;
        mpz_init(t);
        mpz_roinit_n(m, p, k);
        mpz_import(t, static_cast<size_t>(k), -1, sizeof(limb), 0, 0, a.v);
        if (mpz_sgn(t) == 0 || !mpz_invert(t, t, m)) {
            zero(r);
            mpz_clear(t);
            return;
        }
        el x;
        zero(x);
        size_t count = 0;
        mpz_export(x.v, &count, -1, sizeof(limb), 0, 0, t);
        mpz_clear(t);
        mul(r, x, r3);
    }

    void from_element(el &r, const element *e) const { mont_fp_ct_get_form(r.v, e); }
    void to_element(element *e, const el &a) const {
        el x;
        canonical(x, a);
        mont_fp_ct_set_form(e, x.v);
    }
};

// The product of the field itself (its slot), or in C.
struct generic_product {
    template <class F>
    [[gnu::always_inline]] static void mul(const F &f, typename F::el &r, const typename F::el &a,
                                           const typename F::el &b) {
        f.mul_generic(r, a, b);
    }
    template <class F>
    [[gnu::always_inline]] static void sqr(const F &f, typename F::el &r,
                                           const typename F::el &a) {
        f.mul_generic(r, a, a);
    }
};

template <int N>
using ct_fp = fp_family<N, generic_product>;

// Which product a limb form runs: the field's own through its slot, or a
// register kernel inlined into the formulas (for primes with the top bit
// free, the spare-bit one). Each gives the fully reduced Montgomery product,
// so the limbs are the same whichever runs.
enum limb_product { PRODUCT_SLOT, PRODUCT_REG, PRODUCT_SPARE };

// The kernels there are: spare-bit ones for 4 and 6 limbs, register ones
// for 3 to 5.
template <int N, int KIND>
constexpr bool has_kernel() {
    if (!VEK_MONT_REG) return false;
    if (KIND == PRODUCT_SPARE) return N == 4 || N == 6;
    if (KIND == PRODUCT_REG) return N >= 3 && N <= 5;
    return false;
}

// A register kernel inlined into the formulas, else the generic product.
template <int KIND>
struct reg_product {
    template <class F>
    [[gnu::always_inline]] static void mul(const F &f, typename F::el &r, const typename F::el &a,
                                           const typename F::el &b) {
        constexpr int N = F::limbs;
#if VEK_MONT_REG
#if defined(__OPTIMIZE__)
        if constexpr (KIND == PRODUCT_SPARE && N == 6) {
            limb t[6];
            mont_reg::mont_spare6_in_place(t, a.v, b.v, f.p, f.m);
            limb_ops::subtract_p_once<6>(r.v, t, f.p);
            return;
        }
#endif
        if constexpr (KIND == PRODUCT_SPARE) {
            limb t[N];
            mont_spare::mul_lazy<N, true>(t, a.v, b.v, f.p, f.m);
            limb_ops::subtract_p_once<N>(r.v, t, f.p);
            return;
        } else if constexpr (KIND == PRODUCT_REG && N >= 3 && N <= 5) {
            mont_reg::product<N>(r.v, a.v, b.v, f.p, f.m);
            return;
        }
#endif
        f.mul_generic(r, a, b);
    }
    template <class F>
    [[gnu::always_inline]] static void sqr(const F &f, typename F::el &r,
                                           const typename F::el &a) {
        mul(f, r, a, a);
    }
};

template <int N, int KIND>
using inline_fp = fp_family<N, reg_product<KIND>>;

// The product for a field of N limbs on this CPU; a run-time count (N = 0)
// has no kernel, and its prime's top limb is not at N - 1.
template <int N>
int limb_product_for(const mont_fp_ct_constants &mk) {
#if VEK_MONT_REG
    if constexpr (N == 0) return PRODUCT_SLOT;
    if (!limb_ops::cpu_has_adx()) return PRODUCT_SLOT;
    const bool spare = (mk.prime[N - 1] >> 63) == 0;
    if (spare && has_kernel<N, PRODUCT_SPARE>()) return PRODUCT_SPARE;
    if (has_kernel<N, PRODUCT_REG>()) return PRODUCT_REG;
#else
    (void)mk;
#endif
    return PRODUCT_SLOT;
}

// Two primes of four limbs whose form makes the Montgomery reduction cheap:
// P-256's p = 2^256 - 2^224 + 2^192 + 2^96 - 1 has -p^-1 = 1 mod 2^64 and
// limbs 2^64 - 1, 2^32 - 1, 0, 2^64 - 2^32 + 1, so a reduction step is u * p
// as two shifts and one product; secp256k1's p = 2^256 - c, c = 2^32 + 977,
// makes u * p = u * 2^256 - u * c, one product by c. The forms are the same
// Montgomery forms as the field's own product gives.
enum special_prime { PRIME_GENERIC = 0, PRIME_P256 = 1, PRIME_SECP256K1 = 2 };

constexpr limb p256_prime[4] = {~limb(0), 0x00000000ffffffffULL, 0, 0xffffffff00000001ULL};
constexpr limb secp256k1_prime[4] = {0xfffffffefffffc2fULL, ~limb(0), ~limb(0), ~limb(0)};
constexpr limb secp256k1_c = 0x1000003d1ULL;

// Whether mk's prime is p (the prime is public).
template <int N>
bool prime_is(const mont_fp_ct_constants &mk, const limb (&p)[N]) {
    return mk.limb_count == N && std::memcmp(mk.prime, p, sizeof p) == 0;
}

// Which of the two p is, else PRIME_GENERIC.
inline int special_prime_of(const mont_fp_ct_constants &mk) {
    if (prime_is(mk, p256_prime)) return PRIME_P256;
    if (prime_is(mk, secp256k1_prime)) return PRIME_SECP256K1;
    return PRIME_GENERIC;
}

// t = the eight registers an asm product leaves, one store each.
[[gnu::always_inline]] inline void store_8(limb *t, limb t0, limb t1, limb t2, limb t3, limb t4,
                                           limb t5, limb t6, limb t7) {
    t[0] = t0;
    t[1] = t1;
    t[2] = t2;
    t[3] = t3;
    t[4] = t4;
    t[5] = t5;
    t[6] = t6;
    t[7] = t7;
}

// t = a * b, eight limbs: with mulx, adcx and adox row by row, the low
// halves on one carry chain and the high halves on the other.
[[gnu::always_inline]] inline void product_4x4(limb *t, const limb *a, const limb *b) {
#if VEK_MONT_REG
    limb t0, t1, t2, t3, t4, t5, t6, t7, lo, hi;
#define VEK_P4_ROW(i, r0, r1, r2, r3, r4)                      \
    "movq 8*" #i "(%[a]), %%rdx\n\t"                          \
    "xorl %k[" #r4 "], %k[" #r4 "]\n\t"                      \
    "mulx (%[b]), %[lo], %[hi]\n\t"                           \
    "adox %[lo], %[" #r0 "]\n\t"                              \
    "adcx %[hi], %[" #r1 "]\n\t"                              \
    "mulx 8(%[b]), %[lo], %[hi]\n\t"                          \
    "adox %[lo], %[" #r1 "]\n\t"                              \
    "adcx %[hi], %[" #r2 "]\n\t"                              \
    "mulx 16(%[b]), %[lo], %[hi]\n\t"                         \
    "adox %[lo], %[" #r2 "]\n\t"                              \
    "adcx %[hi], %[" #r3 "]\n\t"                              \
    "mulx 24(%[b]), %[lo], %[hi]\n\t"                         \
    "adox %[lo], %[" #r3 "]\n\t"                              \
    "adcx %[hi], %[" #r4 "]\n\t"                              \
    "movl $0, %k[lo]\n\t"                                     \
    "adox %[lo], %[" #r4 "]\n\t"
    asm("movq (%[a]), %%rdx\n\t"
        "mulx (%[b]), %[t0], %[t1]\n\t"
        "mulx 8(%[b]), %[lo], %[t2]\n\t"
        "addq %[lo], %[t1]\n\t"
        "mulx 16(%[b]), %[lo], %[t3]\n\t"
        "adcq %[lo], %[t2]\n\t"
        "mulx 24(%[b]), %[lo], %[t4]\n\t"
        "adcq %[lo], %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        VEK_P4_ROW(1, t1, t2, t3, t4, t5)
        VEK_P4_ROW(2, t2, t3, t4, t5, t6)
        VEK_P4_ROW(3, t3, t4, t5, t6, t7)
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
          [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [a] "r"(a), [b] "r"(b)
        : "rdx", "cc", "memory");
#undef VEK_P4_ROW
    store_8(t, t0, t1, t2, t3, t4, t5, t6, t7);
#else
    limb_ops::mul_wide_n<4>(t, a, b);
#endif
}

// t = a^2, eight limbs: the six products a_i a_j (i < j), doubled, and the
// four squares on one chain of carries.
[[gnu::always_inline]] inline void square_4(limb *t, const limb *a) {
#if VEK_MONT_REG
    limb t0, t1, t2, t3, t4, t5, t6, t7, lo, hi, lo2;
    asm("movq (%[a]), %%rdx\n\t"
        "mulx 8(%[a]), %[t1], %[t2]\n\t"
        "mulx 16(%[a]), %[lo], %[t3]\n\t"
        "addq %[lo], %[t2]\n\t"
        "mulx 24(%[a]), %[lo], %[t4]\n\t"
        "adcq %[lo], %[t3]\n\t"
        "adcq $0, %[t4]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulx 16(%[a]), %[lo], %[hi]\n\t"
        "mulx 24(%[a]), %[lo2], %[t5]\n\t"
        "addq %[lo], %[t3]\n\t"
        "adcq %[hi], %[t4]\n\t"
        "adcq $0, %[t5]\n\t"
        "addq %[lo2], %[t4]\n\t"
        "adcq $0, %[t5]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulx 24(%[a]), %[lo], %[t6]\n\t"
        "addq %[lo], %[t5]\n\t"
        "adcq $0, %[t6]\n\t"
        "xorl %k[t7], %k[t7]\n\t"
        "addq %[t1], %[t1]\n\t"
        "adcq %[t2], %[t2]\n\t"
        "adcq %[t3], %[t3]\n\t"
        "adcq %[t4], %[t4]\n\t"
        "adcq %[t5], %[t5]\n\t"
        "adcq %[t6], %[t6]\n\t"
        "adcq $0, %[t7]\n\t"
        "movq (%[a]), %%rdx\n\t"
        "mulx %%rdx, %[t0], %[hi]\n\t"
        "addq %[hi], %[t1]\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulx %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t2]\n\t"
        "adcq %[hi], %[t3]\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulx %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t4]\n\t"
        "adcq %[hi], %[t5]\n\t"
        "movq 24(%[a]), %%rdx\n\t"
        "mulx %%rdx, %[lo], %[hi]\n\t"
        "adcq %[lo], %[t6]\n\t"
        "adcq %[hi], %[t7]\n\t"
        : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4),
          [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi),
          [lo2] "=&r"(lo2)
        : [a] "r"(a)
        : "rdx", "cc", "memory");
    store_8(t, t0, t1, t2, t3, t4, t5, t6, t7);
#else
    product_4x4(t, a, a);
#endif
}

// The products and squares of four limbs, reduced by the form of p.
template <int PRIME>
struct special_reduction {
    // r = t * 2^-256 mod p for t = a * b with a, b below p: four steps
    // w = (w + u p) / 2^64 on the low half keep w below 2^256 and leave it
    // at most p; with the high half, below p, the sum is below 2p.
    template <class F>
    [[gnu::always_inline]] static void reduce(const F &f, typename F::el &r, const limb *t) {
        limb w0 = t[0], w1 = t[1], w2 = t[2], w3 = t[3];
        for (int i = 0; i < 4; i++) {
            limb s0, s1, s2, s3, c;
            if constexpr (PRIME == PRIME_P256) {
                // u = w0; w0 + u (2^96 - 1) = u 2^96, and u p3 2^192.
                const limb u = w0;
                const u128 z = u128(u) * p256_prime[3];
                c = add_carry(s0, w1, u << 32, 0);
                c = add_carry(s1, w2, u >> 32, c);
                c = add_carry(s2, w3, limb(z), c);
                s3 = limb(z >> 64) + c;  // the high limb is below p3
            } else {
                // u c = w0 mod 2^64; w - u c + u 2^256 is not negative.
                const limb u = w0 * f.m;
                const limb hi = limb((u128(u) * secp256k1_c) >> 64);
                c = sub_borrow(s0, w1, hi, 0);
                c = sub_borrow(s1, w2, 0, c);
                c = sub_borrow(s2, w3, 0, c);
                s3 = u - c;
            }
            w0 = s0;
            w1 = s1;
            w2 = s2;
            w3 = s3;
        }
        // The chain on the four registers: an array of them for add_n would
        // go through vector stores that the loads after them wait on.
        limb s[4];
        limb c = add_carry(s[0], w0, t[4], 0);
        c = add_carry(s[1], w1, t[5], c);
        c = add_carry(s[2], w2, t[6], c);
        c = add_carry(s[3], w3, t[7], c);
        limb_ops::subtract_p_once<4>(r.v, s, f.p, c);
    }

    template <class F>
    [[gnu::always_inline]] static void mul(const F &f, typename F::el &r, const typename F::el &a,
                                           const typename F::el &b) {
        limb t[8];
        product_4x4(t, a.v, b.v);
        reduce(f, r, t);
    }
    template <class F>
    [[gnu::always_inline]] static void sqr(const F &f, typename F::el &r,
                                           const typename F::el &a) {
        limb t[8];
        square_4(t, a.v);
        reduce(f, r, t);
    }
};

template <int PRIME>
using special_fp = fp_family<4, special_reduction<PRIME>>;

// The members on a prime fixed at compile time: C supplies N, p, m = -p^-1
// mod 2^64, ADX (whether the CPU's mulx/adcx/adox kernels may run) and,
// for values below 2p, p2 = 2p; B is the bound of the values. With 4p <= R
// (the pairing primes) the products are the spare-bit ones: below 2p this
// is the pairing tower's F_p (fast_tower.h calls these on its limbs), below
// p a product for fp_family (fixed_member). Other primes (BLS12-381's F_r)
// take the register product of 3 to 5 limbs (mont_reg.h) or the rows, below
// p. Every result below p is canonical. Each function may be called with
// its result aliasing any operand.
template <class C, value_bound B>
struct fixed_fp {
    static constexpr int N = C::N;
    static constexpr value_bound bound = B;
    static constexpr bool fixed_prime = true;
    static constexpr bool spare = (C::p[N - 1] >> 62) == 0;  // 4p <= R
    static_assert(spare || B == BELOW_P, "values below 2p need 4p <= R");

    // What sums are brought below.
    [[gnu::always_inline]] static constexpr const limb *q() {
        if constexpr (B == BELOW_2P)
            return C::p2;
        else
            return C::p;
    }

    [[gnu::always_inline]] static void add(limb *r, const limb *a, const limb *b) {
        bounded_add<N, B>(r, a, b, q());
    }
    [[gnu::always_inline]] static void sub(limb *r, const limb *a, const limb *b) {
        bounded_sub<N, B>(r, a, b, q());
    }

    // The spare-bit product (mont_spare.h): below 2p from inputs below 2p
    // (the first may be below 4p where 8p <= R), with one subtraction the
    // fully reduced product of inputs below p.
    [[gnu::always_inline]] static void mul(limb *r, const limb *a, const limb *b) {
        if constexpr (!spare) {
#if VEK_MONT_REG
            if constexpr (C::ADX && N >= 3 && N <= 5) {
                mont_reg::product<N>(r, a, b, C::p, C::m);
                return;
            }
#endif
            mont_rows<N>(r, a, b, C::p, C::m, N);
        } else if constexpr (B == BELOW_2P) {
            mont_spare::mul_lazy_fixed<N, C::ADX, C::p, C::m>(r, a, b);
        } else {
            limb t[N];
            mont_spare::mul_lazy_fixed<N, C::ADX, C::p, C::m>(t, a, b);
            limb_ops::subtract_p_once<N>(r, t, C::p);
        }
    }

    // The canonical form below p.
    [[gnu::always_inline]] static void reduce(limb *r, const limb *a) {
        if constexpr (B == BELOW_2P) {
            limb_ops::subtract_p_once<N>(r, a, C::p);
        } else {
            for (int j = 0; j < N; j++) r[j] = a[j];
        }
    }

    // r = a^-1 (0 for a = 0) in constant time by divsteps (ct_inverse.h) on
    // the canonical form: (aR)^-1 = a^-1 R^-1, and the product with r3 = R^3
    // mod p brings it to a^-1 R.
    static void inv(limb *r, const limb *a, const limb *r3) {
        limb x[N];
        reduce(x, a);
        ctinv::inverse(x, x, C::p, 0 - C::m, N);
        mul(r, x, r3);
    }

    // The wide product of F_p(i), u^2 = -1: r0 + r1 u = (a0 + a1 u)(b0 + b1 u)
    // by Karatsuba with the three products 2N limbs wide and each
    // coefficient reduced once, below 2p: c1 = (a0 + a1)(b0 + b1) - a0 b0 -
    // a1 b1 = a0 b1 + a1 b0 is an exact integer and c0 = a0 b0 - a1 b1 gets
    // pR where it is negative; redc maps [0, pR) below 2p. Both lie in
    // [0, pR) for inputs below 2p where 8p <= R (the tower's values) and for
    // inputs below p where 2p < R (canonical ones). All inputs are read
    // before r0 and r1 are written.
    [[gnu::always_inline]] static void mul_wide_i(limb *r0, limb *r1, const limb *a0,
                                                  const limb *a1, const limb *b0,
                                                  const limb *b1) {
        limb t0[2 * N], t1[2 * N], t2[2 * N], sa[N], sb[N], pm[N];
        mont_spare::mul_wide_fixed<N, true>(t0, a0, b0);
        mont_spare::mul_wide_fixed<N, true>(t1, a1, b1);
        limb_ops::add_n<N>(sa, a0, a1);  // below R by either bound
        limb_ops::add_n<N>(sb, b0, b1);
        mont_spare::mul_wide_fixed<N, true>(t2, sa, sb);
        limb_ops::sub_n<2 * N>(t2, t2, t0);
        limb_ops::sub_n<2 * N>(t2, t2, t1);
        const limb mask = limb(0) - limb_ops::sub_n<2 * N>(t0, t0, t1);
        for (int j = 0; j < N; j++) {
            pm[j] = C::p[j] & mask;
            limb_ops::opaque(pm[j]);
        }
        limb_ops::add_n<N>(t0 + N, t0 + N, pm);
        mont_spare::redc_fixed<N, true, C::p, C::m>(r0, t0);
        mont_spare::redc_fixed<N, true, C::p, C::m>(r1, t2);
    }

    // As fp_family's product.
    template <class F>
    [[gnu::always_inline]] static void mul(const F &, typename F::el &r, const typename F::el &a,
                                           const typename F::el &b) {
        mul(r.v, a.v, b.v);
    }
    template <class F>
    [[gnu::always_inline]] static void sqr(const F &, typename F::el &r,
                                           const typename F::el &a) {
        mul(r.v, a.v, a.v);
    }

    // ct_fp2 takes F_p(i)'s products wide where the kernels run.
    static constexpr bool wide_i = C::ADX && spare;
    template <class F>
    static void mul_i(const F &, typename F::el &r0, typename F::el &r1, const typename F::el &a0,
                      const typename F::el &a1, const typename F::el &b0,
                      const typename F::el &b1) {
        if constexpr (B == BELOW_2P) {
            static_assert(C::p[N - 1] >> 61 == 0, "8p <= R for inputs below 2p");
            mul_wide_i(r0.v, r1.v, a0.v, a1.v, b0.v, b1.v);
        } else {
            limb u0[N], u1[N];
            mul_wide_i(u0, u1, a0.v, a1.v, b0.v, b1.v);
            limb_ops::subtract_p_once<N>(r0.v, u0, C::p);
            limb_ops::subtract_p_once<N>(r1.v, u1, C::p);
        }
    }
};

// The run-time family's member on C's prime: canonical values, C's kernels.
template <class C>
using fixed_member = fp_family<C::N, fixed_fp<C, BELOW_P>>;

// F_p(sqrt d) over ct_fp (or B, another member of its family): x + y sqrt(d),
// d = -1 for F_p(i).
template <int N, class B = ct_fp<N>>
struct ct_fp2 {
    using base = B;
    using bel = typename base::el;
    struct el {
        bel x, y;
    };

    base f;
    bool minus_one;
    bel d;
    el one;

    // d_elem = d, or null for F_p(i); a d of -1 takes F_p(i)'s shorter forms.
    ct_fp2(const mont_fp_ct_constants &k, const element *d_elem) : f(k) {
        f.set(one.x, f.one);
        f.zero(one.y);
        bel minus1;
        f.neg(minus1, f.one);
        if (d_elem)
            f.from_element(d, d_elem);
        else
            f.set(d, minus1);
        f.sub(minus1, d, minus1);
        minus_one = f.is_zero_mask(minus1) != 0;
    }

    void zero(el &r) const {
        f.zero(r.x);
        f.zero(r.y);
    }
    void set(el &r, const el &a) const {
        f.set(r.x, a.x);
        f.set(r.y, a.y);
    }
    void select(el &r, const el &a, const el &b, limb mask) const {
        f.select(r.x, a.x, b.x, mask);
        f.select(r.y, a.y, b.y, mask);
    }
    void add(el &r, const el &a, const el &b) const {
        f.add(r.x, a.x, b.x);
        f.add(r.y, a.y, b.y);
    }
    void sub(el &r, const el &a, const el &b) const {
        f.sub(r.x, a.x, b.x);
        f.sub(r.y, a.y, b.y);
    }
    void neg(el &r, const el &a) const {
        f.neg(r.x, a.x);
        f.neg(r.y, a.y);
    }
    // Karatsuba: (a0 b0 + d a1 b1, (a0 + a1)(b0 + b1) - a0 b0 - a1 b1); a
    // base whose product offers it (fixed_fp) takes the coefficients wide
    // and reduces each once.
    void mul(el &r, const el &a, const el &b) const {
        if constexpr (requires { base::product::wide_i; }) {
            if constexpr (base::product::wide_i) {
                if (minus_one) {
                    base::product::mul_i(f, r.x, r.y, a.x, a.y, b.x, b.y);
                    return;
                }
            }
        }
        bel v0, v1, s, t;
        f.mul(v0, a.x, b.x);
        f.mul(v1, a.y, b.y);
        f.add(s, a.x, a.y);
        f.add(t, b.x, b.y);
        f.mul(s, s, t);
        f.sub(s, s, v0);
        f.sub(r.y, s, v1);
        if (minus_one) {
            f.sub(r.x, v0, v1);
        } else {
            f.mul(v1, v1, d);
            f.add(r.x, v0, v1);
        }
    }
    // For d = -1: ((x + y)(x - y), 2xy), two products instead of three.
    void sqr(el &r, const el &a) const {
        if (!minus_one) {
            mul(r, a, a);
            return;
        }
        bel s, t, xy;
        f.add(s, a.x, a.y);
        f.sub(t, a.x, a.y);
        f.mul(xy, a.x, a.y);
        f.mul(r.x, s, t);
        f.add(r.y, xy, xy);
    }
    limb is_zero_mask(const el &a) const { return f.is_zero_mask(a.x) & f.is_zero_mask(a.y); }
    // 1/(x + y sqrt d) = (x - y sqrt d) / (x^2 - d y^2), the norm inverted in
    // constant time or, for public values, faster.
    void inv(el &r, const el &a) const { inv_through_norm<false>(r, a); }
    void inv_vartime(el &r, const el &a) const { inv_through_norm<true>(r, a); }
    template <bool Vartime>
    void inv_through_norm(el &r, const el &a) const {
        bel n, t;
        f.sqr(n, a.x);
        f.sqr(t, a.y);
        if (minus_one) {
            f.add(n, n, t);
        } else {
            f.mul(t, t, d);
            f.sub(n, n, t);
        }
        if constexpr (Vartime)
            f.inv_vartime(n, n);
        else
            f.inv(n, n);
        f.mul(r.x, a.x, n);
        f.mul(t, a.y, n);
        f.neg(r.y, t);
    }
    void from_element(el &r, const element *e) const {
        const fq_element_data *q = static_cast<const fq_element_data *>(e->data);
        f.from_element(r.x, &q->x);
        f.from_element(r.y, &q->y);
    }
    void to_element(element *e, const el &a) const {
        fq_element_data *q = static_cast<fq_element_data *>(e->data);
        f.to_element(&q->x, a.x);
        f.to_element(&q->y, a.y);
    }
};

}  // namespace limbfield
}  // namespace vek
