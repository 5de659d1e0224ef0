// What ECDSA and BIP-340 Schnorr share: the two groups with their order, and
// scalars modulo the order on four limbs in constant time (GMP's mpn_sec
// and mpn_cnd functions, whose time and addresses depend on sizes only).
#pragma once

#include <gmp.h>

#include <cstddef>

#include "../internal/declassify.h"
#include "vek/curve.h"
#include "vek/field.h"

namespace vek::ecdsa_internal {

constexpr int limbs = 4;
using scalar = mp_limb_t[limbs];

// A group with its generator and order, built once per process and shared
// by every thread (a field may be read from many threads at once).
struct group {
    field G;
    element g;
    mpz_t n, half_n, p;
    scalar n_limbs;
    scalar half_limbs;
    scalar p_limbs;
};

// The group of an ecdsa_curve, or null for another value.
const group *group_of(int curve);

// A group element of c, released at scope exit.
struct point_var {
    element e;
    explicit point_var(const group *c) { element_init(&e, const_cast<field *>(&c->G)); }
    ~point_var() { element_clear(&e); }
    point_var(const point_var &) = delete;
    point_var &operator=(const point_var &) = delete;
    point *pt() { return static_cast<point *>(e.data); }
};

// a = the big-endian 32 bytes b (not reduced).
void scalar_from_bytes(scalar a, const unsigned char b[32]);
void scalar_to_bytes(unsigned char b[32], const scalar a);
// 1 when 1 <= a < n, else 0, without a branch on a.
mp_limb_t scalar_in_range(const group *c, const scalar a);
// a = a mod n for any a < 2^256 (n > 2^255 for both curves).
void scalar_reduce_once(const group *c, scalar a);
// r = a + b, r = a * b modulo n; inputs below n; r may be an input.
void scalar_add(const group *c, scalar r, const scalar a, const scalar b);
void scalar_mul(const group *c, scalar r, const scalar a, const scalar b);
// a = n - a when cond (0 or 1) and a is nonzero, else a unchanged.
void scalar_cond_neg(const group *c, scalar a, mp_limb_t cond);
// Wipes a secret.
void scalar_wipe(scalar a);

// x = k * G in constant time in k (k < n, read at its full four limbs); the
// final division by Z is blinded by OS entropy where there is some.
void mul_generator_secret(const group *c, element *x, const scalar k);
// The affine x and the parity of y of a finite point; x as 32 bytes.
void point_x_bytes(unsigned char out[32], element *e);
int point_y_odd(element *e);

// x = u1 * G + u2 * Q for public u1, u2 (any integers) and a point Q of the
// group; through the group's endomorphism where it has one (four half-length
// chains, interleaved), else element_pow2_mpz. Variable time.
void double_mul_var(const group *c, element *x, mpz_t u1, element *Q, mpz_t u2);

// n bytes from the operating system's entropy; false when it gives none.
bool os_bytes(unsigned char *out, size_t n);

}  // namespace vek::ecdsa_internal
