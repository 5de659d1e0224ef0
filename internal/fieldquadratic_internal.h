// Which fields are quadratic extensions, for code that computes on their
// coordinates directly. Internal to the library.
#pragma once

#include "vek/field.h"

namespace vek {

// The base of f when f was built by field_init_quadratic or field_init_fi,
// else null.
field *quadratic_base_of(const field *f);

// d of a quadratic extension f = F_q(sqrt d): the base's non-residue
// (filled once), or null for F_q(i) (field_init_fi), where d = -1.
const element *quadratic_d_of(const field *f);

}  // namespace vek
