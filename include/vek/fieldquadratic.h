/// @file
/// Quadratic extensions F_q(sqrt d) and F_q(i).
#pragma once

#include "vek/field.h"

namespace vek {

/// The pair behind an extension element x + y*sqrt(d) (or x + y*i).
struct fq_element_data {
    element x;  ///< the coefficient of 1
    element y;  ///< the coefficient of sqrt(d) (or i)
};

/// F_q(sqrt d) with d the base's cached non-residue, which must be set
/// (field_set_nqr / field_get_nqr) before mul, square, invert, is_sqr, sqrt,
/// frobenius; frobenius keeps the constants of the first d it sees.
/// The base must outlive the extension.
void field_init_quadratic(field *f, field *base);
/// F_q(i), i^2 = -1, for a base in which -1 is a non-residue (q = 3 mod 4).
void field_init_fi(field *f, field *base);

/// The base of a field built by either constructor, or null for any other.
field *field_quadratic_base(field *f);

///@{
/// Embeddings of the base into the extension: r = (a, 0). a is an element of
/// the base, or of a prime field with the base's p built apart (its value is
/// taken); anything else stops the process with a message.
void element_field_to_quadratic(element *r, element *a);
void element_field_to_fi(element *r, element *a);
///@}

}  // namespace vek
