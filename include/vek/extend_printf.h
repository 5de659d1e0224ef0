/// @file
/// Formatted output with a conversion for elements.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace vek {

///@{
/// printf-style output where "%B" writes an element (decimal) through its
/// field's out_str; every other conversion goes to gmp_fprintf with an
/// argument of the type its conversion names. Returns the number of
/// characters written, brackets and blanks of %B included (the count %n
/// stores too), or -1 when a write fails or a conversion has no argument
/// type; what came before a failing conversion is still written.
int element_vfprintf(FILE *stream, const char *format, va_list args);
int element_fprintf(FILE *stream, const char *format, ...);
int element_printf(const char *format, ...);
///@}
///@{
/// The same into buf, as snprintf: at most size - 1 characters and a
/// terminating zero (nothing when size is 0); returns the length of the
/// whole text, which may exceed size - 1, or -1 as above.
int element_vsnprintf(char *buf, size_t size, const char *format, va_list args);
int element_snprintf(char *buf, size_t size, const char *format, ...);
///@}

}  // namespace vek
