// The point formulas of short Weierstrass curves y^2 = x^3 + a x + b, each
// written once over a field-arithmetic policy F: the slot records (through
// the field's slots), the limb forms of limb_field.h (limb_ops below) and
// the tower's F_p and F_p^2 (limb_points.h) all run this code.
//
// Jacobian coordinates, (X, Y, Z) for (X/Z^2, Y/Z^3) and Z = 0 for O: the
// doubling, the addition and the mixed addition (the second point affine)
// branch on the values to handle O, P + P and P + (-P); they carry the
// `_var` suffix and serve public points only. jac_dbl and jac_add are the
// same formulas without a branch (the cases chosen by mask), for hashing.
//
// Projective coordinates, (X : Y : Z) for (X/Z, Y/Z) and O = (0 : 1 : 0):
// the complete formulas of Renes, Costello and Batina (2016), algorithms 1
// and 3 for any a, 4 for additions with a = -3, 7 and 9 for a = 0. They run
// one sequence of field operations for every input (constant time where the
// field's operations are) and are complete on curves with no point of
// order 2.
//
// A policy F offers, for its element type F::el: mul, sqr, add, sub, dbl
// (r = 2a), neg, set (r, a), set_one, set_zero, is_zero (a bool, for the
// variable-time formulas), zero_mask and select(r, a, b, mask) (r = mask ? b
// : a, for the constant-time ones); the curve's a_kind(), a(), and for the
// complete formulas b() and b3() = 3b; F::square_trick, whether 2xy is
// cheaper as (x + y)^2 - x^2 - y^2 than as a product (in F_p^2 a square
// costs two products and a product three); and F::temps<n>, n scratch
// elements, indexed. Points are structs
// with members X, Y, Z (affine ones x, y), those of point_types.h. Every formula's result may be
// one of its operands. Internal to the library.
#pragma once

#include <cstdint>

#include "point_types.h"

