/// @file
/// Cubic extensions F_q(v), v^3 = xi for a non-cube xi of the base.
#pragma once

#include "vek/field.h"

namespace vek {

/// The coefficients behind an extension element a0 + a1*v + a2*v^2.
struct cubic_element_data {
    element a0;  ///< the constant coefficient
    element a1;  ///< the coefficient of v
    element a2;  ///< the coefficient of v^2
};

/// base[v]/(v^3 - xi). xi is copied; it must be a non-cube of the base (the
/// process stops with a message otherwise, which includes every base whose
/// order is not 1 mod 3). The base must outlive the extension, and its order
/// must be set. is_sqr and sqrt are the generic ones, by the order q^3.
void field_init_cubic(field *f, field *base, element *xi);

/// The xi of a field built by field_init_cubic, or null for any other field.
element *field_cubic_xi(field *f);

/// Embedding of the base into the extension: r = (a, 0, 0). a is an element
/// of the base, or of a prime field with the base's p built apart (its value
/// is taken); anything else stops the process with a message.
void element_field_to_cubic(element *r, element *a);

}  // namespace vek
