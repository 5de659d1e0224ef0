// F_p on GMP integers: every element is one mpz_t holding its canonical
// representative in [0, p). Works for any modulus size.
#include <cstdio>
#include <cstdlib>
#include <gmp.h>

#include "../internal/fp_modulus.h"
#include "../internal/prime_field_slots.h"
#include "vek/extend_printf.h"
#include "vek/field.h"
#include "vek/fp.h"
#include "vek/random.h"

namespace vek {
namespace {

// Implements the operation slots of a prime field by handing the arithmetic to GMP.
// field_init_naive_fp checks the modulus and installs the table, after which callers reach these
// methods through the field. Each element owns a heap-allocated mpz struct behind data, so zp_init
// must come before any other use and zp_clear ends it. The methods rely on inputs already being
// reduced: add, sub, double and neg then need at most one correction, while products and outside
// integers get a full reduction by field->order. GMP allows operands to overlap, so r may be the
// same element as a or b.
inline mpz_ptr zp_val(element *e) { return static_cast<mpz_ptr>(e->data); }

void zp_field_clear(field *) {}

void zp_init(element *e) {
    mpz_ptr z = static_cast<mpz_ptr>(std::malloc(sizeof(__mpz_struct)));
    // mpz_init sets the value to 0, so a new element is canonical from the start.
    mpz_init(z);
    e->data = z;
}

void zp_clear(element *e) {
    // The limbs go first, because mpz_clear reads their pointer from the struct that free then
    // releases.
    mpz_clear(zp_val(e));
    std::free(e->data);
}

void zp_set_si(element *x, signed long i) {
    mpz_set_si(zp_val(x), i);
    // mpz_mod never gives a negative result, whatever the sign of i: with p = 7, -3 becomes 4.
    mpz_mod(zp_val(x), zp_val(x), x->field->order);
}

void zp_set_mpz(element *x, mpz_t z) {
    mpz_mod(zp_val(x), z, x->field->order);
}

void zp_set(element *x, element *a) {
    element_check_same("set", x, a);
    mpz_set(zp_val(x), zp_val(a));
}

void zp_set0(element *x) { mpz_set_ui(zp_val(x), 0); }

void zp_set1(element *x) { mpz_set_ui(zp_val(x), 1); }

size_t zp_out_str(FILE *stream, int base, element *x) {
    return mpz_out_str(stream, base, zp_val(x));
}

void zp_add(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    mpz_ptr p = r->field->order;
    mpz_add(zp_val(r), zp_val(a), zp_val(b));
    // Both inputs are below p, so the sum is below 2p and one subtraction is enough: with p = 7, 5
    // + 4 = 9 becomes 2.
    if (mpz_cmp(zp_val(r), p) >= 0) mpz_sub(zp_val(r), zp_val(r), p);
}

void zp_sub(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    mpz_sub(zp_val(r), zp_val(a), zp_val(b));
    if (mpz_sgn(zp_val(r)) < 0) mpz_add(zp_val(r), zp_val(r), r->field->order);
}

void zp_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    mpz_mul(zp_val(r), zp_val(a), zp_val(b));
    mpz_mod(zp_val(r), zp_val(r), r->field->order);
}

void zp_mul_mpz(element *r, element *a, mpz_t z) {
    element_check_same("mul_mpz", r, a);
    mpz_mul(zp_val(r), zp_val(a), z);
    // Also brings a negative z back into range, as in zp_set_si.
    mpz_mod(zp_val(r), zp_val(r), r->field->order);
}

void zp_mul_si(element *r, element *a, signed long i) {
    element_check_same("mul_si", r, a);
    mpz_mul_si(zp_val(r), zp_val(a), i);
    mpz_mod(zp_val(r), zp_val(r), r->field->order);
}

void zp_square(element *r, element *a) {
    element_check_same("square", r, a);
    mpz_powm_ui(zp_val(r), zp_val(a), 2, r->field->order);
}

void zp_double(element *r, element *a) {
    element_check_same("dbl", r, a);
    mpz_ptr p = r->field->order;
    mpz_mul_2exp(zp_val(r), zp_val(a), 1);
    if (mpz_cmp(zp_val(r), p) >= 0) mpz_sub(zp_val(r), zp_val(r), p);
}

// For odd p, an odd a becomes even when p is added, and the shift is then exact: with p = 7, a = 3
// gives (3 + 7) / 2 = 5, and 5 doubled is 10, or 3 again.
void zp_halve(element *r, element *a) {
    element_check_same("halve", r, a);
    if (mpz_odd_p(zp_val(a))) {
        mpz_add(zp_val(r), zp_val(a), r->field->order);
        mpz_tdiv_q_2exp(zp_val(r), zp_val(r), 1);
    } else {
        mpz_tdiv_q_2exp(zp_val(r), zp_val(a), 1);
    }
}

void zp_pow_mpz(element *r, element *a, mpz_t n) {
    element_check_same("pow_mpz", r, a);
    mpz_powm(zp_val(r), zp_val(a), n, r->field->order);
}

// Zero has no inverse; it inverts to zero, as in the limb-array fields.
void zp_invert(element *r, element *a) {
    element_check_same("invert", r, a);
    // GMP leaves the result undefined when there is no inverse, so r has to be set here.
    if (!mpz_invert(zp_val(r), zp_val(a), r->field->order)) mpz_set_ui(zp_val(r), 0);
}

void zp_neg(element *r, element *a) {
    element_check_same("neg", r, a);
    // Without this case, p - 0 would store p itself, which zp_is0 and zp_cmp would not recognise
    // as zero.
    if (mpz_sgn(zp_val(a)) == 0)
        mpz_set_ui(zp_val(r), 0);
    else
        mpz_sub(zp_val(r), r->field->order, zp_val(a));
}

int zp_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    return mpz_cmp(zp_val(a), zp_val(b));
}

