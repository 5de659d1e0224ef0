// Quadratic extensions of a base field: F_q(sqrt d) over the base's cached
// non-residue d, and F_q(i) with i^2 = -1. An element is a pair (x, y) of
// base elements; every operation goes through the base's table.
#include "vek/fieldquadratic.h"
#include "../internal/fieldquadratic_internal.h"
#include "../internal/inline_elements.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vek {
namespace {

const char fi_banner[] = "quadratic extension field using sqrt(-1), base field:\n";

// The field's own record: the base (not owned) and the Frobenius constants.
struct fq_field_data {
    field *base;
    mpz_t p;     // the characteristic
    int degree;  // over F_p: twice the base's, or 0 when the base's order is unset
    // c[k] = d^((p^k - 1)/2) for 0 <= k < degree, so that
    // sqrt(d)^(p^k) = c[k] * sqrt(d). Filled on the first frobenius, since
    // F_q(sqrt d) may get its d after construction.
    std::once_flag once;
    element *c;
};

fq_field_data *data_of(field *f) { return static_cast<fq_field_data *>(f->data); }

field *base_of(element *e) { return data_of(e->field)->base; }

element *x_of(element *e) { return &static_cast<fq_element_data *>(e->data)->x; }

element *y_of(element *e) { return &static_cast<fq_element_data *>(e->data)->y; }

// The base is not owned: only the record and its constants are released.
void field_clear_fq(field *f) {
    fq_field_data *d = data_of(f);
    if (d->c) {
        for (int k = 0; k < d->degree; k++) element_clear(&d->c[k]);
        delete[] d->c;
    }
    mpz_clear(d->p);
    delete d;
    f->data = nullptr;
}

void fq_init(element *e) {
    field *base = base_of(e);
    auto *d = static_cast<fq_element_data *>(std::malloc(sizeof(fq_element_data)));
    e->data = d;
    element_init(&d->x, base);
    element_init(&d->y, base);
}

void fq_clear(element *e) {
    auto *d = static_cast<fq_element_data *>(e->data);
    element_clear(&d->x);
    element_clear(&d->y);
    std::free(d);
}

void fq_set_si(element *e, signed long i) {
    field *base = base_of(e);
    base->set_si(x_of(e), i);
    base->set0(y_of(e));
}

void fq_set_mpz(element *e, mpz_t z) {
    field *base = base_of(e);
    base->set_mpz(x_of(e), z);
    base->set0(y_of(e));
}

void fq_to_mpz(mpz_t z, element *e) { base_of(e)->to_mpz(z, x_of(e)); }

void fq_set(element *r, element *a) {
    element_check_same("set", r, a);
    field *base = base_of(r);
    base->set(x_of(r), x_of(a));
    base->set(y_of(r), y_of(a));
}

void fq_set0(element *e) {
    field *base = base_of(e);
    base->set0(x_of(e));
    base->set0(y_of(e));
}

void fq_set1(element *e) {
    field *base = base_of(e);
    base->set1(x_of(e));
    base->set0(y_of(e));
}

int fq_is0(element *e) {
    field *base = base_of(e);
    return base->is0(x_of(e)) && base->is0(y_of(e)) ? 1 : 0;
}

int fq_is1(element *e) {
    field *base = base_of(e);
    return base->is1(x_of(e)) && base->is0(y_of(e)) ? 1 : 0;
}

// The count excludes the brackets and the blank; any failed write gives 0.
size_t fq_out_str(FILE *stream, int base, element *e) {
    field *b = base_of(e);
    if (std::fputc('[', stream) == EOF) return 0;
    size_t count_x = b->out_str(stream, base, x_of(e));
    if (count_x == 0) return 0;
    if (std::fputc(' ', stream) == EOF) return 0;
    size_t count_y = b->out_str(stream, base, y_of(e));
    if (count_y == 0) return 0;
    if (std::fputc(']', stream) == EOF) return 0;
    return count_x + count_y;
}

int fq_sign(element *e) {
    field *base = base_of(e);
    int s = base->sign(x_of(e));
    return s != 0 ? s : base->sign(y_of(e));
}

void fq_add(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    field *base = base_of(r);
    base->add(x_of(r), x_of(a), x_of(b));
    base->add(y_of(r), y_of(a), y_of(b));
}

void fq_sub(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    field *base = base_of(r);
    base->sub(x_of(r), x_of(a), x_of(b));
    base->sub(y_of(r), y_of(a), y_of(b));
}

void fq_double(element *r, element *a) {
    element_check_same("dbl", r, a);
    field *base = base_of(r);
    base->dbl(x_of(r), x_of(a));
    base->dbl(y_of(r), y_of(a));
}

void fq_neg(element *r, element *a) {
    element_check_same("neg", r, a);
    field *base = base_of(r);
    base->neg(x_of(r), x_of(a));
    base->neg(y_of(r), y_of(a));
}

void fq_mul_mpz(element *r, element *a, mpz_t z) {
    element_check_same("mul_mpz", r, a);
    field *base = base_of(r);
    base->mul_mpz(x_of(r), x_of(a), z);
    base->mul_mpz(y_of(r), y_of(a), z);
}

void fq_mul_si(element *r, element *a, signed long s) {
    element_check_same("mul_si", r, a);
    field *base = base_of(r);
    base->mul_si(x_of(r), x_of(a), s);
    base->mul_si(y_of(r), y_of(a), s);
}

void fq_random(element *e) {
    field *base = base_of(e);
    base->random(x_of(e));
    base->random(y_of(e));
}

// Equality only: there is no order on the pairs.
int fq_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    field *base = base_of(a);
    if (base->cmp(x_of(a), x_of(b)) != 0) return 1;
    return base->cmp(y_of(a), y_of(b)) != 0 ? 1 : 0;
}

