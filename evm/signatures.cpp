// The two signature precompiles on the library's ECDSA: ECRECOVER (the
// secp256k1 key recovered from a signature, as an address) and P256VERIFY
// (EIP-7951). Both answer a signature that fails with no bytes.
#include <cstring>

#include "vek/ecdsa.h"
#include "vek/evm.h"
#include "vek/keccak.h"

namespace vek {

int evm_ecrecover(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!out_len || !out || *out_len < 32) return EVM_ERR_BUFFER;
    unsigned char b[128] = {0};
    if (in_len) std::memcpy(b, in, in_len < 128 ? in_len : 128);
    *out_len = 0;
    // v is a 32-byte integer, 27 or 28: recovery ids 0 and 1 only, so R's x
    // is r itself (ids 2 and 3, x = r + n, are not reachable).
    for (int i = 32; i < 63; i++)
        if (b[i]) return EVM_OK;
    if (b[63] != 27 && b[63] != 28) return EVM_OK;
    // ecdsa_recover refuses r or s outside [1, n) and takes high s, as
    // ECRECOVER does.
    unsigned char pub[65], h[32];
    if (!ecdsa_recover(pub, b, b + 64, b[63] - 27)) return EVM_OK;
    keccak256(h, pub + 1, 64);
    std::memset(out, 0, 12);
    std::memcpy(out + 12, h + 12, 20);
    *out_len = 32;
    return EVM_OK;
}

int evm_p256verify(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len) {
    if (!out_len || !out || *out_len < 32) return EVM_ERR_BUFFER;
    *out_len = 0;
    if (in_len != 160) return EVM_OK;
    // The key as SEC1's uncompressed form: its decoder refuses qx or qy at or
    // above p and a point off the curve, (0, 0) among them; ecdsa_verify
    // refuses r or s outside [1, n), R at infinity, and compares x(R) mod n.
    unsigned char pub[65];
    pub[0] = 0x04;
    std::memcpy(pub + 1, in + 96, 64);
    if (!ecdsa_verify(ECDSA_P256, pub, sizeof pub, in, in + 32, 64, 0)) return EVM_OK;
    std::memset(out, 0, 32);
    out[31] = 1;
    *out_len = 32;
    return EVM_OK;
}

}  // namespace vek
