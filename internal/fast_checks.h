// Square roots, curve checks, subgroup checks and checked decoding of the
// points of BLS12-381 and BN254 on the limbs of the fast tower. Internal to
// the library: the pairing record's decoders and pairing_in_subgroup call
// these. Values are as in fast_pairing.h: Montgomery forms below p, F_p^2 as
// c0 then c1, a point as x then y. Variable time: for public values only.
#pragma once

#include <cstdint>

namespace vek {

// One group of a record: its curve's constants as the record holds them,
// in the record's Montgomery limbs.
struct fast_group {
    bool bls;    // BLS12-381 (6 limbs), else BN254 (4 limbs)
    int degree;  // 1: G1 on E over F_p; 2: G2 on the twist over F_p^2
    std::uint64_t b[12];             // the curve's b (degree coefficients)
    std::uint64_t beta[6];           // sigma(x, y) = (beta x, y) on E (BLS12-381's G1)
    std::uint64_t psi_x[12], psi_y[12];  // psi(x, y) = (conj(x) psi_x, conj(y) psi_y) on the twist
};

// r = a square root of a in F_p (degree 1) or F_p^2 (degree 2) and true, or
// false when a is not a square (r then holds no root).
bool fast_sqrt(bool bls, int degree, std::uint64_t *r, const std::uint64_t *a);

// Whether the affine point xy lies on the group's curve.
bool fast_on_curve(const fast_group &g, const std::uint64_t *xy);

// Whether the finite point xy, on the group's curve, lies in the subgroup
// of order r, by the endomorphism's eigenvalue: sigma(P) = [-x^2]P on
// BLS12-381's G1 (every point of BN254's G1 passes: its cofactor is 1),
// psi(Q) = [x]Q on BLS12-381's G2 and psi(Q) = [6u^2]Q on BN254's.
bool fast_in_subgroup(const fast_group &g, const std::uint64_t *xy);

// xy = the point whose coordinates are the big-endian bytes xb and yb
// (8N bytes per coefficient of F_p, c1 first in F_p^2, flags cleared), or,
// with yb null, the point of x whose y is lexicographically larger than -y
// exactly when `larger` (c1 decides, then c0; zero is not larger). Checks,
// in this order: x below p, y below p, the curve, and with `subgroup` the
// subgroup. Returns 0 or the VEK_DECODE_* code of the first check that
// fails (xy then unspecified).
int fast_decode_point(const fast_group &g, std::uint64_t *xy, const unsigned char *xb,
                      const unsigned char *yb, bool larger, bool subgroup);

}  // namespace vek
