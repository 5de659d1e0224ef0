/** @file c/groth16.h
 * Groth16 verification for C and for languages that bind C, over bytes: the
 * verifier of vek/groth16.h on points in their curves' standard uncompressed
 * encodings and public inputs as 32-byte big-endian integers. */
#ifndef VEK_C_GROTH16_H
#define VEK_C_GROTH16_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The pairing-friendly curves of the verifier. */
typedef enum {
    VEK_CURVE_BN254 = 0,     /**< G1 64 bytes (x ‖ y), G2 128 (x.c1 ‖ x.c0 ‖ y.c1 ‖ y.c0), O all zeros */
    VEK_CURVE_BLS12_381 = 1  /**< ZCash's uncompressed forms: G1 96 bytes, G2 192 */
} vek_pairing_curve;

/** Whether proof is valid for the public inputs under the verifying key:
 *  vk = alpha (G1) ‖ beta (G2) ‖ gamma (G2) ‖ delta (G2) ‖ IC_0 ‖ ... ‖ IC_n
 *  (G1), proof = A (G1) ‖ B (G2) ‖ C (G1), inputs = n integers of 32 bytes
 *  big-endian, each below r; vk_len must be that of n + 1 IC points.
 *  Every point is checked (canonical, on its curve, in the group of order
 *  r). Returns 1, or 0 for a proof that does not verify and for anything
 *  malformed (lengths, points, an input at or above r, an unknown curve,
 *  NULL pointers with nonzero lengths); never stops the process. */
int vek_groth16_verify(vek_pairing_curve curve, const uint8_t *vk, size_t vk_len, const uint8_t *proof,
                       size_t proof_len, const uint8_t *inputs, size_t n_inputs);

#ifdef __cplusplus
}
#endif

#endif /* VEK_C_GROTH16_H */
