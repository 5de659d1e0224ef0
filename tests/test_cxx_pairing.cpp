// The C++ layer over curves and pairings: the README's snippet, errors as
// exceptions or empty optionals, and values that outlive their handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <functional>
#include <sstream>
#include <thread>

#include <vek/vek.hpp>

namespace {

// The snippet of the README, as written.
TEST(CxxPairing, ReadmeSnippet) {
    auto P = vek::Pairing::bls12_381();
    // No generator is passed, so the scalars differ from run to run; the identity checked below
    // has to hold for any a and b.
    vek::Zr a = P.random_zr(), b = P.random_zr();
    vek::G1 g = P.g1(); vek::G2 h = P.g2();
    vek::GT e = P.pair(g * a, h * b);
    assert(e == (P.pair(g, h) ^ (a * b)));
    // The point goes through bytes and comes back as an optional, so a caller has to test it
    // before dereferencing.
    std::optional<vek::G1> back = P.g1_from_bytes((g * a).to_bytes());
    assert(back && *back == g * a);
    // The same checks where NDEBUG removes assert.
    EXPECT_EQ(e, P.pair(g, h) ^ (a * b));
    // The fatal form is needed here: the next line dereferences back, which is undefined on an
    // empty optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, g * a);
}

// Bilinearity and the group laws through the operators, on every record.
TEST(CxxPairing, OperatorsOnEveryPairing) {
    // One source feeds every draw in the loop, so the values a pairing gets depend on the order of
    // the draws before it, including those made for the earlier pairings.
    vek::Rng rng(3);
    for (auto P : {vek::Pairing::bls12_381(), vek::Pairing::bn254(), vek::Pairing::supersingular(256, 80)}) {
        vek::Zr a = P.random_zr(&rng), b = P.random_zr(&rng);
        vek::G1 g = P.random_g1(&rng);
        vek::G2 h = P.random_g2(&rng);
        EXPECT_EQ(P.pair(g * a, h), P.pair(g, h * a));
        // Addition in G1 turns into multiplication in GT, so the pairing of a sum is the product
        // of the pairings.
        EXPECT_EQ(P.pair(g + g * a, h), P.pair(g, h) * P.pair(g * a, h));
        EXPECT_EQ(P.pair(-g, h), P.pair(g, h).inverse());
        // Dividing in GT subtracts in the exponent: e(g, h)^a / e(g, h) = e(g, h)^(a - 1), which
        // is the pairing of g * (a - 1) with h.
        EXPECT_EQ(P.pair(g * a, h) / P.pair(g, h), P.pair(g * (a - P.zr(1)), h));
        EXPECT_EQ(P.pair(g, h) / P.pair(g, h), P.gt_one());
        EXPECT_EQ(g + P.g1_identity(), g);
        EXPECT_EQ(P.g2_identity() + h, h);
        EXPECT_EQ(g - g * 2, -g);
        EXPECT_EQ(h + h - h * 2, h * 0);
        // GT has order r, so the r-th power of any of its elements is one. The exponent here is
        // the plain integer r; as a Zr it would already be reduced to 0.
        EXPECT_EQ(P.pair(g, h) ^ P.r(), P.gt_one());
        EXPECT_EQ(P.pair_product({{g * a, h}, {g * b, h}}), P.pair(g * (a + b), h));
        EXPECT_EQ(g * a - g * a, g * 0);
        EXPECT_TRUE((g * P.r()).is_infinity());
        // A negative integer scalar is accepted and acts as the negated multiple.
        EXPECT_EQ(g * -1, -g);
        // value(), not the optional: clang 14 does not compare an optional<G1>
        // (or an optional<Point>) with a G1.
        EXPECT_EQ(P.decode_g2(h.to_bytes()).value.value(), h);
        EXPECT_EQ(P.decode_g1(g.to_bytes(false)).value.value(), g);
        EXPECT_EQ(P.gt_from_bytes(P.pair(g, h).to_bytes()), P.pair(g, h));
        EXPECT_EQ(P.zr_from_bytes(a.to_bytes()), a);
        // multi_mul against the sum of the products, on one and three threads.
        std::vector<vek::G1> ps;
        std::vector<vek::G2> qs;
        std::vector<vek::Zr> ks;
        // The running sums start from a zero multiple, which is the identity of this pairing's own
        // group. A default-constructed G1 or G2 belongs to no pairing, and arithmetic on it
        // throws.
        vek::G1 sum1 = g * 0;
        vek::G2 sum2 = h * 0;
        for (int i = 0; i < 9; i++) {
            ps.push_back(P.random_g1(&rng));
            qs.push_back(P.random_g2(&rng));
            // The fifth scalar is zero, so that multi_mul also meets a term that adds nothing to
            // the sum.
            ks.push_back(i == 4 ? P.zr(0) : P.random_zr(&rng));
            sum1 += ps.back() * ks.back();
            sum2 += qs.back() * ks.back();
        }
        // The thread count may change how the work is divided but not the result, so both runs are
        // held to the same sums.
        for (int threads : {1, 3}) {
            EXPECT_EQ(vek::G1::multi_mul(ps, ks, threads), sum1);
            EXPECT_EQ(vek::G2::multi_mul(qs, ks, threads), sum2);
        }
        // The same point twice and a negative scalar: -5 + 2 = -3, so the result is g * -3.
        EXPECT_EQ(vek::G1::multi_mul({g, g}, std::vector<mpz_class>{-5, 2}), g * -3);
    }
}

// A pairing product split into Miller values, multiplied, and finished by
// one final exponentiation equals the product at once; the values' bytes
// are GT's layout and come back, and the decoder refuses what it must.
TEST(CxxPairing, MillerLoopsApart) {
    vek::Rng rng(5);
    for (auto P : {vek::Pairing::bls12_381(), vek::Pairing::bn254(), vek::Pairing::supersingular(256, 80)}) {
        std::vector<std::pair<vek::G1, vek::G2>> a, b;
        for (int i = 0; i < 3; i++) a.emplace_back(P.random_g1(&rng), P.random_g2(&rng));
        // A pair with the identity contributes the factor one. The second pair keeps fb from being
        // trivial, so the product below still depends on it.
        b.emplace_back(P.g1_identity(), P.random_g2(&rng));
        b.emplace_back(P.random_g1(&rng), P.random_g2(&rng));
        std::vector<std::pair<vek::G1, vek::G2>> all = a;
        all.insert(all.end(), b.begin(), b.end());
        // fa covers three pairs and fb two; their product stands for all five and needs a single
        // final exponentiation.
        vek::MillerValue fa = P.miller_loop(a), fb = P.miller_loop(b);
        EXPECT_EQ(P.final_exp(fa * fb), P.pair_product(all)) << P.name();
        EXPECT_EQ(P.final_exp(P.miller_loop({a[0]})), P.pair(a[0].first, a[0].second)) << P.name();
        // This equality holds before the final exponentiation, so Miller values multiply exactly,
        // not merely up to a factor that the exponentiation would remove.
        EXPECT_EQ(P.miller_loop({a[0], a[1]}), P.miller_loop({a[0]}) * P.miller_loop({a[1]})) << P.name();
        EXPECT_TRUE(P.miller_loop({}).is_one());
        EXPECT_TRUE(P.miller_loop({{P.g1_identity(), P.g2_identity()}}).is_one());
        EXPECT_FALSE(fa.is_one());
        EXPECT_EQ(fa * P.miller_loop({}), fa);
        EXPECT_TRUE(P.final_exp(P.miller_loop({})).is_one());

        vek::Bytes bytes = fa.to_bytes();
        vek::GT e = P.pair(a[0].first, a[0].second);
        ASSERT_EQ(bytes.size(), e.to_bytes().size()) << P.name();
        EXPECT_EQ(P.decode_miller(bytes).value, fa) << P.name();
        // An element of GT is one of the target field: as a Miller value it
        // has GT's bytes, and they decode to it.
        vek::MillerValue t = P.miller_loop({});
        // The call writes through raw() into an existing value. That is why t starts as the empty
        // product of P, which already belongs to the pairing, and not as a default-constructed
        // MillerValue, which is empty.
        vek::pairing_gt_to_target(t.raw(), e.raw(), P.raw());
        EXPECT_EQ(t.to_bytes(), e.to_bytes()) << P.name();
        EXPECT_EQ(P.decode_miller(e.to_bytes()).value, t) << P.name();

        // L is the width in bytes of one coefficient over the base field. The target field has
        // degree 2 for the supersingular pairing and 12 for the other two, so the encoding holds
        // that many coefficients of equal length.
        const size_t L = bytes.size() / (P.name() == "supersingular" ? 2 : 12);
        // The buffer starts as zeros and p is written big-endian against its end, so if p needs
        // fewer than L bytes the front stays as leading zeros.
        vek::Bytes p_bytes(L);
        mpz_export(p_bytes.data() + L - (mpz_sizeinbase(P.p().get_mpz_t(), 256)), nullptr, 1, 1, 1, 0,
                   P.p().get_mpz_t());
        vek::Bytes at_p = bytes;
        // Only the last coefficient is replaced, by p, the least value out of range. The total
        // length stays right, so the refusal has to come from the range check and not from the
        // length check.
        std::copy(p_bytes.begin(), p_bytes.end(), at_p.end() - static_cast<long>(L));
        struct Case {
            const char *name;
            vek::Bytes bytes;
            vek::vek_decode_error reason;
        };
        // The zero case has the right length and every coefficient in range, so it passes both
        // earlier checks; zero is not invertible and can be no Miller value, and the reason
        // reported is the subgroup one.
        for (const Case &c : std::vector<Case>{{"empty", {}, vek::VEK_DECODE_LENGTH},
                                               {"short", vek::Bytes(bytes.begin(), bytes.end() - 1), vek::VEK_DECODE_LENGTH},
                                               {"long", [&] { vek::Bytes l = bytes; l.push_back(0); return l; }(), vek::VEK_DECODE_LENGTH},
                                               {"last coefficient p", at_p, vek::VEK_DECODE_NOT_CANONICAL},
                                               {"zero", vek::Bytes(bytes.size(), 0), vek::VEK_DECODE_NOT_IN_SUBGROUP}}) {
            // Declared outside the macro so that the result assigned inside EXPECT_NO_THROW can
            // still be examined after it.
            vek::Decoded<vek::MillerValue> d{};
            EXPECT_NO_THROW(d = P.decode_miller(c.bytes)) << c.name;
            EXPECT_FALSE(d) << P.name() << " " << c.name;
            EXPECT_EQ(d.reason, c.reason) << P.name() << " " << c.name;
        }
    }
}

// Bad bytes give an empty optional with the reason; they never throw.
TEST(CxxPairing, BadBytesGiveReasons) {
    auto P = vek::Pairing::bls12_381();
    vek::Bytes g = P.g1().to_bytes();
    vek::Bytes off_curve = g;
    off_curve.back() ^= 1;
    struct Case {
        const char *name;
        vek::Bytes bytes;
    };
    for (const Case &c : std::vector<Case>{{"empty", {}}, {"short", vek::Bytes(g.begin(), g.end() - 1)},
                                           {"flags cleared", vek::Bytes(g.size(), 0)},
                                           {"garbage", vek::Bytes(48, 0xff)}}) {
        vek::Decoded<vek::G1> d{};
        EXPECT_NO_THROW(d = P.decode_g1(c.bytes)) << c.name;
        EXPECT_FALSE(d) << c.name;
        // The exact reason is left open for these inputs; what is held is that every failure code
        // is negative.
        EXPECT_LT(d.reason, 0) << c.name;
    }
    EXPECT_EQ(P.decode_g1({}).reason, vek::VEK_DECODE_LENGTH);
    // A compressed G1 point has 48 bytes and a compressed G2 point 96, so g cannot be read as a G2
    // encoding.
    EXPECT_FALSE(P.g2_from_bytes(g).has_value());
    // These bytes are 2^256 - 1 as an integer, above the 255-bit group order. Decoding refuses
    // such a value, where P.zr would reduce it.
    EXPECT_FALSE(P.zr_from_bytes(vek::Bytes(32, 0xff)).has_value());
    auto C = vek::Curve::p256();
    // 65 bytes is the right length for an uncompressed P-256 point, so the length passes and the
    // zero prefix is what gets refused.
    EXPECT_EQ(C.decode(vek::Bytes(65, 0)).reason, vek::VEK_DECODE_FLAGS);
    EXPECT_FALSE(C.from_bytes({0x04}).has_value());
}

// Every misuse of groups throws vek::Error.
TEST(CxxPairing, MisuseThrows) {
    auto P = vek::Pairing::bls12_381(), Q = vek::Pairing::bn254();
    auto C = vek::Curve::p256();
    // Each misuse sits in its own lambda, so one that fails to throw does not hide the others. The
    // handles are captured by reference and have to live until the loop at the end has run them.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"G1 of another pairing", [&] { (void)P.pair(Q.g1(), P.g2()); }},
        {"G2 of another pairing", [&] { (void)P.pair(P.g1(), Q.g2()); }},
        {"adding points of two pairings", [&] { (void)(P.g1() + Q.g1()); }},
        {"GT of two pairings", [&] { (void)(P.gt_one() * Q.gt_one()); }},
        {"a point product of two pairings", [&] { (void)P.pair_product({{Q.g1(), Q.g2()}}); }},
        {"a Miller loop of another pairing's points", [&] { (void)P.miller_loop({{Q.g1(), Q.g2()}}); }},
        {"Miller values of two pairings", [&] { (void)(P.miller_loop({}) * Q.miller_loop({})); }},
        {"final_exp of another pairing's value", [&] { (void)P.final_exp(Q.miller_loop({})); }},
        {"final_exp of an empty value", [&] { (void)P.final_exp(vek::MillerValue()); }},
        {"coordinates of O", [&] { (void)(P.g1() * 0).x(); }},
        {"a point moved off its curve through raw()", [&] {
             // A fresh multiple is used because the next lines overwrite its y in place with one.
             // The object then still claims to be a G1 point while its coordinates no longer
             // satisfy the equation, and the pairing has to notice.
             vek::G1 g = P.g1() * 2;
             auto *pt = static_cast<vek::point *>(g.raw()->data);
             pt->y.field->set1(&pt->y);
             (void)P.pair(g, P.g2());
         }},
        {"no standard hash on BN254", [&] { (void)Q.hash_to_g1("m", "d"); }},
        {"hash_to_g1 with an empty DST", [&] { (void)P.hash_to_g1("m", ""); }},
        {"hash_to_g2 with an empty DST", [&] { (void)P.hash_to_g2("m", ""); }},
        {"hash_to_g1 of a null message of length 5", [&] { (void)P.hash_to_g1({nullptr, 5}, "d"); }},
        {"hash_to_g2 of a null message of length 5", [&] { (void)P.hash_to_g2({nullptr, 5}, "d"); }},
        {"P-256 hash with an empty DST", [&] { (void)C.hash("m", ""); }},
        {"P-256 hash of a null message of length 5", [&] { (void)C.hash({nullptr, 5}, "d"); }},
        {"secp256k1 hash with an empty DST", [] { (void)vek::Curve::secp256k1().hash("m", ""); }},
        {"secp256k1 hash of a null message of length 5", [] { (void)vek::Curve::secp256k1().hash({nullptr, 5}, "d"); }},
        {"a point off the curve", [&] { (void)C.point(C.coordinate_field()(1), C.coordinate_field()(1)); }},
        {"coordinates of another field", [&] { (void)C.point(vek::Field::prime(19)(1), vek::Field::prime(19)(1)); }},
        {"bad supersingular sizes", [] { (void)vek::Pairing::supersingular(10, 20); }},
        {"short secret key", [] { (void)vek::bls::sign(vek::Bytes(31), "m"); }},
        {"short keying material", [] { (void)vek::bls::keygen(vek::Bytes(31, 1)); }},
        {"aggregate of nothing", [] { (void)vek::bls::aggregate({}); }},
        {"multi_mul of no points", [] { (void)vek::G1::multi_mul({}, std::vector<mpz_class>{}); }},
        {"multi_mul with a scalar short", [&] { (void)vek::G1::multi_mul({P.g1()}, std::vector<mpz_class>{}); }},
        {"multi_mul across pairings", [&] { (void)vek::G1::multi_mul({P.g1(), Q.g1()}, std::vector<mpz_class>{1, 2}); }},
    };
    // The name is printed on failure, as the lambdas themselves cannot be told apart in the
    // output.
    for (const auto &[name, f] : cases) EXPECT_THROW(f(), vek::Error) << name;
}

