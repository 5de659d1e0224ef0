// The single-limb prime field: F_p for p < 2^64, one machine word per element.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <gmp.h>

#include "../internal/fp_modulus.h"
#include "../internal/prime_field_slots.h"
#include "vek/field.h"
#include "vek/fp.h"
#include "vek/random.h"

// The constructor's precondition is checked in every build type, Release
// included, and fails with the report an assertion would give.
#define VEK_TINYFP_REQUIRE(expr)                                              \
    do {                                                                      \
        if (!(expr)) {                                                        \
            std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n",       \
                         __FILE__, __LINE__, __func__, #expr);                \
            std::abort();                                                     \
        }                                                                     \
    } while (0)

namespace vek {

namespace {

using word = unsigned long;
using dword = unsigned __int128;

word &val(element *e) { return *static_cast<word *>(e->data); }
word modulus(field *f) { return *static_cast<word *>(f->data); }
word modulus(element *e) { return modulus(e->field); }

// |s| as a word; correct for the most negative long as well.
word magnitude(signed long s) {
    return s < 0 ? 0UL - static_cast<word>(s) : static_cast<word>(s);
}

void fp_field_clear(field *f) { std::free(f->data); }

void fp_init(element *e) {
    e->data = std::malloc(sizeof(word));
    val(e) = 0;
}

void fp_clear(element *e) { std::free(e->data); }

void fp_set_si(element *x, signed long s) {
    word p = modulus(x);
    word m = magnitude(s) % p;
    val(x) = (s < 0 && m != 0) ? p - m : m;
}

void fp_set_mpz(element *x, mpz_t z) { val(x) = mpz_fdiv_ui(z, modulus(x)); }

void fp_set(element *x, element *a) {
    element_check_same("set", x, a);
    val(x) = val(a);
}

void fp_set0(element *x) { val(x) = 0; }

void fp_set1(element *x) { val(x) = 1; }

size_t fp_out_str(FILE *stream, int base, element *x) {
    mpz_t t;
    mpz_init_set_ui(t, val(x));
    size_t n = mpz_out_str(stream, base, t);
    mpz_clear(t);
    return n;
}

// a, b < p, so a + b < 2p: one conditional subtraction, done modulo 2^64
// when the word sum wraps.
word add_mod(word a, word b, word p) {
    word s = a + b;
    if (s < a || s >= p) s -= p;
    return s;
}

void fp_add(element *r, element *a, element *b) {
    element_check_same("add", r, a, b);
    val(r) = add_mod(val(a), val(b), modulus(r));
}

void fp_sub(element *r, element *a, element *b) {
    element_check_same("sub", r, a, b);
    word x = val(a), y = val(b);
    val(r) = x >= y ? x - y : modulus(r) - y + x;
}

void fp_mul(element *r, element *a, element *b) {
    element_check_same("mul", r, a, b);
    val(r) = static_cast<word>(static_cast<dword>(val(a)) * val(b) % modulus(r));
}

void fp_mul_si(element *r, element *a, signed long s) {
    element_check_same("mul_si", r, a);
    word p = modulus(r);
    word m = static_cast<word>(static_cast<dword>(val(a)) * magnitude(s) % p);
    val(r) = (s < 0 && m != 0) ? p - m : m;
}

void fp_square(element *r, element *a) {
    element_check_same("square", r, a);
    dword x = val(a);
    val(r) = static_cast<word>(x * x % modulus(r));
}

void fp_double(element *r, element *a) {
    element_check_same("dbl", r, a);
    word x = val(a);
    val(r) = add_mod(x, x, modulus(r));
}

void fp_pow_mpz(element *x, element *a, mpz_t n) {
    element_check_same("pow_mpz", x, a);
    mpz_t t;
    mpz_init_set_ui(t, val(a));
    mpz_powm(t, t, n, x->field->order);
    val(x) = mpz_get_ui(t);
    mpz_clear(t);
}

// Zero has no inverse; inverting it gives zero.
void fp_invert(element *x, element *a) {
    element_check_same("invert", x, a);
    if (val(a) == 0) {
        val(x) = 0;
        return;
    }
    mpz_t t;
    mpz_init_set_ui(t, val(a));
    mpz_invert(t, t, x->field->order);
    val(x) = mpz_get_ui(t);
    mpz_clear(t);
}

void fp_neg(element *r, element *a) {
    element_check_same("neg", r, a);
    word x = val(a);
    val(r) = x == 0 ? 0 : modulus(r) - x;
}

int fp_cmp(element *a, element *b) {
    element_check_same("cmp", a, b);
    return val(a) != val(b);
}

void fp_random(element *x) {
    mpz_t t;
    mpz_init(t);
    vek_mpz_random(t, x->field->order);
    val(x) = mpz_get_ui(t);
    mpz_clear(t);
}

void fp_from_hash(element *x, int len, const void *data) {
    mpz_t h;
    mpz_init(h);
    if (len > 0) mpz_import(h, static_cast<size_t>(len), -1, 1, -1, 0, data);
    val(x) = mpz_fdiv_ui(h, modulus(x));
    mpz_clear(h);
}

int fp_is1(element *x) { return val(x) == 1; }

int fp_is0(element *x) { return val(x) == 0; }

// Odd p: x and p - x differ in parity, so an element and its negative get
// opposite signs.
int fp_sgn_odd(element *x) {
    word v = val(x);
    if (v == 0) return 0;
    return (v & 1) ? 1 : -1;
}

// Even p: the sign of 2x - p, compared as x against p - x to avoid a wrap.
int fp_sgn_even(element *x) {
    word v = val(x);
    if (v == 0) return 0;
    word rest = modulus(x) - v;
    return v > rest ? 1 : (v < rest ? -1 : 0);
}

// Every element of F_2 is a square; the Jacobi symbol needs an odd modulus.
int fp_is_sqr(element *x) {
    if (val(x) == 0 || modulus(x) == 2) return 1;
    mpz_t t;
    mpz_init_set_ui(t, val(x));
    int r = mpz_jacobi(t, x->field->order) == 1;
    mpz_clear(t);
    return r;
}

int fp_to_bytes(unsigned char *buf, element *x) {
    int len = x->field->fixed_length_in_bytes;
    word v = val(x);
    for (int i = 0; i < len; i++) {
        buf[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
    return len;
}

// The decoded integer is reduced, so that cmp, is0 and is1 see the
// canonical value whatever the bytes were.
int fp_from_bytes(element *x, const unsigned char *buf) {
    int len = x->field->fixed_length_in_bytes;
    word v = 0;
    for (int i = 0; i < len; i++) v |= static_cast<word>(buf[i]) << (8 * i);
    val(x) = v % modulus(x);
    return len;
}

int fp_length_in_bytes(element *x) { return x->field->fixed_length_in_bytes; }

void fp_to_mpz(mpz_t z, element *x) { mpz_set_ui(z, val(x)); }

}  // namespace

void field_init_tiny_fp(field *f, mpz_t prime) {
    fp_require_modulus("field_init_tiny_fp", prime, false);
    VEK_TINYFP_REQUIRE(mpz_fits_ulong_p(prime));
    const prime_field_ops ops = {
        .field_clear = fp_field_clear,
        .init = fp_init,
        .clear = fp_clear,
        .set_si = fp_set_si,
        .set_mpz = fp_set_mpz,
        .set = fp_set,
        .set0 = fp_set0,
        .set1 = fp_set1,
        .out_str = fp_out_str,
        .add = fp_add,
        .sub = fp_sub,
        .mul = fp_mul,
        .square = fp_square,
        .dbl = fp_double,
        .pow_mpz = fp_pow_mpz,
        .invert = fp_invert,
        .neg = fp_neg,
        .cmp = fp_cmp,
        .random = fp_random,
        .from_hash = fp_from_hash,
        .is1 = fp_is1,
        .is0 = fp_is0,
        .sign_odd = fp_sgn_odd,
        .sign_even = fp_sgn_even,
        .is_sqr = fp_is_sqr,
        .to_bytes = fp_to_bytes,
        .from_bytes = fp_from_bytes,
        .to_mpz = fp_to_mpz,
        .mul_si = fp_mul_si,
        .length_in_bytes = fp_length_in_bytes,
    };
    word *data = static_cast<word *>(std::malloc(sizeof(word)));
    *data = mpz_get_ui(prime);
    prime_field_install(f, FIELD_TINY_FP, ops, prime, data);
}

}  // namespace vek
