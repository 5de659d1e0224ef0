// The nodal cubic y^2 = x^3 + x^2: its group of nonsingular points against
// the multiplicative group of the field, exhaustively over F_19.
#include <gmp.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fp.h"

namespace {

using namespace vek;

// Checks the group law on y^2 = x^3 + x^2 by carrying it over to multiplication in the field,
// where plain integer arithmetic gives the expected result. sn_field_to_point takes a nonzero
// element to a point and sn_point_to_field takes it back, so adding points has to match
// multiplying elements, with O in the place of 1. The F_19 tests share a fixture that sets up a
// field and a curve for each test and turns library points into pairs of longs and back. The last
// test works over a larger prime and compares field elements instead.
constexpr long kP = 19;

// The remainder of a negative long is negative or zero in C++, hence the second step: -1 % 19 is
// -1, then 18.
long mod(long v) { return ((v % kP) + kP) % kP; }

// For n = 0 the result is 1, whose point is O, so n = 0 needs no special case in the tests of mul.
long power(long e, unsigned long n) {
    long r = 1;
    for (unsigned long i = 0; i < n; ++i) r = mod(r * e);
    return r;
}

// (x, y), or x = -1 for O.
using Pt = std::pair<long, long>;
// Coordinates read back from the field are 0..18, so this pair cannot be mistaken for an affine
// point.
const Pt kO{-1, -1};

std::string show(const Pt &p) {
    if (p == kO) return "O";
    return "(" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")";
}

class SingularF19 : public ::testing::Test {
protected:
    field fp;
    curve c;

    void SetUp() override {
        mpz_t p;
        mpz_init_set_ui(p, kP);
        field_init_fp(&fp, p);
        // The field has to stand without p from here on.
        mpz_clear(p);
        curve_init_singular_with_node(&c, &fp);
    }
    void TearDown() override {
        // The curve points at fp, so it goes before the field.
        c.curve_clear(&c);
        field_clear(&fp);
    }

