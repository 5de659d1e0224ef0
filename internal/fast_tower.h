// The tower F_p^12 = F_p^6[w]/(w^2 - v), F_p^6 = F_p^2[v]/(v^3 - xi),
// F_p^2 = F_p[u]/(u^2 + 1) on limbs, for the fast pairings of BLS12-381 and
// BN254, and the doubling and addition steps of their Miller loops.
// Internal to the library.
//
// A curve record C supplies N (limbs), p and 2p as limb arrays, m = -p^-1
// mod 2^64, ADX (which product kernel), sum_into_mul (whether 8p <= R),
// xi0 (xi = xi0 + u), b (E: y^2 = x^3 + b), d_twist, mul_by_xi, mul_by_b3
// and its constants (a tower_constants<C> through C::constants()).
//
// Every F_p value here is a Montgomery form x * R mod p kept in [0, 2p), not
// fully reduced: F_p is the member of limb_field.h's family on C's prime
// with values below 2p (fixed_fp<C, BELOW_2P>), whose products subtract no
// p and whose sums and differences are brought back below 2p by one
// subtraction or addition of 2p, chosen without a branch.
// reduce() gives the canonical form below p. Every function may be called
// with its result aliasing any operand.
#pragma once

#include <cstdint>
#include <cstring>
#include <gmp.h>

#include "limb_field.h"
#include "limb_ops.h"
#include "mont_spare.h"
#include "point_types.h"

namespace vek {
namespace fast {

using limb = limb_ops::limb;

// The carry chains and the barrier are the shared limb primitives.
using limb_ops::add_n;
using limb_ops::opaque;
using limb_ops::sub_n;

// Copies go limb by limb through general registers: a copy by vector
// registers of limbs just stored one by one stalls on the store buffer.
template <class C>
struct fp {
    limb v[C::N];

    fp() = default;
    fp(const fp &o) { copy_from(o); }
    fp &operator=(const fp &o) {
        copy_from(o);
        return *this;
    }

