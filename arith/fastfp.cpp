// F_p on fixed-length limb arrays: every element is n limbs, n the limb
// count of p >= 2^64, worked on in place with GMP's mpn layer. Conversions
// that GMP offers only on integers go through a temporary mpz_t.
#include <cstdio>
#include <cstdlib>
#include <gmp.h>

#include "../internal/fp_modulus.h"
#include "../internal/limbs.h"
#include "../internal/prime_field_slots.h"
#include "vek/field.h"
#include "vek/fp.h"
#include "vek/random.h"

namespace vek {
namespace {

inline limb_field_data *fp_data(element *e) {
    return static_cast<limb_field_data *>(e->field->data);
}
inline mp_limb_t *fp_limbs(element *e) { return static_cast<mp_limb_t *>(e->data); }

void fp_init(element *e) {
    e->data = std::calloc(static_cast<size_t>(fp_data(e)->limb_count), sizeof(mp_limb_t));
}

void fp_set_si(element *x, signed long i) {
    limb_field_data *d = fp_data(x);
    limbs::set_si(fp_limbs(x), i, d->prime_limbs, d->limb_count);
}

void fp_set_mpz(element *x, mpz_t z) {
    mpz_t t;
    mpz_init(t);
    mpz_mod(t, z, x->field->order);
    limbs::from_mpz(fp_limbs(x), t, fp_data(x)->limb_count);
    mpz_clear(t);
}

void fp_set(element *x, element *a) {
    element_check_same("set", x, a);
    limbs::copy(fp_limbs(x), fp_limbs(a), fp_data(x)->limb_count);
}

void fp_set0(element *x) { limbs::zero(fp_limbs(x), fp_data(x)->limb_count); }

void fp_set1(element *x) {
    mp_limb_t *r = fp_limbs(x);
    limbs::zero(r, fp_data(x)->limb_count);
    r[0] = 1;
}

size_t fp_out_str(FILE *stream, int base, element *x) {
    mpz_t t;
    mpz_init(t);
    limbs::to_mpz(t, fp_limbs(x), fp_data(x)->limb_count);
    size_t written = mpz_out_str(stream, base, t);
    mpz_clear(t);
    return written;
}

void fp_add(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    limb_field_data *d = fp_data(r);
    limbs::add(fp_limbs(r), fp_limbs(a), fp_limbs(b), d->prime_limbs, d->limb_count);
}

void fp_sub(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    limb_field_data *d = fp_data(r);
    limbs::sub(fp_limbs(r), fp_limbs(a), fp_limbs(b), d->prime_limbs, d->limb_count);
}

void fp_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    limb_field_data *d = fp_data(r);
    limbs::mul(fp_limbs(r), fp_limbs(a), fp_limbs(b), d->prime_limbs, d->limb_count);
}

void fp_mul_si(element *r, element *a, signed long i) {
    element_check_same("mul_si", r, a);
    limb_field_data *d = fp_data(r);
    limbs::mul_abs_si(fp_limbs(r), fp_limbs(a), i, d->prime_limbs, d->limb_count);
    if (i < 0) limbs::neg(fp_limbs(r), fp_limbs(r), d->prime_limbs, d->limb_count);
}

void fp_square(element *r, element *a) {
    element_check_same("square", r, a);
    limb_field_data *d = fp_data(r);
    limbs::square(fp_limbs(r), fp_limbs(a), d->prime_limbs, d->limb_count);
}

void fp_double(element *r, element *a) {
    element_check_same("dbl", r, a);
    limb_field_data *d = fp_data(r);
    limbs::dbl(fp_limbs(r), fp_limbs(a), d->prime_limbs, d->limb_count);
}

void fp_halve(element *r, element *a) {
    element_check_same("halve", r, a);
    limb_field_data *d = fp_data(r);
    limbs::halve(fp_limbs(r), fp_limbs(a), d->prime_limbs, d->limb_count);
}

// GMP's conventions: a^0 = 1 also for a = 0; a negative n inverts first.
void fp_pow_mpz(element *r, element *a, mpz_t n) {
    element_check_same("pow_mpz", r, a);
    int limb_count = fp_data(r)->limb_count;
    mpz_t t;
    mpz_init(t);
    limbs::to_mpz(t, fp_limbs(a), limb_count);
    mpz_powm(t, t, n, r->field->order);
    limbs::from_mpz(fp_limbs(r), t, limb_count);
    mpz_clear(t);
}

// Zero has no inverse and inverts to zero.
void fp_invert(element *r, element *a) {
    element_check_same("invert", r, a);
    int limb_count = fp_data(r)->limb_count;
    mpz_t t;
    mpz_init(t);
    limbs::to_mpz(t, fp_limbs(a), limb_count);
    if (!mpz_invert(t, t, r->field->order)) mpz_set_ui(t, 0);
    limbs::from_mpz(fp_limbs(r), t, limb_count);
    mpz_clear(t);
}

void fp_neg(element *r, element *a) {
    element_check_same("neg", r, a);
    limb_field_data *d = fp_data(r);
    limbs::neg(fp_limbs(r), fp_limbs(a), d->prime_limbs, d->limb_count);
}

int fp_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    return limbs::cmp(fp_limbs(a), fp_limbs(b), fp_data(a)->limb_count);
}

