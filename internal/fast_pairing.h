// The fast optimal ate pairings of BLS12-381 and BN254 on limbs. Internal
// to the library: the pairing record calls these.
//
// Conventions, for both curves (N = 6 limbs for BLS12-381, 4 for BN254):
//   * An F_p value is its Montgomery form x * R mod p, R = 2^(64N), fully
//     reduced (below p), in N little-endian 64-bit limbs: the limbs that
//     field_init_mont_fp stores for a nonzero element; zero is N zero limbs.
//   * An F_p^2 value a0 + a1 u (u^2 = -1) is a0 then a1 (2N limbs).
//   * An F_p^12 value is its 12 F_p coefficients in the tower
//     F_p^6 = F_p^2[v]/(v^3 - xi), F_p^12 = F_p^6[w]/(w^2 - v), xi = 1 + u
//     (BLS12-381) or 9 + u (BN254), in the order c0.c0.c0, c0.c0.c1,
//     c0.c1.c0, c0.c1.c1, c0.c2.c0, c0.c2.c1, c1.c0.c0, ..., c1.c2.c1
//     (12N limbs), where c_i.c_j.c_k is coefficient k (of u) of coefficient j
//     (of v) of coefficient i (of w). Outputs are fully reduced.
//   * P (points of G1) is an array of n affine points, point i at P + 2N i:
//     x then y. Q (points of G2 on the twist: BLS12-381 y^2 = x^3 + 4(1 + u),
//     M-twist; BN254 y^2 = x^3 + 3/(9 + u), D-twist) is an array of n affine
//     points, point i at Q + 4N i: x.c0, x.c1, y.c0, y.c1. No point may be the
//     point at infinity (the caller skips those pairs: their value is 1);
//     every point must be on its curve and of order r.
//   * Outputs may not overlap inputs, except where said. The functions keep
//     no state between calls but constants (Frobenius coefficients, R mod p)
//     that the first call computes with GMP, safely from several threads;
//     after that they allocate nothing on the heap, but for more than 8
//     pairs one array of the pairs' state, so that every pair shares one
//     chain of squarings. Their code branches on n and on constants only,
//     never on the values.
//
// miller_loop: f = the product over i < n of the Miller values f_i of the
//   optimal ate pairing (n = 0 gives 1): f_{|x|,Q}(P) conjugated (x < 0)
//   for BLS12-381, f_{6x+2,Q}(P) times its two Frobenius lines for BN254.
// final_exp: out = f^(m (p^12 - 1)/r), f nonzero, out may be f, with the
//   fixed m = 3 (BLS12-381) and m = 2x(6x^2 + 3x + 1) (BN254): the values
//   that the deployed libraries give, and the known answers of the tests
//   (their final exponentiations take these multiples of the exponent,
//   whose addition chains are shorter; m is prime to r, so the pairing
//   stays bilinear and non-degenerate). final_exp_exact: out =
//   f^((p^12 - 1)/r) itself, a little slower.
// fp12_mul, fp12_sqr, fp12_inv: out = a * b, a^2, a^-1 (a^-1 of zero is
//   zero); out may be a or b.
#pragma once

#include <cstdint>

namespace vek {

void bls12_381_miller_loop(std::uint64_t f[72], const std::uint64_t *P, const std::uint64_t *Q,
                           int n);
void bls12_381_final_exp(std::uint64_t out[72], const std::uint64_t f[72]);
void bls12_381_final_exp_exact(std::uint64_t out[72], const std::uint64_t f[72]);
void bls12_381_fp12_mul(std::uint64_t out[72], const std::uint64_t a[72],
                        const std::uint64_t b[72]);
void bls12_381_fp12_sqr(std::uint64_t out[72], const std::uint64_t a[72]);
void bls12_381_fp12_inv(std::uint64_t out[72], const std::uint64_t a[72]);

void bn254_miller_loop(std::uint64_t f[48], const std::uint64_t *P, const std::uint64_t *Q,
                       int n);
void bn254_final_exp(std::uint64_t out[48], const std::uint64_t f[48]);
void bn254_final_exp_exact(std::uint64_t out[48], const std::uint64_t f[48]);
void bn254_fp12_mul(std::uint64_t out[48], const std::uint64_t a[48], const std::uint64_t b[48]);
void bn254_fp12_sqr(std::uint64_t out[48], const std::uint64_t a[48]);
void bn254_fp12_inv(std::uint64_t out[48], const std::uint64_t a[48]);

// Lines of a fixed Q: *_line_limbs() limbs per point; prepare_lines writes
// the affine point Q's (finite, on the twist, of order r); miller_loop_lines
// is miller_loop with lines[i] standing for Q[i], the same value.
int bls12_381_line_limbs();
void bls12_381_prepare_lines(std::uint64_t *out, const std::uint64_t *Q);
void bls12_381_miller_loop_lines(std::uint64_t f[72], const std::uint64_t *P,
                                 const std::uint64_t *const *lines, int n);
int bn254_line_limbs();
void bn254_prepare_lines(std::uint64_t *out, const std::uint64_t *Q);
void bn254_miller_loop_lines(std::uint64_t f[48], const std::uint64_t *P,
                             const std::uint64_t *const *lines, int n);

// For tests: the same functions on the portable product whatever the CPU, so
// that both kernels are held against the known answers on one machine.
void bls12_381_miller_loop_portable(std::uint64_t f[72], const std::uint64_t *P,
                                    const std::uint64_t *Q, int n);
void bls12_381_final_exp_portable(std::uint64_t out[72], const std::uint64_t f[72]);
void bn254_miller_loop_portable(std::uint64_t f[48], const std::uint64_t *P,
                                const std::uint64_t *Q, int n);
void bn254_final_exp_portable(std::uint64_t out[48], const std::uint64_t f[48]);
void bls12_381_prepare_lines_portable(std::uint64_t *out, const std::uint64_t *Q);
void bls12_381_miller_loop_lines_portable(std::uint64_t f[72], const std::uint64_t *P,
                                          const std::uint64_t *const *lines, int n);
void bn254_prepare_lines_portable(std::uint64_t *out, const std::uint64_t *Q);
void bn254_miller_loop_lines_portable(std::uint64_t f[48], const std::uint64_t *P,
                                      const std::uint64_t *const *lines, int n);

}  // namespace vek
