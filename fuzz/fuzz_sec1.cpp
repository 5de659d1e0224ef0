// SEC1 decoding on P-256 and on a small curve with a cofactor: any input
// either gives a code in [-5, -1] and O, or its own length and a valid
// point whose SEC1 encoding (in the input's form) is the input itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "small_groups.h"

namespace {

void check(vek::field *G, const uint8_t *data, size_t size) {
    vek::element e;
    vek::element_init(&e, G);
    int r = vek::element_from_bytes_sec1(&e, data, size);
    const vek::point *p = static_cast<const vek::point *>(e.data);
    if (r < 0) {
        if (r < vek::VEK_DECODE_NOT_IN_SUBGROUP || !p->inf_flag) fuzzgroups::fail();
    } else {
        if (static_cast<size_t>(r) != size || !vek::element_is_valid(&e)) fuzzgroups::fail();
        // Uncompressed is the longest form: 1 + 2 L bytes, L the coordinate length.
        std::vector<unsigned char> again(size + 1);
        int compressed = size > 1 && data[0] != 0x04;
        int n = vek::element_to_bytes_sec1(again.data(), &e, compressed);
        if (n != r || std::memcmp(again.data(), data, size) != 0) fuzzgroups::fail();
    }
    vek::element_clear(&e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check(fuzzgroups::p256(), data, size);
    check(fuzzgroups::small_group(), data, size);
    return 0;
}