// A value keeps its pairing or curve alive after every handle is gone.
TEST(CxxPairing, ValuesOutliveTheirPairing) {
    // The values are declared outside the block and filled inside it, so they remain when P and C
    // are destroyed at its closing brace.
    std::optional<vek::G1> g;
    std::optional<vek::G2> h;
    std::optional<vek::Point> q;
    std::optional<vek::Element> x;
    {
        auto P = vek::Pairing::bn254();
        g = P.g1() * 5;
        h = P.g2();
        auto C = vek::Curve::secp256k1();
        q = C.generator() * 7;
        // A coordinate is taken as well, because it depends on the curve's coordinate field and
        // not only on the point.
        x = q->x();
    }
    EXPECT_EQ(*g + *g, *g * 2);
    EXPECT_FALSE(h->is_infinity());
    EXPECT_EQ((*q - *q).is_infinity(), true);
    // A point can hand back its curve after the original handle is gone, and both routes lead to a
    // field of the same order.
    EXPECT_EQ(x->field().order(), q->curve().coordinate_field().order());
    std::ostringstream os;
    os << (*g * 0);
    EXPECT_EQ(os.str(), "O");
}

// One pair of sizes names one setup whatever the process drew before (a
// pickle names the setup by its sizes): built again after draws from the
// deterministic source, in this thread and in another, the record is the same.
TEST(CxxPairing, SupersingularSizesNameOneSetup) {
    // Only p and the generator's bytes leave the lambda. Neither refers to the setup, so nothing
    // returned here keeps the record alive between calls.
    auto params = [] {
        auto P = vek::Pairing::supersingular(136, 44);
        return std::make_pair(P.p(), P.g1().to_bytes());
    };
    const auto first = params();  // the handle is gone: the next call builds anew
    mpz_class z, limit(1000);
    // These draws advance the deterministic source. If the setup were derived from the source's
    // current state, the next build would give another p or generator.
    for (int i = 0; i < 7; i++) vek::vek_mpz_random(z.get_mpz_t(), limit.get_mpz_t());
    EXPECT_EQ(params(), first);
    std::pair<mpz_class, vek::Bytes> other;
    // The new thread draws with a different limit before it builds, so its history differs from
    // the first thread's as well.
    std::thread t([&] {
        mpz_class w, lim(5);
        vek::vek_mpz_random(w.get_mpz_t(), lim.get_mpz_t());
        other = params();
    });
    // The join has to come before the comparison, since the thread writes other.
    t.join();
    EXPECT_EQ(other, first);
}

