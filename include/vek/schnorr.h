// BIP-340 Schnorr signatures on secp256k1 over bytes: x-only public keys,
// tagged hashes, 64-byte signatures R.x || s.
#pragma once

#include <cstddef>

namespace vek {

/// out = SHA-256(SHA-256(tag) || SHA-256(tag) || data), BIP-340's tagged hash
/// of the len bytes of data under the tag_len bytes of tag (for instance
/// "BIP0340/challenge"). data may be null when len is 0.
void bip340_tagged_hash(unsigned char out[32], const char *tag, size_t tag_len,
                        const unsigned char *data, size_t len);

/// pk = the 32-byte x-only public key (x of sk * G, big-endian) of the
/// 32-byte secret key sk. Constant time in sk. Returns 1, or 0 (pk zeroed)
/// for an sk that is 0 or >= n.
int schnorr_public_key(unsigned char pk[32], const unsigned char sk[32]);

/// sig = the BIP-340 signature (R.x || s, 32 bytes each) of the msg_len
/// bytes of msg (any length) by sk, with the 32 bytes aux_rand mixed into
/// the nonce as BIP-340 says; a null aux_rand draws 32 bytes from the
/// operating system's entropy. Constant time in sk and the nonce: both
/// negations that even y asks for are masks, not branches. The signature is
/// verified before it is returned. Returns 1, or 0 (sig zeroed) for an sk
/// that is 0 or >= n, a null msg with msg_len > 0, no entropy, or a
/// signature that fails its check (a fault in the computation).
int schnorr_sign(unsigned char sig[64], const unsigned char sk[32], const unsigned char *msg,
                 size_t msg_len, const unsigned char aux_rand[32]);

/// 1 if sig (64 bytes) is a valid BIP-340 signature of the msg_len bytes of
/// msg under the x-only key pk (32 bytes), else 0: pk must be the x of a
/// curve point below p, R.x below p, s below n, and s * G - e * P a finite
/// point with even y and x = R.x. Null buffers give 0 (msg may be null when
/// msg_len is 0). Variable time.
int schnorr_verify(const unsigned char pk[32], const unsigned char *msg, size_t msg_len,
                   const unsigned char sig[64]);

}  // namespace vek
