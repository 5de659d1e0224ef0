// Built-in curve groups of prime order with their standard generators, and
// SEC1 point encodings.
#pragma once

#include <cstddef>

#include "vek/field.h"

namespace vek {

// G = the group of P-256 (secp256r1) or secp256k1 points. The coordinate
// field and the curve are owned by G and released by field_clear(G).
void curve_group_init_p256(field *G);
void curve_group_init_secp256k1(field *G);
// g = the standard generator of a built-in group.
void curve_group_generator(element *g);

// SEC1: 0x00 for O, 0x02/0x03 || x compressed, 0x04 || x || y uncompressed,
// big-endian. to_bytes returns the bytes written; from_bytes returns the
// bytes read or a VEK_DECODE_* code (e is then O).
int element_to_bytes_sec1(unsigned char *buf, element *e, int compressed);
int element_from_bytes_sec1(element *e, const unsigned char *buf, size_t len);

// On the curve and, for a group built with a cofactor, in the subgroup.
int element_is_valid(element *e);

}  // namespace vek
