// The Miller loop. Numerator and denominator are accumulated apart (f0, f1)
// so that the loop needs no division: a line l contributes l(N) to f0 and
// l(D) to f1, a vertical v of the recursion v(D) to f0 and v(N) to f1.
#include "miller.h"

using namespace vek;

namespace {

// The running state of one miller call that its line steps share.
struct miller_state {
    field *f;
    element *numx, *numy, *denomx, *denomy;
    element *a;  // the curve's coefficient of x
    element la, lb, lc, e0, e1;
};

// fn *= la*numx + lb*numy + lc; fd *= la*denomx + lb*denomy + lc.
void apply_line(miller_state *s, element *fn, element *fd) {
    field *f = s->f;
    f->mul(&s->e0, &s->la, s->numx);
    f->mul(&s->e1, &s->lb, s->numy);
    f->add(&s->e0, &s->e0, &s->e1);
    f->add(&s->e0, &s->e0, &s->lc);
    f->mul(fn, fn, &s->e0);
    f->mul(&s->e0, &s->la, s->denomx);
    f->mul(&s->e1, &s->lb, s->denomy);
    f->add(&s->e0, &s->e0, &s->e1);
    f->add(&s->e0, &s->e0, &s->lc);
    f->mul(fd, fd, &s->e0);
}

// fn *= numx - x; fd *= denomx - x. With (fn, fd) = (f1, f0) this divides
// by the vertical line instead of multiplying.
void apply_vertical(miller_state *s, element *fn, element *fd, element *x) {
    field *f = s->f;
    f->sub(&s->e0, s->numx, x);
    f->mul(fn, fn, &s->e0);
    f->sub(&s->e0, s->denomx, x);
    f->mul(fd, fd, &s->e0);
}

// The tangent at Z, taken from Z's coordinates whatever its inf_flag says;
// at y = 0 the tangent is vertical.
void do_tangent(miller_state *s, element *f0, element *f1, point *Z) {
    field *f = s->f;
    if (f->is0(&Z->y)) {
        apply_vertical(s, f0, f1, &Z->x);
        return;
    }
    // la = -(3x^2 + a), lb = 2y, lc = (3x^2 + a)x - 2y^2.
    f->square(&s->la, &Z->x);
    f->mul_si(&s->la, &s->la, 3);
    f->add(&s->la, &s->la, s->a);
    f->neg(&s->la, &s->la);
    f->add(&s->lb, &Z->y, &Z->y);
    f->mul(&s->e0, &s->lb, &Z->y);
    f->mul(&s->lc, &s->la, &Z->x);
    f->add(&s->lc, &s->lc, &s->e0);
    f->neg(&s->lc, &s->lc);
    apply_line(s, f0, f1);
}

}  // namespace

void miller(element *res, point *P, element *numx, element *numy, element *denomx,
            element *denomy, int n) {
    field *f = res->field;
    miller_state s;
    s.f = f;
    s.numx = numx;
    s.numy = numy;
    s.denomx = denomx;
    s.denomy = denomy;
    s.a = &static_cast<cc_curve_data *>(P->curve->data)->a;
    element_init(&s.la, f);
    element_init(&s.lb, f);
    element_init(&s.lc, f);
    element_init(&s.e0, f);
    element_init(&s.e1, f);
    element f0, f1;
    element_init(&f0, f);
    element_init(&f1, f);
    curve *c = P->curve;
    point Z;
    point_init(&Z, c);

    if (!P->inf_flag) {
        Z.inf_flag = 0;
        f->set(&Z.x, &P->x);
        f->set(&Z.y, &P->y);
    }
    f->set1(&f0);
    f->set1(&f1);

    mpz_t order;
    mpz_init(order);
    mpz_set_ui(order, static_cast<unsigned int>(n));
    long t = static_cast<long>(mpz_sizeinbase(order, 2));
    for (long m = t - 2; m >= 0; m--) {
        f->square(&f0, &f0);
        f->square(&f1, &f1);
        do_tangent(&s, &f0, &f1, &Z);
        c->dbl(&Z, &Z);
        // Doubling to O leaves Z.x in place: the vertical at the doubled point.
        apply_vertical(&s, &f1, &f0, &Z.x);
        if (!mpz_tstbit(order, m)) continue;
        if (f->cmp(&Z.x, &P->x)) {
            f->sub(&s.la, &Z.y, &P->y);
            f->sub(&s.lb, &P->x, &Z.x);
            f->mul(&s.lc, &Z.x, &P->y);
            f->mul(&s.e0, &Z.y, &P->x);
            f->sub(&s.lc, &s.lc, &s.e0);
            apply_line(&s, &f0, &f1);
        } else if (f->cmp(&Z.y, &P->y)) {
            apply_vertical(&s, &f0, &f1, &Z.x);
        } else {
            do_tangent(&s, &f0, &f1, &Z);
        }
        c->add(&Z, &Z, P);
        // At m = 0 the sum is n*P = O for a point of order n: its vertical is 1.
        if (m != 0) apply_vertical(&s, &f1, &f0, &Z.x);
    }
    mpz_clear(order);

    f->invert(&f1, &f1);
    f->mul(res, &f0, &f1);

    element_clear(&f0);
    element_clear(&f1);
    point_clear(&Z);
    element_clear(&s.la);
    element_clear(&s.lb);
    element_clear(&s.lc);
    element_clear(&s.e0);
    element_clear(&s.e1);
}
