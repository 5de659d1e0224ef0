// Formatted output with the element conversion "%B"; every other conversion
// is handed, one at a time, to gmp_fprintf. The text is made in memory first
// and written in one piece, so that its count is exact and a failed write
// of any part shows.
#include "vek/extend_printf.h"

#include <gmp.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

#include "vek/field.h"

namespace vek {

namespace {

// Letters that end a conversion. 'B' is ours, '%' after flags writes a '%'.
constexpr const char *conversion_letters = "diouxXeEfFgGaAcspnmB%";
constexpr const char *float_letters = "aAeEfgG";

enum class length_mod { none, hh, h, l, ll, L, j, z, t, Z, Q, F, M, N, bad };

length_mod parse_length(const std::string &s) {
    static const struct {
        const char *text;
        length_mod mod;
    } table[] = {
        {"", length_mod::none}, {"hh", length_mod::hh}, {"h", length_mod::h},
        {"l", length_mod::l},   {"ll", length_mod::ll}, {"q", length_mod::ll},
        {"L", length_mod::L},   {"j", length_mod::j},   {"z", length_mod::z},
        {"t", length_mod::t},   {"Z", length_mod::Z},   {"Q", length_mod::Q},
        {"F", length_mod::F},   {"M", length_mod::M},   {"N", length_mod::N},
    };
    for (const auto &row : table) {
        if (s == row.text) return row.mod;
    }
    return length_mod::bad;
}

template <typename T>
int emit(FILE *stream, const std::string &conv, T value) {
    return gmp_fprintf(stream, conv.c_str(), value);
}

// The C library's own writer, for the one conversion GMP mishandles: its
// parser reads past the end of a "%F" taken as a double conversion.
template <typename T>
int emit_c(FILE *stream, const std::string &conv, T value) {
    return fprintf(stream, conv.c_str(), value);
}

// Writes one conversion (text from '%' to its letter, '*' already replaced
// by the numbers taken for it), reading its argument with the type that
// its letter and length name. Returns the count written, or -1 on failure
// or for a combination whose argument type is unknown.
int convert(FILE *stream, const std::string &conv, char letter, length_mod len,
            int total, int saved_errno, va_list &args) {
    using ssize = std::make_signed_t<size_t>;
    switch (letter) {
    case 'd':
    case 'i':
        switch (len) {
        case length_mod::none:
        case length_mod::hh:
        case length_mod::h: return emit(stream, conv, va_arg(args, int));
        case length_mod::l: return emit(stream, conv, va_arg(args, long));
        case length_mod::ll: return emit(stream, conv, va_arg(args, long long));
        case length_mod::j: return emit(stream, conv, va_arg(args, intmax_t));
        case length_mod::z: return emit(stream, conv, va_arg(args, ssize));
        case length_mod::t: return emit(stream, conv, va_arg(args, ptrdiff_t));
        default: break;
        }
        break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        switch (len) {
        case length_mod::none:
        case length_mod::hh:
        case length_mod::h: return emit(stream, conv, va_arg(args, unsigned));
        case length_mod::l: return emit(stream, conv, va_arg(args, unsigned long));
        case length_mod::ll:
            return emit(stream, conv, va_arg(args, unsigned long long));
        case length_mod::j: return emit(stream, conv, va_arg(args, uintmax_t));
        case length_mod::z: return emit(stream, conv, va_arg(args, size_t));
        case length_mod::t: return emit(stream, conv, va_arg(args, ptrdiff_t));
        default: break;
        }
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (letter == 'F' && len != length_mod::F) {
            if (len == length_mod::none || len == length_mod::l) {
                return emit_c(stream, conv, va_arg(args, double));
            }
            if (len == length_mod::L) return emit_c(stream, conv, va_arg(args, long double));
            return -1;
        }
        switch (len) {
        case length_mod::none:
        case length_mod::l: return emit(stream, conv, va_arg(args, double));
        case length_mod::L: return emit(stream, conv, va_arg(args, long double));
        case length_mod::F: return emit(stream, conv, va_arg(args, mpf_srcptr));
        default: return -1;
        }
    case 'c':
        if (len == length_mod::none) return emit(stream, conv, va_arg(args, int));
        if (len == length_mod::l) return emit(stream, conv, va_arg(args, wint_t));
        return -1;
    case 's':
        if (len == length_mod::none) {
            return emit(stream, conv, va_arg(args, const char *));
        }
        if (len == length_mod::l) {
            return emit(stream, conv, va_arg(args, const wchar_t *));
        }
        return -1;
    case 'p':
        if (len == length_mod::none) return emit(stream, conv, va_arg(args, void *));
        return -1;
    case 'm':
        // strerror of errno at entry: the writes before may have changed it.
        errno = saved_errno;
        return gmp_fprintf(stream, conv.c_str());
    case 'n':
        // GMP would count only its own part of the output; store the total.
        switch (len) {
        case length_mod::none: *va_arg(args, int *) = total; return 0;
        case length_mod::hh:
            *va_arg(args, signed char *) = static_cast<signed char>(total);
            return 0;
        case length_mod::h: *va_arg(args, short *) = static_cast<short>(total); return 0;
        case length_mod::l: *va_arg(args, long *) = total; return 0;
        case length_mod::ll: *va_arg(args, long long *) = total; return 0;
        case length_mod::j: *va_arg(args, intmax_t *) = total; return 0;
        case length_mod::z: *va_arg(args, size_t *) = total; return 0;
        case length_mod::t: *va_arg(args, ptrdiff_t *) = total; return 0;
        case length_mod::Z: mpz_set_si(va_arg(args, mpz_ptr), total); return 0;
        case length_mod::Q: mpq_set_si(va_arg(args, mpq_ptr), total, 1); return 0;
        case length_mod::F: mpf_set_si(va_arg(args, mpf_ptr), total); return 0;
        default: return -1;
        }
    default: return -1;
    }
    // The integer conversions with GMP's own types.
    switch (len) {
    case length_mod::Z: return emit(stream, conv, va_arg(args, mpz_srcptr));
    case length_mod::Q: return emit(stream, conv, va_arg(args, mpq_srcptr));
    case length_mod::M: return emit(stream, conv, va_arg(args, mp_limb_t));
    case length_mod::N: {
        mp_srcptr limbs = va_arg(args, mp_srcptr);
        mp_size_t size = va_arg(args, mp_size_t);
        return gmp_fprintf(stream, conv.c_str(), limbs, size);
    }
    default: return -1;
    }
}

bool write_text(FILE *stream, const char *text, size_t len) {
    return len == 0 || fwrite(text, 1, len, stream) == len;
}

// Characters written to the memory stream out so far.
int written(FILE *out) { return static_cast<int>(ftell(out)); }

// Writes the formatted text to out, a memory stream, so that every count
// (the result, %n) is of the bytes that really came out, whatever the
// element writers return. False for a conversion with no argument type.
bool render(FILE *out, const char *format, va_list ap, int saved_errno) {
    va_list args;
    va_copy(args, ap);
    bool ok = true;
    const char *p = format;
    for (;;) {
        const char *pct = strchr(p, '%');
        size_t len = pct ? static_cast<size_t>(pct - p) : strlen(p);
        if (!write_text(out, p, len)) {
            ok = false;
            break;
        }
        if (!pct) break;

        const char *q = pct + 1;
        if (*q == '%') {
            if (fputc('%', out) == EOF) {
                ok = false;
                break;
            }
            p = q + 1;
            continue;
        }
        // Flags, width, precision and length letters up to the conversion
        // letter. An 'F' before a floating conversion is GMP's mpf length.
        while (*q && (!strchr(conversion_letters, *q) ||
                      (*q == 'F' && q[1] && strchr(float_letters, q[1])))) {
            q++;
        }
        if (!*q) break;  // an unfinished conversion is dropped
        char letter = *q;

        // The text for GMP, with every '*' replaced by the int it takes;
        // a negative precision counts as none.
        std::string conv = "%";
        size_t length_start = 1;
        for (const char *s = pct + 1; s < q; s++) {
            if (*s == '*') {
                int v = va_arg(args, int);
                bool precision = conv.back() == '.';
                if (precision && v < 0) {
                    conv.pop_back();
                } else {
                    conv += std::to_string(v);
                }
            } else {
                conv += *s;
            }
            if (!strchr("hlLqjztZQFMN", *s)) length_start = conv.size();
        }
        p = q + 1;

        if (letter == 'B') {
            element *e = va_arg(args, element *);
            e->field->out_str(out, 0, e);
            continue;
        }
        if (letter == '%') {
            if (fputc('%', out) == EOF) {
                ok = false;
                break;
            }
            continue;
        }
        conv += letter;
        length_mod mod =
            parse_length(conv.substr(length_start, conv.size() - 1 - length_start));
        if (convert(out, conv, letter, mod, written(out), saved_errno, args) < 0) {
            ok = false;
            break;
        }
    }
    va_end(args);
    return ok;
}

// The rendered text of a format, owned by the record.
struct rendering {
    char *text = nullptr;
    size_t length = 0;
    bool ok = false;
    rendering(const char *format, va_list args) {
        int saved_errno = errno;
        FILE *out = open_memstream(&text, &length);
        if (!out) return;
        ok = render(out, format, args, saved_errno);
        // Closing publishes text and length; a failed flush loses output.
        if (fclose(out) != 0) ok = false;
        if (length > static_cast<size_t>(INT_MAX)) ok = false;
    }
    ~rendering() { free(text); }
    rendering(const rendering &) = delete;
    rendering &operator=(const rendering &) = delete;
};

}  // namespace

int element_vfprintf(FILE *stream, const char *format, va_list args) {
    rendering r(format, args);
    // What was rendered before a failing conversion is still written.
    if (!write_text(stream, r.text, r.length)) return -1;
    return r.ok ? static_cast<int>(r.length) : -1;
}

int element_vsnprintf(char *buf, size_t size, const char *format, va_list args) {
    rendering r(format, args);
    if (size > 0) {
        size_t n = r.length < size - 1 ? r.length : size - 1;
        if (n > 0) memcpy(buf, r.text, n);
        buf[n] = '\0';
    }
    return r.ok ? static_cast<int>(r.length) : -1;
}

int element_snprintf(char *buf, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = element_vsnprintf(buf, size, format, args);
    va_end(args);
    return n;
}

int element_fprintf(FILE *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = element_vfprintf(stream, format, args);
    va_end(args);
    return n;
}

int element_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = element_vfprintf(stdout, format, args);
    va_end(args);
    return n;
}

}  // namespace vek
