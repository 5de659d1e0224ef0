// ECDSA and BIP-340 on hostile bytes: verify and recover answer 0 or 1 and
// never read past their input; a key that recover gives verifies the
// signature; strict DER reads back to the very bytes it came from; BIP-340
// verification answers 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vek/ecdsa.h"
#include "vek/schnorr.h"

namespace {

[[noreturn]] void fail() { std::abort(); }

}  // namespace

// Input: a byte of flags (curve, DER, low-s, recovery id), a byte of key
// length, the key, 32 bytes of digest, then the signature. Each part is
// copied to a buffer of its own length so that the sanitizer sees any read
// past it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const int curve = data[0] & 1, flags = (data[0] >> 1) & 3, id = (data[0] >> 3) & 3;
    size_t key_len = data[1];
    if (size < 2 + key_len + 32) return 0;
    std::vector<unsigned char> key(data + 2, data + 2 + key_len);
    unsigned char digest[32];
    std::memcpy(digest, data + 2 + key_len, 32);
    std::vector<unsigned char> sig(data + 2 + key_len + 32, data + size);

    int v = vek::ecdsa_verify(curve, key.data(), key.size(), digest, sig.data(), sig.size(), flags);
    if (v != 0 && v != 1) fail();

    unsigned char rs[64];
    if (vek::ecdsa_signature_from_der(rs, sig.data(), sig.size())) {
        unsigned char der[72];
        size_t n = vek::ecdsa_signature_to_der(der, rs);
        if (n && (n != sig.size() || std::memcmp(der, sig.data(), n) != 0)) fail();
    }

    if (sig.size() == 64) {
        unsigned char pub[65];
        int r = vek::ecdsa_recover(pub, digest, sig.data(), id);
        if (r != 0 && r != 1) fail();
        if (r && vek::ecdsa_verify(vek::ECDSA_SECP256K1, pub, 65, digest, sig.data(), 64, 0) != 1) fail();
        if (key.size() >= 32) {
            int s = vek::schnorr_verify(key.data(), sig.data(), 0, sig.data());
            if (s != 0 && s != 1) fail();
        }
    }
    return 0;
}
