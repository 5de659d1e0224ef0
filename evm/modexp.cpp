// MODEXP (EIP-198) with Osaka's bounds (EIP-7823) and price (EIP-7883).
#include <gmp.h>

#include <cstring>
#include <vector>

#include "vek/evm.h"

#include "../internal/evm_gas.h"

namespace vek {

namespace {

constexpr std::uint64_t MAX_LEN = 1024;

// Input bytes at [at, at + n) with zeros past the end of the input.
void read(unsigned char *dst, const unsigned char *in, size_t in_len, std::uint64_t at, size_t n) {
    std::memset(dst, 0, n);
    if (at >= in_len) return;
    const size_t have = in_len - static_cast<size_t>(at);
    std::memcpy(dst, in + at, have < n ? have : n);
}

// A 32-byte length field, or MAX_LEN + 1 for any value above MAX_LEN.
std::uint64_t length_field(const unsigned char *in, size_t in_len, int index) {
    unsigned char b[32];
    read(b, in, in_len, 32u * index, 32);
    for (int i = 0; i < 24; i++)
        if (b[i]) return MAX_LEN + 1;
    std::uint64_t v = 0;
    for (int i = 24; i < 32; i++) v = v << 8 | b[i];
    return v > MAX_LEN ? MAX_LEN + 1 : v;
}

int bit_length(const unsigned char *b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (b[i])
            for (int j = 7; j >= 0; j--)
                if (b[i] >> j & 1) return static_cast<int>(8 * (n - 1 - i)) + j + 1;
    return 0;
}

}  // namespace

std::uint64_t evm_modexp_gas(const unsigned char *in, size_t in_len) {
    const std::uint64_t bl = length_field(in, in_len, 0), el = length_field(in, in_len, 1),
                        ml = length_field(in, in_len, 2);
    // Past the bounds the call fails and consumes all it was given.
    if (bl > MAX_LEN || el > MAX_LEN || ml > MAX_LEN) return UINT64_MAX;
    const std::uint64_t max_len = bl > ml ? bl : ml, words = (max_len + 7) / 8;
    const std::uint64_t complexity = max_len <= 32 ? 16 : 2 * words * words;
    // The exponent's first 32 bytes (or fewer) set the count.
    unsigned char head[32];
    const size_t head_len = el < 32 ? static_cast<size_t>(el) : 32;
    read(head, in, in_len, 96 + bl, head_len);
    const long long bits = bit_length(head, head_len);
    long long count;
    if (el <= 32) count = bits == 0 ? 0 : bits - 1;
    else count = 16 * static_cast<long long>(el - 32) + (bits - 1);
    if (count < 1) count = 1;
    const std::uint64_t g = complexity * static_cast<std::uint64_t>(count);
    return g < 500 ? 500 : g;
}

int evm_modexp(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    const std::uint64_t bl = length_field(in, in_len, 0), el = length_field(in, in_len, 1),
                        ml = length_field(in, in_len, 2);
    if (bl > MAX_LEN || el > MAX_LEN || ml > MAX_LEN) return EVM_ERR_LENGTH;
    if (!out_len || (ml && !out) || *out_len < ml) return EVM_ERR_BUFFER;
    std::vector<unsigned char> b(bl + 1), e(el + 1), m(ml + 1);
    read(b.data(), in, in_len, 96, bl);
    read(e.data(), in, in_len, 96 + bl, el);
    read(m.data(), in, in_len, 96 + bl + el, ml);
    mpz_t base, exp, mod, r;
    mpz_inits(base, exp, mod, r, nullptr);
    mpz_import(base, bl, 1, 1, 1, 0, b.data());
    mpz_import(exp, el, 1, 1, 1, 0, e.data());
    mpz_import(mod, ml, 1, 1, 1, 0, m.data());
    // A zero modulus gives zero, as does modulus 1; GMP's powm needs m > 0.
    if (mpz_sgn(mod) != 0) mpz_powm(r, base, exp, mod);
    std::memset(out, 0, ml);
    if (mpz_sgn(r) != 0) {
        const size_t n = (mpz_sizeinbase(r, 2) + 7) / 8;
        mpz_export(out + ml - n, nullptr, 1, 1, 1, 0, r);
    }
    mpz_clears(base, exp, mod, r, nullptr);
    *out_len = ml;
    return EVM_OK;
}

}  // namespace vek
