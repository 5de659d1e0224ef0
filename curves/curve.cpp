// Short Weierstrass curves y^2 = x^3 + a*x + b in affine coordinates, over
// any field, and the ways to build and map them.
#include "vek/curve.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../internal/jacobian.h"

namespace vek {

namespace {

cc_curve_data *cc_data(curve *c) { return static_cast<cc_curve_data *>(c->data); }

// t = x^3 + a*x + b in Horner form.
void cc_rhs(element *t, curve *c, element *x) {
    field *f = c->field;
    cc_curve_data *cd = cc_data(c);
    f->square(t, x);
    f->add(t, t, &cd->a);
    f->mul(t, t, x);
    f->add(t, t, &cd->b);
}

// r = (x, y) for finite values.
void cc_set_xy(point *r, element *x, element *y) {
    field *f = r->curve->field;
    r->inf_flag = 0;
    f->set(&r->x, x);
    f->set(&r->y, y);
}

// The doubling shared by both dbl_no_check variants; a may be null for a = 0.
void cc_double_with(point *r, point *p, element *a) {
    field *f = p->curve->field;
    element lambda, s, t;
    element_init(&lambda, f);
    element_init(&s, f);
    element_init(&t, f);

    f->square(&lambda, &p->x);
    f->mul_si(&lambda, &lambda, 3);
    if (a) f->add(&lambda, &lambda, a);
    f->add(&s, &p->y, &p->y);
    f->invert(&s, &s);
    f->mul(&lambda, &lambda, &s);

    f->add(&t, &p->x, &p->x);
    f->square(&s, &lambda);
    f->sub(&s, &s, &t);

    f->sub(&t, &p->x, &s);
    f->mul(&t, &t, &lambda);
    f->sub(&t, &t, &p->y);

    // p is read for the last time above, so r may be p.
    cc_set_xy(r, &s, &t);

    element_clear(&lambda);
    element_clear(&s);
    element_clear(&t);
}

}  // namespace

void cc_from_x(point *p, element *x) {
    curve *c = p->curve;
    element t;
    element_init(&t, c->field);
    p->inf_flag = 0;
    cc_rhs(&t, c, x);
    // x is copied before y is written, so x may be p's own x or y.
    c->field->set(&p->x, x);
    c->field->sqrt(&p->y, &t);
    element_clear(&t);
}

void cc_random(point *p) {
    curve *c = p->curve;
    element t;
    element_init(&t, c->field);
    p->inf_flag = 0;
    do {
        c->field->random(&p->x);
        cc_rhs(&t, c, &p->x);
    } while (!t.field->is_sqr(&t));
    c->field->sqrt(&p->y, &t);
    element_clear(&t);
}

// len <= 0 hashes the single byte 0, so that the buffer is never empty and
// the first byte always exists to be stepped.
void cc_from_hash(point *p, int len, const void *data) {
    curve *c = p->curve;
    std::vector<unsigned char> buf(1, 0);
    if (len > 0) {
        const unsigned char *bytes = static_cast<const unsigned char *>(data);
        buf.assign(bytes, bytes + len);
    }
    int n = static_cast<int>(buf.size());
    element t;
    element_init(&t, c->field);
    p->inf_flag = 0;
    for (;;) {
        c->field->from_hash(&p->x, n, buf.data());
        cc_rhs(&t, c, &p->x);
        if (t.field->is_sqr(&t)) break;
        buf[0] = static_cast<unsigned char>(buf[0] + 1);
    }
    c->field->sqrt(&p->y, &t);
    element_clear(&t);
}

void point_mismatch(const char *op) {
    std::fprintf(stderr, "%s: the points lie on different curves\n", op);
    std::fflush(stderr);
    std::abort();
}

void cc_neg(point *r, point *p) {
    point_check_same("curve neg", r, p);
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    field *f = r->curve->field;
    cc_set_xy(r, &p->x, &p->y);
    f->neg(&r->y, &r->y);
}

void cc_double_no_check(point *r, point *p) {
    point_check_same("curve dbl_no_check", r, p);
    cc_double_with(r, p, &cc_data(p->curve)->a);
}

void cc_double_no_check_ais0(point *r, point *p) {
    point_check_same("curve dbl_no_check", r, p);
    cc_double_with(r, p, nullptr);
}

void cc_double(point *r, point *p) {
    point_check_same("curve dbl", r, p);
    if (p->inf_flag || p->y.field->is0(&p->y)) {
        r->inf_flag = 1;
        return;
    }
    r->curve->dbl_no_check(r, p);
}

void cc_add(point *r, point *a, point *b) {
    point_check_same("curve add", r, a, b);
    if (a->inf_flag) {
        if (b->inf_flag)
            r->inf_flag = 1;
        else
            cc_set_xy(r, &b->x, &b->y);
        return;
    }
    if (b->inf_flag) {
        cc_set_xy(r, &a->x, &a->y);
        return;
    }
    field *f = r->curve->field;
    if (!f->cmp(&a->x, &b->x)) {
        if (f->cmp(&a->y, &b->y) || f->is0(&a->y))
            r->inf_flag = 1;
        else
            r->curve->dbl_no_check(r, a);
        return;
    }

    element lambda, s, t;
    element_init(&lambda, f);
    element_init(&s, f);
    element_init(&t, f);
    f->sub(&s, &b->x, &a->x);
    f->invert(&s, &s);
    f->sub(&lambda, &b->y, &a->y);
    f->mul(&lambda, &lambda, &s);
    f->square(&s, &lambda);
    f->sub(&s, &s, &a->x);
    f->sub(&s, &s, &b->x);
    f->sub(&t, &a->x, &s);
    f->mul(&t, &t, &lambda);
    f->sub(&t, &t, &a->y);
    cc_set_xy(r, &s, &t);
    element_clear(&lambda);
    element_clear(&s);
    element_clear(&t);
}

namespace {

// Double-and-add from the top bit through the curve's own slots, for curve
// kinds that install cc_mul with point operations of their own; a negative
// n runs on -p, obtained through the curve's neg slot.
void slot_mul(point *r, mpz_t n, point *p) {
    curve *c = r->curve;
    point acc, base;
    point_init(&acc, c);
    point_init(&base, c);
    point *q = p;
    if (mpz_sgn(n) < 0) {
        c->neg(&base, p);
        q = &base;
    }
    mpz_t m;
    mpz_init(m);
    mpz_abs(m, n);
    if (mpz_sgn(m)) {
        for (long i = static_cast<long>(mpz_sizeinbase(m, 2)) - 1; i >= 0; i--) {
            c->dbl(&acc, &acc);
            if (mpz_tstbit(m, i)) c->add(&acc, &acc, q);
        }
    }
    if (acc.inf_flag)
        r->inf_flag = 1;
    else
        cc_set_xy(r, &acc.x, &acc.y);
    mpz_clear(m);
    point_clear(&acc);
    point_clear(&base);
}

}  // namespace

// The affine operations of this file run in Jacobian coordinates with
// signed windows and one inversion; the result is the same affine point.
void cc_mul(point *r, mpz_t n, point *p) {
    point_check_same("curve mul", r, p);
    if (jac_serves(r->curve))
        jac_mul(r, n, p);
    else
        slot_mul(r, n, p);
}

int cc_cmp(point *a, point *b) {
    point_check_same("curve cmp", a, b);
    if (a->inf_flag || b->inf_flag) return a->inf_flag && b->inf_flag ? 0 : 1;
    field *f = a->curve->field;
    if (f->cmp(&a->x, &b->x)) return 1;
    return f->cmp(&a->y, &b->y) ? 1 : 0;
}

void cc_clear(curve *c) {
    cc_curve_data *cd = cc_data(c);
    element_clear(&cd->a);
    element_clear(&cd->b);
    delete cd;
}

void curve_init_cc_ab(curve *c, element *a, element *b) {
    element_check_same("curve_init_cc_ab", a, b);
    const bool a_zero = a->field->is0(a);
    c->field = a->field;
    c->random = cc_random;
    c->from_x = cc_from_x;
    c->from_hash = cc_from_hash;
    c->neg = cc_neg;
    c->dbl_no_check = a_zero ? cc_double_no_check_ais0 : cc_double_no_check;
    c->dbl = cc_double;
    c->add = cc_add;
    c->mul = cc_mul;
    c->cmp = cc_cmp;
    cc_curve_data *cd = new cc_curve_data;
    c->curve_clear = cc_clear;
    c->data = cd;
    c->kind = a_zero ? CURVE_KIND_CC_A0 : CURVE_KIND_CC;
    element_init(&cd->a, c->field);
    element_init(&cd->b, c->field);
    c->field->set(&cd->a, a);
    c->field->set(&cd->b, b);
}

// The one place that reads slots to tell a kind. The fast paths and the
// pairings stand in for the operation slots, so a short Weierstrass curve
// keeps its kind only while those are the ones curve_init_cc_ab installs: a
// caller that replaces one (on the record or on a copy) has its slot run,
// as before kinds. A record filled by hand (kind 0) from this file's
// functions is the curve curve_init_cc_ab would have built; so is one whose
// kind holds no value of curve_kind (a record not zeroed).
int curve_kind_of(const curve *c) {
    const int k = c->kind;
    if (k == CURVE_KIND_SINGULAR_NODE) return k;
    const bool built = k == CURVE_KIND_CC || k == CURVE_KIND_CC_A0;
    if (!c->data || c->add != cc_add || c->dbl != cc_double || c->neg != cc_neg) return CURVE_KIND_UNKNOWN;
    if (!built && c->curve_clear != cc_clear) return CURVE_KIND_UNKNOWN;
    if (c->dbl_no_check == cc_double_no_check_ais0) return CURVE_KIND_CC_A0;
    return c->dbl_no_check == cc_double_no_check ? CURVE_KIND_CC : CURVE_KIND_UNKNOWN;
}

int curve_is_cc(const curve *c) {
    const int k = curve_kind_of(c);
    return k == CURVE_KIND_CC || k == CURVE_KIND_CC_A0;
}

int point_out_str(FILE *stream, int base, point *p) {
    if (p->inf_flag) return fputc('O', stream) == EOF ? 0 : 1;
    size_t count_x = p->x.field->out_str(stream, base, &p->x);
    if (!count_x) return 0;
    if (fputc(' ', stream) == EOF) return 0;
    size_t count_y = p->y.field->out_str(stream, base, &p->y);
    if (!count_y) return 0;
    return static_cast<int>(count_x + count_y + 1);
}

void curve_init_b(curve *c, element *b) {
    element t;
    element_init(&t, b->field);
    curve_init_cc_ab(c, &t, b);
    element_clear(&t);
}

// a = 3k, b = 2k with k = j/(1728 - j): then 4a^3/(4a^3 + 27b^2) = j/1728.
void curve_init_cc_j(curve *c, element *j) {
    field *f = j->field;
    element t1, t2;
    element_init(&t1, f);
    element_init(&t2, f);
    f->set_si(&t1, 1728);
    f->sub(&t1, &t1, j);
    f->invert(&t1, &t1);
    f->mul(&t1, &t1, j);
    f->add(&t2, &t1, &t1);
    f->add(&t1, &t1, &t2);
    curve_init_cc_ab(c, &t1, &t2);
    element_clear(&t1);
    element_clear(&t2);
}

void twist_curve(curve *c) {
    field *f = c->field;
    cc_curve_data *cd = cc_data(c);
    element *d = field_get_nqr(f);
    f->mul(&cd->a, &cd->a, d);
    f->mul(&cd->a, &cd->a, d);
    f->mul(&cd->b, &cd->b, d);
    f->mul(&cd->b, &cd->b, d);
    f->mul(&cd->b, &cd->b, d);
}

void cc_init_map_curve(curve *cnew, curve *c, field *f, element_map_fn map) {
    cnew->field = f;
    cnew->random = c->random;
    cnew->from_x = c->from_x;
    cnew->from_hash = c->from_hash;
    cnew->neg = c->neg;
    cnew->add = c->add;
    cnew->dbl_no_check = c->dbl_no_check;
    cnew->dbl = c->dbl;
    cnew->mul = c->mul;
    cnew->cmp = c->cmp;
    cnew->curve_clear = c->curve_clear;
    cc_curve_data *cd = new cc_curve_data;
    cnew->data = cd;
    cnew->kind = curve_kind_of(c);
    element_init(&cd->a, f);
    element_init(&cd->b, f);
    map(&cd->a, &cc_data(c)->a);
    map(&cd->b, &cc_data(c)->b);
}

void point_map(point *r, element_map_fn map, point *p) {
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    map(&r->x, &p->x);
    map(&r->y, &p->y);
    r->inf_flag = 0;
}

void cc_frobenius(point *r, point *p, mpz_t q) {
    point_check_same("cc_frobenius", r, p);
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    field *f = r->curve->field;
    r->inf_flag = 0;
    f->pow_mpz(&r->x, &p->x, q);
    f->pow_mpz(&r->y, &p->y, q);
}

// t_i = t*t_(i-1) - q*t_(i-2), t_0 = 2, t_1 = t; res is written last, so it
// may be q or t.
void compute_trace_n(mpz_t res, mpz_t q, mpz_t t, int n) {
    mpz_t t0, t1, t2, u;
    mpz_init(t0);
    mpz_init(t1);
    mpz_init(t2);
    mpz_init(u);
    mpz_set_ui(t2, 2);
    mpz_set(t1, t);
    for (int i = 2; i <= n; i++) {
        mpz_mul(t0, t, t1);
        mpz_mul(u, q, t2);
        mpz_sub(t0, t0, u);
        mpz_set(t2, t1);
        mpz_set(t1, t0);
    }
    mpz_set(res, t1);
    mpz_clear(t0);
    mpz_clear(t1);
    mpz_clear(t2);
    mpz_clear(u);
}

}  // namespace vek
