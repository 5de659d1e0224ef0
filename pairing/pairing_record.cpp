// The pairing record: BLS12-381, BN254 and the supersingular pairing behind
// one interface, with G1, G2, GT and Zr as field records.
//
// Every group of every live record is listed in one registry, so that an
// element alone says which record and group it belongs to (the encoders
// need that). The registry is written only by pairing_init_* and
// pairing_clear; every other use reads it.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gmp.h>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "../internal/montfp_internal.h"
#include "../internal/jacobian.h"
#include "../internal/point_checks.h"
#include "../internal/fast_checks.h"
#include "../internal/fast_pairing.h"
#include "../internal/pairing_internal.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldcubic.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"

namespace vek {

int gt_encode(unsigned char *buf, element *x, pairing_impl *d);
int gt_decode(element *x, const unsigned char *buf, size_t len, pairing_impl *d);

namespace {

[[noreturn]] void fail(const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::fprintf(stderr, "%s: ", function);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

std::shared_mutex &registry_mutex() {
    static std::shared_mutex m;
    return m;
}

std::vector<pairing_impl *> &registry() {
    static std::vector<pairing_impl *> r;
    return r;
}

pairing_impl *impl_of(pairing *p) { return static_cast<pairing_impl *>(p->data); }

fq_element_data *pair_of(element *e) { return static_cast<fq_element_data *>(e->data); }

point *point_of(element *e) { return static_cast<point *>(e->data); }

// --- The limb-level path (fast_pairing.h): F_p values as their Montgomery
// limbs, which the record's F_p (field_init_mont_fp) stores as they are. ---

static_assert(sizeof(mp_limb_t) == sizeof(std::uint64_t), "64-bit limbs");

constexpr int MAX_LIMBS = 6;
constexpr int FAST_BATCH = 8;  // pairs whose points go on the stack

int limb_count(const pairing_impl *d) { return d->family == FAMILY_BLS12_381 ? 6 : 4; }

void get_limbs(std::uint64_t *dst, element *a) {
    mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(dst), a);
}

void set_limbs(element *a, const std::uint64_t *src) {
    mont_fp_set_limbs(a, reinterpret_cast<const mp_limb_t *>(src));
}

// The 12 coefficients of an element of F_p^12 in the tower's order.
void target_coeffs(element *f, element *out[12]) {
    fq_element_data *w = pair_of(f);
    element *halves[2] = {&w->x, &w->y};
    int n = 0;
    for (element *h : halves) {
        cubic_element_data *c = static_cast<cubic_element_data *>(h->data);
        element *v[3] = {&c->a0, &c->a1, &c->a2};
        for (element *e : v) {
            out[n++] = &pair_of(e)->x;
            out[n++] = &pair_of(e)->y;
        }
    }
}

// P at 2N limbs a point, Q at 4N.
void g1_limbs(std::uint64_t *dst, point *P, int N) {
    get_limbs(dst, &P->x);
    get_limbs(dst + N, &P->y);
}

void g2_limbs(std::uint64_t *dst, point *Q, int N) {
    get_limbs(dst, &pair_of(&Q->x)->x);
    get_limbs(dst + N, &pair_of(&Q->x)->y);
    get_limbs(dst + 2 * N, &pair_of(&Q->y)->x);
    get_limbs(dst + 3 * N, &pair_of(&Q->y)->y);
}

// f = the product of the Miller values of the n pairs (P[i], Q[i]), all
// finite, through the limb-level loop; 12N limbs.
void fast_miller(std::uint64_t *f, point **P, point **Q, int n, pairing_impl *d) {
    const int N = limb_count(d);
    std::uint64_t pbuf[FAST_BATCH * 2 * MAX_LIMBS], qbuf[FAST_BATCH * 4 * MAX_LIMBS];
    std::vector<std::uint64_t> pheap, qheap;
    std::uint64_t *pl = pbuf, *ql = qbuf;
    if (n > FAST_BATCH) {
        pheap.resize(static_cast<size_t>(n * 2 * N));
        qheap.resize(static_cast<size_t>(n * 4 * N));
        pl = pheap.data();
        ql = qheap.data();
    }
    for (int i = 0; i < n; i++) {
        g1_limbs(pl + i * 2 * N, P[i], N);
        g2_limbs(ql + i * 4 * N, Q[i], N);
    }
    if (d->family == FAMILY_BLS12_381) {
        bls12_381_miller_loop(f, pl, ql, n);
    } else {
        bn254_miller_loop(f, pl, ql, n);
    }
}

bool limbs_zero(const std::uint64_t *a, int count) {
    std::uint64_t any = 0;
    for (int i = 0; i < count; i++) any |= a[i];
    return any == 0;
}

// out = f^final_exp on limbs; out may be f. Zero (which only points off
// the subgroup could give) stays zero, as its power by the exponent is.
void fast_final_exp(std::uint64_t *out, const std::uint64_t *f, pairing_impl *d) {
    const int L = 12 * limb_count(d);
    if (limbs_zero(f, L)) {
        std::fill(out, out + L, std::uint64_t{0});
        return;
    }
    if (d->family == FAMILY_BLS12_381) {
        bls12_381_final_exp(out, f);
    } else {
        bn254_final_exp(out, f);
    }
}

// GT's value of f, an element of the target field: f^final_exp.
void final_exp_into(element *out, element *f, pairing_impl *d) {
    if (d->fast) {
        std::uint64_t in[12 * MAX_LIMBS];
        target_to_limbs(in, f, d);
        fast_final_exp(gt_limbs(out), in, d);
    } else {
        reference_final_exp(gt_target(out), f, d);
    }
}

// --- GT: the order-r subgroup of the target field, multiplicatively. On
// the named curves an element's data is its 12N limbs (gt_limbs), and the
// slots run the limb kernels on them; on the supersingular record it is an
// element of the target field (gt_target). ---

pairing_impl *gt_impl(element *e) { return static_cast<pairing_impl *>(e->field->data); }

int gt_limb_count(const pairing_impl *d) { return 12 * d->limbs; }

void limbs_set1(std::uint64_t *x, const pairing_impl *d) {
    std::fill(x, x + gt_limb_count(d), std::uint64_t{0});
    std::copy(d->one_limbs, d->one_limbs + d->limbs, x);
}

// x = -a mod p on N limbs, a fully reduced: p - a, or 0 for 0, without a
// branch on a.
void fp_neg_limbs(std::uint64_t *x, const std::uint64_t *a, const pairing_impl *d) {
    const int N = d->limbs;
    std::uint64_t any = 0, borrow = 0, t[MAX_LIMBS];
    for (int i = 0; i < N; i++) {
        any |= a[i];
        unsigned __int128 v = static_cast<unsigned __int128>(d->p_limbs[i]) - a[i] - borrow;
        t[i] = static_cast<std::uint64_t>(v);
        borrow = static_cast<std::uint64_t>(v >> 64) & 1;
    }
    const std::uint64_t mask = -static_cast<std::uint64_t>(any != 0);
    for (int i = 0; i < N; i++) x[i] = t[i] & mask;
}

}  // namespace

// Elements of GT have norm 1 over F_p^6, so the inverse is the conjugate:
// the coefficients of w negated.
void gt_limbs_conjugate(std::uint64_t *x, const std::uint64_t *a, const pairing_impl *d) {
    const int N = d->limbs;
    if (x != a) std::copy(a, a + 6 * N, x);
    for (int i = 6; i < 12; i++) fp_neg_limbs(x + i * N, a + i * N, d);
}

// F_p^12 products on limbs, for the records that have them.
void gt_limbs_mul(std::uint64_t *out, const std::uint64_t *a, const std::uint64_t *b,
                  const pairing_impl *d) {
    if (d->family == FAMILY_BLS12_381) bls12_381_fp12_mul(out, a, b);
    else bn254_fp12_mul(out, a, b);
}

void gt_limbs_div(std::uint64_t *out, const std::uint64_t *a, const std::uint64_t *b,
                  const pairing_impl *d) {
    std::uint64_t t[12 * MAX_LIMBS];
    gt_limbs_conjugate(t, b, d);
    gt_limbs_mul(out, a, t, d);
}

namespace {

void gt_limbs_sqr(std::uint64_t *out, const std::uint64_t *a, const pairing_impl *d) {
    if (d->family == FAMILY_BLS12_381) bls12_381_fp12_sqr(out, a);
    else bn254_fp12_sqr(out, a);
}

void gt_field_clear(field *) {}

void gt_init(element *e) {
    pairing_impl *d = gt_impl(e);
    if (d->fast) {
        std::uint64_t *x = new std::uint64_t[static_cast<size_t>(gt_limb_count(d))];
        limbs_set1(x, d);
        e->data = x;
        return;
    }
    element *t = new element;
    element_init(t, d->target);
    t->field->set1(t);
    e->data = t;
}

void gt_clear(element *e) {
    if (gt_impl(e)->fast) {
        delete[] gt_limbs(e);
        return;
    }
    element_clear(gt_target(e));
    delete gt_target(e);
}

void gt_set(element *x, element *a) {
    element_check_same("set", x, a);
    pairing_impl *d = gt_impl(x);
    if (!d->fast) {
        gt_target(x)->field->set(gt_target(x), gt_target(a));
        return;
    }
    if (x != a) std::copy(gt_limbs(a), gt_limbs(a) + gt_limb_count(d), gt_limbs(x));
}

void gt_set1(element *x) {
    pairing_impl *d = gt_impl(x);
    if (d->fast) limbs_set1(gt_limbs(x), d);
    else gt_target(x)->field->set1(gt_target(x));
}

// Text is the target field's: the one place besides hashing and sampling
// that builds the tower's element.
size_t gt_out_str(FILE *stream, int base, element *x) {
    pairing_impl *d = gt_impl(x);
    if (!d->fast) return gt_target(x)->field->out_str(stream, base, gt_target(x));
    element t;
    element_init(&t, d->target);
    limbs_to_target(&t, gt_limbs(x), d);
    size_t n = t.field->out_str(stream, base, &t);
    element_clear(&t);
    return n;
}

void gt_mul(element *x, element *a, element *b) {
    element_check_same("mul", x, a, b);
    pairing_impl *d = gt_impl(x);
    if (d->fast) gt_limbs_mul(gt_limbs(x), gt_limbs(a), gt_limbs(b), d);
    else gt_target(x)->field->mul(gt_target(x), gt_target(a), gt_target(b));
}

void gt_square(element *x, element *a) {
    element_check_same("square", x, a);
    pairing_impl *d = gt_impl(x);
    if (d->fast) gt_limbs_sqr(gt_limbs(x), gt_limbs(a), d);
    else gt_target(x)->field->square(gt_target(x), gt_target(a));
}

void gt_invert(element *x, element *a) {
    element_check_same("invert", x, a);
    pairing_impl *d = gt_impl(x);
    if (d->fast) {
        gt_limbs_conjugate(gt_limbs(x), gt_limbs(a), d);
        return;
    }
    field *K = gt_target(x)->field;
    K->set(gt_target(x), gt_target(a));
    fq_element_data *c = pair_of(gt_target(x));
    c->y.field->neg(&c->y, &c->y);
}

void gt_div(element *x, element *a, element *b) {
    element_check_same("div", x, a, b);
    pairing_impl *d = gt_impl(x);
    if (d->fast) {
        gt_limbs_div(gt_limbs(x), gt_limbs(a), gt_limbs(b), d);
        return;
    }
    element t;
    element_init(&t, x->field);
    gt_invert(&t, b);
    gt_mul(x, a, &t);
    element_clear(&t);
}

// Any integer exponent: it is reduced modulo r first (without an integer
// of GMP's when it is in [0, r) already).
void gt_pow(element *x, element *a, mpz_t n) {
    element_check_same("pow_mpz", x, a);
    pairing_impl *d = gt_impl(x);
    const bool reduced = mpz_sgn(n) >= 0 && mpz_cmp(n, x->field->order) < 0;
    mpz_t m;
    if (!reduced) {
        mpz_init(m);
        mpz_fdiv_r(m, n, x->field->order);
    }
    mpz_srcptr e = reduced ? static_cast<mpz_srcptr>(n) : m;
    if (mpz_sgn(e) == 0) {
        gt_set1(x);
    } else if (d->fast) {
        gt_limbs_pow(gt_limbs(x), gt_limbs(a), e, d);
    } else {
        gt_target(x)->field->pow_mpz(gt_target(x), gt_target(a), const_cast<mpz_ptr>(e));
    }
    if (!reduced) mpz_clear(m);
}

// 0 when equal, 1 otherwise; on limbs without an early exit.
int gt_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    pairing_impl *d = gt_impl(a);
    if (!d->fast) return gt_target(a)->field->cmp(gt_target(a), gt_target(b));
    std::uint64_t diff = 0;
    const std::uint64_t *x = gt_limbs(a), *y = gt_limbs(b);
    for (int i = 0; i < gt_limb_count(d); i++) diff |= x[i] ^ y[i];
    return diff != 0;
}

int gt_is1(element *x) {
    pairing_impl *d = gt_impl(x);
    if (!d->fast) return gt_target(x)->field->is1(gt_target(x));
    const std::uint64_t *a = gt_limbs(x);
    std::uint64_t diff = 0;
    for (int i = 0; i < d->limbs; i++) diff |= a[i] ^ d->one_limbs[i];
    for (int i = d->limbs; i < gt_limb_count(d); i++) diff |= a[i];
    return diff == 0;
}

// The final exponentiation of a random element of the target field.
void gt_random(element *x) {
    pairing_impl *d = gt_impl(x);
    element t;
    element_init(&t, d->target);
    do {
        t.field->random(&t);
    } while (t.field->is0(&t));
    final_exp_into(x, &t, d);
    element_clear(&t);
}

void gt_from_hash(element *x, int len, const void *data) {
    pairing_impl *d = gt_impl(x);
    element t;
    element_init(&t, d->target);
    t.field->from_hash(&t, len, data);
    if (t.field->is0(&t)) t.field->set1(&t);
    final_exp_into(x, &t, d);
    element_clear(&t);
}

int gt_to_bytes(unsigned char *buf, element *x) { return gt_encode(buf, x, gt_impl(x)); }

// The standard encoding; a negative VEK_DECODE_* code on invalid bytes.
int gt_from_bytes(element *x, const unsigned char *buf) {
    return gt_decode(x, buf, static_cast<size_t>(x->field->fixed_length_in_bytes), gt_impl(x));
}

int gt_print_info(FILE *stream, field *) {
    return std::fprintf(stream, "GT: the order-r subgroup of the target field\n");
}

// GT is a group written with the field's slots: what needs integers in it,
// an order or square roots has no meaning there and stops with a message
// naming the slot (generic versions would reach a null set_si or answer
// as if GT were a field of order r).
[[noreturn]] void gt_no_meaning(const char *slot) {
    fail("GT", "%s has no meaning in a group (no integers, no sign, no square roots)", slot);
}

void gt_set_si(element *, signed long) { gt_no_meaning("set_si"); }
void gt_mul_si(element *, element *, signed long) { gt_no_meaning("mul_si"); }
void gt_mul_mpz(element *, element *, mpz_t) { gt_no_meaning("mul_mpz"); }
void gt_halve(element *, element *) { gt_no_meaning("halve"); }
int gt_sign(element *) { gt_no_meaning("sign"); }
int gt_is_sqr(element *) { gt_no_meaning("is_sqr"); }
void gt_sqrt(element *, element *) { gt_no_meaning("sqrt"); }

// GT's limb constants: p and R mod p from the record's F_p.
void init_gt_limbs(pairing_impl *d) {
    d->limbs = 0;
    std::fill(d->p_limbs, d->p_limbs + MAX_LIMBS, std::uint64_t{0});
    std::fill(d->one_limbs, d->one_limbs + MAX_LIMBS, std::uint64_t{0});
    if (!d->fast) return;
    d->limbs = limb_count(d);
    for (int i = 0; i < d->limbs; i++) d->p_limbs[i] = mpz_getlimbn(d->Fp.order, i);
    element one;
    element_init(&one, &d->Fp);
    d->Fp.set1(&one);
    get_limbs(d->one_limbs, &one);
    element_clear(&one);
}

void field_init_gt(field *f, pairing_impl *d, int length) {
    init_gt_limbs(d);
    field_init(f);
    f->kind = FIELD_GT;
    f->field_clear = gt_field_clear;
    f->data = d;
    f->init = gt_init;
    f->clear = gt_clear;
    f->set = gt_set;
    f->set0 = gt_set1;
    f->set1 = gt_set1;
    f->out_str = gt_out_str;
    f->add = gt_mul;
    f->sub = gt_div;
    f->mul = gt_mul;
    f->square = gt_square;
    f->dbl = gt_square;
    f->pow_mpz = gt_pow;
    f->invert = gt_invert;
    f->neg = gt_invert;
    f->cmp = gt_cmp;
    f->random = gt_random;
    f->from_hash = gt_from_hash;
    f->is1 = gt_is1;
    f->is0 = gt_is1;
    f->to_bytes = gt_to_bytes;
    f->from_bytes = gt_from_bytes;
    f->fixed_length_in_bytes = length;
    f->print_info = gt_print_info;
    f->set_si = gt_set_si;
    f->mul_si = gt_mul_si;
    f->mul_mpz = gt_mul_mpz;
    f->halve = gt_halve;
    f->sign = gt_sign;
    f->is_sqr = gt_is_sqr;
    f->sqrt = gt_sqrt;
    mpz_set(f->order, d->r);
}

// --- Construction. ---

void impl_mpz_init(pairing_impl *d) {
    d->endo1 = d->endo2 = nullptr;
    mpz_inits(d->r, d->h1, d->h2, d->final_exp, d->loop, d->psi_scalar, d->sigma_scalar,
              nullptr);
}

void set_hex(mpz_t z, const char *hex) {
    if (mpz_set_str(z, hex, 16) != 0) fail("pairing_init", "bad constant %s", hex);
}

// e = (c0, c1) in F_p^2, from hexadecimal strings.
void set_fp2_hex(element *e, const char *c0, const char *c1) {
    mpz_t z;
    mpz_init(z);
    set_hex(z, c0);
    pair_of(e)->x.field->set_mpz(&pair_of(e)->x, z);
    set_hex(z, c1);
    pair_of(e)->y.field->set_mpz(&pair_of(e)->y, z);
    mpz_clear(z);
}

// The tower F_p^2 = F_p(u), F_p^6 = F_p^2(v) with v^3 = xi = xi0 + u,
// F_p^12 = F_p^6(w) with w^2 = v; the untwisting factors, and the
// constants of psi. m_twist: the twist is y^2 = x^3 + b*xi (else b/xi).
void init_tower(pairing_impl *d, const char *p_hex, long xi0, bool m_twist) {
    mpz_t z;
    mpz_init(z);
    set_hex(z, p_hex);
    field_init_mont_fp(&d->Fp, z);
    field_init_fi(&d->Fp2, &d->Fp);
    element_init(&d->xi, &d->Fp2);
    d->Fp.set_si(&pair_of(&d->xi)->x, xi0);
    d->Fp.set1(&pair_of(&d->xi)->y);
    field_init_cubic(&d->Fp6, &d->Fp2, &d->xi);
    field_init_quadratic(&d->Fp12, &d->Fp6);
    d->target = &d->Fp12;
    d->coord_bytes = static_cast<int>((mpz_sizeinbase(z, 2) + 7) / 8);
    // F_p^12's non-residue is v = (0, 1, 0).
    {
        element v;
        element_init(&v, &d->Fp6);
        d->Fp2.set1(&static_cast<cubic_element_data *>(v.data)->a1);
        field_set_nqr(&d->Fp6, &v);
        element_clear(&v);
    }

    field *K = &d->Fp12;
    element_init(&d->w12, K);
    element_init(&d->u12, K);
    element_init(&d->untwist_x, K);
    element_init(&d->untwist_y, K);
    K->set0(&d->w12);
    d->Fp6.set1(&pair_of(&d->w12)->y);
    // u = w^6 - xi0.
    K->square(&d->u12, &d->w12);
    K->mul(&d->u12, &d->u12, &d->w12);
    K->square(&d->u12, &d->u12);
    element c;
    element_init(&c, K);
    K->set_si(&c, xi0);
    K->sub(&d->u12, &d->u12, &c);
    // M-twist: (x, y) -> (x/w^2, y/w^3); D-twist: (x*w^2, y*w^3).
    K->square(&d->untwist_x, &d->w12);
    K->mul(&d->untwist_y, &d->untwist_x, &d->w12);
    if (m_twist) {
        K->invert(&d->untwist_x, &d->untwist_x);
        K->invert(&d->untwist_y, &d->untwist_y);
    }
    element_clear(&c);

    // psi_x = cx^(p-1), psi_y = cy^(p-1), both in F_p^2: for the M-twist
    // xi^(-(p-1)/3) and xi^(-(p-1)/2), for the D-twist without the minus.
    element_init(&d->psi_x, &d->Fp2);
    element_init(&d->psi_y, &d->Fp2);
    element base;
    element_init(&base, &d->Fp2);
    if (m_twist) {
        d->Fp2.invert(&base, &d->xi);
    } else {
        d->Fp2.set(&base, &d->xi);
    }
    mpz_sub_ui(z, d->Fp.order, 1);
    mpz_divexact_ui(z, z, 3);
    d->Fp2.pow_mpz(&d->psi_x, &base, z);
    mpz_sub_ui(z, d->Fp.order, 1);
    mpz_divexact_ui(z, z, 2);
    d->Fp2.pow_mpz(&d->psi_y, &base, z);
    element_clear(&base);

    // m * (p^12 - 1)/r; m is set by the caller first.
    mpz_pow_ui(z, d->Fp.order, 12);
    mpz_sub_ui(z, z, 1);
    mpz_divexact(z, z, d->r);
    mpz_mul(d->final_exp, d->final_exp, z);
    mpz_clear(z);
}

// E1: y^2 = x^3 + b over F_p; E2: y^2 = x^3 + b' over F_p^2.
void init_curves(pairing_impl *d, long b, bool m_twist, int kind1, int kind2) {
    element a1, a2;
    element_init(&a1, &d->Fp);
    element_init(&a2, &d->Fp2);
    element_init(&d->b1, &d->Fp);
    element_init(&d->b2, &d->Fp2);
    d->Fp.set_si(&d->b1, b);
    d->Fp2.set_si(&d->b2, b);
    if (m_twist) {
        d->Fp2.mul(&d->b2, &d->b2, &d->xi);
    } else {
        element t;
        element_init(&t, &d->Fp2);
        d->Fp2.invert(&t, &d->xi);
        d->Fp2.mul(&d->b2, &d->b2, &t);
        element_clear(&t);
    }
    curve_init_cc_ab(&d->E1, &a1, &d->b1);
    curve_init_cc_ab(&d->E2, &a2, &d->b2);
    element_clear(&a1);
    element_clear(&a2);
    field_init_curve_group(&d->G1, &d->E1, d->r, d->h1);
    field_init_curve_group(&d->G2, &d->E2, d->r, d->h2);
    static_cast<curve_group_data *>(d->G1.data)->kind = kind1;
    static_cast<curve_group_data *>(d->G2.data)->kind = kind2;
}

void init_scalars(pairing_impl *d) {
    field_init_fp(&d->Zr, d->r);
    d->scalar_bytes = static_cast<int>((mpz_sizeinbase(d->r, 2) + 7) / 8);
}

// Fills the non-residue caches that square roots would otherwise fill on
// first use, so that a record shared by threads is never written.
void fill_caches(pairing_impl *d) {
    field_get_nqr(&d->Fp);
    field_get_nqr(&d->Zr);
    if (d->family != FAMILY_SUPERSINGULAR) field_get_nqr(&d->Fp2);
}

void publish(pairing *p, pairing_impl *d) {
    p->data = d;
    p->Zr = &d->Zr;
    p->G1 = &d->G1;
    p->G2 = d->family == FAMILY_SUPERSINGULAR ? &d->G1 : &d->G2;
    p->GT = &d->GT;
    mpz_init_set(p->r, d->r);
    std::unique_lock lock(registry_mutex());
    registry().push_back(d);
}

// psi as the endomorphism of a split.
void psi_phi(point *r, point *p, const jac_endo *e) {
    twist_psi(r, p, static_cast<pairing_impl *>(const_cast<void *>(e->ctx)));
}

// The endomorphisms of G1 and G2 and the standard generators in the groups'
// records. On G1 sigma splits in two (GLV, the basis from lambda); on G2
// psi splits in four, on a basis of short rows in the curve's parameter:
// for BLS12-381, r = x^4 - x^2 + 1 and lambda = x give the rows (x, -1, 0,
// 0), (0, x, -1, 0), (0, 0, x, -1), (1, 0, -1, x); for BN254 the rows are
// reduced ones in u.
void init_endos(pairing *p, pairing_impl *d, mpz_srcptr param) {
    element g1, g2, s, t;
    element_init(&g1, &d->G1);
    element_init(&g2, &d->G2);
    element_init(&s, &d->G1);
    element_init(&t, &d->G1);
    pairing_g1_generator(&g1, p);
    pairing_g2_generator(&g2, p);
    curve_group_set_generator(&g1);
    curve_group_set_generator(&g2);

    mpz_t lambda, beta, e;
    mpz_inits(lambda, beta, e, nullptr);
    d->Fp.to_mpz(beta, &d->beta);
    if (d->family == FAMILY_BLS12_381) {
        mpz_mod(lambda, d->sigma_scalar, d->r);
    } else {
        // The cube root of 1 mod r that goes with beta: 36u^3 + 18u^2 + 6u + 1
        // or its square.
        mpz_mul_ui(lambda, param, 36);
        mpz_add_ui(lambda, lambda, 18);
        mpz_mul(lambda, lambda, param);
        mpz_add_ui(lambda, lambda, 6);
        mpz_mul(lambda, lambda, param);
        mpz_add_ui(lambda, lambda, 1);
        curve_sigma(point_of(&s), point_of(&g1), d);
        d->E1.mul(point_of(&t), lambda, point_of(&g1));
        if (d->G1.cmp(&s, &t)) {
            mpz_mul(lambda, lambda, lambda);
            mpz_mod(lambda, lambda, d->r);
        }
    }
    d->endo1 = new jac_endo;
    jac_endo_init_glv(d->endo1, d->r, lambda, beta);

    mpz_t b[16];
    for (mpz_t &z : b) mpz_init(z);
    auto set = [&](int row, long c0, long c1, long c2, long c3, long k0, long k1, long k2, long k3) {
        // b[row][i] = c_i * param + k_i
        const long c[4] = {c0, c1, c2, c3}, k[4] = {k0, k1, k2, k3};
        for (int i = 0; i < 4; i++) {
            mpz_mul_si(b[4 * row + i], param, c[i]);
            if (k[i] >= 0) mpz_add_ui(b[4 * row + i], b[4 * row + i], static_cast<unsigned long>(k[i]));
            else mpz_sub_ui(b[4 * row + i], b[4 * row + i], static_cast<unsigned long>(-k[i]));
        }
    };
    if (d->family == FAMILY_BLS12_381) {
        set(0, 1, 0, 0, 0, 0, -1, 0, 0);
        set(1, 0, 1, 0, 0, 0, 0, -1, 0);
        set(2, 0, 0, 1, 0, 0, 0, 0, -1);
        set(3, 0, 0, 0, 1, 1, 0, -1, 0);
    } else {
        set(0, 2, 0, 2, 0, 1, 0, 0, 1);
        set(1, 2, 1, -1, 1, 0, 1, 0, 0);
        set(2, 1, 1, 1, -2, 1, 0, 0, 0);
        set(3, 2, -1, -1, -1, 1, 0, -1, 0);
    }
    mpz_srcptr rows[16];
    for (int i = 0; i < 16; i++) rows[i] = b[i];
    d->endo2 = new jac_endo;
    jac_endo_init(d->endo2, d->r, d->psi_scalar, 4, rows, psi_phi, d);
    d->endo2->conj = 1;
    d->Fp.to_mpz(d->endo2->cx[0], &pair_of(&d->psi_x)->x);
    d->Fp.to_mpz(d->endo2->cx[1], &pair_of(&d->psi_x)->y);
    d->Fp.to_mpz(d->endo2->cy[0], &pair_of(&d->psi_y)->x);
    d->Fp.to_mpz(d->endo2->cy[1], &pair_of(&d->psi_y)->y);
    for (mpz_t &z : b) mpz_clear(z);
    mpz_clears(lambda, beta, e, nullptr);
    static_cast<curve_group_data *>(d->G1.data)->endo = d->endo1;
    static_cast<curve_group_data *>(d->G2.data)->endo = d->endo2;
    element_clear(&g1);
    element_clear(&g2);
    element_clear(&s);
    element_clear(&t);
}

void init_standard(pairing *p, int family) {
    pairing_impl *d = new pairing_impl;
    d->family = family;
    d->fast = 1;
    impl_mpz_init(d);
    mpz_t x;
    mpz_init(x);
    if (family == FAMILY_BLS12_381) {
        set_hex(d->r, "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001");
        set_hex(d->h1, "396c8c005555e1568c00aaab0000aaab");
        set_hex(d->h2,
                "5d543a95414e7f1091d50792876a202cd91de4547085abaa68a205b2e5a7ddfa628f1cb4d9e82ef215"
                "37e293a6691ae1616ec6e786f0c70cf1c38e31c7238e5");
        // The multiple m = 3 of the exponent that the customary hard part
        // computes, so that values equal other libraries'.
        mpz_set_ui(d->final_exp, 3);
        init_tower(d,
                   "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffff"
                   "b9feffffffffaaab",
                   1, true);
        init_curves(d, 4, true, CURVE_GROUP_BLS12_381_G1, CURVE_GROUP_BLS12_381_G2);
        // x = -0xd201000000010000; the loop runs over |x| and inverts.
        set_hex(x, "-d201000000010000");
        mpz_abs(d->loop, x);
        d->loop_negative = 1;
        mpz_set(d->psi_scalar, x);
        mpz_mul(d->sigma_scalar, x, x);
        mpz_neg(d->sigma_scalar, d->sigma_scalar);
    } else {
        set_hex(d->r, "30644e72e131a029b85045b68181585d2833e84879b9709143e1f593f0000001");
        mpz_set_ui(d->h1, 1);
        set_hex(d->h2, "30644e72e131a029b85045b68181585e06ceecda572a2489345f2299c0f9fa8d");
        // The multiple m = 2u(6u^2 + 3u + 1) of the exponent that the
        // customary hard part computes, so that values equal other
        // libraries'.
        set_hex(x, "44e992b44a6909f1");
        mpz_mul_ui(d->final_exp, x, 6);
        mpz_add_ui(d->final_exp, d->final_exp, 3);
        mpz_mul(d->final_exp, d->final_exp, x);
        mpz_add_ui(d->final_exp, d->final_exp, 1);
        mpz_mul(d->final_exp, d->final_exp, x);
        mpz_mul_2exp(d->final_exp, d->final_exp, 1);
        init_tower(d, "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47", 9,
                   false);
        init_curves(d, 3, false, CURVE_GROUP_BN254_G1, CURVE_GROUP_BN254_G2);
        // u = 0x44e992b44a6909f1; the loop runs over 6u + 2; psi acts as
        // p = 6u^2 (mod r) on G2.
        set_hex(x, "44e992b44a6909f1");
        mpz_mul_ui(d->loop, x, 6);
        mpz_add_ui(d->loop, d->loop, 2);
        d->loop_negative = 0;
        mpz_mul(d->psi_scalar, x, x);
        mpz_mul_ui(d->psi_scalar, d->psi_scalar, 6);
        mpz_set_ui(d->sigma_scalar, 0);
    }

    // beta: a cube root of unity of F_p, the one for which sigma acts on G1
    // as [-x^2] (BLS12-381; unused for BN254, whose G1 is all of E1).
    element_init(&d->beta, &d->Fp);
    {
        mpz_t e;
        mpz_init(e);
        mpz_sub_ui(e, d->Fp.order, 1);
        mpz_divexact_ui(e, e, 3);
        element g;
        element_init(&g, &d->Fp);
        long c = 2;
        do {
            d->Fp.set_si(&g, c++);
            d->Fp.pow_mpz(&d->beta, &g, e);
        } while (d->Fp.is1(&d->beta));
        element_clear(&g);
        mpz_clear(e);
    }
    init_scalars(d);
    field_init_gt(&d->GT, d, 12 * d->coord_bytes);
    publish(p, d);
    if (family == FAMILY_BLS12_381) {
        element g, s, t;
        element_init(&g, &d->G1);
        element_init(&s, &d->G1);
        element_init(&t, &d->G1);
        pairing_g1_generator(&g, p);
        curve_sigma(point_of(&s), point_of(&g), d);
        d->E1.mul(point_of(&t), d->sigma_scalar, point_of(&g));
        if (d->G1.cmp(&s, &t)) d->Fp.square(&d->beta, &d->beta);
        element_clear(&g);
        element_clear(&s);
        element_clear(&t);
    }
    init_endos(p, d, x);
    mpz_clear(x);
    limb_group_of(&d->limb_g1, d, GROUP_G1);
    limb_group_of(&d->limb_g2, d, GROUP_G2);
    fill_caches(d);
}

void check(bool ok, const char *function, const char *what) {
    if (!ok) fail(function, "%s", what);
}

}  // namespace