// Named curves: SEC1 bytes, hashing and points from coordinates.
TEST(CxxCurve, NamedCurves) {
    for (auto C : {vek::Curve::p256(), vek::Curve::secp256k1()}) {
        vek::Point g = C.generator();
        vek::Point p = g * vek::random_below(C.order());
        EXPECT_EQ(C.point(p.x(), p.y()), p);
        EXPECT_EQ(C.from_bytes(p.to_bytes(true)).value(), p);
        EXPECT_EQ(C.from_bytes(p.to_bytes(false)).value(), p);
        EXPECT_EQ(p.to_bytes(true).size(), 33u);
        EXPECT_TRUE((g * C.order()).is_infinity());
        EXPECT_EQ(C.from_bytes(C.infinity().to_bytes()).value(), C.infinity());
        // The third scalar is the group order, so that term vanishes although its point g already
        // appears first; what remains is 3g - 4p.
        EXPECT_EQ(vek::Point::multi_mul({g, p, g}, std::vector<mpz_class>{3, -4, C.order()}, 2),
                  g * 3 - p * 4);
    }
    auto C = vek::Curve::p256();
    // Hashing is deterministic: the same message and the same domain separation tag lead to the
    // same point.
    EXPECT_EQ(C.hash("abc", "QUUX-V01-CS02-with-P256_XMD:SHA-256_SSWU_RO_"),
              C.hash("abc", "QUUX-V01-CS02-with-P256_XMD:SHA-256_SSWU_RO_"));
}

