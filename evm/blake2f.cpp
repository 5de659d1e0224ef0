// BLAKE2F (EIP-152): BLAKE2b's compression function F with a caller-chosen
// number of rounds.
#include <cstdint>
#include <cstring>

#include "vek/evm.h"

#include "../internal/evm_gas.h"

namespace vek {

namespace {

// These words become v[8] to v[15] at the start of a call, before the counter and the final flag
// are mixed in.
constexpr std::uint64_t IV[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// Row r mod 10 orders the message words for round r. Each row is a permutation of 0 to 15, so a
// round uses every message word exactly once.
constexpr unsigned char SIGMA[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0}};

// n must lie between 1 and 63, since a shift by 64 is undefined; g uses 32, 24, 16 and 63.
std::uint64_t rotr(std::uint64_t x, int n) { return x >> n | x << (64 - n); }

std::uint64_t load64(const unsigned char *p) {
    std::uint64_t v = 0;
    // Little-endian whatever the host: p[7] goes in first and ends up on top, so the bytes 01 02
    // followed by zeros give 0x0201.
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

void store64(unsigned char *p, std::uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Additions wrap modulo 2^64. Each step reads words the step before has just changed, so the order
// of the lines is part of the function.
inline void g(std::uint64_t *v, int a, int b, int c, int d, std::uint64_t x, std::uint64_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = rotr(v[d] ^ v[a], 32);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 24);
    v[a] = v[a] + v[b] + y;
    v[d] = rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = rotr(v[b] ^ v[c], 63);
}

template <int R>
inline void round(std::uint64_t *v, const std::uint64_t *m) {
    // R must be 0 to 9. The first four calls mix the columns of the 4 by 4 state and the last four
    // its diagonals; within a group they touch separate words, but the groups cannot be swapped.
    constexpr const unsigned char *s = SIGMA[R];
    g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
}

// The same round as the template, with the schedule row chosen at run time; a change to one must
// be made in the other.
void round_var(std::uint64_t *v, const std::uint64_t *m, const unsigned char *s) {
    g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
}

}  // namespace

int evm_blake2f(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    // On entry *out_len is the room in out, on success the 64 bytes written. It keeps its value
    // when a check fails.
    if (!out || !out_len || *out_len < 64) return EVM_ERR_BUFFER;
    // 4 bytes of rounds, 64 of h, 128 of m, 16 of counter and 1 of flag make 213. The round count
    // is big-endian, the words little-endian.
    if (in_len != 213) return EVM_ERR_LENGTH;
    if (in[212] > 1) return EVM_ERR_ENCODING;  // the final-block flag is 0 or 1
    const std::uint32_t rounds = static_cast<std::uint32_t>(in[0]) << 24 | in[1] << 16 | in[2] << 8 | in[3];
    std::uint64_t h[8], m[16], v[16];
    for (int i = 0; i < 8; i++) h[i] = load64(in + 4 + 8 * i);
    for (int i = 0; i < 16; i++) m[i] = load64(in + 68 + 8 * i);
    const std::uint64_t t0 = load64(in + 196), t1 = load64(in + 204);
    for (int i = 0; i < 8; i++) v[i] = h[i], v[i + 8] = IV[i];
    v[12] ^= t0;
    v[13] ^= t1;
    if (in[212]) v[14] = ~v[14];
    // Ten rounds at a time with their message schedules known to the
    // compiler, so that the words stay in registers; then the rest.
    std::uint32_t r = 0;
    // r does not pass rounds, so the subtraction cannot wrap. For 12 rounds this runs once and
    // leaves r = 10.
    for (; rounds - r >= 10; r += 10) {
        round<0>(v, m), round<1>(v, m), round<2>(v, m), round<3>(v, m), round<4>(v, m);
        round<5>(v, m), round<6>(v, m), round<7>(v, m), round<8>(v, m), round<9>(v, m);
    }
    // r is a multiple of ten here, so the schedule restarts at row 0; at most nine rounds remain,
    // which keeps k inside SIGMA.
    for (std::uint32_t k = 0; r < rounds; r++, k++) round_var(v, m, SIGMA[k]);
    // The input has been read in full by now, so out may overlap in.
    for (int i = 0; i < 8; i++) store64(out + 8 * i, h[i] ^ v[i] ^ v[i + 8]);
    *out_len = 64;
    return EVM_OK;
}

// The price is one unit per round, read from the first four bytes alone; the rest of the input is
// not checked here.
std::uint64_t evm_blake2f_gas(const unsigned char *in, size_t in_len) {
    if (in_len < 4) return 0;
    return static_cast<std::uint32_t>(in[0]) << 24 | in[1] << 16 | in[2] << 8 | in[3];
}

}  // namespace vek
