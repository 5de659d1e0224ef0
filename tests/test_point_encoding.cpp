// Compressed and x-only encodings of curve-group elements, over every
// point of y^2 = x^3 + x + 6 over F_19 and over F_19^2.
#include <gmp.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "curve_helpers.h"

#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"

namespace {

using namespace vek;

// Checks the byte encodings of curve points (x then y, compressed, x alone and SEC1) by writing
// points, reading them back, and comparing the counts, bytes and coordinates. On the small curves
// the tests walk whole groups and compare with plain integer arithmetic, so acceptance and refusal
// are both settled point by point; the large named curves are used for the identity O. Base field,
// curve, group and elements are built in that order and released in reverse, which the inner
// scopes, the fixture and the explicit resets enforce. Before a read, the target is usually given
// a value that differs from the expected result, so a reader that leaves it untouched is noticed.
point *pt(element *e) { return static_cast<point *>(e->data); }

// The whole group of y^2 = x^3 + x + 6 over `coords`, of `points` points.
struct Group {
    // The group record g is built over ec, so ec has to stay alive for as long as g and its
    // elements are in use.
    curve ec;
    field g;
    // The first number is the order of the group wanted, and its product with the cofactor is the
    // number of points on the curve, O included. Over F_19 both 18 * 1 and 9 * 2 describe this
    // curve; the second restricts the group to the subgroup of order 9.
    Group(field *coords, unsigned long points, unsigned long cofactor = 1) {
        element a, b;
        element_init(&a, coords);
        element_init(&b, coords);
        coords->set_si(&a, 1);
        coords->set_si(&b, 6);
        curve_init_cc_ab(&ec, &a, &b);
        element_clear(&a);
        element_clear(&b);
        mpz_t order, cofac;
        mpz_init_set_ui(order, points);
        mpz_init_set_ui(cofac, cofactor);
        field_init_curve_group(&g, &ec, order, cofac);
        mpz_clear(order);
        mpz_clear(cofac);
    }
    // Reverse of construction: the group goes before the curve it was built on. The coordinate
    // field belongs to the caller and must still be alive here.
    ~Group() {
        field_clear(&g);
        ec.curve_clear(&ec);
    }
};

// Gives each test the full group of 18 points over F_19, with cofactor 1, so every affine point of
// the curve is an element of it.
class F19Encoding : public ::testing::Test {
protected:
    field fp;
    // A pointer, because Group's constructor needs fp already initialised, and that happens only
    // in SetUp.
    Group *grp = nullptr;
    field *g = nullptr;