void target_to_limbs(std::uint64_t *dst, element *f, pairing_impl *d) {
    const int N = d->limbs;
    element *c[12];
    target_coeffs(f, c);
    for (int i = 0; i < 12; i++) get_limbs(dst + i * N, c[i]);
}

void limbs_to_target(element *f, const std::uint64_t *src, pairing_impl *d) {
    const int N = d->limbs;
    element *c[12];
    target_coeffs(f, c);
    for (int i = 0; i < 12; i++) set_limbs(c[i], src + i * N);
}

// Fixed windows of 4 bits from the top.
void gt_limbs_pow(std::uint64_t *out, const std::uint64_t *a, mpz_srcptr n, pairing_impl *d) {
    const int L = gt_limb_count(d);
    std::uint64_t table[16][12 * MAX_LIMBS], acc[12 * MAX_LIMBS];
    std::copy(a, a + L, table[1]);
    for (int j = 2; j < 16; j++) gt_limbs_mul(table[j], table[j - 1], table[1], d);
    const long bits = static_cast<long>(mpz_sizeinbase(n, 2));
    const long windows = (bits + 3) / 4;
    bool started = false;
    for (long w = windows - 1; w >= 0; w--) {
        unsigned digit = 0;
        for (int k = 3; k >= 0; k--)
            digit = (digit << 1) |
                    static_cast<unsigned>(mpz_tstbit(n, static_cast<mp_bitcnt_t>(4 * w + k)));
        if (started) {
            for (int k = 0; k < 4; k++) gt_limbs_sqr(acc, acc, d);
            if (digit) gt_limbs_mul(acc, acc, table[digit], d);
        } else if (digit) {
            std::copy(table[digit], table[digit] + L, acc);
            started = true;
        }
    }
    std::copy(acc, acc + L, out);
}

