/// @file
/// Built-in curve groups of prime order with their standard generators, and
/// SEC1 point encodings.
#pragma once

#include <cstddef>

#include "vek/field.h"

namespace vek {

///@{
/// G = the group of P-256 (secp256r1) or secp256k1 points, cofactor 1, kind
/// CURVE_GROUP_P256 or CURVE_GROUP_SECP256K1, with its standard generator.
/// The coordinate field (field_init_fp: Montgomery unless another
/// implementation was chosen) and the curve are owned by G and released by
/// field_clear(G).
void curve_group_init_p256(field *G);
void curve_group_init_secp256k1(field *G);
///@}

/// g = the generator of its group (a curve group that knows one: the
/// built-in groups, or any group given one by curve_group_set_generator);
/// returns 1, or 0 with g set to the identity when the group knows none.
int curve_group_generator(element *g);
/// Records a copy of g as the generator of g's curve group (replacing any
/// earlier one), for builders of other standard groups; g must be finite.
/// Returns 1, or 0 (nothing recorded) for O or an element of another field.
int curve_group_set_generator(element *g);

///@{
/// SEC1 for a curve group over a prime field F_p, coordinates of
/// L = (bits of p + 7) / 8 bytes big-endian: 0x00 for O (the single byte),
/// 0x02/0x03 || x compressed (0x03 when y is odd), 0x04 || x || y
/// uncompressed. to_bytes writes 1, 1 + L or 1 + 2L bytes and returns the
/// count, or 0 for a group whose coordinates are not a prime field. from_bytes
/// takes exactly len bytes and returns len, or a VEK_DECODE_* code with e set
/// to O: LENGTH (no form has that length, or the group has no SEC1 form; an
/// element of a field that is no curve group is left as it was),
/// FLAGS (prefix byte, including the hybrid 0x06/0x07), NOT_CANONICAL (x or
/// y >= p), NOT_ON_CURVE (or x has no y of the asked parity),
/// NOT_IN_SUBGROUP (a group with a cofactor other than 1).
int element_to_bytes_sec1(unsigned char *buf, element *e, int compressed);
int element_from_bytes_sec1(element *e, const unsigned char *buf, size_t len);
///@}

/// 1 if e is O or on the curve and, for a group built with a cofactor other
/// than 1, in the subgroup ([order]e = O); 0 otherwise and for elements of
/// fields other than curve groups.
int element_is_valid(element *e);

}  // namespace vek