// Karatsuba: a and b are read before r is written, so r may alias either.
void fq_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    field *base = base_of(r);
    element *d = base->nqr;
    element e0, e1, e2;
    element_init(&e0, base);
    element_init(&e1, base);
    element_init(&e2, base);
    base->add(&e0, x_of(a), y_of(a));
    base->add(&e1, x_of(b), y_of(b));
    base->mul(&e2, &e0, &e1);
    base->mul(&e0, x_of(a), x_of(b));
    base->mul(&e1, y_of(a), y_of(b));
    base->mul(x_of(r), &e1, d);
    base->add(x_of(r), x_of(r), &e0);
    base->sub(&e2, &e2, &e0);
    base->sub(y_of(r), &e2, &e1);
    element_clear(&e0);
    element_clear(&e1);
    element_clear(&e2);
}

void fq_square(element *r, element *a) {
    element_check_same("square", r, a);
    field *base = base_of(r);
    element e0, e1;
    element_init(&e0, base);
    element_init(&e1, base);
    base->square(&e0, x_of(a));
    base->square(&e1, y_of(a));
    base->mul(&e1, &e1, base->nqr);
    base->add(&e0, &e0, &e1);
    base->mul(&e1, x_of(a), y_of(a));
    base->dbl(&e1, &e1);
    base->set(x_of(r), &e0);
    base->set(y_of(r), &e1);
    element_clear(&e0);
    element_clear(&e1);
}

// n = x^2 - d*y^2, the product of a and its conjugate.
void fq_norm(element *n, element *a) {
    field *base = base_of(a);
    element t;
    element_init(&t, base);
    base->square(n, x_of(a));
    base->square(&t, y_of(a));
    base->mul(&t, &t, base->nqr);
    base->sub(n, n, &t);
    element_clear(&t);
}

// n = x^2 + y^2.
void fi_norm(element *n, element *a) {
    field *base = base_of(a);
    element t;
    element_init(&t, base);
    base->square(n, x_of(a));
    base->square(&t, y_of(a));
    base->add(n, n, &t);
    element_clear(&t);
}

// r = conjugate(a) / n for n = N(a), which is overwritten. r may be a: a.y
// is still intact when r.y is computed.
void invert_by_norm(element *r, element *a, element *n) {
    field *base = base_of(r);
    base->invert(n, n);
    base->mul(x_of(r), x_of(a), n);
    base->neg(n, n);
    base->mul(y_of(r), y_of(a), n);
}

// Inverting 0 inverts the base's 0; the result is the base's.
void fq_invert(element *r, element *a) {
    element_check_same("invert", r, a);
    element n;
    element_init(&n, base_of(r));
    fq_norm(&n, a);
    invert_by_norm(r, a, &n);
    element_clear(&n);
}

void fi_invert(element *r, element *a) {
    element_check_same("invert", r, a);
    element n;
    element_init(&n, base_of(r));
    fi_norm(&n, a);
    invert_by_norm(r, a, &n);
    element_clear(&n);
}