pairing_impl *pairing_impl_of(const field *f, int *group) {
    std::shared_lock lock(registry_mutex());
    for (pairing_impl *d : registry()) {
        int g = GROUP_NONE;
        if (f == &d->G1) g = GROUP_G1;
        else if (f == &d->G2 && d->family != FAMILY_SUPERSINGULAR) g = GROUP_G2;
        else if (f == &d->GT) g = GROUP_GT;
        else if (f == &d->Zr) g = GROUP_ZR;
        if (g != GROUP_NONE) {
            *group = g;
            return d;
        }
    }
    *group = GROUP_NONE;
    return nullptr;
}

void pairing_init_bls12_381(pairing *p) { init_standard(p, FAMILY_BLS12_381); }

void pairing_init_bn254(pairing *p) { init_standard(p, FAMILY_BN254); }

void pairing_init_supersingular(pairing *p, mpz_t q, mpz_t r) {
    const char *me = "pairing_init_supersingular";
    if (mpz_cmp_ui(q, 3) <= 0 || mpz_fdiv_ui(q, 4) != 3 || !mpz_probab_prime_p(q, 30))
        fail(me, "q is not a prime = 3 mod 4");
    mpz_t h;
    mpz_init(h);
    mpz_add_ui(h, q, 1);
    if (mpz_cmp_ui(r, 3) < 0 || mpz_even_p(r) || !mpz_divisible_p(h, r))
        fail(me, "r is not an odd divisor (>= 3) of q + 1");
    pairing_impl *d = new pairing_impl;
    d->family = FAMILY_SUPERSINGULAR;
    d->fast = 0;
    impl_mpz_init(d);
    mpz_set(d->r, r);
    mpz_divexact(d->h1, h, r);
    mpz_set(d->h2, d->h1);
    mpz_set(d->loop, r);
    d->loop_negative = 0;
    // (q^2 - 1)/r.
    mpz_mul(d->final_exp, q, q);
    mpz_sub_ui(d->final_exp, d->final_exp, 1);
    mpz_divexact(d->final_exp, d->final_exp, r);
    mpz_clear(h);

    field_init_fp(&d->Fp, q);
    field_init_fi(&d->Fp2, &d->Fp);
    d->target = &d->Fp2;
    d->coord_bytes = static_cast<int>((mpz_sizeinbase(q, 2) + 7) / 8);
    element a, b;
    element_init(&a, &d->Fp);
    element_init(&b, &d->Fp);
    d->Fp.set1(&a);
    curve_init_cc_ab(&d->E1, &a, &b);
    element_clear(&a);
    element_clear(&b);
    field_init_curve_group(&d->G1, &d->E1, d->r, d->h1);
    init_scalars(d);
    field_init_gt(&d->GT, d, 2 * d->coord_bytes);
    publish(p, d);
    fill_caches(d);
}

