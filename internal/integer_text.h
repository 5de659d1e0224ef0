// The one reader of integer text in the C++ layer. Internal to cxx/.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string_view>

namespace vek::detail {

// The integer that text writes in decimal ("123") or in hexadecimal after
// 0x or 0X ("0x7b"), with at most one leading minus; empty for anything
// else: an empty text, a sign alone or twice, a prefix without digits, a
// minus after 0x, white space or any other byte (NUL included) anywhere.
std::optional<mpz_class> parse_integer(std::string_view text);

}  // namespace vek::detail
