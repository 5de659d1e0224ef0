// Hashing to the standard curve groups as RFC 9380 defines it:
// hash_to_field, the simplified SWU map in the RFC's straight-line form with
// sqrt_ratio, the isogenies to the target curves, and cofactor clearing.
//
// The map runs the same sequence of field operations for every message:
// choices are made by arithmetic selection (cmov below) rather than by
// branches, the square root is a fixed exponentiation and the inversions are
// x^(p-2). How far that makes the whole constant-time depends on the field
// records underneath; the point additions and the cofactor multiplication
// use the curve's affine formulas.
//
// This is the reference version. The standard groups, whose coordinates lie
// over the Montgomery field, run the same steps on limb forms (map_limbs.cpp),
// which tests hold equal to this one.
#include "vek/hash_to_curve.h"

#include <gmp.h>

#include <vector>

#include "../internal/scratch.h"
#include "../internal/map_limbs.h"
#include "../internal/suites.h"
#include "vek/curve.h"
#include "vek/fieldquadratic.h"

namespace vek {
namespace {

using h2c::fconst;
using h2c::suite;

// The integers of the suite tables are read only; GMP's slots take mpz_t.
mpz_ptr mp(mpz_srcptr z) { return const_cast<mpz_ptr>(z); }

element *re(element *e) { return &static_cast<fq_element_data *>(e->data)->x; }
element *im(element *e) { return &static_cast<fq_element_data *>(e->data)->y; }

point *point_of(element *e) { return static_cast<point *>(e->data); }

// What one hash needs: the suite, the group's curve E, its coordinate field
// F (F_p, or F_p(I) for G2) and F_p.
struct ctx {
    const suite *s;
    curve *E;
    field *F;
    field *base;
};

// Fills c for the curve group G; 0 when G has no suite or its coordinate
// field is not the suite's.
int context_of(ctx *c, field *G) {
    const suite *s = h2c::suite_for_kind(curve_group_kind_of(G));
    if (!s) return 0;
    curve *E = static_cast<curve_group_data *>(G->data)->curve;
    field *F = E->field;
    if (mpz_cmp(F->order, s->q) != 0) return 0;
    field *base = F;
    if (s->m == 2) {
        scratch_element probe(F);
        base = re(probe)->field;
        if (mpz_cmp(base->order, s->p) != 0) return 0;
    }
    *c = ctx{s, E, F, base};
    return 1;
}

void set_const(const ctx &c, element *e, const fconst &k) {
    if (c.s->m == 1) {
        c.F->set_mpz(e, mp(k.c0));
    } else {
        c.base->set_mpz(re(e), mp(k.c0));
        c.base->set_mpz(im(e), mp(k.c1));
    }
}

int parity(element *e) {
    mpz_t z;
    mpz_init(z);
    e->field->to_mpz(z, e);
    int b = mpz_odd_p(z) ? 1 : 0;
    mpz_clear(z);
    return b;
}

// sgn0 of the RFC: the parity of the first nonzero coordinate.
int sgn0(const ctx &c, element *e) {
    if (c.s->m == 1) return parity(e);
    int sign_0 = parity(re(e));
    int zero_0 = c.base->is0(re(e)) ? 1 : 0;
    int sign_1 = parity(im(e));
    return sign_0 | (zero_0 & sign_1);
}

// r = 1/a, 0 for a = 0, by a fixed exponentiation; r may be a. In F_p(I),
// 1/(x + yI) = (x - yI)/(x^2 + y^2).
void inv0(const ctx &c, element *r, element *a) {
    if (c.s->m == 1) {
        c.F->pow_mpz(r, a, mp(c.s->p_minus_2));
        return;
    }
    field *b = c.base;
    scratch_element n(b), t(b);
    b->square(n, re(a));
    b->square(t, im(a));
    b->add(n, n, t);
    b->pow_mpz(n, n, mp(c.s->p_minus_2));
    b->mul(re(r), re(a), n);
    b->mul(im(r), im(a), n);
    b->neg(im(r), im(r));
}

// r = bit ? b : a as r = a + bit*(b - a), without a branch on bit (0 or 1).
// r may be a or b.
void cmov(const ctx &c, element *r, element *a, element *b, int bit) {
    field *F = c.F;
    scratch_element d(F), k(F);
    F->sub(d, b, a);
    F->set_si(k, bit);
    F->mul(d, d, k);
    F->add(r, a, d);
}

// y = sqrt(u/v) and 1 if u/v is a square, else y = sqrt(Z*u/v) and 0; v
// must be nonzero. The RFC's method for any q (F.2.1.1): one exponentiation
// by c3, then c1 - 1 rounds of selection. y may not be u or v.
int sqrt_ratio(const ctx &c, element *y, element *u, element *v) {
    const suite &s = *c.s;
    field *F = c.F;
    scratch_element tv1(F), tv2(F), tv3(F), tv4(F), tv5(F), c7(F);
    set_const(c, tv1, s.c6);
    F->pow_mpz(tv2, v, mp(s.c4));
    F->square(tv3, tv2);
    F->mul(tv3, tv3, v);
    F->mul(tv5, u, tv3);
    F->pow_mpz(tv5, tv5, mp(s.c3));
    F->mul(tv5, tv5, tv2);
    F->mul(tv2, tv5, v);
    F->mul(tv3, tv5, u);
    F->mul(tv4, tv3, tv2);
    F->pow_mpz(tv5, tv4, mp(s.c5));
    int is_qr = F->is1(tv5) ? 1 : 0;
    set_const(c, c7, s.c7);
    F->mul(tv2, tv3, c7);
    F->mul(tv5, tv4, tv1);
    cmov(c, tv3, tv2, tv3, is_qr);
    cmov(c, tv4, tv5, tv4, is_qr);
    mpz_t e;
    mpz_init(e);
    for (unsigned long i = s.c1; i >= 2; i--) {
        mpz_set_ui(e, 1);
        mpz_mul_2exp(e, e, i - 2);
        F->pow_mpz(tv5, tv4, e);
        int e1 = F->is1(tv5) ? 1 : 0;
        F->mul(tv2, tv3, tv1);
        F->mul(tv1, tv1, tv1);
        F->mul(tv5, tv4, tv1);
        cmov(c, tv3, tv2, tv3, e1);
        cmov(c, tv4, tv5, tv4, e1);
    }
    mpz_clear(e);
    F->set(y, tv3);
    return is_qr;
}

// (x, y) = the simplified SWU map of u onto y^2 = x^3 + A*x + B, the
// suite's E' (E itself for P-256), in the straight-line form of the RFC.
// x and y may not be u.
void sswu(const ctx &c, element *x, element *y, element *u) {
    const suite &s = *c.s;
    field *F = c.F;
    scratch_element A(F), B(F), Z(F), tv1(F), tv2(F), tv3(F), tv4(F), tv5(F), tv6(F), y1(F), t(F);
    set_const(c, A, s.A);
    set_const(c, B, s.B);
    set_const(c, Z, s.Z);
    F->square(tv1, u);
    F->mul(tv1, Z, tv1);
    F->square(tv2, tv1);
    F->add(tv2, tv2, tv1);
    F->set1(t);
    F->add(tv3, tv2, t);
    F->mul(tv3, B, tv3);
    F->neg(t, tv2);
    cmov(c, tv4, Z, t, F->is0(tv2) ? 0 : 1);
    F->mul(tv4, A, tv4);
    F->square(tv2, tv3);
    F->square(tv6, tv4);
    F->mul(tv5, A, tv6);
    F->add(tv2, tv2, tv5);
    F->mul(tv2, tv2, tv3);
    F->mul(tv6, tv6, tv4);
    F->mul(tv5, B, tv6);
    F->add(tv2, tv2, tv5);
    F->mul(x, tv1, tv3);
    int is_gx1_square = sqrt_ratio(c, y1, tv2, tv6);
    F->mul(y, tv1, u);
    F->mul(y, y, y1);
    cmov(c, x, x, tv3, is_gx1_square);
    cmov(c, y, y, y1, is_gx1_square);
    int e1 = sgn0(c, u) == sgn0(c, y) ? 1 : 0;
    F->neg(t, y);
    cmov(c, y, t, y, e1);
    inv0(c, t, tv4);
    F->mul(x, x, t);
}

// r = k[0] + k[1]*x + ... + k[n-1]*x^(n-1), plus x^n when monic; r may not be x.
void poly(const ctx &c, element *r, const fconst *k, int n, element *x, bool monic) {
    field *F = c.F;
    scratch_element t(F);
    if (monic) {
        F->set1(r);
    } else {
        set_const(c, r, k[--n]);
    }
    for (int j = n - 1; j >= 0; j--) {
        F->mul(r, r, x);
        set_const(c, t, k[j]);
        F->add(r, r, t);
    }
}

// P = the suite's isogeny E' -> E at (x, y), O where a denominator vanishes.
// One inversion serves both: 1/x_den = y_den/(x_den*y_den) and vice versa.
void iso_map(const ctx &c, point *P, element *x, element *y) {
    const suite &s = *c.s;
    field *F = c.F;
    scratch_element xn(F), xd(F), yn(F), yd(F), t(F);
    poly(c, xn, s.iso[0], s.iso_len[0], x, false);
    poly(c, xd, s.iso[1], s.iso_len[1], x, true);
    poly(c, yn, s.iso[2], s.iso_len[2], x, false);
    poly(c, yd, s.iso[3], s.iso_len[3], x, true);
    F->mul(t, xd, yd);
    P->inf_flag = F->is0(t) ? 1 : 0;
    inv0(c, t, t);
    F->mul(xn, xn, yd);
    F->mul(&P->x, xn, t);
    F->mul(yn, yn, y);
    F->mul(yn, yn, xd);
    F->mul(&P->y, yn, t);
}

// P = map_to_curve(u): SSWU, then the isogeny where the suite has one.
void map_point(const ctx &c, point *P, element *u) {
    if (!h2c::slot_only() && h2c::limb_map(*c.s, c.E, P, &u, 1, false)) return;
    scratch_element x(c.F), y(c.F);
    sswu(c, x, y, u);
    if (c.s->iso_len[0]) {
        iso_map(c, P, x, y);
    } else {
        P->inf_flag = 0;
        c.F->set(&P->x, x);
        c.F->set(&P->y, y);
    }
}

// r = conj(a) in F_p(I); r may be a.
void conj(const ctx &c, element *r, element *a) {
    c.base->set(re(r), re(a));
    c.base->neg(im(r), im(a));
}

// psi(P) = (psi_x * conj x, psi_y * conj y), the untwist-Frobenius-twist
// endomorphism of the G2 curve; r may be p.
void psi(const ctx &c, point *r, point *p) {
    r->inf_flag = p->inf_flag;
    if (p->inf_flag) return;
    scratch_element k(c.F);
    conj(c, &r->x, &p->x);
    set_const(c, k, c.s->psi_x);
    c.F->mul(&r->x, &r->x, k);
    conj(c, &r->y, &p->y);
    set_const(c, k, c.s->psi_y);
    c.F->mul(&r->y, &r->y, k);
}

// psi2(P) = psi(psi(P)) = (psi2_x * x, -y); r may be p.
void psi2(const ctx &c, point *r, point *p) {
    r->inf_flag = p->inf_flag;
    if (p->inf_flag) return;
    scratch_element k(c.F);
    set_const(c, k, c.s->psi2_x);
    c.F->mul(&r->x, &p->x, k);
    c.F->neg(&r->y, &p->y);
}

// r = a - b; r may be a or b.
void point_sub(curve *E, point *r, point *a, point *b) {
    scratch_point n(E);
    E->neg(n, b);
    E->add(r, a, n);
}

// Q = h_eff * P by the psi method (Budroni-Pintore): with x the curve
// parameter, h_eff*P = [x^2 - x - 1]P + [x - 1]psi(P) + psi2(2P).
void clear_g2(const ctx &c, point *Q, point *P) {
    curve *E = c.E;
    mpz_ptr x = mp(c.s->bls_x);
    scratch_point t1(E), t2(E), t3(E);
    E->mul(t1, x, P);
    psi(c, t2, P);
    E->dbl(t3, P);
    psi2(c, t3, t3);
    point_sub(E, t3, t3, t2);
    E->add(t2, t1, t2);
    E->mul(t2, x, t2);
    E->add(t3, t3, t2);
    point_sub(E, t3, t3, t1);
    point_sub(E, Q, t3, P);
}

void clear_point(const ctx &c, point *Q, point *P) {
    if (!h2c::slot_only() && h2c::limb_clear(*c.s, c.E, Q, P)) return;
    if (c.s->kind == CURVE_GROUP_BLS12_381_G2) {
        clear_g2(c, Q, P);
    } else {
        c.E->mul(Q, mp(c.s->h_eff), P);
    }
}

// The uniform bytes of hash_to_field(msg, count): count * m * L of them.
// Two elements of F_p(I) fit on the stack; longer requests go to the heap.
struct field_bytes {
    unsigned char small[2 * 2 * 64];
    std::vector<unsigned char> large;
    unsigned char *bytes = small;
    int expand(const ctx &c, size_t count, const void *msg, size_t len, const void *dst, size_t dst_len) {
        const size_t n = count * static_cast<size_t>(c.s->m) * c.s->L;
        if (n > sizeof small) {
            large.resize(n);
            bytes = large.data();
        }
        return expand_message_xmd_sha256(bytes, n, msg, len, dst, dst_len);
    }
};

// u[0..count) = the field elements of the bytes, each of L bytes taken
// big-endian modulo p; every u[i] an element of c.F.
void elements_of(const ctx &c, element *u, size_t count, const unsigned char *bytes) {
    const suite &s = *c.s;
    const size_t m = static_cast<size_t>(s.m);
    mpz_t z;
    mpz_init(z);
    for (size_t i = 0; i < count; i++) {
        for (size_t j = 0; j < m; j++) {
            mpz_import(z, s.L, 1, 1, 1, 0, bytes + s.L * (j + i * m));
            mpz_mod(z, z, s.p);
            element *e = m == 1 ? &u[i] : j == 0 ? re(&u[i]) : im(&u[i]);
            e->field->set_mpz(e, z);
        }
    }
    mpz_clear(z);
}

// u[0..count) = hash_to_field(msg, count); every u[i] an element of c.F.
int field_elements(const ctx &c, element *u, size_t count, const void *msg, size_t len,
                   const void *dst, size_t dst_len) {
    field_bytes b;
    if (!b.expand(c, count, msg, len, dst, dst_len)) return 0;
    elements_of(c, u, count, b.bytes);
    return 1;
}

// The hash (two field elements, the sum of their maps) or the encoding (one).
int hash_or_encode(element *out, int count, const void *msg, size_t len, const void *dst,
                   size_t dst_len) {
    ctx c;
    if (!context_of(&c, out->field)) {
        out->field->set1(out);
        return 0;
    }
    field_bytes b;
    if (!b.expand(c, static_cast<size_t>(count), msg, len, dst, dst_len)) {
        out->field->set1(out);
        return 0;
    }
    point *P = point_of(out);
    if (!h2c::slot_only() && h2c::limb_hash_bytes(*c.s, c.E, P, b.bytes, count)) return 1;
    // u is an array of views of the two scratch elements, which own the data.
    scratch_element u0(c.F), u1(c.F);
    element u[2] = {u0.e, u1.e};
    elements_of(c, u, static_cast<size_t>(count), b.bytes);
    element *us[2] = {&u[0], &u[1]};
    if (!h2c::slot_only() && h2c::limb_map(*c.s, c.E, P, us, count, true)) return 1;
    map_point(c, P, &u[0]);
    if (count == 2) {
        scratch_point Q1(c.E);
        map_point(c, Q1, &u[1]);
        c.E->add(P, P, Q1);
    }
    clear_point(c, P, P);
    return 1;
}

}  // namespace

int hash_to_field(element *u, size_t count, field *G, const void *msg, size_t len,
                  const void *dst, size_t dst_len) {
    ctx c;
    if (!context_of(&c, G)) return 0;
    for (size_t i = 0; i < count; i++)
        if (u[i].field != c.F) return 0;
    return field_elements(c, u, count, msg, len, dst, dst_len);
}

int map_to_curve(element *out, element *u) {
    ctx c;
    if (!context_of(&c, out->field) || u->field != c.F) {
        out->field->set1(out);
        return 0;
    }
    map_point(c, point_of(out), u);
    return 1;
}

int clear_cofactor(element *out, element *in) {
    ctx c;
    if (!context_of(&c, out->field) || in->field != out->field) {
        out->field->set1(out);
        return 0;
    }
    clear_point(c, point_of(out), point_of(in));
    return 1;
}

int hash_to_curve(element *out, const void *msg, size_t len, const void *dst,
                  size_t dst_len) {
    return hash_or_encode(out, 2, msg, len, dst, dst_len);
}

int encode_to_curve(element *out, const void *msg, size_t len, const void *dst,
                    size_t dst_len) {
    return hash_or_encode(out, 1, msg, len, dst, dst_len);
}

}  // namespace vek
