// Cubic extensions F_q(v), v^3 = xi: an element is a triple (a0, a1, a2) of
// base elements standing for a0 + a1*v + a2*v^2; every operation goes
// through the base's table.
#include "vek/fieldcubic.h"

#include <cstdio>
#include <cstdlib>

namespace vek {
namespace {

// The field's own record: the base (not owned), xi, and the Frobenius
// constants for each k below the degree.
struct cubic_field_data {
    field *base;
    element xi;
    mpz_t p;     // the characteristic
    int degree;  // over F_p: three times the base's
    // v^(p^k) = c*v^r with r = p^k mod 3 (1 or 2) and c = xi^((p^k - r)/3).
    // Then (a0 + a1 v + a2 v^2)^(p^k) = F(a0) + m1 F(a1) v^r + m2 F(a2) v^(2r)
    // with m1 = c and m2 = c^2 (r = 1) or c^2 * xi (r = 2, v^4 = xi v).
    int *swap;  // r == 2
    element *m1;
    element *m2;
};

cubic_field_data *data_of(field *f) { return static_cast<cubic_field_data *>(f->data); }

field *base_of(element *e) { return data_of(e->field)->base; }

element *xi_of(element *e) { return &data_of(e->field)->xi; }

cubic_element_data *coeffs(element *e) { return static_cast<cubic_element_data *>(e->data); }

element *a0_of(element *e) { return &coeffs(e)->a0; }

element *a1_of(element *e) { return &coeffs(e)->a1; }

element *a2_of(element *e) { return &coeffs(e)->a2; }

[[noreturn]] void die(const char *message) {
    std::fprintf(stderr, "field_init_cubic: %s\n", message);
    std::abort();
}

void field_clear_cubic(field *f) {
    cubic_field_data *d = data_of(f);
    for (int k = 0; k < d->degree; k++) {
        element_clear(&d->m1[k]);
        element_clear(&d->m2[k]);
    }
    delete[] d->m1;
    delete[] d->m2;
    delete[] d->swap;
    element_clear(&d->xi);
    mpz_clear(d->p);
    delete d;
    f->data = nullptr;
}

void cubic_init(element *e) {
    field *base = base_of(e);
    auto *d = static_cast<cubic_element_data *>(std::malloc(sizeof(cubic_element_data)));
    e->data = d;
    element_init(&d->a0, base);
    element_init(&d->a1, base);
    element_init(&d->a2, base);
}

void cubic_clear(element *e) {
    cubic_element_data *d = coeffs(e);
    element_clear(&d->a0);
    element_clear(&d->a1);
    element_clear(&d->a2);
    std::free(d);
}

void cubic_set_si(element *e, signed long i) {
    field *base = base_of(e);
    base->set_si(a0_of(e), i);
    base->set0(a1_of(e));
    base->set0(a2_of(e));
}

void cubic_set_mpz(element *e, mpz_t z) {
    field *base = base_of(e);
    base->set_mpz(a0_of(e), z);
    base->set0(a1_of(e));
    base->set0(a2_of(e));
}

void cubic_set(element *r, element *a) {
    element_check_same("set", r, a);
    field *base = base_of(r);
    base->set(a0_of(r), a0_of(a));
    base->set(a1_of(r), a1_of(a));
    base->set(a2_of(r), a2_of(a));
}

void cubic_set0(element *e) {
    field *base = base_of(e);
    base->set0(a0_of(e));
    base->set0(a1_of(e));
    base->set0(a2_of(e));
}

void cubic_set1(element *e) {
    field *base = base_of(e);
    base->set1(a0_of(e));
    base->set0(a1_of(e));
    base->set0(a2_of(e));
}

// "[a0 a1 a2]"; the count includes the brackets and blanks, and any failed
// write gives 0.
size_t cubic_out_str(FILE *stream, int radix, element *e) {
    field *base = base_of(e);
    element *parts[] = {a0_of(e), a1_of(e), a2_of(e)};
    if (std::fputc('[', stream) == EOF) return 0;
    size_t count = 1;
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            if (std::fputc(' ', stream) == EOF) return 0;
            count++;
        }
        size_t n = base->out_str(stream, radix, parts[i]);
        if (n == 0) return 0;
        count += n;
    }
    if (std::fputc(']', stream) == EOF) return 0;
    return count + 1;
}

