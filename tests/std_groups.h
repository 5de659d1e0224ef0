// The curve groups that have hash-to-curve suites: P-256 and secp256k1 as
// built in, BLS12-381 G1 and G2 built here from their published parameters
// (G2 on y^2 = x^3 + 4(1 + u) over F_p(u), u^2 = -1), each with its
// curve_group_kind.
#pragma once

#include <gmp.h>

#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/named_curves.h"

namespace stdgroups {

inline const char bls_p[] =
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab";
inline const char bls_r[] = "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001";

// One group and everything under it; released in reverse order.
struct group {
    vek::field Fp, Fp2, G;
    vek::curve E;
    bool extension = false;
    bool built_in = false;

    explicit group(int kind) {
        if (kind == vek::CURVE_GROUP_P256 || kind == vek::CURVE_GROUP_SECP256K1) {
            (kind == vek::CURVE_GROUP_P256 ? vek::curve_group_init_p256 : vek::curve_group_init_secp256k1)(&G);
            built_in = true;
            return;
        }
        const char *p, *a, *b, *order, *cofac;
        const char *b1 = "0";
        switch (kind) {
            case vek::CURVE_GROUP_BLS12_381_G1:
                p = bls_p;
                a = "0";
                b = "4";
                order = bls_r;
                cofac = "396c8c005555e1568c00aaab0000aaab";
                break;
            default:  // vek::CURVE_GROUP_BLS12_381_G2
                p = bls_p;
                a = "0";
                b = "4";
                b1 = "4";
                order = bls_r;
                cofac =
                    "5d543a95414e7f1091d50792876a202cd91de4547085abaa68a205b2e5a7ddfa628f1cb4d9e82ef21537e293a6691ae1616ec6e786f0c70cf1c38e31c7238e5";
                extension = true;
                break;
        }
        mpz_t z, n, h;
        mpz_init_set_str(z, p, 16);
        mpz_init_set_str(n, order, 16);
        mpz_init_set_str(h, cofac, 16);
        vek::field_init_mont_fp(&Fp, z);
        vek::field *F = &Fp;
        if (extension) {
            vek::field_init_fi(&Fp2, &Fp);
            F = &Fp2;
        }
        vek::element ea, eb;
        vek::element_init(&ea, F);
        vek::element_init(&eb, F);
        mpz_set_str(z, a, 16);
        F->set_mpz(&ea, z);
        mpz_set_str(z, b, 16);
        F->set_mpz(&eb, z);
        if (extension) {
            mpz_set_str(z, b1, 16);
            auto *d = static_cast<vek::fq_element_data *>(eb.data);
            d->y.field->set_mpz(&d->y, z);
        }
        vek::curve_init_cc_ab(&E, &ea, &eb);
        vek::field_init_curve_group(&G, &E, n, h);
        static_cast<vek::curve_group_data *>(G.data)->kind = kind;
        vek::element_clear(&ea);
        vek::element_clear(&eb);
        mpz_clear(z);
        mpz_clear(n);
        mpz_clear(h);
    }
    ~group() {
        vek::field_clear(&G);
        if (built_in) return;
        E.curve_clear(&E);
        if (extension) vek::field_clear(&Fp2);
        vek::field_clear(&Fp);
    }
    group(const group &) = delete;
    group &operator=(const group &) = delete;

    // The coordinate field of the group's curve.
    vek::field *coords() { return static_cast<vek::curve_group_data *>(G.data)->curve->field; }
};

}  // namespace stdgroups
