// Ethereum's precompiles on any bytes: byte 0 picks the address (mod the
// table below), the rest is the call's input, copied to a buffer of exactly
// its length so that ASan sees any read past it. Every call returns success
// or one of the input's own failures (never a short buffer, an unknown
// address or a crash), writes at most evm_output_size bytes, and an output
// point decodes back to itself, in the subgroup where the operation
// promises it (MSMs, maps).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_util.h"

namespace {

using namespace vek;

const unsigned addresses[] = {
    EVM_ECRECOVER,        EVM_SHA256,          EVM_RIPEMD160,           EVM_IDENTITY,
    EVM_MODEXP,           EVM_BLAKE2F,
    EVM_BN254_ADD,        EVM_BN254_MUL,       EVM_BN254_PAIRING,       EVM_POINT_EVALUATION,
    EVM_BLS12_G1ADD,      EVM_BLS12_G1MSM,     EVM_BLS12_G2ADD,         EVM_BLS12_G2MSM,
    EVM_BLS12_PAIRING_CHECK, EVM_BLS12_MAP_FP_TO_G1, EVM_BLS12_MAP_FP2_TO_G2, EVM_P256VERIFY,
};

// Built once, never released: a harness lives as long as its process.
struct record {
    kzg_settings s;
    pairing bls, bn;
    record() {
        if (kzg_settings_init_file(&s, VEK_KZG_SETUP) != KZG_OK) std::abort();
        evm_set_kzg_settings(&s);
        pairing_init_bls12_381(&bls);
        pairing_init_bn254(&bn);
    }
};

record &rec() {
    static record *r = new record;
    return *r;
}

// The output of an EIP-2537 operation decodes to a point whose encoding it
// is; MSMs and maps give points of the subgroup.
void check_bls_point(field *G, const unsigned char *b, size_t len, bool subgroup) {
    fuzz::E P(G);
    const int code = subgroup ? pairing_element_from_bytes_eip2537(&P, b, len)
                              : pairing_element_from_bytes_eip2537_unchecked_subgroup(&P, b, len);
    FUZZ_CHECK(code == static_cast<int>(len));
    std::vector<unsigned char> again(len);
    pairing_element_to_bytes_eip2537(again.data(), &P);
    FUZZ_CHECK(std::memcmp(again.data(), b, len) == 0);
}

void check_bn_point(field *G, const unsigned char *b) {
    fuzz::E P(G);
    FUZZ_CHECK(pairing_element_from_bytes(&P, b, 64) == 64);
}

bool is_bool_word(const unsigned char *b) {
    for (int i = 0; i < 31; i++)
        if (b[i]) return false;
    return b[31] <= 1;
}

}  // namespace

// The setup loads before the runs: building its tables under the sanitizers
// takes longer than one run may.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    rec();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    record &r = rec();
    const unsigned address = addresses[data[0] % (sizeof addresses / sizeof addresses[0])];
    const size_t len = size - 1;
    // BLAKE2F takes time in its rounds, which the caller pays for: keep them
    // within a run's time limit.
    if (address == EVM_BLAKE2F && len == 213 && (data[1] | data[2]) != 0) return 0;
    std::unique_ptr<unsigned char[]> in(new unsigned char[len ? len : 1]);
    if (len) std::memcpy(in.get(), data + 1, len);
    const size_t room = evm_output_size(address, len);
    std::unique_ptr<unsigned char[]> out(new unsigned char[room ? room : 1]);
    size_t out_len = room;
    std::uint64_t gas = 0, priced = 0;
    const int rc = evm_run(out.get(), &out_len, &gas, address, len ? in.get() : nullptr, len);
    FUZZ_CHECK(evm_gas(&priced, address, in.get(), len) == EVM_OK && gas == priced);
    FUZZ_CHECK(rc == EVM_OK || (rc <= EVM_ERR_LENGTH && rc >= EVM_ERR_KZG));
    if (rc != EVM_OK) {
        // The fixed-length operations fail on their length first.
        if (address == EVM_BLS12_G1ADD) FUZZ_CHECK((rc == EVM_ERR_LENGTH) == (len != 256));
        if (address == EVM_BLS12_MAP_FP_TO_G1) FUZZ_CHECK((rc == EVM_ERR_LENGTH) == (len != 64));
        if (address == EVM_POINT_EVALUATION) FUZZ_CHECK((rc == EVM_ERR_LENGTH) == (len != 192));
        // Those that pad never fail on a length, nor do the hashes or the signatures.
        FUZZ_CHECK(address != EVM_BN254_ADD || rc != EVM_ERR_LENGTH);
        FUZZ_CHECK(address != EVM_MODEXP || (rc == EVM_ERR_LENGTH && gas == UINT64_MAX));
        FUZZ_CHECK(address != EVM_ECRECOVER && address != EVM_P256VERIFY && address != EVM_SHA256 &&
                   address != EVM_RIPEMD160 && address != EVM_IDENTITY);
        return 0;
    }
    FUZZ_CHECK(out_len <= room);
    const unsigned char *o = out.get();
    switch (address) {
        case EVM_ECRECOVER:
            FUZZ_CHECK(out_len == 0 || (out_len == 32 && std::memcmp(o, "\0\0\0\0\0\0\0\0\0\0\0\0", 12) == 0));
            break;
        case EVM_P256VERIFY:
            FUZZ_CHECK(out_len == 0 || (out_len == 32 && is_bool_word(o) && o[31] == 1));
            break;
        case EVM_MODEXP: FUZZ_CHECK(gas >= 500); break;
        case EVM_BLAKE2F: FUZZ_CHECK(out_len == 64 && len == 213); break;
        case EVM_IDENTITY:
            FUZZ_CHECK(out_len == len && (len == 0 || std::memcmp(o, in.get(), len) == 0));
            break;
        case EVM_BN254_ADD:
        case EVM_BN254_MUL: FUZZ_CHECK(out_len == 64); check_bn_point(r.bn.G1, o); break;
        case EVM_BN254_PAIRING:
        case EVM_BLS12_PAIRING_CHECK: FUZZ_CHECK(out_len == 32 && is_bool_word(o)); break;
        case EVM_BLS12_G1ADD: check_bls_point(r.bls.G1, o, out_len, false); break;
        case EVM_BLS12_G2ADD: check_bls_point(r.bls.G2, o, out_len, false); break;
        case EVM_BLS12_G1MSM:
        case EVM_BLS12_MAP_FP_TO_G1: check_bls_point(r.bls.G1, o, out_len, true); break;
        case EVM_BLS12_G2MSM:
        case EVM_BLS12_MAP_FP2_TO_G2: check_bls_point(r.bls.G2, o, out_len, true); break;
        default: FUZZ_CHECK(out_len == room); break;
    }
    return 0;
}
