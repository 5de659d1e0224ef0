// Exponentiation by a secret exponent in constant time.
#pragma once

#include <gmp.h>

#include "vek/field.h"

namespace vek {

// x = a^n (n*P in a curve group) with no branch and no memory address that
// depends on n: a fixed number of steps set by the group order, tables read
// in full and selected by masks, complete addition formulas, and inversion
// by Fermat's little theorem. Serves the Montgomery prime field
// (field_init_mont_fp) and curve groups over it or over F_p(i) and F_p(sqrt d)
// built on it, for curves without points of order 2 (every prime-order curve,
// and the BLS12-381 and BN254 groups). The exponent is read in the limbs of the
// group order (the field's order; p - 1 for a prime field); a longer one is
// first reduced modulo it. A negative n gives (a^-1)^|n|. Any other field
// stops the process with a message. x may be a.
void element_pow_secret(element *x, element *a, mpz_t n);

}  // namespace vek