void pairing_clear(pairing *p) {
    pairing_impl *d = impl_of(p);
    {
        std::unique_lock lock(registry_mutex());
        auto &reg = registry();
        reg.erase(std::remove(reg.begin(), reg.end(), d), reg.end());
    }
    field_clear(&d->GT);
    field_clear(&d->Zr);
    field_clear(&d->G1);
    d->E1.curve_clear(&d->E1);
    if (d->family != FAMILY_SUPERSINGULAR) {
        element_clear(&d->beta);
        field_clear(&d->G2);
        d->E2.curve_clear(&d->E2);
        element *all[] = {&d->b1, &d->b2, &d->psi_x, &d->psi_y, &d->xi,
                          &d->untwist_x, &d->untwist_y, &d->u12, &d->w12};
        for (element *e : all) element_clear(e);
        field_clear(&d->Fp12);
        field_clear(&d->Fp6);
    }
    field_clear(&d->Fp2);
    field_clear(&d->Fp);
    for (jac_endo *e : {d->endo1, d->endo2}) {
        if (!e) continue;
        jac_endo_clear(e);
        delete e;
    }
    mpz_clears(d->r, d->h1, d->h2, d->final_exp, d->loop, d->psi_scalar, d->sigma_scalar,
               nullptr);
    mpz_clear(p->r);
    delete d;
    p->data = nullptr;
}

