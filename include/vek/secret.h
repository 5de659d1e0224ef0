/// @file
/// Exponentiation by a secret exponent in constant time.
#pragma once

#include <gmp.h>

#include <cstddef>

#include "vek/field.h"

namespace vek {

/// x = a^n (n*P in a curve group) with no branch and no memory address that
/// depends on n: a fixed number of steps set by the group order, tables read
/// in full and selected by masks, additions whose exceptional cases are
/// ruled out by bounds on the partial sums (where the group order is prime)
/// or complete formulas, and a final inversion in constant time by divsteps (or a fast one of the value
/// multiplied by a uniform random blinding factor, which reveals nothing of
/// it). Serves the Montgomery prime field
/// (field_init_mont_fp) and curve groups of curve_init_cc_ab curves over it or
/// over F_p(i) or F_p(sqrt d) built on it. The exponent is reduced modulo the
/// group order first: p - 1 in a prime field, the field's order in a curve
/// group, so P must lie in the group of that order; the curve must have no
/// point of order 2 (as prime-order curves and the BLS12-381 and BN254 groups
/// have none). A negative n gives (a^-1)^|n|; 0^n is 0, as in the field's
/// pow_mpz. Other fields, and an x of another field than a's, stop the
/// process with a message. x may be a.
void element_pow_secret(element *x, element *a, mpz_t n);
/// The same for n as len unsigned big-endian bytes (a secret key's form),
/// read in full at that length whatever their value; a is only read (x
/// may be a). The limbs made from the bytes are wiped before returning.
void element_pow_secret_bytes(element *x, const element *a, const unsigned char *n, size_t len);

}  // namespace vek
