// element_pow_secret with its last step blinded, for callers that hold
// entropy: the division by the projective Z of the standard generator's
// multiple runs GMP's fast inversion on beta Z instead of the constant-time
// power (a quarter of a P-256 signature's time). Internal to the library.
#pragma once

#include <gmp.h>

#include <cstddef>

#include "vek/field.h"

namespace vek {

struct secret_blinding {
    // A value in [1, p) from the operating system, as many limbs as the
    // coordinates' prime field has; read as a Montgomery form (any value in
    // [1, p) is one).
    const mp_limb_t *beta;
    // Marks beta Z public for valgrind's memcheck, or does nothing; never null.
    void (*reveal)(const void *p, size_t n);
};

// x = n * a as element_pow_secret computes it; where a is the standard
// generator of a named group over a prime field (its tables' path), the
// final inversion is blinded by blind. Elsewhere the same as
// element_pow_secret.
void element_pow_secret_blinded(element *x, element *a, mpz_t n, const secret_blinding *blind);

}  // namespace vek
