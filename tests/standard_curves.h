// P-256, secp256k1 and the BLS12-381 groups G1 and G2, built from their
// published parameters over the Montgomery field, as curve groups with their
// generators. Shared by the tests, the constant-time check and the benchmarks.
#pragma once

#include <gmp.h>

#include <cctype>
#include <string>

#include "vek/vek.h"

namespace stdcurves {

// Builds ready-to-use curve groups from hard-coded parameters, selected by a which value. The
// constructor of group stacks each layer on the one before: the prime p, the field F, for G2 the
// extension Fi, the curve E, the group G and finally its generator gen. Later layers are
// initialised with pointers to earlier ones, so the order matters and the destructor runs it
// backwards. An enumerator added here also needs its own case in name_of and in the constructor,
// because both treat anything unlisted as G2.
enum which { P256, SECP256K1, BLS12_381_G1, BLS12_381_G2 };

inline const char *name_of(which w) {
    switch (w) {
    case P256: return "P-256";
    case SECP256K1: return "secp256k1";
    case BLS12_381_G1: return "BLS12-381 G1";
    default: return "BLS12-381 G2";
    }
}

// Kept by hand in step with the enum; a curve left out here is skipped by loops over this array.
constexpr which every_curve[] = {P256, SECP256K1, BLS12_381_G1, BLS12_381_G2};

// name_of(w) with each character a test's name may not hold replaced by '_'.
inline std::string test_name_of(which w) {
    std::string s = name_of(w);
    for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

// G1 and G2 share this base prime and the order below; they differ in cofactor, coefficients and
// coordinate field.
constexpr const char *bls_p =
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab";
constexpr const char *bls_r = "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001";

// The curve group of one standard curve; coordinates over F (and F_p(i) for G2).
struct group {
    mpz_t p, order, cofac;
    // Fi is initialised only when extension is true and must not be used otherwise.
    vek::field F, Fi;
    // Points into this same object.
    vek::field *coord;  // F or Fi
    vek::curve E;
    vek::field G;
    vek::element gen;
    bool extension = false;

    explicit group(which w) {
        mpz_inits(p, order, cofac, nullptr);
        // These defaults suit the curves with a = 0 and prime-field coordinates. A null second
        // component is passed to set as "0".
        const char *a = "0", *b, *gx, *gy, *gx1 = nullptr, *gy1 = nullptr, *b1 = nullptr;
        switch (w) {
        case P256:
            mpz_set_str(p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 16);
            mpz_set_str(order, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", 16);
            mpz_set_ui(cofac, 1);
            // Stands for p - 3; the leading minus makes set read it as decimal.
            a = "-3";
            b = "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b";
            gx = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
            gy = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
            break;
        case SECP256K1:
            mpz_set_str(p, "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f", 16);
            mpz_set_str(order, "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", 16);
            mpz_set_ui(cofac, 1);
            b = "7";
            gx = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
            gy = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
            break;
        case BLS12_381_G1:
            mpz_set_str(p, bls_p, 16);
            mpz_set_str(order, bls_r, 16);
            mpz_set_str(cofac, "396c8c005555e1568c00aaab0000aaab", 16);
            b = "4";
            gx = "17f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac586c55e83ff97a1aeffb3af00adb22c6bb";
            gy = "08b3f481e3aaa0f1a09e30ed741d8ae4fcf5e095d5d00af600db18cb2c04b3edd03cc744a2888ae40caa232946c5e7e1";
            break;
        default:
            mpz_set_str(p, bls_p, 16);
            mpz_set_str(order, bls_r, 16);
            mpz_set_str(cofac,
                        "5d543a95414e7f1091d50792876a202cd91de4547085abaa68a205b2e5a7ddfa628f1cb4d9e82ef2"
                        "1537e293a6691ae1616ec6e786f0c70cf1c38e31c7238e5",
                        16);
            // Must be set before the first call to set, which uses it to decide how an element is
            // laid out.
            extension = true;
            b = "4";
            // With b this gives the coefficient 4 + 4i.
            b1 = "4";
            gx = "024aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b647ae3d1770bac0326a805bbefd48056c8c121bdb8";
            gx1 = "13e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f5049334cf11213945d57e5ac7d055d042b7e";
            gy = "0ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a76d429a695160d12c923ac9cc3baca289e193548608b82801";
            gy1 = "0606c4a02ea734cc32acd2b02bc28b99cb3e287e85a763af267492ab572e99ab3f370d275cec1da1aaa9075ff05f79be";
            break;
        }
        vek::field_init_mont_fp(&F, p);
        coord = &F;
        if (extension) {
            vek::field_init_fi(&Fi, &F);
            coord = &Fi;
        }
        vek::element ea, eb;
        vek::element_init(&ea, coord);
        vek::element_init(&eb, coord);
        set(&ea, a, "0");
        set(&eb, b, b1 ? b1 : "0");
        vek::curve_init_cc_ab(&E, &ea, &eb);
        // The coefficients are temporaries, so E must not depend on ea and eb beyond this point.
        vek::element_clear(&ea);
        vek::element_clear(&eb);
        vek::field_init_curve_group(&G, &E, order, cofac);
        vek::element_init(&gen, &G);
        vek::point *g = static_cast<vek::point *>(gen.data);
        // Marks the point as finite; its coordinates are then written straight into the element's
        // data.
        g->inf_flag = 0;
        set(&g->x, gx, gx1 ? gx1 : "0");
        set(&g->y, gy, gy1 ? gy1 : "0");
    }
    ~group() {
        vek::element_clear(&gen);
        vek::field_clear(&G);
        E.curve_clear(&E);
        // Fi is built over F, so it goes first, and only if it was made.
        if (extension) vek::field_clear(&Fi);
        vek::field_clear(&F);
        mpz_clears(p, order, cofac, nullptr);
    }
    // A copy would keep coord aimed at the source object, and both destructors would clear the
    // same integers.
    group(const group &) = delete;
    group &operator=(const group &) = delete;

    // e = v0 (+ v1 i over F_p(i)); values in hex, "-3" in decimal.
    void set(vek::element *e, const char *v0, const char *v1) {
        mpz_t z;
        mpz_init(z);
        // Over a prime field only parts[0] is used, and v1 is ignored.
        vek::element *parts[2] = {e, e};
        if (extension) {
            auto *d = static_cast<vek::fq_element_data *>(e->data);
            parts[0] = &d->x;
            parts[1] = &d->y;
        }
        const char *values[2] = {v0, v1};
        for (int i = 0; i < (extension ? 2 : 1); i++) {
            if (values[i][0] == '-')
                mpz_set_str(z, values[i], 10);
            else
                mpz_set_str(z, values[i], 16);
            // Goes through the component's own field: for G2 that is the field of x or y, not that
            // of e.
            parts[i]->field->set_mpz(parts[i], z);
        }
        mpz_clear(z);
    }
};

}  // namespace stdcurves
