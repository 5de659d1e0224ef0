// ECDSA on secp256k1 and P-256 over bytes: deterministic signing (RFC 6979
// with HMAC-SHA-256) in constant time, verification, public-key recovery on
// secp256k1, and the DER and fixed 64-byte forms of a signature.
#pragma once

#include <cstddef>

namespace vek {

/// The curves ECDSA runs on: both have 32-byte scalars and coordinates.
enum ecdsa_curve {
    ECDSA_SECP256K1 = 0,  ///< secp256k1 (Bitcoin, Ethereum)
    ECDSA_P256 = 1,       ///< P-256 (secp256r1, NIST)
};

/// Flags of ecdsa_verify, combined with |.
enum ecdsa_verify_flags {
    ECDSA_DER = 1,    ///< the signature is strict DER instead of the 64 bytes r || s
    ECDSA_LOW_S = 2,  ///< refuse s > n/2 (the one of s and n - s that low-s rules keep)
};

/// out = SHA-256(data[0, len)), from libcrypto. data may be null when len is 0.
void sha256(unsigned char out[32], const void *data, size_t len);

/// sk = a secret key of curve, uniform in [1, n - 1], drawn from the operating
/// system's entropy (getrandom). Returns 1, or 0 (sk zeroed) for an unknown
/// curve or when the system gives no entropy.
int ecdsa_keygen(unsigned char sk[32], int curve);

/// pub = the SEC1 public key of sk (32 bytes big-endian): 33 bytes
/// (0x02/0x03 || x) when compressed, else 65 bytes (0x04 || x || y). Constant
/// time in sk. Returns the bytes written, or 0 (nothing written) for an
/// unknown curve or an sk that is 0 or >= n.
int ecdsa_public_key(unsigned char *pub, int curve, const unsigned char sk[32], int compressed);

/// sig = r || s (32 bytes each, big-endian), the ECDSA signature of the
/// 32-byte digest by sk, with the nonce of RFC 6979 (HMAC-SHA-256, the
/// digest read as an integer and reduced modulo n). Constant time in sk and
/// the nonce: the nonce's multiple of the generator is element_pow_secret's
/// (its final division blinded), the scalar arithmetic GMP's mpn_sec
/// functions, and the nonce is inverted blinded by a factor from the
/// operating system's entropy. With low_s nonzero, s is replaced by n - s when above
/// n/2 (the same signature for verifiers without the low-s rule). Returns 1,
/// or 0 (sig zeroed) for an unknown curve, an sk that is 0 or >= n, or no
/// entropy from the system.
int ecdsa_sign(unsigned char sig[64], int curve, const unsigned char sk[32],
               const unsigned char digest[32], int low_s);

/// As ecdsa_sign on secp256k1 with low_s, and *recovery_id = the id
/// (0..3) that ecdsa_recover needs: bit 0 the parity of R's y, bit 1 set
/// when R's x is n or more. Returns 1, or 0 (sig zeroed, *recovery_id 0) for
/// an sk that is 0 or >= n, or no entropy from the system.
int ecdsa_sign_recoverable(unsigned char sig[64], int *recovery_id, const unsigned char sk[32],
                           const unsigned char digest[32]);

/// 1 if sig is a valid ECDSA signature of the 32-byte digest under pub, else
/// 0. pub is a SEC1 key of pub_len bytes (compressed or uncompressed; the
/// point at infinity, a point off the curve and a coordinate >= p are
/// refused). sig is 64 bytes r || s, or with ECDSA_DER in flags strict DER
/// (ecdsa_signature_from_der); r and s must lie in [1, n - 1], and with
/// ECDSA_LOW_S s in [1, n/2]. Wrong lengths, an unknown curve and null
/// buffers give 0. Variable time (every input is public).
int ecdsa_verify(int curve, const unsigned char *pub, size_t pub_len,
                 const unsigned char digest[32], const unsigned char *sig, size_t sig_len,
                 int flags);

/// pub = the 65-byte uncompressed SEC1 key (0x04 || x || y) of the secp256k1
/// key that signed the 32-byte digest with sig = r || s and recovery_id.
/// Returns 1, or 0 (pub zeroed) when r or s is outside [1, n - 1], recovery_id
/// is outside 0..3, r + n (ids 2 and 3) is p or more, no point has that x,
/// or the key would be the point at infinity. High s is accepted (the caller
/// applies a low-s rule when it has one). Variable time.
int ecdsa_recover(unsigned char pub[65], const unsigned char digest[32],
                  const unsigned char sig[64], int recovery_id);

/// der = the DER form of sig = r || s: SEQUENCE { INTEGER r, INTEGER s },
/// each minimal and nonnegative, at most 72 bytes. Returns the length, or
/// 0 when r or s is zero.
size_t ecdsa_signature_to_der(unsigned char der[72], const unsigned char sig[64]);

/// sig = r || s from the len bytes of a strict DER signature: the SEQUENCE
/// and both INTEGERs with short, exact lengths, no negative integer, no
/// superfluous leading zero byte, nothing after the SEQUENCE, and r and s
/// below 2^256. Returns 1, or 0 (sig zeroed) on any other byte string. The
/// values' range ([1, n - 1]) is ecdsa_verify's to check.
int ecdsa_signature_from_der(unsigned char sig[64], const unsigned char *der, size_t len);

/// out = sig with s replaced by n - s when s > n/2 (out may be sig). Returns
/// 1 when s was replaced, 0 when sig was already low-s or is not a signature
/// of curve (s zero or >= n, an unknown curve: out is then a copy of sig).
int ecdsa_signature_normalize(unsigned char out[64], int curve, const unsigned char sig[64]);

}  // namespace vek
