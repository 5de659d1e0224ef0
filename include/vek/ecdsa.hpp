// ECDSA (secp256k1, P-256) and BIP-340 Schnorr signatures in the C++ layer:
// the functions of vek/ecdsa.h and vek/schnorr.h on byte vectors. A secret
// key or digest of the wrong length, or a key out of range, throws
// vek::Error; a verifier returns false for any bytes that are not a valid
// signature, and recover an empty optional.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "vek/ecdsa.h"
#include "vek/schnorr.h"
#include "vek/vek.hpp"

namespace vek {
namespace ecdsa {

/// The curve of a name, "secp256k1" or "P-256" (also "secp256r1" and
/// "prime256v1"); throws vek::Error for any other name.
ecdsa_curve curve_named(std::string_view name);

/// A secret key of the curve from the operating system's entropy (32 bytes);
/// throws vek::Error when the system gives none.
Bytes keygen(ecdsa_curve curve);

/// The SEC1 public key of the 32-byte secret key sk: 33 bytes compressed or
/// 65 uncompressed. Constant time in sk. Throws vek::Error for a key of
/// another length, or 0 or >= n.
Bytes public_key(ecdsa_curve curve, const Bytes &sk, bool compressed = false);

/// The 64-byte signature r || s of the 32-byte digest by sk (RFC 6979
/// nonces; s replaced by n - s above n/2 when low_s). Constant time in sk.
/// Throws vek::Error for a key or digest of another length, or a key out of
/// range.
Bytes sign(ecdsa_curve curve, const Bytes &sk, const Bytes &digest, bool low_s = false);

/// As sign on secp256k1 with low s, and the recovery id (0..3) for recover.
std::pair<Bytes, int> sign_recoverable(const Bytes &sk, const Bytes &digest);

/// Whether signature (64 bytes r || s, or strict DER when der) is a valid
/// signature of the 32-byte digest under the SEC1 key public_key; with low_s,
/// s > n/2 is refused. Any malformed input gives false. Variable time.
bool verify(ecdsa_curve curve, const Bytes &public_key, const Bytes &digest, const Bytes &signature,
            bool der = false, bool low_s = false);

/// The 65-byte uncompressed secp256k1 key that signed the 32-byte digest
/// with the 64-byte signature and recovery_id, or empty when there is none
/// (or an input has a wrong length). Variable time.
std::optional<Bytes> recover(const Bytes &digest, const Bytes &signature, int recovery_id);

/// The DER form of a 64-byte signature r || s; throws vek::Error for another
/// length or r or s zero.
Bytes to_der(const Bytes &signature);
/// r || s from strict DER, or empty for bytes that are not strict DER.
std::optional<Bytes> from_der(const Bytes &der);

}  // namespace ecdsa

namespace schnorr {

/// The 32-byte x-only key of the 32-byte secret key sk; throws vek::Error
/// for another length or a key out of range. Constant time in sk.
Bytes public_key(const Bytes &sk);

/// The 64-byte BIP-340 signature of message (any length) by sk, with the
/// 32 bytes aux_rand (empty: drawn from the operating system). Constant
/// time in sk. Throws vek::Error for wrong lengths or a key out of range.
Bytes sign(const Bytes &sk, const Bytes &message, const Bytes &aux_rand);

/// Whether signature is a valid BIP-340 signature of message under the
/// x-only key public_key_x; false for wrong lengths. Variable time.
bool verify(const Bytes &public_key_x, const Bytes &message, const Bytes &signature);

}  // namespace schnorr
}  // namespace vek