// Every point of y^2 = x^3 + x + 6 over F_19 (18 with O, a cyclic group):
// points from coordinates only on the curve, both SEC1 forms round-trip,
// and short inputs decode or say why, never throw.
TEST(CxxCurve, EveryPointOfASmallCurve) {
    vek::Field F = vek::Field::prime(19);
    // Carries a handle out of the block below, after the curve it was copied from is destroyed.
    std::optional<vek::Curve> kept;
    std::vector<vek::Point> points;
    {
        // The last argument is the group order and counts O, so 18 stands for 17 points with
        // coordinates and O.
        vek::Curve C = vek::Curve::short_weierstrass(F(1), F(6), 18);
        for (long x = 0; x < 19; x++) {
            for (long y = 0; y < 19; y++) {
                // The equation is evaluated in field arithmetic, independently of C.point, to
                // decide which pairs are points. For x = 0 the right side is 6, and 5 * 5 = 25 = 6
                // mod 19, so (0, 5) and (0, 14) are on the curve and every other y has to throw.
                if (F(y) * F(y) != F(x) * F(x) * F(x) + F(x) + F(6)) {
                    EXPECT_THROW((void)C.point(F(x), F(y)), vek::Error) << x << " " << y;
                    continue;
                }
                vek::Point p = C.point(F(x), F(y));
                EXPECT_EQ(p.x(), F(x));
                // The order of each point divides the group order 18, so this multiple is O
                // whichever point it is.
                EXPECT_TRUE((p * 18).is_infinity());
                EXPECT_EQ(p + -p, C.infinity());
                EXPECT_EQ(C.from_bytes(p.to_bytes(false)).value(), p);
                EXPECT_EQ(C.from_bytes(p.to_bytes(true)).value(), p);
                points.push_back(p);
            }
        }
        kept = C;
    }
    ASSERT_EQ(points.size(), 17u);
    // The group is cyclic: some point has order 18.
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const vek::Point &p) {
        // Orders divide 18, so they are 1, 2, 3, 6, 9 or 18. Ruling out the divisors of 9 leaves
        // 2, 6 and 18, and ruling out those of 6 then leaves only 18.
        return !(p * 9).is_infinity() && !(p * 6).is_infinity();
    }));
    vek::Curve C = *kept;
    // With the optional emptied, the decoding below runs on a copy of a copy of the original
    // handle.
    kept.reset();
    EXPECT_EQ(C.from_bytes({0}).value(), C.infinity());
    // Every input of up to two bytes; of three, the prefixes 0x00, 0x04 and
    // 0x06 (hybrid, refused) and 0xff with every x and y.
    std::vector<vek::Bytes> inputs = {{}};
    for (unsigned v = 0; v < 256; v++) inputs.push_back({static_cast<std::uint8_t>(v)});
    for (unsigned v = 0; v < 65536; v++) {
        // v is split into two bytes that serve both as a whole input and as x and y behind a
        // prefix. For v = 5 this gives {0x00, 0x05} and, among others, {0x04, 0x00, 0x05}, the
        // uncompressed form of (0, 5).
        const auto lo = static_cast<std::uint8_t>(v), hi = static_cast<std::uint8_t>(v >> 8);
        inputs.push_back({hi, lo});
        for (std::uint8_t prefix : {0x00, 0x04, 0x06, 0xff}) inputs.push_back({prefix, hi, lo});
    }
    int decoded = 0;
    for (const vek::Bytes &b : inputs) {
        vek::Decoded<vek::Point> d;
        ASSERT_NO_THROW(d = C.decode(b));
        if (d) {
            decoded++;
            // A decoded input has to encode back to exactly itself, so no second spelling of a
            // point is accepted. Two bytes mean the compressed form here; three bytes, and the
            // single byte of O, go through the uncompressed one.
            EXPECT_TRUE(d.value->to_bytes(b.size() == 2) == b);
        } else {
            EXPECT_LT(d.reason, 0);
        }
    }
    EXPECT_EQ(decoded, 1 + 17 + 17);  // O, each point compressed and in full
    // y^2 = x^3 is singular at the origin and so is no elliptic curve.
    EXPECT_THROW((void)vek::Curve::short_weierstrass(F(0), F(0), 1), vek::Error);
    // The two coefficients come from different fields, F_19 and F_23.
    EXPECT_THROW((void)vek::Curve::short_weierstrass(F(1), vek::Field::prime(23)(6), 18), vek::Error);
}

