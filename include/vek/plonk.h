/// @file plonk.h
/// PLONK (BN254 and BLS12-381) and fflonk (BN254) proofs of the form snarkjs
/// makes and checks: a verification key of a universal setup, a proof of
/// commitments in G1 and evaluations in F_r, and public inputs in [0, r).
///
/// Both verifiers run the same steps: the Fiat-Shamir challenges from a
/// Keccak-256 transcript (points as x || y, each big-endian in the bytes of
/// p, O as zeros; scalars as 32 big-endian bytes; the digest read
/// big-endian mod r), the Lagrange polynomials at the evaluation point for
/// the public inputs with one batched inversion, the linearisation of the
/// constraint system, and the batched KZG opening checked by one
/// pairing_product of two pairs against the key's tau in G2. Points come in
/// decoded (groth16_point_from_coordinates or pairing_element_from_bytes,
/// which refuse what lies off the curve or outside the subgroup of order r);
/// the verifiers check the ranges of the scalars. Public data only: nothing
/// here is constant time.
#pragma once

#include <gmp.h>

#include "vek/field.h"
#include "vek/multi_pow.h"
#include "vek/pairing.h"

namespace vek {

/// A PLONK verification key: the selector and permutation commitments of a
/// circuit over a domain of 2^power points, and tau in G2.
struct plonk_vk {
    pairing *p;       ///< BN254 or BLS12-381; outlives the key
    int n_public;     ///< the number of public inputs
    int power;        ///< log2 of the domain's size n
    mpz_t k1;         ///< the coset shifts of the permutation's second and third columns
    mpz_t k2;         ///< (see k1)
    mpz_t w;          ///< a primitive n-th root of unity of F_r
    element qm;       ///< commitment to q_M, in G1
    element ql;       ///< commitment to q_L, in G1
    element qr;       ///< commitment to q_R, in G1
    element qo;       ///< commitment to q_O, in G1
    element qc;       ///< commitment to q_C, in G1
    element s1;       ///< commitment to the permutation's first column, in G1
    element s2;       ///< commitment to the permutation's second column, in G1
    element s3;       ///< commitment to the permutation's third column, in G1
    element x2;       ///< tau times G2's generator
    int prepared;     ///< whether table and lines are built (plonk_vk_prepare)
    /// Qm, Ql, Qr, Qo, S1, S2, S3 and G1's generator, for the sums of
    /// plonk_verify without doublings
    multi_pow_table table;
    pairing_g2_lines lines[2];  ///< x2 and G2's generator, for the opening's pairings
};

/// A PLONK proof: the wires' commitments A, B, C, the permutation's Z, the
/// quotient's parts T1, T2, T3 and the openings Wxi, Wxiw in G1, and the
/// evaluations at xi (and Z at xi w).
struct plonk_proof {
    element a;       ///< G1
    element b;       ///< G1
    element c;       ///< G1
    element z;       ///< G1
    element t1;      ///< G1
    element t2;      ///< G1
    element t3;      ///< G1
    element wxi;     ///< G1
    element wxiw;    ///< G1
    mpz_t eval_a;    ///< a(xi), in [0, r) to verify
    mpz_t eval_b;    ///< b(xi)
    mpz_t eval_c;    ///< c(xi)
    mpz_t eval_s1;   ///< S1(xi)
    mpz_t eval_s2;   ///< S2(xi)
    mpz_t eval_zw;   ///< Z(xi w)
};

/// The evaluations of an fflonk proof, in the order of its transcript.
enum fflonk_evaluation {
    FFLONK_QL, FFLONK_QR, FFLONK_QM, FFLONK_QO, FFLONK_QC,
    FFLONK_S1, FFLONK_S2, FFLONK_S3,
    FFLONK_A, FFLONK_B, FFLONK_C, FFLONK_Z, FFLONK_ZW, FFLONK_T1W, FFLONK_T2W,
    FFLONK_INV,      ///< the inverse of the verifier's denominators, sent by the prover
    FFLONK_EVALUATIONS
};

/// An fflonk verification key (BN254): the preprocessed polynomials in one
/// commitment C0, the roots of unity the openings need, and tau in G2.
struct fflonk_vk {
    pairing *p;      ///< BN254; outlives the key
    int n_public;    ///< the number of public inputs
    int power;       ///< log2 of the domain's size n
    mpz_t k1;        ///< the coset shifts of the permutation
    mpz_t k2;        ///< (see k1)
    mpz_t w;         ///< a primitive n-th root of unity
    mpz_t w3;        ///< a primitive cube root of unity
    mpz_t w4;        ///< a primitive 4th root of unity
    mpz_t w8;        ///< a primitive 8th root of unity
    mpz_t wr;        ///< a cube root of w
    element c0;      ///< the commitment to the eight preprocessed polynomials, in G1
    element x2;      ///< tau times G2's generator
    int prepared;    ///< whether table and lines are built (fflonk_vk_prepare)
    multi_pow_table table;  ///< G1's generator, for fflonk_verify's product by it
    pairing_g2_lines lines[2];  ///< x2 and G2's generator, for the opening's pairings
};

/// An fflonk proof: the commitments C1, C2 and the openings W1, W2 in G1, and
/// its evaluations indexed by fflonk_evaluation.
struct fflonk_proof {
    element c1;                           ///< G1
    element c2;                           ///< G1
    element w1;                           ///< G1
    element w2;                           ///< G1
    mpz_t eval[FFLONK_EVALUATIONS];       ///< each in [0, r) to verify
};

/// A key for n_public >= 0 inputs of p, every point O and every number 0; p
/// must outlive it.
void plonk_vk_init(plonk_vk *vk, pairing *p, int n_public);
/// Frees what plonk_vk_init allocated.
void plonk_vk_clear(plonk_vk *vk);
/// A proof of p, every point O and every evaluation 0.
void plonk_proof_init(plonk_proof *pf, pairing *p);
/// Frees what plonk_proof_init allocated.
void plonk_proof_clear(plonk_proof *pf);
/// A key for n_public >= 0 inputs of p, every point O and every number 0.
void fflonk_vk_init(fflonk_vk *vk, pairing *p, int n_public);
/// Frees what fflonk_vk_init allocated.
void fflonk_vk_clear(fflonk_vk *vk);
/// A proof of p, every point O and every evaluation 0.
void fflonk_proof_init(fflonk_proof *pf, pairing *p);
/// Frees what fflonk_proof_init allocated.
void fflonk_proof_clear(fflonk_proof *pf);

/// Builds vk->table from the key's points and vk->lines from x2 and G2's
/// generator, once they are set, so that every plonk_verify of the key
/// saves the doublings of the fixed points' sum and the twist's arithmetic
/// in the pairings (some tens of kilobytes); again after any point changes,
/// since tables of other points give wrong answers. A key that was never
/// prepared verifies without them. x2 must be a point of p's G2.
void plonk_vk_prepare(plonk_vk *vk);
/// As plonk_vk_prepare for an fflonk key (its table serves G1's generator).
void fflonk_vk_prepare(fflonk_vk *vk);

/// Whether the key's numbers are consistent: 1 <= power <= the 2-adicity of
/// r - 1, k1, k2 and the roots in [0, r), w of order exactly 2^power (and for
/// fflonk w3, w4, w8 of orders 3, 4, 8 and wr^3 = w). Returns null when they
/// are, else the name of the first faulty field ("power", "k1", "w", ...).
const char *plonk_vk_check(const plonk_vk *vk);
/// As plonk_vk_check for an fflonk key (which is of BN254 alone: "curve").
const char *fflonk_vk_check(const fflonk_vk *vk);

/// 1 when the PLONK proof verifies for the n inputs, else 0: also for n
/// other than vk->n_public, an input or an evaluation outside [0, r), a key
/// that plonk_vk_check refuses, a point of another pairing or group or off
/// its curve, or a zero denominator. Never stops the process. The key and
/// the proof are only read, so threads may share them. Order r of every
/// point is the decoder's promise; it is not tested again.
int plonk_verify(const plonk_vk *vk, const plonk_proof *pf, mpz_t *inputs, int n);

/// 1 when the fflonk proof verifies for the n inputs, else 0, as
/// plonk_verify; the proof's FFLONK_INV must be the inverse of the product
/// of the verifier's denominators (the vanishing polynomial at xi, those of
/// the Lagrange polynomials of the inputs and of the three opening sets).
int fflonk_verify(const fflonk_vk *vk, const fflonk_proof *pf, mpz_t *inputs, int n);

}  // namespace vek