field *pairing_target_field(pairing *p) { return impl_of(p)->target; }

void pairing_g1_generator(element *g, pairing *p) {
    pairing_impl *d = impl_of(p);
    check(g->field == &d->G1, "pairing_g1_generator", "g is not an element of the pairing's G1");
    point *P = point_of(g);
    mpz_t z;
    mpz_init(z);
    if (d->family == FAMILY_BLS12_381) {
        set_hex(z, "17f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac586c55e83ff97a1"
                   "aeffb3af00adb22c6bb");
        d->Fp.set_mpz(&P->x, z);
        set_hex(z, "08b3f481e3aaa0f1a09e30ed741d8ae4fcf5e095d5d00af600db18cb2c04b3edd03cc744a2888a"
                   "e40caa232946c5e7e1");
        d->Fp.set_mpz(&P->y, z);
        P->inf_flag = 0;
    } else if (d->family == FAMILY_BN254) {
        d->Fp.set_si(&P->x, 1);
        d->Fp.set_si(&P->y, 2);
        P->inf_flag = 0;
    } else {
        // No standard one: the first hash of fixed bytes that is not O.
        unsigned char seed[] = {'v', 'e', 'k', ' ', 'g', '1', 0};
        do {
            g->field->from_hash(g, static_cast<int>(sizeof seed), seed);
            seed[sizeof seed - 1]++;
        } while (P->inf_flag);
    }
    mpz_clear(z);
}