// BLS through byte vectors: the three schemes round-trip.
TEST(CxxBls, SignAggregateVerify) {
    namespace bls = vek::bls;
    for (vek::bls_variant v : {vek::BLS_MIN_PK, vek::BLS_MIN_SIG}) {
        for (vek::bls_scheme s : {vek::BLS_BASIC, vek::BLS_AUG, vek::BLS_POP}) {
            bls::Options o{v, s};
            // One key comes from fresh randomness and the other from fixed keying material of 32
            // bytes, a length keygen accepts where 31 bytes throw.
            vek::Bytes sk1 = bls::keygen(), sk2 = bls::keygen(vek::Bytes(32, 7));
            vek::Bytes pk1 = bls::public_key(sk1, o), pk2 = bls::public_key(sk2, o);
            vek::Bytes agg = bls::aggregate({bls::sign(sk1, "one", o), bls::sign(sk2, "two", o)}, o);
            EXPECT_TRUE(bls::verify(pk1, "one", bls::sign(sk1, "one", o), o));
            EXPECT_FALSE(bls::verify(pk2, "one", bls::sign(sk1, "one", o), o));
            EXPECT_TRUE(bls::aggregate_verify({pk1, pk2}, {"one", "two"}, agg, o));
            // One changed message is enough to fail the whole aggregate, since each key is tied to
            // the message at its own index.
            EXPECT_FALSE(bls::aggregate_verify({pk1, pk2}, {"one", "three"}, agg, o));
            // A signature of the wrong length makes verify return false; it does not throw, unlike
            // a secret key of the wrong length given to sign.
            EXPECT_FALSE(bls::verify(pk1, "one", vek::Bytes(3), o));
        }
        // A proof of possession belongs to the POP scheme, so it is checked once per variant,
        // outside the loop over schemes.
        bls::Options pop{v, vek::BLS_POP};
        vek::Bytes sk = bls::keygen();
        EXPECT_TRUE(bls::pop_verify(bls::public_key(sk, pop), bls::pop_prove(sk, pop), pop));
    }
}

