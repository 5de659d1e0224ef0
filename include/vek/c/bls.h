/** @file c/bls.h
 * BLS signatures on BLS12-381 for C and for languages that bind C: the byte
 * functions of vek/bls.h with C types, prefixed vek_. Keys and signatures
 * are the compressed ZCash forms, secret keys 32 bytes big-endian. Every
 * function that reads bytes takes their length and refuses (0) any other
 * than the form's; every verifier returns 1 or 0, whatever the bytes, and
 * never stops the process (an unknown variant or scheme gives 0 too).
 * Key generation, key derivation, signing and proofs of possession never
 * branch on the secret key nor read at addresses set by it. */
#ifndef VEK_C_BLS_H
#define VEK_C_BLS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Where keys and signatures live. */
typedef enum {
    VEK_BLS_MIN_PK = 0,  /**< keys in G1 (48 bytes), signatures in G2 (96 bytes) */
    VEK_BLS_MIN_SIG = 1  /**< keys in G2 (96 bytes), signatures in G1 (48 bytes) */
} vek_bls_variant;

/** The schemes, each with its ciphersuite's DST. */
typedef enum {
    VEK_BLS_BASIC = 0,  /**< basic (_NUL_): aggregate verification refuses repeated messages */
    VEK_BLS_AUG = 1,    /**< message augmentation (_AUG_) */
    VEK_BLS_POP = 2     /**< proof of possession (_POP_) */
} vek_bls_scheme;

/** Bytes of a secret key. */
#define VEK_BLS_SK_LENGTH 32

/** Bytes of a public key of the variant (0 for an unknown one). */
int vek_bls_pk_length(vek_bls_variant v);
/** Bytes of a signature of the variant (0 for an unknown one). */
int vek_bls_sig_length(vek_bls_variant v);
/** sk = KeyGen(ikm, info) (HKDF-SHA-256): 1, or 0 if sk_len < 32 or ikm_len < 32. */
int vek_bls_keygen(uint8_t *sk, size_t sk_len, const uint8_t *ikm, size_t ikm_len,
                   const uint8_t *info, size_t info_len);
/** pk = SkToPk(sk): the bytes written, or 0 unless sk is 32 bytes with 0 < sk < r
 *  and pk_len holds the key. */
int vek_bls_sk_to_pk(uint8_t *pk, size_t pk_len, const uint8_t *sk, size_t sk_len, vek_bls_variant v);
/** KeyValidate: 1 for a key that decodes to a point of order r, else 0. */
int vek_bls_key_validate(const uint8_t *pk, size_t pk_len, vek_bls_variant v);
/** sig = Sign(sk, msg) of the scheme: the bytes written, or 0. */
int vek_bls_sign(uint8_t *sig, size_t sig_len, const uint8_t *sk, size_t sk_len, const uint8_t *msg,
                 size_t msg_len, vek_bls_variant v, vek_bls_scheme s);
/** Verify: 1 when sig is the scheme's signature of msg under pk, else 0. */
int vek_bls_verify(const uint8_t *pk, size_t pk_len, const uint8_t *msg, size_t msg_len,
                   const uint8_t *sig, size_t sig_len, vek_bls_variant v, vek_bls_scheme s);
/** out = the sum of n >= 1 signatures: the bytes written, 0 if one fails to decode. */
int vek_bls_aggregate(uint8_t *out, size_t out_len, const uint8_t *const *sigs, const size_t *sig_lens,
                      size_t n, vek_bls_variant v);
/** AggregateVerify of n >= 1 (key, message) pairs against one signature: 1 or 0. */
int vek_bls_aggregate_verify(const uint8_t *const *pks, const size_t *pk_lens, const uint8_t *const *msgs,
                             const size_t *msg_lens, size_t n, const uint8_t *sig, size_t sig_len,
                             vek_bls_variant v, vek_bls_scheme s);
/** FastAggregateVerify (proof-of-possession scheme): n >= 1 keys, one message; 1 or 0. */
int vek_bls_fast_aggregate_verify(const uint8_t *const *pks, const size_t *pk_lens, size_t n,
                                  const uint8_t *msg, size_t msg_len, const uint8_t *sig, size_t sig_len,
                                  vek_bls_variant v);
/** PopProve: the bytes written, or 0. */
int vek_bls_pop_prove(uint8_t *proof, size_t proof_len, const uint8_t *sk, size_t sk_len, vek_bls_variant v);
/** PopVerify: 1 or 0. */
int vek_bls_pop_verify(const uint8_t *pk, size_t pk_len, const uint8_t *proof, size_t proof_len,
                       vek_bls_variant v);
/** 1 when all n >= 1 signatures verify, each on its own key and message (one
 *  pairing product over random coefficients from the operating system). */
int vek_bls_batch_verify(const uint8_t *const *pks, const size_t *pk_lens, const uint8_t *const *msgs,
                         const size_t *msg_lens, const uint8_t *const *sigs, const size_t *sig_lens,
                         size_t n, vek_bls_variant v, vek_bls_scheme s);

#ifdef __cplusplus
}
#endif

#endif /* VEK_C_BLS_H */
