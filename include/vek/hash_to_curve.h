/// @file
/// Hashing to curves as RFC 9380 defines it, for the groups that have a suite:
/// G1 and G2 of pairing_init_bls12_381, P-256 and secp256k1.
#pragma once

#include <cstddef>

#include "vek/field.h"

namespace vek {

// Every function here refuses (returns 0) a null msg with a nonzero
// msg_len, and an empty or null DST, which RFC 9380 (section 3.1) forbids;
// a null msg with msg_len 0 is the empty message.

/// out = the first len_in_bytes bytes of expand_message_xmd(msg, dst) with
/// SHA-256. Returns 1, or 0 when len_in_bytes > 255 * 32 or > 65535, or msg
/// or dst is refused as above. A DST longer than 255 bytes is first hashed,
/// as the RFC says.
int expand_message_xmd_sha256(unsigned char *out, size_t len_in_bytes,
                              const void *msg, size_t msg_len,
                              const void *dst, size_t dst_len);

///@{
/// out = the random-oracle (_RO_) or the nonuniform (_NU_) encoding of msg
/// under dst. out's field chooses the suite: a curve group whose
/// curve_group_kind_of is one of the standard kinds above. Returns 1, or 0
/// (out left at O) for a group without a suite or a refused msg or dst.
int hash_to_curve(element *out, const void *msg, size_t len, const void *dst,
                  size_t dst_len);
int encode_to_curve(element *out, const void *msg, size_t len, const void *dst,
                    size_t dst_len);
///@}

/// The steps of those two, for the same groups G (each returns 1, or 0 for a
/// group without a suite or an element of another field).
/// u[0..count) = hash_to_field(msg, count) of G's suite: elements of the
/// coordinate field of G's curve (F_p, or F_p(u) for BLS12-381 G2).
int hash_to_field(element *u, size_t count, field *G, const void *msg, size_t len,
                  const void *dst, size_t dst_len);
/// out = map_to_curve(u): the simplified SWU map, then the suite's isogeny; a
/// point of the curve, not yet in the group of prime order. u is an element of
/// the coordinate field of out's curve. Until clear_cofactor, multiply it on
/// its curve only: a named group's pow_mpz uses an endomorphism that acts as a
/// scalar on the subgroup alone.
int map_to_curve(element *out, element *u);
/// out = clear_cofactor(in) (h_eff * in, for G2 by the endomorphism psi);
/// out may be in.
int clear_cofactor(element *out, element *in);

}  // namespace vek
