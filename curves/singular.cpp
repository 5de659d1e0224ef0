// The nodal cubic y^2 = x^3 + x^2: its nonsingular points under the chord
// and tangent rule, a group isomorphic to F* via (y + x) / (y - x).
#include <gmp.h>

#include <vector>

#include "vek/curve.h"
#include "vek/field.h"

namespace vek {
namespace {

// x = 0 only at the node, which is no group element, so it is drawn again.
void sn_random(point *p) {
    field *f = p->curve->field;
    element t;
    element_init(&t, f);
    p->inf_flag = 0;
    for (;;) {
        f->random(&p->x);
        if (f->is0(&p->x)) continue;
        f->square(&t, &p->x);
        f->add(&t, &t, &p->x);
        f->mul(&t, &t, &p->x);
        if (f->is_sqr(&t)) break;
    }
    f->sqrt(&p->y, &t);
    element_clear(&t);
}

// r = 2p for p finite with y nonzero. The result is written last, so r may
// be p.
void sn_double_finite(point *r, point *p) {
    point_check_same("curve dbl_no_check", r, p);
    field *f = p->curve->field;
    element lambda, s, t;
    element_init(&lambda, f);
    element_init(&s, f);
    element_init(&t, f);
    // lambda = (3x^2 + 2x) / (2y)
    f->mul_si(&lambda, &p->x, 3);
    f->set_si(&s, 2);
    f->add(&lambda, &lambda, &s);
    f->mul(&lambda, &lambda, &p->x);
    f->add(&s, &p->y, &p->y);
    f->invert(&s, &s);
    f->mul(&lambda, &lambda, &s);
    // x3 = lambda^2 - 2x - 1; the 1 is the coefficient of x^2.
    f->add(&t, &p->x, &p->x);
    f->square(&s, &lambda);
    f->sub(&s, &s, &t);
    f->set_si(&t, 1);
    f->sub(&s, &s, &t);
    // y3 = lambda (x - x3) - y
    f->sub(&t, &p->x, &s);
    f->mul(&t, &t, &lambda);
    f->sub(&t, &t, &p->y);
    f->set(&r->x, &s);
    f->set(&r->y, &t);
    r->inf_flag = 0;
    element_clear(&lambda);
    element_clear(&s);
    element_clear(&t);
}

void sn_double(point *r, point *p) {
    point_check_same("curve dbl", r, p);
    if (p->inf_flag || p->y.field->is0(&p->y)) {
        r->inf_flag = 1;
        return;
    }
    sn_double_finite(r, p);
}

void copy_finite(point *r, point *p) {
    r->inf_flag = 0;
    r->x.field->set(&r->x, &p->x);
    r->y.field->set(&r->y, &p->y);
}

// r may be a or b.
void sn_add(point *r, point *a, point *b) {
    point_check_same("curve add", r, a, b);
    if (a->inf_flag) {
        if (b->inf_flag) {
            r->inf_flag = 1;
        } else {
            copy_finite(r, b);
        }
        return;
    }
    if (b->inf_flag) {
        copy_finite(r, a);
        return;
    }
    field *f = a->curve->field;
    if (f->cmp(&a->x, &b->x) == 0) {
        if (f->cmp(&a->y, &b->y) != 0 || f->is0(&a->y)) {
            r->inf_flag = 1;
        } else {
            sn_double_finite(r, a);
        }
        return;
    }
    element lambda, s, t;
    element_init(&lambda, f);
    element_init(&s, f);
    element_init(&t, f);
    // lambda = (y2 - y1) / (x2 - x1)
    f->sub(&s, &b->x, &a->x);
    f->invert(&s, &s);
    f->sub(&lambda, &b->y, &a->y);
    f->mul(&lambda, &lambda, &s);
    // x3 = lambda^2 - x1 - x2 - 1
    f->square(&s, &lambda);
    f->sub(&s, &s, &a->x);
    f->sub(&s, &s, &b->x);
    f->set1(&t);
    f->sub(&s, &s, &t);
    // y3 = lambda (x1 - x3) - y1
    f->sub(&t, &a->x, &s);
    f->mul(&t, &t, &lambda);
    f->sub(&t, &t, &a->y);
    f->set(&r->x, &s);
    f->set(&r->y, &t);
    r->inf_flag = 0;
    element_clear(&lambda);
    element_clear(&s);
    element_clear(&t);
}

// t = x^3 + x^2, the right-hand side at x; t must not be x.
void sn_rhs(element *t, element *x) {
    field *f = x->field;
    f->square(t, x);
    f->mul(t, t, x);
    element x2;
    element_init(&x2, f);
    f->square(&x2, x);
    f->add(t, t, &x2);
    element_clear(&x2);
}

// As cc_from_x: y is what sqrt makes of x^3 + x^2, and x = 0 gives the
// node (0, 0), which is no group element. x may be p's own x or y.
void sn_from_x(point *p, element *x) {
    field *f = p->curve->field;
    element t;
    element_init(&t, f);
    sn_rhs(&t, x);
    p->inf_flag = 0;
    f->set(&p->x, x);
    f->sqrt(&p->y, &t);
    element_clear(&t);
}

// As cc_from_hash: the first byte is stepped until the hashed x is a
// nonzero x with a point; len <= 0 hashes the single byte 0.
void sn_from_hash(point *p, int len, const void *data) {
    field *f = p->curve->field;
    std::vector<unsigned char> buf(1, 0);
    if (len > 0) {
        const unsigned char *bytes = static_cast<const unsigned char *>(data);
        buf.assign(bytes, bytes + len);
    }
    int n = static_cast<int>(buf.size());
    element t;
    element_init(&t, f);
    p->inf_flag = 0;
    for (;;) {
        f->from_hash(&p->x, n, buf.data());
        sn_rhs(&t, &p->x);
        if (!f->is0(&p->x) && f->is_sqr(&t)) break;
        buf[0] = static_cast<unsigned char>(buf[0] + 1);
    }
    f->sqrt(&p->y, &t);
    element_clear(&t);
}

// The curve owns no data.
void sn_clear(curve *) {}

}  // namespace

void curve_init_singular_with_node(curve *c, field *F) {
    c->field = F;
    c->random = sn_random;
    c->from_x = sn_from_x;
    c->from_hash = sn_from_hash;
    c->neg = cc_neg;
    c->add = sn_add;
    c->dbl_no_check = sn_double_finite;
    c->dbl = sn_double;
    c->mul = cc_mul;
    c->cmp = cc_cmp;
    c->curve_clear = sn_clear;
    c->data = nullptr;
    c->kind = CURVE_KIND_SINGULAR_NODE;
}

void sn_point_to_field(element *e, point *p) {
    field *f = e->field;
    if (p->inf_flag) {
        f->set1(e);
        return;
    }
    element u, v;
    element_init(&u, f);
    element_init(&v, f);
    f->add(&u, &p->y, &p->x);
    f->sub(&v, &p->y, &p->x);
    f->invert(&v, &v);
    f->mul(e, &u, &v);
    element_clear(&u);
    element_clear(&v);
}

// x = 4e / (e - 1)^2, y = 4e (e + 1) / (e - 1)^3.
void sn_field_to_point(point *p, element *e) {
    field *f = e->field;
    if (f->is1(e)) {
        p->inf_flag = 1;
        return;
    }
    element u, v, w;
    element_init(&u, f);
    element_init(&v, f);
    element_init(&w, f);
    f->set1(&v);
    f->sub(&u, e, &v);
    f->invert(&u, &u);
    f->mul_si(&w, e, 4);
    f->add(&p->y, e, &v);
    f->mul(&v, &u, &u);
    f->mul(&p->x, &v, &w);
    f->mul(&p->y, &p->y, &w);
    f->mul(&p->y, &p->y, &u);
    f->mul(&p->y, &p->y, &v);
    p->inf_flag = 0;
    element_clear(&u);
    element_clear(&v);
    element_clear(&w);
}

}  // namespace vek
