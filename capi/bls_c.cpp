// The C interface of BLS signatures (vek/c/bls.h) over vek/bls.h.
// No C++ exception leaves a function (a C caller cannot catch it): each
// catches everything and returns its failure value.
#include "vek/c/bls.h"

#include "vek/bls.h"

// Passes each C call of the BLS interface on to the vek function that does the work, turning the C
// variant and scheme values into the library's on the way. Functions that take such a value test
// it with known first, since the conversions don't detect a foreign one. Buffers, lengths and
// counts go on as they came, without a check here. An unknown value and an exception both give 0,
// the same value the length functions and the calls use for failure. The assertion stops the build
// if the key length promised to C callers differs from the library's.
static_assert(VEK_BLS_SK_LENGTH == vek::BLS_SK_LENGTH, "one key length");

namespace {

// Unknown values from C are refused here rather than met by the library.
bool known(vek_bls_variant v) { return v == VEK_BLS_MIN_PK || v == VEK_BLS_MIN_SIG; }
// A C caller can store an integer outside the enumerators in an enum, so the values are compared
// one by one.
bool known(vek_bls_scheme s) { return s == VEK_BLS_BASIC || s == VEK_BLS_AUG || s == VEK_BLS_POP; }
// Whatever isn't VEK_BLS_MIN_PK becomes BLS_MIN_SIG, so call it only after known has accepted the
// value.
vek::bls_variant variant(vek_bls_variant v) { return v == VEK_BLS_MIN_PK ? vek::BLS_MIN_PK : vek::BLS_MIN_SIG; }
vek::bls_scheme scheme(vek_bls_scheme s) {
    // The last branch takes what is left, so a value that known would refuse would silently turn
    // into BLS_POP.
    return s == VEK_BLS_BASIC ? vek::BLS_BASIC : s == VEK_BLS_AUG ? vek::BLS_AUG : vek::BLS_POP;
}

}  // namespace

extern "C" {

int vek_bls_pk_length(vek_bls_variant v) try {
    // An unknown variant gives length 0; a caller that sizes a buffer with this has to test for 0
    // first.
    return known(v) ? vek::bls_pk_length(variant(v)) : 0;
} catch (...) {
    return 0;
}

int vek_bls_sig_length(vek_bls_variant v) try {
    return known(v) ? vek::bls_sig_length(variant(v)) : 0;
} catch (...) {
    return 0;
}

int vek_bls_keygen(uint8_t *sk, size_t sk_len, const uint8_t *ikm, size_t ikm_len, const uint8_t *info,
                   size_t info_len) try {
    // Key generation takes no variant or scheme, so there is nothing to convert and the library's
    // result is returned as it is.
    return vek::bls_keygen(sk, sk_len, ikm, ikm_len, info, info_len);
} catch (...) {
    return 0;
}

int vek_bls_sk_to_pk(uint8_t *pk, size_t pk_len, const uint8_t *sk, size_t sk_len, vek_bls_variant v) try {
    return known(v) ? vek::bls_sk_to_pk(pk, pk_len, sk, sk_len, variant(v)) : 0;
} catch (...) {
    return 0;
}

int vek_bls_key_validate(const uint8_t *pk, size_t pk_len, vek_bls_variant v) try {
    return known(v) ? vek::bls_key_validate(pk, pk_len, variant(v)) : 0;
} catch (...) {
    return 0;
}

int vek_bls_sign(uint8_t *sig, size_t sig_len, const uint8_t *sk, size_t sk_len, const uint8_t *msg,
                 size_t msg_len, vek_bls_variant v, vek_bls_scheme s) try {
    // Both values are tested before either is converted, so the library is not called with a
    // substituted choice.
    if (!known(v) || !known(s)) return 0;
    return vek::bls_sign(sig, sig_len, sk, sk_len, msg, msg_len, variant(v), scheme(s));
} catch (...) {
    return 0;
}

int vek_bls_verify(const uint8_t *pk, size_t pk_len, const uint8_t *msg, size_t msg_len, const uint8_t *sig,
                   size_t sig_len, vek_bls_variant v, vek_bls_scheme s) try {
    if (!known(v) || !known(s)) return 0;
    // A caller can't tell a signature that fails from an unknown variant or an exception: the last
    // two also return 0.
    return vek::bls_verify(pk, pk_len, msg, msg_len, sig, sig_len, variant(v), scheme(s));
} catch (...) {
    return 0;
}

int vek_bls_aggregate(uint8_t *out, size_t out_len, const uint8_t *const *sigs, const size_t *sig_lens, size_t n,
                      vek_bls_variant v) try {
    // sigs and sig_lens are parallel arrays, with n as the one count for both.
    return known(v) ? vek::bls_aggregate(out, out_len, sigs, sig_lens, n, variant(v)) : 0;
} catch (...) {
    return 0;
}

int vek_bls_aggregate_verify(const uint8_t *const *pks, const size_t *pk_lens, const uint8_t *const *msgs,
                             const size_t *msg_lens, size_t n, const uint8_t *sig, size_t sig_len,
                             vek_bls_variant v, vek_bls_scheme s) try {
    if (!known(v) || !known(s)) return 0;
    // C++ has no implicit conversion from a pointer to byte pointers to a pointer to void
    // pointers, hence the cast. It changes only the type: the array of n message pointers is not
    // copied.
    return vek::bls_aggregate_verify(pks, pk_lens, reinterpret_cast<const void *const *>(msgs), msg_lens, n,
                                     sig, sig_len, variant(v), scheme(s));
} catch (...) {
    return 0;
}

int vek_bls_fast_aggregate_verify(const uint8_t *const *pks, const size_t *pk_lens, size_t n, const uint8_t *msg,
                                  size_t msg_len, const uint8_t *sig, size_t sig_len, vek_bls_variant v) try {
    if (!known(v)) return 0;
    // One message serves all n keys, and there is no scheme parameter, so only the variant needs
    // the test.
    return vek::bls_fast_aggregate_verify(pks, pk_lens, n, msg, msg_len, sig, sig_len, variant(v));
} catch (...) {
    return 0;
}

int vek_bls_pop_prove(uint8_t *proof, size_t proof_len, const uint8_t *sk, size_t sk_len, vek_bls_variant v) try {
    return known(v) ? vek::bls_pop_prove(proof, proof_len, sk, sk_len, variant(v)) : 0;
} catch (...) {
    return 0;
}

int vek_bls_pop_verify(const uint8_t *pk, size_t pk_len, const uint8_t *proof, size_t proof_len,
                       vek_bls_variant v) try {
    return known(v) ? vek::bls_pop_verify(pk, pk_len, proof, proof_len, variant(v)) : 0;
} catch (...) {
    return 0;
}

int vek_bls_batch_verify(const uint8_t *const *pks, const size_t *pk_lens, const uint8_t *const *msgs,
                         const size_t *msg_lens, const uint8_t *const *sigs, const size_t *sig_lens, size_t n,
                         vek_bls_variant v, vek_bls_scheme s) try {
    if (!known(v) || !known(s)) return 0;
    // Unlike the aggregate check, which takes one signature for all messages, this takes one for
    // each item: keys, messages and signatures share the index and the count n. The cast is the
    // one used there.
    return vek::bls_batch_verify(pks, pk_lens, reinterpret_cast<const void *const *>(msgs), msg_lens, sigs,
                                 sig_lens, n, variant(v), scheme(s));
} catch (...) {
    return 0;
}

}  // extern "C"
