/// @file
/// Why a decoder refused its bytes. Every checked decoder returns one of
/// these (negative) on invalid input and leaves its output at the identity.
#pragma once

namespace vek {

/// The reasons, shared by every checked decoder (vek_decode_reason names them).
enum vek_decode_error {
    VEK_DECODE_OK = 0,              ///< decoded; what a success reports where a reason is kept
    VEK_DECODE_LENGTH = -1,         ///< no form of this group has that length
    VEK_DECODE_FLAGS = -2,          ///< flag bits or prefix byte not allowed
    VEK_DECODE_NOT_CANONICAL = -3,  ///< a coordinate or scalar at or above its modulus
    VEK_DECODE_NOT_ON_CURVE = -4,   ///< no such point (or x has no y)
    VEK_DECODE_NOT_IN_SUBGROUP = -5,
    VEK_DECODE_PADDING = -6,        ///< padding bytes of a wide form that are not zero
};

/// A short English reason for a VEK_DECODE_* code ("unknown" for others).
/// VEK_DECODE_OK gives "ok".
const char *vek_decode_reason(int code);

}  // namespace vek
