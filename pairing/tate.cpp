// The reduced Tate pairing on any curve y^2 = x^3 + a*x + b of the library,
// by Miller's algorithm in affine coordinates over the curve's own field.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <gmp.h>

#include "../internal/point_checks.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/pairing.h"

namespace vek {
namespace {

[[noreturn]] void tate_fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("tate_pairing: ", stderr);
    gmp_vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

cc_curve_data *cc_data(curve *c) { return static_cast<cc_curve_data *>(c->data); }

// The Miller loop evaluates f = prod(lines) / prod(verticals) at N = Q + S
// and D = S. num = prod l(N) * prod v(D) and den = prod l(D) * prod v(N), so
// f(N) / f(D) = num / den with a single inversion at the end.
struct miller_state {
    field *f;
    element *a;  // the curve's coefficient a
    point *N;
    point *D;
    element num, den;
    element la, lb, lc, e0, e1;  // the line la*x + lb*y + lc and scratch
};

void miller_state_init(miller_state *m, curve *c, point *N, point *D) {
    m->f = c->field;
    m->a = &cc_data(c)->a;
    m->N = N;
    m->D = D;
    element *all[] = {&m->num, &m->den, &m->la, &m->lb, &m->lc, &m->e0, &m->e1};
    for (element *e : all) element_init(e, m->f);
}

void miller_state_clear(miller_state *m) {
    element *all[] = {&m->num, &m->den, &m->la, &m->lb, &m->lc, &m->e0, &m->e1};
    for (element *e : all) element_clear(e);
}

// acc = acc * (la*p.x + lb*p.y + lc).
void mul_by_line_at(miller_state *m, element *acc, point *p) {
    field *f = m->f;
    f->mul(&m->e0, &m->la, &p->x);
    f->mul(&m->e1, &m->lb, &p->y);
    f->add(&m->e0, &m->e0, &m->e1);
    f->add(&m->e0, &m->e0, &m->lc);
    f->mul(acc, acc, &m->e0);
}

void apply_line(miller_state *m) {
    mul_by_line_at(m, &m->num, m->N);
    mul_by_line_at(m, &m->den, m->D);
}

// A line of the recursion that happens to be vertical, x - c: into f's numerator.
void apply_vertical_line(miller_state *m, element *c) {
    field *f = m->f;
    f->sub(&m->e0, &m->N->x, c);
    f->mul(&m->num, &m->num, &m->e0);
    f->sub(&m->e0, &m->D->x, c);
    f->mul(&m->den, &m->den, &m->e0);
}

// The vertical x - c through a new running point: into f's denominator.
void divide_by_vertical(miller_state *m, element *c) {
    field *f = m->f;
    f->sub(&m->e0, &m->D->x, c);
    f->mul(&m->num, &m->num, &m->e0);
    f->sub(&m->e0, &m->N->x, c);
    f->mul(&m->den, &m->den, &m->e0);
}

// f = f * l_{T,T} / v_{2T} and T = 2T. The tangent at a point of order 2 is
// the vertical x - T.x, and v_O = 1.
void tangent_step(miller_state *m, point *T) {
    field *f = m->f;
    if (T->inf_flag) return;
    if (f->is0(&T->y)) {
        apply_vertical_line(m, &T->x);
        T->inf_flag = 1;
        return;
    }
    // la = -(3x^2 + a), lb = 2y, lc = (3x^2 + a)x - 2y^2: zero at T, slope
    // (3x^2 + a) / 2y.
    f->square(&m->la, &T->x);
    f->add(&m->e0, &m->la, &m->la);
    f->add(&m->la, &m->la, &m->e0);
    f->add(&m->la, &m->la, m->a);
    f->neg(&m->la, &m->la);
    f->add(&m->lb, &T->y, &T->y);
    f->mul(&m->e0, &m->lb, &T->y);
    f->mul(&m->lc, &m->la, &T->x);
    f->add(&m->lc, &m->lc, &m->e0);
    f->neg(&m->lc, &m->lc);
    apply_line(m);
    T->curve->dbl(T, T);
    divide_by_vertical(m, &T->x);
}

// f = f * l_{T,P} / v_{T+P} and T = T + P, for P finite.
void chord_step(miller_state *m, point *T, point *P) {
    field *f = m->f;
    if (T->inf_flag) {
        // The line through O and P is the vertical at P, and so is v_P.
        T->curve->add(T, T, P);
        return;
    }
    if (f->cmp(&T->x, &P->x)) {
        f->sub(&m->la, &T->y, &P->y);
        f->sub(&m->lb, &P->x, &T->x);
        f->mul(&m->lc, &T->x, &P->y);
        f->mul(&m->e0, &T->y, &P->x);
        f->sub(&m->lc, &m->lc, &m->e0);
        apply_line(m);
        T->curve->add(T, T, P);
        divide_by_vertical(m, &T->x);
    } else if (f->cmp(&T->y, &P->y)) {
        apply_vertical_line(m, &P->x);
        T->inf_flag = 1;
    } else {
        tangent_step(m, T);
    }
}

// The Miller loop of order r for P at the current N and D; T ends as r*P.
void miller_loop(miller_state *m, point *T, point *P, mpz_t r) {
    field *f = m->f;
    f->set1(&m->num);
    f->set1(&m->den);
    T->inf_flag = 0;
    f->set(&T->x, &P->x);
    f->set(&T->y, &P->y);
    for (long i = static_cast<long>(mpz_sizeinbase(r, 2)) - 2; i >= 0; i--) {
        f->square(&m->num, &m->num);
        f->square(&m->den, &m->den);
        tangent_step(m, T);
        if (mpz_tstbit(r, static_cast<mp_bitcnt_t>(i))) chord_step(m, T, P);
    }
}

// The candidates for the auxiliary point: first points hashed from fixed
// bytes and their negatives, then random points. Returns false when the
// candidates are exhausted.
constexpr int HASHED_CANDIDATES = 64;
constexpr int RANDOM_CANDIDATES = 64;

bool auxiliary_point(point *S, int k) {
    curve *c = S->curve;
    if (k < HASHED_CANDIDATES) {
        unsigned char bytes[] = {'t', 'a', 't', 'e', ' ', 'S', static_cast<unsigned char>(k / 2)};
        c->from_hash(S, static_cast<int>(sizeof bytes), bytes);
        if (k % 2) c->neg(S, S);
        return true;
    }
    if (k < HASHED_CANDIDATES + RANDOM_CANDIDATES) {
        c->random(S);
        return true;
    }
    return false;
}

}  // namespace

void tate_pairing(element *res, point *P, point *Q, mpz_t r) {
    curve *c = P->curve;
    if (Q->curve != c) tate_fail("P and Q lie on different curves");
    if (!curve_is_cc(c)) tate_fail("the curve was not built by curve_init_cc_ab or its relatives");
    field *f = c->field;
    if (res->field != f) tate_fail("res is not an element of the curve's coordinate field");
    if (mpz_sgn(r) <= 0) tate_fail("r = %Zd is not positive", r);

    mpz_t e;
    mpz_init(e);
    mpz_sub_ui(e, f->order, 1);
    if (!mpz_divisible_p(e, r)) tate_fail("r = %Zd does not divide |F| - 1 = %Zd", r, e);
    mpz_divexact(e, e, r);

    if (!point_checks::on_curve(P)) tate_fail("P is not a point of its curve");
    if (!point_checks::on_curve(Q)) tate_fail("Q is not a point of its curve");
    if (P->inf_flag || Q->inf_flag) {
        // The Miller loop checks the order of P; without it, multiply.
        if (!P->inf_flag && !point_checks::has_order_dividing(P, r))
            tate_fail("r*P is not O, so P does not have order r = %Zd", r);
        f->set1(res);
        mpz_clear(e);
        return;
    }

    point T, S, N;  // the running point, the auxiliary point and N = Q + S
    point_init(&T, c);
    point_init(&S, c);
    point_init(&N, c);
    miller_state m;
    miller_state_init(&m, c, &N, &S);
    // An S for which a line or vertical vanishes at N or D leaves a zero
    // factor in num or den; such an S is replaced by the next candidate.
    for (int k = 0;; k++) {
        if (!auxiliary_point(&S, k)) tate_fail("no auxiliary point S keeps the Miller lines nonzero");
        if (!point_checks::on_curve(&S)) continue;  // a root the field's sqrt got wrong
        c->add(&N, Q, &S);
        if (N.inf_flag) continue;
        miller_loop(&m, &T, P, r);
        if (!T.inf_flag) tate_fail("r*P is not O, so P does not have order r = %Zd", r);
        if (!f->is0(&m.num) && !f->is0(&m.den)) break;
    }
    f->invert(&m.den, &m.den);
    f->mul(res, &m.num, &m.den);
    f->pow_mpz(res, res, e);

    miller_state_clear(&m);
    point_clear(&T);
    point_clear(&S);
    point_clear(&N);
    mpz_clear(e);
}

}  // namespace vek
