// The Keccak-f[1600] sponge with its rate and padding byte as parameters:
// Keccak-256 (rate 136, pad 0x01) uses it, and the tests run SHA3-256
// (rate 136, pad 0x06) on it against libcrypto's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::keccak_internal {

/// One Keccak-f[1600] permutation of the 25 lanes.
void keccak_f1600(uint64_t st[25]);

/// XORs `len` bytes into the state from `*absorbed`, permuting at every full
/// block of `rate` bytes; `*absorbed` stays below `rate`.
void sponge_absorb(uint64_t st[25], size_t *absorbed, size_t rate, const unsigned char *in,
                   size_t len);
/// Pads with `pad` ... 0x80, permutes and squeezes `out_len` <= rate bytes.
void sponge_finish(uint64_t st[25], size_t absorbed, size_t rate, unsigned char pad,
                   unsigned char *out, size_t out_len);

} // namespace vek::keccak_internal
