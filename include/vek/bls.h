// BLS signatures on BLS12-381 (draft-irtf-cfrg-bls-signature-05) over bytes:
// keys and signatures in the compressed ZCash form, secret keys as 32 bytes
// big-endian. Every verify returns 1 or 0 and never stops the process.
#pragma once

#include <cstddef>

namespace vek {

enum bls_variant { BLS_MIN_PK, BLS_MIN_SIG };
enum bls_scheme { BLS_BASIC, BLS_AUG, BLS_POP };

// Byte lengths of a public key and of a signature of the variant.
int bls_pk_length(bls_variant v);
int bls_sig_length(bls_variant v);

// 1, or 0 if ikm_len < 32.
int bls_keygen(unsigned char sk[32], const unsigned char *ikm, size_t ikm_len,
               const unsigned char *info, size_t info_len);
// Bytes written, 0 for an invalid sk.
int bls_sk_to_pk(unsigned char *pk, const unsigned char sk[32], bls_variant v);
int bls_key_validate(const unsigned char *pk, bls_variant v);
// Bytes written, or 0.
int bls_sign(unsigned char *sig, const unsigned char sk[32], const void *msg,
             size_t msg_len, bls_variant v, bls_scheme s);
int bls_verify(const unsigned char *pk, const void *msg, size_t msg_len,
               const unsigned char *sig, bls_variant v, bls_scheme s);
// Bytes written, 0 if any signature fails to decode or n = 0.
int bls_aggregate(unsigned char *out, const unsigned char *const *sigs, size_t n,
                  bls_variant v);
int bls_aggregate_verify(const unsigned char *const *pks, const void *const *msgs,
                         const size_t *msg_lens, size_t n, const unsigned char *sig,
                         bls_variant v, bls_scheme s);
// The proof-of-possession scheme's FastAggregateVerify.
int bls_fast_aggregate_verify(const unsigned char *const *pks, size_t n,
                              const void *msg, size_t msg_len,
                              const unsigned char *sig, bls_variant v);
int bls_pop_prove(unsigned char *proof, const unsigned char sk[32], bls_variant v);
int bls_pop_verify(const unsigned char *pk, const unsigned char *proof, bls_variant v);
// n signatures at once by a random linear combination and one pairing product.
int bls_batch_verify(const unsigned char *const *pks, const void *const *msgs,
                     const size_t *msg_lens, const unsigned char *const *sigs,
                     size_t n, bls_variant v, bls_scheme s);

}  // namespace vek