    // The values compared with this are 0..18, so the test relies on to_mpz giving the reduced
    // residue, not the stored form.
    long val(element *e) {
        mpz_t z;
        mpz_init(z);
        fp.to_mpz(z, e);
        long v = static_cast<long>(mpz_get_ui(z));
        mpz_clear(z);
        return v;
    }
    Pt get(point *p) { return p->inf_flag ? kO : Pt{val(&p->x), val(&p->y)}; }
    void put(point *p, const Pt &v) {
        // For O the coordinates keep whatever they held before; the flag alone makes the point O.
        p->inf_flag = v == kO;
        if (v == kO) return;
        fp.set_si(&p->x, v.first);
        fp.set_si(&p->y, v.second);
    }
    // The image of e in the group, through the library's map.
    Pt to_point(long e) {
        element el;
        point p;
        element_init(&el, &fp);
        point_init(&p, &c);
        fp.set_si(&el, e);
        sn_field_to_point(&p, &el);
        Pt r = get(&p);
        point_clear(&p);
        element_clear(&el);
        return r;
    }
    // v must be O or a nonsingular point. The node (0, 0) lies on the cubic too but is outside the
    // group, so callers leave it out.
    long to_field(const Pt &v) {
        element el;
        point p;
        element_init(&el, &fp);
        point_init(&p, &c);
        put(&p, v);
        sn_point_to_field(&el, &p);
        long r = val(&el);
        point_clear(&p);
        element_clear(&el);
        return r;
    }
};

// True for the node (0, 0) as well, so a test for group membership needs its own check for that.
// kO fails it: y^2 is 1 but x^3 + x^2 is 0.
bool on_cubic(const Pt &p) {
    long x = p.first, y = p.second;
    return mod(y * y) == mod(x * x * x + x * x);
}

TEST_F(SingularF19, SlotsOfTheCurve) {
    EXPECT_EQ(c.field, &fp);
    EXPECT_EQ(c.neg, &cc_neg);
    EXPECT_EQ(c.mul, &cc_mul);
    EXPECT_NE(c.random, nullptr);
    EXPECT_NE(c.add, nullptr);
    EXPECT_NE(c.dbl, nullptr);
    EXPECT_NE(c.curve_clear, nullptr);
    EXPECT_EQ(c.cmp, &cc_cmp);
    // There are no coefficients to store, so the slots above have to work without curve data.
    EXPECT_EQ(c.data, nullptr);
}

// The slots filled for the cubic, on every x and every point of F_19:
// from_x lands on the cubic wherever x^3 + x^2 is a square, dbl_no_check
// is dbl on every finite point with y nonzero, cmp is equality, and
// from_hash always gives a nonsingular point of the cubic.
TEST_F(SingularF19, FromXDoubleCmpAndHashOnEveryValue) {
    point p, q;
    point_init(&p, &c);
    point_init(&q, &c);
    for (long x = 0; x < kP; ++x) {
        bool has_point = false;
        for (long y = 0; y < kP; ++y) has_point |= on_cubic({x, y});
        // With no y for this x, from_x has nothing to find. At x = 1 the right side is 2, not a
        // square mod 19, so it is skipped; at x = 3 it is 17 = 6^2. Either root is accepted below.
        if (!has_point) continue;
        element ex;
        element_init(&ex, &fp);
        fp.set_si(&ex, x);
        c.from_x(&p, &ex);
        element_clear(&ex);
        Pt got = get(&p);
        EXPECT_EQ(got.first, x);
        EXPECT_TRUE(on_cubic(got)) << "from_x " << x << " gave " << show(got);
    }
    // Starting at x = 1 drops the node, the one point with x = 0, which leaves O and 17 affine
    // points.
    std::vector<Pt> all{kO};
    for (long x = 1; x < kP; ++x)
        for (long y = 0; y < kP; ++y)
            if (on_cubic({x, y})) all.push_back({x, y});
    for (const Pt &a : all) {
        put(&p, a);
        // Doubling (18, 0) gives O, the case dbl_no_check is not asked to handle.
        if (a != kO && a.second != 0) {
            c.dbl(&q, &p);
            Pt want = get(&q);
            c.dbl_no_check(&q, &p);
            EXPECT_EQ(get(&q), want) << "2" << show(a);
        }
        for (const Pt &b : all) {
            put(&q, b);
            EXPECT_EQ(c.cmp(&p, &q) == 0, a == b) << show(a) << " vs " << show(b);
        }
    }
    for (int i = 0; i < 64; ++i) {
        unsigned char bytes[2] = {static_cast<unsigned char>(i), 0x5A};
        c.from_hash(&p, 2, bytes);
        Pt got = get(&p);
        EXPECT_TRUE(got != kO && got.first != 0 && on_cubic(got)) << "hash " << i << ": " << show(got);
    }
    point_clear(&p);
    point_clear(&q);
}

// The points whose images are 1..18 are O and exactly the 17 nonsingular
// affine points of the cubic, and mapping back gives the element again.
TEST_F(SingularF19, MapsAreInverseBijections) {
    std::set<Pt> nonsingular;
    for (long x = 0; x < kP; ++x)
        for (long y = 0; y < kP; ++y)
            if ((x || y) && on_cubic({x, y})) nonsingular.insert({x, y});
    // Checks the brute-force list itself: x = t^2 - 1, y = t x gives one point for each t except 1
    // and -1, which both hit the node, so 19 - 2 = 17.
    ASSERT_EQ(nonsingular.size(), 17u);

    std::set<Pt> images;
    for (long e = 1; e < kP; ++e) {
        Pt p = to_point(e);
        if (e == 1) {
            EXPECT_EQ(p, kO);
        } else {
            EXPECT_TRUE(nonsingular.count(p)) << "e = " << e << ": " << show(p);
            images.insert(p);
        }
        EXPECT_EQ(to_field(p), e) << show(p);
    }
    // Seventeen elements covering seventeen points also shows that no two elements share a point.
    EXPECT_EQ(images, nonsingular);
}

// add, dbl, neg and mul agree with multiplication in F_19* for every pair,
// also with the result in either operand.
TEST_F(SingularF19, GroupLawIsMultiplication) {
    point a, b, r;
    point_init(&a, &c);
    point_init(&b, &c);
    point_init(&r, &c);
    for (long e1 = 1; e1 < kP; ++e1) {
        Pt p1 = to_point(e1);
        for (long e2 = 1; e2 < kP; ++e2) {
            Pt p2 = to_point(e2);
            Pt want = to_point(mod(e1 * e2));
            std::string in = std::to_string(e1) + " * " + std::to_string(e2);
            put(&a, p1);
            put(&b, p2);
            c.add(&r, &a, &b);
            EXPECT_EQ(get(&r), want) << in;
            c.add(&a, &a, &b);
            EXPECT_EQ(get(&a), want) << "into a: " << in;
            // The sum above overwrote a, while b still holds p2. The next call then spoils b,
            // which is loaded afresh for the next e2.
            put(&a, p1);
            c.add(&b, &a, &b);
            EXPECT_EQ(get(&b), want) << "into b: " << in;
        }
        put(&a, p1);
        c.dbl(&r, &a);
        EXPECT_EQ(get(&r), to_point(power(e1, 2))) << "2 * " << e1;
        c.add(&r, &a, &a);
        EXPECT_EQ(get(&r), to_point(power(e1, 2))) << e1 << " + itself";
        c.dbl(&a, &a);
        EXPECT_EQ(get(&a), to_point(power(e1, 2))) << "2 * " << e1 << " in place";
        put(&a, p1);
        c.neg(&r, &a);
        // The negative of a point matches the inverse of its element, and e^(p - 2) = e^17 is that
        // inverse by Fermat. For e = 2 it is 10, since 2 * 10 = 20 = 1.
        EXPECT_EQ(get(&r), to_point(power(e1, kP - 2))) << "-" << e1;
        // The group has 18 elements, so n up to 40 passes its order twice and covers multiples
        // that come round to O, as well as n = 0.
        for (unsigned long n = 0; n <= 40; ++n) {
            mpz_t z;
            mpz_init_set_ui(z, n);
            c.mul(&r, z, &a);
            mpz_clear(z);
            EXPECT_EQ(get(&r), to_point(power(e1, n))) << n << " * " << e1;
        }
    }
    point_clear(&a);
    point_clear(&b);
    point_clear(&r);
}

TEST_F(SingularF19, KnownPoints) {
    // These values fit e = (y + x) / (y - x): for (8, 5) it is 13 / 16 = 13 * 6 = 78 = 2 mod 19.
    EXPECT_EQ(to_point(2), Pt(8, 5));
    EXPECT_EQ(to_field({8, 5}), 2);
    EXPECT_EQ(to_point(1), kO);
    EXPECT_EQ(to_field(kO), 1);
    EXPECT_EQ(to_point(18), Pt(18, 0));
    EXPECT_EQ(to_point(4), Pt(6, 10));
    EXPECT_EQ(to_point(6), Pt(4, 17));

    // Each row is a product in disguise. (8, 5) is 2 and (3, 6) is 3, so their sum is the point of
    // 6, (4, 17); (8, 14) is 10, the inverse of 2, so that sum is O. (18, 0) is -1 and is its own
    // negative.
    const struct {
        Pt a, b, sum;
    } sums[] = {
        {{8, 5}, {8, 5}, {6, 10}},
        {{8, 5}, {8, 14}, kO},
        {{8, 5}, {3, 6}, {4, 17}},
        {{18, 0}, {18, 0}, kO},
        {kO, kO, kO},
        {kO, {8, 5}, {8, 5}},
        {{8, 5}, kO, {8, 5}},
    };
    point a, b, r;
    point_init(&a, &c);
    point_init(&b, &c);
    point_init(&r, &c);
    for (const auto &s : sums) {
        put(&a, s.a);
        put(&b, s.b);
        c.add(&r, &a, &b);
        EXPECT_EQ(get(&r), s.sum) << show(s.a) << " + " << show(s.b);
    }
    const struct {
        Pt p, twice;
    } doubles[] = {{{8, 5}, {6, 10}}, {{18, 0}, kO}, {kO, kO}};
    for (const auto &d : doubles) {
        put(&a, d.p);
        c.dbl(&r, &a);
        EXPECT_EQ(get(&r), d.twice) << "2 " << show(d.p);
    }
    point_clear(&a);
    point_clear(&b);
    point_clear(&r);
}

TEST_F(SingularF19, RandomGivesGroupElements) {
    point p;
    point_init(&p, &c);
    std::set<Pt> seen;
    for (int i = 0; i < 300; ++i) {
        c.random(&p);
        Pt v = get(&p);
        ASSERT_NE(v, kO);
        EXPECT_NE(v.first, 0) << "the node or x = 0: " << show(v);
        EXPECT_TRUE(on_cubic(v)) << show(v);
        seen.insert(v);
    }
    // One root per abscissa: 9 points are reachable, x + 1 being a square.
    EXPECT_GT(seen.size(), 5u);
    point_clear(&p);
}

// The same correspondence over a two-limb prime, with random elements.
TEST(SingularLarge, GroupLawIsMultiplication) {
    mpz_t p, z;
    mpz_init(p);
    mpz_init(z);
    // 2^64 does not fit in an unsigned long, so p is built as a power and then raised by 13.
    mpz_ui_pow_ui(p, 2, 64);
    mpz_add_ui(p, p, 13);
    field f;
    field_init_fp(&f, p);
    curve c;
    curve_init_singular_with_node(&c, &f);

    element e1, e2, prod, back;
    for (element *e : {&e1, &e2, &prod, &back}) element_init(e, &f);
    point a, b, r;
    point_init(&a, &c);
    point_init(&b, &c);
    point_init(&r, &c);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    for (int i = 0; i < 20; ++i) {
        // Zero has no point in the group, so it is drawn again.
        do f.random(&e1);
        while (f.is0(&e1));
        do f.random(&e2);
        while (f.is0(&e2));
        sn_field_to_point(&a, &e1);
        sn_field_to_point(&b, &e2);
        c.add(&r, &a, &b);
        sn_point_to_field(&back, &r);
        f.mul(&prod, &e1, &e2);
        EXPECT_EQ(f.cmp(&back, &prod), 0) << "sum, draw " << i;
        sn_point_to_field(&back, &a);
        EXPECT_EQ(f.cmp(&back, &e1), 0) << "round trip, draw " << i;

        // z may reach p - 1, the order of the group, or be 0; both sides then give the identity, O
        // against 1.
        mpz_urandomm(z, rs, p);
        c.mul(&r, z, &a);
        sn_point_to_field(&back, &r);
        f.pow_mpz(&prod, &e1, z);
        EXPECT_EQ(f.cmp(&back, &prod), 0) << "power, draw " << i;
    }
    gmp_randclear(rs);
    point_clear(&a);
    point_clear(&b);
    point_clear(&r);
    for (element *e : {&e1, &e2, &prod, &back}) element_clear(e);
    c.curve_clear(&c);
    field_clear(&f);
    mpz_clear(z);
    mpz_clear(p);
}

}  // namespace
