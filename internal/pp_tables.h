// The tables of default_element_pp_init, shared with the curve groups'
// pp_pow, which sums the same affine points in Jacobian coordinates.
// Internal to the library.
#pragma once

#include "vek/field.h"

namespace vek {

// table[i][j] = g^(j * 2^(k*i)) for 0 <= i < count, 0 <= j < 2^k. base keeps
// g for exponents beyond the tables.
struct pp_tables {
    int k;
    int bits;
    int count;
    element **table;
    element base;
};

}  // namespace vek
