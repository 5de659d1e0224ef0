// The prices that depend on the input's bytes, for evm_gas.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek {

// MODEXP under EIP-7883; UINT64_MAX when a length is above EIP-7823's bound.
std::uint64_t evm_modexp_gas(const unsigned char *in, size_t in_len);
// BLAKE2F: the rounds, the first 4 bytes big-endian (0 for a shorter input).
std::uint64_t evm_blake2f_gas(const unsigned char *in, size_t in_len);

}  // namespace vek