void pairing_g2_generator(element *g, pairing *p) {
    pairing_impl *d = impl_of(p);
    if (d->family == FAMILY_SUPERSINGULAR) {
        pairing_g1_generator(g, p);
        return;
    }
    check(g->field == &d->G2, "pairing_g2_generator", "g is not an element of the pairing's G2");
    point *P = point_of(g);
    if (d->family == FAMILY_BLS12_381) {
        set_fp2_hex(&P->x,
                    "024aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b647ae3d1770bac0326a805bb"
                    "efd48056c8c121bdb8",
                    "13e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f5049334cf11213945d"
                    "57e5ac7d055d042b7e");
        set_fp2_hex(&P->y,
                    "0ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a76d429a695160d12c923ac9cc3baca2"
                    "89e193548608b82801",
                    "0606c4a02ea734cc32acd2b02bc28b99cb3e287e85a763af267492ab572e99ab3f370d275cec1d"
                    "a1aaa9075ff05f79be");
    } else {
        set_fp2_hex(&P->x, "1800deef121f1e76426a00665e5c4479674322d4f75edadd46debd5cd992f6ed",
                    "198e9393920d483a7260bfb731fb5d25f1aa493335a9e71297e485b7aef312c2");
        set_fp2_hex(&P->y, "12c85ea5db8c6deb4aab71808dcb408fe3d1e7690c43d37b4ce6cc0166fa7daa",
                    "090689d0585ff075ec9e99ad690c3395bc4b313370b38ef355acdadcd122975b");
    }
    P->inf_flag = 0;
}

