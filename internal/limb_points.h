// Points of y^2 = x^3 + b over the tower's F_p or F_p^2 (fast_tower.h) in
// Jacobian coordinates, (X, Y, Z) for (X/Z^2, Y/Z^3) and Z = 0 for O, by the
// formulas of point_formulas.h;
// multiples by constant scalars; powers to constant exponents by fixed
// sliding windows; square roots for p = 3 mod 4. Everything here branches
// on the values: for public points only (decoding, subgroup checks).
// Internal to the library.
#pragma once

#include <array>
#include <cstring>
#include <type_traits>

#include "fast_tower.h"
#include "point_formulas.h"

namespace vek {
namespace fast {

template <class C>
inline void set_one(fp<C> &r) {
    r = C::constants().one;
}

template <class C>
inline void set_one(fp2<C> &r) {
    r.c0 = C::constants().one;
    r.c1 = fp<C>{};
}

template <class C>
inline bool is_zero(const fp2<C> &a) {
    return is_zero(a.c0) && is_zero(a.c1);
}

template <class C>
inline void load(fp2<C> &r, const limb *src) {
    load(r.c0, src);
    load(r.c1, src + C::N);
}

// The canonical forms below p.
template <class C>
inline void store(limb *dst, const fp<C> &a) {
    fp<C> t;
    reduce(t, a);
    std::memcpy(dst, t.v, sizeof t.v);
}

template <class C>
inline void store(limb *dst, const fp2<C> &a) {
    store(dst, a.c0);
    store(dst + C::N, a.c1);
}

// r = a/2: a + p when a is odd, then one shift; below 3p/2 for a below 2p.
template <class C>
inline void halve(fp<C> &r, const fp<C> &a) {
    constexpr int N = C::N;
    const limb odd = limb(0) - (a.v[0] & 1);
    limb s[N], t[N];
    for (int j = 0; j < N; j++) t[j] = C::p[j] & odd;
    add_n<N>(s, a.v, t);  // below 3p < R: no carry out
    for (int j = 0; j < N - 1; j++) r.v[j] = (s[j] >> 1) | (s[j + 1] << 63);
    r.v[N - 1] = s[N - 1] >> 1;
}

// ---- Powers to a constant exponent ----

// A left-to-right sliding-window schedule of an exponent of N limbs with
// windows of W bits: start at a^first, then for each step square
// squares[i] times and multiply by a^digit[i] (odd; 0: no product).
template <int N, int W>
struct pow_chain {
    int count = 0;
    int first = 0;
    unsigned short squares[64 * N] = {};
    unsigned char digit[64 * N] = {};
};

template <int N, int W>
constexpr pow_chain<N, W> make_pow_chain(const std::array<limb, N> &e) {
    pow_chain<N, W> c{};
    auto bit = [&](int i) { return int((e[i / 64] >> (i % 64)) & 1); };
    int top = 64 * N - 1;
    while (top >= 0 && !bit(top)) top--;
    int i = top;
    bool started = false;
    int pending = 0;
    while (i >= 0) {
        if (!bit(i)) {
            pending++;
            i--;
            continue;
        }
        // The longest window [j, i] of at most W bits that ends in a one.
        int j = i - W + 1 < 0 ? 0 : i - W + 1;
        while (!bit(j)) j++;
        int v = 0;
        for (int k = i; k >= j; k--) v = 2 * v + bit(k);
        if (!started) {
            c.first = v;
            started = true;
        } else {
            c.squares[c.count] = static_cast<unsigned short>(pending + i - j + 1);
            c.digit[c.count] = static_cast<unsigned char>(v);
            c.count++;
        }
        pending = 0;
        i = j - 1;
    }
    if (pending) {
        c.squares[c.count] = static_cast<unsigned short>(pending);
        c.digit[c.count] = 0;
        c.count++;
    }
    return c;
}

// r = a^e for the exponent of the schedule; r may be a.
template <class T, int N, int W>
inline void pow_fixed(T &r, const T &a, const pow_chain<N, W> &c) {
    T table[1 << (W - 1)], a2;  // table[k] = a^(2k + 1)
    table[0] = a;
    sqr(a2, a);
    for (int k = 1; k < (1 << (W - 1)); k++) mul(table[k], table[k - 1], a2);
    T acc = table[c.first / 2];
    for (int i = 0; i < c.count; i++) {
        for (int s = 0; s < c.squares[i]; s++) sqr(acc, acc);
        if (c.digit[i]) mul(acc, acc, table[c.digit[i] / 2]);
    }
    r = acc;
}

// (p - 3)/4, for p = 3 mod 4.
template <class C>
constexpr std::array<limb, C::N> p_minus_3_over_4() {
    static_assert((C::p[0] & 3) == 3, "p = 3 mod 4");
    std::array<limb, C::N> e{};
    for (int j = 0; j < C::N; j++) e[j] = C::p[j];
    e[0] -= 3;  // p is above 2^64: no borrow
    for (int j = 0; j < C::N - 1; j++) e[j] = (e[j] >> 2) | (e[j + 1] << 62);
    e[C::N - 1] >>= 2;
    return e;
}

template <class C>
inline constexpr pow_chain<C::N, 5> chain_p34 = make_pow_chain<C::N, 5>(p_minus_3_over_4<C>());

// r = a^((p - 3)/4).
template <class C>
inline void pow_p34(fp<C> &r, const fp<C> &a) {
    pow_fixed(r, a, chain_p34<C>);
}

// ---- Square roots, p = 3 mod 4 ----

// r = a^((p + 1)/4), a root of a exactly when a is a square; returns
// whether r^2 = a.
template <class C>
inline bool sqrt(fp<C> &r, const fp<C> &a) {
    fp<C> u, t;
    pow_p34(u, a);
    mul(t, u, a);
    sqr(u, t);
    const bool ok = equal(u, a);
    r = t;
    return ok;
}

// A root of a = a0 + a1 u (u^2 = -1) through the norm n = a0^2 + a1^2:
// with s = sqrt(n), t = (a0 + s)/2 (or (a0 - s)/2 when that is 0) and
// w = t^((p - 3)/4), x0 = w t is sqrt(t) when t is a square, and the root is
// x0 + (a1 w / 2) u; otherwise x0^2 = -t, w^2 = -1/t, and the root is
// a1 w / 2 - x0 u. Two exponentiations in F_p; returns whether r^2 = a,
// which holds exactly when a is a square.
template <class C>
inline bool sqrt(fp2<C> &r, const fp2<C> &a) {
    fp<C> n, s, t, w, x0, y;
    sqr(n, a.c0);
    sqr(t, a.c1);
    add(n, n, t);
    if (!sqrt(s, n)) return false;
    add(t, a.c0, s);
    halve(t, t);
    if (is_zero(t)) sub(t, t, s);
    pow_p34(w, t);
    mul(x0, w, t);
    mul(y, a.c1, w);
    halve(y, y);
    fp2<C> root;
    fp<C> x2;
    sqr(x2, x0);
    if (equal(x2, t)) {
        root.c0 = x0;
        root.c1 = y;
    } else {
        root.c0 = y;
        neg(root.c1, x0);
    }
    fp2<C> check;
    sqr(check, root);
    r = root;
    return equal(check, a);
}

// ---- Points ----

template <class T>
struct is_fp2 : std::false_type {};
template <class C>
struct is_fp2<fp2<C>> : std::true_type {};

// Points over the tower's F_p and F_p^2 (a = 0), through the formulas of
// point_formulas.h.
template <class T>
using jacobian = coords::jacobian<T>;
template <class T>
using affine = coords::affine<T>;

// The policy of point_formulas.h over the tower's free functions.
template <class T>
struct tower_ops {
    using el = T;
    template <int n>
    using temps = pf::stack_temps<T, n>;
    static constexpr bool square_trick = is_fp2<T>::value;

