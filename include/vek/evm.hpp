/// @file evm.hpp
/// Ethereum's precompiles in the C++ layer: the functions of vek/evm.h on
/// byte vectors. A call that fails throws vek::evm::Error with the reason
/// and its EVM_* code; an empty output (ECRECOVER and P256VERIFY on an
/// invalid signature) is a success.
#pragma once

#include <cstdint>

#include "vek/evm.h"
#include "vek/vek.hpp"

namespace vek {
namespace kzg {
class Settings;
}  // namespace kzg

namespace evm {

/// A precompile's failure: what() is evm_error_text of code().
class Error : public vek::Error {
 public:
    /// An error for the EVM_* code c (negative).
    explicit Error(int c) : vek::Error(evm_error_text(c)), code_(c) {}
    /// The EVM_* code.
    int code() const { return code_; }

 private:
    int code_;
};

/// What a successful call returns: its output and the gas it cost.
struct Result {
    Bytes output;       ///< the precompile's output (empty for a refused signature)
    std::uint64_t gas;  ///< the gas the call costs
};

/// Runs the precompile at address on input (evm_run); throws Error on
/// failure, EVM_ERR_ADDRESS included.
Result run(unsigned address, const Bytes &input);
/// The gas a call to address with input costs (evm_gas); throws Error for an
/// address with no precompile.
std::uint64_t gas(unsigned address, const Bytes &input);
/// Makes s the trusted setup of every later point evaluation (a copy is
/// kept, so s may go out of scope).
void set_kzg_settings(const kzg::Settings &s);
/// Forgets the setup set_kzg_settings made current: point evaluations then
/// throw Error(EVM_ERR_NO_SETUP).
void clear_kzg_settings();

/// @name Each precompile by name: its output, or Error on failure.
/// @{
Bytes ecrecover(const Bytes &input);           ///< 0x01, see evm_ecrecover
Bytes sha256(const Bytes &input);              ///< 0x02, see evm_sha256
Bytes ripemd160(const Bytes &input);           ///< 0x03, see evm_ripemd160
Bytes identity(const Bytes &input);            ///< 0x04, see evm_identity
Bytes modexp(const Bytes &input);              ///< 0x05, see evm_modexp
Bytes blake2f(const Bytes &input);             ///< 0x09, see evm_blake2f
Bytes bn254_add(const Bytes &input);           ///< 0x06, see evm_bn254_add
Bytes bn254_mul(const Bytes &input);           ///< 0x07, see evm_bn254_mul
Bytes bn254_pairing(const Bytes &input);       ///< 0x08, see evm_bn254_pairing
Bytes point_evaluation(const Bytes &input);    ///< 0x0a, see evm_point_evaluation
Bytes bls12_g1add(const Bytes &input);         ///< 0x0b, see evm_bls12_g1add
Bytes bls12_g1msm(const Bytes &input);         ///< 0x0c, see evm_bls12_g1msm
Bytes bls12_g2add(const Bytes &input);         ///< 0x0d, see evm_bls12_g2add
Bytes bls12_g2msm(const Bytes &input);         ///< 0x0e, see evm_bls12_g2msm
Bytes bls12_pairing_check(const Bytes &input); ///< 0x0f, see evm_bls12_pairing_check
Bytes bls12_map_fp_to_g1(const Bytes &input);  ///< 0x10, see evm_bls12_map_fp_to_g1
Bytes bls12_map_fp2_to_g2(const Bytes &input); ///< 0x11, see evm_bls12_map_fp2_to_g2
Bytes p256verify(const Bytes &input);          ///< 0x100, see evm_p256verify
/// @}

}  // namespace evm
}  // namespace vek
