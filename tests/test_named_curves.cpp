// The built-in groups P-256 and secp256k1 and their SEC1 encodings, checked
// against OpenSSL's libcrypto: domain parameters, the encodings of random
// points byte for byte in both directions, and the refused forms; SEC1 on a
// small curve against libcrypto for every short input.
#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "curve_helpers.h"
#include "fp_testing.h"
#include "vek/vek.h"

namespace {

using namespace vek;
using Bytes = std::vector<unsigned char>;
using fptest::Z;

// Valid only for elements of a curve group, whose data is a point; an element of a coordinate
// field must not be passed here.
point *pt(element *e) { return static_cast<point *>(e->data); }

// Comparisons below go through this text rather than the raw vectors, so a failure prints both
// encodings. Empty input gets a visible marker.
std::string hex(const Bytes &b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s.empty() ? "(empty)" : s;
}

// Goes through a hexadecimal string that libcrypto allocates, so it has to be released with
// OPENSSL_free and not with free.
void to_mpz(mpz_t z, const BIGNUM *bn) {
    char *h = BN_bn2hex(bn);
    mpz_set_str(z, h, 16);
    OPENSSL_free(h);
}

// A BIGNUM that frees itself, set from an mpz.
struct Bn {
    BIGNUM *v = BN_new();
    Bn() = default;
    explicit Bn(mpz_srcptr z) {
        // With a null buffer GMP allocates the string itself. BN_hex2bn then fills the BIGNUM that
        // v already holds rather than making a new one.
        char *h = mpz_get_str(nullptr, 16, z);
        BN_hex2bn(&v, h);
        // The string must go back to the allocator GMP is using, which a program may have
        // replaced, so the matching release function is fetched. It takes the block size, which is
        // the text plus its terminating zero.
        void (*release)(void *, size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(h, std::strlen(h) + 1);
    }
    ~Bn() { BN_free(v); }
    Bn(const Bn &) = delete;
    Bn &operator=(const Bn &) = delete;
};

// The same group on both sides: vek's G and libcrypto's group.
struct Both {
    // Owns both groups and the scratch context, hence no copying. Elements of G must be cleared
    // before this object is destroyed, since the destructor clears the field.
    field G;
    EC_GROUP *group;
    BN_CTX *ctx = BN_CTX_new();
    Both(void (*init)(field *), int nid) : group(EC_GROUP_new_by_curve_name(nid)) { init(&G); }
    ~Both() {
        field_clear(&G);
        EC_GROUP_free(group);
        BN_CTX_free(ctx);
    }
    Both(const Both &) = delete;
    Both &operator=(const Both &) = delete;

    Bytes ossl_encode(const EC_POINT *P, point_conversion_form_t form) {
        // The first call has no buffer and only returns the length needed; the second writes that
        // many bytes. O takes one byte, so the length cannot be fixed by the form alone.
        Bytes out(EC_POINT_point2oct(group, P, form, nullptr, 0, ctx));
        EC_POINT_point2oct(group, P, form, out.data(), out.size(), ctx);
        return out;
    }
    // 1 if libcrypto reads b as a point (into P, if given).
    int ossl_decode(const Bytes &b, EC_POINT *P = nullptr) {
        // Without a P the caller only wants the verdict, so a temporary point is made here and
        // freed below; a point passed in stays with the caller.
        EC_POINT *Q = P ? P : EC_POINT_new(group);
        int ok = EC_POINT_oct2point(group, Q, b.data(), b.size(), ctx);
        if (!P) EC_POINT_free(Q);
        return ok;
    }
};

Bytes sec1(element *e, int compressed) {
    // 65 bytes hold the longest form on these curves: a prefix and two 32-byte coordinates. A
    // result of zero or less becomes an empty vector, so an encoding failure shows up as a
    // mismatch or a wrong size.
    Bytes b(1 + 2 * 32);
    int n = element_to_bytes_sec1(b.data(), e, compressed);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
}

// Ties one curve's two constructors together: init builds it in vek, nid names it to libcrypto,
// and kind is what curve_group_kind_of must report.
struct NamedCase {
    const char *name;
    void (*init)(field *);
    int nid;
    int kind;
};

const NamedCase kNamed[] = {
    {"p256", curve_group_init_p256, NID_X9_62_prime256v1, CURVE_GROUP_P256},
    {"secp256k1", curve_group_init_secp256k1, NID_secp256k1, CURVE_GROUP_SECP256K1},
};

// Each built-in group under each multi-limb prime field implementation.
struct Param {
    // Points into kNamed, which has static storage and so outlives the parameterised tests.
    const NamedCase *curve;
    const char *fp;
};

class Named : public ::testing::TestWithParam<Param> {
protected:
    Both *both = nullptr;
    field *G = nullptr;
    gmp_randstate_t rs;

