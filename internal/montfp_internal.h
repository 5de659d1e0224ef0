// Limb access to elements of field_init_mont_fp, for code inside the
// library that computes on Montgomery limbs directly: the fast pairings,
// and code that must not branch on values, such as exponentiation by a
// secret (the field's constants and the Montgomery forms of its elements
// without the zero flag's branches). Internal to the library.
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
// The constants of a Montgomery field.
struct mont_fp_ct_constants {
    int limb_count;               // n
    const mp_limb_t *prime;       // p, n limbs
    mp_limb_t neg_p_inv;          // -p^-1 mod 2^64
    const mp_limb_t *one;         // R mod p, the form of 1
    const mp_limb_t *r_cubed;     // R^3 mod p
    const field *f;
};

// Fills k and returns true when f was built by field_init_mont_fp.
bool mont_fp_ct_constants_of(const field *f, mont_fp_ct_constants *k);
// dst = the form of e (n limbs, zero for zero), without a branch on e.
void mont_fp_ct_get_form(mp_limb_t *dst, const element *e);
// r = a * b * R^-1 mod p for forms a, b; r may be a or b. The field's own
// product, which for 2 to 32 limbs has no branch: it ends in a subtraction
// chosen by a mask (`make test-ct` checks this for the sizes it runs).
void mont_fp_ct_product(mp_limb_t *r, const mp_limb_t *a, const mp_limb_t *b, const field *f);
// e = the element of form src (n limbs below p), its zero flag set without
// a branch on src.
void mont_fp_ct_set_form(element *e, const mp_limb_t *src);

}  // namespace vek