// a is a square exactly when its norm is a square of the base.
int fq_is_sqr(element *a) {
    field *base = base_of(a);
    element n;
    element_init(&n, base);
    fq_norm(&n, a);
    int result = base->is_sqr(&n);
    element_clear(&n);
    return result;
}

int fi_is_sqr(element *a) {
    field *base = base_of(a);
    element n;
    element_init(&n, base);
    fi_norm(&n, a);
    int result = base->is_sqr(&n);
    element_clear(&n);
    return result;
}

// r = a root of (c, 0) for c in the base: (sqrt c, 0) when c is a square of
// the base, otherwise (0, sqrt s) with s = quotient(c) = c/d (-c when
// d = -1), a square because c and d are both non-squares. r may be the pair
// holding c.
void sqrt_of_embedded(element *r, element *c,
                      void (*quotient)(element *s, element *c)) {
    field *base = base_of(r);
    element t;
    element_init(&t, base);
    if (base->is_sqr(c)) {
        base->sqrt(&t, c);
        base->set(x_of(r), &t);
        base->set0(y_of(r));
    } else {
        quotient(&t, c);
        base->sqrt(&t, &t);
        base->set0(x_of(r));
        base->set(y_of(r), &t);
    }
    element_clear(&t);
}

void fq_quotient(element *s, element *c) {
    field *base = s->field;
    base->invert(s, base->nqr);
    base->mul(s, s, c);
}

void fi_quotient(element *s, element *c) { s->field->neg(s, c); }

// r = x0 + y0*sqrt(d) with x0^2 = (a.x +- sqrt n)/2 and y0 = a.y/(2*x0), for
// a square a with a.y nonzero and n = N(a). The two halves multiply to
// d*a.y^2/4, a non-square, so exactly one of them is a nonzero square; a
// zero half is never the one to keep, although the base counts 0 as a
// square. r may be a.
void sqrt_by_norm(element *r, element *a, element *n) {
    field *base = base_of(r);
    element e1, e2;
    element_init(&e1, base);
    element_init(&e2, base);
    base->sqrt(n, n);
    base->add(&e1, x_of(a), n);
    base->set_si(&e2, 2);
    base->invert(&e2, &e2);
    base->mul(&e1, &e1, &e2);
    if (base->is0(&e1) || !base->is_sqr(&e1)) base->sub(&e1, &e1, n);
    base->sqrt(n, &e1);
    base->add(&e1, n, n);
    base->invert(&e1, &e1);
    base->mul(y_of(r), y_of(a), &e1);
    base->set(x_of(r), n);
    element_clear(&e1);
    element_clear(&e2);
}

// r = a square root of the square a, through the extension's norm and the
// quotient c/d that embedded non-squares need. Which of the two roots comes
// out follows from the base's sqrt; no sign is normalised.
void sqrt_in(element *r, element *a, void (*norm)(element *, element *),
             void (*quotient)(element *, element *)) {
    field *base = base_of(r);
    if (base->is0(y_of(a))) {
        sqrt_of_embedded(r, x_of(a), quotient);
        return;
    }
    element n;
    element_init(&n, base);
    norm(&n, a);
    sqrt_by_norm(r, a, &n);
    element_clear(&n);
}

void fq_sqrt(element *r, element *a) {
    element_check_same("sqrt", r, a);
    sqrt_in(r, a, fq_norm, fq_quotient);
}

void fi_sqrt(element *r, element *a) {
    element_check_same("sqrt", r, a);
    sqrt_in(r, a, fi_norm, fi_quotient);
}

void fi_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    field *base = base_of(r);
    element e0, e1, e2;
    element_init(&e0, base);
    element_init(&e1, base);
    element_init(&e2, base);
    base->add(&e0, x_of(a), y_of(a));
    base->add(&e1, x_of(b), y_of(b));
    base->mul(&e2, &e0, &e1);
    base->mul(&e0, x_of(a), x_of(b));
    base->sub(&e2, &e2, &e0);
    base->mul(&e1, y_of(a), y_of(b));
    base->sub(x_of(r), &e0, &e1);
    base->sub(y_of(r), &e2, &e1);
    element_clear(&e0);
    element_clear(&e1);
    element_clear(&e2);
}