void cubic_add(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    field *base = base_of(r);
    base->add(a0_of(r), a0_of(a), a0_of(b));
    base->add(a1_of(r), a1_of(a), a1_of(b));
    base->add(a2_of(r), a2_of(a), a2_of(b));
}

void cubic_sub(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    field *base = base_of(r);
    base->sub(a0_of(r), a0_of(a), a0_of(b));
    base->sub(a1_of(r), a1_of(a), a1_of(b));
    base->sub(a2_of(r), a2_of(a), a2_of(b));
}

// Karatsuba over three coefficients, six base products: with vi = ai*bi,
//   c0 = v0 + xi*((a1 + a2)(b1 + b2) - v1 - v2)
//   c1 = (a0 + a1)(b0 + b1) - v0 - v1 + xi*v2
//   c2 = (a0 + a2)(b0 + b2) - v0 - v2 + v1.
// Every read of a and b comes before the first write of r, so r may alias.
void cubic_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    field *base = base_of(r);
    element *xi = xi_of(r);
    element v0, v1, v2, s, t, c0, c1;
    element *all[] = {&v0, &v1, &v2, &s, &t, &c0, &c1};
    for (element *e : all) element_init(e, base);
    base->mul(&v0, a0_of(a), a0_of(b));
    base->mul(&v1, a1_of(a), a1_of(b));
    base->mul(&v2, a2_of(a), a2_of(b));

    base->add(&s, a1_of(a), a2_of(a));
    base->add(&t, a1_of(b), a2_of(b));
    base->mul(&c0, &s, &t);
    base->sub(&c0, &c0, &v1);
    base->sub(&c0, &c0, &v2);
    base->mul(&c0, &c0, xi);
    base->add(&c0, &c0, &v0);

    base->add(&s, a0_of(a), a1_of(a));
    base->add(&t, a0_of(b), a1_of(b));
    base->mul(&c1, &s, &t);
    base->sub(&c1, &c1, &v0);
    base->sub(&c1, &c1, &v1);

    base->add(&s, a0_of(a), a2_of(a));
    base->add(&t, a0_of(b), a2_of(b));
    base->mul(&s, &s, &t);
    base->sub(&s, &s, &v0);
    base->sub(&s, &s, &v2);
    base->add(a2_of(r), &s, &v1);

    base->mul(&v2, &v2, xi);
    base->add(a1_of(r), &c1, &v2);
    base->set(a0_of(r), &c0);
    for (element *e : all) element_clear(e);
}

// Two products and three squares: with s0 = a0^2, s1 = 2 a0 a1,
// s2 = (a0 - a1 + a2)^2, s3 = 2 a1 a2, s4 = a2^2,
//   c0 = s0 + xi*s3,  c1 = s1 + xi*s4,  c2 = s1 + s2 + s3 - s0 - s4.
void cubic_square(element *r, element *a) {
    element_check_same("square", r, a);
    field *base = base_of(r);
    element *xi = xi_of(r);
    element s0, s1, s2, s3, s4;
    element *all[] = {&s0, &s1, &s2, &s3, &s4};
    for (element *e : all) element_init(e, base);
    base->square(&s0, a0_of(a));
    base->mul(&s1, a0_of(a), a1_of(a));
    base->dbl(&s1, &s1);
    base->sub(&s2, a0_of(a), a1_of(a));
    base->add(&s2, &s2, a2_of(a));
    base->square(&s2, &s2);
    base->mul(&s3, a1_of(a), a2_of(a));
    base->dbl(&s3, &s3);
    base->square(&s4, a2_of(a));

    base->add(&s2, &s2, &s1);
    base->add(&s2, &s2, &s3);
    base->sub(&s2, &s2, &s0);
    base->sub(a2_of(r), &s2, &s4);
    base->mul(&s4, &s4, xi);
    base->add(a1_of(r), &s1, &s4);
    base->mul(&s3, &s3, xi);
    base->add(a0_of(r), &s0, &s3);
    for (element *e : all) element_clear(e);
}

