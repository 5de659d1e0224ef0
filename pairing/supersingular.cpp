// The symmetric pairing on y^2 = x^3 + x over F_q, q = 3 mod 4, through the
// distortion map (x, y) -> (-x, i*y) into the curve over F_q(i).
//
// The fast path keeps the running point in Jacobian coordinates, so the
// Miller loop never inverts. phi(Q) has its abscissa in F_q, so every
// vertical line takes a value in F_q* there and the factor q - 1 of the
// final exponent sends it to 1: verticals are left out, and so is every
// other factor in F_q* by which a line is scaled. Values of F_q(i) are kept
// as pairs of base elements in scratch prepared once per call.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <gmp.h>

#include "../internal/point_checks.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/pairing.h"

namespace vek {
namespace {

[[noreturn]] void fail(const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "%s: ", function);
    gmp_vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

cc_curve_data *cc_data(curve *c) { return static_cast<cc_curve_data *>(c->data); }

fq_element_data *pair_of(element *e) { return static_cast<fq_element_data *>(e->data); }

// Whether K is F_q(i) over base: an extension kept over base, of order
// q^2, in which (0, 1)^2 = -1.
bool is_fi_over(field *K, field *base) {
    if (field_quadratic_base(K) != base) return false;
    mpz_t q2;
    mpz_init(q2);
    mpz_mul(q2, base->order, base->order);
    bool ok = !mpz_cmp(K->order, q2);
    mpz_clear(q2);
    if (!ok) return false;
    element i, minus1;
    element_init(&i, K);
    element_init(&minus1, K);
    K->set0(&i);
    base->set1(&pair_of(&i)->y);
    K->square(&i, &i);
    K->set_si(&minus1, -1);
    ok = !K->cmp(&i, &minus1);
    element_clear(&i);
    element_clear(&minus1);
    return ok;
}

// Whether c is y^2 = x^3 + x built by curve_init_cc_ab or a relative.
bool is_supersingular_curve(curve *c) {
    if (!curve_is_cc(c)) return false;
    field *f = c->field;
    return f->is1(&cc_data(c)->a) && f->is0(&cc_data(c)->b);
}

// Everything the fast pairing computes with, prepared once per call.
struct ss_work {
    field *f;
    // The running point T = (X/Z^2, Y/Z^3), ZZ = Z^2; Z = 0 stands for O.
    element X, Y, Z, ZZ;
    // The Miller value f = fx + fy*i and a line's value l = lx + ly*i.
    element fx, fy, lx, ly;
    // P = (xp, yp) and -yp; phi(Q) = (-xq, i*yq); xqp = xq + xp.
    element *xp, *yp;
    element nyp;
    element *xq, *yq;
    element xqp;
    element t[8];
};

// Every element of w, for preparing and releasing them together.
constexpr int WORK_ELEMENTS = 18;
void work_elements(ss_work *w, element **all) {
    element *named[] = {&w->X, &w->Y, &w->Z, &w->ZZ, &w->fx, &w->fy, &w->lx, &w->ly, &w->nyp, &w->xqp};
    int n = 0;
    for (element *e : named) all[n++] = e;
    for (element &e : w->t) all[n++] = &e;
}

void ss_work_init(ss_work *w, point *P, point *Q) {
    field *f = P->curve->field;
    w->f = f;
    element *all[WORK_ELEMENTS];
    work_elements(w, all);
    for (element *e : all) element_init(e, f);
    w->xp = &P->x;
    w->yp = &P->y;
    f->neg(&w->nyp, &P->y);
    w->xq = &Q->x;
    w->yq = &Q->y;
    f->add(&w->xqp, &Q->x, &P->x);
}

void ss_work_clear(ss_work *w) {
    element *all[WORK_ELEMENTS];
    work_elements(w, all);
    for (element *e : all) element_clear(e);
}

// f = f^2, with (a + b)(a - b) and 2ab.
void f_square(ss_work *w) {
    field *f = w->f;
    element *t = w->t;
    f->add(&t[0], &w->fx, &w->fy);
    f->sub(&t[1], &w->fx, &w->fy);
    f->mul(&t[2], &w->fx, &w->fy);
    f->mul(&w->fx, &t[0], &t[1]);
    f->add(&w->fy, &t[2], &t[2]);
}

// f = f * l by three base products.
void f_mul_line(ss_work *w) {
    field *f = w->f;
    element *t = w->t;
    f->mul(&t[0], &w->fx, &w->lx);
    f->mul(&t[1], &w->fy, &w->ly);
    f->add(&t[2], &w->fx, &w->fy);
    f->add(&t[3], &w->lx, &w->ly);
    f->mul(&t[2], &t[2], &t[3]);
    f->sub(&w->fx, &t[0], &t[1]);
    f->sub(&t[2], &t[2], &t[0]);
    f->sub(&w->fy, &t[2], &t[1]);
}

// f = f * l_{T,T} and T = 2T, for T finite.
void tangent_step(ss_work *w) {
    field *f = w->f;
    element *t = w->t;
    if (f->is0(&w->Y)) {
        // The tangent is vertical and 2T = O.
        f->set0(&w->Z);
        return;
    }
    f->square(&t[0], &w->X);    // A = X^2
    f->square(&t[1], &w->Y);    // B = Y^2
    f->square(&t[2], &t[1]);    // C = B^2
    f->square(&t[3], &w->ZZ);  // Z^4
    f->add(&t[4], &t[0], &t[0]);
    f->add(&t[4], &t[4], &t[0]);
    f->add(&t[4], &t[4], &t[3]);  // M = 3X^2 + Z^4, the slope is M / 2YZ

    // The tangent times 2YZ * Z^2 is 2YZ^3*y - 2Y^2 - M*(Z^2*x - X); at
    // (-xq, i*yq) its real part is M*(Z^2*xq + X) - 2B and its imaginary
    // part 2YZ * Z^2 * yq.
    f->mul(&t[5], &w->ZZ, w->xq);
    f->add(&t[5], &t[5], &w->X);
    f->mul(&w->lx, &t[4], &t[5]);
    f->add(&t[6], &t[1], &t[1]);
    f->sub(&w->lx, &w->lx, &t[6]);
    f->mul(&t[7], &w->Y, &w->Z);
    f->add(&t[7], &t[7], &t[7]);  // Z3 = 2YZ
    f->mul(&w->ly, &t[7], &w->ZZ);
    f->mul(&w->ly, &w->ly, w->yq);

    f->mul(&t[5], &w->X, &t[1]);
    f->add(&t[5], &t[5], &t[5]);
    f->add(&t[5], &t[5], &t[5]);  // D = 4XB
    f->square(&w->X, &t[4]);
    f->add(&t[6], &t[5], &t[5]);
    f->sub(&w->X, &w->X, &t[6]);  // X3 = M^2 - 2D
    f->sub(&t[5], &t[5], &w->X);
    f->mul(&t[5], &t[4], &t[5]);
    f->add(&t[2], &t[2], &t[2]);
    f->add(&t[2], &t[2], &t[2]);
    f->add(&t[2], &t[2], &t[2]);
    f->sub(&w->Y, &t[5], &t[2]);  // Y3 = M(D - X3) - 8C
    f->set(&w->Z, &t[7]);
    f->square(&w->ZZ, &w->Z);

    f_mul_line(w);
}

// f = f^2 * l_{T,T} and T = 2T.
void doubling_step(ss_work *w) {
    f_square(w);
    if (w->f->is0(&w->Z)) return;
    tangent_step(w);
}

// f = f * l_{T,A} and T = T + A for A = (xp, ya), ya = yp or -yp.
void addition_step(ss_work *w, element *ya) {
    field *f = w->f;
    element *t = w->t;
    if (f->is0(&w->Z)) {
        // O + A: the line is the vertical at A.
        f->set(&w->X, w->xp);
        f->set(&w->Y, ya);
        f->set1(&w->Z);
        f->set1(&w->ZZ);
        return;
    }
    f->mul(&t[0], w->xp, &w->ZZ);  // U2 = xp * Z^2
    f->mul(&t[1], &w->Z, &w->ZZ);
    f->mul(&t[1], &t[1], ya);      // S2 = ya * Z^3
    f->sub(&t[0], &t[0], &w->X);   // H = U2 - X
    f->sub(&t[1], &t[1], &w->Y);   // R = S2 - Y
    if (f->is0(&t[0])) {
        if (f->is0(&t[1]))
            tangent_step(w);  // T = A
        else
            f->set0(&w->Z);  // T = -A: a vertical, and T + A = O
        return;
    }
    f->square(&t[2], &t[0]);    // HH
    f->mul(&t[3], &t[0], &t[2]);    // HHH
    f->mul(&t[4], &w->X, &t[2]);    // V = X * HH
    f->square(&t[5], &t[1]);
    f->sub(&t[5], &t[5], &t[3]);
    f->add(&t[6], &t[4], &t[4]);
    f->sub(&t[5], &t[5], &t[6]);    // X3 = R^2 - HHH - 2V
    f->sub(&t[4], &t[4], &t[5]);
    f->mul(&t[4], &t[1], &t[4]);
    f->mul(&t[6], &w->Y, &t[3]);
    f->sub(&w->Y, &t[4], &t[6]);    // Y3 = R(V - X3) - Y * HHH
    f->set(&w->X, &t[5]);
    f->mul(&w->Z, &w->Z, &t[0]);    // Z3 = Z * H
    f->square(&w->ZZ, &w->Z);

    // The chord has slope R / Z3; times Z3 it is Z3*(y - ya) - R*(x - xp),
    // at (-xq, i*yq): real part R*(xq + xp) - Z3*ya, imaginary part Z3*yq.
    f->mul(&w->lx, &t[1], &w->xqp);
    f->mul(&t[6], &w->Z, ya);
    f->sub(&w->lx, &w->lx, &t[6]);
    f->mul(&w->ly, &w->Z, w->yq);

    f_mul_line(w);
}

// The Miller loop over the signed binary digits of r: digit j of
// NAF(r) is bit j+1 of 3r minus bit j+1 of r. T ends as r*P.
void miller_loop(ss_work *w, mpz_t r) {
    field *f = w->f;
    mpz_t r3;
    mpz_init(r3);
    mpz_mul_ui(r3, r, 3);
    f->set(&w->X, w->xp);
    f->set(&w->Y, w->yp);
    f->set1(&w->Z);
    f->set1(&w->ZZ);
    f->set1(&w->fx);
    f->set0(&w->fy);
    for (long j = static_cast<long>(mpz_sizeinbase(r3, 2)) - 3; j >= 0; j--) {
        doubling_step(w);
        mp_bitcnt_t b = static_cast<mp_bitcnt_t>(j + 1);
        int digit = mpz_tstbit(r3, b) - mpz_tstbit(r, b);
        if (digit > 0)
            addition_step(w, w->yp);
        else if (digit < 0)
            addition_step(w, &w->nyp);
    }
    mpz_clear(r3);
}

// (rx, ry) = g^h for g = gx + gy*i of norm 1 and h > 0, through the Lucas
// sequence V_k = g^k + g^-k: V_2k = V_k^2 - 2 and V_2k+1 = V_k*V_k+1 - V_1.
// Then g^h = V_h/2 + i*(gx*V_h - V_h+1)/(2*gy); inv_gy = 1/gy.
void unitary_pow(ss_work *w, element *rx, element *ry, element *gx, element *inv_gy,
                 mpz_t h) {
    field *f = w->f;
    element *t = w->t;
    element *v1 = &t[5], *v0 = &t[6], *two = &t[7];
    f->set_si(two, 2);
    f->add(v1, gx, gx);  // V_1
    f->set(v0, v1);
    f->square(&t[4], v1);
    f->sub(&t[4], &t[4], two);  // V_2
    // (v0, t4) = (V_k, V_k+1), k the bits of h read so far.
    for (long i = static_cast<long>(mpz_sizeinbase(h, 2)) - 2; i >= 0; i--) {
        f->mul(&t[3], v0, &t[4]);
        f->sub(&t[3], &t[3], v1);
        if (mpz_tstbit(h, static_cast<mp_bitcnt_t>(i))) {
            f->set(v0, &t[3]);
            f->square(&t[4], &t[4]);
            f->sub(&t[4], &t[4], two);
        } else {
            f->set(&t[4], &t[3]);
            f->square(v0, v0);
            f->sub(v0, v0, two);
        }
    }
    f->mul(&t[3], gx, v0);
    f->sub(&t[3], &t[3], &t[4]);
    f->mul(&t[3], &t[3], inv_gy);
    f->halve(ry, &t[3]);
    f->halve(rx, v0);
}

// res = f^((q^2 - 1)/r) = (conj(f)/f)^h, h = (q + 1)/r.
void final_exponentiation(ss_work *w, element *res, mpz_t h) {
    field *f = w->f;
    element *t = w->t;
    fq_element_data *out = pair_of(res);
    // conj(f)/f = conj(f)^2 / N, N = fx^2 + fy^2: gx = (fx^2 - fy^2)/N and
    // gy = -2*fx*fy/N. One inversion of N*fx*fy yields both 1/N and 1/gy.
    f->square(&t[0], &w->fx);
    f->square(&t[1], &w->fy);
    f->mul(&t[2], &w->fx, &w->fy);
    f->sub(&w->lx, &t[0], &t[1]);
    f->add(&t[0], &t[0], &t[1]);  // N
    if (f->is0(&t[0])) fail("tate_pairing_supersingular", "the Miller value is zero");
    if (f->is0(&t[2])) {
        // conj(f)/f = +-1, real: fy = 0 gives 1, fx = 0 gives -1.
        f->set_si(&out->x, f->is0(&w->fy) || mpz_even_p(h) ? 1 : -1);
        f->set0(&out->y);
        return;
    }
    f->mul(&t[1], &t[0], &t[2]);
    f->invert(&t[1], &t[1]);          // 1/(N*fx*fy)
    f->mul(&t[3], &t[1], &t[2]);      // 1/N
    f->mul(&t[1], &t[1], &t[0]);      // 1/(fx*fy)
    f->mul(&w->lx, &w->lx, &t[3]);    // gx
    f->mul(&t[1], &t[1], &t[0]);
    f->halve(&t[1], &t[1]);
    f->neg(&t[1], &t[1]);             // 1/gy = -N/(2*fx*fy)
    f->set(&w->fx, &t[1]);
    unitary_pow(w, &out->x, &out->y, &w->lx, &w->fx, h);
}

// The pairing through the general routine over F_q(i), for Q = (0, 0),
// where phi(Q) lies in E(F_q) and the verticals may vanish there.
void pairing_by_tate(element *res, point *P, point *Q, mpz_t r) {
    curve E2;
    cc_init_map_curve(&E2, P->curve, res->field, element_field_to_fi);
    point P2, Q2;
    point_init(&P2, &E2);
    point_init(&Q2, &E2);
    point_map(&P2, element_field_to_fi, P);
    distortion_map(&Q2, Q);
    tate_pairing(res, &P2, &Q2, r);
    point_clear(&P2);
    point_clear(&Q2);
    E2.curve_clear(&E2);
}

}  // namespace

void distortion_map(point *r, point *p) {
    if (!is_supersingular_curve(p->curve))
        fail("distortion_map", "p's curve is not y^2 = x^3 + x");
    if (!is_fi_over(r->curve->field, p->curve->field))
        fail("distortion_map", "r's curve is not over F_q(i) over p's field");
    if (!is_supersingular_curve(r->curve))
        fail("distortion_map", "r's curve is not y^2 = x^3 + x");
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    field *f = p->curve->field;
    fq_element_data *x = pair_of(&r->x);
    fq_element_data *y = pair_of(&r->y);
    f->neg(&x->x, &p->x);
    f->set0(&x->y);
    f->set0(&y->x);
    f->set(&y->y, &p->y);
    r->inf_flag = 0;
}

void tate_pairing_supersingular(element *res, point *P, point *Q, mpz_t r) {
    const char *me = "tate_pairing_supersingular";
    curve *c = P->curve;
    if (Q->curve != c) fail(me, "P and Q lie on different curves");
    if (!is_supersingular_curve(c)) fail(me, "the curve is not y^2 = x^3 + x");
    field *f = c->field;
    if (mpz_fdiv_ui(f->order, 4) != 3) fail(me, "q = %Zd is not 3 mod 4", f->order);
    if (!is_fi_over(res->field, f)) fail(me, "res is not an element of F_q(i) over the curve's field");
    if (mpz_sgn(r) <= 0) fail(me, "r = %Zd is not positive", r);
    mpz_t h;
    mpz_init(h);
    mpz_add_ui(h, f->order, 1);
    if (!mpz_divisible_p(h, r)) fail(me, "r = %Zd does not divide q + 1 = %Zd", r, h);
    mpz_divexact(h, h, r);
    if (!point_checks::on_curve(P)) fail(me, "P is not a point of its curve");
    if (!point_checks::on_curve(Q)) fail(me, "Q is not a point of its curve");

    // The fast loop checks the order of P; the other paths multiply.
    if (!P->inf_flag && (Q->inf_flag || f->is0(&Q->y)) && !point_checks::has_order_dividing(P, r))
        fail(me, "r*P is not O, so P does not have order r = %Zd", r);
    if (P->inf_flag || Q->inf_flag) {
        res->field->set1(res);
    } else if (f->is0(&Q->y)) {
        pairing_by_tate(res, P, Q, r);
    } else {
        ss_work w;
        ss_work_init(&w, P, Q);
        miller_loop(&w, r);
        if (!f->is0(&w.Z)) fail(me, "r*P is not O, so P does not have order r = %Zd", r);
        final_exponentiation(&w, res, h);
        ss_work_clear(&w);
    }
    mpz_clear(h);
}

}  // namespace vek
