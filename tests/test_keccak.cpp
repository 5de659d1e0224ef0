// Keccak-256 on published digests, and its sponge run as SHA3-256 against
// libcrypto's on every length across three blocks, whole and in pieces.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "../internal/keccak_sponge.h"
#include "vek/keccak.h"

namespace {

// High nibble first and in lowercase, so byte 0xc5 becomes "c5" and digests compare directly with
// the published strings.
std::string hex(const unsigned char *p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string keccak_hex(const std::string &msg) {
  unsigned char out[32];
  vek::keccak256(out, msg.data(), msg.size());
  return hex(out, 32);
}

TEST(Keccak256, KnownDigests) {
  struct Case {
    std::string msg, digest;
  };
  const Case cases[] = {
      {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
      {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
      {"The quick brown fox jumps over the lazy dog",
       "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15"},
      // Ethereum's event signature hash, as contracts compute it.
      {"Transfer(address,address,uint256)",
       "ddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef"},
  };
  for (const Case &c : cases) EXPECT_EQ(keccak_hex(c.msg), c.digest) << '"' << c.msg << '"';
}

// The sponge with SHA3's padding byte must agree with libcrypto's SHA3-256.
std::vector<unsigned char> sha3_ours(const std::vector<unsigned char> &msg, size_t piece) {
  // 25 lanes of 64 bits make 200 bytes; a rate of 136 leaves 64 as capacity. The state must start
  // at zero.
  uint64_t st[25] = {};
  size_t absorbed = 0;
  // An empty message skips the loop, leaving sponge_finish to pad an untouched state. A piece of 0
  // would never advance.
  for (size_t at = 0; at < msg.size(); at += piece)
    vek::keccak_internal::sponge_absorb(st, &absorbed, 136, msg.data() + at,
                                        std::min(piece, msg.size() - at));
  std::vector<unsigned char> out(32);
  // SHA3 pads with 0x06 where original Keccak uses 0x01, so the two give different digests for the
  // same message.
  vek::keccak_internal::sponge_finish(st, absorbed, 136, 0x06, out.data(), 32);
  return out;
}

std::vector<unsigned char> sha3_libcrypto(const std::vector<unsigned char> &msg) {
  std::vector<unsigned char> out(32);
  unsigned int n = 0;
  // EXPECT, because gtest's ASSERT macros need a function returning void.
  EXPECT_EQ(EVP_Digest(msg.data(), msg.size(), out.data(), &n, EVP_sha3_256(), nullptr), 1);
  return out;
}

TEST(Keccak256, SpongeMatchesLibcryptoSha3OnEveryLength) {
  std::vector<unsigned char> msg;
  // Runs to 409 inclusive, so lengths just below, at and just above each of the three block
  // boundaries are hit.
  for (size_t len = 0; len <= 3 * 136 + 1; ++len) {
    // The + 1 gives one call for the whole message and keeps the piece nonzero at length 0.
    ASSERT_EQ(sha3_ours(msg, msg.size() + 1), sha3_libcrypto(msg)) << "length " << len;
    // 136 is 19 * 7 + 3, so pieces straddle the first block boundary.
    ASSERT_EQ(sha3_ours(msg, 7), sha3_libcrypto(msg)) << "length " << len << " in pieces";
    // Appended after the checks, so msg holds exactly len bytes in each round.
    msg.push_back((unsigned char)(len * 131 + 7));
  }
}

TEST(Keccak256, IncrementalEqualsOneCall) {
  std::string msg(1000, '\0');
  for (size_t i = 0; i < msg.size(); ++i) msg[i] = char(i * 37);
  // One byte at a time, around the 136-byte rate, and 500, which spans three blocks plus 92 bytes.
  for (size_t piece : {1, 135, 136, 137, 500}) {
    vek::keccak256_ctx ctx;
    vek::keccak256_init(&ctx);
    // An empty update with a null pointer must leave the digest unchanged.
    vek::keccak256_update(&ctx, nullptr, 0);
    for (size_t at = 0; at < msg.size(); at += piece)
      vek::keccak256_update(&ctx, msg.data() + at, std::min(piece, msg.size() - at));
    unsigned char out[32];
    vek::keccak256_final(&ctx, out);
    EXPECT_EQ(hex(out, 32), keccak_hex(msg)) << "pieces of " << piece;
  }
}

} // namespace
