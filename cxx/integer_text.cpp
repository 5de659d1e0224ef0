// Integer text for the C++ layer.
#include "../internal/integer_text.h"

#include <string>

namespace vek::detail {
namespace {

bool is_decimal(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// GMP's reader alone would skip white space anywhere, and a std::string
// handed to it as a C string would end at an embedded NUL: every byte is
// checked here first, so GMP only ever sees digits.
std::optional<mpz_class> parse_integer(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (!(hex ? is_hex(c) : is_decimal(c))) return std::nullopt;
    mpz_class v;
    if (v.set_str(std::string(text), hex ? 16 : 10) != 0) return std::nullopt;
    if (negative) v = -v;
    return v;
}

}  // namespace vek::detail
