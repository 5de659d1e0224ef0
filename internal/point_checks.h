// Checks shared by every decoder of curve-group elements: canonical
// coordinates, the curve equation, the subgroup. Internal to the library.
#pragma once

#include <gmp.h>

#include "vek/curve.h"
#include "vek/field.h"

namespace vek {
namespace point_checks {

// Decodes c from buf with its field's from_bytes and returns the bytes
// read, or 0 when buf is not the field's own encoding of the value read (an
// integer at or above p, say), which re-encoding reveals for every field.
int read_canonical(element *c, const unsigned char *buf);

// y^2 = x^3 + a*x + b holds for p; O is on every curve. Only curves whose
// coefficients the library can read (those of curve_init_cc_ab, its
// relatives and maps) and coordinates in the curve's field have finite
// points that pass.
bool on_curve(point *p);

// Whether r*p = O.
bool has_order_dividing(point *p, mpz_t r);

// 0 if the point of e (an element of a curve group) is O or lies on the
// curve and, for a cofactor other than 1, in the subgroup ([order]P = O);
// otherwise VEK_DECODE_NOT_ON_CURVE or VEK_DECODE_NOT_IN_SUBGROUP.
int check(element *e);

}  // namespace point_checks
}  // namespace vek
