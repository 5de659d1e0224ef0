// Standard encodings of the pairing record's groups: the vectors' multiples
// in both forms, the vectors' invalid encodings, every decode reason for
// every form, round trips for every group of the three records, and the
// fast subgroup tests against [r]P = O.
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pairing_testing.h"
#include "vek/curve.h"
#include "vek/decode.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/pairing.h"

namespace {

using namespace vek;
using namespace pairing_testing;

// Views an element's data as a curve point, which holds for G1 and G2 elements but not for GT or
// Zr. The tests use it to read inf_flag and to call the curve's own functions beneath the group.
point *pt(element *e) { return static_cast<point *>(e->data); }

// k*G1 and k*G2 of BLS12-381 in both forms, and back.
TEST(PairingEncoding, Bls12_381Multiples) {
    pairing *p = bls();
    for (const auto &c : vectors()["bls12_381"]["multiples"]) {
        Z k(c["k"].get<std::string>());
        Elt g1(p->G1), g2(p->G2), d(p->G1), d2(p->G2);
        pairing_g1_generator(&g1.e, p);
        pairing_g2_generator(&g2.e, p);
        // The groups are written multiplicatively, so pow_mpz computes k*G; it runs in place on
        // the generator set just above.
        p->G1->pow_mpz(&g1.e, &g1.e, k.z);
        p->G2->pow_mpz(&g2.e, &g2.e, k.z);
        EXPECT_EQ(enc_hex(&g1.e, 1), c["G1c"]) << "k = " << c["k"];
        EXPECT_EQ(enc_hex(&g1.e, 0), c["G1u"]) << "k = " << c["k"];
        EXPECT_EQ(enc_hex(&g2.e, 1), c["G2c"]) << "k = " << c["k"];
        EXPECT_EQ(enc_hex(&g2.e, 0), c["G2u"]) << "k = " << c["k"];
        for (const char *form : {"G1c", "G1u"}) {
            // The expected string is decoded, not the bytes just produced, so the decoder is
            // checked against the vectors independently of the encoder.
            decode_ok(&d.e, c[form]);
            EXPECT_EQ(p->G1->cmp(&d.e, &g1.e), 0) << form << " k = " << c["k"];
        }
        for (const char *form : {"G2c", "G2u"}) {
            decode_ok(&d2.e, c[form]);
            EXPECT_EQ(p->G2->cmp(&d2.e, &g2.e), 0) << form << " k = " << c["k"];
        }
    }
}

// Every listed invalid encoding is refused, and the element is left at O.
TEST(PairingEncoding, VectorsInvalidEncodingsRejected) {
    pairing *p = bls();
    for (const auto &c : vectors()["bls12_381"]["invalid_encodings"]) {
        field *G = c["group"] == "G1" ? p->G1 : p->G2;
        Elt e(G);
        // A fresh Elt already holds the identity, so the element first gets the generator. Without
        // this the inf_flag check below would pass even if the decoder never touched the element.
        if (G == p->G1) pairing_g1_generator(&e.e, p);
        else pairing_g2_generator(&e.e, p);
        std::vector<unsigned char> b = from_hex(c["enc"]);
        // Only refusal is checked here, as a negative result; the exact codes are pinned by
        // DecodeReasons.
        EXPECT_LT(pairing_element_from_bytes(&e.e, b.data(), b.size()), 0) << c["why"];
        EXPECT_TRUE(pt(&e.e)->inf_flag) << c["why"];
    }
}

// --- Every reason for every form. ---

using bytes = std::vector<unsigned char>;

bytes cat(const bytes &a, const bytes &b) {
    bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// n bytes of z, big-endian.
bytes be(mpz_t z, size_t n) {
    bytes out(n, 0);
    size_t count = 0;
    bytes tmp(mpz_sizeinbase(z, 256) + 1);
    mpz_export(tmp.data(), &count, 1, 1, 1, 0, z);
    // mpz_export drops leading zero bytes, so the value is right-aligned into the zeroed buffer.
    // For z = 258 and n = 4, count is 2 and the result is 00 00 01 02. For z = 0, count is 0 and
    // the buffer stays all zeros.
    for (size_t i = 0; i < count && i < n; i++) out[n - count + i] = tmp[i];
    return out;
}

bytes be_ui(unsigned long v, size_t n) {
    Z z;
    mpz_set_ui(z.z, v);
    return be(z.z, n);
}

bytes generator_bytes(pairing *p, bool g2, int compressed) {
    Elt g(g2 ? p->G2 : p->G1);
    if (g2) pairing_g2_generator(&g.e, p);
    else pairing_g1_generator(&g.e, p);
    return encode(&g.e, compressed);
}

// A point of the curve outside the subgroup (the curve's own random point).
bytes outside_bytes(pairing *p, bool g2, int compressed) {
    // Needs a curve that has points outside the subgroup. BN254's G1 has prime order, so the loop
    // below would never end for it, and the table has no such row for that group.
    field *G = g2 ? p->G2 : p->G1;
    Elt e(G), t(G);
    curve *E = curve_of(G);
    // Draws again while r*P is O, which discards both O itself and points that happen to lie in
    // the subgroup. The product goes into t so that e keeps the point to be encoded.
    do {
        E->random(pt(&e.e));
        // The curve's own multiplication: the group's splits the scalar,
        // which is right only inside the subgroup.
        E->mul(pt(&t.e), p->r, pt(&e.e));
    } while (pt(&t.e)->inf_flag);
    return encode(&e.e, compressed);
}

// An element of the target field outside GT (random coefficients below p,
// big-endian; of order r with negligible probability).
bytes gt_outside(pairing *p) {
    field *Fp = curve_of(p->G1)->field;
    // L is the byte length of one base field coefficient, and the GT length divided by L gives the
    // number of coefficients: 576 / 48 = 12 for BLS12-381, 384 / 32 = 12 for BN254 and 64 / 32 = 2
    // for the supersingular record.
    const size_t L = (mpz_sizeinbase(Fp->order, 2) + 7) / 8;
    const size_t count = static_cast<size_t>(p->GT->fixed_length_in_bytes) / L;
    Elt c(Fp);
    Z z;
    bytes out;
    for (size_t i = 0; i < count; i++) {
        Fp->random(&c.e);
        Fp->to_mpz(z.z, &c.e);
        // Each coefficient is padded to L bytes and is below p, so the result passes the length
        // and range checks and can be refused only for its membership in GT.
        out = cat(out, be(z.z, L));
    }
    return out;
}

// One refused input. The group and the bytes are callables, so building the static table touches
// no pairing; they run inside the test body. The name becomes part of the test's name, so it must
// be unique and made of characters GoogleTest accepts.
struct Case {
    const char *name;
    std::function<field *()> group;
    std::function<bytes()> make;
    int expected;
    // Last and defaulted, so that rows for the multiplicatively written groups can leave it out.
    bool additive = false;  // Zr, whose identity is 0
};

class DecodeReasons : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeReasons, Refused) {
    const Case &c = GetParam();
    field *G = c.group();
    Elt e(G);
    // Starts from a random value so that the identity check at the end proves the decoder reset
    // the element.
    G->random(&e.e);
    bytes b = c.make();
    // Compares the exact code, so a row also fixes which check comes first when an input breaks
    // more than one rule.
    EXPECT_EQ(pairing_element_from_bytes(&e.e, b.data(), b.size()), c.expected) << hex(b);
    Elt one(G);
    G->set1(&one.e);
    // For the curve groups and GT, set1 gives the identity; for Zr it gives the number 1, so it is
    // replaced by 0.
    if (c.additive) G->set0(&one.e);
    EXPECT_EQ(G->cmp(&e.e, &one.e), 0) << "not left at the identity";
}

// Byte surgery on a valid encoding.
bytes with(bytes b, size_t i, unsigned char v) {
    // The vector is taken by value, so the caller's encoding is left unchanged. This replaces the
    // whole byte, flags and data bits alike.
    b[i] = v;
    return b;
}
bytes orr(bytes b, size_t i, unsigned char v) {
    // Unlike with(), this keeps the byte's other bits, so a flag can be added on top of a
    // coordinate's leading bits.
    b[i] |= v;
    return b;
}
// Encodes p itself, the smallest value that is not canonical. The flags must fall in bits that p
// leaves free: the 381-bit BLS12-381 prime leaves three in 48 bytes, so its top byte 0x1a with
// 0x80 becomes 0x9a.
bytes fp_at_p(pairing *p, size_t n, unsigned char flags) {
    bytes b = be(curve_of(p->G1)->field->order, n);
    b[0] |= flags;
    return b;
}
// Taken from G1 because its coordinates lie in the prime field itself, while the G2 coordinates
// lie in an extension of it.
mpz_ptr prime(pairing *p) { return curve_of(p->G1)->field->order; }

// Replaces bytes [at, at + n) by z.
bytes put(bytes b, size_t at, mpz_t z, size_t n) {
    bytes v = be(z, n);
    for (size_t i = 0; i < n; i++) b[at + i] = v[i];
    return b;
}

// y + 1 in an uncompressed encoding (y's last byte is the encoding's last).
bytes bump_last(bytes b) {
    // Flips the lowest bit, which moves the last coefficient by one: up if it was even, down if it
    // was odd. The x coordinate is untouched, so the curve equation is what fails.
    b.back() ^= 1;
    return b;
}

// These named getters keep the table rows short and still fetch the pairing only when a test runs.
field *bls_g1() { return bls()->G1; }
field *bls_g2() { return bls()->G2; }
field *bn_g1() { return bn()->G1; }
field *bn_g2() { return bn()->G2; }
field *ss_g1() { return ss()->G1; }

// A row has to get past the checks that come before the one it aims at. BlsG1XIsP therefore
// carries the 0x80 compression flag, so that x = p is the reason for refusal. Uncompressed BN254
// has no flag bits, so BnG1TopBitUncompressed expects NOT_CANONICAL: the extra bit makes x at
// least 2^255, above p.
const Case cases[] = {
    // BLS12-381 G1
    {"BlsG1Length47", bls_g1, [] { return bytes(47, 0); }, VEK_DECODE_LENGTH},
    {"BlsG1Empty", bls_g1, [] { return bytes(); }, VEK_DECODE_LENGTH},
    {"BlsG1Long", bls_g1, [] { return bytes(100000, 0); }, VEK_DECODE_LENGTH},
    {"BlsG1CompressionFlagOnUncompressed", bls_g1,
     [] { return orr(generator_bytes(bls(), false, 0), 0, 0x80); }, VEK_DECODE_FLAGS},
    {"BlsG1SignFlagOnUncompressed", bls_g1,
     [] { return orr(generator_bytes(bls(), false, 0), 0, 0x20); }, VEK_DECODE_FLAGS},
    {"BlsG1InfinityWithNonzeroUncompressed", bls_g1,
     [] { return orr(with(bytes(96, 0), 0, 0x40), 95, 1); },
     VEK_DECODE_FLAGS},
    {"BlsG1InfinityWithoutCompression48", bls_g1, [] { return with(bytes(48, 0), 0, 0x40); },
     VEK_DECODE_FLAGS},
    {"BlsG1XIsP", bls_g1, [] { return fp_at_p(bls(), 48, 0x80); }, VEK_DECODE_NOT_CANONICAL},
    {"BlsG1YAboveP", bls_g1,
     [] {
         bytes g = generator_bytes(bls(), false, 0);
         Z y;
         // The uncompressed form is x then y, 48 bytes each, so y starts at offset 48.
         mpz_import(y.z, 48, 1, 1, 1, 0, g.data() + 48);
         // y + p is the same residue as y, so a decoder that reduced it would find a valid point;
         // only a range check can refuse it. The sum is below 2p, under 2^382, and still fits in
         // 48 bytes.
         mpz_add(y.z, y.z, prime(bls()));
         return put(g, 48, y.z, 48);
     },
     VEK_DECODE_NOT_CANONICAL},
    {"BlsG1UncompressedOffCurve", bls_g1, [] { return bump_last(generator_bytes(bls(), false, 0)); },
     VEK_DECODE_NOT_ON_CURVE},
    {"BlsG1CompressedOutside", bls_g1, [] { return outside_bytes(bls(), false, 1); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    {"BlsG1UncompressedOutside", bls_g1, [] { return outside_bytes(bls(), false, 0); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    // BLS12-381 G2
    {"BlsG2Length191", bls_g2, [] { return bytes(191, 0); }, VEK_DECODE_LENGTH},
    {"BlsG2CompressionFlagClear", bls_g2,
     [] { return with(generator_bytes(bls(), true, 1), 0, generator_bytes(bls(), true, 1)[0] & 0x7f); },
     VEK_DECODE_FLAGS},
    {"BlsG2InfinityWithSign", bls_g2, [] { return with(bytes(96, 0), 0, 0xe0); }, VEK_DECODE_FLAGS},
    {"BlsG2InfinityWithNonzeroC0", bls_g2, [] { return orr(with(bytes(96, 0), 0, 0xc0), 95, 1); },
     VEK_DECODE_FLAGS},
    {"BlsG2XC1IsP", bls_g2,
     [] { return cat(fp_at_p(bls(), 48, 0x80), bytes(48, 0)); }, VEK_DECODE_NOT_CANONICAL},
    {"BlsG2XC0IsP", bls_g2,
     [] { return cat(with(bytes(48, 0), 0, 0x80), fp_at_p(bls(), 48, 0)); },
     VEK_DECODE_NOT_CANONICAL},
    {"BlsG2UncompressedOffCurve", bls_g2, [] { return bump_last(generator_bytes(bls(), true, 0)); },
     VEK_DECODE_NOT_ON_CURVE},
    {"BlsG2UncompressedOutside", bls_g2, [] { return outside_bytes(bls(), true, 0); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    {"BlsG2CompressedOutside", bls_g2, [] { return outside_bytes(bls(), true, 1); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    // BN254 G1
    {"BnG1Length65", bn_g1, [] { return bytes(65, 0); }, VEK_DECODE_LENGTH},
    {"BnG1InfinityWithSign", bn_g1, [] { return with(bytes(32, 0), 0, 0xc0); }, VEK_DECODE_FLAGS},
    {"BnG1InfinityWithNonzero", bn_g1, [] { return orr(with(bytes(32, 0), 0, 0x80), 31, 1); },
     VEK_DECODE_FLAGS},
    {"BnG1TopBitUncompressed", bn_g1, [] { return orr(generator_bytes(bn(), false, 0), 0, 0x80); },
     VEK_DECODE_NOT_CANONICAL},
    {"BnG1XIsP", bn_g1, [] { return fp_at_p(bn(), 32, 0); }, VEK_DECODE_NOT_CANONICAL},
    {"BnG1OneThree", bn_g1, [] { return cat(be_ui(1, 32), be_ui(3, 32)); }, VEK_DECODE_NOT_ON_CURVE},
    {"BnG1CompressedNoPoint", bn_g1,
     [] {
         // The least x >= 1 with x^3 + 3 a non-square.
         for (unsigned long x = 1;; x++) {
             Z t;
             mpz_set_ui(t.z, x * x * x + 3);
             // For a prime modulus a Jacobi symbol of -1 means no square root exists, so no y fits
             // this x. x = 1 is passed over, since 1 + 3 = 4 is a square. The small x leaves the
             // flag bits clear, which makes the bytes a well-formed compressed encoding.
             if (mpz_jacobi(t.z, prime(bn())) == -1) return be_ui(x, 32);
         }
     },
     VEK_DECODE_NOT_ON_CURVE},
    // BN254 G2
    {"BnG2Length127", bn_g2, [] { return bytes(127, 0); }, VEK_DECODE_LENGTH},
    {"BnG2InfinityWithSign", bn_g2, [] { return with(bytes(64, 0), 0, 0xc0); }, VEK_DECODE_FLAGS},
    {"BnG2XC0IsP", bn_g2, [] { return cat(bytes(32, 0), fp_at_p(bn(), 32, 0)); },
     VEK_DECODE_NOT_CANONICAL},
    {"BnG2OffCurve", bn_g2, [] { return bump_last(generator_bytes(bn(), true, 0)); },
     VEK_DECODE_NOT_ON_CURVE},
    {"BnG2UncompressedOutside", bn_g2, [] { return outside_bytes(bn(), true, 0); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    {"BnG2CompressedOutside", bn_g2, [] { return outside_bytes(bn(), true, 1); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    // Supersingular G1 (SEC1)
    {"SsG1Length", ss_g1, [] { return bytes(2, 0); }, VEK_DECODE_LENGTH},
    {"SsG1OneByteNotZero", ss_g1, [] { return bytes(1, 4); }, VEK_DECODE_FLAGS},
    {"SsG1HybridPrefix", ss_g1, [] { return with(generator_bytes(ss(), false, 0), 0, 0x06); },
     VEK_DECODE_FLAGS},
    {"SsG1CompressedPrefix04", ss_g1, [] { return with(generator_bytes(ss(), false, 1), 0, 0x04); },
     VEK_DECODE_FLAGS},
    {"SsG1XIsQ", ss_g1, [] { return cat(bytes(1, 2), fp_at_p(ss(), 32, 0)); },
     VEK_DECODE_NOT_CANONICAL},
    {"SsG1OffCurve", ss_g1, [] { return bump_last(generator_bytes(ss(), false, 0)); },
     VEK_DECODE_NOT_ON_CURVE},
    {"SsG1Outside", ss_g1, [] { return outside_bytes(ss(), false, 1); }, VEK_DECODE_NOT_IN_SUBGROUP},
    // GT
    {"BlsGtLength", [] { return bls()->GT; }, [] { return bytes(575, 0); }, VEK_DECODE_LENGTH},
    {"BlsGtCoefficientIsP", [] { return bls()->GT; },
     [] { return cat(bytes(11 * 48, 0), fp_at_p(bls(), 48, 0)); }, VEK_DECODE_NOT_CANONICAL},
    {"BlsGtZero", [] { return bls()->GT; }, [] { return bytes(576, 0); }, VEK_DECODE_NOT_IN_SUBGROUP},
    {"BlsGtOutside", [] { return bls()->GT; }, [] { return gt_outside(bls()); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    {"BnGtLength", [] { return bn()->GT; }, [] { return bytes(576, 0); }, VEK_DECODE_LENGTH},
    {"BnGtOutside", [] { return bn()->GT; }, [] { return gt_outside(bn()); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    {"SsGtCoefficientIsQ", [] { return ss()->GT; },
     [] { return cat(fp_at_p(ss(), 32, 0), be_ui(1, 32)); }, VEK_DECODE_NOT_CANONICAL},
    {"SsGtOutside", [] { return ss()->GT; }, [] { return gt_outside(ss()); },
     VEK_DECODE_NOT_IN_SUBGROUP},
    // Zr
    {"BlsZrLength", [] { return bls()->Zr; }, [] { return bytes(33, 0); }, VEK_DECODE_LENGTH, true},
    {"BlsZrIsR", [] { return bls()->Zr; }, [] { return be(bls()->r, 32); }, VEK_DECODE_NOT_CANONICAL, true},
    {"BnZrAllOnes", [] { return bn()->Zr; }, [] { return bytes(32, 0xff); }, VEK_DECODE_NOT_CANONICAL, true},
    {"SsZrLength", [] { return ss()->Zr; }, [] { return bytes(32, 0); }, VEK_DECODE_LENGTH, true},
};

INSTANTIATE_TEST_SUITE_P(Forms, DecodeReasons, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Round trips. ---

struct Group {
    const char *name;
    // A callable for the same reason as in Case: the pairing is fetched inside the test, not while
    // the parameters are being built.
    std::function<field *()> get;
};

class RoundTrip : public ::testing::TestWithParam<Group> {};

// Random elements and the identity, both forms, through the bytes and back;
// the length is the one the element reports.
TEST_P(RoundTrip, EveryForm) {
    field *G = GetParam().get();
    for (int i = 0; i < 4; i++) {
        Elt a(G), b(G);
        // For Zr this is the number 1, not the additive identity 0.
        if (i == 0) G->set1(&a.e);
        else G->random(&a.e);
        for (int compressed = 0; compressed < 2; compressed++) {
            bytes enc = encode(&a.e, compressed);
            EXPECT_EQ(static_cast<int>(enc.size()), pairing_element_length_in_bytes(&a.e, compressed));
            // Overwrites what the previous pass decoded; otherwise b could already equal a and the
            // comparison would prove nothing.
            G->random(&b.e);
            // On success the decoder returns the number of bytes it read, here the whole buffer.
            EXPECT_EQ(pairing_element_from_bytes(&b.e, enc.data(), enc.size()),
                      static_cast<int>(enc.size()))
                << GetParam().name << " " << hex(enc);
            EXPECT_EQ(G->cmp(&a.e, &b.e), 0) << GetParam().name << " " << hex(enc);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Groups, RoundTrip,
    ::testing::Values(Group{"BlsG1", [] { return bls()->G1; }}, Group{"BlsG2", [] { return bls()->G2; }},
                      Group{"BlsGT", [] { return bls()->GT; }}, Group{"BlsZr", [] { return bls()->Zr; }},
                      Group{"BnG1", [] { return bn()->G1; }}, Group{"BnG2", [] { return bn()->G2; }},
                      Group{"BnGT", [] { return bn()->GT; }}, Group{"BnZr", [] { return bn()->Zr; }},
                      Group{"SsG1", [] { return ss()->G1; }}, Group{"SsGT", [] { return ss()->GT; }},
                      Group{"SsZr", [] { return ss()->Zr; }}),
    [](const auto &info) { return std::string(info.param.name); });

// The identities' fixed forms, and the sign flag following y's root.
TEST(PairingEncoding, IdentityFormsAndSigns) {
    // None of these is assigned a value: the test relies on a new Elt holding its group's
    // identity.
    Elt o1(bls()->G1), o2(bn()->G1), o3(ss()->G1), o4(bn()->G2);
    // 0xc0 is the compression flag 0x80 with the infinity flag 0x40, and the uncompressed form
    // keeps just 0x40. BN254 marks O with 0x80 when compressed and with plain zeros when not, and
    // the supersingular group uses a single zero byte in both forms.
    EXPECT_EQ(enc_hex(&o1.e, 1), "c0" + std::string(94, '0'));
    EXPECT_EQ(enc_hex(&o1.e, 0), "40" + std::string(190, '0'));
    EXPECT_EQ(enc_hex(&o2.e, 0), std::string(128, '0'));
    EXPECT_EQ(enc_hex(&o2.e, 1), "80" + std::string(62, '0'));
    EXPECT_EQ(enc_hex(&o4.e, 0), std::string(256, '0'));
    EXPECT_EQ(enc_hex(&o3.e, 0), "00");
    EXPECT_EQ(enc_hex(&o3.e, 1), "00");
    // -P differs from P only in the sign flag.
    for (pairing *p : {bls(), bn()}) {
        for (field *G : {p->G1, p->G2}) {
            Elt a(G), b(G);
            G->random(&a.e);
            // Inversion in the group is point negation, which keeps x and negates y.
            G->invert(&b.e, &a.e);
            bytes x = encode(&a.e, 1), y = encode(&b.e, 1);
            unsigned char sign = p == bls() ? 0x20 : 0x40;
            // The XOR must be exactly the sign bit, so one of the two encodings has it set and the
            // other does not. Once the first bytes are made equal, the rest must match, because
            // both carry the same x.
            EXPECT_EQ(x[0] ^ y[0], sign);
            x[0] = y[0];
            EXPECT_EQ(x, y);
        }
    }
    // Zr: big-endian, so 1 ends in 01.
    Elt one(bls()->Zr);
    bls()->Zr->set1(&one.e);
    EXPECT_EQ(enc_hex(&one.e, 0), std::string(62, '0') + "01");
    // GT's 1: the first coefficient is 1.
    Elt g(bn()->GT);
    // Twelve coefficients of 32 bytes, each big-endian, with the constant one first: 64 hex digits
    // ending in 01, then 11 * 64 zeros.
    EXPECT_EQ(enc_hex(&g.e, 0), std::string(62, '0') + "01" + std::string(11 * 64, '0'));
}

// Whatever a decoder accepts is the encoding of what it decoded: a flipped
// bit in the flags, at either end or in between is refused, or gives a
// value whose own encoding is the same bytes (no second form of a value).
TEST(PairingEncoding, AcceptedMeansCanonical) {
    std::vector<std::pair<const char *, field *>> groups = {
        {"BlsG1", bls()->G1}, {"BlsG2", bls()->G2}, {"BlsGT", bls()->GT}, {"BlsZr", bls()->Zr},
        {"BnG1", bn()->G1},   {"BnG2", bn()->G2},   {"BnGT", bn()->GT},   {"BnZr", bn()->Zr},
        {"SsG1", ss()->G1},   {"SsGT", ss()->GT},   {"SsZr", ss()->Zr}};
    for (auto &[name, G] : groups) {
        for (int compressed = 0; compressed < 2; compressed++) {
            Elt a(G), b(G);
            G->random(&a.e);
            bytes enc = encode(&a.e, compressed);
            std::vector<size_t> bits;
            // Bit 0 is the top bit of the first byte, so these 16 cover the flags or the SEC1
            // prefix and the leading data bits.
            for (size_t i = 0; i < 16; i++) bits.push_back(i);
            for (size_t i = 0; i < 16; i++) bits.push_back(enc.size() * 8 - 1 - i);
            // Bit i * size lies in byte i * size / 8, so the seven positions fall at eighths of
            // the encoding: for 48 bytes, in bytes 6, 12 and so on up to 42.
            for (size_t i = 1; i < 8; i++) bits.push_back(i * enc.size());  // spread over the middle
            for (size_t bit : bits) {
                bytes m = enc;
                // Bit 10, for example, is in byte 1 under the mask 0x20.
                m[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
                int n = pairing_element_from_bytes(&b.e, m.data(), m.size());
                // A refusal is a valid outcome. Some flips are accepted: flipping the sign flag of
                // a compressed point gives -P, which must then encode to exactly the changed
                // bytes.
                if (n < 0) continue;
                EXPECT_EQ(n, static_cast<int>(m.size()));
                EXPECT_EQ(encode(&b.e, compressed), m) << name << " bit " << bit;
            }
        }
    }
}

// Every point of a tiny record: y^2 = x^3 + x over F_59, r = 5. Points of
// order 5 (and O) round-trip in both forms; the other points of the curve
// are refused as outside the subgroup; every x without a point is refused
// as off the curve.
TEST(PairingEncoding, TinySupersingularExhaustive) {
    mpz_t q, r;
    mpz_init_set_ui(q, 59);
    mpz_init_set_ui(r, 5);
    pairing p;
    // 59 is 3 mod 4, so this curve is supersingular with 59 + 1 = 60 points, and the subgroup of
    // order 5 has cofactor 12.
    pairing_init_supersingular(&p, q, r);
    {
        // The elements live in this inner block so that they are gone before pairing_clear
        // releases the record they refer to.
        field *G = p.G1;
        int inside = 0, outside = 0, none = 0;
        for (unsigned x = 0; x < 59; x++) {
            bool any = false;
            for (unsigned y = 0; y < 59; y++) {
                // Tries each affine pair. The largest value, 58^3 + 58 = 195170, is far from
                // overflowing an unsigned int.
                if ((y * y) % 59 != (x * x * x + x) % 59) continue;
                any = true;
                // The prime fits in one byte, so each coordinate takes one byte after the 0x04
                // prefix.
                bytes u = {0x04, static_cast<unsigned char>(x), static_cast<unsigned char>(y)};
                Elt e(G);
                int n = pairing_element_from_bytes(&e.e, u.data(), u.size());
                Elt t(G);
                point *P = pt(&t.e);
                // Builds the same point directly in t, without the decoder, so that the expected
                // answer does not depend on the code under test. A new Elt is O, so the infinity
                // flag has to be cleared before the coordinates count.
                P->inf_flag = 0;
                P->x.field->set_si(&P->x, x);
                P->y.field->set_si(&P->y, y);
                // The 0 selects the plain [r]P = O test. The point (0, 0), for instance, has order
                // 2 and falls outside.
                bool in = pairing_in_subgroup(&t.e, 0);
                if (in) {
                    inside++;
                    EXPECT_EQ(n, 3) << x << " " << y;
                    EXPECT_EQ(encode(&e.e, 0), u);
                    bytes c = encode(&e.e, 1);
                    // SEC1 puts the parity of y in the prefix: 0x02 for even, 0x03 for odd.
                    EXPECT_EQ(c[0], y % 2 ? 0x03 : 0x02);
                    Elt d(G);
                    EXPECT_EQ(pairing_element_from_bytes(&d.e, c.data(), c.size()), 2);
                    EXPECT_EQ(G->cmp(&d.e, &e.e), 0);
                } else {
                    outside++;
                    EXPECT_EQ(n, VEK_DECODE_NOT_IN_SUBGROUP) << x << " " << y;
                }
            }
            if (!any) {
                none++;
                // x = 1 is such a case: 1 + 1 = 2 is not a square modulo 59, so the bytes 02 01
                // must be refused.
                bytes c = {0x02, static_cast<unsigned char>(x)};
                Elt e(G);
                EXPECT_EQ(pairing_element_from_bytes(&e.e, c.data(), c.size()), VEK_DECODE_NOT_ON_CURVE);
            }
        }
        EXPECT_EQ(inside, 4);  // the curve has 60 points; 5 of order dividing 5, O among them
        // The 60 points less O, which has no coordinates and is not reached by the loops.
        EXPECT_EQ(inside + outside, 59);
        EXPECT_GT(none, 0);
    }
    pairing_clear(&p);
    mpz_clear(q);
    mpz_clear(r);
}

// The endomorphism tests agree with [r]P = O on subgroup points, on points
// of the whole curve, and on points of order dividing the cofactor.
TEST(PairingSubgroup, FastEqualsSlow) {
    struct {
        pairing *p;
        bool g2;
    } groups[] = {{bls(), false}, {bls(), true}, {bn(), false}, {bn(), true}};
    for (auto &g : groups) {
        field *G = g.g2 ? g.p->G2 : g.p->G1;
        curve *E = curve_of(G);
        int inside = 0;
        for (int i = 0; i < 6; i++) {
            Elt a(G);
            // Rounds 0 and 1 take subgroup points, 2 and 3 points of the whole curve, and 4 and 5
            // such points multiplied by r.
            if (i < 2) {
                G->random(&a.e);
            } else {
                E->random(pt(&a.e));
                // The curve's order is r times the cofactor, so multiplying by r leaves a point
                // whose order divides the cofactor. On BN254's G1 the cofactor is 1 and the result
                // is O, which counts as inside.
                if (i >= 4) E->mul(pt(&a.e), g.p->r, pt(&a.e));  // order divides the cofactor
            }
            int slow = pairing_in_subgroup(&a.e, 0);
            EXPECT_EQ(pairing_in_subgroup(&a.e, 1), slow) << (g.g2 ? "G2 " : "G1 ") << i;
            inside += slow;
        }
        // The two points drawn from the group must be inside. More may be: on BN254's G1 all six
        // are.
        EXPECT_GE(inside, 2);
    }
}

}  // namespace
