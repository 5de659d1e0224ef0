/// @file
/// Groth16 proofs on a pairing record (BN254 and BLS12-381 above all): a
/// verifying key, a proof and public inputs, checked by one pairing product.
///
/// A proof holds A and C in G1 and B in G2; the key holds alpha in G1, beta,
/// gamma and delta in G2, and ic[0..n] in G1 for n public inputs x_1..x_n.
/// The proof verifies when
///   e(A, B) = e(alpha, beta) e(L, gamma) e(C, delta),
///   L = ic[0] + x_1 ic[1] + ... + x_n ic[n],
/// every x_i in [0, r). Points come in decoded: from the pairing's checked
/// byte decoder (pairing_element_from_bytes) or from coordinates through
/// groth16_point_from_coordinates, both of which refuse what lies off the
/// curve or outside the subgroup of order r.
#pragma once

#include <gmp.h>

#include "vek/field.h"
#include "vek/pairing.h"

namespace vek {

/// A verifying key: its points decoded and checked, of the pairing p.
struct groth16_vk {
    pairing *p;     ///< the pairing the points belong to
    element alpha;  ///< G1
    element beta;   ///< G2
    element gamma;  ///< G2
    element delta;  ///< G2
    int n;          ///< the number of public inputs
    element *ic;    ///< n + 1 points of G1
};

/// A proof: A and C in G1, B in G2, decoded and checked.
struct groth16_proof {
    element a;  ///< G1
    element b;  ///< G2
    element c;  ///< G1
};

///@{
/// A key for n >= 0 public inputs of p, or a proof of p, every point O; p
/// must outlive them.
void groth16_vk_init(groth16_vk *vk, pairing *p, int n);
void groth16_vk_clear(groth16_vk *vk);
void groth16_proof_init(groth16_proof *pf, pairing *p);
void groth16_proof_clear(groth16_proof *pf);
///@}

/// e = the point of BN254's or BLS12-381's G1 or G2 (e's group) with the
/// projective coordinates c, in the form the usual proving tools write:
/// x, y, z for G1 (3 integers); x.c0, x.c1, y.c0, y.c1, z.c0, z.c1 for G2
/// (6 integers, a = a.c0 + a.c1*u), with z = 1, or O as x = 0, y = 1, z = 0.
/// Returns 0, or a VEK_DECODE_* code with e set to O: NOT_CANONICAL for a
/// coordinate outside [0, p) or any other z (or form of O), NOT_ON_CURVE,
/// NOT_IN_SUBGROUP. An element of another group stops the process with a
/// message (a programming error).
int groth16_point_from_coordinates(element *e, mpz_t *c);

/// 1 when the proof verifies for the n inputs, else 0: also for n other than
/// vk->n, an input outside [0, r), a point of another pairing or group or
/// off its curve. Never stops the process. The key and the proof are only
/// read, so threads may share them. Order r of every point is the decoder's
/// promise; it is not tested again.
int groth16_verify(groth16_vk *vk, groth16_proof *pf, mpz_t *inputs, int n);

}  // namespace vek
