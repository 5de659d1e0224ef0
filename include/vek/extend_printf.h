// Formatted output with a conversion for elements.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace vek {

// printf-style output where "%B" writes an element (decimal) through its
// field's out_str; every other conversion goes to gmp_fprintf with an
// argument of the type its conversion names. Returns the number of
// characters written, or -1 when a write fails.
int element_vfprintf(FILE *stream, const char *format, va_list args);
int element_fprintf(FILE *stream, const char *format, ...);
int element_printf(const char *format, ...);

}  // namespace vek
