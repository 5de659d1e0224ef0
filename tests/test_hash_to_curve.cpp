// Hashing to curves against the RFC 9380 vectors: expand_message_xmd with
// short and long DSTs, and for every suite each vector's field elements u,
// its mapped points Q0/Q1 (or Q) and the final P. Beside them: the psi
// method of G2 against multiplication by h_eff, the points found lie on the
// curve and in the group, and groups or elements without a suite are refused.
#include <gmp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../internal/map_limbs.h"
#include "holders.h"
#include "std_groups.h"
#include "vek/curve.h"
#include "vek/fieldquadratic.h"
#include "vek/hash_to_curve.h"
#include "vek/pairing.h"

namespace {

using namespace vek;
using namespace vek_testing;
using json = nlohmann::json;

json load(const std::string &name) {
    std::ifstream in(std::string(VEK_TEST_DATA "/hash-to-curve/") + name);
    EXPECT_TRUE(in.good()) << name;
    return json::parse(in);
}

std::string hex_of(mpz_t z) {
    std::string s(mpz_sizeinbase(z, 16) + 2, '\0');
    mpz_get_str(s.data(), 16, z);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
}

// A coordinate as the vector files write it, without their zero padding:
// "x" for F_p, "x,y" for x + y*u in F_p(u).
std::string coord_str(element *e, bool extension) {
    auto one = [](element *c) {
        mpz_t z;
        mpz_init(z);
        c->field->to_mpz(z, c);
        std::string r = hex_of(z);
        mpz_clear(z);
        return r;
    };
    if (!extension) return one(e);
    auto *d = static_cast<fq_element_data *>(e->data);
    return one(&d->x) + "," + one(&d->y);
}

// "0x00ab,0x01" -> "ab,1".
std::string normal(const std::string &v) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t comma = v.find(',', start);
        std::string part = v.substr(start + 2, comma == std::string::npos ? std::string::npos : comma - start - 2);
        mpz_t z;
        mpz_init_set_str(z, part.c_str(), 16);
        if (!out.empty()) out += ",";
        out += hex_of(z);
        mpz_clear(z);
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

void expect_point(element *P, const json &want, bool extension, const std::string &what) {
    point *p = static_cast<point *>(P->data);
    ASSERT_FALSE(p->inf_flag) << what;
    EXPECT_EQ(coord_str(&p->x, extension), normal(want["x"])) << what << " x";
    EXPECT_EQ(coord_str(&p->y, extension), normal(want["y"])) << what << " y";
}

// On y^2 = x^3 + a*x + b.
bool on_curve(element *P) {
    point *p = static_cast<point *>(P->data);
    if (p->inf_flag) return true;
    field *F = p->x.field;
    auto *cd = static_cast<cc_curve_data *>(p->curve->data);
    Elt l(F), r(F);
    F->square(&l.e, &p->y);
    F->square(&r.e, &p->x);
    F->add(&r.e, &r.e, &cd->a);
    F->mul(&r.e, &r.e, &p->x);
    F->add(&r.e, &r.e, &cd->b);
    return F->cmp(&l.e, &r.e) == 0;
}

bool is_O(element *P) { return static_cast<point *>(P->data)->inf_flag != 0; }

// Through the curve's own multiplication: the named groups' pow_mpz splits
// the scalar by an endomorphism, which holds only inside the subgroup.
bool in_group(element *P) {
    Elt t(P->field);
    point *p = static_cast<point *>(P->data);
    p->curve->mul(static_cast<point *>(t.e.data), P->field->order, p);
    return is_O(&t.e);
}

TEST(ExpandMessageXmd, RfcVectorsShortAndLongDst) {
    for (const char *file : {"expand_message_xmd_SHA256_38.json", "expand_message_xmd_SHA256_256.json"}) {
        json d = load(file);
        std::string dst = d["DST"];
        for (const json &t : d["tests"]) {
            std::string msg = t["msg"];
            size_t len = std::stoul(t["len_in_bytes"].get<std::string>(), nullptr, 16);
            std::vector<unsigned char> out(len);
            ASSERT_EQ(expand_message_xmd_sha256(out.data(), len, msg.data(), msg.size(), dst.data(), dst.size()), 1);
            EXPECT_EQ(to_hex(out.data(), len), t["uniform_bytes"].get<std::string>()) << file << " msg '" << msg << "' len " << len;
        }
    }
}

TEST(ExpandMessageXmd, LengthLimits) {
    const char dst[] = "DST";
    std::vector<unsigned char> out(255 * 32 + 1);
    EXPECT_EQ(expand_message_xmd_sha256(out.data(), 255 * 32, "m", 1, dst, 3), 1);
    EXPECT_EQ(expand_message_xmd_sha256(out.data(), 255 * 32 + 1, "m", 1, dst, 3), 0);
    EXPECT_EQ(expand_message_xmd_sha256(out.data(), 0, "m", 1, dst, 3), 1);
    // A prefix of a longer output is the shorter output only when the
    // length is the same: the length enters the first block.
    std::vector<unsigned char> a(64), b(32);
    expand_message_xmd_sha256(a.data(), 64, "m", 1, dst, 3);
    expand_message_xmd_sha256(b.data(), 32, "m", 1, dst, 3);
    EXPECT_NE(to_hex(a.data(), 32), to_hex(b.data(), 32));
    // 255 bytes of DST are used as they are, 256 are hashed first.
    std::string d255(255, 'D'), d256(256, 'D');
    EXPECT_EQ(expand_message_xmd_sha256(a.data(), 32, "m", 1, d255.data(), d255.size()), 1);
    EXPECT_EQ(expand_message_xmd_sha256(b.data(), 32, "m", 1, d256.data(), d256.size()), 1);
    EXPECT_NE(to_hex(a.data(), 32), to_hex(b.data(), 32));
}

struct suite_case {
    const char *file;
    int kind;
};

class Suite : public ::testing::TestWithParam<suite_case> {};

TEST_P(Suite, RfcVectors) {
    json d = load(GetParam().file);
    stdgroups::group g(GetParam().kind);
    const bool ro = d["randomOracle"];
    const bool ext = g.extension;
    const std::string dst = d["dst"];
    const size_t count = ro ? 2 : 1;
    for (const json &v : d["vectors"]) {
        const std::string msg = v["msg"];
        const std::string what = std::string(GetParam().file) + " msg '" + msg.substr(0, 20) + "'";
        Elt u0(g.coords()), u1(g.coords());
        element u[2] = {u0.e, u1.e};
        ASSERT_EQ(hash_to_field(u, count, g.G, msg.data(), msg.size(), dst.data(), dst.size()), 1);
        for (size_t i = 0; i < count; i++)
            EXPECT_EQ(coord_str(&u[i], ext), normal(v["u"][i])) << what << " u" << i;

        Elt Q(g.G), P(g.G);
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(map_to_curve(&Q.e, &u[i]), 1);
            EXPECT_TRUE(on_curve(&Q.e)) << what;
            expect_point(&Q.e, ro ? v[i == 0 ? "Q0" : "Q1"] : v["Q"], ext, what + " Q" + std::to_string(i));
        }

        ASSERT_EQ((ro ? hash_to_curve : encode_to_curve)(&P.e, msg.data(), msg.size(), dst.data(), dst.size()), 1);
        expect_point(&P.e, v["P"], ext, what + " P");
        EXPECT_TRUE(on_curve(&P.e)) << what;
        EXPECT_TRUE(in_group(&P.e)) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rfc9380, Suite,
    ::testing::Values(suite_case{"P256_XMD_SHA-256_SSWU_RO_.json", CURVE_GROUP_P256},
                      suite_case{"P256_XMD_SHA-256_SSWU_NU_.json", CURVE_GROUP_P256},
                      suite_case{"secp256k1_XMD_SHA-256_SSWU_RO_.json", CURVE_GROUP_SECP256K1},
                      suite_case{"secp256k1_XMD_SHA-256_SSWU_NU_.json", CURVE_GROUP_SECP256K1},
                      suite_case{"BLS12381G1_XMD_SHA-256_SSWU_RO_.json", CURVE_GROUP_BLS12_381_G1},
                      suite_case{"BLS12381G1_XMD_SHA-256_SSWU_NU_.json", CURVE_GROUP_BLS12_381_G1},
                      suite_case{"BLS12381G2_XMD_SHA-256_SSWU_RO_.json", CURVE_GROUP_BLS12_381_G2},
                      suite_case{"BLS12381G2_XMD_SHA-256_SSWU_NU_.json", CURVE_GROUP_BLS12_381_G2}),
    [](const ::testing::TestParamInfo<suite_case> &info) {
        std::string n = info.param.file;
        n = n.substr(0, n.find(".json"));
        for (char &c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// The hashes of the pairing data (other DSTs, compressed ZCash encodings),
// computed by two other implementations.
TEST(HashToCurve, PairingDataInCompressedForm) {
    std::ifstream in(VEK_TEST_DATA "/pairing-curves/bls12_381_bn254.json");
    ASSERT_TRUE(in.good());
    json d = json::parse(in)["bls12_381"]["hash_to_curve"];
    stdgroups::group g1(CURVE_GROUP_BLS12_381_G1), g2(CURVE_GROUP_BLS12_381_G2);
    const std::string dst1 = d["dst_G1"], dst2 = d["dst_G2"];
    ASSERT_FALSE(d["cases"].empty());
    for (const json &c : d["cases"]) {
        std::vector<unsigned char> msg = from_hex(c["msg"]);
        Elt P(g1.G), Q(g2.G);
        ASSERT_EQ(hash_to_curve(&P.e, msg.data(), msg.size(), dst1.data(), dst1.size()), 1);
        ASSERT_EQ(hash_to_curve(&Q.e, msg.data(), msg.size(), dst2.data(), dst2.size()), 1);
        unsigned char b1[48], b2[96];
        ASSERT_EQ(pairing_element_to_bytes(b1, &P.e, 1), 48);
        ASSERT_EQ(pairing_element_to_bytes(b2, &Q.e, 1), 96);
        EXPECT_EQ(to_hex(b1, 48), c["G1"].get<std::string>()) << c["msg"];
        EXPECT_EQ(to_hex(b2, 96), c["G2"].get<std::string>()) << c["msg"];
    }
}

// The inputs where the map's formulas degenerate: u = 0 (Z^2 u^4 + Z u^2 = 0,
// the RFC's exceptional case), u = +-1, and u^2 = -1/Z where -1/Z is a
// square (every suite but G2). Each must still give a point of the curve,
// and of the group after clearing the cofactor.
TEST(MapToCurve, ExceptionalInputsLandOnTheCurve) {
    struct row {
        int kind;
        long z0, z1;  // the suite's Z = z0 + z1*u
    };
    const row rows[] = {{CURVE_GROUP_P256, -10, 0},
                        {CURVE_GROUP_SECP256K1, -11, 0},
                        {CURVE_GROUP_BLS12_381_G1, 11, 0},
                        {CURVE_GROUP_BLS12_381_G2, -2, -1}};
    for (const row &r : rows) {
        stdgroups::group g(r.kind);
        field *F = g.coords();
        Elt z(F), t(F);
        if (g.extension) {
            auto *d = static_cast<fq_element_data *>(z.e.data);
            d->x.field->set_si(&d->x, r.z0);
            d->y.field->set_si(&d->y, r.z1);
        } else {
            F->set_si(&z.e, r.z0);
        }
        std::vector<long> small = {0, 1, -1};
        std::vector<Elt *> inputs;
        Elt u0(F), u1(F), u2(F), u3(F);
        for (size_t i = 0; i < small.size(); i++) {
            Elt *u = i == 0 ? &u0 : i == 1 ? &u1 : &u2;
            F->set_si(&u->e, small[i]);
            inputs.push_back(u);
        }
        F->invert(&t.e, &z.e);
        F->neg(&t.e, &t.e);
        if (F->is_sqr(&t.e)) {
            F->sqrt(&u3.e, &t.e);
            inputs.push_back(&u3);
        }
        for (Elt *u : inputs) {
            Elt Q(g.G), P(g.G);
            ASSERT_EQ(map_to_curve(&Q.e, &u->e), 1);
            EXPECT_TRUE(on_curve(&Q.e)) << r.kind;
            ASSERT_EQ(clear_cofactor(&P.e, &Q.e), 1);
            EXPECT_TRUE(in_group(&P.e)) << r.kind;
        }
    }
}

// The psi method must equal h_eff * Q on points that are not in the group
// (the mapped points are not), and on O.
TEST(ClearCofactor, G2PsiMethodEqualsHeff) {
    stdgroups::group g(CURVE_GROUP_BLS12_381_G2);
    json d = load("suite_parameters.json");
    mpz_t h;
    mpz_init_set_str(h, d["suites"]["BLS12381G2_XMD:SHA-256_SSWU_RO_"]["h_eff"].get<std::string>().c_str() + 2, 16);
    for (int i = 0; i < 4; i++) {
        Elt u(g.coords()), Q(g.G), A(g.G), B(g.G);
        unsigned char msg = static_cast<unsigned char>(i);
        ASSERT_EQ(hash_to_field(&u.e, 1, g.G, &msg, 1, "psi", 3), 1);
        ASSERT_EQ(map_to_curve(&Q.e, &u.e), 1);
        EXPECT_FALSE(in_group(&Q.e));
        ASSERT_EQ(clear_cofactor(&A.e, &Q.e), 1);
        point *q = static_cast<point *>(Q.e.data);
        point *b = static_cast<point *>(B.e.data);
        q->curve->mul(b, h, q);
        EXPECT_EQ(g.G->cmp(&A.e, &B.e), 0) << i;
        // In place.
        ASSERT_EQ(clear_cofactor(&Q.e, &Q.e), 1);
        EXPECT_EQ(g.G->cmp(&Q.e, &B.e), 0) << i;
    }
    Elt O(g.G), R(g.G);
    ASSERT_EQ(clear_cofactor(&R.e, &O.e), 1);
    EXPECT_TRUE(is_O(&R.e));
    mpz_clear(h);
}

// Different DSTs, messages and lengths give different points in the group.
TEST(HashToCurve, DomainSeparation) {
    stdgroups::group g(CURVE_GROUP_BLS12_381_G1);
    Elt a(g.G), b(g.G), c(g.G);
    std::string long_dst(300, 'x');
    ASSERT_EQ(hash_to_curve(&a.e, "msg", 3, "DST-A", 5), 1);
    ASSERT_EQ(hash_to_curve(&b.e, "msg", 3, "DST-B", 5), 1);
    ASSERT_EQ(hash_to_curve(&c.e, "msg", 3, long_dst.data(), long_dst.size()), 1);
    EXPECT_NE(g.G->cmp(&a.e, &b.e), 0);
    EXPECT_NE(g.G->cmp(&a.e, &c.e), 0);
    EXPECT_TRUE(in_group(&c.e));
    ASSERT_EQ(encode_to_curve(&b.e, "msg", 3, "DST-A", 5), 1);
    EXPECT_NE(g.G->cmp(&a.e, &b.e), 0);
    ASSERT_EQ(hash_to_curve(&b.e, nullptr, 0, "DST-A", 5), 1);
    EXPECT_TRUE(in_group(&b.e));
}

// The limb path (what the functions run) against the slot version on every
// suite: hash and encode of many messages, map_to_curve of the messages'
// field elements and of the inputs where the formulas degenerate, and
// clear_cofactor of the mapped points, of O and in place.
TEST(LimbPath, EqualsTheSlotVersion) {
    struct row {
        int kind;
        long z0, z1;
    };
    const row rows[] = {{CURVE_GROUP_P256, -10, 0},
                        {CURVE_GROUP_SECP256K1, -11, 0},
                        {CURVE_GROUP_BLS12_381_G1, 11, 0},
                        {CURVE_GROUP_BLS12_381_G2, -2, -1}};
    for (const row &r : rows) {
        stdgroups::group g(r.kind);
        field *F = g.coords();
        const std::string what = "kind " + std::to_string(r.kind);
        {
            // The standard groups are served by the limb path, so that the
            // comparisons below are not of the slot version with itself.
            Elt u(F), P(g.G);
            element *us[1] = {&u.e};
            curve *E = static_cast<curve_group_data *>(g.G->data)->curve;
            EXPECT_EQ(h2c::limb_map(*h2c::suite_for_kind(r.kind), E, static_cast<point *>(P.e.data), us, 1, false), 1)
                << what;
        }
        auto both_ways = [&](const std::function<void(element *)> &op, const std::string &case_name) {
            Elt fast(g.G), slot(g.G);
            op(&fast.e);
            {
                h2c::slot_only_scope reference;
                op(&slot.e);
            }
            EXPECT_EQ(g.G->cmp(&fast.e, &slot.e), 0) << what << " " << case_name;
            EXPECT_TRUE(on_curve(&fast.e)) << what << " " << case_name;
        };
        for (int i = 0; i < 24; i++) {
            std::string msg(static_cast<size_t>(i * 7), static_cast<char>('a' + i));
            msg += std::to_string(i);
            const std::string name = "message " + std::to_string(i);
            both_ways([&](element *P) { ASSERT_EQ(hash_to_curve(P, msg.data(), msg.size(), "LIMB", 4), 1); },
                      "hash " + name);
            both_ways([&](element *P) { ASSERT_EQ(encode_to_curve(P, msg.data(), msg.size(), "LIMB", 4), 1); },
                      "encode " + name);
            Elt u(F), Q(g.G);
            ASSERT_EQ(hash_to_field(&u.e, 1, g.G, msg.data(), msg.size(), "LIMB", 4), 1);
            both_ways([&](element *P) { ASSERT_EQ(map_to_curve(P, &u.e), 1); }, "map " + name);
            {
                h2c::slot_only_scope reference;
                ASSERT_EQ(map_to_curve(&Q.e, &u.e), 1);
            }
            both_ways([&](element *P) { ASSERT_EQ(clear_cofactor(P, &Q.e), 1); }, "clear " + name);
            both_ways(
                [&](element *P) {
                    g.G->set(P, &Q.e);
                    ASSERT_EQ(clear_cofactor(P, P), 1);
                },
                "clear in place " + name);
        }
        // u = 0, 1, -1, Z and sqrt(-1/Z) where it exists.
        Elt z(F), t(F);
        if (g.extension) {
            auto *d = static_cast<fq_element_data *>(z.e.data);
            d->x.field->set_si(&d->x, r.z0);
            d->y.field->set_si(&d->y, r.z1);
        } else {
            F->set_si(&z.e, r.z0);
        }
        std::vector<Elt *> inputs;
        Elt u0(F), u1(F), u2(F), u3(F), u4(F);
        F->set_si(&u0.e, 0);
        F->set_si(&u1.e, 1);
        F->set_si(&u2.e, -1);
        F->set(&u3.e, &z.e);
        inputs = {&u0, &u1, &u2, &u3};
        F->invert(&t.e, &z.e);
        F->neg(&t.e, &t.e);
        if (F->is_sqr(&t.e)) {
            F->sqrt(&u4.e, &t.e);
            inputs.push_back(&u4);
        }
        for (size_t i = 0; i < inputs.size(); i++) {
            both_ways([&](element *P) { ASSERT_EQ(map_to_curve(P, &inputs[i]->e), 1); },
                      "exceptional map " + std::to_string(i));
            both_ways(
                [&](element *P) {
                    ASSERT_EQ(map_to_curve(P, &inputs[i]->e), 1);
                    ASSERT_EQ(clear_cofactor(P, P), 1);
                },
                "exceptional clear " + std::to_string(i));
        }
        // The sum of a point with itself, which no hash reaches: the limb
        // path's doubling on E' (selected by mask) against the curve's.
        {
            Elt u(F), Q(g.G), R(g.G), twice(g.G);
            ASSERT_EQ(hash_to_field(&u.e, 1, g.G, "twice", 5, "LIMB", 4), 1);
            h2c::slot_only_scope reference;
            ASSERT_EQ(map_to_curve(&Q.e, &u.e), 1);
            point *q = static_cast<point *>(Q.e.data);
            q->curve->add(q, q, q);
            ASSERT_EQ(clear_cofactor(&twice.e, &Q.e), 1);
            element *us[2] = {&u.e, &u.e};
            curve *E = static_cast<curve_group_data *>(g.G->data)->curve;
            ASSERT_EQ(h2c::limb_map(*h2c::suite_for_kind(r.kind), E, static_cast<point *>(R.e.data), us, 2, true), 1);
            EXPECT_EQ(g.G->cmp(&R.e, &twice.e), 0) << what << " u + u";
        }
        Elt O(g.G);
        both_ways([&](element *P) { ASSERT_EQ(clear_cofactor(P, &O.e), 1); }, "clear O");
        {
            Elt P(g.G);
            ASSERT_EQ(clear_cofactor(&P.e, &O.e), 1);
            EXPECT_TRUE(is_O(&P.e)) << what;
        }
    }
}

// Points of small order on the BLS12-381 curves (outside the groups), which
// no map reaches: their multiples by the clearing's scalars meet the
// addend, its negative and O, the cases the limb path's sums choose by mask.
TEST(LimbPath, ClearsPointsOfSmallOrder) {
    struct row {
        int kind;
        unsigned long order;
    };
    const row rows[] = {{CURVE_GROUP_BLS12_381_G1, 3},
                        {CURVE_GROUP_BLS12_381_G1, 11},
                        {CURVE_GROUP_BLS12_381_G2, 13},
                        {CURVE_GROUP_BLS12_381_G2, 23}};
    for (const row &r : rows) {
        stdgroups::group g(r.kind);
        auto *gd = static_cast<curve_group_data *>(g.G->data);
        curve *E = gd->curve;
        const std::string what = "kind " + std::to_string(r.kind) + ", order " + std::to_string(r.order);
        mpz_t n;
        mpz_init(n);
        mpz_mul(n, gd->cofac, g.G->order);
        ASSERT_TRUE(mpz_divisible_ui_p(n, r.order)) << what;
        while (mpz_divisible_ui_p(n, r.order)) mpz_divexact_ui(n, n, r.order);
        // n R has an order that is a power of the prime; its multiples by
        // the prime are taken until the next one would be O.
        Elt T(g.G), H(g.G), fast(g.G), slot(g.G);
        point *t = static_cast<point *>(T.e.data);
        Pt next(E), O(E);
        O.p.inf_flag = 1;
        mpz_t l;
        mpz_init_set_ui(l, r.order);
        for (int tries = 0; tries < 8 && (tries == 0 || t->inf_flag); tries++) {
            E->random(t);
            E->mul(t, n, t);
        }
        ASSERT_FALSE(t->inf_flag) << what;
        for (E->mul(&next.p, l, t); !next.p.inf_flag; E->mul(&next.p, l, t)) E->add(t, &next.p, &O.p);
        mpz_clear(l);
        mpz_clear(n);
        // T alone, and T plus a hashed point (every case mixed with a
        // component in the group).
        ASSERT_EQ(encode_to_curve(&H.e, "small order", 11, "LIMB", 4), 1);
        for (int with_hash = 0; with_hash < 2; with_hash++) {
            if (with_hash) E->add(t, t, static_cast<point *>(H.e.data));
            ASSERT_EQ(clear_cofactor(&fast.e, &T.e), 1);
            {
                h2c::slot_only_scope reference;
                ASSERT_EQ(clear_cofactor(&slot.e, &T.e), 1);
            }
            EXPECT_EQ(g.G->cmp(&fast.e, &slot.e), 0) << what << ", with hash " << with_hash;
            EXPECT_TRUE(on_curve(&fast.e)) << what;
        }
    }
}

// The RFC vectors through the slot version, which the limb path is held to.
TEST(SlotVersion, RfcVectorsOfEverySuite) {
    h2c::slot_only_scope reference;
    for (const char *file : {"P256_XMD_SHA-256_SSWU_RO_.json", "secp256k1_XMD_SHA-256_SSWU_NU_.json",
                             "BLS12381G1_XMD_SHA-256_SSWU_RO_.json", "BLS12381G2_XMD_SHA-256_SSWU_RO_.json"}) {
        json d = load(file);
        const std::string name = file;
        const int kind = name[0] == 'P'   ? CURVE_GROUP_P256
                         : name[0] == 's' ? CURVE_GROUP_SECP256K1
                         : name[9] == '1' ? CURVE_GROUP_BLS12_381_G1
                                          : CURVE_GROUP_BLS12_381_G2;
        stdgroups::group g(kind);
        const bool ro = d["randomOracle"];
        const std::string dst = d["dst"];
        for (const json &v : d["vectors"]) {
            const std::string msg = v["msg"];
            Elt P(g.G);
            ASSERT_EQ((ro ? hash_to_curve : encode_to_curve)(&P.e, msg.data(), msg.size(), dst.data(), dst.size()), 1);
            expect_point(&P.e, v["P"], g.extension, name + " msg '" + msg.substr(0, 20) + "'");
        }
    }
}

// A plain curve group, a non-group field, and elements of the wrong field
// are refused and the output is left at the identity.
TEST(HashToCurve, RefusesWhatHasNoSuite) {
    stdgroups::group g(CURVE_GROUP_BLS12_381_G1);
    static_cast<curve_group_data *>(g.G->data)->kind = CURVE_GROUP_BN254_G1;
    Elt P(g.G), u(g.coords());
    P.e.field->random(&P.e);
    EXPECT_EQ(hash_to_curve(&P.e, "m", 1, "D", 1), 0);
    EXPECT_TRUE(is_O(&P.e));
    EXPECT_EQ(hash_to_field(&u.e, 1, g.G, "m", 1, "D", 1), 0);

    // The kind says G2 but the coordinates are F_p: no suite applies.
    static_cast<curve_group_data *>(g.G->data)->kind = CURVE_GROUP_BLS12_381_G2;
    EXPECT_EQ(encode_to_curve(&P.e, "m", 1, "D", 1), 0);
    EXPECT_EQ(map_to_curve(&P.e, &u.e), 0);

    stdgroups::group g2(CURVE_GROUP_BLS12_381_G2), g1(CURVE_GROUP_BLS12_381_G1);
    Elt Q(g2.G), v(g1.coords());
    EXPECT_EQ(map_to_curve(&Q.e, &v.e), 0);
    EXPECT_TRUE(is_O(&Q.e));
    Elt R(g1.G);
    EXPECT_EQ(clear_cofactor(&Q.e, &R.e), 0);

    Elt x(g1.coords());
    x.e.field->set_si(&x.e, 5);
    EXPECT_EQ(hash_to_curve(&x.e, "m", 1, "D", 1), 0);
}

// Inputs RFC 9380 refuses (an empty DST, section 3.1) or that cannot be read
// (a null message with a length): every entry point returns 0, the hashes
// leave O, and nothing is read through the null pointer.
struct bad_input {
    const char *what;
    const void *msg;
    size_t len;
    const void *dst;
    size_t dst_len;
};

const bad_input bad_inputs[] = {
    {"null message of length 5", nullptr, 5, "DST", 3},
    {"null message of length 1 << 40", nullptr, size_t(1) << 40, "DST", 3},
    {"empty DST", "msg", 3, "", 0},
    {"null DST of length 0", "msg", 3, nullptr, 0},
    {"null DST of length 3", "msg", 3, nullptr, 3},
    {"null message and empty DST", nullptr, 0, "", 0},
};

TEST(ExpandMessageXmd, RefusesNullMessageAndEmptyDst) {
    unsigned char out[32] = {0};
    for (const bad_input &b : bad_inputs)
        EXPECT_EQ(expand_message_xmd_sha256(out, 32, b.msg, b.len, b.dst, b.dst_len), 0) << b.what;
    // A null message of length 0 is the empty message.
    unsigned char empty[32];
    ASSERT_EQ(expand_message_xmd_sha256(out, 32, nullptr, 0, "DST", 3), 1);
    ASSERT_EQ(expand_message_xmd_sha256(empty, 32, "", 0, "DST", 3), 1);
    EXPECT_EQ(to_hex(out, 32), to_hex(empty, 32));
}

TEST(HashToCurve, EverySuiteRefusesNullMessageAndEmptyDst) {
    for (int kind : {CURVE_GROUP_BLS12_381_G1, CURVE_GROUP_BLS12_381_G2, CURVE_GROUP_P256,
                     CURVE_GROUP_SECP256K1}) {
        stdgroups::group g(kind);
        for (const bad_input &b : bad_inputs) {
            const std::string what = std::string(b.what) + ", kind " + std::to_string(kind);
            for (auto fn : {hash_to_curve, encode_to_curve}) {
                Elt P(g.G);
                ASSERT_EQ(hash_to_curve(&P.e, "m", 1, "DST", 3), 1);
                ASSERT_FALSE(is_O(&P.e));
                EXPECT_EQ(fn(&P.e, b.msg, b.len, b.dst, b.dst_len), 0) << what;
                EXPECT_TRUE(is_O(&P.e)) << what;
            }
            Elt u(g.coords());
            EXPECT_EQ(hash_to_field(&u.e, 1, g.G, b.msg, b.len, b.dst, b.dst_len), 0) << what;
        }
    }
}

}  // namespace
