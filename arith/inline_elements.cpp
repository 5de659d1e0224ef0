// Which fields lay their elements out in a caller's storage.
#include "../internal/inline_elements.h"

namespace vek {

size_t element_inline_size(const field *f) {
    switch (f->kind) {
        case FIELD_MONT_FP:
            return mont_fp_inline_size(f);
        case FIELD_QUADRATIC:
        case FIELD_QUADRATIC_I:
            return quadratic_inline_size(f);
        default:
            return 0;
    }
}

void element_init_inline(element *e, field *f, void *storage) {
    if (f->kind == FIELD_MONT_FP) {
        mont_fp_init_inline(e, f, storage);
    } else {
        quadratic_init_inline(e, f, storage);
    }
}

}  // namespace vek
