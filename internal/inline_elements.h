// Element records laid out in storage their owner provides, so that a value
// made of several elements (a point and its coordinates) takes one
// allocation instead of one or more per coordinate. Internal to the library.
#pragma once

#include <cstddef>

#include "vek/field.h"

namespace vek {

// Bytes an element of f takes laid out in place (a multiple of 8), or 0
// when f has no such layout: the Montgomery prime field, and quadratic
// extensions of a field that has one.
size_t element_inline_size(const field *f);

// Prepares e as an element of f (value 0) in storage, which holds
// element_inline_size(f) bytes aligned to 8 and outlives e. e owns nothing:
// it never goes through element_clear; its owner releases the storage.
void element_init_inline(element *e, field *f, void *storage);

// The two layouts element_inline_size dispatches to.
size_t mont_fp_inline_size(const field *f);
void mont_fp_init_inline(element *e, field *f, void *storage);
size_t quadratic_inline_size(const field *f);
void quadratic_init_inline(element *e, field *f, void *storage);

}  // namespace vek
