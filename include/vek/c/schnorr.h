/* BIP-340 Schnorr signatures on secp256k1 for C and other languages'
 * bindings: the functions of vek's C++ header vek/schnorr.h under C names.
 * Every function returns 1 on success and 0 on any failure (outputs zeroed);
 * signing is constant time in the key and the nonce. */
#ifndef VEK_C_SCHNORR_H
#define VEK_C_SCHNORR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** pk = the 32-byte x-only public key of the 32-byte secret key sk. Returns
 * 1, or 0 for sk 0 or >= n. */
int vek_schnorr_public_key(uint8_t pk[32], const uint8_t sk[32]);

/** sig = the 64-byte BIP-340 signature (R.x || s) of the msg_len bytes of
 * msg by sk with the 32 bytes aux_rand (NULL: drawn from the operating
 * system). Returns 1, or 0 for sk 0 or >= n, msg NULL with msg_len > 0, or
 * no entropy. */
int vek_schnorr_sign(uint8_t sig[64], const uint8_t sk[32], const uint8_t *msg, size_t msg_len,
                     const uint8_t aux_rand[32]);

/** 1 if sig (64 bytes) is a valid BIP-340 signature of the msg_len bytes of
 * msg under the 32-byte x-only key pk, else 0 (NULL buffers included). */
int vek_schnorr_verify(const uint8_t pk[32], const uint8_t *msg, size_t msg_len,
                       const uint8_t sig[64]);

/** out = BIP-340's tagged hash SHA-256(SHA-256(tag) || SHA-256(tag) || data)
 * of the len bytes of data under the tag_len bytes of tag. */
void vek_bip340_tagged_hash(uint8_t out[32], const char *tag, size_t tag_len, const uint8_t *data,
                            size_t len);

#ifdef __cplusplus
}
#endif

#endif /* VEK_C_SCHNORR_H */