    static constexpr int a_kind() { return JAC_A_ZERO; }
    const T &a() const {
        static const T zero{};
        return zero;
    }

    [[gnu::always_inline]] void mul(T &r, const T &x, const T &y) const { fast::mul(r, x, y); }
    [[gnu::always_inline]] void sqr(T &r, const T &x) const { fast::sqr(r, x); }
    [[gnu::always_inline]] void add(T &r, const T &x, const T &y) const { fast::add(r, x, y); }
    [[gnu::always_inline]] void sub(T &r, const T &x, const T &y) const { fast::sub(r, x, y); }
    [[gnu::always_inline]] void dbl(T &r, const T &x) const { fast::dbl(r, x); }
    [[gnu::always_inline]] void neg(T &r, const T &x) const { fast::neg(r, x); }
    [[gnu::always_inline]] void set(T &r, const T &x) const { r = x; }
    [[gnu::always_inline]] void set_one(T &r) const { fast::set_one(r); }
    [[gnu::always_inline]] void set_zero(T &r) const { r = T{}; }
    [[gnu::always_inline]] bool is_zero(const T &x) const { return fast::is_zero(x); }
};

template <class T>
inline bool is_inf(const jacobian<T> &p) {
    return is_zero(p.Z);
}

template <class T>
inline void set_inf(jacobian<T> &r) {
    pf::jac_set_inf(tower_ops<T>{}, r);
}

template <class T>
inline void from_affine(jacobian<T> &r, const affine<T> &p) {
    pf::jac_from_affine(tower_ops<T>{}, r, p);
}

template <class T>
inline void neg(jacobian<T> &r, const jacobian<T> &p) {
    pf::jac_neg(tower_ops<T>{}, r, p);
}

// r = 2p; r may be p.
template <class T>
inline void dbl_var(jacobian<T> &r, const jacobian<T> &p) {
    pf::jac_dbl_var(tower_ops<T>{}, r, p);
}

// r = p + q, q affine and finite; r may be p.
template <class T>
inline void add_var(jacobian<T> &r, const jacobian<T> &p, const affine<T> &q) {
    pf::jac_add_affine_var(tower_ops<T>{}, r, p, q);
}

// r = p + q; r may be p or q.
template <class T>
inline void add_var(jacobian<T> &r, const jacobian<T> &p, const jacobian<T> &q) {
    pf::jac_add_var(tower_ops<T>{}, r, p, q);
}

// Whether the Jacobian p is the finite affine point q.
template <class T>
inline bool equal_var(const jacobian<T> &p, const affine<T> &q) {
    return pf::jac_equal_affine_var(tower_ops<T>{}, p, q);
}

// A constant scalar in signed digits, most significant last: each digit
// -1, 0 or 1, the top one 1.
struct signed_digits {
    signed char digit[130];
    int length;
};

// Binary or non-adjacent form, whichever costs less in doublings (about 7
// products each) and additions (about 11).
constexpr signed_digits scalar_digits(unsigned __int128 k) {
    signed_digits bin{}, naf{};
    int wb = 0, wn = 0;
    for (unsigned __int128 n = k; n; n >>= 1) {
        bin.digit[bin.length++] = static_cast<signed char>(n & 1);
        wb += int(n & 1);
    }
    for (unsigned __int128 n = k; n;) {
        signed char z = 0;
        if (n & 1) {
            z = (n & 3) == 1 ? 1 : -1;
            if (z == 1)
                n -= 1;
            else
                n += 1;
            wn++;
        }
        naf.digit[naf.length++] = z;
        n >>= 1;
    }
    return 7 * naf.length + 11 * wn < 7 * bin.length + 11 * wb ? naf : bin;
}

// r = k p for the scalar k > 0 of the digits, p affine and finite.
template <class T>
inline void mul_var(jacobian<T> &r, const affine<T> &p, const signed_digits &k) {
    affine<T> minus{p.x, {}};
    neg(minus.y, p.y);
    jacobian<T> acc;
    from_affine(acc, p);
    for (int i = k.length - 2; i >= 0; i--) {
        dbl_var(acc, acc);
        if (k.digit[i] > 0) add_var(acc, acc, p);
        if (k.digit[i] < 0) add_var(acc, acc, minus);
    }
    r = acc;
}

// r = k p for a Jacobian p.
template <class T>
inline void mul_var(jacobian<T> &r, const jacobian<T> &p, const signed_digits &k) {
    jacobian<T> minus, acc = p;
    neg(minus, p);
    for (int i = k.length - 2; i >= 0; i--) {
        dbl_var(acc, acc);
        if (k.digit[i] > 0) add_var(acc, acc, p);
        if (k.digit[i] < 0) add_var(acc, acc, minus);
    }
    r = acc;
}

}  // namespace fast
}  // namespace vek
