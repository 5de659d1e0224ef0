// The C++ face of the precompiles.
#include "vek/evm.hpp"

#include <memory>
#include <mutex>
#include <vector>

#include "vek/kzg.hpp"

namespace vek {
namespace evm {

namespace {

// The setup kept alive for evm_set_kzg_settings; replaced under the lock.
std::mutex setup_lock;
// Owns the object whose raw pointer the C side was last given. The pointer sits on the heap, so
// moving the unique_ptr does not change the address that was handed over.
std::unique_ptr<kzg::Settings> setup;

// The output is sized for this address and input length, and len goes in as the capacity and comes
// back as the bytes written. The resize trims the rest, so a precompile that answers with less,
// even nothing, gives a vector of that length.
Bytes call(unsigned address, const Bytes &input) {
    Bytes out(evm_output_size(address, input.size()));
    size_t len = out.size();
    const int rc = evm_run(out.data(), &len, nullptr, address, input.data(), input.size());
    if (rc != EVM_OK) throw Error(rc);
    out.resize(len);
    return out;
}

}  // namespace

Result run(unsigned address, const Bytes &input) {
    // Priced first, so an input that evm_gas refuses throws before any of the work is done.
    const std::uint64_t g = gas(address, input);
    return {call(address, input), g};
}

std::uint64_t gas(unsigned address, const Bytes &input) {
    std::uint64_t g = 0;
    const int rc = evm_gas(&g, address, input.data(), input.size());
    if (rc != EVM_OK) throw Error(rc);
    return g;
}

void set_kzg_settings(const kzg::Settings &s) {
    std::lock_guard<std::mutex> hold(setup_lock);
    // The new copy is complete and installed before the old one is retired, so the C side never
    // points at a setup that is gone. Each replacement adds one entry to earlier, which is not
    // emptied while the process runs.
    auto kept = std::make_unique<kzg::Settings>(s);
    evm_set_kzg_settings(kept->raw());
    // The previous setup stays loaded: a call that began with it may run on.
    static std::vector<std::unique_ptr<kzg::Settings>> earlier;
    if (setup) earlier.push_back(std::move(setup));
    setup = std::move(kept);
}

void clear_kzg_settings() {
    std::lock_guard<std::mutex> hold(setup_lock);
    // Only the C side's pointer is reset. The setup object stays owned here, for calls that
    // already started with it, and moves to earlier at the next set_kzg_settings.
    evm_set_kzg_settings(nullptr);
}

// These wrappers fix the address and return the output alone; use run when the gas is wanted as
// well. All throw Error with the C code when the precompile refuses its input.
Bytes ecrecover(const Bytes &in) { return call(EVM_ECRECOVER, in); }
Bytes sha256(const Bytes &in) { return call(EVM_SHA256, in); }
Bytes ripemd160(const Bytes &in) { return call(EVM_RIPEMD160, in); }
Bytes identity(const Bytes &in) { return call(EVM_IDENTITY, in); }
Bytes modexp(const Bytes &in) { return call(EVM_MODEXP, in); }
Bytes blake2f(const Bytes &in) { return call(EVM_BLAKE2F, in); }
Bytes bn254_add(const Bytes &in) { return call(EVM_BN254_ADD, in); }
Bytes bn254_mul(const Bytes &in) { return call(EVM_BN254_MUL, in); }
Bytes bn254_pairing(const Bytes &in) { return call(EVM_BN254_PAIRING, in); }
Bytes point_evaluation(const Bytes &in) { return call(EVM_POINT_EVALUATION, in); }
Bytes bls12_g1add(const Bytes &in) { return call(EVM_BLS12_G1ADD, in); }
Bytes bls12_g1msm(const Bytes &in) { return call(EVM_BLS12_G1MSM, in); }
Bytes bls12_g2add(const Bytes &in) { return call(EVM_BLS12_G2ADD, in); }
Bytes bls12_g2msm(const Bytes &in) { return call(EVM_BLS12_G2MSM, in); }
Bytes bls12_pairing_check(const Bytes &in) { return call(EVM_BLS12_PAIRING_CHECK, in); }
Bytes bls12_map_fp_to_g1(const Bytes &in) { return call(EVM_BLS12_MAP_FP_TO_G1, in); }
Bytes bls12_map_fp2_to_g2(const Bytes &in) { return call(EVM_BLS12_MAP_FP2_TO_G2, in); }
Bytes p256verify(const Bytes &in) { return call(EVM_P256VERIFY, in); }

}  // namespace evm
}  // namespace vek
