// The message of a byte argument of the wrong length, shared by the C++
// layer and the Python module so that both name the argument alike:
// "blob: 126976 bytes, expected 131072".
#pragma once

#include <cstddef>
#include <string>

namespace vek {

inline std::string length_message(const std::string &name, size_t got, size_t expected) {
    return name + ": " + std::to_string(got) + (got == 1 ? " byte" : " bytes") + ", expected " +
           std::to_string(expected);
}

// The message of a list argument of the wrong count: "commitments: 1 item,
// expected 2 (one per blob)".
inline std::string count_message(const std::string &name, size_t got, size_t expected, const std::string &per) {
    return name + ": " + std::to_string(got) + (got == 1 ? " item" : " items") + ", expected " +
           std::to_string(expected) + " (one per " + per + ")";
}

// The i-th item of a list argument, as a message names it: "blobs[2]".
inline std::string item_name(const std::string &list, size_t i) { return list + "[" + std::to_string(i) + "]"; }

}  // namespace vek
