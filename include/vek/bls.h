// BLS signatures on BLS12-381 (draft-irtf-cfrg-bls-signature-05) over bytes:
// keys and signatures in the compressed ZCash form, secret keys as 32 bytes
// big-endian. Every verify returns 1 or 0 and never stops the process: bytes
// that do not decode, points outside the group of order r, keys at infinity,
// null pointers and unknown variants or schemes all give 0.
#pragma once

#include <cstddef>

namespace vek {

// BLS_MIN_PK: keys in G1 (48 bytes), signatures in G2 (96 bytes);
// BLS_MIN_SIG: the other way round.
enum bls_variant { BLS_MIN_PK, BLS_MIN_SIG };
// The schemes and their ciphersuite DSTs (..._NUL_, _AUG_, _POP_).
enum bls_scheme { BLS_BASIC, BLS_AUG, BLS_POP };

// Byte lengths of a public key and of a signature of the variant (0 for an
// unknown variant).
int bls_pk_length(bls_variant v);
int bls_sig_length(bls_variant v);

// sk = KeyGen(ikm, info): HKDF-SHA-256 with the draft's salt loop. Returns 1,
// or 0 if ikm_len < 32 (or libcrypto's HKDF refuses info, which OpenSSL 3
// does above 32 KiB).
int bls_keygen(unsigned char sk[32], const unsigned char *ikm, size_t ikm_len,
               const unsigned char *info, size_t info_len);
// pk = SkToPk(sk). Returns the bytes written, 0 unless 0 < sk < r.
int bls_sk_to_pk(unsigned char *pk, const unsigned char sk[32], bls_variant v);
// KeyValidate: 1 for a key that decodes to a point of order r.
int bls_key_validate(const unsigned char *pk, bls_variant v);
// sig = Sign(sk, msg) of the scheme. Returns the bytes written, or 0.
int bls_sign(unsigned char *sig, const unsigned char sk[32], const void *msg,
             size_t msg_len, bls_variant v, bls_scheme s);
int bls_verify(const unsigned char *pk, const void *msg, size_t msg_len,
               const unsigned char *sig, bls_variant v, bls_scheme s);
// out = the sum of n signatures. Returns the bytes written, 0 if any fails
// to decode (or lies outside the group) or n = 0.
int bls_aggregate(unsigned char *out, const unsigned char *const *sigs, size_t n,
                  bls_variant v);
// AggregateVerify of n >= 1 (key, message) pairs; the basic scheme refuses
// (0) a list in which a message repeats.
int bls_aggregate_verify(const unsigned char *const *pks, const void *const *msgs,
                         const size_t *msg_lens, size_t n, const unsigned char *sig,
                         bls_variant v, bls_scheme s);
// The proof-of-possession scheme's FastAggregateVerify: n >= 1 keys, one
// message; 0 when the keys sum to the identity.
int bls_fast_aggregate_verify(const unsigned char *const *pks, size_t n,
                              const void *msg, size_t msg_len,
                              const unsigned char *sig, bls_variant v);
// PopProve and PopVerify of the proof-of-possession scheme.
int bls_pop_prove(unsigned char *proof, const unsigned char sk[32], bls_variant v);
int bls_pop_verify(const unsigned char *pk, const unsigned char *proof, bls_variant v);
// 1 when all n >= 1 signatures verify, each on its own key and message:
// one pairing product over a random linear combination, coefficients of 128
// bits from getrandom. Messages may repeat in any scheme.
int bls_batch_verify(const unsigned char *const *pks, const void *const *msgs,
                     const size_t *msg_lens, const unsigned char *const *sigs,
                     size_t n, bls_variant v, bls_scheme s);

}  // namespace vek
