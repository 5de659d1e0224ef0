/// @file keccak.h
/// Keccak-256, the hash Ethereum uses (addresses, transcripts): the Keccak
/// sponge with rate 136 bytes and the original padding byte 0x01, which
/// differs from SHA3-256's 0x06. Inputs are public; no secret is expected.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek {

/// Running Keccak-256 state. Fill it with keccak256_init, feed it with
/// keccak256_update, read it with keccak256_final; it holds no heap memory,
/// so it needs no clear.
struct keccak256_ctx {
  uint64_t state[25]; ///< the 1600-bit permutation state
  size_t absorbed;    ///< bytes of the current block already absorbed, below 136
};

/// Sets `ctx` to the hash of the empty message.
void keccak256_init(keccak256_ctx *ctx);
/// Absorbs `len` bytes at `data` (null is allowed when `len` is 0).
void keccak256_update(keccak256_ctx *ctx, const void *data, size_t len);
/// Writes the 32-byte digest of everything absorbed to `out`; `ctx` is then
/// spent until the next keccak256_init.
void keccak256_final(keccak256_ctx *ctx, unsigned char out[32]);
/// One call: `out` = Keccak-256 of the `len` bytes at `data`.
void keccak256(unsigned char out[32], const void *data, size_t len);

} // namespace vek
