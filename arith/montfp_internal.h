// Limb access to elements of field_init_mont_fp, for code inside the
// library that computes on Montgomery limbs directly (the fast pairings).
#pragma once

#include <gmp.h>

#include "vek/field.h"

namespace vek {

// dst = the n limbs of x * R mod p (all zero for 0), n the field's limb
// count. Returns n, or 0 without writing when x is not an element of a
// Montgomery field.
int mont_fp_get_limbs(mp_limb_t *dst, const element *x);
// x = the element whose Montgomery form is src (n limbs, below p); returns
// n, or 0 without writing when x is not an element of a Montgomery field.
int mont_fp_set_limbs(element *x, const mp_limb_t *src);

}  // namespace vek
