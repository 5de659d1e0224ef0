// The curve groups that have hash-to-curve suites, as the library builds
// them: P-256 and secp256k1 as built-in groups, G1 and G2 of
// pairing_init_bls12_381. Each carries its curve_group_kind.
#pragma once

#include "vek/curve.h"
#include "vek/field.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"

namespace stdgroups {

struct group {
    vek::field *G;
    bool extension;  // coordinates in F_p(u): BLS12-381 G2

    explicit group(int kind) : G(&own), extension(kind == vek::CURVE_GROUP_BLS12_381_G2) {
        if (kind == vek::CURVE_GROUP_P256) {
            vek::curve_group_init_p256(&own);
        } else if (kind == vek::CURVE_GROUP_SECP256K1) {
            vek::curve_group_init_secp256k1(&own);
        } else {
            vek::pairing_init_bls12_381(&p);
            with_pairing = true;
            G = kind == vek::CURVE_GROUP_BLS12_381_G1 ? p.G1 : p.G2;
        }
    }
    ~group() {
        if (with_pairing)
            vek::pairing_clear(&p);
        else
            vek::field_clear(&own);
    }
    group(const group &) = delete;
    group &operator=(const group &) = delete;

    // The coordinate field of the group's curve.
    vek::field *coords() { return static_cast<vek::curve_group_data *>(G->data)->curve->field; }

   private:
    vek::field own;
    vek::pairing p;
    bool with_pairing = false;
};

}  // namespace stdgroups