void fi_square(element *r, element *a) {
    element_check_same("square", r, a);
    field *base = base_of(r);
    element e0, e1;
    element_init(&e0, base);
    element_init(&e1, base);
    base->add(&e0, x_of(a), y_of(a));
    base->sub(&e1, x_of(a), y_of(a));
    base->mul(&e0, &e0, &e1);
    base->mul(&e1, x_of(a), y_of(a));
    base->add(&e1, &e1, &e1);
    base->set(x_of(r), &e0);
    base->set(y_of(r), &e1);
    element_clear(&e0);
    element_clear(&e1);
}

// With an odd len, y gets the extra byte.
void fq_from_hash(element *e, int len, const void *data) {
    field *base = base_of(e);
    int h = len / 2;
    base->from_hash(x_of(e), h, data);
    base->from_hash(y_of(e), len - h, static_cast<const unsigned char *>(data) + h);
}

int fq_to_bytes(unsigned char *buf, element *e) {
    field *base = base_of(e);
    int n = base->to_bytes(buf, x_of(e));
    return n + base->to_bytes(buf + n, y_of(e));
}

int fq_from_bytes(element *e, const unsigned char *buf) {
    field *base = base_of(e);
    int n = base->from_bytes(x_of(e), buf);
    return n + base->from_bytes(y_of(e), buf + n);
}

int base_length(field *base, element *x) {
    return base->fixed_length_in_bytes >= 0 ? base->fixed_length_in_bytes
                                             : base->length_in_bytes(x);
}

int fq_length_in_bytes(element *e) {
    field *base = base_of(e);
    return base_length(base, x_of(e)) + base_length(base, y_of(e));
}

// c[0] = 1, c[1] = d^((p-1)/2), c[k+1] = c[k]^p * c[1]: the exponents add
// up to p*(p^k - 1)/2 + (p - 1)/2 = (p^(k+1) - 1)/2, and c[k]^p is the
// base's Frobenius.
void fill_frobenius_constants(field *f, element *sqr_of_root) {
    fq_field_data *d = data_of(f);
    field *base = d->base;
    d->c = new element[d->degree];
    for (int k = 0; k < d->degree; k++) element_init(&d->c[k], base);
    base->set1(&d->c[0]);
    if (d->degree < 2) return;
    mpz_t e;
    mpz_init(e);
    mpz_sub_ui(e, d->p, 1);
    mpz_tdiv_q_2exp(e, e, 1);
    base->pow_mpz(&d->c[1], sqr_of_root, e);
    mpz_clear(e);
    for (int k = 2; k < d->degree; k++) {
        element_frobenius(&d->c[k], &d->c[k - 1], 1);
        base->mul(&d->c[k], &d->c[k], &d->c[1]);
    }
}

void fill_fq_constants(field *f) {
    field *base = data_of(f)->base;
    if (!base->nqr) {
        std::fprintf(stderr,
                     "field_init_quadratic: frobenius needs the base's non-residue, "
                     "which is not set\n");
        std::abort();
    }
    fill_frobenius_constants(f, base->nqr);
}

void fill_fi_constants(field *f) {
    field *base = data_of(f)->base;
    element minus1;
    element_init(&minus1, base);
    base->set_si(&minus1, -1);
    fill_frobenius_constants(f, &minus1);
    element_clear(&minus1);
}

// (x + y*s)^(p^k) = x^(p^k) + y^(p^k) * c[k] * s for s = sqrt(d).
void frobenius_with(element *r, element *a, int k, void (*fill)(field *)) {
    fq_field_data *d = data_of(r->field);
    if (d->degree == 0) {
        generic_frobenius(r, a, k);
        return;
    }
    k %= d->degree;
    if (k < 0) k += d->degree;
    std::call_once(d->once, fill, r->field);
    element_frobenius(x_of(r), x_of(a), k);
    element_frobenius(y_of(r), y_of(a), k);
    d->base->mul(y_of(r), y_of(r), &d->c[k]);
}

void fq_frobenius(element *r, element *a, int k) {
    element_check_same("frobenius", r, a);
    frobenius_with(r, a, k, fill_fq_constants);
}

void fi_frobenius(element *r, element *a, int k) {
    element_check_same("frobenius", r, a);
    frobenius_with(r, a, k, fill_fi_constants);
}

// Returns the characters written, or -1 when a write fails.
int fi_print_info(FILE *stream, field *f) {
    const size_t banner_length = sizeof fi_banner - 1;
    if (std::fwrite(fi_banner, 1, banner_length, stream) != banner_length) return -1;
    int n = field_print_info(stream, data_of(f)->base);
    return n < 0 ? -1 : static_cast<int>(banner_length) + n;
}

}  // namespace