// --- Pairings. ---

namespace {

void check_inputs(const char *me, element *in1, element *in2, pairing *p) {
    const char *why = pairing_check_inputs(in1, in2, p);
    if (why) fail(me, "%s", why);
}

// The pairs of in1, in2 in which neither point is O, on the stack for a
// few.
struct finite_pairs {
    point *pbuf[FAST_BATCH], *qbuf[FAST_BATCH];
    std::vector<point *> pheap, qheap;
    point **P = pbuf, **Q = qbuf;
    int m = 0;

    finite_pairs(element *in1, element *in2, int n) {
        if (n > FAST_BATCH) {
            pheap.resize(static_cast<size_t>(n));
            qheap.resize(static_cast<size_t>(n));
            P = pheap.data();
            Q = qheap.data();
        }
        for (int i = 0; i < n; i++) {
            point *a = point_of(&in1[i]);
            point *b = point_of(&in2[i]);
            if (a->inf_flag || b->inf_flag) continue;
            P[m] = a;
            Q[m] = b;
            m++;
        }
    }
};

// f (an element of the target field) = the product of the reference Miller
// values of the pairs, 1 when there are none.
void reference_miller_product(element *f, const finite_pairs &pairs, pairing_impl *d) {
    f->field->set1(f);
    if (pairs.m == 0) return;
    element t;
    element_init(&t, d->target);
    for (int i = 0; i < pairs.m; i++) {
        reference_miller_loop(&t, pairs.P[i], pairs.Q[i], d);
        f->field->mul(f, f, &t);
    }
    element_clear(&t);
}

// out (of GT) = the product of the pairings of the n pairs, one final
// exponentiation for all; the inputs checked. tate: the supersingular
// record's pairing_apply, which runs the Tate pairing's own routine.
void product_into(element *out, element *in1, element *in2, int n, pairing_impl *d,
                  bool tate = false) {
    finite_pairs pairs(in1, in2, n);
    if (pairs.m == 0) {
        gt_set1(out);
        return;
    }
    if (d->fast) {
        std::uint64_t f[12 * MAX_LIMBS];
        fast_miller(f, pairs.P, pairs.Q, pairs.m, d);
        fast_final_exp(gt_limbs(out), f, d);
        return;
    }
    if (tate) {
        tate_pairing_supersingular(gt_target(out), pairs.P[0], pairs.Q[0], d->r);
        return;
    }
    element f;
    element_init(&f, d->target);
    reference_miller_product(&f, pairs, d);
    reference_final_exp(gt_target(out), &f, d);
    element_clear(&f);
}

// Whether P, a point of the group G1 or G2 of d, lies on its curve: on
// limbs where the record has them and P's coordinates are the record's own
// (the fields of a point's coordinates are checked as the slot check does),
// else through the slots.
bool on_curve(point *P, pairing_impl *d, int group) {
    if (P->inf_flag) return true;
    if (d->fast) {
        const int N = d->limbs;
        std::uint64_t xy[4 * MAX_LIMBS];
        if (group == GROUP_G1 && P->curve == &d->E1 && P->x.field == &d->Fp &&
            P->y.field == &d->Fp) {
            g1_limbs(xy, P, N);
            return fast_on_curve(d->limb_g1, xy);
        }
        if (group == GROUP_G2 && P->curve == &d->E2 && P->x.field == &d->Fp2 &&
            P->y.field == &d->Fp2) {
            g2_limbs(xy, P, N);
            return fast_on_curve(d->limb_g2, xy);
        }
    }
    return point_checks::on_curve(P);
}

}  // namespace

// The groups, and the curve equation (cheap; the order is the caller's
// promise, which the decoders check).
const char *pairing_check_inputs(element *in1, element *in2, pairing *p) {
    if (in1->field != p->G1) return "in1 is not an element of the pairing's G1";
    if (in2->field != p->G2) return "in2 is not an element of the pairing's G2";
    pairing_impl *d = impl_of(p);
    if (!on_curve(point_of(in1), d, GROUP_G1)) return "in1 is not a point of G1's curve";
    if (!on_curve(point_of(in2), d, GROUP_G2)) return "in2 is not a point of G2's curve";
    return nullptr;
}

