// EIP-2537's decoders of BLS12-381's G1 and G2, checked and on-curve-only,
// and the checked big-endian field-element decoder: any input either gives
// a code in [-6, -1] and the identity (zero for a field element), or its
// own length and a value whose encoding is the input itself. A decoded
// point lies on its curve (pairing_check_inputs, another path than the
// decoder's) and, from the checked decoder, has [r]P = O (the slow test;
// the decoder uses an endomorphism).
//
// Input: byte 0 picks, mod 6, G1 or G2 through the checked decoder (0, 1),
// through the on-curve-only one (2, 3), or an element of F_p or F_p^2 of
// 64-byte coefficients (4, 5); the rest is the encoding.
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_util.h"

namespace {

using namespace vek;
using fuzz::E;

// Built once, never released: a harness lives as long as its process.
struct record {
    pairing p;
    element g1, g2;
    record() {
        pairing_init_bls12_381(&p);
        element_init(&g1, p.G1);
        element_init(&g2, p.G2);
        pairing_g1_generator(&g1, &p);
        pairing_g2_generator(&g2, &p);
    }
};

record &rec() {
    static record *r = new record;
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int pick = data[0] % 6;
    const unsigned char *bytes = data + 1;
    const size_t len = size - 1;
    record &r = rec();
    if (pick >= 4) {
        field *F = pairing_coordinate_field(&r.p, pick - 4);
        E x(F);
        F->set1(&x);
        const int code = element_from_bytes_be_checked(&x, bytes, len, 64);
        if (code < 0) {
            FUZZ_CHECK(code >= VEK_DECODE_PADDING);
            FUZZ_CHECK(F->is0(&x));
            return 0;
        }
        FUZZ_CHECK(static_cast<size_t>(code) == len);
        std::vector<unsigned char> again(len);
        FUZZ_CHECK(element_to_bytes_be(again.data(), &x, 64) == code);
        FUZZ_CHECK(std::memcmp(again.data(), bytes, len) == 0);
        return 0;
    }
    const bool g2 = pick % 2 == 1, checked = pick < 2;
    E e(g2 ? r.p.G2 : r.p.G1);
    e.e.field->set(&e, g2 ? &r.g2 : &r.g1);
    const int code = checked ? pairing_element_from_bytes_eip2537(&e, bytes, len)
                             : pairing_element_from_bytes_eip2537_unchecked_subgroup(&e, bytes, len);
    point *P = static_cast<point *>(e.e.data);
    if (code < 0) {
        FUZZ_CHECK(code >= VEK_DECODE_PADDING);
        FUZZ_CHECK(P->inf_flag);
        return 0;
    }
    FUZZ_CHECK(static_cast<size_t>(code) == len);
    FUZZ_CHECK(pairing_check_inputs(g2 ? &r.g1 : &e.e, g2 ? &e.e : &r.g2, &r.p) == nullptr);
    if (checked) FUZZ_CHECK(pairing_in_subgroup(&e, 0));
    std::vector<unsigned char> again(len);
    FUZZ_CHECK(pairing_element_to_bytes_eip2537(again.data(), &e) == code);
    FUZZ_CHECK(std::memcmp(again.data(), bytes, len) == 0);
    return 0;
}
