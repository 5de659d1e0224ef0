// The map to the curve, the sum of two mapped points and the cofactor
// clearing on the limb forms of the Montgomery field (or of F_p(i) over it)
// that carries a suite's curve. Internal to hash/.
#pragma once

#include "suites.h"
#include "vek/curve.h"

namespace vek {
namespace h2c {

// out = map(u[0]) (+ map(u[1]) when count is 2), then cleared of the
// cofactor when clear is set; count is 1 or 2. Returns 0 without writing
// when E's coordinates do not lie over a Montgomery field of the suite's
// size (the caller then runs the slot version).
int limb_map(const suite &s, curve *E, point *out, element *const *u, int count, bool clear);

// out = the hash (count 2) or the encoding (count 1) from the uniform bytes
// of hash_to_field (count * m field elements of s.L bytes each, big-endian),
// read into the limb forms without the field's elements. Returns 0 without
// writing where only limb_map serves E.
int limb_hash_bytes(const suite &s, curve *E, point *out, const unsigned char *bytes, int count);

// out = clear_cofactor(in) the same way; out may be in.
int limb_clear(const suite &s, curve *E, point *out, point *in);

// While one lives, the hashing functions on its thread run the slot version
// only, which tests hold the limb one to.
struct slot_only_scope {
    slot_only_scope();
    ~slot_only_scope();
    slot_only_scope(const slot_only_scope &) = delete;
    slot_only_scope &operator=(const slot_only_scope &) = delete;
};
bool slot_only();

}  // namespace h2c
}  // namespace vek
