// Limb-array routines shared by the two fixed-limb prime fields. Values are
// arrays of n GMP limbs, least significant first, canonical in [0, p) with
// every limb above the value 0. Internal to the library.
#pragma once

#include <alloca.h>
#include <cstdio>
#include <cstdlib>
#include <gmp.h>

#include "limb_ops.h"

static_assert(GMP_NUMB_BITS == 64 && GMP_NAIL_BITS == 0,
              "the fixed-limb fields assume 64-bit limbs without nails");
static_assert(sizeof(unsigned long) == sizeof(mp_limb_t),
              "a one-limb prime is one that fits an unsigned long");

namespace vek {

// Per-field record of the fixed-limb fields, owned through field::data.
struct limb_field_data {
    int limb_count;           // n, the limbs of p; at least 2
    int byte_count;           // n * sizeof(mp_limb_t)
    mp_limb_t *prime_limbs;   // p, n limbs
};

namespace limbs {

// Reports a failed precondition the way a failed assertion does and stops,
// whatever the build type.
[[noreturn]] inline void precondition_failed(const char *expr, const char *file, int line,
                                             const char *func) {
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
    std::fflush(stderr);
    std::abort();
}

#define VEK_LIMB_REQUIRE(expr) \
    ((expr) ? void(0) : ::vek::limbs::precondition_failed(#expr, __FILE__, __LINE__, __func__))

// Scratch of count limbs in the caller's frame.
#define VEK_LIMB_SCRATCH(count) \
    static_cast<mp_limb_t *>(alloca(sizeof(mp_limb_t) * static_cast<size_t>(count)))

inline void copy(mp_limb_t *r, const mp_limb_t *a, int n) {
    if (r != a) mpn_copyi(r, a, n);
}

inline void zero(mp_limb_t *r, int n) { mpn_zero(r, n); }

inline bool is_zero(const mp_limb_t *a, int n) { return mpn_zero_p(a, n); }

inline bool is_one(const mp_limb_t *a, int n) { return a[0] == 1 && mpn_zero_p(a + 1, n - 1); }

// -1, 0 or 1 as a is below, equal to or above b.
inline int cmp(const mp_limb_t *a, const mp_limb_t *b, int n) {
    int c = mpn_cmp(a, b, n);
    return (c > 0) - (c < 0);
}

// r = s mod p for p >= 2^64 > |s|.
inline void set_si(mp_limb_t *r, signed long s, const mp_limb_t *p, int n) {
    if (s >= 0) {
        r[0] = static_cast<mp_limb_t>(s);
        zero(r + 1, n - 1);
    } else {
        // |s| as an unsigned value is exact also for LONG_MIN.
        mp_limb_t m = 0 - static_cast<mp_limb_t>(s);
        mpn_sub_1(r, p, n, m);
    }
}

// r = t - p when the n-limb value t with carry c is at least p.
inline void reduce_once(mp_limb_t *r, mp_limb_t c, const mp_limb_t *p, int n) {
    if (c || mpn_cmp(r, p, n) >= 0) mpn_sub_n(r, r, p, n);
}

inline void add(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b, const mp_limb_t *p, int n) {
    reduce_once(r, mpn_add_n(r, a, b, n), p, n);
}

inline void dbl(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *p, int n) {
    reduce_once(r, mpn_lshift(r, a, n, 1), p, n);
}

inline void sub(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b, const mp_limb_t *p, int n) {
    if (mpn_sub_n(r, a, b, n)) mpn_add_n(r, r, p, n);
}

// r = p - a for nonzero a.
inline void neg_nonzero(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *p, int n) {
    mpn_sub_n(r, p, a, n);
}

inline void neg(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *p, int n) {
    if (is_zero(a, n))
        zero(r, n);
    else
        neg_nonzero(r, a, p, n);
}

// r = a / 2 for odd p: an odd a becomes a + p first, whose carry re-enters
// as the top bit after the shift.
inline void halve(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *p, int n) {
    mp_limb_t c = 0;
    if (a[0] & 1)
        c = mpn_add_n(r, a, p, n);
    else
        copy(r, a, n);
    mpn_rshift(r, r, n, 1);
    r[n - 1] |= c << (GMP_NUMB_BITS - 1);
}

// Scratch for the product and quotient of up to this many limbs lives in a
// fixed frame; larger fields take it from alloca.
constexpr int small_limbs = 8;

[[gnu::noinline]] inline void mul_large(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b,
                                        const mp_limb_t *p, int n) {
    mp_limb_t *t = VEK_LIMB_SCRATCH(3 * n + 1);
    mpn_mul_n(t, a, b, n);
    mpn_tdiv_qr(t + 2 * n, r, 0, t, 2 * n, p, n);
}

// t = a * b, 2n limbs: for the smallest sizes the rows of exact 128-bit
// products beat the call into GMP's general product.
inline void mul_product(mp_limb_t *t, const mp_limb_t *a, const mp_limb_t *b, int n) {
    switch (n) {
        case 2: return limb_ops::mul_wide_n<2>(t, a, b);
        case 3: return limb_ops::mul_wide_n<3>(t, a, b);
        case 4: return limb_ops::mul_wide_n<4>(t, a, b);
        default: return mpn_mul_n(t, a, b, n);
    }
}

// r = a * b mod p; r may be a or b.
inline void mul(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b, const mp_limb_t *p, int n) {
    if (n > small_limbs) return mul_large(r, a, b, p, n);
    mp_limb_t t[3 * small_limbs + 1];
    mul_product(t, a, b, n);
    mpn_tdiv_qr(t + 2 * n, r, 0, t, 2 * n, p, n);
}

[[gnu::noinline]] inline void square_large(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *p,
                                           int n) {
    mp_limb_t *t = VEK_LIMB_SCRATCH(3 * n + 1);
    mpn_sqr(t, a, n);
    mpn_tdiv_qr(t + 2 * n, r, 0, t, 2 * n, p, n);
}

// r = a^2 mod p; r may be a.
inline void square(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *p, int n) {
    if (n > small_limbs) return square_large(r, a, p, n);
    mp_limb_t t[3 * small_limbs + 1];
    mpn_sqr(t, a, n);
    mpn_tdiv_qr(t + 2 * n, r, 0, t, 2 * n, p, n);
}

// r = a * |s| mod p; the caller negates for a negative s.
inline void mul_abs_si(mp_limb_t *r, const mp_limb_t *a, signed long s, const mp_limb_t *p,
                       int n) {
    mp_limb_t m = s < 0 ? 0 - static_cast<mp_limb_t>(s) : static_cast<mp_limb_t>(s);
    mp_limb_t *t = VEK_LIMB_SCRATCH(n + 3);
    mp_limb_t *q = t + n + 1;
    t[n] = mpn_mul_1(t, a, n, m);
    mpn_tdiv_qr(q, r, 0, t, n + 1, p, n);
}

// Sign of a modulus that is not odd: compares 2x with p.
inline int sign_even(const mp_limb_t *x, const mp_limb_t *p, int n) {
    mp_limb_t *t = VEK_LIMB_SCRATCH(n);
    if (mpn_add_n(t, x, x, n)) return 1;
    return cmp(t, p, n);
}

// Integer conversions: one limb is one 8-byte word of mpz_import/export.
inline void to_mpz(mpz_t z, const mp_limb_t *a, int n) {
    mpz_import(z, n, -1, sizeof(mp_limb_t), 0, 0, a);
}

// r = z for 0 <= z < p; returns whether z is nonzero.
inline bool from_mpz(mp_limb_t *r, const mpz_t z, int n) {
    size_t count = 0;
    mpz_export(r, &count, -1, sizeof(mp_limb_t), 0, 0, z);
    zero(r + count, n - static_cast<int>(count));
    return count != 0;
}

// The len bytes of the encoding, least significant first: the limbs are
// written byte by byte, so no integer temporary is needed.
inline void to_bytes(unsigned char *buf, int len, const mp_limb_t *a) {
    for (int i = 0; i < len; i++)
        buf[i] = static_cast<unsigned char>(a[i / 8] >> (8 * (i % 8)));
}

// r = the len-byte integer at buf reduced mod p (len <= 8n); returns
// whether the result is nonzero.
inline bool from_bytes(mp_limb_t *r, const unsigned char *buf, int len, const mp_limb_t *p,
                       int n) {
    mp_limb_t *h = VEK_LIMB_SCRATCH(n);
    zero(h, n);
    for (int i = 0; i < len; i++) h[i / 8] |= static_cast<mp_limb_t>(buf[i]) << (8 * (i % 8));
    if (mpn_cmp(h, p, n) >= 0) {
        mp_limb_t q[1];
        mpn_tdiv_qr(q, r, 0, h, n, p, n);
    } else {
        mpn_copyi(r, h, n);
    }
    return !is_zero(r, n);
}

// Builds the record for prime, which must take at least two limbs.
inline limb_field_data *field_data_new(mpz_t prime) {
    limb_field_data *d = static_cast<limb_field_data *>(std::malloc(sizeof(limb_field_data)));
    d->limb_count = static_cast<int>(mpz_size(prime));
    d->byte_count = d->limb_count * static_cast<int>(sizeof(mp_limb_t));
    d->prime_limbs = static_cast<mp_limb_t *>(std::malloc(static_cast<size_t>(d->byte_count)));
    size_t count = 0;
    mpz_export(d->prime_limbs, &count, -1, sizeof(mp_limb_t), 0, 0, prime);
    d->limb_count = static_cast<int>(count);
    return d;
}

inline void field_data_free(limb_field_data *d) {
    std::free(d->prime_limbs);
    std::free(d);
}

}  // namespace limbs
}  // namespace vek