    void SetUp() override {
        // The choice of prime field implementation is global, so it is saved, switched only while
        // the group is built, and put back at once. Otherwise later tests in the process would
        // build their fields with this parameter's choice.
        fp_init_fn saved = option_fpinit;
        vek_tweak_use_fp(GetParam().fp);
        both = new Both(GetParam().curve->init, GetParam().curve->nid);
        option_fpinit = saved;
        G = &both->G;
        gmp_randinit_default(rs);
        // The fixed seed makes the sequence of scalars repeat from run to run, so a failing k can
        // be reproduced.
        gmp_randseed_ui(rs, 1256);
    }
    void TearDown() override {
        gmp_randclear(rs);
        // The elements made in the test bodies are already destroyed here, as they must be before
        // their group goes.
        delete both;
    }
};

// p, a, b, n, cofactor and generator equal libcrypto's; n G = O.
TEST_P(Named, DomainParametersAndGenerator) {
    EXPECT_EQ(curve_group_kind_of(G), GetParam().curve->kind);
    EXPECT_TRUE(field_is_curve_group(G));
    // Two 32-byte coordinates without a prefix; the SEC1 forms are 33 or 65 bytes and are written
    // by separate functions.
    EXPECT_EQ(G->fixed_length_in_bytes, 64);
    const curve_group_data *d = static_cast<const curve_group_data *>(G->data);
    curve *E = d->curve;
    field *F = E->field;

    Bn p, a, b;
    ASSERT_EQ(EC_GROUP_get_curve(both->group, p.v, a.v, b.v, both->ctx), 1);
    Z want, have;
    to_mpz(want, p.v);
    EXPECT_EQ(mpz_cmp(F->order, want), 0) << "p";
    // The coefficients are field elements, so they are turned into integers before the comparison.
    // That keeps the check independent of how the chosen implementation stores a residue.
    auto *cd = static_cast<cc_curve_data *>(E->data);
    to_mpz(want, a.v);
    F->to_mpz(have, &cd->a);
    EXPECT_EQ(mpz_cmp(have, want), 0) << "a";
    to_mpz(want, b.v);
    F->to_mpz(have, &cd->b);
    EXPECT_EQ(mpz_cmp(have, want), 0) << "b";
    to_mpz(want, EC_GROUP_get0_order(both->group));
    EXPECT_EQ(mpz_cmp(G->order, want), 0) << "n";
    to_mpz(want, EC_GROUP_get0_cofactor(both->group));
    EXPECT_EQ(mpz_cmp(d->cofac, want), 0) << "cofactor";

    curvetest::owned_element g(G), t(G);
    ASSERT_EQ(curve_group_generator(g.get()), 1);
    EXPECT_TRUE(element_is_valid(g.get()));
    Bn gx, gy;
    ASSERT_EQ(EC_POINT_get_affine_coordinates(both->group, EC_GROUP_get0_generator(both->group),
                                              gx.v, gy.v, both->ctx),
              1);
    to_mpz(want, gx.v);
    F->to_mpz(have, &pt(g.get())->x);
    EXPECT_EQ(mpz_cmp(have, want), 0) << "generator x";
    to_mpz(want, gy.v);
    F->to_mpz(have, &pt(g.get())->y);
    EXPECT_EQ(mpz_cmp(have, want), 0) << "generator y";
    // The slots use multiplicative names: pow_mpz on a curve group is scalar multiplication, and
    // the identity it must reach here is O.
    G->pow_mpz(t.get(), g.get(), G->order);
    EXPECT_TRUE(pt(t.get())->inf_flag) << "n G";
}

// k G for random k (and O): vek's SEC1 bytes equal libcrypto's in both forms,
// and each side reads the other's bytes back to the same point.
TEST_P(Named, Sec1MatchesLibcryptoOnRandomPoints) {
    curvetest::owned_element g(G), e(G), back(G);
    curve_group_generator(g.get());
    EC_POINT *P = EC_POINT_new(both->group);
    EC_POINT *Q = EC_POINT_new(both->group);
    Z k;
    for (int i = 0; i < 24; ++i) {
        // Two scalars are fixed. 0 gives O, whose encoding is one byte in both forms. n - 1 gives
        // -G, which shares x with G but has the other y, so the compressed prefix must tell the
        // two apart. The rest are drawn below n.
        if (i == 0) {
            mpz_set_ui(k, 0);
        } else if (i == 1) {
            mpz_sub_ui(k, G->order, 1);
        } else {
            mpz_urandomm(k, rs, G->order);
        }
        G->pow_mpz(e.get(), g.get(), k);
        Bn kb(k);
        // The scalar goes in the generator's place and the point and its scalar are null, so
        // libcrypto computes k G from its own generator.
        ASSERT_EQ(EC_POINT_mul(both->group, P, kb.v, nullptr, nullptr, both->ctx), 1);
        std::string at = "k = " + k.str(16);
        for (int compressed = 0; compressed < 2; ++compressed) {
            Bytes ours = sec1(e.get(), compressed);
            Bytes theirs = both->ossl_encode(
                P, compressed ? POINT_CONVERSION_COMPRESSED : POINT_CONVERSION_UNCOMPRESSED);
            EXPECT_EQ(hex(ours), hex(theirs)) << at << (compressed ? ", compressed" : "");

            // Starting from G rather than O means that a decoder which leaves the element
            // untouched is noticed, also when k = 0.
            curve_group_generator(back.get());
            ASSERT_EQ(element_from_bytes_sec1(back.get(), theirs.data(), theirs.size()),
                      static_cast<int>(theirs.size()))
                << at << " " << hex(theirs);
            EXPECT_EQ(G->cmp(back.get(), e.get()), 0) << at << " " << hex(theirs);
            ASSERT_EQ(both->ossl_decode(ours, Q), 1) << at << " " << hex(ours);
            EXPECT_EQ(EC_POINT_cmp(both->group, P, Q, both->ctx), 0) << at;
        }
    }
    EC_POINT_free(P);
    EC_POINT_free(Q);
}

// The refused forms, each with its reason; libcrypto refuses them too except
// the hybrid form (0x06/0x07), which SEC1 readers need not take and vek does
// not. The element is O after every refusal.
TEST_P(Named, Sec1RefusesInvalidForms) {
    curvetest::owned_element g(G), e(G);
    curve_group_generator(g.get());
    // The sizes are asserted before anything else because the slices below cut gu at offsets 1 and
    // 33 and read its byte 64.
    const Bytes gu = sec1(g.get(), 0), gc = sec1(g.get(), 1);
    ASSERT_EQ(gu.size(), 65u);
    ASSERT_EQ(gc.size(), 33u);
    field *F = static_cast<curve_group_data *>(G->data)->curve->field;

    // Big-endian 32 bytes of z.
    auto be32 = [](mpz_srcptr z) {
        Bytes b(32, 0);
        // mpz_export writes no leading zeros, so the bytes are placed at the right end of a zeroed
        // buffer: z = 5 has count 1 and lands at index 31. Zero is skipped, leaving 32 zero bytes.
        // z must be below 2^256, or the offset would go below the buffer's start.
        size_t count = (mpz_sizeinbase(z, 2) + 7) / 8;
        if (mpz_sgn(z)) mpz_export(b.data() + 32 - count, nullptr, 1, 1, 1, 0, z);
        return b;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    Z z, xnone;
    // An x with no point: x^3 + a x + b a non-square.
    {
        curvetest::owned_element x(F), r(F);
        // The loop has no bound because about half of all x give a non-square, so a small v is
        // soon found. The inner block releases x and r once xnone is set.
        for (unsigned long v = 1;; ++v) {
            F->set_si(x.get(), static_cast<long>(v));
            // Computes (x^2 + a) x + b, which is the curve's right-hand side; r is reused for
            // every step.
            F->square(r.get(), x.get());
            auto *cd = static_cast<cc_curve_data *>(static_cast<curve_group_data *>(G->data)->curve->data);
            F->add(r.get(), r.get(), &cd->a);
            F->mul(r.get(), r.get(), x.get());
            F->add(r.get(), r.get(), &cd->b);
            if (!F->is_sqr(r.get())) {
                mpz_set_ui(xnone, v);
                break;
            }
        }
    }
    const Bytes gx(gu.begin() + 1, gu.begin() + 33), gy(gu.begin() + 33, gu.end());
    Bytes gy1 = gy;
    // Index 31 is the low byte, as coordinates are big-endian. The result is still a canonical
    // number but differs from y by one, which the table expects to be off the curve.
    gy1[31] ^= 1;
    mpz_set(z, F->order);
    const Bytes p_bytes = be32(z);
    const Bytes ff(32, 0xff), zero(32, 0);
    Bytes hybrid = gu;
    // The low bit of y's last byte picks 0x06 or 0x07, so this is a well-formed hybrid encoding
    // and its refusal by vek is due to the prefix alone.
    hybrid[0] = static_cast<unsigned char>(0x06 | (gu[64] & 1));

    // The expected codes also fix the order of the checks. A wrong length is reported whatever the
    // prefix, a prefix that does not suit its length comes before the coordinates are looked at,
    // and a coordinate of p or more is reported before the curve equation is tried. In the row
    // with x = p and G's y, for instance, the answer is not canonical rather than not on the
    // curve.
    const struct {
        const char *what;
        Bytes bytes;
        int code;
        bool libcrypto_accepts;
    } rows[] = {
        {"empty", {}, VEK_DECODE_LENGTH, false},
        {"two zero bytes", {0x00, 0x00}, VEK_DECODE_LENGTH, false},
        {"compressed G and one more byte", cat({gc, {0x00}}), VEK_DECODE_LENGTH, false},
        {"compressed G less a byte", Bytes(gc.begin(), gc.end() - 1), VEK_DECODE_LENGTH, false},
        {"uncompressed G less its prefix", cat({gx, gy}), VEK_DECODE_LENGTH, false},
        {"uncompressed G and one more byte", cat({gu, {0x00}}), VEK_DECODE_LENGTH, false},
        {"single 0x01", {0x01}, VEK_DECODE_FLAGS, false},
        {"single 0x04", {0x04}, VEK_DECODE_FLAGS, false},
        {"33 bytes, prefix 0x04", cat({{0x04}, gx}), VEK_DECODE_FLAGS, false},
        {"33 bytes, prefix 0x00", cat({{0x00}, gx}), VEK_DECODE_FLAGS, false},
        {"33 bytes, prefix 0x01", cat({{0x01}, gx}), VEK_DECODE_FLAGS, false},
        {"33 bytes, prefix 0x05", cat({{0x05}, gx}), VEK_DECODE_FLAGS, false},
        {"65 bytes, prefix 0x02", cat({{0x02}, gx, gy}), VEK_DECODE_FLAGS, false},
        {"65 bytes, prefix 0x00", cat({{0x00}, gx, gy}), VEK_DECODE_FLAGS, false},
        {"hybrid G", hybrid, VEK_DECODE_FLAGS, true},
        {"compressed x = p", cat({{0x02}, p_bytes}), VEK_DECODE_NOT_CANONICAL, false},
        {"compressed x = 2^256 - 1", cat({{0x03}, ff}), VEK_DECODE_NOT_CANONICAL, false},
        {"uncompressed x = p", cat({{0x04}, p_bytes, gy}), VEK_DECODE_NOT_CANONICAL, false},
        {"uncompressed y = p", cat({{0x04}, gx, p_bytes}), VEK_DECODE_NOT_CANONICAL, false},
        {"uncompressed y = 2^256 - 1", cat({{0x04}, gx, ff}), VEK_DECODE_NOT_CANONICAL, false},
        {"uncompressed (0, 0)", cat({{0x04}, zero, zero}), VEK_DECODE_NOT_ON_CURVE, false},
        {"G with the last bit of y flipped", cat({{0x04}, gx, gy1}), VEK_DECODE_NOT_ON_CURVE,
         false},
        {"compressed x with no point", cat({{0x02}, be32(xnone)}), VEK_DECODE_NOT_ON_CURVE, false},
        {"compressed x with no point, odd", cat({{0x03}, be32(xnone)}), VEK_DECODE_NOT_ON_CURVE,
         false},
    };
    for (const auto &r : rows) {
        // The element is reset to G for every row, so finding O afterwards proves that this
        // refusal wrote it and not an earlier one.
        G->set(e.get(), g.get());
        EXPECT_EQ(element_from_bytes_sec1(e.get(), r.bytes.data(), r.bytes.size()), r.code)
            << r.what << ": " << hex(r.bytes) << " (" << vek_decode_reason(r.code) << ")";
        EXPECT_TRUE(pt(e.get())->inf_flag) << r.what;
        EXPECT_EQ(both->ossl_decode(r.bytes), r.libcrypto_accepts ? 1 : 0)
            << "libcrypto on " << r.what;
    }
    // The single 0x00 is O, for both.
    G->set(e.get(), g.get());
    const unsigned char o = 0x00;
    EXPECT_EQ(element_from_bytes_sec1(e.get(), &o, 1), 1);
    EXPECT_TRUE(pt(e.get())->inf_flag);
    EXPECT_EQ(both->ossl_decode(Bytes{0x00}), 1);
}

std::vector<Param> params() {
    std::vector<Param> out;
    // c must be a reference: its address is stored in the result, and a copy would be gone after
    // each turn of the loop. Two curves and four implementations make eight parameters.
    for (const NamedCase &c : kNamed)
        for (const char *fp : {"mont", "naive", "fast", "faster"}) out.push_back({&c, fp});
    return out;
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, Named, ::testing::ValuesIn(params()),
                         [](const auto &info) {
                             // Gives names such as p256_mont; googletest accepts only letters,
                             // digits and underscores here.
                             return std::string(info.param.curve->name) + "_" + info.param.fp;
                         });

// Two builds of P-256 in one process are independent, and field_clear
// releases each with its field and curve (the sanitizer build sees leaks).
TEST(NamedCurves, IndependentBuildsAndGenerators) {
    field A, B;
    curve_group_init_p256(&A);
    curve_group_init_secp256k1(&B);
    {
        // The inner block destroys both elements before their groups are cleared below.
        curvetest::owned_element a(&A), b(&B);
        ASSERT_EQ(curve_group_generator(a.get()), 1);
        ASSERT_EQ(curve_group_generator(b.get()), 1);
        // Compares addresses: each group's coordinates must belong to a field object of its own.
        EXPECT_NE(pt(a.get())->x.field, pt(b.get())->x.field);
        EXPECT_NE(mpz_cmp(A.order, B.order), 0);
    }
    field_clear(&B);
    field_clear(&A);
}

// y^2 = x^3 + x + 6 over F_19: the whole group of 18 points (cofactor 1),
// and the subgroup of order 9 (cofactor 2).
struct SmallGroup {
    // The group is built on sc.E, so sc has to outlive it. The destructor's body clears G first,
    // and only then is the member sc destroyed.
    curvetest::small_curve sc{19, 1, 6};
    field G;
    SmallGroup(unsigned long order, unsigned long cofac) {
        Z n(static_cast<long>(order)), h(static_cast<long>(cofac));
        field_init_curve_group(&G, &sc.E, n, h);
    }
    ~SmallGroup() { field_clear(&G); }
};

// Every SEC1 input of one or two bytes, and every three-byte input with a
// prefix below 9 or 0xff and coordinates below 24, read by vek and by
// libcrypto on the same curve of 18 points: both accept the same inputs
// (vek not the hybrid form) and read the same points.
TEST(Sec1Small, EveryShortInputAgreesWithLibcrypto) {
    SmallGroup sg(18, 1);
    BN_CTX *ctx = BN_CTX_new();
    Bn p, a, b;
    // Rebuilds the same curve for libcrypto from p = 19, a = 1 and b = 6.
    BN_set_word(p.v, 19);
    BN_set_word(a.v, 1);
    BN_set_word(b.v, 6);
    EC_GROUP *group = EC_GROUP_new_curve_GFp(p.v, a.v, b.v, ctx);
    ASSERT_NE(group, nullptr);
    EC_POINT *P = EC_POINT_new(group);
    Bn x, y;
    curvetest::owned_element e(&sg.G);

    std::vector<Bytes> inputs;
    for (int c = 0; c < 256; ++c) {
        inputs.push_back({static_cast<unsigned char>(c)});
        for (int u = 0; u < 256; ++u)
            inputs.push_back({static_cast<unsigned char>(c), static_cast<unsigned char>(u)});
    }
    // Values 19 to 23 are included because they are not canonical in F_19, so both decoders must
    // refuse them. The three-byte inputs number 10 * 24 * 24 = 5760.
    for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xff})
        for (int u = 0; u < 24; ++u)
            for (int v = 0; v < 24; ++v)
                inputs.push_back({static_cast<unsigned char>(c), static_cast<unsigned char>(u),
                                  static_cast<unsigned char>(v)});
    // Counting guards against both sides refusing too much together. The 17 finite points are
    // eight pairs with opposite y and the single point (6, 0), which is its own negative.
    int accepted = 0;
    for (const Bytes &in : inputs) {
        // (0, 5) is on the curve, since 25 = 6 mod 19. Setting it before each decode means that O
        // after a refusal has to come from the decoder.
        curvetest::put(pt(e.get()), curvetest::affine(0, 5));
        int r = element_from_bytes_sec1(e.get(), in.data(), in.size());
        int theirs = EC_POINT_oct2point(group, P, in.data(), in.size(), ctx);
        bool hybrid = in.size() == 3 && (in[0] == 6 || in[0] == 7);
        if (hybrid || theirs != 1) {
            EXPECT_LT(r, 0) << hex(in);
            EXPECT_TRUE(pt(e.get())->inf_flag) << hex(in);
            continue;
        }
        ++accepted;
        ASSERT_EQ(r, static_cast<int>(in.size())) << hex(in) << ": " << vek_decode_reason(r);
        curvetest::pt ours = curvetest::get(pt(e.get()));
        if (EC_POINT_is_at_infinity(group, P)) {
            EXPECT_TRUE(ours.inf) << hex(in);
        } else {
            ASSERT_EQ(EC_POINT_get_affine_coordinates(group, P, x.v, y.v, ctx), 1);
            EXPECT_EQ(ours, curvetest::affine(static_cast<long>(BN_get_word(x.v)),
                                              static_cast<long>(BN_get_word(y.v))))
                << hex(in);
        }
        Bytes again(3);
        // Two-byte inputs were compressed, so the same form is asked for; O gives one byte in
        // either form. Getting the input back shows that no accepted point has a second encoding
        // of the same form.
        again.resize(static_cast<size_t>(element_to_bytes_sec1(again.data(), e.get(), in.size() == 2)));
        EXPECT_EQ(hex(again), hex(in));
    }
    // O, 17 compressed forms of the 17 finite points, 17 uncompressed.
    EXPECT_EQ(accepted, 1 + 17 + 17);
    EC_POINT_free(P);
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
}

// With the cofactor 2 the points outside the subgroup of order 9 are
// refused as such; y = 0 has no odd root; the coordinate field F_19^2 has
// no SEC1 form.
TEST(Sec1Small, SubgroupParityAndOtherFields) {
    SmallGroup whole(18, 1), sub(9, 2);
    curvetest::owned_element e(&sub.G), w(&whole.G);
    // A positive expectation is the number of bytes read. Doubling (0, 5) shows where the third
    // row comes from: the slope is 1/10 = 2 mod 19, so x = 2 * 2 - 0 = 4 and y = 2 * (0 - 4) - 5 =
    // -13 = 6. In the row with x = 1 the right-hand side is 8, which is not a square.
    const struct {
        Bytes bytes;
        int whole, sub;
    } rows[] = {
        {{0x04, 0, 5}, 3, VEK_DECODE_NOT_IN_SUBGROUP},  // (0, 5), order 18
        {{0x03, 0}, 2, VEK_DECODE_NOT_IN_SUBGROUP},     // the same, compressed
        {{0x04, 4, 6}, 3, 3},                           // 2 (0, 5), order 9
        {{0x02, 4}, 2, 2},
        {{0x02, 6}, 2, VEK_DECODE_NOT_IN_SUBGROUP},     // (6, 0), order 2
        {{0x03, 6}, VEK_DECODE_NOT_ON_CURVE, VEK_DECODE_NOT_ON_CURVE},
        {{0x02, 1}, VEK_DECODE_NOT_ON_CURVE, VEK_DECODE_NOT_ON_CURVE},
        {{0x04, 19, 0}, VEK_DECODE_NOT_CANONICAL, VEK_DECODE_NOT_CANONICAL},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(element_from_bytes_sec1(w.get(), r.bytes.data(), r.bytes.size()), r.whole)
            << hex(r.bytes);
        EXPECT_EQ(element_from_bytes_sec1(e.get(), r.bytes.data(), r.bytes.size()), r.sub)
            << hex(r.bytes);
        if (r.sub < 0) EXPECT_TRUE(pt(e.get())->inf_flag) << hex(r.bytes);
    }

    // put stores coordinates without going through the decoder, so it can create the points that
    // element_is_valid has to reject.
    curvetest::put(pt(e.get()), curvetest::affine(0, 5));
    EXPECT_FALSE(element_is_valid(e.get())) << "order 18 in the subgroup of order 9";
    curvetest::put(pt(w.get()), curvetest::affine(0, 5));
    EXPECT_TRUE(element_is_valid(w.get()));
    curvetest::put(pt(w.get()), curvetest::affine(0, 6));
    EXPECT_FALSE(element_is_valid(w.get())) << "(0, 6) is off the curve";
    sub.G.set1(e.get());
    EXPECT_TRUE(element_is_valid(e.get())) << "O";
    curvetest::owned_element scalar(&whole.sc.F);
    EXPECT_FALSE(element_is_valid(scalar.get())) << "an element of F_19";
    whole.sc.F.set_si(scalar.get(), 7);
    const unsigned char o = 0x00;
    // The marker 0xee shows that nothing is written when the encoder returns 0.
    unsigned char out[3] = {0xee};
    EXPECT_EQ(element_to_bytes_sec1(out, scalar.get(), 0), 0);
    EXPECT_EQ(out[0], 0xee);
    // The single zero byte is O in a curve group, but here it is refused. Unlike a refusal on a
    // curve group, this one does not touch the element, because F_19 has no O to set.
    EXPECT_EQ(element_from_bytes_sec1(scalar.get(), &o, 1), VEK_DECODE_LENGTH);
    EXPECT_EQ(curvetest::to_long(scalar.get()), 7) << "left as it was";

    // F_19(i) coordinates: no SEC1 form, whatever the bytes.
    field fi;
    field_init_fi(&fi, &whole.sc.F);
    {
        curve E;
        curvetest::owned_element a(&fi), b(&fi);
        fi.set_si(a.get(), 1);
        fi.set_si(b.get(), 6);
        curve_init_cc_ab(&E, a.get(), b.get());
        // The order follows from the 18 points over F_19: the trace is 19 + 1 - 18 = 2, and over
        // F_19^2 the count is 361 + 1 - (2^2 - 2 * 19) = 396.
        Z n(396), one(1);
        field G2;
        field_init_curve_group(&G2, &E, n, one);
        {
            curvetest::owned_element q(&G2);
            // Five bytes is what a prefix and two coordinates of two bytes each would take, so the
            // refusal is not caused by a length that merely fails to fit.
            unsigned char buf[8] = {0x04, 0, 0, 0, 0};
            EXPECT_EQ(element_to_bytes_sec1(buf, q.get(), 1), 0);
            EXPECT_EQ(element_from_bytes_sec1(q.get(), buf, 5), VEK_DECODE_LENGTH);
        }
        // Teardown runs from the top down: the element q, the group, the curve, the coefficients a
        // and b, and last the field they all rest on.
        field_clear(&G2);
        E.curve_clear(&E);
    }
    field_clear(&fi);
}

// A group built on a caller's curve knows no generator until one is set.
TEST(Generators, SetOnAnyCurveGroup) {
    SmallGroup sg(9, 2);
    curvetest::owned_element g(&sg.G), h(&sg.G);
    // h starts as a finite point, so the O expected after the failed call must have been written
    // by it.
    curvetest::put(pt(h.get()), curvetest::affine(0, 5));
    EXPECT_EQ(curve_group_generator(h.get()), 0);
    EXPECT_TRUE(pt(h.get())->inf_flag);
    EXPECT_EQ(curve_group_set_generator(h.get()), 0) << "O is no generator";
    curvetest::put(pt(g.get()), curvetest::affine(4, 6));
    EXPECT_EQ(curve_group_set_generator(g.get()), 1);
    // g is changed after being registered; if the group had kept a pointer to it, h would come
    // back as (3, 6).
    curvetest::put(pt(g.get()), curvetest::affine(3, 6));
    EXPECT_EQ(curve_group_generator(h.get()), 1);
    EXPECT_EQ(curvetest::get(pt(h.get())), curvetest::affine(4, 6)) << "a copy was kept";
    EXPECT_EQ(curve_group_set_generator(g.get()), 1);
    EXPECT_EQ(curve_group_generator(h.get()), 1);
    EXPECT_EQ(curvetest::get(pt(h.get())), curvetest::affine(3, 6)) << "replaced";
}

TEST(DecodeReason, EveryCodeHasItsOwn) {
    const int codes[] = {VEK_DECODE_LENGTH, VEK_DECODE_FLAGS, VEK_DECODE_NOT_CANONICAL,
                         VEK_DECODE_NOT_ON_CURVE, VEK_DECODE_NOT_IN_SUBGROUP, VEK_DECODE_PADDING};
    // Each new text is compared with all earlier ones, so every pair of codes is checked once.
    std::vector<std::string> seen;
    for (int c : codes) {
        std::string r = vek_decode_reason(c);
        EXPECT_NE(r, "unknown") << c;
        for (const std::string &s : seen) EXPECT_NE(r, s) << c;
        seen.push_back(r);
    }
    EXPECT_STREQ(vek_decode_reason(VEK_DECODE_OK), "ok");
    // Decoders return positive byte counts on success, so 1 is not a reason; -7 is a negative
    // value outside the known codes.
    EXPECT_STREQ(vek_decode_reason(1), "unknown");
    EXPECT_STREQ(vek_decode_reason(-7), "unknown");
}

}  // namespace
