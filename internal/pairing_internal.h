// What the pairing record's sources share: the record behind pairing::data,
// the lookup from a group to its record, and the reference pairing.
#pragma once

#include <gmp.h>

#include <cstdint>

#include "fast_checks.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/pairing.h"
#include "vek/random.h"

namespace vek {

enum pairing_family { FAMILY_BLS12_381, FAMILY_BN254, FAMILY_SUPERSINGULAR };
enum pairing_group { GROUP_NONE, GROUP_G1, GROUP_G2, GROUP_GT, GROUP_ZR };

// Everything a pairing owns. For the supersingular record Fp is F_q, Fp2 is
// F_q(i) (the target field), G2 is G1, and Fp6, Fp12, E2 are unused.
struct pairing_impl {
    int family;
    field Fp, Fp2, Fp6, Fp12;
    field *target;  // Fp12, or Fp2 for the supersingular record
    curve E1, E2;   // E1 over Fp; E2 the twist over Fp2
    field G1, G2, GT, Zr;
    mpz_t r;
    mpz_t h1, h2;        // cofactors of G1 and G2
    mpz_t final_exp;     // m * (|target| - 1)/r, m prime to r
    mpz_t loop;          // the Miller loop's count: |x|, 6u + 2, or r
    int loop_negative;   // x < 0: the loop's value is inverted
    int coord_bytes;     // bytes of one coordinate of F_p
    int scalar_bytes;    // bytes of r
    element b1;          // E1's b, in Fp
    element b2;          // E2's b, in Fp2
    element xi;          // v^3 = xi, in Fp2
    // psi(x, y) = (conj(x)*psi_x, conj(y)*psi_y), the endomorphism of the
    // twist that the p-power Frobenius of E(F_p^12) induces; psi_scalar its
    // eigenvalue on G2 (x for BLS12-381, 6u^2 for BN254).
    element psi_x, psi_y;
    mpz_t psi_scalar;
    // sigma(x, y) = (beta*x, y) on E1 (BLS12-381): eigenvalue -x^2 on G1.
    element beta;
    mpz_t sigma_scalar;
    // The untwisting map (x, y) -> (x*untwist_x, y*untwist_y) from the twist
    // into E(F_p^12), and u, w as elements of Fp12.
    element untwist_x, untwist_y, u12, w12;
    int fast;  // the limb-level pairing serves pairing_apply, and GT is on limbs
    // With fast: N, the limbs of an F_p value (6 or 4); p, and 1 in
    // Montgomery form (R mod p), each in N limbs, for GT's slots.
    int limbs;
    std::uint64_t p_limbs[6];
    std::uint64_t one_limbs[6];
    // With fast: G1's and G2's curve constants on limbs, for the curve checks
    // of the pairings' inputs.
    fast_group limb_g1, limb_g2;
    // sigma on G1 and psi on G2 as scalar splits (the named curves), else
    // null; G1's and G2's records point at them.
    jac_endo *endo1, *endo2;
};

// The record that owns f and which of its groups f is; null and GROUP_NONE
// for a field of no live pairing.
pairing_impl *pairing_impl_of(const field *f, int *group);

// The Miller loop of the reference path: f = the optimal ate (or, for the
// supersingular record, the Tate) Miller function of P and Q, verticals left
// out, an element of d->target. P, Q finite points of E1 and E2 (E1 for the
// supersingular record).
void reference_miller_loop(element *f, point *P, point *Q, pairing_impl *d);
// out = f^final_exp by plain exponentiation; out and f in d->target.
void reference_final_exp(element *out, element *f, pairing_impl *d);

// An element of GT. With d->fast its data is its 12N limbs (the layout of
// F_p^12 in fast_pairing.h, fully reduced), one allocation; otherwise (the
// supersingular record) an element of d->target.
inline std::uint64_t *gt_limbs(element *x) { return static_cast<std::uint64_t *>(x->data); }
inline element *gt_target(element *x) { return static_cast<element *>(x->data); }

// GT's kernels on its limbs (d->fast), which its slots and the C++ layer
// run: out = a * b, 1/a (the conjugate, as elements of GT have norm 1 over
// F_p^6) and a / b; out may be an operand.
void gt_limbs_mul(std::uint64_t *out, const std::uint64_t *a, const std::uint64_t *b,
                  const pairing_impl *d);
void gt_limbs_conjugate(std::uint64_t *out, const std::uint64_t *a, const pairing_impl *d);
void gt_limbs_div(std::uint64_t *out, const std::uint64_t *a, const std::uint64_t *b,
                  const pairing_impl *d);
// out = a^n on GT's limbs, n > 0; out may be a.
void gt_limbs_pow(std::uint64_t *out, const std::uint64_t *a, mpz_srcptr n, pairing_impl *d);
// The 12N limbs of f, an element of d->target (d->fast), and back.
void target_to_limbs(std::uint64_t *dst, element *f, pairing_impl *d);
void limbs_to_target(element *f, const std::uint64_t *src, pairing_impl *d);

// pairing_apply and pairing_product without the checks of their inputs, for
// a caller that made them already (the C++ layer): every in1[i] a point of
// p's G1 and in2[i] of p's G2, each on its curve, out an element of p's GT.
void pairing_apply_prechecked(element *out, element *in1, element *in2, pairing *p);
void pairing_product_prechecked(element *out, element *in1, element *in2, int n, pairing *p);
// pairing_miller_product on inputs so checked, out of p's target field.
void pairing_miller_product_prechecked(element *out, element *in1, element *in2, int n, pairing *p);

// pairing_gen_supersingular drawing from draw(z, limit, data) instead of
// the current source: with a generator of its own the parameters depend on
// nothing else the process drew (the C++ layer's, which pickles name by
// their sizes alone).
void pairing_gen_supersingular_from(mpz_t q, mpz_t r, mpz_t h, int rbits, int qbits, mpz_random_fn draw,
                                    void *data);

// g = the constants of the group (GROUP_G1 or GROUP_G2) of d for the limb
// checks of fast_checks.h; false for records without them (supersingular).
bool limb_group_of(fast_group *g, pairing_impl *d, int group);

// The endomorphism tests of pairing_in_subgroup on the slots of the record
// (the supersingular records: [r]P = O), which the limb ones are held to.
// P on its curve.
bool slot_in_subgroup(point *P, pairing_impl *d, int group);

// psi on E2, and sigma on E1; r may be p.
void twist_psi(point *r, point *p, pairing_impl *d);
void curve_sigma(point *r, point *p, pairing_impl *d);

}  // namespace vek
