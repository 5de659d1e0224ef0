// The C++ layer's ECDSA and Schnorr: byte vectors around vek/ecdsa.h and
// vek/schnorr.h.
#include "vek/ecdsa.hpp"

#include <openssl/crypto.h>

namespace vek {
namespace {

// Guards the C functions that take a bare pointer and no length: a shorter vector would be read
// past its end. Used where a wrong size is the caller's error; the verifying functions return
// false instead.
void need(const Bytes &b, size_t n, const char *what) {
    if (b.size() != n) throw Error(std::string(what) + " must be " + std::to_string(n) + " bytes");
}

}  // namespace

namespace ecdsa {

// P-256 is accepted under its three common names, which denote the same curve. The match is exact,
// so "p-256" in lower case throws.
ecdsa_curve curve_named(std::string_view name) {
    if (name == "secp256k1") return ECDSA_SECP256K1;
    if (name == "P-256" || name == "secp256r1" || name == "prime256v1") return ECDSA_P256;
    throw Error("the curve is \"secp256k1\" or \"P-256\"");
}

Bytes keygen(ecdsa_curve curve) {
    Bytes sk(32);
    // The C call fills exactly 32 bytes and takes no length, which is why sk is sized before it.
    if (!ecdsa_keygen(sk.data(), curve)) throw Error("no entropy from the operating system");
    return sk;
}

Bytes public_key(ecdsa_curve curve, const Bytes &sk, bool compressed) {
    need(sk, 32, "a secret key");
    // Room for the longer form, 1 + 32 + 32 bytes. The call returns the length it wrote and the
    // resize cuts to it, so a compressed key ends at 33 bytes. A return of 0 means the scalar was
    // refused.
    Bytes pub(65);
    int n = ecdsa_public_key(pub.data(), curve, sk.data(), compressed);
    if (!n) throw Error("the secret key is 0 or not below the group order");
    pub.resize(static_cast<size_t>(n));
    return pub;
}

// Signs a digest that the caller has already computed; nothing is hashed here, and 32 bytes of raw
// message would be signed as they stand. With both lengths checked, a 0 from the C call is
// reported as a bad key.
Bytes sign(ecdsa_curve curve, const Bytes &sk, const Bytes &digest, bool low_s) {
    need(sk, 32, "a secret key");
    need(digest, 32, "a digest");
    Bytes sig(64);
    if (!ecdsa_sign(sig.data(), curve, sk.data(), digest.data(), low_s))
        throw Error("the secret key is 0 or not below the group order");
    return sig;
}

// Takes no curve, unlike sign. The id returned beside the 64 bytes is what recover needs as
// recovery_id to pick the right key, so the two must be kept together.
std::pair<Bytes, int> sign_recoverable(const Bytes &sk, const Bytes &digest) {
    need(sk, 32, "a secret key");
    need(digest, 32, "a digest");
    Bytes sig(64);
    int id = 0;
    if (!ecdsa_sign_recoverable(sig.data(), &id, sk.data(), digest.data()))
        throw Error("the secret key is 0 or not below the group order");
    return {sig, id};
}

bool verify(ecdsa_curve curve, const Bytes &public_key, const Bytes &digest, const Bytes &signature,
            bool der, bool low_s) {
    // The digest is passed without a length, so its size is checked here. Empty vectors are turned
    // away because their data() may be null.
    if (digest.size() != 32 || public_key.empty() || signature.empty()) return false;
    // The two options are independent bits: der with low_s sets both, and neither gives 0, meaning
    // a plain 64-byte signature with either half of s accepted.
    int flags = (der ? ECDSA_DER : 0) | (low_s ? ECDSA_LOW_S : 0);
    return ecdsa_verify(curve, public_key.data(), public_key.size(), digest.data(), signature.data(),
                        signature.size(), flags) == 1;
}

// Bad lengths and an unrecoverable signature both give nullopt. A success is always the 65-byte
// form of the key.
std::optional<Bytes> recover(const Bytes &digest, const Bytes &signature, int recovery_id) {
    if (digest.size() != 32 || signature.size() != 64) return std::nullopt;
    Bytes pub(65);
    if (!ecdsa_recover(pub.data(), digest.data(), signature.data(), recovery_id)) return std::nullopt;
    return pub;
}

Bytes to_der(const Bytes &signature) {
    need(signature, 64, "a signature r || s");
    // The longest case: each integer takes a tag, a length and up to 33 bytes, the extra one being
    // a zero in front of a set top bit. That makes 2 + 2 * (2 + 33) = 72, and the resize drops
    // what was not used.
    Bytes der(72);
    size_t n = ecdsa_signature_to_der(der.data(), signature.data());
    if (!n) throw Error("r or s is zero");
    der.resize(n);
    return der;
}

// The inverse of to_der: whatever the length of the input, the result is the fixed 64 bytes r ||
// s.
std::optional<Bytes> from_der(const Bytes &der) {
    Bytes sig(64);
    if (der.empty() || !ecdsa_signature_from_der(sig.data(), der.data(), der.size())) return std::nullopt;
    return sig;
}

}  // namespace ecdsa

namespace schnorr {

Bytes public_key(const Bytes &sk) {
    need(sk, 32, "a secret key");
    Bytes pk(32);
    if (!schnorr_public_key(pk.data(), sk.data())) throw Error("the secret key is 0 or not below the group order");
    return pk;
}

Bytes sign(const Bytes &sk, const Bytes &message, const Bytes &aux_rand) {
    need(sk, 32, "a secret key");
    // aux_rand is optional, and empty means absent: the C call then gets a null pointer. A length
    // other than 0 or 32 throws, so a truncated value is never taken for a missing one.
    if (!aux_rand.empty()) need(aux_rand, 32, "aux_rand");
    Bytes sig(64);
    if (!schnorr_sign(sig.data(), sk.data(), message.data(), message.size(),
                      aux_rand.empty() ? nullptr : aux_rand.data()))
        throw Error("the secret key is 0 or not below the group order");
    return sig;
}

bool verify(const Bytes &public_key_x, const Bytes &message, const Bytes &signature) {
    // The key and signature go down as bare pointers, so their sizes are fixed here. The message
    // carries its own length and may have any size, including zero.
    if (public_key_x.size() != 32 || signature.size() != 64) return false;
    return schnorr_verify(public_key_x.data(), message.data(), message.size(), signature.data()) == 1;
}

}  // namespace schnorr
}  // namespace vek
