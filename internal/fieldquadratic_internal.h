// Which fields are quadratic extensions, for code that computes on their
// coordinates directly. Internal to the library.
#pragma once

#include "vek/field.h"

namespace vek {

// The base of f when f was built by field_init_quadratic or field_init_fi,
// else null.
field *quadratic_base_of(const field *f);

}  // namespace vek
