/* ECDSA on secp256k1 and P-256 for C and other languages' bindings: the
 * functions of vek's C++ header vek/ecdsa.h under C names, on bytes. Every
 * function returns 1 on success and 0 on any failure (never a crash, whatever
 * the bytes); outputs are zeroed on failure. Signing is constant time in the
 * key and the nonce; verification and recovery take public inputs and run in
 * variable time. */
#ifndef VEK_C_ECDSA_H
#define VEK_C_ECDSA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The curves: both have 32-byte scalars and coordinates. */
enum vek_ecdsa_curve {
    VEK_ECDSA_SECP256K1 = 0, /**< secp256k1 (Bitcoin, Ethereum) */
    VEK_ECDSA_P256 = 1       /**< P-256 (secp256r1) */
};

/** Flags of vek_ecdsa_verify, combined with |. */
enum vek_ecdsa_flags {
    VEK_ECDSA_DER = 1,  /**< the signature is strict DER, not the 64 bytes r || s */
    VEK_ECDSA_LOW_S = 2 /**< refuse s > n/2 */
};

/** out = SHA-256 of the len bytes of data (data may be NULL when len is 0). */
void vek_sha256(uint8_t out[32], const uint8_t *data, size_t len);

/** sk = a secret key of curve in [1, n - 1] from the operating system's
 * entropy. Returns 1, or 0 for an unknown curve or no entropy. */
int vek_ecdsa_keygen(uint8_t sk[32], int curve);

/** pub = the SEC1 public key of sk: 33 bytes when compressed is nonzero
 * (0x02/0x03 || x), else 65 (0x04 || x || y); pub must hold 65 bytes.
 * Returns the bytes written, or 0 for an unknown curve or sk 0 or >= n. */
int vek_ecdsa_public_key(uint8_t pub[65], int curve, const uint8_t sk[32], int compressed);

/** sig = r || s (32 bytes each, big-endian) of the 32-byte digest by sk with
 * the nonce of RFC 6979 (HMAC-SHA-256); with low_s nonzero, s is n - s when
 * above n/2. Returns 1, or 0 for an unknown curve or sk 0 or >= n. */
int vek_ecdsa_sign(uint8_t sig[64], int curve, const uint8_t sk[32], const uint8_t digest[32],
                   int low_s);

/** As vek_ecdsa_sign on secp256k1 with low s, and *recovery_id (0..3) for
 * vek_ecdsa_recover. Returns 1, or 0 for sk 0 or >= n. */
int vek_ecdsa_sign_recoverable(uint8_t sig[64], int *recovery_id, const uint8_t sk[32],
                               const uint8_t digest[32]);

/** 1 if sig (sig_len bytes: 64 bytes r || s, or strict DER with
 * VEK_ECDSA_DER) is a valid signature of the 32-byte digest under the SEC1
 * key pub of pub_len bytes; 0 for anything else: r or s outside [1, n - 1]
 * (or s > n/2 with VEK_ECDSA_LOW_S), a key off the curve, the point at
 * infinity, wrong lengths, NULL buffers, an unknown curve. */
int vek_ecdsa_verify(int curve, const uint8_t *pub, size_t pub_len, const uint8_t digest[32],
                     const uint8_t *sig, size_t sig_len, int flags);

/** pub = the 65-byte uncompressed secp256k1 key (0x04 || x || y) that signed
 * the 32-byte digest with sig = r || s and recovery_id (0..3). Returns 1, or
 * 0 when r or s is outside [1, n - 1], the id is out of range, or no key
 * exists. High s is accepted. */
int vek_ecdsa_recover(uint8_t pub[65], const uint8_t digest[32], const uint8_t sig[64],
                      int recovery_id);

/** der = the strict DER form of sig = r || s (at most 72 bytes). Returns the
 * length, or 0 when r or s is zero. */
size_t vek_ecdsa_signature_to_der(uint8_t der[72], const uint8_t sig[64]);

/** sig = r || s from the len bytes of a strict DER signature (minimal
 * lengths and integers, nothing after). Returns 1, or 0 for other bytes. */
int vek_ecdsa_signature_from_der(uint8_t sig[64], const uint8_t *der, size_t len);

/** out = sig with s replaced by n - s when above n/2 (out may be sig).
 * Returns 1 when s was replaced, else 0. */
int vek_ecdsa_signature_normalize(uint8_t out[64], int curve, const uint8_t sig[64]);

#ifdef __cplusplus
}
#endif

#endif /* VEK_C_ECDSA_H */
