// Scratch elements and points that release themselves at the end of their
// scope. Internal to the library.
#pragma once

#include "vek/curve.h"
#include "vek/field.h"

namespace vek {

struct scratch_element {
    element e;
    explicit scratch_element(field *f) { element_init(&e, f); }
    ~scratch_element() { element_clear(&e); }
    scratch_element(const scratch_element &) = delete;
    scratch_element &operator=(const scratch_element &) = delete;
    operator element *() { return &e; }
};

struct scratch_point {
    point p;
    explicit scratch_point(curve *c) { point_init(&p, c); }
    ~scratch_point() { point_clear(&p); }
    scratch_point(const scratch_point &) = delete;
    scratch_point &operator=(const scratch_point &) = delete;
    operator point *() { return &p; }
};

}  // namespace vek
