// The point structs, one per coordinate system, over any coordinate type T
// (slot elements, limb forms, the tower's F_p and F_p^2): the formulas of
// point_formulas.h and the pairing's lines take these. Distinct types per
// system, so that a Jacobian point never passes for a projective one.
// Internal to the library.
#pragma once

namespace vek {
namespace coords {

// (X, Y, Z) for (X/Z^2, Y/Z^3); Z = 0 for O.
template <class T>
struct jacobian {
    T X, Y, Z;
};

// (X : Y : Z) for (X/Z, Y/Z); O = (0 : 1 : 0).
template <class T>
struct projective {
    T X, Y, Z;
};

// (x, y), with no form for O.
template <class T>
struct affine {
    T x, y;
};

}  // namespace coords
}  // namespace vek