void pairing_apply(element *out, element *in1, element *in2, pairing *p) {
    const char *me = "pairing_apply";
    check_inputs(me, in1, in2, p);
    check(out->field == p->GT, me, "out is not an element of the pairing's GT");
    pairing_apply_prechecked(out, in1, in2, p);
}

void pairing_apply_prechecked(element *out, element *in1, element *in2, pairing *p) {
    pairing_impl *d = impl_of(p);
    product_into(out, in1, in2, 1, d, d->family == FAMILY_SUPERSINGULAR);
}

void pairing_apply_reference(element *out, element *in1, element *in2, pairing *p) {
    const char *me = "pairing_apply_reference";
    check_inputs(me, in1, in2, p);
    check(out->field == p->GT, me, "out is not an element of the pairing's GT");
    pairing_impl *d = impl_of(p);
    element f, e;
    element_init(&f, d->target);
    element_init(&e, d->target);
    reference_miller_product(&f, finite_pairs(in1, in2, 1), d);
    reference_final_exp(&e, &f, d);
    if (d->fast) target_to_limbs(gt_limbs(out), &e, d);
    else e.field->set(gt_target(out), &e);
    element_clear(&e);
    element_clear(&f);
}

void pairing_product(element *out, element *in1, element *in2, int n, pairing *p) {
    const char *me = "pairing_product";
    check(out->field == p->GT, me, "out is not an element of the pairing's GT");
    for (int i = 0; i < n; i++) check_inputs(me, &in1[i], &in2[i], p);
    product_into(out, in1, in2, n, impl_of(p));
}

void pairing_product_prechecked(element *out, element *in1, element *in2, int n, pairing *p) {
    product_into(out, in1, in2, n, impl_of(p));
}

void pairing_g2_lines_init(pairing_g2_lines *l, element *q, pairing *p) {
    const char *me = "pairing_g2_lines_init";
    element g;
    element_init(&g, p->G1);
    check_inputs(me, &g, q, p);
    element_clear(&g);
    l->p = p;
    element_init(&l->q, p->G2);
    p->G2->set(&l->q, q);
    l->lines = nullptr;
    pairing_impl *d = impl_of(p);
    point *Q = point_of(q);
    if (!d->fast || Q->inf_flag) return;
    const int N = limb_count(d);
    std::uint64_t ql[4 * MAX_LIMBS];
    g2_limbs(ql, Q, N);
    const bool bls = d->family == FAMILY_BLS12_381;
    l->lines = new std::uint64_t[static_cast<size_t>(bls ? bls12_381_line_limbs() : bn254_line_limbs())];
    if (bls)
        bls12_381_prepare_lines(l->lines, ql);
    else
        bn254_prepare_lines(l->lines, ql);
}

void pairing_g2_lines_clear(pairing_g2_lines *l) {
    delete[] l->lines;
    l->lines = nullptr;
    element_clear(&l->q);
}

void pairing_product_lines(element *out, element *in1, pairing_g2_lines *const *in2, int n, pairing *p) {
    const char *me = "pairing_product_lines";
    check(out->field == p->GT, me, "out is not an element of the pairing's GT");
    for (int i = 0; i < n; i++) {
        check(in2[i]->p == p, me, "in2 holds the lines of another pairing's point");
        check_inputs(me, &in1[i], &in2[i]->q, p);
    }
    pairing_impl *d = impl_of(p);
    bool lines = d->fast;
    for (int i = 0; i < n && lines; i++)
        lines = in2[i]->lines || point_of(&in2[i]->q)->inf_flag;
    if (!lines) {
        std::vector<element> q(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            element_init(&q[i], p->G2);
            p->G2->set(&q[i], &in2[i]->q);
        }
        product_into(out, in1, q.data(), n, d);
        for (element &e : q) element_clear(&e);
        return;
    }
    // The finite pairs' G1 limbs and lines; a pair with O is 1.
    const int N = limb_count(d);
    std::vector<std::uint64_t> pl;
    std::vector<const std::uint64_t *> ls;
    for (int i = 0; i < n; i++) {
        point *P = point_of(&in1[i]);
        if (P->inf_flag || !in2[i]->lines) continue;
        pl.resize(pl.size() + static_cast<size_t>(2 * N));
        g1_limbs(pl.data() + pl.size() - static_cast<size_t>(2 * N), P, N);
        ls.push_back(in2[i]->lines);
    }
    if (ls.empty()) {
        gt_set1(out);
        return;
    }
    std::uint64_t f[12 * MAX_LIMBS];
    if (d->family == FAMILY_BLS12_381)
        bls12_381_miller_loop_lines(f, pl.data(), ls.data(), static_cast<int>(ls.size()));
    else
        bn254_miller_loop_lines(f, pl.data(), ls.data(), static_cast<int>(ls.size()));
    fast_final_exp(gt_limbs(out), f, d);
}

void pairing_miller_loop(element *out, element *in1, element *in2, pairing *p) {
    const char *me = "pairing_miller_loop";
    check_inputs(me, in1, in2, p);
    check(out->field == impl_of(p)->target, me, "out is not an element of the pairing's target field");
    pairing_miller_product_prechecked(out, in1, in2, 1, p);
}

void pairing_miller_product(element *out, element *in1, element *in2, int n, pairing *p) {
    const char *me = "pairing_miller_product";
    check(out->field == impl_of(p)->target, me, "out is not an element of the pairing's target field");
    for (int i = 0; i < n; i++) check_inputs(me, &in1[i], &in2[i], p);
    pairing_miller_product_prechecked(out, in1, in2, n, p);
}

void pairing_miller_product_prechecked(element *out, element *in1, element *in2, int n, pairing *p) {
    pairing_impl *d = impl_of(p);
    finite_pairs pairs(in1, in2, n);
    if (d->fast && pairs.m > 0) {
        std::uint64_t f[12 * MAX_LIMBS];
        fast_miller(f, pairs.P, pairs.Q, pairs.m, d);
        limbs_to_target(out, f, d);
        return;
    }
    reference_miller_product(out, pairs, d);
}

void pairing_final_exp(element *out, element *f, pairing *p) {
    const char *me = "pairing_final_exp";
    pairing_impl *d = impl_of(p);
    check(out->field == p->GT, me, "out is not an element of the pairing's GT");
    check(f->field == d->target, me, "f is not an element of the pairing's target field");
    check(!f->field->is0(f), me, "f is zero");
    final_exp_into(out, f, d);
}

void pairing_gt_to_target(element *out, element *x, pairing *p) {
    const char *me = "pairing_gt_to_target";
    pairing_impl *d = impl_of(p);
    check(x->field == p->GT, me, "x is not an element of the pairing's GT");
    check(out->field == d->target, me, "out is not an element of the pairing's target field");
    if (d->fast) limbs_to_target(out, gt_limbs(x), d);
    else out->field->set(out, gt_target(x));
}

}  // namespace vek
