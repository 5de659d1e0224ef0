/// @file
/// BLS signatures on BLS12-381 (draft-irtf-cfrg-bls-signature-05): keys and
/// signatures in the compressed ZCash form, secret keys as 32 bytes
/// big-endian. Every function that reads bytes takes their length and refuses
/// (0) any other than the form's; an output buffer shorter than the form is
/// refused too. Every verify returns 1 or 0 and never stops the process:
/// bytes that do not decode, points outside the group of order r, keys at
/// infinity, null pointers and unknown variants or schemes all give 0.
///
/// Keys and signatures met more than once can be decoded and checked once
/// (bls_public_key, bls_signature) and handed to the *_decoded verifiers; the
/// byte verifiers decode and call them.
#pragma once

#include <cstddef>

#include "vek/field.h"

namespace vek {

/// BLS_MIN_PK: keys in G1 (48 bytes), signatures in G2 (96 bytes);
/// BLS_MIN_SIG: the other way round. Both enums are int-based, so that an
/// unknown value a caller passes is a value of the type, which the
/// functions refuse, not undefined behaviour.
enum bls_variant : int { BLS_MIN_PK, BLS_MIN_SIG };
/// The schemes and their ciphersuite DSTs (..._NUL_, _AUG_, _POP_).
enum bls_scheme : int { BLS_BASIC, BLS_AUG, BLS_POP };

///@{
/// The ciphersuite DSTs: the tag each scheme hashes messages with, and the
/// tag of proofs of possession.
inline constexpr char BLS_DST_MIN_PK_BASIC[] = "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_NUL_";
inline constexpr char BLS_DST_MIN_PK_AUG[] = "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_AUG_";
inline constexpr char BLS_DST_MIN_PK_POP[] = "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_POP_";
inline constexpr char BLS_DST_MIN_PK_POP_PROOF[] = "BLS_POP_BLS12381G2_XMD:SHA-256_SSWU_RO_POP_";
inline constexpr char BLS_DST_MIN_SIG_BASIC[] = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_";
inline constexpr char BLS_DST_MIN_SIG_AUG[] = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_AUG_";
inline constexpr char BLS_DST_MIN_SIG_POP[] = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_POP_";
inline constexpr char BLS_DST_MIN_SIG_POP_PROOF[] = "BLS_POP_BLS12381G1_XMD:SHA-256_SSWU_RO_POP_";
///@}
///@{
/// The DST of messages signed in the variant and scheme, and of its proofs
/// of possession (null for an unknown variant or scheme).
const char *bls_dst(bls_variant v, bls_scheme s);
const char *bls_pop_dst(bls_variant v);
///@}

///@{
/// Byte lengths of a public key and of a signature of the variant (0 for an
/// unknown variant); a secret key is BLS_SK_LENGTH bytes.
int bls_pk_length(bls_variant v);
int bls_sig_length(bls_variant v);
constexpr int BLS_SK_LENGTH = 32;
///@}

/// sk = KeyGen(ikm, info): HKDF-SHA-256 with the draft's salt loop. Returns 1,
/// or 0 if sk_len < 32, ikm_len < 32 (or libcrypto's HKDF refuses info, which
/// OpenSSL 3 does above 32 KiB). No branch or address depends on ikm or on the
/// key, and every copy of either is wiped.
int bls_keygen(unsigned char *sk, size_t sk_len, const unsigned char *ikm, size_t ikm_len,
               const unsigned char *info, size_t info_len);
/// pk = SkToPk(sk). Returns the bytes written, 0 unless sk_len is 32 and
/// 0 < sk < r (and pk_len at least the key's length).
int bls_sk_to_pk(unsigned char *pk, size_t pk_len, const unsigned char *sk, size_t sk_len,
                 bls_variant v);
/// KeyValidate: 1 for a key of the variant's length that decodes to a point
/// of order r.
int bls_key_validate(const unsigned char *pk, size_t pk_len, bls_variant v);
/// sig = Sign(sk, msg) of the scheme. Returns the bytes written, or 0 as
/// bls_sk_to_pk does. No branch or address depends on sk.
int bls_sign(unsigned char *sig, size_t sig_len, const unsigned char *sk, size_t sk_len,
             const void *msg, size_t msg_len, bls_variant v, bls_scheme s);
/// Verify: 1 when sig signs msg under pk in the scheme, 0 otherwise (see the
/// top of this file).
int bls_verify(const unsigned char *pk, size_t pk_len, const void *msg, size_t msg_len,
               const unsigned char *sig, size_t sig_len, bls_variant v, bls_scheme s);
/// out = the sum of n signatures (sigs[i] of sig_lens[i] bytes). Returns the
/// bytes written, 0 if any fails to decode (or lies outside the group) or n = 0.
int bls_aggregate(unsigned char *out, size_t out_len, const unsigned char *const *sigs,
                  const size_t *sig_lens, size_t n, bls_variant v);
/// The same on n signatures stored one after the other (n * sig_len bytes).
int bls_aggregate_flat(unsigned char *out, size_t out_len, const unsigned char *sigs, size_t n,
                       bls_variant v);
/// out = the sum of n >= 1 public keys stored one after the other (n *
/// pk_len bytes), each passing KeyValidate. Returns the bytes written, 0 if a
/// key fails, n = 0, out_len is short, or the keys sum to the identity (no
/// valid key).
int bls_aggregate_public_keys(unsigned char *out, size_t out_len, const unsigned char *pks, size_t n,
                              bls_variant v);
///@{
/// AggregateVerify of n >= 1 (key, message) pairs, one multi-pairing; the
/// basic scheme refuses (0) a list in which a message repeats.
int bls_aggregate_verify(const unsigned char *const *pks, const size_t *pk_lens,
                         const void *const *msgs, const size_t *msg_lens, size_t n,
                         const unsigned char *sig, size_t sig_len, bls_variant v, bls_scheme s);
int bls_aggregate_verify_flat(const unsigned char *pks, const void *const *msgs, const size_t *msg_lens,
                              size_t n, const unsigned char *sig, size_t sig_len, bls_variant v,
                              bls_scheme s);
///@}
///@{
/// The proof-of-possession scheme's FastAggregateVerify: n >= 1 keys, one
/// message; 0 when the keys sum to the identity.
int bls_fast_aggregate_verify(const unsigned char *const *pks, const size_t *pk_lens, size_t n,
                              const void *msg, size_t msg_len, const unsigned char *sig,
                              size_t sig_len, bls_variant v);
int bls_fast_aggregate_verify_flat(const unsigned char *pks, size_t n, const void *msg, size_t msg_len,
                                   const unsigned char *sig, size_t sig_len, bls_variant v);
///@}
///@{
/// PopProve and PopVerify of the proof-of-possession scheme.
int bls_pop_prove(unsigned char *proof, size_t proof_len, const unsigned char *sk, size_t sk_len,
                  bls_variant v);
int bls_pop_verify(const unsigned char *pk, size_t pk_len, const unsigned char *proof,
                   size_t proof_len, bls_variant v);
///@}
///@{
/// 1 when all n >= 1 signatures verify, each on its own key and message:
/// one pairing product over a random linear combination, coefficients of 128
/// bits from getrandom. Messages may repeat in any scheme.
int bls_batch_verify(const unsigned char *const *pks, const size_t *pk_lens,
                     const void *const *msgs, const size_t *msg_lens,
                     const unsigned char *const *sigs, const size_t *sig_lens, size_t n,
                     bls_variant v, bls_scheme s);
int bls_batch_verify_flat(const unsigned char *pks, const void *const *msgs, const size_t *msg_lens,
                          const unsigned char *sigs, size_t n, bls_variant v, bls_scheme s);
///@}

/// A public key decoded and checked once (KeyValidate: canonical, on its
/// curve, in the group of order r, not the identity), with its bytes for the
/// augmented scheme. `valid` is 1 after a successful decoding and 0 from init
/// or after a failed one; the verifiers return 0 for a record not valid.
struct bls_public_key {
    bls_variant variant;  ///< the variant the key is of, set by bls_public_key_init
    int valid;            ///< 1 after a successful decoding, else 0
    element point;        ///< the key's point, in G1 (min-pk) or G2 (min-sig)
    unsigned char bytes[96];  ///< the first bls_pk_length(variant)
};
/// A signature decoded and checked once: canonical, on its curve, in the
/// group of order r (the identity decodes, and verifies nothing).
struct bls_signature {
    bls_variant variant;  ///< the variant the signature is of, set by bls_signature_init
    int valid;            ///< 1 after a successful decoding, else 0
    element point;        ///< the signature's point, in G2 (min-pk) or G1 (min-sig)
};

///@{
/// An unknown variant is a programming error: a message and the process stops.
void bls_public_key_init(bls_public_key *pk, bls_variant v);
void bls_public_key_clear(bls_public_key *pk);
void bls_signature_init(bls_signature *sig, bls_variant v);
void bls_signature_clear(bls_signature *sig);
///@}
///@{
/// Decode len bytes into the record (of its variant): 1, or 0 (the record is
/// then not valid) for a wrong length or bytes that do not pass the checks.
int bls_public_key_from_bytes(bls_public_key *pk, const unsigned char *buf, size_t len);
int bls_signature_from_bytes(bls_signature *sig, const unsigned char *buf, size_t len);
///@}
///@{
/// The compressed bytes of a valid record; returns the bytes written, 0 for a
/// record not valid or a buffer shorter than the form.
int bls_public_key_to_bytes(unsigned char *out, size_t out_len, const bls_public_key *pk);
int bls_signature_to_bytes(unsigned char *out, size_t out_len, const bls_signature *sig);
///@}
/// out = the sum of n >= 1 valid signatures of out's variant; 1, or 0 (out
/// then not valid) when one is not valid, of another variant, or out itself.
int bls_aggregate_decoded(bls_signature *out, const bls_signature *const *sigs, size_t n);

///@{
/// The verifiers on decoded records: as their byte forms, with no decoding
/// and no subgroup check left to do. Records of different variants, or not
/// valid, give 0.
int bls_verify_decoded(const bls_public_key *pk, const void *msg, size_t msg_len,
                       const bls_signature *sig, bls_scheme s);
int bls_aggregate_verify_decoded(const bls_public_key *const *pks, const void *const *msgs,
                                 const size_t *msg_lens, size_t n, const bls_signature *sig,
                                 bls_scheme s);
int bls_fast_aggregate_verify_decoded(const bls_public_key *const *pks, size_t n,
                                      const void *msg, size_t msg_len, const bls_signature *sig);
int bls_pop_verify_decoded(const bls_public_key *pk, const bls_signature *proof);
int bls_batch_verify_decoded(const bls_public_key *const *pks, const void *const *msgs,
                             const size_t *msg_lens, const bls_signature *const *sigs, size_t n,
                             bls_scheme s);
///@}

}  // namespace vek
