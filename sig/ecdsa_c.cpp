// The C names of ECDSA and BIP-340 Schnorr (vek/c/ecdsa.h, vek/c/schnorr.h):
// uint8_t is unsigned char, so each forwards its arguments unchanged.
// No C++ exception leaves one (a C caller cannot catch it): each catches
// everything and returns its failure value.
#include <cstring>

#include "vek/c/ecdsa.h"
#include "vek/c/schnorr.h"
#include "vek/ecdsa.h"
#include "vek/schnorr.h"

// Lets C callers reach the functions of namespace vek: a call goes straight to its C++ counterpart
// and the result comes back unchanged. The bodies are function try blocks, whose handlers can
// still use the parameters. Functions with a result report an exception as 0, while the two hash
// functions return void and report it as 32 zero bytes. Curve numbers and flags cross as plain
// ints without translation, so this assertion stops the build if the listed C and C++ constants
// ever differ.
static_assert(static_cast<int>(VEK_ECDSA_SECP256K1) == vek::ECDSA_SECP256K1 &&
              static_cast<int>(VEK_ECDSA_P256) == vek::ECDSA_P256 &&
              static_cast<int>(VEK_ECDSA_DER) == vek::ECDSA_DER &&
              static_cast<int>(VEK_ECDSA_LOW_S) == vek::ECDSA_LOW_S);

extern "C" {

void vek_sha256(uint8_t out[32], const uint8_t *data, size_t len) try {
    vek::sha256(out, data, len);
} catch (...) {
    // With no return value to carry the failure, the zeroed digest is its only sign.
    std::memset(out, 0, 32);
}

int vek_ecdsa_keygen(uint8_t sk[32], int curve) try {
    return vek::ecdsa_keygen(sk, curve);
} catch (...) {
    // The handler leaves sk as it stands, so a caller must test the result before using the
    // buffer.
    return 0;
}

// The buffer fits the longer SEC1 form, 1 + 32 + 32 = 65 bytes; a compressed key takes 33.
int vek_ecdsa_public_key(uint8_t pub[65], int curve, const uint8_t sk[32], int compressed) try {
    return vek::ecdsa_public_key(pub, curve, sk, compressed);
} catch (...) {
    return 0;
}

int vek_ecdsa_sign(uint8_t sig[64], int curve, const uint8_t sk[32], const uint8_t digest[32], int low_s) try {
    return vek::ecdsa_sign(sig, curve, sk, digest, low_s);
} catch (...) {
    return 0;
}

int vek_ecdsa_sign_recoverable(uint8_t sig[64], int *recovery_id, const uint8_t sk[32],
                               const uint8_t digest[32]) try {
    return vek::ecdsa_sign_recoverable(sig, recovery_id, sk, digest);
} catch (...) {
    return 0;
}

int vek_ecdsa_verify(int curve, const uint8_t *pub, size_t pub_len, const uint8_t digest[32],
                     const uint8_t *sig, size_t sig_len, int flags) try {
    return vek::ecdsa_verify(curve, pub, pub_len, digest, sig, sig_len, flags);
} catch (...) {
    return 0;
}

int vek_ecdsa_recover(uint8_t pub[65], const uint8_t digest[32], const uint8_t sig[64], int recovery_id) try {
    return vek::ecdsa_recover(pub, digest, sig, recovery_id);
} catch (...) {
    return 0;
}

size_t vek_ecdsa_signature_to_der(uint8_t der[72], const uint8_t sig[64]) try {
    return vek::ecdsa_signature_to_der(der, sig);
} catch (...) {
    // 0 cannot be mistaken for a length, since a DER signature is never empty. The longest one
    // fills der exactly: two integers of 2 + 33 bytes and a 2-byte sequence header make 72.
    return 0;
}

int vek_ecdsa_signature_from_der(uint8_t sig[64], const uint8_t *der, size_t len) try {
    return vek::ecdsa_signature_from_der(sig, der, len);
} catch (...) {
    return 0;
}

int vek_ecdsa_signature_normalize(uint8_t out[64], int curve, const uint8_t sig[64]) try {
    return vek::ecdsa_signature_normalize(out, curve, sig);
} catch (...) {
    return 0;
}

int vek_schnorr_public_key(uint8_t pk[32], const uint8_t sk[32]) try {
    return vek::schnorr_public_key(pk, sk);
} catch (...) {
    return 0;
}

// aux_rand may be null, in which case the C++ side draws the 32 bytes from the system; msg may be
// null only when msg_len is 0.
int vek_schnorr_sign(uint8_t sig[64], const uint8_t sk[32], const uint8_t *msg, size_t msg_len,
                     const uint8_t aux_rand[32]) try {
    return vek::schnorr_sign(sig, sk, msg, msg_len, aux_rand);
} catch (...) {
    return 0;
}

int vek_schnorr_verify(const uint8_t pk[32], const uint8_t *msg, size_t msg_len, const uint8_t sig[64]) try {
    return vek::schnorr_verify(pk, msg, msg_len, sig);
} catch (...) {
    return 0;
}

void vek_bip340_tagged_hash(uint8_t out[32], const char *tag, size_t tag_len, const uint8_t *data,
                            size_t len) try {
    vek::bip340_tagged_hash(out, tag, tag_len, data, len);
} catch (...) {
    std::memset(out, 0, 32);
}

}  // extern "C"
