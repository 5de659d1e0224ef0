// Tate pairings on curves y^2 = x^3 + a*x + b, a fast symmetric pairing on
// the supersingular curve y^2 = x^3 + x, and parameters for that curve.
//
// Bad input (points on different curves, an r that does not divide the
// group exponent, a result of the wrong field, a point that is not on its
// curve or whose order does not divide r) is a programming error: the
// functions write a message naming the fault to standard error and stop the
// process, in every build type. They never return a wrong value.
#pragma once

#include <gmp.h>

#include "vek/curve.h"
#include "vek/field.h"

namespace vek {

// res = f_{r,P}(D_Q)^((|F| - 1)/r), the reduced Tate pairing of P and Q,
// where F is the coordinate field of the curve of P and Q (a curve built by
// curve_init_cc_ab or one of its relatives), f_{r,P} the Miller function
// with divisor r(P) - r(O), and D_Q = (Q + S) - (S) for an auxiliary point S
// that the routine chooses; the value does not depend on S. Requires
// r > 0, r | |F| - 1, r*P = O, and res an element of F. P or Q at infinity
// gives 1. S is first taken from fixed bytes through the curve's from_hash,
// so the routine draws random points only if all of those candidates fail.
void tate_pairing(element *res, point *P, point *Q, mpz_t r);

// r = (-x, i*y) for p = (x, y) on y^2 = x^3 + x over F_q, q = 3 mod 4: the
// distortion map into the same curve over F_q(i). r must be a point of a
// curve whose field is F_q(i) (field_init_fi) over p's field; O maps to O.
void distortion_map(point *r, point *p);

// The symmetric pairing e(P, Q) = f_{r,P}(phi(Q))^((q^2 - 1)/r) on
// y^2 = x^3 + x over F_q, q = 3 mod 4, phi the distortion map. P and Q are
// points of that curve over F_q, r divides q + 1 and r*P = O; res is an
// element of F_q(i) (field_init_fi over the curve's field). It equals
// tate_pairing of P and phi(Q) over F_q(i). P or Q at infinity gives 1.
void tate_pairing_supersingular(element *res, point *P, point *Q, mpz_t r);

// Finds a prime r of rbits bits and h, a multiple of 4, such that
// q = h*r - 1 is a prime of qbits bits; then q = 3 mod 4 and y^2 = x^3 + x
// over F_q has q + 1 = h*r points. Draws only from vek_mpz_random, so the
// default deterministic source gives the same parameters on every run.
// Requires 2 <= rbits and rbits + 2 <= qbits.
void pairing_gen_supersingular(mpz_t q, mpz_t r, mpz_t h, int rbits, int qbits);

}  // namespace vek