namespace vek {

// Which short formulas the curve's a allows.
enum jac_a_kinds { JAC_A_ZERO, JAC_A_MINUS3, JAC_A_GENERAL };

namespace pf {

// ---- Jacobian coordinates, variable time (and their branch-free forms) ----

template <class F, class P>
inline void proj_select(const F &f, P &R, const P &p, const P &q, decltype(f.zero_mask(p.X)) mask);

template <class F, class P>
inline void jac_set_inf(const F &f, P &R) {
    f.set_one(R.X);
    f.set_one(R.Y);
    f.set_zero(R.Z);
}

template <class F, class P>
inline bool jac_is_inf(const F &f, const P &p) {
    return f.is_zero(p.Z);
}

template <class F, class P>
inline void jac_copy(const F &f, P &R, const P &p) {
    if (&R == &p) return;
    f.set(R.X, p.X);
    f.set(R.Y, p.Y);
    f.set(R.Z, p.Z);
}

template <class F, class P, class A>
inline void jac_from_affine(const F &f, P &R, const A &q) {
    f.set(R.X, q.x);
    f.set(R.Y, q.y);
    f.set_one(R.Z);
}

template <class F, class P>
inline void jac_neg(const F &f, P &R, const P &p) {
    jac_copy(f, R, p);
    f.neg(R.Y, R.Y);
}

// r = 2 y z, by the square (y + z)^2 - yy - zz when squares pay and yy,
// zz are at hand; t is scratch.
template <class F, class E>
[[gnu::always_inline]] inline void twice_product(const F &f, E &r, const E &y, const E &z, const E &yy,
                                                 const E &zz, E &t, bool squares) {
    if (squares) {
        f.add(t, y, z);
        f.sqr(t, t);
        f.sub(t, t, yy);
        f.sub(r, t, zz);
    } else {
        f.mul(t, y, z);
        f.dbl(r, t);
    }
}

// R = 2P. O doubles to O, and a point with Y = 0 (of order 2) to Z3 = 2YZ
// = 0, O, as in affine coordinates.
//   X3 = E^2 - 2D, Y3 = E (D - X3) - 8 Y^4, Z3 = 2 Y Z, D = 4 X Y^2 with
//   E = 3 X^2 (a = 0), 3 (X - Z^2)(X + Z^2) (a = -3), 3 X^2 + a Z^4 (any a);
//   through 2 Y^2, whose square is 4 Y^4.
template <class F, class P>
inline void jac_dbl(const F &f, P &R, const P &p);

template <class F, class P>
inline void jac_dbl_var(const F &f, P &R, const P &p) {
    if (f.is_zero(p.Z)) {
        f.set_zero(R.Z);
        return;
    }
    jac_dbl(f, R, p);
}

// The same without the branch: O (Z = 0) comes out with Z3 = 0 by itself.
template <class F, class P>
inline void jac_dbl(const F &f, P &R, const P &p) {
    typename F::template temps<8> t(f);
    auto &xx = t[0], &yy = t[1], &c4 = t[2], &d = t[3], &e = t[4], &u = t[5], &zz = t[6], &v = t[7];
    const int kind = f.a_kind();
    f.sqr(yy, p.Y);
    if (kind == JAC_A_MINUS3) {
        f.sqr(zz, p.Z);
        f.sub(u, p.X, zz);
        f.add(v, p.X, zz);
        f.mul(u, u, v);
        f.dbl(e, u);
        f.add(e, e, u);
    } else {
        f.sqr(xx, p.X);
        f.dbl(e, xx);
        f.add(e, e, xx);
        if (kind != JAC_A_ZERO) {
            f.sqr(zz, p.Z);
            f.sqr(u, zz);
            f.mul(u, u, f.a());
            f.add(e, e, u);
        }
    }
    f.dbl(u, yy);
    f.sqr(c4, u);  // 4 Y^4
    if (F::square_trick && kind != JAC_A_MINUS3) {
        f.add(v, p.X, u);
        f.sqr(v, v);
        f.sub(v, v, xx);
        f.sub(d, v, c4);  // (X + 2 Y^2)^2 - X^2 - 4 Y^4
    } else {
        f.mul(v, p.X, u);
        f.dbl(d, v);
    }
    // The last read of P.
    twice_product(f, R.Z, p.Y, p.Z, yy, zz, v, F::square_trick && kind != JAC_A_ZERO);
    f.sqr(u, e);
    f.dbl(v, d);
    f.sub(R.X, u, v);
    f.sub(u, d, R.X);
    f.mul(u, e, u);
    f.dbl(c4, c4);
    f.sub(R.Y, u, c4);
}

// The sum's formulas, in two halves around the test of H and r (t holds
// 10 scratch elements): the first leaves H in t[3] and r in t[5], the
// second writes R = P + Q, right for finite P != +-Q and O for P = -Q.
template <class F, class P, class T>
[[gnu::always_inline]] inline void jac_add_start(const F &f, const P &p, const P &q, T &t) {
    auto &z1z1 = t[0], &z2z2 = t[1], &u1 = t[2], &h = t[3], &s1 = t[4], &r = t[5];
    f.sqr(z1z1, p.Z);
    f.sqr(z2z2, q.Z);
    f.mul(u1, p.X, z2z2);
    f.mul(h, q.X, z1z1);
    f.mul(s1, p.Y, q.Z);
    f.mul(s1, s1, z2z2);
    f.mul(r, q.Y, p.Z);
    f.mul(r, r, z1z1);
    f.sub(h, h, u1);
    f.sub(r, r, s1);
    f.dbl(r, r);
}

template <class F, class P, class T>
[[gnu::always_inline]] inline void jac_add_finish(const F &f, P &R, const P &p, const P &q, T &t) {
    auto &z1z1 = t[0], &z2z2 = t[1], &u1 = t[2], &h = t[3], &s1 = t[4], &r = t[5], &i = t[6],
         &j = t[7], &v = t[8], &w = t[9];
    f.dbl(i, h);
    f.sqr(i, i);
    f.mul(j, h, i);
    f.mul(v, u1, i);
    twice_product(f, w, p.Z, q.Z, z1z1, z2z2, i, F::square_trick);
    f.mul(R.Z, w, h);
    f.sqr(w, r);
    f.sub(w, w, j);
    f.sub(w, w, v);
    f.sub(R.X, w, v);
    f.sub(v, v, R.X);
    f.mul(v, v, r);
    f.mul(s1, s1, j);
    f.dbl(s1, s1);
    f.sub(R.Y, v, s1);
}

// R = P + Q: 11M + 5S, the doubling or O where the sum needs them.
//   H = U2 - U1, r = 2 (S2 - S1), I = (2H)^2, J = H I, V = U1 I,
//   X3 = r^2 - J - 2V, Y3 = r (V - X3) - 2 S1 J, Z3 = 2 Z1 Z2 H.
template <class F, class P>
inline void jac_add_var(const F &f, P &R, const P &p, const P &q) {
    if (f.is_zero(p.Z)) {
        jac_copy(f, R, q);
        return;
    }
    if (f.is_zero(q.Z)) {
        jac_copy(f, R, p);
        return;
    }
    typename F::template temps<10> t(f);
    jac_add_start(f, p, q, t);
    if (f.is_zero(t[3])) {
        if (f.is_zero(t[5]))
            jac_dbl_var(f, R, p);
        else
            jac_set_inf(f, R);
        return;
    }
    jac_add_finish(f, R, p, q, t);
}

// The mixed addition's first steps: Z1Z1 = Z1^2, H = x2 Z1Z1 - X1,
// r = 2 (y2 Z1 Z1Z1 - Y1).
template <class F, class P, class A, class E>
[[gnu::always_inline]] inline void jac_madd_head(const F &f, E &z1z1, E &h, E &r, const P &p,
                                                 const A &q) {
    f.sqr(z1z1, p.Z);
    f.mul(h, q.x, z1z1);
    f.mul(r, q.y, p.Z);
    f.mul(r, r, z1z1);
    f.sub(h, h, p.X);
    f.sub(r, r, p.Y);
    f.dbl(r, r);
}

// An affine chord or tangent step once its slope is known:
// x3 = lambda^2 - xa - xb, y3 = lambda (xa - x3) - ya; t is scratch. x3 and
// t alias none of the inputs; y3 may be ya.
template <class F, class E>
[[gnu::always_inline]] inline void affine_by_slope(const F &f, E &x3, E &y3, E &t, const E &lambda,
                                                   const E &xa, const E &ya, const E &xb) {
    f.sqr(x3, lambda);
    f.sub(x3, x3, xa);
    f.sub(x3, x3, xb);
    f.sub(t, xa, x3);
    f.mul(t, t, lambda);
    f.sub(y3, t, ya);
}

// The mixed addition's steps after H = x2 Z1^2 - X1 and r = 2 (y2 Z1^3 - Y1):
// I = 4 H^2, J = H I, V = X1 I, X3 = r^2 - J - 2V, Y3 = r (V - X3) - 2 Y1 J,
// Z3 = 2 Z1 H; the rest are scratch. R may be P.
template <class F, class P, class E>
[[gnu::always_inline]] inline void jac_madd_tail(const F &f, P &R, const P &p, const E &h, const E &r,
                                                 const E &z1z1, E &hh, E &i, E &j, E &v, E &y1j,
                                                 E &w) {
    f.sqr(hh, h);
    f.dbl(i, hh);
    f.dbl(i, i);
    f.mul(j, h, i);
    f.mul(v, p.X, i);
    f.mul(y1j, p.Y, j);
    twice_product(f, R.Z, p.Z, h, z1z1, hh, w, F::square_trick);
    f.sqr(w, r);
    f.sub(w, w, j);
    f.sub(w, w, v);
    f.sub(R.X, w, v);
    f.sub(v, v, R.X);
    f.mul(v, v, r);
    f.dbl(y1j, y1j);
    f.sub(R.Y, v, y1j);
}

// R = P + q for a finite affine q: 7M + 4S, the doubling or O where the sum
// needs them.
//   H = x2 Z1^2 - X1, r = 2 (y2 Z1^3 - Y1), I = 4 H^2, J = H I, V = X1 I,
//   X3 = r^2 - J - 2V, Y3 = r (V - X3) - 2 Y1 J, Z3 = 2 Z1 H.
template <class F, class P, class A>
inline void jac_add_affine_var(const F &f, P &R, const P &p, const A &q) {
    if (f.is_zero(p.Z)) {
        jac_from_affine(f, R, q);
        return;
    }
    typename F::template temps<9> t(f);
    auto &z1z1 = t[0], &h = t[1], &r = t[2], &hh = t[3], &i = t[4], &j = t[5], &v = t[6], &y1j = t[7],
         &w = t[8];
    jac_madd_head(f, z1z1, h, r, p, q);
    if (f.is_zero(h)) {
        if (f.is_zero(r))
            jac_dbl_var(f, R, p);
        else
            jac_set_inf(f, R);
        return;
    }
    jac_madd_tail(f, R, p, h, r, z1z1, hh, i, j, v, y1j, w);
}

// R = P + Q for any P and Q, O included, without a branch on the values:
// the sum's formulas of jac_add_var run for every input (they give O for
// P = -Q by themselves) and the cases they miss are chosen by mask, D for
// P = Q, where D must be 2P (passed in, so that a loop adding one point
// doubles it once). R may be P or Q; P is default-constructible.
template <class F, class P>
inline void jac_add(const F &f, P &R, const P &p, const P &q, const P &d) {
    typename F::template temps<10> t(f);
    P S;
    jac_add_start(f, p, q, t);
    const auto same = f.zero_mask(t[3]) & f.zero_mask(t[5]);
    jac_add_finish(f, S, p, q, t);
    const auto p_inf = f.zero_mask(p.Z), q_inf = f.zero_mask(q.Z);
    proj_select(f, S, S, d, same & ~p_inf & ~q_inf);
    proj_select(f, S, S, q, p_inf);
    proj_select(f, S, S, p, q_inf & ~p_inf);
    jac_copy(f, R, S);
}

// Whether the Jacobian P is the finite affine point q.
template <class F, class P, class A>
inline bool jac_equal_affine_var(const F &f, const P &p, const A &q) {
    if (f.is_zero(p.Z)) return false;
    typename F::template temps<3> t(f);
    auto &z2 = t[0], &u = t[1], &w = t[2];
    f.sqr(z2, p.Z);
    f.mul(u, q.x, z2);
    f.sub(w, u, p.X);
    if (!f.is_zero(w)) return false;
    f.mul(u, z2, p.Z);
    f.mul(u, q.y, u);
    f.sub(w, u, p.Y);
    return f.is_zero(w);
}

// ---- Projective coordinates, complete, constant time ----

template <class F, class P>
inline void proj_set_inf(const F &f, P &R) {
    f.set_zero(R.X);
    f.set_one(R.Y);
    f.set_zero(R.Z);
}

template <class F, class P>
inline void proj_select(const F &f, P &R, const P &p, const P &q, decltype(f.zero_mask(p.X)) mask) {
    f.select(R.X, p.X, q.X, mask);
    f.select(R.Y, p.Y, q.Y, mask);
    f.select(R.Z, p.Z, q.Z, mask);
}

// Any a: algorithm 1, 12M + 3 products by a + 2 by 3b.
template <class F, class P>
inline void proj_add_any(const F &f, P &R, const P &p, const P &q) {
    typename F::template temps<9> t(f);
    auto &t0 = t[0], &t1 = t[1], &t2 = t[2], &t3 = t[3], &t4 = t[4], &t5 = t[5], &X3 = t[6], &Y3 = t[7],
         &Z3 = t[8];
    f.mul(t0, p.X, q.X);
    f.mul(t1, p.Y, q.Y);
    f.mul(t2, p.Z, q.Z);
    f.add(t3, p.X, p.Y);
    f.add(t4, q.X, q.Y);
    f.mul(t3, t3, t4);
    f.add(t4, t0, t1);
    f.sub(t3, t3, t4);
    f.add(t4, p.X, p.Z);
    f.add(t5, q.X, q.Z);
    f.mul(t4, t4, t5);
    f.add(t5, t0, t2);
    f.sub(t4, t4, t5);
    f.add(t5, p.Y, p.Z);
    f.add(X3, q.Y, q.Z);
    f.mul(t5, t5, X3);
    f.add(X3, t1, t2);
    f.sub(t5, t5, X3);
    f.mul(Z3, f.a(), t4);
    f.mul(X3, f.b3(), t2);
    f.add(Z3, X3, Z3);
    f.sub(X3, t1, Z3);
    f.add(Z3, t1, Z3);
    f.mul(Y3, X3, Z3);
    f.add(t1, t0, t0);
    f.add(t1, t1, t0);
    f.mul(t2, f.a(), t2);
    f.mul(t4, f.b3(), t4);
    f.add(t1, t1, t2);
    f.sub(t2, t0, t2);
    f.mul(t2, f.a(), t2);
    f.add(t4, t4, t2);
    f.mul(t0, t1, t4);
    f.add(Y3, Y3, t0);
    f.mul(t0, t5, t4);
    f.mul(X3, t3, X3);
    f.sub(X3, X3, t0);
    f.mul(t0, t3, t1);
    f.mul(Z3, t5, Z3);
    f.add(Z3, Z3, t0);
    f.set(R.X, X3);
    f.set(R.Y, Y3);
    f.set(R.Z, Z3);
}

// Any a: algorithm 3.
template <class F, class P>
inline void proj_dbl_any(const F &f, P &R, const P &p) {
    typename F::template temps<7> t(f);
    auto &t0 = t[0], &t1 = t[1], &t2 = t[2], &t3 = t[3], &X3 = t[4], &Y3 = t[5], &Z3 = t[6];
    f.sqr(t0, p.X);
    f.sqr(t1, p.Y);
    f.sqr(t2, p.Z);
    f.mul(t3, p.X, p.Y);
    f.add(t3, t3, t3);
    f.mul(Z3, p.X, p.Z);
    f.add(Z3, Z3, Z3);
    f.mul(X3, f.a(), Z3);
    f.mul(Y3, f.b3(), t2);
    f.add(Y3, X3, Y3);
    f.sub(X3, t1, Y3);
    f.add(Y3, t1, Y3);
    f.mul(Y3, X3, Y3);
    f.mul(X3, t3, X3);
    f.mul(Z3, f.b3(), Z3);
    f.mul(t2, f.a(), t2);
    f.sub(t3, t0, t2);
    f.mul(t3, f.a(), t3);
    f.add(t3, t3, Z3);
    f.add(Z3, t0, t0);
    f.add(t0, Z3, t0);
    f.add(t0, t0, t2);
    f.mul(t0, t0, t3);
    f.add(Y3, Y3, t0);
    f.mul(t2, p.Y, p.Z);
    f.add(t2, t2, t2);
    f.mul(t0, t2, t3);
    f.sub(X3, X3, t0);
    f.mul(Z3, t2, t1);
    f.add(Z3, Z3, Z3);
    f.add(Z3, Z3, Z3);
    f.set(R.X, X3);
    f.set(R.Y, Y3);
    f.set(R.Z, Z3);
}

// The products the additions for a = -3 and a = 0 both begin with:
// t0 = XX', t1 = YY', t2 = ZZ', t3 = XY' + X'Y, t4 = YZ' + Y'Z and
// Y3 = XZ' + X'Z; X3 is left as scratch. With QAffine (Q.Z = 1) one product
// fewer.
template <bool QAffine, class F, class P, class E>
inline void proj_add_products(const F &f, E &t0, E &t1, E &t2, E &t3, E &t4, E &X3, E &Y3, const P &p,
                              const P &q) {
    f.mul(t0, p.X, q.X);
    f.mul(t1, p.Y, q.Y);
    f.add(t3, p.X, p.Y);
    f.add(t4, q.X, q.Y);
    f.mul(t3, t3, t4);
    f.add(t4, t0, t1);
    f.sub(t3, t3, t4);
    if constexpr (QAffine) {
        // t2 = Z1, t4 = Y1 + Y2 Z1, Y3 = X1 + X2 Z1.
        f.set(t2, p.Z);
        f.mul(t4, q.Y, p.Z);
        f.add(t4, t4, p.Y);
        f.mul(Y3, q.X, p.Z);
        f.add(Y3, Y3, p.X);
        return;
    }
    f.mul(t2, p.Z, q.Z);
    f.add(t4, p.Y, p.Z);
    f.add(X3, q.Y, q.Z);
    f.mul(t4, t4, X3);
    f.add(X3, t1, t2);
    f.sub(t4, t4, X3);
    f.add(X3, p.X, p.Z);
    f.add(Y3, q.X, q.Z);
    f.mul(X3, X3, Y3);
    f.add(Y3, t0, t2);
    f.sub(Y3, X3, Y3);
}

// a = -3: algorithm 4 (5 with QAffine).
template <bool QAffine, class F, class P>
inline void proj_add_a3(const F &f, P &R, const P &p, const P &q) {
    typename F::template temps<8> t(f);
    auto &t0 = t[0], &t1 = t[1], &t2 = t[2], &t3 = t[3], &t4 = t[4], &X3 = t[5], &Y3 = t[6], &Z3 = t[7];
    proj_add_products<QAffine>(f, t0, t1, t2, t3, t4, X3, Y3, p, q);
    f.mul(Z3, f.b(), t2);
    f.sub(X3, Y3, Z3);
    f.add(Z3, X3, X3);
    f.add(X3, X3, Z3);
    f.sub(Z3, t1, X3);
    f.add(X3, t1, X3);
    f.mul(Y3, f.b(), Y3);
    f.add(t1, t2, t2);
    f.add(t2, t1, t2);
    f.sub(Y3, Y3, t2);
    f.sub(Y3, Y3, t0);
    f.add(t1, Y3, Y3);
    f.add(Y3, t1, Y3);
    f.add(t1, t0, t0);
    f.add(t0, t1, t0);
    f.sub(t0, t0, t2);
    f.mul(t1, t4, Y3);
    f.mul(t2, t0, Y3);
    f.mul(Y3, X3, Z3);
    f.add(Y3, Y3, t2);
    f.mul(X3, t3, X3);
    f.sub(X3, X3, t1);
    f.mul(Z3, t4, Z3);
    f.mul(t1, t3, t0);
    f.add(Z3, Z3, t1);
    f.set(R.X, X3);
    f.set(R.Y, Y3);
    f.set(R.Z, Z3);
}

// a = -3: the projective doubling of Bernstein and Lange (5M + 6S, w =
// 3(X^2 - Z^2)) is cheaper than the complete one. It is exact for every
// point but O, which it takes to (0 : 0 : 0); a mask puts O back. A point
// with y = 0 would be the other exception, and the curve has none.
template <class F, class P>
inline void proj_dbl_a3(const F &f, P &R, const P &p) {
    typename F::template temps<10> tt(f);
    auto &XX = tt[0], &ZZ = tt[1], &w = tt[2], &s = tt[3], &ss = tt[4], &r = tt[5], &rr = tt[6], &B = tt[7],
         &h = tt[8], &t = tt[9];
    f.sqr(XX, p.X);
    f.sqr(ZZ, p.Z);
    f.sub(w, XX, ZZ);
    f.add(t, w, w);
    f.add(w, t, w);  // w = 3(XX - ZZ)
    f.mul(s, p.Y, p.Z);
    f.add(s, s, s);  // s = 2YZ
    f.sqr(ss, s);
    f.mul(r, p.Y, s);  // R = Y s
    f.sqr(rr, r);
    f.add(B, p.X, r);
    f.sqr(B, B);
    f.sub(B, B, XX);
    f.sub(B, B, rr);  // B = (X + R)^2 - XX - RR
    f.sqr(h, w);
    f.add(t, B, B);
    f.sub(h, h, t);  // h = w^2 - 2B
    const auto inf = f.zero_mask(p.Z);
    f.mul(R.Z, s, ss);  // Z3 = s^3
    f.mul(R.X, h, s);   // X3 = h s
    f.sub(B, B, h);
    f.mul(B, w, B);
    f.add(rr, rr, rr);
    f.sub(B, B, rr);  // Y3 = w(B - h) - 2RR
    f.set_one(t);
    f.select(R.Y, B, t, inf);
}

// a = 0: algorithm 7 (8 with QAffine).
template <bool QAffine, class F, class P>
inline void proj_add_a0(const F &f, P &R, const P &p, const P &q) {
    typename F::template temps<8> t(f);
    auto &t0 = t[0], &t1 = t[1], &t2 = t[2], &t3 = t[3], &t4 = t[4], &X3 = t[5], &Y3 = t[6], &Z3 = t[7];
    proj_add_products<QAffine>(f, t0, t1, t2, t3, t4, X3, Y3, p, q);
    f.add(X3, t0, t0);
    f.add(t0, X3, t0);
    f.mul(t2, f.b3(), t2);
    f.add(Z3, t1, t2);
    f.sub(t1, t1, t2);
    f.mul(Y3, f.b3(), Y3);
    f.mul(X3, t4, Y3);
    f.mul(t2, t3, t1);
    f.sub(X3, t2, X3);
    f.mul(Y3, Y3, t0);
    f.mul(t1, t1, Z3);
    f.add(Y3, t1, Y3);
    f.mul(t0, t0, t3);
    f.mul(Z3, Z3, t4);
    f.add(Z3, Z3, t0);
    f.set(R.X, X3);
    f.set(R.Y, Y3);
    f.set(R.Z, Z3);
}

// a = 0: algorithm 9.
template <class F, class P>
inline void proj_dbl_a0(const F &f, P &R, const P &p) {
    typename F::template temps<6> t(f);
    auto &t0 = t[0], &t1 = t[1], &t2 = t[2], &X3 = t[3], &Y3 = t[4], &Z3 = t[5];
    f.sqr(t0, p.Y);
    f.add(Z3, t0, t0);
    f.add(Z3, Z3, Z3);
    f.add(Z3, Z3, Z3);
    f.mul(t1, p.Y, p.Z);
    f.sqr(t2, p.Z);
    f.mul(t2, f.b3(), t2);
    f.mul(X3, t2, Z3);
    f.add(Y3, t0, t2);
    f.mul(Z3, t1, Z3);
    f.add(t1, t2, t2);
    f.add(t2, t1, t2);
    f.sub(t0, t0, t2);
    f.mul(Y3, t0, Y3);
    f.add(Y3, X3, Y3);
    f.mul(t1, p.X, p.Y);
    f.mul(X3, t0, t1);
    f.add(X3, X3, X3);
    f.set(R.X, X3);
    f.set(R.Y, Y3);
    f.set(R.Z, Z3);
}

// R = P + Q for any P and Q, O included.
template <class F, class P>
inline void proj_add(const F &f, P &R, const P &p, const P &q) {
    switch (f.a_kind()) {
    case JAC_A_ZERO: proj_add_a0<false>(f, R, p, q); break;
    case JAC_A_MINUS3: proj_add_a3<false>(f, R, p, q); break;
    default: proj_add_any(f, R, p, q); break;
    }
}

// The same for Q.Z = 1 (Q not O), one product fewer; P may be O.
template <class F, class P>
inline void proj_add_affine(const F &f, P &R, const P &p, const P &q) {
    switch (f.a_kind()) {
    case JAC_A_ZERO: proj_add_a0<true>(f, R, p, q); break;
    case JAC_A_MINUS3: proj_add_a3<true>(f, R, p, q); break;
    default: proj_add_any(f, R, p, q); break;
    }
}

// R = 2P for any P, O included.
template <class F, class P>
inline void proj_dbl(const F &f, P &R, const P &p) {
    switch (f.a_kind()) {
    case JAC_A_ZERO: proj_dbl_a0(f, R, p); break;
    case JAC_A_MINUS3: proj_dbl_a3(f, R, p); break;
    default: proj_dbl_any(f, R, p); break;
    }
}

// ---- The policy of the limb forms ----

// Scratch elements on the stack, for the limb policies.
template <class E, int n>
struct stack_temps {
    E v[n];
    template <class F>
    explicit stack_temps(const F &) {}
    E &operator[](int i) { return v[i]; }
};

// The policy over a limb arithmetic K of limb_field.h (its member API) and
// a curve's constants in K's forms.
template <class K>
struct limb_ops {
    using el = typename K::el;
    template <int n>
    using temps = stack_temps<el, n>;
    // The extensions' elements have the parts x and y.
    static constexpr bool square_trick = requires(const el &e) { e.y; };