    void SetUp() override {
        mpz_t p;
        mpz_init_set_ui(p, 19);
        field_init_fp(&fp, p);
        mpz_clear(p);
        grp = new Group(&fp, 18);
        g = &grp->g;
    }
    void TearDown() override {
        delete grp;
        field_clear(&fp);
    }
    // Writes the coordinates directly, without a curve check, so the caller must pass a point of
    // the curve. The flag is cleared because the element may hold O, whose coordinates do not
    // count.
    void put(element *e, long x, long y) {
        point *p = pt(e);
        p->inf_flag = 0;
        fp.set_si(&p->x, x);
        fp.set_si(&p->y, y);
    }
    // Returns the coordinates as integers from 0 to 18. An O is recorded as a test failure, but
    // the stored coordinates are still returned.
    std::pair<long, long> get(element *e) {
        point *p = pt(e);
        EXPECT_FALSE(p->inf_flag);
        mpz_t z;
        mpz_init(z);
        fp.to_mpz(z, &p->x);
        long x = static_cast<long>(mpz_get_ui(z));
        fp.to_mpz(z, &p->y);
        long y = static_cast<long>(mpz_get_ui(z));
        mpz_clear(z);
        return {x, y};
    }
};

using XY = std::pair<long, long>;

TEST_F(F19Encoding, EveryPointRoundTrips) {
    element e, d;
    element_init(&e, g);
    element_init(&d, g);
    int points = 0;
    for (long x = 0; x < 19; ++x) {
        for (long y = 0; y < 19; ++y) {
            // The difference may be negative, but the C++ remainder is zero exactly when 19
            // divides it, so the sign does no harm. For x = 6 the right side is 228 = 12 * 19,
            // which leaves y = 0 as the one root.
            if ((y * y - (x * x * x + x + 6)) % 19 != 0) continue;
            ++points;
            put(&e, x, y);
            // The filler shows how far a writer goes: the third byte must survive the two-byte
            // form.
            unsigned char buf[3] = {0xee, 0xee, 0xee};
            EXPECT_EQ(element_length_in_bytes_compressed(&e), 2);
            ASSERT_EQ(element_to_bytes_compressed(buf, &e), 2);
            EXPECT_EQ(buf[0], x);
            // y and 19 - y have opposite parity because 19 is odd, so one bit tells the roots
            // apart: 5 gives 1 and 14 gives 0.
            EXPECT_EQ(buf[1], y % 2) << "flag of (" << x << ", " << y << ")";
            EXPECT_EQ(buf[2], 0xee);
            // Resets the target to O, so that coordinates left from an earlier round cannot pass
            // for a successful read.
            g->set1(&d);
            ASSERT_EQ(element_from_bytes_compressed(&d, buf), 2);
            EXPECT_EQ(get(&d), XY(x, y)) << "compressed";

            EXPECT_EQ(element_length_in_bytes_x_only(&e), 1);
            ASSERT_EQ(element_to_bytes_x_only(buf, &e), 1);
            EXPECT_EQ(buf[0], x);
            // The second byte still holds the flag of the compressed form written above, so it
            // must be unchanged after a one-byte write.
            EXPECT_EQ(buf[1], y % 2) << "x-only wrote a second byte";
            g->set1(&d);
            ASSERT_EQ(element_from_bytes_x_only(&d, buf), 1);
            XY back = get(&d);
            // x alone fixes the point only up to sign, so either root is accepted. The outer
            // remainder maps the negative of y = 0 to 0 instead of 19.
            EXPECT_TRUE(back == XY(x, y) || back == XY(x, (19 - y) % 19))
                << "x-only (" << x << ", " << y << ") read (" << back.first
                << ", " << back.second << ")";
        }
    }
    // One point with y = 0 and two for each of eight other x make 17; O is the eighteenth element
    // of the group.
    EXPECT_EQ(points, 17);
    element_clear(&e);
    element_clear(&d);
}

// The sign rule of the prime field: +1 for odd, -1 for even nonzero values.
TEST_F(F19Encoding, KnownBytes) {
    element e;
    element_init(&e, g);
    const struct {
        long x, y;
        unsigned char bytes[2];
    } writes[] = {{0, 5, {0, 1}}, {0, 14, {0, 0}}, {6, 0, {6, 0}}};
    for (const auto &w : writes) {
        put(&e, w.x, w.y);
        unsigned char buf[2];
        ASSERT_EQ(element_to_bytes_compressed(buf, &e), 2);
        EXPECT_EQ(buf[0], w.bytes[0]) << w.x << ", " << w.y;
        EXPECT_EQ(buf[1], w.bytes[1]) << w.x << ", " << w.y;
    }
    // The flag 1 asks for the odd root, 0 for the even one; y = 0 has only
    // the flag 0. Other flags, x >= 19 and x with no point (x = 1: 8 is no
    // square mod 19) give O and the count 0.
    const struct {
        unsigned char bytes[2];
        bool ok;
        // The refusals cover three separate rules. 19 and 25 would stand for x = 0 and x = 6 if
        // they were reduced, which would give one point two encodings; 6 with flag 1 asks for an
        // odd root where the only root is 0; flags above 1 are refused even where x has a point.
        XY want;
    } reads[] = {{{0, 1}, true, {0, 5}},   {{0, 0}, true, {0, 14}}, {{6, 0}, true, {6, 0}},
                 {{0, 7}, false, {}},      {{0, 255}, false, {}},   {{0, 2}, false, {}},
                 {{6, 1}, false, {}},      {{19, 0}, false, {}},    {{25, 1}, false, {}},
                 {{255, 0}, false, {}},    {{1, 0}, false, {}},     {{1, 1}, false, {}}};
    for (const auto &r : reads) {
        // Starts from a finite point, so finding O after a refusal proves that the reader itself
        // set it.
        put(&e, 0, 5);
        std::string at = std::to_string(r.bytes[0]) + ", " + std::to_string(r.bytes[1]);
        if (r.ok) {
            ASSERT_EQ(element_from_bytes_compressed(&e, r.bytes), 2) << at;
            EXPECT_EQ(get(&e), r.want) << at;
        } else {
            EXPECT_EQ(element_from_bytes_compressed(&e, r.bytes), 0) << at;
            EXPECT_TRUE(pt(&e)->inf_flag) << at;
        }
    }
    // x-only: 25 = 6 + 19 is not canonical, 1 has no point.
    for (unsigned char x : {19, 25, 255, 1}) {
        put(&e, 0, 5);
        EXPECT_EQ(element_from_bytes_x_only(&e, &x), 0) << int(x);
        EXPECT_TRUE(pt(&e)->inf_flag) << int(x);
    }

    // x-only reads back the root that the field's sqrt gives for 6.
    element six, root;
    element_init(&six, &fp);
    element_init(&root, &fp);
    fp.set_si(&six, 6);
    fp.sqrt(&root, &six);
    mpz_t z;
    mpz_init(z);
    fp.to_mpz(z, &root);
    long y = static_cast<long>(mpz_get_ui(z));
    mpz_clear(z);
    ASSERT_TRUE(y == 5 || y == 14) << y;
    // Both points share the byte 0, so both must read back as the same root, which means one of
    // the two comes back negated.
    for (long w : {5L, 14L}) {
        put(&e, 0, w);
        unsigned char buf[1];
        ASSERT_EQ(element_to_bytes_x_only(buf, &e), 1);
        EXPECT_EQ(buf[0], 0);
        ASSERT_EQ(element_from_bytes_x_only(&e, buf), 1);
        EXPECT_EQ(get(&e), XY(0, y)) << "from (0, " << w << ")";
    }
    element_clear(&six);
    element_clear(&root);
    element_clear(&e);
}

// Over F_19(i) the flag follows the extension's sign (first nonzero half);
// the curve has 395 affine points, each compressed and read back exactly.
TEST(FiEncoding, EveryPointRoundTrips) {
    mpz_t p;
    mpz_init_set_ui(p, 19);
    field fp, fi;
    field_init_fp(&fp, p);
    mpz_clear(p);
    field_init_fi(&fi, &fp);
    {
        // 18 points over F_19 give the trace 19 + 1 - 18 = 2, so over F_19^2 the count is 361 + 1
        // - (2 * 2 - 2 * 19) = 396, O included.
        Group grp(&fi, 396);
        field *g = &grp.g;
        element e, d, x, rhs;
        element_init(&e, g);
        element_init(&d, g);
        element_init(&x, &fi);
        element_init(&rhs, &fi);
        // Points into x's own storage, so setting the two halves through it changes x.
        auto *xd = static_cast<fq_element_data *>(x.data);
        int points = 0;
        for (long u = 0; u < 19; ++u) {
            for (long v = 0; v < 19; ++v) {
                fp.set_si(&xd->x, u);
                fp.set_si(&xd->y, v);
                fi.square(&rhs, &x);
                fi.mul(&rhs, &rhs, &x);
                fi.add(&rhs, &rhs, &x);
                // e's y serves as scratch space for the constant 6 here; from_x then overwrites it
                // with the root.
                fi.set_si(&pt(&e)->y, 6);
                fi.add(&rhs, &rhs, &pt(&e)->y);
                if (!fi.is_sqr(&rhs)) continue;
                grp.ec.from_x(pt(&e), &x);
                // Squares the root into d's y, again as scratch, to make sure from_x delivered a
                // point of the curve before its encodings are judged.
                fi.square(&pt(&d)->y, &pt(&e)->y);
                ASSERT_EQ(fi.cmp(&pt(&d)->y, &rhs), 0)
                    << "from_x gave no root at x = (" << u << " " << v << ")";
                for (int s = 0; s < 2; ++s) {
                    // A point with y = 0 is its own negative, and a second pass would count it
                    // twice.
                    if (s == 1 && fi.is0(&pt(&e)->y)) break;
                    ++points;
                    std::string at = "x = (" + std::to_string(u) + " " +
                                     std::to_string(v) + "), sign " +
                                     std::to_string(s);
                    unsigned char buf[4] = {0xee, 0xee, 0xee, 0xee};
                    EXPECT_EQ(element_length_in_bytes_compressed(&e), 3);
                    ASSERT_EQ(element_to_bytes_compressed(buf, &e), 3);
                    EXPECT_EQ(buf[0], u);
                    EXPECT_EQ(buf[1], v);
                    EXPECT_EQ(buf[2], fi.sign(&pt(&e)->y) > 0 ? 1 : 0) << at;
                    EXPECT_EQ(buf[3], 0xee);
                    g->set1(&d);
                    ASSERT_EQ(element_from_bytes_compressed(&d, buf), 3);
                    EXPECT_EQ(g->cmp(&d, &e), 0) << "compressed " << at;

                    EXPECT_EQ(element_length_in_bytes_x_only(&e), 2);
                    ASSERT_EQ(element_to_bytes_x_only(buf, &e), 2);
                    g->set1(&d);
                    ASSERT_EQ(element_from_bytes_x_only(&d, buf), 2);
                    int same = g->cmp(&d, &e) == 0;
                    // Negates d to test for the other root as well, since x alone does not carry
                    // the sign.
                    g->neg(&d, &d);
                    int opposite = g->cmp(&d, &e) == 0;
                    EXPECT_TRUE(same || opposite) << "x-only " << at;
                    // Turns to the other point with the same x for the second pass.
                    g->neg(&e, &e);
                }
            }
        }
        // Three x have the single root y = 0, namely 6, 16 + 3i and 16 + 16i, and 196 others have
        // two: 3 + 2 * 196 = 395.
        EXPECT_EQ(points, 395);
        element_clear(&e);
        element_clear(&d);
        element_clear(&x);
        element_clear(&rhs);
    }
    field_clear(&fi);
    field_clear(&fp);
}

// Every input of the readers on the subgroup of order 9 (cofactor 2),
// against the integer model: exactly the encodings of the group's finite
// points are accepted and give those points; every other input gives O and
// the count 0.
TEST(CheckedDecoding, EveryShortInputOnTheSubgroupOfOrderNine) {
    curvetest::int_curve ref{19, 1, 6};
    std::map<std::pair<int, int>, curvetest::pt> full, compressed;
    std::map<int, long> x_only;  // x -> the number of roots
    for (const curvetest::pt &q : ref.points()) {
        // Keeps the finite points that 9 takes to O. The point (6, 0) has order 2 and drops out,
        // so its bytes must be refused below although it lies on the curve.
        if (q.inf || !ref.mul(9, q).inf) continue;
        // The keys are the bytes themselves, since a coordinate below 19 takes one byte: (4, 6) is
        // found under 4, 6 here and under 4, 0 in the compressed map.
        full[{int(q.x), int(q.y)}] = q;
        compressed[{int(q.x), int(q.y % 2)}] = q;
        x_only[int(q.x)]++;
    }
    // The subgroup has x = 3, 4, 10 and 12 with two roots each; O is its ninth element.
    ASSERT_EQ(full.size(), 8u);

    mpz_t p;
    mpz_init_set_ui(p, 19);
    field fp;
    field_init_fp(&fp, p);
    mpz_clear(p);
    {
        Group grp(&fp, 9, 2);
        field *g = &grp.g;
        curvetest::owned_element e(g);
        // (4, 6) lies in the subgroup, so each read starts from a valid finite point and O can
        // only come from the reader.
        auto start = [&] { curvetest::put(pt(e.get()), curvetest::affine(4, 6)); };
        int accepted = 0;
        for (int b0 = 0; b0 < 256; ++b0) {
            for (int b1 = 0; b1 < 256; ++b1) {
                const unsigned char in[2] = {static_cast<unsigned char>(b0),
                                             static_cast<unsigned char>(b1)};
                std::string at = std::to_string(b0) + ", " + std::to_string(b1);
                unsigned char out[2];
                start();
                auto f = full.find({b0, b1});
                if (f != full.end()) {
                    ++accepted;
                    ASSERT_EQ(g->from_bytes(e.get(), in), 2) << at;
                    EXPECT_EQ(curvetest::get(pt(e.get())), f->second) << at;
                    EXPECT_TRUE(element_is_valid(e.get())) << at;
                } else {
                    ASSERT_EQ(g->from_bytes(e.get(), in), 0) << at;
                    EXPECT_TRUE(pt(e.get())->inf_flag) << at;
                }

                start();
                auto c = compressed.find({b0, b1});
                if (c != compressed.end()) {
                    ++accepted;
                    ASSERT_EQ(element_from_bytes_compressed(e.get(), in), 2) << at;
                    EXPECT_EQ(curvetest::get(pt(e.get())), c->second) << at;
                    ASSERT_EQ(element_to_bytes_compressed(out, e.get()), 2);
                    // Writing the point again must return the input, so no second byte string is
                    // accepted for the same point.
                    EXPECT_TRUE(out[0] == in[0] && out[1] == in[1]) << at;
                } else {
                    ASSERT_EQ(element_from_bytes_compressed(e.get(), in), 0) << at;
                    EXPECT_TRUE(pt(e.get())->inf_flag) << at;
                }
            }
            // The one-byte form depends on b0 alone and therefore runs once per outer round.
            const unsigned char x = static_cast<unsigned char>(b0);
            start();
            if (x_only.count(b0)) {
                ++accepted;
                ASSERT_EQ(element_from_bytes_x_only(e.get(), &x), 1) << b0;
                curvetest::pt q = curvetest::get(pt(e.get()));
                // Either root will do, because a subgroup contains the negative of each of its
                // points.
                EXPECT_TRUE(full.count({int(q.x), int(q.y)})) << b0 << ": " << q;
                EXPECT_EQ(q.x, b0);
            } else {
                ASSERT_EQ(element_from_bytes_x_only(e.get(), &x), 0) << b0;
                EXPECT_TRUE(pt(e.get())->inf_flag) << b0;
            }
        }
        // 8 full encodings, 8 compressed ones and 4 values of x, so a reader that accepts too
        // little or too much changes the sum.
        EXPECT_EQ(accepted, 8 + 8 + 4);
    }
    field_clear(&fp);
}

// O has no form in a curve group's own encoding (x then y), in the
// compressed one or in x alone: each writer refuses it (0) and zeroes the
// buffer instead of writing the coordinates O happens to hold, which read
// back as a finite point. The zeros themselves read back, if at all, as
// the finite point whose encoding they are (x = 0), never as O.
TEST(IdentityEncoding, FormsWithoutOneRefuseIt) {
    using writer = int (*)(unsigned char *, element *);
    using reader = int (*)(element *, const unsigned char *);
    using length = int (*)(element *);
    struct form {
        const char *name;
        writer write;
        reader read;
        length len;
    };
    // The first form goes through the field record's own function pointers, so lambdas without
    // captures adapt it to the signatures of the other two.
    const form forms[] = {
        {"x then y", [](unsigned char *b, element *e) { return e->field->to_bytes(b, e); },
         [](element *e, const unsigned char *b) { return e->field->from_bytes(e, b); },
         [](element *e) { return e->field->fixed_length_in_bytes; }},
        {"compressed", element_to_bytes_compressed, element_from_bytes_compressed,
         element_length_in_bytes_compressed},
        {"x only", element_to_bytes_x_only, element_from_bytes_x_only, element_length_in_bytes_x_only},
    };

    field f19, p256, k1;
    mpz_t n19;
    mpz_init_set_ui(n19, 19);
    field_init_fp(&f19, n19);
    mpz_clear(n19);
    // Held by pointer so that it can be released by hand before f19, while both live in the same
    // function scope.
    auto small = std::make_unique<Group>(&f19, 18);
    curve_group_init_p256(&p256);
    curve_group_init_secp256k1(&k1);
    pairing bls, bn;
    pairing_init_bls12_381(&bls);
    pairing_init_bn254(&bn);
    const std::pair<const char *, field *> groups[] = {
        {"F_19 curve", &small->g}, {"P-256", &p256},  {"secp256k1", &k1},
        {"BLS12-381 G1", bls.G1}, {"BLS12-381 G2", bls.G2}, {"BN254 G1", bn.G1}, {"BN254 G2", bn.G2},
    };
    for (const auto &[gname, G] : groups) {
        for (const form &f : forms) {
            const std::string what = std::string(gname) + ", " + f.name;
            curvetest::owned_element e(G), d(G);
            // O with the stale coordinates of a point of the group.
            do G->random(e.get());
            while (pt(e.get())->inf_flag);
            G->set1(e.get());
            const int n = f.len(e.get());
            // The nonzero filler makes the zeros checked below proof that the writer cleared all n
            // bytes.
            std::vector<unsigned char> buf(static_cast<size_t>(n), 0xa5);
            EXPECT_EQ(f.write(buf.data(), e.get()), 0) << what;
            EXPECT_EQ(buf, std::vector<unsigned char>(static_cast<size_t>(n), 0)) << what;
            G->random(d.get());
            // Both outcomes occur on the F_19 curve: x then y reads (0, 0), which is not on the
            // curve because 0 is not 6, while the compressed zeros are the point (0, 14).
            if (f.read(d.get(), buf.data()) == 0) {
                EXPECT_TRUE(pt(d.get())->inf_flag) << what;
                continue;
            }
            EXPECT_FALSE(pt(d.get())->inf_flag) << what;
            EXPECT_TRUE(pt(d.get())->x.field->is0(&pt(d.get())->x)) << what;
            std::vector<unsigned char> again(static_cast<size_t>(n), 0xa5);
            // The point that was read is finite, so its writer must report the full length n and
            // reproduce the zeros, where O got the count 0.
            EXPECT_EQ(f.write(again.data(), d.get()), n) << what;
            EXPECT_EQ(again, buf) << what;
        }
    }
    pairing_clear(&bn);
    pairing_clear(&bls);
    field_clear(&k1);
    field_clear(&p256);
    // The group must go before the coordinate field it uses.
    small.reset();
    field_clear(&f19);
}

// On P-256 the 33 zero bytes are the compressed form of the finite point
// (0, y) with y^2 = b; O writes no such bytes, and SEC1 keeps its 0x00.
TEST(IdentityEncoding, P256ZerosAreThePointWithXZero) {
    field G;
    curve_group_init_p256(&G);
    {
        curvetest::owned_element e(&G), O(&G);
        // 33 bytes are 32 for x and one for the flag, and 65 leaves room for the longest SEC1
        // form, a prefix byte with both coordinates.
        unsigned char zeros[33] = {0}, buf[65];
        EXPECT_EQ(element_from_bytes_compressed(e.get(), zeros), 33);
        EXPECT_FALSE(pt(e.get())->inf_flag);
        EXPECT_TRUE(pt(e.get())->x.field->is0(&pt(e.get())->x));
        EXPECT_EQ(element_is_valid(e.get()), 1);
        G.set1(O.get());
        EXPECT_EQ(element_to_bytes_compressed(buf, O.get()), 0);
        EXPECT_EQ(element_to_bytes_sec1(buf, O.get(), 1), 1);
        EXPECT_EQ(buf[0], 0x00);
        // e still holds the finite point read from the zeros, so O here must come from the single
        // byte 0x00.
        EXPECT_EQ(element_from_bytes_sec1(e.get(), buf, 1), 1);
        EXPECT_TRUE(pt(e.get())->inf_flag);
    }
    field_clear(&G);
}

}  // namespace