void field_init_quadratic(field *f, field *base) {
    field_init(f);
    f->kind = FIELD_QUADRATIC;
    fq_field_data *d = new fq_field_data;
    d->base = base;
    mpz_init(d->p);
    d->degree = 2 * prime_power_degree(d->p, base->order);
    d->c = nullptr;
    f->data = d;
    f->field_clear = field_clear_fq;
    f->init = fq_init;
    f->clear = fq_clear;
    f->set_si = fq_set_si;
    f->set_mpz = fq_set_mpz;
    f->set = fq_set;
    f->set0 = fq_set0;
    f->set1 = fq_set1;
    f->out_str = fq_out_str;
    f->add = fq_add;
    f->sub = fq_sub;
    f->mul = fq_mul;
    f->mul_mpz = fq_mul_mpz;
    f->mul_si = fq_mul_si;
    f->square = fq_square;
    f->dbl = fq_double;
    f->invert = fq_invert;
    f->neg = fq_neg;
    f->cmp = fq_cmp;
    f->random = fq_random;
    f->from_hash = fq_from_hash;
    f->is1 = fq_is1;
    f->is0 = fq_is0;
    f->sign = fq_sign;
    f->is_sqr = fq_is_sqr;
    f->sqrt = fq_sqrt;
    f->to_bytes = fq_to_bytes;
    f->from_bytes = fq_from_bytes;
    f->to_mpz = fq_to_mpz;
    f->length_in_bytes = fq_length_in_bytes;
    f->frobenius = fq_frobenius;
    // order = q^2; the encoding has twice the base's length, or varies with it.
    mpz_mul(f->order, base->order, base->order);
    if (base->fixed_length_in_bytes >= 0) {
        f->fixed_length_in_bytes = 2 * base->fixed_length_in_bytes;
    } else {
        f->fixed_length_in_bytes = -1;
    }
}

// The same pairs as F_q(sqrt d) with d = -1: only the slots whose formulas
// use d differ, and none of them reads the base's non-residue.
void field_init_fi(field *f, field *base) {
    field_init_quadratic(f, base);
    f->kind = FIELD_QUADRATIC_I;
    f->mul = fi_mul;
    f->square = fi_square;
    f->invert = fi_invert;
    f->is_sqr = fi_is_sqr;
    f->sqrt = fi_sqrt;
    f->print_info = fi_print_info;
    f->frobenius = fi_frobenius;
}

field *field_quadratic_base(field *f) {
    return f->kind == FIELD_QUADRATIC || f->kind == FIELD_QUADRATIC_I ? data_of(f)->base : nullptr;
}

void element_field_to_quadratic(element *r, element *a) {
    field *base = base_of(r);
    if (field_same_or_copy(base, a->field)) {
        base->set(x_of(r), a);
    } else if (fields_same_prime(base, a->field)) {
        // The base built again with the same p: the same value.
        mpz_t z;
        mpz_init(z);
        a->field->to_mpz(z, a);
        base->set_mpz(x_of(r), z);
        mpz_clear(z);
    } else {
        element_mismatch("element_field_to_quadratic");
    }
    base->set0(y_of(r));
}

void element_field_to_fi(element *r, element *a) { element_field_to_quadratic(r, a); }

// The pair record, then its two coordinates in the base's own layout.
static_assert(sizeof(fq_element_data) % 8 == 0, "coordinates stay aligned");

size_t quadratic_inline_size(const field *f) {
    size_t coord = element_inline_size(static_cast<const fq_field_data *>(f->data)->base);
    return coord ? sizeof(fq_element_data) + 2 * coord : 0;
}

void quadratic_init_inline(element *e, field *f, void *storage) {
    field *base = static_cast<fq_field_data *>(f->data)->base;
    const size_t coord = element_inline_size(base);
    auto *d = static_cast<fq_element_data *>(storage);
    unsigned char *bytes = reinterpret_cast<unsigned char *>(d + 1);
    element_init_inline(&d->x, base, bytes);
    element_init_inline(&d->y, base, bytes + coord);
    e->field = f;
    e->data = d;
}

field *quadratic_base_of(const field *f) { return field_quadratic_base(const_cast<field *>(f)); }

const element *quadratic_d_of(const field *f) {
    if (f->kind == FIELD_QUADRATIC_I) return nullptr;
    return field_get_nqr(static_cast<const fq_field_data *>(f->data)->base);
}

}  // namespace vek
