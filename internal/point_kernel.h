// The group operations on the points of a curve group whose coordinates
// have a limb form (limb_members.h): affine formulas on the Montgomery
// forms stored in the points, with no slot calls and no temporaries on the
// heap. They branch on the values: for public points. The group's slots
// and the C++ layer call them; the results are the points the affine
// formulas of curve.cpp give. Internal to the library.
#pragma once

#include "vek/curve.h"

namespace vek {

struct point_kernel {
    virtual ~point_kernel() = default;
    // r = a + b, a - b, -a, a; r may be an operand.
    virtual void add(point *r, const point *a, const point *b) const = 0;
    virtual void sub(point *r, const point *a, const point *b) const = 0;
    virtual void neg(point *r, const point *a) const = 0;
    virtual void set(point *r, const point *a) const = 0;
    // 0 when a = b, else 1.
    virtual int cmp(const point *a, const point *b) const = 0;
};

// The kernel of the curve built by curve_init_cc_ab (or its relatives)
// over the Montgomery field of 2 to 8 limbs or a quadratic extension of
// it; null for any other curve. The caller owns it; c must outlive it.
point_kernel *point_kernel_new(curve *c);

// The kernel of the group element e, or null.
const point_kernel *point_kernel_of(const element *e);

}  // namespace vek