// No reduction follows, so a source given to random_push must itself return values below the
// limit, as the deterministic and file sources do.
void zp_random(element *x) { vek_mpz_random(zp_val(x), x->field->order); }

void zp_from_hash(element *x, int len, const void *data) {
    mpz_t z;
    mpz_init(z);
    // Reads the bytes as one little-endian integer; with no bytes z stays 0. The bytes 1, 2 give
    // 513, which is 2 for p = 7.
    if (len > 0) mpz_import(z, len, -1, 1, -1, 0, data);
    mpz_mod(zp_val(x), z, x->field->order);
    mpz_clear(z);
}

int zp_is1(element *x) { return mpz_cmp_ui(zp_val(x), 1) == 0; }

int zp_is0(element *x) { return mpz_sgn(zp_val(x)) == 0; }

// Odd p: x and p - x differ in parity, so x and -x get opposite signs.
int zp_sgn_odd(element *x) {
    mpz_ptr z = zp_val(x);
    if (mpz_sgn(z) == 0) return 0;
    return mpz_odd_p(z) ? 1 : -1;
}

// Compares 2x with p. For p = 8, x = 3 is negative, 5 is positive, and 4, its own negative, gives
// 0.
int zp_sgn_even(element *x) {
    mpz_ptr z = zp_val(x);
    if (mpz_sgn(z) == 0) return 0;
    mpz_t t;
    mpz_init(t);
    mpz_add(t, z, z);
    int s = mpz_cmp(t, x->field->order);
    mpz_clear(t);
    return s;
}

int zp_is_sqr(element *x) {
    mpz_ptr z = zp_val(x);
    // The Jacobi symbol of zero is 0, not 1, so zero is answered first.
    if (mpz_sgn(z) == 0) return 1;
    return mpz_jacobi(z, x->field->order) == 1;
}

// Little-endian, zero-padded to the field's fixed length.
int zp_to_bytes(unsigned char *buf, element *x) {
    int len = x->field->fixed_length_in_bytes;
    size_t count = 0;
    // mpz_export writes only the significant bytes, and none for zero, so the rest of buf must be
    // cleared beforehand.
    for (int i = 0; i < len; i++) buf[i] = 0;
    mpz_export(buf, &count, -1, 1, -1, 0, zp_val(x));
    return len;
}

// Bytes that encode an integer >= p give its residue, so every element
// stays canonical and is0, is1 and cmp remain exact.
int zp_from_bytes(element *x, const unsigned char *buf) {
    int len = x->field->fixed_length_in_bytes;
    mpz_import(zp_val(x), len, -1, 1, -1, 0, buf);
    mpz_mod(zp_val(x), zp_val(x), x->field->order);
    return len;
}

void zp_to_mpz(mpz_t z, element *x) { mpz_set(z, zp_val(x)); }

int zp_print_info(FILE *stream, field *f) {
    static const char banner[] = "F_p: GMP wrapped version,\n";
    size_t written = std::fwrite(banner, 1, sizeof banner - 1, stream);
    if (written != sizeof banner - 1) return -1;
    // %Zd is GMP's conversion, which the standard fprintf lacks.
    int rest = element_fprintf(stream, "modulus = %Zd\n", f->order);
    if (rest < 0) return -1;
    return static_cast<int>(written) + rest;
}

}  // namespace

void field_init_naive_fp(field *f, mpz_t prime) {
    fp_require_modulus("field_init_naive_fp", prime, false);
    // Designated initializers must follow the declaration order of prime_field_ops.
    const prime_field_ops ops = {
        .field_clear = zp_field_clear,
        .init = zp_init,
        .clear = zp_clear,
        .set_si = zp_set_si,
        .set_mpz = zp_set_mpz,
        .set = zp_set,
        .set0 = zp_set0,
        .set1 = zp_set1,
        .out_str = zp_out_str,
        .add = zp_add,
        .sub = zp_sub,
        .mul = zp_mul,
        .square = zp_square,
        .dbl = zp_double,
        .pow_mpz = zp_pow_mpz,
        .invert = zp_invert,
        .neg = zp_neg,
        .cmp = zp_cmp,
        .random = zp_random,
        .from_hash = zp_from_hash,
        .is1 = zp_is1,
        .is0 = zp_is0,
        .sign_odd = zp_sgn_odd,
        .sign_even = zp_sgn_even,
        .is_sqr = zp_is_sqr,
        .to_bytes = zp_to_bytes,
        .from_bytes = zp_from_bytes,
        .to_mpz = zp_to_mpz,
        .mul_mpz = zp_mul_mpz,
        .mul_si = zp_mul_si,
        .halve = zp_halve,
        .print_info = zp_print_info,
    };
    // No private data is passed: the methods read the modulus from field->order, and
    // zp_field_clear has nothing to free.
    prime_field_install(f, FIELD_NAIVE_FP, ops, prime, nullptr);
}

}  // namespace vek
