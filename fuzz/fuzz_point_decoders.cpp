// The curve group's from_bytes and the compressed and x-only readers, on
// the small curve over F_19 and over F_19(i) (both with cofactors) and on
// P-256, each reading the start of the input: either 0 and O, or the length
// of its form and a valid point whose encoding in that form is the bytes
// read (x-only: the x of the point).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "small_groups.h"

namespace {

using reader = int (*)(vek::element *, const unsigned char *);
using writer = int (*)(unsigned char *, vek::element *);

int full_read(vek::element *e, const unsigned char *b) { return e->field->from_bytes(e, b); }
int full_write(unsigned char *b, vek::element *e) { return e->field->to_bytes(b, e); }

void check(vek::field *G, reader read, writer write, int length, const uint8_t *data,
           size_t size) {
    if (size < static_cast<size_t>(length)) return;
    vek::element e;
    vek::element_init(&e, G);
    int r = read(&e, data);
    const vek::point *p = static_cast<const vek::point *>(e.data);
    if (r == 0) {
        if (!p->inf_flag) fuzzgroups::fail();
    } else {
        if (r != length || p->inf_flag || !vek::element_is_valid(&e)) fuzzgroups::fail();
        std::vector<unsigned char> again(static_cast<size_t>(length));
        if (write(again.data(), &e) != length) fuzzgroups::fail();
        if (std::memcmp(again.data(), data, static_cast<size_t>(length)) != 0) fuzzgroups::fail();
    }
    vek::element_clear(&e);
}

void check_group(vek::field *G, const uint8_t *data, size_t size) {
    vek::element e;
    vek::element_init(&e, G);
    int full = G->fixed_length_in_bytes;
    int x = vek::element_length_in_bytes_x_only(&e);
    vek::element_clear(&e);
    check(G, full_read, full_write, full, data, size);
    check(G, vek::element_from_bytes_compressed, vek::element_to_bytes_compressed, x + 1, data,
          size);
    check(G, vek::element_from_bytes_x_only, vek::element_to_bytes_x_only, x, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check_group(fuzzgroups::small_group(), data, size);
    check_group(fuzzgroups::extension_group(), data, size);
    check_group(fuzzgroups::p256(), data, size);
    return 0;
}