  private:
    [[gnu::always_inline]] void copy_from(const fp &o) {
        for (int j = 0; j < C::N; j++) {
            limb x = o.v[j];
            opaque(x);
            v[j] = x;
        }
    }
};

template <class C>
struct fp2 {
    fp<C> c0, c1;  // c0 + c1 u
};

template <class C>
struct fp6 {
    fp2<C> c0, c1, c2;  // c0 + c1 v + c2 v^2
};

template <class C>
struct fp12 {
    fp6<C> c0, c1;  // c0 + c1 w
};

// ---- F_p ----

// The family's member on C's prime with values below 2p.
template <class C>
using fp_member = limbfield::fixed_fp<C, limbfield::BELOW_2P>;

template <class C>
[[gnu::always_inline]] inline void add(fp<C> &r, const fp<C> &a, const fp<C> &b) {
    fp_member<C>::add(r.v, a.v, b.v);
}

template <class C>
[[gnu::always_inline]] inline void sub(fp<C> &r, const fp<C> &a, const fp<C> &b) {
    fp_member<C>::sub(r.v, a.v, b.v);
}

// r = a + b without reduction, below 4p: only as the first operand of a
// product, and only where 8p <= R (C::sum_into_mul).
template <class C>
[[gnu::always_inline]] inline void add_unreduced(fp<C> &r, const fp<C> &a, const fp<C> &b) {
    if constexpr (C::sum_into_mul) {
        add_n<C::N>(r.v, a.v, b.v);
    } else {
        add(r, a, b);
    }
}

// r = t mod p up to p, below 2p, for a t of five limbs below 2^258 and a p of
// four limbs in [2^253, 2^254) (BN254): one quotient estimate
// q' = floor(floor(t / 2^194) mu / 2^123), mu = floor(2^127 / (floor(p / 2^190)
// + 1)) <= 2^317 / p, gives q - 1 <= q' <= q for q = floor(t / p) (the
// truncations lose less than 2^-56), so t - q' p is in [0, 2p). No branch.
template <class C>
[[gnu::always_inline]] inline void reduce_short(fp<C> &r, const limb *t) {
    static_assert(C::N == 4 && (C::p[3] >> 61) == 1, "p of 254 bits in four limbs");
    constexpr limb p_top = (C::p[3] << 2) | (C::p[2] >> 62);
    constexpr limb mu = limb(((unsigned __int128)1 << 127) / ((unsigned __int128)p_top + 1));
    const limb s = (t[3] >> 2) | (t[4] << 62);
    const limb q = limb(((unsigned __int128)s * mu) >> 64) >> 59;
    limb qp[5];
    unsigned __int128 c = 0;
    for (int j = 0; j < 4; j++) {
        c += (unsigned __int128)q * C::p[j];
        qp[j] = limb(c);
        c >>= 64;
    }
    qp[4] = limb(c);
    limb d[5];
    sub_n<5>(d, t, qp);  // in [0, 2p): d[4] = 0
    for (int j = 0; j < 4; j++) r.v[j] = d[j];
}

template <class C>
[[gnu::always_inline]] inline void dbl(fp<C> &r, const fp<C> &a) {
    add(r, a, a);
}

template <class C>
[[gnu::always_inline]] inline void neg(fp<C> &r, const fp<C> &a) {
    fp<C> z = {};
    sub(r, z, a);
}

template <class C>
[[gnu::always_inline]] inline void mul(fp<C> &r, const fp<C> &a, const fp<C> &b) {
    fp_member<C>::mul(r.v, a.v, b.v);
}

template <class C>
[[gnu::always_inline]] inline void sqr(fp<C> &r, const fp<C> &a) {
    mul(r, a, a);
}

// The canonical form below p.
template <class C>
inline void reduce(fp<C> &r, const fp<C> &a) {
    fp_member<C>::reduce(r.v, a.v);
}

template <class C>
inline bool equal(const fp<C> &a, const fp<C> &b) {
    fp<C> x, y;
    reduce(x, a);
    reduce(y, b);
    return std::memcmp(x.v, y.v, sizeof x.v) == 0;
}

template <class C>
inline bool is_zero(const fp<C> &a) {
    fp<C> x, z = {};
    reduce(x, a);
    return std::memcmp(x.v, z.v, sizeof x.v) == 0;
}

// r = a^-1 (0 for a = 0) in constant time by divsteps, the family's
// inversion; R^3 is the product of R^2 by itself.
template <class C>
inline void inv(fp<C> &r, const fp<C> &a) {
    fp<C> r3;
    mul(r3, C::constants().r2, C::constants().r2);
    fp_member<C>::inv(r.v, a.v, r3.v);
}

// The same as a^(p-2) by the family's windows: the reference the tests hold
// the divsteps to.
template <class C>
inline void inv_fermat_reference(fp<C> &r, const fp<C> &a) {
    limb e[C::N];
    std::memcpy(e, C::p, sizeof e);
    e[0] -= 2;  // p is odd and above 2^64: no borrow
    fp<C> table[16];
    limbfield::pow_windows(
        r, a, e, C::N, C::constants().one, table,
        [](fp<C> &x, const fp<C> &y, const fp<C> &z) { mul(x, y, z); },
        [](fp<C> &x, const fp<C> &y) { sqr(x, y); });
}

// ---- Choices by mask, for the tower above F_p ----
//
// Helpers of the tower's own, apart from the F_p arithmetic above: all ones
// where a value is zero (any form below 2p), and a choice of limbs by such
// a mask, neither with a branch.

template <class C>
[[gnu::always_inline]] inline limb mask_of_zero(const fp<C> &a) {
    fp<C> x;
    reduce(x, a);
    limb any = 0;
    for (int j = 0; j < C::N; j++) any |= x.v[j];
    opaque(any);
    return ((any | (limb(0) - any)) >> 63) - 1;
}

// r = mask ? a : b, for a mask of all ones or zero.
template <class C>
[[gnu::always_inline]] inline void pick(fp<C> &r, limb mask, const fp<C> &a, const fp<C> &b) {
    for (int j = 0; j < C::N; j++) {
        limb v = b.v[j] ^ ((a.v[j] ^ b.v[j]) & mask);
        opaque(v);
        r.v[j] = v;
    }
}

// ---- F_p^2 ----

template <class C>
[[gnu::always_inline]] inline void add(fp2<C> &r, const fp2<C> &a, const fp2<C> &b) {
    add(r.c0, a.c0, b.c0);
    add(r.c1, a.c1, b.c1);
}

template <class C>
[[gnu::always_inline]] inline void sub(fp2<C> &r, const fp2<C> &a, const fp2<C> &b) {
    sub(r.c0, a.c0, b.c0);
    sub(r.c1, a.c1, b.c1);
}

template <class C>
[[gnu::always_inline]] inline void dbl(fp2<C> &r, const fp2<C> &a) {
    dbl(r.c0, a.c0);
    dbl(r.c1, a.c1);
}

template <class C>
[[gnu::always_inline]] inline void neg(fp2<C> &r, const fp2<C> &a) {
    neg(r.c0, a.c0);
    neg(r.c1, a.c1);
}

template <class C>
[[gnu::always_inline]] inline void conj(fp2<C> &r, const fp2<C> &a) {
    r.c0 = a.c0;
    neg(r.c1, a.c1);
}

// r0 + r1 u = (a0 + a1 u)(b0 + b1 u) on coefficient limbs, the family's wide
// product of F_p(i) (limbfield::fixed_fp::mul_wide_i): each coefficient
// below 2p, for inputs below 2p where 8p <= R or below p where 2p < R.
template <class C>
[[gnu::always_inline]] inline void mul_wide_i(limb *r0, limb *r1, const limb *a0, const limb *a1,
                                              const limb *b0, const limb *b1) {
    fp_member<C>::mul_wide_i(r0, r1, a0, a1, b0, b1);
}

// Karatsuba: three products, wide (mul_wide_i) where 8p <= R and the CPU
// has ADX (BLS12-381 here). Elsewhere the split product measured slower
// than the fused one.
template <class C>
inline void mul(fp2<C> &r, const fp2<C> &a, const fp2<C> &b) {
    if constexpr (C::sum_into_mul && C::ADX) {
        mul_wide_i<C>(r.c0.v, r.c1.v, a.c0.v, a.c1.v, b.c0.v, b.c1.v);
    } else {
        fp<C> t0, t1, sa, sb, t2;
        mul(t0, a.c0, b.c0);
        mul(t1, a.c1, b.c1);
        add_unreduced(sa, a.c0, a.c1);
        add(sb, b.c0, b.c1);
        mul(t2, sa, sb);
        sub(r.c0, t0, t1);
        sub(t2, t2, t0);
        sub(r.c1, t2, t1);
    }
}

// (a0 + a1)(a0 - a1) + 2 a0 a1 u: two products.
template <class C>
inline void sqr(fp2<C> &r, const fp2<C> &a) {
    fp<C> s, d, t;
    add_unreduced(s, a.c0, a.c1);
    sub(d, a.c0, a.c1);
    mul(t, a.c0, a.c1);
    mul(r.c0, s, d);
    dbl(r.c1, t);
}

template <class C>
[[gnu::always_inline]] inline void mul_fp(fp2<C> &r, const fp2<C> &a, const fp<C> &b) {
    mul(r.c0, a.c0, b);
    mul(r.c1, a.c1, b);
}

template <class C>
inline void inv(fp2<C> &r, const fp2<C> &a) {
    fp<C> t0, t1;
    sqr(t0, a.c0);
    sqr(t1, a.c1);
    add(t0, t0, t1);
    inv(t0, t0);
    mul(r.c0, a.c0, t0);
    mul(t1, a.c1, t0);
    neg(r.c1, t1);
}

template <class C>
inline bool equal(const fp2<C> &a, const fp2<C> &b) {
    return equal(a.c0, b.c0) && equal(a.c1, b.c1);
}

template <class C>
[[gnu::always_inline]] inline limb mask_of_zero(const fp2<C> &a) {
    return mask_of_zero(a.c0) & mask_of_zero(a.c1);
}

template <class C>
[[gnu::always_inline]] inline void pick(fp2<C> &r, limb mask, const fp2<C> &a, const fp2<C> &b) {
    pick(r.c0, mask, a.c0, b.c0);
    pick(r.c1, mask, a.c1, b.c1);
}

// ---- F_p^6 ----

template <class C>
inline void add(fp6<C> &r, const fp6<C> &a, const fp6<C> &b) {
    add(r.c0, a.c0, b.c0);
    add(r.c1, a.c1, b.c1);
    add(r.c2, a.c2, b.c2);
}

template <class C>
inline void sub(fp6<C> &r, const fp6<C> &a, const fp6<C> &b) {
    sub(r.c0, a.c0, b.c0);
    sub(r.c1, a.c1, b.c1);
    sub(r.c2, a.c2, b.c2);
}

template <class C>
inline void neg(fp6<C> &r, const fp6<C> &a) {
    neg(r.c0, a.c0);
    neg(r.c1, a.c1);
    neg(r.c2, a.c2);
}

// r = a * v.
template <class C>
inline void mul_by_v(fp6<C> &r, const fp6<C> &a) {
    fp2<C> t;
    C::mul_by_xi(t, a.c2);
    r.c2 = a.c1;
    r.c1 = a.c0;
    r.c0 = t;
}

// Karatsuba: six products in F_p^2. Keeping the products 2N limbs wide and
// reducing each coefficient once (six reductions for eighteen F_p products)
// measured slower here: the wide sums move three times the limbs through
// memory, and each reduction needs an offset and two corrections.
template <class C>
inline void mul(fp6<C> &r, const fp6<C> &a, const fp6<C> &b) {
    fp2<C> t0, t1, t2, s, u, c0, c1, c2;
    mul(t0, a.c0, b.c0);
    mul(t1, a.c1, b.c1);
    mul(t2, a.c2, b.c2);
    add(s, a.c1, a.c2);
    add(u, b.c1, b.c2);
    mul(c0, s, u);
    sub(c0, c0, t1);
    sub(c0, c0, t2);
    C::mul_by_xi(c0, c0);
    add(c0, c0, t0);
    add(s, a.c0, a.c1);
    add(u, b.c0, b.c1);
    mul(c1, s, u);
    sub(c1, c1, t0);
    sub(c1, c1, t1);
    C::mul_by_xi(s, t2);
    add(c1, c1, s);
    add(s, a.c0, a.c2);
    add(u, b.c0, b.c2);
    mul(c2, s, u);
    sub(c2, c2, t0);
    sub(c2, c2, t2);
    add(c2, c2, t1);
    r.c0 = c0;
    r.c1 = c1;
    r.c2 = c2;
}

// Two products and three squares.
template <class C>
inline void sqr(fp6<C> &r, const fp6<C> &a) {
    fp2<C> s0, s1, s2, s3, s4, t;
    sqr(s0, a.c0);
    mul(s1, a.c0, a.c1);
    dbl(s1, s1);
    sub(t, a.c0, a.c1);
    add(t, t, a.c2);
    sqr(s2, t);
    mul(s3, a.c1, a.c2);
    dbl(s3, s3);
    sqr(s4, a.c2);
    C::mul_by_xi(t, s3);
    add(r.c0, t, s0);
    add(s2, s2, s1);
    add(s2, s2, s3);
    sub(s2, s2, s0);
    sub(s2, s2, s4);
    C::mul_by_xi(t, s4);
    add(r.c1, t, s1);
    r.c2 = s2;
}

// r = a * b0, b0 in F_p^2.
template <class C>
inline void mul_by_0(fp6<C> &r, const fp6<C> &a, const fp2<C> &b0) {
    mul(r.c0, a.c0, b0);
    mul(r.c1, a.c1, b0);
    mul(r.c2, a.c2, b0);
}

// r = a * b1 v.
template <class C>
inline void mul_by_1(fp6<C> &r, const fp6<C> &a, const fp2<C> &b1) {
    fp2<C> t0, t1, t2;
    mul(t0, a.c2, b1);
    mul(t1, a.c0, b1);
    mul(t2, a.c1, b1);
    C::mul_by_xi(r.c0, t0);
    r.c1 = t1;
    r.c2 = t2;
}

// r = a * (b0 + b1 v): five products.
template <class C>
inline void mul_by_01(fp6<C> &r, const fp6<C> &a, const fp2<C> &b0, const fp2<C> &b1) {
    fp2<C> t0, t1, s, u, c0, c1, c2;
    mul(t0, a.c0, b0);
    mul(t1, a.c1, b1);
    mul(c0, a.c2, b1);
    C::mul_by_xi(c0, c0);
    add(c0, c0, t0);
    add(s, a.c0, a.c1);
    add(u, b0, b1);
    mul(c1, s, u);
    sub(c1, c1, t0);
    sub(c1, c1, t1);
    mul(c2, a.c2, b0);
    add(c2, c2, t1);
    r.c0 = c0;
    r.c1 = c1;
    r.c2 = c2;
}

template <class C>
inline void inv(fp6<C> &r, const fp6<C> &a) {
    fp2<C> c0, c1, c2, t, s;
    sqr(c0, a.c0);
    mul(t, a.c1, a.c2);
    C::mul_by_xi(t, t);
    sub(c0, c0, t);
    sqr(c1, a.c2);
    C::mul_by_xi(c1, c1);
    mul(t, a.c0, a.c1);
    sub(c1, c1, t);
    sqr(c2, a.c1);
    mul(t, a.c0, a.c2);
    sub(c2, c2, t);
    mul(t, a.c2, c1);
    mul(s, a.c1, c2);
    add(t, t, s);
    C::mul_by_xi(t, t);
    mul(s, a.c0, c0);
    add(t, t, s);
    inv(t, t);
    mul(r.c0, c0, t);
    mul(r.c1, c1, t);
    mul(r.c2, c2, t);
}

// ---- F_p^12 ----

template <class C>
inline void mul(fp12<C> &r, const fp12<C> &a, const fp12<C> &b) {
    fp6<C> t0, t1, s, u;
    mul(t0, a.c0, b.c0);
    mul(t1, a.c1, b.c1);
    add(s, a.c0, a.c1);
    add(u, b.c0, b.c1);
    mul(s, s, u);
    sub(s, s, t0);
    sub(r.c1, s, t1);
    mul_by_v(t1, t1);
    add(r.c0, t0, t1);
}

// (a0 + a1 w)^2 = (a0 + a1)(a0 + v a1) - (1 + v) a0 a1 + 2 a0 a1 w.
template <class C>
inline void sqr(fp12<C> &r, const fp12<C> &a) {
    fp6<C> t, s, u;
    mul(t, a.c0, a.c1);
    add(s, a.c0, a.c1);
    mul_by_v(u, a.c1);
    add(u, u, a.c0);
    mul(s, s, u);
    sub(s, s, t);
    mul_by_v(u, t);
    sub(r.c0, s, u);
    add(r.c1.c0, t.c0, t.c0);
    add(r.c1.c1, t.c1, t.c1);
    add(r.c1.c2, t.c2, t.c2);
}

// a^(p^6): w -> -w.
template <class C>
inline void conj(fp12<C> &r, const fp12<C> &a) {
    r.c0 = a.c0;
    neg(r.c1, a.c1);
}

template <class C>
inline void inv(fp12<C> &r, const fp12<C> &a) {
    fp6<C> t0, t1;
    sqr(t0, a.c0);
    sqr(t1, a.c1);
    mul_by_v(t1, t1);
    sub(t0, t0, t1);
    inv(t0, t0);
    mul(r.c0, a.c0, t0);
    mul(t1, a.c1, t0);
    neg(r.c1, t1);
}

// The six F_p^2 coefficients of w^0 .. w^5 (w^2 = v).
template <class C>
inline fp2<C> *coefficient(fp12<C> &a, int k) {
    fp2<C> *c[6] = {&a.c0.c0, &a.c1.c0, &a.c0.c1, &a.c1.c1, &a.c0.c2, &a.c1.c2};
    return c[k];
}

// Constants of the tower, computed once per curve.
template <class C>
struct tower_constants {
    fp<C> one;              // R mod p
    fp<C> r2;               // R^2 mod p, for entering integers
    fp2<C> gamma[4][6];     // gamma[j][k] = xi^(k (p^j - 1) / 6), j = 1..3
    fp2<C> twist_b3;        // 3 b' of the twist
};

// r = a^(p^j), j = 1, 2, 3: the coefficient of w^k is conjugated j times and
// multiplied by xi^(k (p^j - 1)/6) = w^(k (p^j - 1)).
template <class C>
inline void frobenius(fp12<C> &r, const fp12<C> &a, int j) {
    const tower_constants<C> &k = C::constants();
    r = a;
    for (int i = 0; i < 6; i++) {
        fp2<C> *c = coefficient(r, i);
        if (j & 1) conj(*c, *c);
        if (i) mul(*c, *c, k.gamma[j][i]);
    }
}

// Squaring in the cyclotomic subgroup (where the easy part of the final
// exponentiation lands): f = A + B w + C w^2 over F_p^4 = F_p^2[s],
// s = w^3, s^2 = xi; f^2 = (3A^2 - 2 conj A) + (3 s C^2 + 2 conj B) w +
// (3B^2 - 2 conj C) w^2, conj the map s -> -s. Nine squares in F_p^2.
template <class C>
inline void fp4_sqr(fp2<C> &r0, fp2<C> &r1, const fp2<C> &a0, const fp2<C> &a1) {
    fp2<C> t0, t1, t2;
    sqr(t0, a0);
    sqr(t1, a1);
    add(t2, a0, a1);
    sqr(t2, t2);
    sub(t2, t2, t0);
    sub(r1, t2, t1);  // 2 a0 a1
    C::mul_by_xi(t1, t1);
    add(r0, t0, t1);  // a0^2 + xi a1^2
}

template <class C>
inline void cyclotomic_sqr(fp12<C> &r, const fp12<C> &f) {
    // A = c0 + c3 s, B = c1 + c4 s, C = c2 + c5 s, c_k the coefficient of w^k.
    const fp2<C> &a0 = f.c0.c0, &a1 = f.c1.c1;
    const fp2<C> &b0 = f.c1.c0, &b1 = f.c0.c2;
    const fp2<C> &g0 = f.c0.c1, &g1 = f.c1.c2;
    fp2<C> A0, A1, B0, B1, G0, G1, t;
    fp4_sqr(A0, A1, a0, a1);
    fp4_sqr(G0, G1, g0, g1);
    fp4_sqr(B0, B1, b0, b1);
    fp2<C> n0, n1, n2, n3, n4, n5;
    // 3 A^2 - 2 conj(A): (3 A0 - 2 a0) + (3 A1 + 2 a1) s.
    sub(t, A0, a0);
    dbl(t, t);
    add(n0, t, A0);
    add(t, A1, a1);
    dbl(t, t);
    add(n3, t, A1);
    // 3 s C^2 + 2 conj(B): (3 xi G1 + 2 b0) + (3 G0 - 2 b1) s.
    C::mul_by_xi(G1, G1);
    add(t, G1, b0);
    dbl(t, t);
    add(n1, t, G1);
    sub(t, G0, b1);
    dbl(t, t);
    add(n4, t, G0);
    // 3 B^2 - 2 conj(C): (3 B0 - 2 g0) + (3 B1 + 2 g1) s.
    sub(t, B0, g0);
    dbl(t, t);
    add(n2, t, B0);
    add(t, B1, g1);
    dbl(t, t);
    add(n5, t, B1);
    r.c0.c0 = n0;
    r.c1.c0 = n1;
    r.c0.c1 = n2;
    r.c1.c1 = n3;
    r.c0.c2 = n4;
    r.c1.c2 = n5;
}

// Compressed squarings: in the cyclotomic subgroup B and C (c1, c4 and c2,
// c5) fix f, and their own squares are B' = 3 s C^2 + 2 conj B and
// C' = 3 B^2 - 2 conj C, six squares in F_p^2 instead of nine:
//   c1' = 3 xi (2 c2 c5) + 2 c1,   c4' = 3 (c2^2 + xi c5^2) - 2 c4,
//   c2' = 3 (c1^2 + xi c4^2) - 2 c2,   c5' = 3 (2 c1 c4) + 2 c5.
template <class C>
struct fp12_compressed {
    fp2<C> c1, c2, c4, c5;
};

template <class C>
inline void compress(fp12_compressed<C> &r, const fp12<C> &f) {
    r.c1 = f.c1.c0;
    r.c2 = f.c0.c1;
    r.c4 = f.c0.c2;
    r.c5 = f.c1.c2;
}

template <class C>
inline void compressed_sqr(fp12_compressed<C> &r, const fp12_compressed<C> &a) {
    fp2<C> s1, s4, t14, s2, s5, t25, x, t;
    sqr(s1, a.c1);
    sqr(s4, a.c4);
    add(t14, a.c1, a.c4);
    sqr(t14, t14);
    sub(t14, t14, s1);
    sub(t14, t14, s4);  // 2 c1 c4
    sqr(s2, a.c2);
    sqr(s5, a.c5);
    add(t25, a.c2, a.c5);
    sqr(t25, t25);
    sub(t25, t25, s2);
    sub(t25, t25, s5);  // 2 c2 c5
    C::mul_by_xi(t25, t25);
    add(t, t25, a.c1);
    dbl(t, t);
    add(r.c1, t, t25);
    add(t, t14, a.c5);
    dbl(t, t);
    add(r.c5, t, t14);
    C::mul_by_xi(s5, s5);
    add(x, s2, s5);
    sub(t, x, a.c4);
    dbl(t, t);
    add(r.c4, t, x);
    C::mul_by_xi(s4, s4);
    add(x, s1, s4);
    sub(t, x, a.c2);
    dbl(t, t);
    add(r.c2, t, x);
}

// out[i] = the element of the cyclotomic subgroup that in[i] stands for:
// from f f^(p^6) = 1 and the relations of the cyclotomic subgroup,
//   c3 = (xi c5^2 + 3 c2^2 - 2 c4) / (4 c1), or 2 c2 c5 / c4 where c1 = 0,
//   c0 = xi (2 c3^2 + c1 c5 - 3 c2 c4) + 1.
// Where c1 = c4 = 0, B = 0 forces C C-bar = 0, so C = 0 and f = 1: the
// denominator is then taken as 1, which gives c3 = 2 c2 c5 = 0. The K
// denominators share one inversion; the choices are masks.
template <class C, int K>
inline void decompress(fp12<C> *out, const fp12_compressed<C> *in) {
    const tower_constants<C> &k = C::constants();
    fp2<C> one2{};
    one2.c0 = k.one;
    fp2<C> num[K], den[K], prefix[K];
    for (int i = 0; i < K; i++) {
        const fp12_compressed<C> &a = in[i];
        fp2<C> t, u, s;
        sqr(t, a.c5);
        C::mul_by_xi(t, t);
        sqr(u, a.c2);
        add(s, u, u);
        add(s, s, u);
        add(t, t, s);
        dbl(s, a.c4);
        sub(t, t, s);  // xi c5^2 + 3 c2^2 - 2 c4
        dbl(u, a.c1);
        dbl(u, u);  // 4 c1
        mul(s, a.c2, a.c5);
        dbl(s, s);  // 2 c2 c5
        const limb z1 = mask_of_zero(a.c1);
        const limb z14 = z1 & mask_of_zero(a.c4);
        pick(num[i], z1, s, t);
        pick(den[i], z1, a.c4, u);
        pick(den[i], z14, one2, den[i]);
        if (i == 0)
            prefix[0] = den[0];
        else
            mul(prefix[i], prefix[i - 1], den[i]);
    }
    fp2<C> inv_all, d;
    inv(inv_all, prefix[K - 1]);
    for (int i = K - 1; i >= 0; i--) {
        // inv_all is the inverse of prefix[i].
        if (i > 0) {
            mul(d, inv_all, prefix[i - 1]);
            mul(inv_all, inv_all, den[i]);
        } else {
            d = inv_all;
        }
        const fp12_compressed<C> &a = in[i];
        fp12<C> &f = out[i];
        fp2<C> c3, t, u;
        mul(c3, num[i], d);
        sqr(t, c3);
        dbl(t, t);
        mul(u, a.c1, a.c5);
        add(t, t, u);
        mul(u, a.c2, a.c4);
        sub(t, t, u);
        dbl(u, u);
        sub(t, t, u);
        C::mul_by_xi(t, t);
        add(t.c0, t.c0, k.one);
        f.c0.c0 = t;
        f.c1.c1 = c3;
        f.c1.c0 = a.c1;
        f.c0.c1 = a.c2;
        f.c0.c2 = a.c4;
        f.c1.c2 = a.c5;
    }
}

// Signed digits of a 64-bit exponent, least significant first.
struct naf64 {
    signed char digit[66];
    int length;
};

// The binary digits of e, in the same form: for an e whose non-adjacent
// form is no sparser but longer (|x| of BLS12-381: one squaring fewer).
constexpr naf64 make_binary(std::uint64_t e) {
    naf64 r{};
    while (e) {
        r.digit[r.length++] = static_cast<signed char>(e & 1);
        e >>= 1;
    }
    return r;
}

// r = a^e for a in the cyclotomic subgroup, where inverting is conjugating.
template <class C>
inline void cyclotomic_pow(fp12<C> &r, const fp12<C> &a, const naf64 &e) {
    fp12<C> acc = a, a_inv;
    conj(a_inv, a);
    for (int i = e.length - 2; i >= 0; i--) {
        cyclotomic_sqr(acc, acc);
        if (e.digit[i] > 0) mul(acc, acc, a);
        if (e.digit[i] < 0) mul(acc, acc, a_inv);
    }
    r = acc;
}

// Where a binary exponent's ones sit: pos[0 .. count) ascending, of which
// the first `compressed` are reached by compressed squarings, as long as
// each gap from the one before (or from 0) is at least min_gap: a gap that
// short pays less than the decompression it needs.
struct compressed_plan {
    int pos[66];
    int count;
    int compressed;
};

constexpr compressed_plan plan_compressed(const naf64 &e, int min_gap) {
    compressed_plan r{};
    for (int i = 0; i < e.length; i++)
        if (e.digit[i] != 0) r.pos[r.count++] = i;
    int at = 0;
    while (r.compressed < r.count && r.pos[r.compressed] - at >= min_gap)
        at = r.pos[r.compressed++];
    return r;
}

constexpr bool is_binary(const naf64 &e) {
    for (int i = 0; i < e.length; i++)
        if (e.digit[i] != 0 && e.digit[i] != 1) return false;
    return e.length > 0;
}

// r = a^e for a in the cyclotomic subgroup and e in binary digits whose
// ones are far apart (|x| of BLS12-381): right to left, a^(2^k) kept
// compressed across the long gaps, the powers at the ones there decompressed
// with one shared inversion, the rest by full squarings.
template <class C, naf64 E>
inline void cyclotomic_pow_compressed(fp12<C> &r, const fp12<C> &a) {
    static_assert(is_binary(E), "binary digits");
    constexpr compressed_plan P = plan_compressed(E, 8);
    static_assert(P.compressed >= 1 && P.pos[0] > 0, "a first gap of min_gap or more");
    constexpr int K = P.compressed;
    fp12_compressed<C> c, snap[K];
    compress(c, a);
    int at = 0;
    for (int i = 0; i < K; i++) {
        for (; at < P.pos[i]; at++) compressed_sqr(c, c);
        snap[i] = c;
    }
    fp12<C> full[K];
    decompress<C, K>(full, snap);
    fp12<C> acc = full[0];
    for (int i = 1; i < K; i++) mul(acc, acc, full[i]);
    fp12<C> t = full[K - 1];
    for (int i = K; i < P.count; i++) {
        for (; at < P.pos[i]; at++) cyclotomic_sqr(t, t);
        mul(acc, acc, t);
    }
    r = acc;
}

// A signed form of a 64-bit exponent by windows of four bits, least
// significant digit first: each digit zero or odd in [-7, 7], each nonzero
// one followed by at least three zeros; the top digit is positive.
constexpr naf64 make_wnaf4(std::uint64_t e) {
    naf64 r{};
    unsigned __int128 n = e;
    while (n) {
        signed char z = 0;
        if (n & 1) {
            z = static_cast<signed char>(n & 15);
            if (z > 7) z = static_cast<signed char>(z - 16);
            if (z > 0)
                n -= static_cast<unsigned>(z);
            else
                n += static_cast<unsigned>(-z);
        }
        r.digit[r.length++] = z;
        n >>= 1;
    }
    return r;
}

// r = a^e for a in the cyclotomic subgroup and e in make_wnaf4's form:
// a, a^3, a^5, a^7 and their conjugates (the inverses) first. For a dense
// exponent this spends fewer products than the non-adjacent form.
template <class C>
inline void cyclotomic_pow_w4(fp12<C> &r, const fp12<C> &a, const naf64 &e) {
    fp12<C> pos[4], neg[4], a2;
    pos[0] = a;
    cyclotomic_sqr(a2, a);
    for (int i = 1; i < 4; i++) mul(pos[i], pos[i - 1], a2);
    for (int i = 0; i < 4; i++) conj(neg[i], pos[i]);
    fp12<C> acc = pos[(e.digit[e.length - 1] - 1) / 2];
    for (int i = e.length - 2; i >= 0; i--) {
        cyclotomic_sqr(acc, acc);
        const int d = e.digit[i];
        if (d > 0) mul(acc, acc, pos[(d - 1) / 2]);
        if (d < 0) mul(acc, acc, neg[(-d - 1) / 2]);
    }
    r = acc;
}

template <class C>
inline void set_one(fp12<C> &r) {
    r = fp12<C>{};
    r.c0.c0.c0 = C::constants().one;
}

// The constants of curve C with xi = C::xi0 + u and E: y^2 = x^3 + C::b,
// its twist y^2 = x^3 + b' with b' = b xi (M-twist) or b / xi (D-twist).
// Computed with GMP integers, once, at first use.
template <class C>
tower_constants<C> make_constants() {
    constexpr int N = C::N;
    tower_constants<C> k{};
    mpz_t p, t, u, e;
    mpz_inits(p, t, u, e, nullptr);
    mpz_import(p, N, -1, sizeof(limb), 0, 0, C::p);
    auto to_limbs = [&](fp<C> &r, const mpz_t z) {
        size_t count = 0;
        std::memset(r.v, 0, sizeof r.v);
        mpz_export(r.v, &count, -1, sizeof(limb), 0, 0, z);
    };
    mpz_set_ui(t, 0);
    mpz_setbit(t, 64 * N);
    mpz_mod(t, t, p);
    to_limbs(k.one, t);
    mpz_mul(t, t, t);
    mpz_mod(t, t, p);
    to_limbs(k.r2, t);
    // x R mod p for an integer x, through one product with R^2.
    auto enter = [&](fp<C> &r, const mpz_t z) {
        mpz_mod(u, z, p);
        fp<C> raw;
        to_limbs(raw, u);
        mul(r, raw, k.r2);
        reduce(r, r);
    };
    fp2<C> xi;
    mpz_set_ui(t, C::xi0);
    enter(xi.c0, t);
    xi.c1 = k.one;
    // gamma[j][i] = xi^(i (p^j - 1) / 6) by squarings and products.
    for (int j = 1; j <= 3; j++) {
        for (int i = 0; i < 6; i++) {
            mpz_pow_ui(e, p, static_cast<unsigned long>(j));
            mpz_sub_ui(e, e, 1);
            mpz_mul_ui(e, e, static_cast<unsigned long>(i));
            mpz_divexact_ui(e, e, 6);
            fp2<C> acc{};
            acc.c0 = k.one;
            for (long b = static_cast<long>(mpz_sizeinbase(e, 2)) - 1; b >= 0 && mpz_sgn(e); b--) {
                sqr(acc, acc);
                if (mpz_tstbit(e, static_cast<mp_bitcnt_t>(b))) mul(acc, acc, xi);
            }
            reduce(acc.c0, acc.c0);
            reduce(acc.c1, acc.c1);
            k.gamma[j][i] = acc;
        }
    }
    // 3 b': M-twist b (xi0 + u); D-twist b (xi0 - u) / (xi0^2 + 1).
    mpz_t b0, b1;
    mpz_inits(b0, b1, nullptr);
    if (C::d_twist) {
        mpz_set_ui(t, C::xi0 * C::xi0 + 1);
        mpz_invert(t, t, p);
        mpz_mul_ui(b0, t, 3 * C::b * C::xi0);
        mpz_mul_ui(b1, t, 3 * C::b);
        mpz_sub(b1, p, b1);
    } else {
        mpz_set_ui(b0, 3 * C::b * C::xi0);
        mpz_set_ui(b1, 3 * C::b);
    }
    enter(k.twist_b3.c0, b0);
    enter(k.twist_b3.c1, b1);
    mpz_clears(p, t, u, e, b0, b1, nullptr);
    return k;
}

// ---- Miller loop steps on the twist, homogeneous coordinates ----
//
// A line is kept as its three F_p^2 coefficients: l_y (the multiple of y_P),
// l_x (of x_P) and l_c (the constant): l = l_y y_P + l_x x_P + l_c, scaled by
// a factor in F_p^2 that the final exponentiation removes. Where the three
// sit in F_p^12 depends on the twist (see mul_by_line).

template <class C>
struct g2_proj {
    fp2<C> x, y, z;
};

template <class C>
using g2_affine = coords::affine<fp2<C>>;

// A line at P, its coefficients of y_P and x_P already multiplied by them.
template <class C>
struct line {
    fp2<C> y, x, c;
};

// T = 2T; l = the tangent at T (times 2 y_T Z_T^2) at P:
//   2 Y Z y_P - 3 X^2 x_P + (Y^2 - 3 b' Z^2).
// Point: X3 = 2XY (Y^2 - 9b'Z^2), Y3 = (Y^2 + 9b'Z^2)^2 - 108 b'^2 Z^4,
// Z3 = 8 Y^3 Z (the usual halved formulas scaled by 4).
template <class C>
inline void double_step(line<C> &l, g2_proj<C> &t, const fp<C> &neg_xp, const fp<C> &yp) {
    fp2<C> a, b, c, e, f, h, s;
    mul(a, t.x, t.y);
    sqr(b, t.y);
    sqr(c, t.z);
    C::mul_by_b3(e, c);  // 3 b' Z^2
    add(f, e, e);
    add(f, f, e);  // 9 b' Z^2
    add(h, t.y, t.z);
    sqr(h, h);
    sub(h, h, b);
    sub(h, h, c);  // 2 Y Z
    // Line.
    sub(l.c, b, e);
    sqr(s, t.x);
    fp2<C> s3;
    add(s3, s, s);
    add(s3, s3, s);
    mul_fp(l.x, s3, neg_xp);
    mul_fp(l.y, h, yp);
    // Point.
    sub(s, b, f);
    mul(t.x, a, s);
    dbl(t.x, t.x);
    add(s, b, f);
    sqr(s, s);
    sqr(c, e);
    fp2<C> c12;
    dbl(c12, c);
    add(c12, c12, c);
    dbl(c12, c12);
    dbl(c12, c12);  // 12 (3b'Z^2)^2 = 108 b'^2 Z^4
    sub(t.y, s, c12);
    mul(t.z, b, h);
    dbl(t.z, t.z);
    dbl(t.z, t.z);
}

// T = T + Q (Q affine, T != +-Q); l = the line through T and Q (times
// X - x_Q Z) at P: (X - x_Q Z) y_P - (Y - y_Q Z) x_P + ((Y - y_Q Z) x_Q -
// (X - x_Q Z) y_Q).
template <class C>
inline void add_step(line<C> &l, g2_proj<C> &t, const g2_affine<C> &q, const fp<C> &neg_xp,
                     const fp<C> &yp) {
    fp2<C> theta, lambda, c, d, e, f, g, h, s;
    mul(s, q.y, t.z);
    sub(theta, t.y, s);
    mul(s, q.x, t.z);
    sub(lambda, t.x, s);
    // Line.
    mul(c, theta, q.x);
    mul(d, lambda, q.y);
    sub(l.c, c, d);
    mul_fp(l.x, theta, neg_xp);
    mul_fp(l.y, lambda, yp);
    // Point.
    sqr(c, theta);
    sqr(d, lambda);
    mul(e, lambda, d);
    mul(f, t.z, c);
    mul(g, t.x, d);
    add(h, e, f);
    sub(h, h, g);
    sub(h, h, g);
    mul(t.x, lambda, h);
    sub(s, g, h);
    mul(s, theta, s);
    mul(g, t.y, e);
    sub(t.y, s, g);
    mul(t.z, t.z, e);
}

// f = f * l. D-twist: l = l_y + (l_x + l_c v) w. M-twist (line times w^3):
// l = (l_c + l_x v) + l_y v w. Thirteen products in F_p^2.
template <class C>
inline void mul_by_line(fp12<C> &f, const line<C> &l) {
    fp6<C> t0, t1, s;
    fp2<C> u;
    if constexpr (C::d_twist) {
        mul_by_0(t0, f.c0, l.y);
        mul_by_01(t1, f.c1, l.x, l.c);
        add(s, f.c0, f.c1);
        add(u, l.y, l.x);
        mul_by_01(s, s, u, l.c);
    } else {
        mul_by_01(t0, f.c0, l.c, l.x);
        mul_by_1(t1, f.c1, l.y);
        add(s, f.c0, f.c1);
        add(u, l.x, l.y);
        mul_by_01(s, s, l.c, u);
    }
    sub(s, s, t0);
    sub(f.c1, s, t1);
    mul_by_v(t1, t1);
    add(f.c0, t0, t1);
}

// f = l as an element of F_p^12, placed as mul_by_line places it: the first
// line of a Miller loop, whose product with f = 1 is l itself.
template <class C>
inline void set_line(fp12<C> &f, const line<C> &l) {
    f = fp12<C>{};
    if constexpr (C::d_twist) {
        f.c0.c0 = l.y;
        f.c1.c0 = l.x;
        f.c1.c1 = l.c;
    } else {
        f.c0.c0 = l.c;
        f.c0.c1 = l.x;
        f.c1.c1 = l.y;
    }
}

// Reads n limbs of each coordinate; the forms are below p, hence below 2p.
template <class C>
inline void load(fp<C> &r, const limb *src) {
    std::memcpy(r.v, src, sizeof r.v);
}

template <class C>
inline void store(limb *dst, const fp12<C> &a) {
    const fp<C> *c = reinterpret_cast<const fp<C> *>(&a);
    static_assert(sizeof(fp12<C>) == 12 * sizeof(fp<C>));
    for (int i = 0; i < 12; i++) {
        fp<C> t;
        reduce(t, c[i]);
        std::memcpy(dst + i * C::N, t.v, sizeof t.v);
    }
}

template <class C>
inline void load(fp12<C> &r, const limb *src) {
    fp<C> *c = reinterpret_cast<fp<C> *>(&r);
    for (int i = 0; i < 12; i++) load(c[i], src + i * C::N);
}

// F_p^12 products, squares and inverses on stored coefficients, the form of
// the curves' entry points.
template <class C>
void stored_mul(limb *out, const limb *a, const limb *b) {
    fp12<C> x, y;
    load(x, a);
    load(y, b);
    mul(x, x, y);
    store(out, x);
}

template <class C>
void stored_sqr(limb *out, const limb *a) {
    fp12<C> x;
    load(x, a);
    sqr(x, x);
    store(out, x);
}

template <class C>
void stored_inv(limb *out, const limb *a) {
    fp12<C> x;
    load(x, a);
    inv(x, x);
    store(out, x);
}

// Calls f with a Curve<true> (the mulx/adcx/adox kernels) where the CPU has
// them, else with a Curve<false>; the curve types hold only constants.
inline bool cpu_adx() {
    static const bool adx = mont_spare::cpu_has_adx();
    return adx;
}

template <template <bool> class Curve, class F>
void on_this_cpu(F &&f) {
    if (cpu_adx())
        f(Curve<true>{});
    else
        f(Curve<false>{});
}

}  // namespace fast
}  // namespace vek
