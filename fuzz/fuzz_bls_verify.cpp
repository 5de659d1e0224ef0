// The BLS verifiers on fuzzed keys, signatures and messages: every verify
// returns 0 or 1 and nothing else; a key that KeyValidate refuses verifies
// nothing; a signature that decodes re-encodes to the same bytes (the
// compressed form is canonical), through Aggregate of one signature.
//
// Input: byte 0 picks the variant (bit 0) and the scheme (bits 1-2, mod 3),
// then the key, then the signature (their lengths set by the variant), then
// the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vek/bls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vek;
    if (size < 1) return 0;
    const bls_variant v = (data[0] & 1) ? BLS_MIN_SIG : BLS_MIN_PK;
    const bls_scheme s = static_cast<bls_scheme>(((data[0] >> 1) & 3) % 3);
    const size_t pk_len = static_cast<size_t>(bls_pk_length(v));
    const size_t sig_len = static_cast<size_t>(bls_sig_length(v));
    if (size < 1 + pk_len + sig_len) return 0;
    const uint8_t *pk = data + 1;
    const uint8_t *sig = pk + pk_len;
    const uint8_t *msg = sig + sig_len;
    const size_t msg_len = size - 1 - pk_len - sig_len;

    const int valid_key = bls_key_validate(pk, pk_len, v);
    const int ok = bls_verify(pk, pk_len, msg, msg_len, sig, sig_len, v, s);
    if (valid_key != 0 && valid_key != 1) std::abort();
    if (ok != 0 && ok != 1) std::abort();
    if (ok && !valid_key) std::abort();
    const int pop = bls_pop_verify(pk, pk_len, sig, sig_len, v);
    if (pop != 0 && pop != 1) std::abort();
    if (s == BLS_POP) {
        const int fast = bls_fast_aggregate_verify(&pk, &pk_len, 1, msg, msg_len, sig, sig_len, v);
        if (fast != ok) std::abort();
    }

    unsigned char out[96];
    const int n = bls_aggregate(out, sizeof out, &sig, &sig_len, 1, v);
    if (n != 0 && (static_cast<size_t>(n) != sig_len || std::memcmp(out, sig, sig_len) != 0)) std::abort();
    if (ok && n == 0) std::abort();
    return 0;
}
