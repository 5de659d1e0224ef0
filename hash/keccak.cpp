// Keccak-f[1600] and the sponge over it (FIPS 202, section 3), lanes as
// little-endian 64-bit words.
#include "vek/keccak.h"

#include <cstring>

#include "../internal/keccak_sponge.h"

namespace vek::keccak_internal {
namespace {

// Computes Keccak-256 by XORing message bytes into a 200-byte state, permuting it each time a
// block of rate bytes fills, then padding and reading the digest from the state. The context
// carries the state and the position in the current block between calls, so a message may arrive
// in pieces of any size. Init must come before the first update, and final leaves the context
// permuted, so it needs init again before another message.
constexpr uint64_t round_constants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// rho offsets and pi destinations, walking the lanes in pi's cycle from (1, 0).
constexpr int rho[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                         27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr int pi[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                        15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

// n must be 1 to 63, since 0 would shift by 64, which is undefined; rho stays within 1 to 62.
inline uint64_t rotl(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

inline void xor_byte(uint64_t st[25], size_t i, unsigned char b) {
  // Shifts make the layout independent of host byte order: byte 10 lands in st[1], bits 16 to 23.
  st[i / 8] ^= uint64_t(b) << (8 * (i % 8));
}

} // namespace

void keccak_f1600(uint64_t st[25]) {
  for (int round = 0; round < 24; ++round) {
    uint64_t c[5];
    for (int x = 0; x < 5; ++x) c[x] = st[x] ^ st[x + 5] ^ st[x + 10] ^ st[x + 15] ^ st[x + 20];
    for (int x = 0; x < 5; ++x) {
      uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) st[y + x] ^= d;
    }
    // One saved lane suffices to move 24 in place: st[1] goes to 10, the old st[10] to 7, and so
    // on until 1 is refilled; st[0] stays put.
    uint64_t carry = st[1];
    for (int i = 0; i < 24; ++i) {
      uint64_t next = st[pi[i]];
      st[pi[i]] = rotl(carry, rho[i]);
      carry = next;
    }
    for (int y = 0; y < 25; y += 5) {
      // The copy is needed because x = 3 and x = 4 read lanes already overwritten.
      uint64_t row[5];
      for (int x = 0; x < 5; ++x) row[x] = st[y + x];
      for (int x = 0; x < 5; ++x) st[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    st[0] ^= round_constants[round];
  }
}

void sponge_absorb(uint64_t st[25], size_t *absorbed, size_t rate, const unsigned char *in,
                   size_t len) {
  size_t pos = *absorbed;
  for (size_t i = 0; i < len; ++i) {
    xor_byte(st, pos, in[i]);
    // Permuting at once keeps pos below rate, so sponge_finish has room for pad; 136 bytes at rate
    // 136 leave pos 0.
    if (++pos == rate) {
      keccak_f1600(st);
      pos = 0;
    }
  }
  *absorbed = pos;
}

void sponge_finish(uint64_t st[25], size_t absorbed, size_t rate, unsigned char pad,
                   unsigned char *out, size_t out_len) {
  // pad and 0x80 share a byte when one byte of the block is left.
  xor_byte(st, absorbed, pad);
  xor_byte(st, rate - 1, 0x80);
  keccak_f1600(st);
  // Nothing is permuted between output bytes, so out_len must not exceed rate.
  for (size_t i = 0; i < out_len; ++i) out[i] = (unsigned char)(st[i / 8] >> (8 * (i % 8)));
}

} // namespace vek::keccak_internal

namespace vek {
namespace {
constexpr size_t keccak256_rate = 136;
}

void keccak256_init(keccak256_ctx *ctx) {
  std::memset(ctx->state, 0, sizeof ctx->state);
  ctx->absorbed = 0;
}

void keccak256_update(keccak256_ctx *ctx, const void *data, size_t len) {
  if (len == 0) return;
  keccak_internal::sponge_absorb(ctx->state, &ctx->absorbed, keccak256_rate,
                                 static_cast<const unsigned char *>(data), len);
}

void keccak256_final(keccak256_ctx *ctx, unsigned char out[32]) {
  // SHA3-256 pads with 0x06 instead, so its digests differ.
  keccak_internal::sponge_finish(ctx->state, ctx->absorbed, keccak256_rate, 0x01, out, 32);
}

void keccak256(unsigned char out[32], const void *data, size_t len) {
  keccak256_ctx ctx;
  keccak256_init(&ctx);
  keccak256_update(&ctx, data, len);
  keccak256_final(&ctx, out);
}

} // namespace vek
