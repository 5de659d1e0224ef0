/** @file c/evm.h
 * Ethereum's precompiles for C and for languages that bind C: the
 * functions of vek/evm.h with C types, prefixed vek_. Shapes, outputs,
 * gas and failures are those of vek/evm.h: every precompile function is
 *     int vek_evm_<name>(uint8_t *out, size_t *out_len,
 *                        const uint8_t *in, size_t in_len);
 * *out_len gives the room at out on entry and the bytes written on
 * VEK_EVM_OK; a failure writes nothing and returns a negative code. */
#ifndef VEK_C_EVM_H
#define VEK_C_EVM_H

#include <stddef.h>
#include <stdint.h>

#include "vek/c/kzg.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Result codes: 0 is success, every failure is negative (as vek/evm.h's EVM_*). */
enum vek_evm_result {
    VEK_EVM_OK = 0,                  /**< the call succeeded (its output may be empty) */
    VEK_EVM_ERR_LENGTH = -1,         /**< an input length the precompile does not take */
    VEK_EVM_ERR_ENCODING = -2,       /**< a coordinate at or above p, or nonzero padding */
    VEK_EVM_ERR_NOT_ON_CURVE = -3,   /**< a point off its curve */
    VEK_EVM_ERR_NOT_IN_SUBGROUP = -4,/**< a point outside the group of prime order */
    VEK_EVM_ERR_KZG = -5,            /**< point evaluation refused */
    VEK_EVM_ERR_NO_SETUP = -6,       /**< point evaluation without a trusted setup */
    VEK_EVM_ERR_ADDRESS = -7,        /**< no precompile at that address */
    VEK_EVM_ERR_BUFFER = -8,         /**< the output room is too small */
    VEK_EVM_ERR_INTERNAL = -9        /**< a hash the crypto library could not compute, or memory that ran out */
};

/** A short English text for a VEK_EVM_* code. */
const char *vek_evm_error_text(int code);
/** Runs the precompile at address (evm_run): *gas (if gas is not NULL) gets
 *  the call's gas on success and failure alike, 0 for an unknown address. */
int vek_evm_run(uint8_t *out, size_t *out_len, uint64_t *gas, uint32_t address,
                const uint8_t *in, size_t in_len);
/** *gas = the price of the call (evm_gas); VEK_EVM_OK or VEK_EVM_ERR_ADDRESS. */
int vek_evm_gas(uint64_t *gas, uint32_t address, const uint8_t *in, size_t in_len);
/** The most bytes the precompile at address writes for in_len bytes of input
 *  (in_len for IDENTITY, 1024 for MODEXP, at most 256 otherwise, 0 for an
 *  unknown address). */
size_t vek_evm_output_size(uint32_t address, size_t in_len);
/** The trusted setup of later point evaluations (NULL: none); it stays the
 *  caller's and must stay loaded while calls may use it. */
void vek_evm_set_kzg_settings(const vek_kzg_settings *s);

/** ECRECOVER (0x01): see evm_ecrecover. */
int vek_evm_ecrecover(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** SHA256 (0x02): see evm_sha256. */
int vek_evm_sha256(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** RIPEMD160 (0x03): see evm_ripemd160. */
int vek_evm_ripemd160(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** IDENTITY (0x04): see evm_identity. */
int vek_evm_identity(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** MODEXP (0x05): see evm_modexp. */
int vek_evm_modexp(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** BLAKE2F (0x09): see evm_blake2f. */
int vek_evm_blake2f(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** ECADD (0x06): see evm_bn254_add. */
int vek_evm_bn254_add(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** ECMUL (0x07): see evm_bn254_mul. */
int vek_evm_bn254_mul(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** ECPAIRING (0x08): see evm_bn254_pairing. */
int vek_evm_bn254_pairing(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** Point evaluation (0x0a): see evm_point_evaluation. */
int vek_evm_point_evaluation(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** G1ADD (0x0b): see evm_bls12_g1add. */
int vek_evm_bls12_g1add(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** G1MSM (0x0c): see evm_bls12_g1msm. */
int vek_evm_bls12_g1msm(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** G2ADD (0x0d): see evm_bls12_g2add. */
int vek_evm_bls12_g2add(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** G2MSM (0x0e): see evm_bls12_g2msm. */
int vek_evm_bls12_g2msm(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** PAIRING_CHECK (0x0f): see evm_bls12_pairing_check. */
int vek_evm_bls12_pairing_check(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** MAP_FP_TO_G1 (0x10): see evm_bls12_map_fp_to_g1. */
int vek_evm_bls12_map_fp_to_g1(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** MAP_FP2_TO_G2 (0x11): see evm_bls12_map_fp2_to_g2. */
int vek_evm_bls12_map_fp2_to_g2(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);
/** P256VERIFY (0x100): see evm_p256verify. */
int vek_evm_p256verify(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len);

#ifdef __cplusplus
}
#endif

#endif /* VEK_C_EVM_H */
