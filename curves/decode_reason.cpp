// Reasons for the codes of the checked decoders.
#include "vek/decode.h"

namespace vek {

// Turns a decoder's status code into a short English phrase; the result is a string literal, so it
// stays valid for the whole run and must not be freed.
const char *vek_decode_reason(int code) {
    switch (code) {
        case VEK_DECODE_OK: return "ok";
        case VEK_DECODE_LENGTH: return "no encoding of this group has that length";
        case VEK_DECODE_FLAGS: return "flag bits or prefix byte not allowed";
        case VEK_DECODE_NOT_CANONICAL: return "a coordinate or scalar at or above its modulus";
        case VEK_DECODE_NOT_ON_CURVE: return "not a point of the curve";
        case VEK_DECODE_NOT_IN_SUBGROUP: return "a point outside the prime-order subgroup";
        case VEK_DECODE_PADDING: return "padding bytes that are not zero";
        // A code without a case of its own ends here, so the result is never null.
        default: return "unknown";
    }
}

}  // namespace vek
