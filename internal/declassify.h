// What a caller learns anyway from a computation on a secret (whether a key
// is in range, whether a derived key is zero, the public key or signature
// it gives) is marked public for valgrind's memcheck, which `make test-ct`
// runs with the secrets marked undefined. Outside valgrind these do nothing.
// Internal to the library.
#pragma once

#include <cstddef>

#include "vek/field.h"

namespace vek {

void declassify(const void *p, size_t n);
// The same for a point once it is public (a public key, a signature, the R
// of a signature): its flag and its coordinates' forms, over F_p or F_p^2.
void declassify_point(element *e);

}  // namespace vek
