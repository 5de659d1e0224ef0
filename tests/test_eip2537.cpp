// EIP-2537's forms of BLS12-381's G1 and G2 against the ZCash form of the
// known multiples (the same coordinates, padded and c0 first), a table of
// refused inputs for the checked and the on-curve-only decoders, and the
// checked big-endian field-element decoder.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pairing_testing.h"
#include "vek/curve.h"
#include "vek/decode.h"
#include "vek/field.h"
#include "vek/pairing.h"

namespace {

using namespace vek;
using namespace pairing_testing;
using bytes = std::vector<unsigned char>;

point *pt(element *e) { return static_cast<point *>(e->data); }

// Written in place: growing a 16-byte vector by insert draws GCC 12's
// false -Wstringop-overread.
bytes pad(const unsigned char *b48) {
    bytes out(64, 0);
    std::copy(b48, b48 + 48, out.begin() + 16);
    return out;
}

// EIP-2537's bytes from the ZCash uncompressed form of a finite point:
// each 48-byte coordinate padded to 64, G2's c1 || c0 turned to c0 || c1;
// O (the infinity flag) all zeros.
bytes eip_from_zcash(const bytes &z) {
    if (z[0] & 0x40) return bytes(z.size() / 3 * 4, 0);
    bytes out;
    if (z.size() == 96) {
        for (int i : {0, 1}) {
            bytes c = pad(z.data() + 48 * i);
            out.insert(out.end(), c.begin(), c.end());
        }
    } else {
        for (int i : {1, 0, 3, 2}) {
            bytes c = pad(z.data() + 48 * i);
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}

bytes eip_encode(element *e) {
    bytes b(static_cast<size_t>(pairing_element_length_in_bytes_eip2537(e)));
    EXPECT_EQ(pairing_element_to_bytes_eip2537(b.data(), e), static_cast<int>(b.size()));
    return b;
}

bytes be(mpz_srcptr z, size_t n) {
    bytes out(n, 0);
    size_t count = 0;
    bytes tmp(mpz_sizeinbase(z, 256) + 1);
    mpz_export(tmp.data(), &count, 1, 1, 1, 0, z);
    for (size_t i = 0; i < count && i < n; i++) out[n - count + i] = tmp[i];
    return out;
}

mpz_srcptr prime() { return pairing_coordinate_field(bls(), 0)->order; }

// A point of the curve of G outside the subgroup: the least x = 1, 2, ...
// (c0 = x, c1 = 0 on G2's curve) with a point that [r] does not kill.
bytes outside(field *G) {
    Elt e(G);
    point *P = pt(&e.e);
    field *F = P->curve->field;
    Elt t(F), b(F);
    for (long x = 1;; x++) {
        F->set_si(&P->x, x);
        F->set_si(&b.e, 0);
        // y^2 = x^3 + b, b read off the generator: b = y^2 - x^3.
        Elt g(G);
        if (G == bls()->G1) pairing_g1_generator(&g.e, bls());
        else pairing_g2_generator(&g.e, bls());
        F->square(&b.e, &pt(&g.e)->x);
        F->mul(&b.e, &b.e, &pt(&g.e)->x);
        F->square(&t.e, &pt(&g.e)->y);
        F->sub(&b.e, &t.e, &b.e);
        F->square(&t.e, &P->x);
        F->mul(&t.e, &t.e, &P->x);
        F->add(&t.e, &t.e, &b.e);
        if (!F->is_sqr(&t.e)) continue;
        F->sqrt(&P->y, &t.e);
        P->inf_flag = 0;
        if (!pairing_in_subgroup(&e.e, 0)) return eip_encode(&e.e);
    }
}

bytes generator(field *G) {
    Elt g(G);
    if (G == bls()->G1) pairing_g1_generator(&g.e, bls());
    else pairing_g2_generator(&g.e, bls());
    return eip_encode(&g.e);
}

bytes with(bytes b, size_t at, unsigned char v) {
    b[at] = v;
    return b;
}

// b with the 64-byte coefficient at index i replaced by z (in 64 bytes).
bytes set_coeff(bytes b, size_t i, mpz_srcptr z) {
    bytes c = be(z, 64);
    std::copy(c.begin(), c.end(), b.begin() + static_cast<std::ptrdiff_t>(64 * i));
    return b;
}

// Each known multiple, and O, in both groups: encoded as the ZCash form
// says, and decoded back by both decoders.
TEST(Eip2537, KnownMultiplesMatchTheZcashCoordinates) {
    pairing *p = bls();
    for (const auto &c : vectors()["bls12_381"]["multiples"]) {
        Z k(c["k"].get<std::string>());
        for (bool g2 : {false, true}) {
            field *G = g2 ? p->G2 : p->G1;
            Elt g(G), d(G), u(G);
            if (g2) pairing_g2_generator(&g.e, p);
            else pairing_g1_generator(&g.e, p);
            G->pow_mpz(&g.e, &g.e, k.z);
            bytes want = eip_from_zcash(from_hex(c[g2 ? "G2u" : "G1u"]));
            EXPECT_EQ(hex(eip_encode(&g.e)), hex(want)) << "k = " << c["k"];
            ASSERT_EQ(pairing_element_from_bytes_eip2537(&d.e, want.data(), want.size()),
                      static_cast<int>(want.size()));
            EXPECT_EQ(G->cmp(&d.e, &g.e), 0);
            ASSERT_EQ(pairing_element_from_bytes_eip2537_unchecked_subgroup(&u.e, want.data(), want.size()),
                      static_cast<int>(want.size()));
            EXPECT_EQ(G->cmp(&u.e, &g.e), 0);
        }
    }
    for (field *G : {p->G1, p->G2}) {
        Elt o(G), d(G);
        G->random(&d.e);
        bytes b = eip_encode(&o.e);
        EXPECT_EQ(b, bytes(G == p->G1 ? 128 : 256, 0));
        EXPECT_EQ(pairing_element_from_bytes_eip2537(&d.e, b.data(), b.size()), static_cast<int>(b.size()));
        EXPECT_TRUE(pt(&d.e)->inf_flag);
    }
}

struct Refused {
    const char *name;
    bool g2;
    std::function<bytes(field *)> make;
    int checked;    // the checked decoder's answer
    int on_curve;   // the on-curve-only decoder's (the length read when accepted)
};

class Eip2537Refused : public ::testing::TestWithParam<Refused> {};

// Either decoder answers as the table says; a refusal leaves O.
TEST_P(Eip2537Refused, BothDecoders) {
    const Refused &c = GetParam();
    field *G = c.g2 ? bls()->G2 : bls()->G1;
    bytes b = c.make(G);
    for (bool subgroup : {true, false}) {
        Elt e(G), r(G);
        G->random(&e.e);
        int got = subgroup ? pairing_element_from_bytes_eip2537(&e.e, b.data(), b.size())
                           : pairing_element_from_bytes_eip2537_unchecked_subgroup(&e.e, b.data(), b.size());
        EXPECT_EQ(got, subgroup ? c.checked : c.on_curve) << (subgroup ? "checked " : "on curve only ") << hex(b);
        if (got < 0) {
            EXPECT_TRUE(pt(&e.e)->inf_flag);
        } else {
            // Accepted off the subgroup: on the curve, outside, and the
            // same bytes back.
            EXPECT_FALSE(pairing_in_subgroup(&e.e, 0));
            EXPECT_EQ(eip_encode(&e.e), b);
        }
    }
}

mpz_srcptr p_of(field *) { return prime(); }

const Refused refused_cases[] = {
    {"G1Empty", false, [](field *) { return bytes{}; }, VEK_DECODE_LENGTH, VEK_DECODE_LENGTH},
    {"G1Short", false, [](field *G) { bytes b = generator(G); b.pop_back(); return b; }, VEK_DECODE_LENGTH,
     VEK_DECODE_LENGTH},
    {"G1Long", false, [](field *G) { bytes b = generator(G); b.push_back(0); return b; }, VEK_DECODE_LENGTH,
     VEK_DECODE_LENGTH},
    {"G1ZcashLength", false, [](field *) { return bytes(96, 0); }, VEK_DECODE_LENGTH, VEK_DECODE_LENGTH},
    {"G1G2Length", false, [](field *) { return bytes(256, 0); }, VEK_DECODE_LENGTH, VEK_DECODE_LENGTH},
    {"G1PaddingFirstByte", false, [](field *G) { return with(generator(G), 0, 1); }, VEK_DECODE_PADDING,
     VEK_DECODE_PADDING},
    {"G1PaddingLastByteOfY", false, [](field *G) { return with(generator(G), 64 + 15, 0x80); },
     VEK_DECODE_PADDING, VEK_DECODE_PADDING},
    {"G1InfinityWithPadding", false, [](field *) { return with(bytes(128, 0), 3, 1); }, VEK_DECODE_PADDING,
     VEK_DECODE_PADDING},
    {"G1XIsP", false, [](field *G) { return set_coeff(generator(G), 0, p_of(G)); }, VEK_DECODE_NOT_CANONICAL,
     VEK_DECODE_NOT_CANONICAL},
    {"G1YIsPPlusY", false,
     [](field *G) {
         bytes b = generator(G);
         Z y;
         mpz_import(y.z, 64, 1, 1, 1, 0, b.data() + 64);
         mpz_add(y.z, y.z, p_of(G));
         return set_coeff(b, 1, y.z);
     },
     VEK_DECODE_NOT_CANONICAL, VEK_DECODE_NOT_CANONICAL},
    {"G1OffCurve", false, [](field *G) { bytes b = generator(G); b.back() ^= 1; return b; },
     VEK_DECODE_NOT_ON_CURVE, VEK_DECODE_NOT_ON_CURVE},
    {"G1ZeroOne", false, [](field *) { return with(bytes(128, 0), 127, 1); }, VEK_DECODE_NOT_ON_CURVE,
     VEK_DECODE_NOT_ON_CURVE},
    {"G1OutsideSubgroup", false, outside, VEK_DECODE_NOT_IN_SUBGROUP, 128},
    {"G2Short", true, [](field *) { return bytes(255, 0); }, VEK_DECODE_LENGTH, VEK_DECODE_LENGTH},
    {"G2G1Length", true, [](field *) { return bytes(128, 0); }, VEK_DECODE_LENGTH, VEK_DECODE_LENGTH},
    {"G2ZcashLength", true, [](field *) { return bytes(192, 0); }, VEK_DECODE_LENGTH, VEK_DECODE_LENGTH},
    {"G2PaddingOfXC1", true, [](field *G) { return with(generator(G), 64, 0xff); }, VEK_DECODE_PADDING,
     VEK_DECODE_PADDING},
    {"G2PaddingOfYC1", true, [](field *G) { return with(generator(G), 192 + 15, 1); }, VEK_DECODE_PADDING,
     VEK_DECODE_PADDING},
    {"G2XC0IsP", true, [](field *G) { return set_coeff(generator(G), 0, p_of(G)); }, VEK_DECODE_NOT_CANONICAL,
     VEK_DECODE_NOT_CANONICAL},
    {"G2YC1IsP", true, [](field *G) { return set_coeff(generator(G), 3, p_of(G)); }, VEK_DECODE_NOT_CANONICAL,
     VEK_DECODE_NOT_CANONICAL},
    // The ZCash order of the coefficients (c1 first) is another point, off
    // the curve.
    {"G2CoefficientsSwapped", true,
     [](field *G) {
         bytes b = generator(G), s = b;
         for (size_t i = 0; i < 64; i++) {
             std::swap(s[i], s[64 + i]);
             std::swap(s[128 + i], s[192 + i]);
         }
         return s;
     },
     VEK_DECODE_NOT_ON_CURVE, VEK_DECODE_NOT_ON_CURVE},
    {"G2OffCurve", true, [](field *G) { bytes b = generator(G); b.back() ^= 1; return b; },
     VEK_DECODE_NOT_ON_CURVE, VEK_DECODE_NOT_ON_CURVE},
    {"G2OutsideSubgroup", true, outside, VEK_DECODE_NOT_IN_SUBGROUP, 256},
};

INSTANTIATE_TEST_SUITE_P(Table, Eip2537Refused, ::testing::ValuesIn(refused_cases),
                         [](const ::testing::TestParamInfo<Refused> &i) { return std::string(i.param.name); });

// The ZCash form's on-curve-only decoder takes the point outside the
// subgroup that the checked one refuses, and nothing else it refuses.
TEST(UncheckedSubgroup, ZcashForms) {
    pairing *p = bls();
    for (field *G : {p->G1, p->G2}) {
        bytes eip = outside(G);
        Elt e(G), d(G);
        ASSERT_GT(pairing_element_from_bytes_eip2537_unchecked_subgroup(&e.e, eip.data(), eip.size()), 0);
        for (int compressed : {0, 1}) {
            bytes b = encode(&e.e, compressed);
            EXPECT_EQ(pairing_element_from_bytes(&d.e, b.data(), b.size()), VEK_DECODE_NOT_IN_SUBGROUP);
            EXPECT_EQ(pairing_element_from_bytes_unchecked_subgroup(&d.e, b.data(), b.size()),
                      static_cast<int>(b.size()));
            EXPECT_EQ(G->cmp(&d.e, &e.e), 0);
            b.back() ^= 1;
            if (!compressed)
                EXPECT_EQ(pairing_element_from_bytes_unchecked_subgroup(&d.e, b.data(), b.size()),
                          VEK_DECODE_NOT_ON_CURVE);
        }
        EXPECT_EQ(pairing_element_from_bytes_unchecked_subgroup(&d.e, eip.data(), 7), VEK_DECODE_LENGTH);
    }
}

// Field elements from big-endian bytes: accepted below p, refused at or
// above it, with nonzero padding or a wrong length; F_p^2 is c0 first.
TEST(CheckedFieldBytes, PrimeAndQuadratic) {
    field *fp = pairing_coordinate_field(bls(), 0);
    field *fp2 = pairing_coordinate_field(bls(), 1);
    mpz_srcptr p = fp->order;
    Z pm1, pp1, big;
    mpz_sub_ui(pm1.z, p, 1);
    mpz_add_ui(pp1.z, p, 1);
    mpz_setbit(big.z, 384);
    mpz_sub_ui(big.z, big.z, 1);
    struct Row {
        const char *name;
        bytes b;
        int width;
        int want;
    };
    const std::vector<Row> prime_rows = {
        {"zero", be(Z(0).z, 48), 48, 48},
        {"p - 1", be(pm1.z, 48), 48, 48},
        {"p - 1 padded", be(pm1.z, 64), 64, 64},
        {"p", be(p, 48), 48, VEK_DECODE_NOT_CANONICAL},
        {"p padded", be(p, 64), 64, VEK_DECODE_NOT_CANONICAL},
        {"p + 1", be(pp1.z, 48), 48, VEK_DECODE_NOT_CANONICAL},
        {"2^384 - 1", be(big.z, 48), 48, VEK_DECODE_NOT_CANONICAL},
        {"nonzero padding", with(be(Z(5).z, 64), 15, 1), 64, VEK_DECODE_PADDING},
        {"short", be(Z(5).z, 47), 48, VEK_DECODE_LENGTH},
        {"long", be(Z(5).z, 49), 48, VEK_DECODE_LENGTH},
        {"width below p's", be(Z(5).z, 47), 47, VEK_DECODE_LENGTH},
    };
    for (const Row &r : prime_rows) {
        Elt x(fp);
        fp->set_si(&x.e, 9);
        EXPECT_EQ(element_from_bytes_be_checked(&x.e, r.b.data(), r.b.size(), r.width), r.want) << r.name;
        if (r.want < 0) {
            EXPECT_TRUE(fp->is0(&x.e)) << r.name;
            continue;
        }
        bytes back(static_cast<size_t>(r.width));
        EXPECT_EQ(element_to_bytes_be(back.data(), &x.e, r.width), r.width);
        EXPECT_EQ(back, r.b) << r.name;
    }
    // c0 = 1, c1 = 2 reads as 1 + 2u; either coefficient at p is refused.
    Elt x(fp2), want(fp2), u(fp2);
    bytes one_two = be(Z(1).z, 64);
    bytes two = be(Z(2).z, 64);
    one_two.insert(one_two.end(), two.begin(), two.end());
    ASSERT_EQ(element_from_bytes_be_checked(&x.e, one_two.data(), one_two.size(), 64), 128);
    bytes own(static_cast<size_t>(fp2->fixed_length_in_bytes), 0);
    own[0] = 1;
    own[48] = 2;  // the field's own form: x then y, each little-endian
    fp2->from_bytes(&want.e, own.data());
    EXPECT_EQ(fp2->cmp(&x.e, &want.e), 0);
    bytes back(128);
    EXPECT_EQ(element_to_bytes_be(back.data(), &x.e, 64), 128);
    EXPECT_EQ(back, one_two);
    for (size_t at : {0u, 64u}) {
        bytes b = one_two;
        bytes c = be(p, 64);
        std::copy(c.begin(), c.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(element_from_bytes_be_checked(&x.e, b.data(), b.size(), 64), VEK_DECODE_NOT_CANONICAL) << at;
        EXPECT_TRUE(fp2->is0(&x.e));
    }
    EXPECT_EQ(element_from_bytes_be_checked(&x.e, one_two.data(), 64, 64), VEK_DECODE_LENGTH);
}

// Widths whose count degree * width does not fit the int returned (it gave
// INT_MIN), or that do not hold p, are refused with VEK_DECODE_LENGTH before
// a byte is read or written: the lengths claimed are far beyond the small
// buffer, which must stay as it was.
TEST(CheckedFieldBytes, WidthsBeyondTheReturnedIntAreRefused) {
    field *fp = pairing_coordinate_field(bls(), 0);
    field *fp2 = pairing_coordinate_field(bls(), 1);
    const size_t big = size_t(1) << 30;
    struct Row {
        const char *name;
        field *f;
        size_t len, width;
    };
    const Row rows[] = {
        {"F_p^2, width 2^30", fp2, 2 * big, big},
        {"F_p^2, width 2^31", fp2, 4 * big, 2 * big},
        {"F_p, width 2^31", fp, 2 * big, 2 * big},
        {"F_p^2, width INT_MAX", fp2, 2 * size_t(INT_MAX), size_t(INT_MAX)},
        {"F_p^2, width 2^63 (the count wraps to 0)", fp2, 0, size_t(1) << 63},
        {"F_p, width SIZE_MAX", fp, SIZE_MAX, SIZE_MAX},
        {"F_p, width 47", fp, 47, 47},
        {"F_p, width 0", fp, 0, 0},
    };
    for (const Row &r : rows) {
        bytes b(256, 0xab);
        const bytes before = b;
        Elt x(r.f);
        r.f->set_si(&x.e, 9);
        EXPECT_EQ(element_from_bytes_be_checked(&x.e, b.data(), r.len, r.width), VEK_DECODE_LENGTH) << r.name;
        EXPECT_TRUE(r.f->is0(&x.e)) << r.name;
        r.f->set_si(&x.e, 9);
        EXPECT_EQ(element_to_bytes_be(b.data(), &x.e, r.width), VEK_DECODE_LENGTH) << r.name;
        EXPECT_EQ(b, before) << r.name << ": written";
    }
}

}  // namespace