    const K &k;
    int kind = JAC_A_GENERAL;
    el a_{}, b_{}, b3_{};

    explicit limb_ops(const K &kk) : k(kk) {}

    int a_kind() const { return kind; }
    const el &a() const { return a_; }
    const el &b() const { return b_; }
    const el &b3() const { return b3_; }

    [[gnu::always_inline]] void mul(el &r, const el &x, const el &y) const { k.mul(r, x, y); }
    [[gnu::always_inline]] void sqr(el &r, const el &x) const { k.sqr(r, x); }
    [[gnu::always_inline]] void add(el &r, const el &x, const el &y) const { k.add(r, x, y); }
    [[gnu::always_inline]] void sub(el &r, const el &x, const el &y) const { k.sub(r, x, y); }
    [[gnu::always_inline]] void dbl(el &r, const el &x) const { k.add(r, x, x); }
    [[gnu::always_inline]] void neg(el &r, const el &x) const { k.neg(r, x); }
    [[gnu::always_inline]] void set(el &r, const el &x) const { k.set(r, x); }
    [[gnu::always_inline]] void set_one(el &r) const { k.set(r, k.one); }
    [[gnu::always_inline]] void set_zero(el &r) const { k.zero(r); }
    [[gnu::always_inline]] bool is_zero(const el &x) const { return k.is_zero_mask(x) != 0; }
    [[gnu::always_inline]] auto zero_mask(const el &x) const { return k.is_zero_mask(x); }
    template <class M>
    [[gnu::always_inline]] void select(el &r, const el &x, const el &y, M mask) const {
        k.select(r, x, y, mask);
    }
};

}  // namespace pf
}  // namespace vek
