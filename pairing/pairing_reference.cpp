// The reference pairing: an affine Miller loop through the field records
// only, and the final exponentiation as one plain power. Slow and obvious;
// the limb-level path is tested against it.
//
// For BLS12-381 and BN254 the running point T stays on the twist over
// F_p^2 and every line is evaluated at P after untwisting it into
// E(F_p^12): the line through T with slope lambda' on the twist is
// l = yP - y_T*cy - lambda'*(cy/cx)*(xP - x_T*cx), with (cx, cy) the
// untwisting factors. Vertical lines take values in F_p^6, which the final
// exponentiation sends to 1, so they are left out.
#include <gmp.h>

#include "../internal/pairing_internal.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"

namespace vek {
namespace {

fq_element_data *pair_of(element *e) { return static_cast<fq_element_data *>(e->data); }

// A running point of the loop: finite (x, y), or O.
struct affine {
    element x, y;
    int inf;
};

// How one Miller loop evaluates its lines: f = f * (line of slope lambda
// through (xT, yT)) at the fixed second point.
struct miller {
    pairing_impl *d;
    field *F;  // the field of T's coordinates
    field *K;  // the target field
    element a;          // the curve's a, in F
    element e0, e1;     // evaluation data in K (ate: xP, yP; Tate: xq, yq)
    element cy, cyx;    // ate only: cy and cy/cx in K
    element t0, t1, t2;  // scratch in F
    element k0, k1;      // scratch in K
    bool ate;
};

// dst (in K) = a (in F_p^2) through F_p^2 = F_p(u) inside F_p^12.
void embed2(element *dst, element *a, miller *m) {
    field *Fp = &m->d->Fp;
    mpz_t z;
    mpz_init(z);
    Fp->to_mpz(z, &pair_of(a)->y);
    m->K->set_mpz(&m->k1, z);
    m->K->mul(&m->k1, &m->k1, &m->d->u12);
    Fp->to_mpz(z, &pair_of(a)->x);
    m->K->set_mpz(dst, z);
    m->K->add(dst, dst, &m->k1);
    mpz_clear(z);
}

// f *= the line of slope lambda through (xT, yT), evaluated at the second
// point.
void mul_line(element *f, element *lambda, element *xT, element *yT, miller *m) {
    field *F = m->F;
    field *K = m->K;
    element l;
    element_init(&l, K);
    if (m->ate) {
        // l = yP + cy*(lambda*xT - yT) - (cy/cx)*lambda*xP
        F->mul(&m->t0, lambda, xT);
        F->sub(&m->t0, &m->t0, yT);
        embed2(&l, &m->t0, m);
        K->mul(&l, &l, &m->cy);
        K->add(&l, &l, &m->e1);
        embed2(&m->k0, lambda, m);
        K->mul(&m->k0, &m->k0, &m->e0);
        K->mul(&m->k0, &m->k0, &m->cyx);
        K->sub(&l, &l, &m->k0);
    } else {
        // At phi(Q) = (-xq, i*yq): (lambda*(xq + xT) - yT) + i*yq.
        F->add(&m->t0, &m->e0, xT);
        F->mul(&m->t0, &m->t0, lambda);
        F->sub(&pair_of(&l)->x, &m->t0, yT);
        F->set(&pair_of(&l)->y, &m->e1);
    }
    K->mul(f, f, &l);
    element_clear(&l);
}

// T = (x3, y3) on the chord or tangent of slope lambda through T and (x2, ·).
void advance(affine *T, element *lambda, element *x2, miller *m) {
    field *F = m->F;
    F->square(&m->t1, lambda);
    F->sub(&m->t1, &m->t1, &T->x);
    F->sub(&m->t1, &m->t1, x2);   // x3
    F->sub(&m->t2, &T->x, &m->t1);
    F->mul(&m->t2, &m->t2, lambda);
    F->sub(&T->y, &m->t2, &T->y);  // y3
    F->set(&T->x, &m->t1);
}

// f *= tangent at T, T = 2T.
void double_step(element *f, affine *T, miller *m) {
    if (T->inf) return;
    field *F = m->F;
    if (F->is0(&T->y)) {  // vertical tangent: left out
        T->inf = 1;
        return;
    }
    element lambda, den;
    element_init(&lambda, F);
    element_init(&den, F);
    F->square(&lambda, &T->x);
    F->mul_si(&lambda, &lambda, 3);
    F->add(&lambda, &lambda, &m->a);
    F->add(&den, &T->y, &T->y);
    F->invert(&den, &den);
    F->mul(&lambda, &lambda, &den);
    mul_line(f, &lambda, &T->x, &T->y, m);
    F->set(&den, &T->x);
    advance(T, &lambda, &den, m);
    element_clear(&lambda);
    element_clear(&den);
}

// f *= chord through T and Q, T = T + Q; Q finite.
void add_step(element *f, affine *T, affine *Q, miller *m) {
    field *F = m->F;
    if (T->inf) {
        F->set(&T->x, &Q->x);
        F->set(&T->y, &Q->y);
        T->inf = 0;
        return;
    }
    if (!F->cmp(&T->x, &Q->x)) {
        if (!F->cmp(&T->y, &Q->y)) {
            double_step(f, T, m);
        } else {
            T->inf = 1;  // T = -Q: the vertical is left out
        }
        return;
    }
    element lambda, den;
    element_init(&lambda, F);
    element_init(&den, F);
    F->sub(&lambda, &Q->y, &T->y);
    F->sub(&den, &Q->x, &T->x);
    F->invert(&den, &den);
    F->mul(&lambda, &lambda, &den);
    mul_line(f, &lambda, &T->x, &T->y, m);
    advance(T, &lambda, &Q->x, m);
    element_clear(&lambda);
    element_clear(&den);
}

void affine_init(affine *A, field *F, point *p) {
    element_init(&A->x, F);
    element_init(&A->y, F);
    A->inf = p->inf_flag;
    if (!A->inf) {
        F->set(&A->x, &p->x);
        F->set(&A->y, &p->y);
    }
}

void affine_clear(affine *A) {
    element_clear(&A->x);
    element_clear(&A->y);
}

void point_to_affine(affine *A, point *p) {
    A->inf = p->inf_flag;
    if (!A->inf) {
        A->x.field->set(&A->x, &p->x);
        A->y.field->set(&A->y, &p->y);
    }
}

// E is the field of the evaluation data e0, e1.
void miller_init(miller *m, pairing_impl *d, field *F, field *E, curve *c) {
    m->d = d;
    m->F = F;
    m->K = d->target;
    element *fs[] = {&m->a, &m->t0, &m->t1, &m->t2};
    for (element *e : fs) element_init(e, F);
    element_init(&m->e0, E);
    element_init(&m->e1, E);
    element *ks[] = {&m->cy, &m->cyx, &m->k0, &m->k1};
    for (element *e : ks) element_init(e, m->K);
    F->set(&m->a, &static_cast<cc_curve_data *>(c->data)->a);
}

void miller_clear(miller *m) {
    element *all[] = {&m->a, &m->t0, &m->t1, &m->t2, &m->e0, &m->e1,
                      &m->cy, &m->cyx, &m->k0, &m->k1};
    for (element *e : all) element_clear(e);
}

// f = f_{n,Q} from the top bit of n > 0, T ending at n*Q.
void loop_over(element *f, affine *T, affine *Q, mpz_t n, miller *m) {
    m->K->set1(f);
    for (long i = static_cast<long>(mpz_sizeinbase(n, 2)) - 2; i >= 0; i--) {
        m->K->square(f, f);
        double_step(f, T, m);
        if (mpz_tstbit(n, static_cast<mp_bitcnt_t>(i))) add_step(f, T, Q, m);
    }
}

}  // namespace

void twist_psi(point *r, point *p, pairing_impl *d) {
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    field *F2 = &d->Fp2;
    field *Fp = &d->Fp;
    element t;
    element_init(&t, F2);
    F2->set(&t, &p->x);
    Fp->neg(&pair_of(&t)->y, &pair_of(&t)->y);
    F2->mul(&r->x, &t, &d->psi_x);
    F2->set(&t, &p->y);
    Fp->neg(&pair_of(&t)->y, &pair_of(&t)->y);
    F2->mul(&r->y, &t, &d->psi_y);
    r->inf_flag = 0;
    element_clear(&t);
}

void curve_sigma(point *r, point *p, pairing_impl *d) {
    if (p->inf_flag) {
        r->inf_flag = 1;
        return;
    }
    d->Fp.mul(&r->x, &p->x, &d->beta);
    d->Fp.set(&r->y, &p->y);
    r->inf_flag = 0;
}

void reference_miller_loop(element *f, point *P, point *Q, pairing_impl *d) {
    miller m;
    if (d->family == FAMILY_SUPERSINGULAR) {
        // f_{r,P} at phi(Q); verticals at phi(Q) lie in F_q*.
        miller_init(&m, d, &d->Fp, &d->Fp, &d->E1);
        m.ate = false;
        d->Fp.set(&m.e0, &Q->x);
        d->Fp.set(&m.e1, &Q->y);
        affine T, B;
        affine_init(&T, &d->Fp, P);
        affine_init(&B, &d->Fp, P);
        loop_over(f, &T, &B, d->loop, &m);
        affine_clear(&T);
        affine_clear(&B);
        miller_clear(&m);
        return;
    }
    miller_init(&m, d, &d->Fp2, d->target, &d->E2);
    m.ate = true;
    field *K = m.K;
    mpz_t z;
    mpz_init(z);
    d->Fp.to_mpz(z, &P->x);
    K->set_mpz(&m.e0, z);
    d->Fp.to_mpz(z, &P->y);
    K->set_mpz(&m.e1, z);
    mpz_clear(z);
    K->set(&m.cy, &d->untwist_y);
    K->invert(&m.cyx, &d->untwist_x);
    K->mul(&m.cyx, &m.cyx, &m.cy);

    affine T, B;
    affine_init(&T, &d->Fp2, Q);
    affine_init(&B, &d->Fp2, Q);
    loop_over(f, &T, &B, d->loop, &m);
    if (d->loop_negative) K->invert(f, f);
    if (d->family == FAMILY_BN254) {
        // f *= l_{T,Q1} l_{T+Q1,Q2}, Q1 = psi(Q), Q2 = -psi^2(Q).
        point q1;
        point_init(&q1, &d->E2);
        twist_psi(&q1, Q, d);
        point_to_affine(&B, &q1);
        add_step(f, &T, &B, &m);
        twist_psi(&q1, &q1, d);
        d->E2.neg(&q1, &q1);
        point_to_affine(&B, &q1);
        add_step(f, &T, &B, &m);
        point_clear(&q1);
    }
    affine_clear(&T);
    affine_clear(&B);
    miller_clear(&m);
}

void reference_final_exp(element *out, element *f, pairing_impl *d) {
    d->target->pow_mpz(out, f, d->final_exp);
}

}  // namespace vek