// KeyValidate as a bool, the sum of keys, and the messages that name the
// argument.
TEST(CxxBls, KeyValidateAndAggregatePublicKeys) {
    namespace bls = vek::bls;
    auto message = [](const std::function<void()> &f) -> std::string {
        try {
            f();
        } catch (const vek::Error &e) {
            return e.what();
        }
        // Returned when nothing was thrown, so a missing exception shows up as a mismatch of text
        // in the comparisons below.
        return "no error";
    };
    for (vek::bls_variant v : {vek::BLS_MIN_PK, vek::BLS_MIN_SIG}) {
        bls::Options o{v, vek::BLS_POP};
        vek::Bytes sk1 = bls::keygen(vek::Bytes(32, 1)), sk2 = bls::keygen(vek::Bytes(32, 2));
        vek::Bytes pk1 = bls::sk_to_pk(sk1, o), pk2 = bls::sk_to_pk(sk2, o);
        EXPECT_EQ(bls::public_key(sk1, o), pk1);
        EXPECT_TRUE(bls::key_validate(pk1, o));
        EXPECT_FALSE(bls::key_validate(vek::Bytes(pk1.begin(), pk1.end() - 1), o));
        vek::Bytes identity(pk1.size(), 0);
        // In the compressed form the top two bits of the first byte mark compression and infinity.
        // With the rest zero this is a well-formed encoding of the identity, which KeyValidate
        // must refuse all the same.
        identity[0] = 0xc0;
        EXPECT_FALSE(bls::key_validate(identity, o));
        vek::Bytes agg = bls::aggregate_public_keys({pk1, pk2}, o);
        vek::Bytes sig = bls::aggregate({bls::sign(sk1, "m", o), bls::sign(sk2, "m", o)}, o);
        // Both keys signed the same message, so the sum of the signatures is the signature under
        // the sum of the keys. Under BLS_AUG this would not hold, as there each key is prepended
        // to the message it signs.
        EXPECT_TRUE(bls::verify(agg, "m", sig, o));
        // The key length depends on the variant, 48 or 96 bytes, so the expected text is built
        // from it.
        const std::string len = std::to_string(pk1.size());
        // The message counts keys from zero and names the first bad one. The texts are compared
        // whole, so rewording an error in the library breaks these checks.
        EXPECT_EQ(message([&] { bls::aggregate_public_keys({pk1, vek::Bytes(3)}, o); }),
                  "pks[1]: 3 bytes, expected " + len);
        // The identity has the right length, so it gets past the length message and is refused as
        // a key.
        EXPECT_EQ(message([&] { bls::aggregate_public_keys({identity}, o); }), "vek::bls: pks[0]: not a valid public key");
        EXPECT_EQ(message([&] { bls::aggregate_public_keys({}, o); }), "vek::bls: no public keys to aggregate");
        EXPECT_EQ(bls::dst(o), vek::bls_dst(v, vek::BLS_POP));
    }
    EXPECT_EQ(message([] { bls::sign(vek::Bytes(31), "m"); }), "sk: 31 bytes, expected 32");
}

