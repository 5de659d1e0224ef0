// The C interface of the precompiles (vek/c/evm.h) over vek/evm.h.
// No C++ exception leaves a function (a C caller cannot catch it): each
// catches everything and returns its failure value.
#include "vek/c/evm.h"

#include "kzg_c_internal.h"
#include "vek/evm.h"

// The C codes are the library's.
constexpr bool same(int c, int lib) { return c == lib; }
// The functions below return the library's codes without translating them, which is right only
// while the two sets are equal; a differing value stops the build here. same takes both sides as
// int, so constants of two different enum types can be compared. A new code needs its own line.
static_assert(same(VEK_EVM_ERR_LENGTH, vek::EVM_ERR_LENGTH) && same(VEK_EVM_ERR_ENCODING, vek::EVM_ERR_ENCODING) &&
                  same(VEK_EVM_ERR_NOT_ON_CURVE, vek::EVM_ERR_NOT_ON_CURVE) &&
                  same(VEK_EVM_ERR_NOT_IN_SUBGROUP, vek::EVM_ERR_NOT_IN_SUBGROUP) &&
                  same(VEK_EVM_ERR_KZG, vek::EVM_ERR_KZG) && same(VEK_EVM_ERR_NO_SETUP, vek::EVM_ERR_NO_SETUP) &&
                  same(VEK_EVM_ERR_ADDRESS, vek::EVM_ERR_ADDRESS) && same(VEK_EVM_ERR_BUFFER, vek::EVM_ERR_BUFFER) &&
                  same(VEK_EVM_ERR_INTERNAL, vek::EVM_ERR_INTERNAL),
              "C codes");

extern "C" {

const char *vek_evm_error_text(int code) { return vek::evm_error_text(code); }

int vek_evm_run(uint8_t *out, size_t *out_len, uint64_t *gas, uint32_t address, const uint8_t *in,
                size_t in_len) try {
    // Codes and outputs come straight from the library; only an exception is turned into a code
    // here.
    return vek::evm_run(out, out_len, gas, address, in, in_len);
} catch (...) {
    return VEK_EVM_ERR_INTERNAL;
}

int vek_evm_gas(uint64_t *gas, uint32_t address, const uint8_t *in, size_t in_len) try {
    return vek::evm_gas(gas, address, in, in_len);
} catch (...) {
    return VEK_EVM_ERR_INTERNAL;
}

size_t vek_evm_output_size(uint32_t address, size_t in_len) try {
    // An exception gives size 0, as there is no separate way to report an error.
    return vek::evm_output_size(address, in_len);
} catch (...) {
    return 0;
}

void vek_evm_set_kzg_settings(const vek_kzg_settings *s) try {
    // A null s is handed on as null; otherwise the library gets the address of the settings inside
    // the C record, not of the record itself.
    vek::evm_set_kzg_settings(s ? &s->s : nullptr);
} catch (...) {
    // The settings stay as they were.
}

// Defines one C entry from a name by token pasting: sha256 gives vek_evm_sha256, which calls
// vek::evm_sha256. These take neither an address nor a gas pointer, unlike vek_evm_run.
#define VEK_C_PRECOMPILE(name)                                                              \
    int vek_evm_##name(uint8_t *out, size_t *out_len, const uint8_t *in, size_t in_len) try { \
        return vek::evm_##name(out, out_len, in, in_len);                                       \
    } catch (...) {                                                                             \
        return VEK_EVM_ERR_INTERNAL;                                                            \
    }
// Each name must exist as evm_ plus the name in vek, or the build fails. The macro is undefined
// after the last one.
VEK_C_PRECOMPILE(ecrecover)
VEK_C_PRECOMPILE(sha256)
VEK_C_PRECOMPILE(ripemd160)
VEK_C_PRECOMPILE(identity)
VEK_C_PRECOMPILE(modexp)
VEK_C_PRECOMPILE(blake2f)
VEK_C_PRECOMPILE(bn254_add)
VEK_C_PRECOMPILE(bn254_mul)
VEK_C_PRECOMPILE(bn254_pairing)
VEK_C_PRECOMPILE(point_evaluation)
VEK_C_PRECOMPILE(bls12_g1add)
VEK_C_PRECOMPILE(bls12_g1msm)
VEK_C_PRECOMPILE(bls12_g2add)
VEK_C_PRECOMPILE(bls12_g2msm)
VEK_C_PRECOMPILE(bls12_pairing_check)
VEK_C_PRECOMPILE(bls12_map_fp_to_g1)
VEK_C_PRECOMPILE(bls12_map_fp2_to_g2)
VEK_C_PRECOMPILE(p256verify)
#undef VEK_C_PRECOMPILE

}  // extern "C"