void cubic_mul_mpz(element *r, element *a, mpz_t z) {
    element_check_same("mul_mpz", r, a);
    field *base = base_of(r);
    base->mul_mpz(a0_of(r), a0_of(a), z);
    base->mul_mpz(a1_of(r), a1_of(a), z);
    base->mul_mpz(a2_of(r), a2_of(a), z);
}

void cubic_mul_si(element *r, element *a, signed long s) {
    element_check_same("mul_si", r, a);
    field *base = base_of(r);
    base->mul_si(a0_of(r), a0_of(a), s);
    base->mul_si(a1_of(r), a1_of(a), s);
    base->mul_si(a2_of(r), a2_of(a), s);
}

void cubic_double(element *r, element *a) {
    element_check_same("dbl", r, a);
    field *base = base_of(r);
    base->dbl(a0_of(r), a0_of(a));
    base->dbl(a1_of(r), a1_of(a));
    base->dbl(a2_of(r), a2_of(a));
}

void cubic_halve(element *r, element *a) {
    element_check_same("halve", r, a);
    field *base = base_of(r);
    base->halve(a0_of(r), a0_of(a));
    base->halve(a1_of(r), a1_of(a));
    base->halve(a2_of(r), a2_of(a));
}

void cubic_neg(element *r, element *a) {
    element_check_same("neg", r, a);
    field *base = base_of(r);
    base->neg(a0_of(r), a0_of(a));
    base->neg(a1_of(r), a1_of(a));
    base->neg(a2_of(r), a2_of(a));
}

// With t0 = a0^2 - xi a1 a2, t1 = xi a2^2 - a0 a1, t2 = a1^2 - a0 a2,
// a * (t0 + t1 v + t2 v^2) = N = a0 t0 + xi (a2 t1 + a1 t2), the norm to the
// base. Inverting 0 inverts the base's 0; the result is the base's times 0.
void cubic_invert(element *r, element *a) {
    element_check_same("invert", r, a);
    field *base = base_of(r);
    element *xi = xi_of(r);
    element t0, t1, t2, n, s;
    element *all[] = {&t0, &t1, &t2, &n, &s};
    for (element *e : all) element_init(e, base);
    base->square(&t0, a0_of(a));
    base->mul(&s, a1_of(a), a2_of(a));
    base->mul(&s, &s, xi);
    base->sub(&t0, &t0, &s);

    base->square(&t1, a2_of(a));
    base->mul(&t1, &t1, xi);
    base->mul(&s, a0_of(a), a1_of(a));
    base->sub(&t1, &t1, &s);

    base->square(&t2, a1_of(a));
    base->mul(&s, a0_of(a), a2_of(a));
    base->sub(&t2, &t2, &s);

    base->mul(&n, a2_of(a), &t1);
    base->mul(&s, a1_of(a), &t2);
    base->add(&n, &n, &s);
    base->mul(&n, &n, xi);
    base->mul(&s, a0_of(a), &t0);
    base->add(&n, &n, &s);
    base->invert(&n, &n);

    base->mul(a0_of(r), &t0, &n);
    base->mul(a1_of(r), &t1, &n);
    base->mul(a2_of(r), &t2, &n);
    for (element *e : all) element_clear(e);
}

// Equality only: there is no order on the triples.
int cubic_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    field *base = base_of(a);
    if (base->cmp(a0_of(a), a0_of(b)) != 0) return 1;
    if (base->cmp(a1_of(a), a1_of(b)) != 0) return 1;
    return base->cmp(a2_of(a), a2_of(b)) != 0 ? 1 : 0;
}

// One draw per coefficient, a0 first.
void cubic_random(element *e) {
    field *base = base_of(e);
    base->random(a0_of(e));
    base->random(a1_of(e));
    base->random(a2_of(e));
}

// a0 and a1 take len/3 bytes each, a2 the rest.
void cubic_from_hash(element *e, int len, const void *data) {
    field *base = base_of(e);
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    int h = len / 3;
    base->from_hash(a0_of(e), h, bytes);
    base->from_hash(a1_of(e), h, bytes + h);
    base->from_hash(a2_of(e), len - 2 * h, bytes + 2 * h);
}

int cubic_is0(element *e) {
    field *base = base_of(e);
    return base->is0(a0_of(e)) && base->is0(a1_of(e)) && base->is0(a2_of(e)) ? 1 : 0;
}