void fp_random(element *x) {
    mpz_t t;
    mpz_init(t);
    vek_mpz_random(t, x->field->order);
    limbs::from_mpz(fp_limbs(x), t, fp_data(x)->limb_count);
    mpz_clear(t);
}

// Any length, 0 included; long inputs are reduced, not truncated.
void fp_from_hash(element *x, int len, const void *data) {
    mpz_t t;
    mpz_init(t);
    if (len > 0) mpz_import(t, static_cast<size_t>(len), -1, 1, -1, 0, data);
    mpz_mod(t, t, x->field->order);
    limbs::from_mpz(fp_limbs(x), t, fp_data(x)->limb_count);
    mpz_clear(t);
}

int fp_is1(element *x) { return limbs::is_one(fp_limbs(x), fp_data(x)->limb_count); }

int fp_is0(element *x) { return limbs::is_zero(fp_limbs(x), fp_data(x)->limb_count); }

// Odd p: x and p - x differ in parity, so x and -x get opposite signs.
int fp_sgn_odd(element *x) {
    mp_limb_t *a = fp_limbs(x);
    if (limbs::is_zero(a, fp_data(x)->limb_count)) return 0;
    return (a[0] & 1) ? 1 : -1;
}

// Serves only a modulus that is not prime (every prime >= 2^64 is odd).
int fp_sgn_even(element *x) {
    limb_field_data *d = fp_data(x);
    if (limbs::is_zero(fp_limbs(x), d->limb_count)) return 0;
    return limbs::sign_even(fp_limbs(x), d->prime_limbs, d->limb_count);
}

int fp_is_sqr(element *x) {
    int limb_count = fp_data(x)->limb_count;
    if (limbs::is_zero(fp_limbs(x), limb_count)) return 1;
    mpz_t t;
    mpz_init(t);
    limbs::to_mpz(t, fp_limbs(x), limb_count);
    int square = mpz_jacobi(t, x->field->order) == 1;
    mpz_clear(t);
    return square;
}

int fp_to_bytes(unsigned char *buf, element *x) {
    int len = x->field->fixed_length_in_bytes;
    limbs::to_bytes(buf, len, fp_limbs(x));
    return len;
}

// Bytes that encode an integer >= p give its residue.
int fp_from_bytes(element *x, const unsigned char *buf) {
    limb_field_data *d = fp_data(x);
    int len = x->field->fixed_length_in_bytes;
    limbs::from_bytes(fp_limbs(x), buf, len, d->prime_limbs, d->limb_count);
    return len;
}

void fp_to_mpz(mpz_t z, element *x) { limbs::to_mpz(z, fp_limbs(x), fp_data(x)->limb_count); }

#include "../internal/limb_fp_slots.h"

}  // namespace

// prime must need two or more limbs; smaller ones belong to the single-limb
// field. Checked in every build.
void field_init_fast_fp(field *f, mpz_t prime) {
    fp_require_modulus("field_init_fast_fp", prime, false);
    VEK_LIMB_REQUIRE(!mpz_fits_ulong_p(prime));
    limb_fp_install(f, prime, FIELD_FAST_FP, nullptr);
}

}  // namespace vek
