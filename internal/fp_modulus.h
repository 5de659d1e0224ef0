// The check every prime-field constructor makes of its modulus.
#pragma once

#include <gmp.h>

namespace vek {

// Stops the process with a message naming the constructor and p when p < 2,
// or when need_odd and p is even. A composite p passes: arithmetic modulo
// it is defined, although invert, is_sqr and sqrt then mean nothing.
void fp_require_modulus(const char *constructor, mpz_srcptr p, bool need_odd);

}  // namespace vek