int cubic_is1(element *e) {
    field *base = base_of(e);
    return base->is1(a0_of(e)) && base->is0(a1_of(e)) && base->is0(a2_of(e)) ? 1 : 0;
}

// The sign of the first nonzero coefficient, a0 first.
int cubic_sign(element *e) {
    field *base = base_of(e);
    int s = base->sign(a0_of(e));
    if (s != 0) return s;
    s = base->sign(a1_of(e));
    return s != 0 ? s : base->sign(a2_of(e));
}

int cubic_to_bytes(unsigned char *buf, element *e) {
    field *base = base_of(e);
    int n = base->to_bytes(buf, a0_of(e));
    n += base->to_bytes(buf + n, a1_of(e));
    return n + base->to_bytes(buf + n, a2_of(e));
}

int cubic_from_bytes(element *e, const unsigned char *buf) {
    field *base = base_of(e);
    int n = base->from_bytes(a0_of(e), buf);
    n += base->from_bytes(a1_of(e), buf + n);
    return n + base->from_bytes(a2_of(e), buf + n);
}

int base_length(field *base, element *x) {
    return base->fixed_length_in_bytes >= 0 ? base->fixed_length_in_bytes
                                             : base->length_in_bytes(x);
}

int cubic_length_in_bytes(element *e) {
    field *base = base_of(e);
    return base_length(base, a0_of(e)) + base_length(base, a1_of(e)) +
           base_length(base, a2_of(e));
}

void cubic_to_mpz(mpz_t z, element *e) { base_of(e)->to_mpz(z, a0_of(e)); }

void cubic_frobenius(element *r, element *a, int k) {
    element_check_same("frobenius", r, a);
    cubic_field_data *d = data_of(r->field);
    field *base = d->base;
    k %= d->degree;
    if (k < 0) k += d->degree;
    element t1, t2;
    element_init(&t1, base);
    element_init(&t2, base);
    element_frobenius(&t1, a1_of(a), k);
    element_frobenius(&t2, a2_of(a), k);
    element_frobenius(a0_of(r), a0_of(a), k);
    base->mul(&t1, &t1, &d->m1[k]);
    base->mul(&t2, &t2, &d->m2[k]);
    if (d->swap[k]) {
        base->set(a1_of(r), &t2);
        base->set(a2_of(r), &t1);
    } else {
        base->set(a1_of(r), &t1);
        base->set(a2_of(r), &t2);
    }
    element_clear(&t1);
    element_clear(&t2);
}

// Returns the characters written, or -1 when a write fails.
int cubic_print_info(FILE *stream, field *f) {
    cubic_field_data *d = data_of(f);
    int n1 = std::fprintf(stream, "cubic extension field using v^3 = ");
    if (n1 < 0) return -1;
    size_t n2 = d->base->out_str(stream, 10, &d->xi);
    if (n2 == 0) return -1;
    int n3 = std::fprintf(stream, ", base field:\n");
    if (n3 < 0) return -1;
    int n4 = field_print_info(stream, d->base);
    if (n4 < 0) return -1;
    return n1 + static_cast<int>(n2) + n3 + n4;
}

// xi is a non-cube of a base of order q exactly when q = 1 mod 3 and
// xi^((q - 1)/3) != 1 (for q != 1 mod 3 cubing is a bijection).
bool is_non_cube(field *base, element *xi) {
    if (base->is0(xi) || mpz_fdiv_ui(base->order, 3) != 1) return false;
    mpz_t e;
    mpz_init(e);
    mpz_sub_ui(e, base->order, 1);
    mpz_divexact_ui(e, e, 3);
    element t;
    element_init(&t, base);
    base->pow_mpz(&t, xi, e);
    bool result = !base->is1(&t);
    element_clear(&t);
    mpz_clear(e);
    return result;
}