// Decoded keys and signatures: the verifiers agree with the byte forms,
// bytes that are no key or signature give no value, and a key of the other
// variant verifies nothing.
TEST(CxxBls, DecodedKeysAndSignatures) {
    namespace bls = vek::bls;
    for (vek::bls_variant v : {vek::BLS_MIN_PK, vek::BLS_MIN_SIG}) {
        bls::Options o{v, vek::BLS_AUG};
        vek::Bytes sk1 = bls::keygen(), sk2 = bls::keygen();
        vek::Bytes pk1 = bls::public_key(sk1, o), pk2 = bls::public_key(sk2, o);
        vek::Bytes s1 = bls::sign(sk1, "one", o), s2 = bls::sign(sk2, "two", o);
        // The variant is passed in because it decides which group the bytes are read in.
        auto k1 = bls::PublicKey::from_bytes(pk1, v), k2 = bls::PublicKey::from_bytes(pk2, v);
        auto g1 = bls::Signature::from_bytes(s1, v), g2 = bls::Signature::from_bytes(s2, v);
        ASSERT_TRUE(k1 && k2 && g1 && g2);
        EXPECT_EQ(k1->to_bytes(), pk1);
        EXPECT_EQ(g1->to_bytes(), s1);
        EXPECT_EQ(k1->variant(), v);
        EXPECT_TRUE(bls::verify(*k1, "one", *g1, vek::BLS_AUG));
        // The scheme is part of what was signed: a signature made under BLS_AUG does not verify
        // under BLS_POP, even with the right key and message.
        EXPECT_FALSE(bls::verify(*k1, "one", *g1, vek::BLS_POP));
        EXPECT_FALSE(bls::verify(*k2, "one", *g1, vek::BLS_AUG));
        auto agg = bls::Signature::from_bytes(bls::aggregate({s1, s2}, o), v);
        ASSERT_TRUE(agg);
        EXPECT_TRUE(bls::aggregate_verify({*k1, *k2}, {"one", "two"}, *agg, vek::BLS_AUG));
        EXPECT_FALSE(bls::aggregate_verify({*k1, *k2}, {"two", "one"}, *agg, vek::BLS_AUG));
        // One key against two messages gives false and does not throw.
        EXPECT_FALSE(bls::aggregate_verify({*k1}, {"one", "two"}, *agg, vek::BLS_AUG));
        EXPECT_TRUE(bls::batch_verify({*k1, *k2}, {"one", "two"}, {*g1, *g2}, vek::BLS_AUG));
        // Swapping the signatures leaves their plain sum unchanged, so a check of the sum alone
        // would still pass. Batch verification has to tie each signature to its own key and
        // message.
        EXPECT_FALSE(bls::batch_verify({*k1, *k2}, {"one", "two"}, {*g2, *g1}, vek::BLS_AUG));

        bls::Options pop{v, vek::BLS_POP};
        auto proof = bls::Signature::from_bytes(bls::pop_prove(sk1, pop), v);
        ASSERT_TRUE(proof);
        EXPECT_TRUE(bls::pop_verify(*k1, *proof));
        EXPECT_FALSE(bls::pop_verify(*k2, *proof));
        // Both signatures are over the same message under BLS_POP, which is the case
        // fast_aggregate_verify handles: one message against the sum of the keys.
        auto same = bls::Signature::from_bytes(
            bls::aggregate({bls::sign(sk1, "m", pop), bls::sign(sk2, "m", pop)}, pop), v);
        ASSERT_TRUE(same);
        EXPECT_TRUE(bls::fast_aggregate_verify({*k1, *k2}, "m", *same));
        EXPECT_FALSE(bls::fast_aggregate_verify({*k1}, "m", *same));
        // An empty list of keys is refused outright and does not count as trivially verified.
        EXPECT_FALSE(bls::fast_aggregate_verify({}, "m", *same));

        // Bytes that are no key: short, long, the identity, the other variant's.
        vek::Bytes id(pk1.size(), 0);
        id[0] = 0xc0;
        vek::Bytes longer = pk1;
        longer.push_back(0);
        for (const vek::Bytes &b : {vek::Bytes(pk1.begin(), pk1.end() - 1), longer, id, s1})
            EXPECT_FALSE(bls::PublicKey::from_bytes(b, v).has_value()) << b.size();
        // Keys and signatures lie in different groups, so in either variant one has 48 bytes and
        // the other 96, and neither can be read as the other.
        EXPECT_FALSE(bls::Signature::from_bytes(pk1, v).has_value());
        const vek::bls_variant w = v == vek::BLS_MIN_PK ? vek::BLS_MIN_SIG : vek::BLS_MIN_PK;
        auto foreign = bls::PublicKey::from_bytes(bls::public_key(sk1, {w, vek::BLS_AUG}), w);
        ASSERT_TRUE(foreign);
        // The foreign key comes from the same secret key and the message matches, so the differing
        // variant is what makes this false; the mismatch is an ordinary failure, not an exception.
        EXPECT_FALSE(bls::verify(*foreign, "one", *g1, vek::BLS_AUG));
    }
    // A variant that is neither of the two is a caller's mistake and throws, whereas bad bytes
    // under a valid variant give an empty optional.
    EXPECT_THROW((void)bls::PublicKey::from_bytes({}, static_cast<vek::bls_variant>(2)), vek::Error);
}

}  // namespace