// c_0 = 1, and c_(k+1) = c_k^p * xi^((p*r_k - r_(k+1))/3): the exponents add
// up to p*(p^k - r_k)/3 + (p*r_k - r_(k+1))/3 = (p^(k+1) - r_(k+1))/3.
void fill_frobenius_constants(cubic_field_data *d) {
    field *base = d->base;
    int n = d->degree;
    d->swap = new int[n];
    d->m1 = new element[n];
    d->m2 = new element[n];
    element c;
    element_init(&c, base);
    base->set1(&c);
    mpz_t e;
    mpz_init(e);
    unsigned long p3 = mpz_fdiv_ui(d->p, 3);
    unsigned long r = 1;
    for (int k = 0; k < n; k++) {
        if (k > 0) {
            unsigned long next = (r * p3) % 3;
            mpz_mul_ui(e, d->p, r);
            mpz_sub_ui(e, e, next);
            mpz_divexact_ui(e, e, 3);
            element t;
            element_init(&t, base);
            base->pow_mpz(&t, &d->xi, e);
            element_frobenius(&c, &c, 1);
            base->mul(&c, &c, &t);
            element_clear(&t);
            r = next;
        }
        d->swap[k] = r == 2;
        element_init(&d->m1[k], base);
        element_init(&d->m2[k], base);
        base->set(&d->m1[k], &c);
        base->square(&d->m2[k], &c);
        if (r == 2) base->mul(&d->m2[k], &d->m2[k], &d->xi);
    }
    mpz_clear(e);
    element_clear(&c);
}

}  // namespace

void field_init_cubic(field *f, field *base, element *xi) {
    if (xi->field != base) die("xi is not an element of the base field");
    if (mpz_cmp_ui(base->order, 2) < 0) die("the base field's order is not set");
    if (!is_non_cube(base, xi)) die("xi is a cube of the base field, so v^3 - xi is reducible");
    field_init(f);
    f->kind = FIELD_CUBIC;
    cubic_field_data *d = new cubic_field_data;
    d->base = base;
    element_init(&d->xi, base);
    base->set(&d->xi, xi);
    mpz_init(d->p);
    d->degree = 3 * prime_power_degree(d->p, base->order);
    f->data = d;
    f->field_clear = field_clear_cubic;
    f->init = cubic_init;
    f->clear = cubic_clear;
    f->set_si = cubic_set_si;
    f->set_mpz = cubic_set_mpz;
    f->set = cubic_set;
    f->set0 = cubic_set0;
    f->set1 = cubic_set1;
    f->out_str = cubic_out_str;
    f->add = cubic_add;
    f->sub = cubic_sub;
    f->mul = cubic_mul;
    f->mul_mpz = cubic_mul_mpz;
    f->mul_si = cubic_mul_si;
    f->square = cubic_square;
    f->dbl = cubic_double;
    f->halve = cubic_halve;
    f->invert = cubic_invert;
    f->neg = cubic_neg;
    f->cmp = cubic_cmp;
    f->random = cubic_random;
    f->from_hash = cubic_from_hash;
    f->is1 = cubic_is1;
    f->is0 = cubic_is0;
    f->sign = cubic_sign;
    f->is_sqr = generic_is_sqr;
    f->sqrt = generic_sqrt;
    f->to_bytes = cubic_to_bytes;
    f->from_bytes = cubic_from_bytes;
    f->to_mpz = cubic_to_mpz;
    f->print_info = cubic_print_info;
    f->frobenius = cubic_frobenius;
    // order = q^3; the encoding has three times the base's length, or varies.
    mpz_pow_ui(f->order, base->order, 3);
    if (base->fixed_length_in_bytes >= 0) {
        f->fixed_length_in_bytes = 3 * base->fixed_length_in_bytes;
    } else {
        f->length_in_bytes = cubic_length_in_bytes;
        f->fixed_length_in_bytes = -1;
    }
    fill_frobenius_constants(d);
}

element *field_cubic_xi(field *f) { return f->kind == FIELD_CUBIC ? &data_of(f)->xi : nullptr; }

void element_field_to_cubic(element *r, element *a) {
    field *base = base_of(r);
    if (field_same_or_copy(base, a->field)) {
        base->set(a0_of(r), a);
    } else if (fields_same_prime(base, a->field)) {
        // The base built again with the same p: the same value.
        mpz_t z;
        mpz_init(z);
        a->field->to_mpz(z, a);
        base->set_mpz(a0_of(r), z);
        mpz_clear(z);
    } else {
        element_mismatch("element_field_to_cubic");
    }
    base->set0(a1_of(r));
    base->set0(a2_of(r));
}

}  // namespace vek
