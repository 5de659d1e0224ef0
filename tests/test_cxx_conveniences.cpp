// The C++ layer's conveniences: points from coordinates against the known
// generators, identities and empty values, checked scalars, the named
// pairings built once, EIP-2537's forms, decode reasons and messages that
// name both groups.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <vek/vek.hpp>

namespace {

// A static local is initialised once, even when threads call together, so the file is parsed on
// the first call and the reference stays good afterwards. If the file cannot be opened, parse
// throws and the next call tries again.
const nlohmann::json &vectors() {
    static nlohmann::json j = [] {
        std::ifstream in(VEK_TEST_DATA "/pairing-curves/bls12_381_bn254.json");
        return nlohmann::json::parse(in);
    }();
    return j;
}

// The i-th 48-byte coordinate of a ZCash uncompressed encoding, as 0x text.
std::string coord(const std::string &hex, int i) { return "0x" + hex.substr(96 * static_cast<size_t>(i), 96); }

// A point of G's curve outside the subgroup: the least x = 1, 2, ... (as
// an element of the coordinate field) with a y; b read off the generator.
// (The cofactors are large: such a point lies outside, which the callers
// confirm where they can make it.)
template <class G>
std::pair<vek::Element, vek::Element> outside(const G &gen, const vek::Field &k) {
    // This reads b as y^2 - x^3, which holds only for curves y^2 = x^3 + b with no x term. BN254's
    // G1 generator (1, 2) gives 4 - 1 = 3. For G2 the same line works on F_p^2 elements and gives
    // the twist's b.
    vek::Element b = gen.y() * gen.y() - gen.x() * gen.x() * gen.x();
    // The loop needs no bound: about half of a field's elements are squares, so an x with a root
    // turns up after a few tries.
    for (long i = 1;; i++) {
        vek::Element x = k(i);
        std::optional<vek::Element> y = (x * x * x + b).sqrt();
        if (y) return {x, *y};
    }
}

// Writes a prime-field coordinate as 64 big-endian bytes, right-aligned behind zeros. The value
// must be below 2^384, since it is first exported into a 48-byte buffer; BLS12-381's 381-bit
// coordinates fit.
vek::Bytes pad64(const vek::Element &c) {
    mpz_class z = c.to_mpz();
    vek::Bytes out(64, 0);
    size_t n = 0;
    vek::Bytes tmp(48);
    mpz_export(tmp.data(), &n, 1, 1, 1, 0, z.get_mpz_t());
    // mpz_export writes no leading zeros and sets n to the bytes written, so the copy has to be
    // aligned to the end of out. The value 258 gives tmp = 01 02 and n = 2, which land in out[62]
    // and out[63]; zero gives n = 0 and leaves out all zero.
    std::copy(tmp.begin(), tmp.begin() + static_cast<std::ptrdiff_t>(n), out.end() - static_cast<std::ptrdiff_t>(n));
    return out;
}

// Builds the 128-byte form by hand, x in bytes 0 to 63 and y in 64 to 127, so that to_eip2537 is
// compared with bytes it did not produce. The curve equation is not checked.
vek::Bytes eip_g1(const vek::Element &x, const vek::Element &y) {
    vek::Bytes b = pad64(x), c = pad64(y);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

// Only vek::Error is caught; another exception type escapes and fails the test. The text returned
// when nothing was thrown contains none of the substrings searched for, so a missing throw fails
// the find check too.
std::string message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const vek::Error &e) {
        return e.what();
    }
    return "(no vek::Error)";
}

// BLS12-381's generators from the known coordinates in every written form,
// G2's given c0 first where the ZCash form writes c1 first.
TEST(CxxCoordinates, KnownGeneratorsInEveryForm) {
    auto P = vek::Pairing::bls12_381();
    const auto &one = vectors()["bls12_381"]["multiples"][1];
    ASSERT_EQ(one["k"], "1");
    const std::string g1u = one["G1u"], g2u = one["G2u"];
    const std::string x = coord(g1u, 0), y = coord(g1u, 1);
    EXPECT_EQ(P.g1(x, y), P.g1());
    EXPECT_EQ(P.g1(mpz_class(x.substr(2), 16), mpz_class(y.substr(2), 16)), P.g1());
    EXPECT_EQ(P.g1(mpz_class(x.substr(2), 16).get_str(10), mpz_class(y.substr(2), 16).get_str(10)), P.g1());
    EXPECT_EQ(P.g1(P.g1_field()(x), P.g1_field()(y)), P.g1());
    // The ZCash form holds x.c1, x.c0, y.c1, y.c0 at indices 0 to 3, while g2 takes x.c0, x.c1,
    // y.c0, y.c1, hence the order 1, 0, 3, 2.
    EXPECT_EQ(P.g2(coord(g2u, 1), coord(g2u, 0), coord(g2u, 3), coord(g2u, 2)), P.g2());
    EXPECT_EQ(P.g2(P.g2().x(), P.g2().y()), P.g2());
    auto Q = vek::Pairing::bn254();
    EXPECT_EQ(Q.g1(1, 2), Q.g1());
    EXPECT_EQ(Q.g1("1", "2"), Q.g1());
    std::vector<vek::Element> gx = Q.g2().x().coefficients(), gy = Q.g2().y().coefficients();
    EXPECT_EQ(Q.g2(gx[0].to_mpz(), gx[1].to_mpz(), gy[0].to_mpz(), gy[1].to_mpz()), Q.g2());
    EXPECT_EQ(P.name(), "BLS12-381");
    EXPECT_EQ(Q.name(), "BN254");
    EXPECT_EQ(P.p(), mpz_class(vectors()["bls12_381"]["p"].get<std::string>(), 16));
    EXPECT_EQ(Q.p(), mpz_class("21888242871839275222246405745257275088696311157297823662689037894645226208583"));
    EXPECT_EQ(P.g2_field().degree(), 2);
    EXPECT_EQ(vek::Pairing::supersingular(256, 80).name(), "supersingular");
}

// Every coordinate that is not of a point of the group is refused.
TEST(CxxCoordinates, RefusedCoordinates) {
    auto P = vek::Pairing::bls12_381(), Q = vek::Pairing::bn254();
    const mpz_class gx = P.g1().x().to_mpz(), gy = P.g1().y().to_mpz();
    // Not structured bindings: the lambdas below capture them, which clang
    // before 16 refuses.
    vek::Element ox, oy;
    std::tie(ox, oy) = outside(P.g1(), P.g1_field());
    // On the curve (the unchecked decoder takes it), outside the subgroup.
    ASSERT_TRUE(P.decode_g1_eip2537_unchecked_subgroup(eip_g1(ox, oy)));
    ASSERT_FALSE(P.decode_g1_eip2537(eip_g1(ox, oy)));
    std::vector<vek::Element> qx = Q.g2().x().coefficients(), qy = Q.g2().y().coefficients();
    vek::Element tx, ty;
    std::tie(tx, ty) = outside(Q.g2(), Q.g2_field());
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"off the curve", [&] { (void)P.g1(gx, gy + 1); }},
        {"x + p for x", [&] { (void)P.g1(gx + P.p(), gy); }},
        {"y = p - y plus p", [&] { (void)P.g1(gx, 2 * P.p() - gy); }},
        {"negative", [&] { (void)P.g1(gx, gy - P.p()); }},
        {"not an integer", [&] { (void)P.g1("12a", "1"); }},
        {"0x without digits", [&] { (void)P.g1("0x", "1"); }},
        {"outside the subgroup", [&] { (void)P.g1(ox, oy); }},
        {"outside the subgroup, as integers", [&] { (void)P.g1(ox.to_mpz(), oy.to_mpz()); }},
        {"G2 outside the subgroup (BN254)", [&] { (void)Q.g2(tx, ty); }},
        {"G2 c1 = p", [&] { (void)Q.g2(qx[0].to_mpz(), qx[1].to_mpz() + Q.p(), qy[0].to_mpz(), qy[1].to_mpz()); }},
        {"G2 c0 and c1 swapped", [&] { (void)Q.g2(qx[1].to_mpz(), qx[0].to_mpz(), qy[1].to_mpz(), qy[0].to_mpz()); }},
        {"coordinates of another pairing", [&] { (void)P.g1(Q.g1().x(), Q.g1().y()); }},
        {"F_p^2 pairs for the supersingular G2", [] { (void)vek::Pairing::supersingular(256, 80).g2(1, 0, 2, 0); }},
    };
    for (const auto &[name, f] : cases) EXPECT_THROW(f(), vek::Error) << name;
    EXPECT_NE(message_of([&] { (void)P.g1(ox, oy); }).find("subgroup of BLS12-381 G1"), std::string::npos);
    EXPECT_NE(message_of([&] { (void)P.g1(gx, gy + 1); }).find("curve of BLS12-381 G1"), std::string::npos);
}

// Identities, empty values and empty sums.
TEST(CxxIdentities, IdentitiesAndEmptyValues) {
    for (auto P : {vek::Pairing::bls12_381(), vek::Pairing::bn254()}) {
        EXPECT_TRUE(P.g1_identity().is_infinity());
        EXPECT_TRUE(P.g2_identity().is_infinity());
        EXPECT_EQ(P.g1_identity(), P.g1() * 0);
        EXPECT_EQ(P.g1() + P.g1_identity(), P.g1());
        EXPECT_TRUE(P.pair(P.g1_identity(), P.g2()).is_one());
        // An empty sum can return the identity here because P supplies the group; the static
        // vek::G1::multi_mul has no pairing to take it from and throws on an empty list.
        EXPECT_EQ(P.multi_mul(std::vector<vek::G1>{}, std::vector<mpz_class>{}), P.g1_identity());
        EXPECT_EQ(P.multi_mul(std::vector<vek::G2>{}, std::vector<vek::Zr>{}), P.g2_identity());
        EXPECT_EQ(P.multi_mul(std::vector<vek::G1>{P.g1()}, std::vector<mpz_class>{3}), P.g1() * 3);
        EXPECT_THROW((void)P.multi_mul(std::vector<vek::G1>{}, std::vector<mpz_class>{1}), vek::Error);
    }
    auto P = vek::Pairing::bls12_381(), Q = vek::Pairing::bn254();
    EXPECT_THROW((void)P.multi_mul(std::vector<vek::G1>{Q.g1()}, std::vector<mpz_class>{1}), vek::Error);
    auto C = vek::Curve::p256();
    EXPECT_EQ(C.multi_mul({}, {}), C.infinity());
    EXPECT_THROW((void)C.multi_mul({vek::Curve::secp256k1().generator()}, {1}), vek::Error);

    // Default-constructed values belong to no pairing or curve. They can be declared, copied and
    // assigned to, but arithmetic, comparison and encoding throw until a real value is assigned.
    vek::G1 g;
    vek::G2 h;
    vek::GT e;
    vek::Point q;
    vek::Zr a;
    const std::vector<std::pair<const char *, std::function<void()>>> uses = {
        {"G1 +", [&] { (void)(g + P.g1()); }},
        {"G1 is_infinity", [&] { (void)g.is_infinity(); }},
        {"G1 to_bytes", [&] { (void)g.to_bytes(); }},
        {"pairing an empty G2", [&] { (void)P.pair(P.g1(), h); }},
        {"GT ==", [&] { (void)(e == P.gt_one()); }},
        {"Point *", [&] { (void)(q * 2); }},
        {"Zr +", [&] { (void)(a + P.zr(1)); }},
    };
    for (const auto &[name, f] : uses) EXPECT_THROW(f(), vek::Error) << name;
    EXPECT_NE(message_of(uses[0].second).find("empty value"), std::string::npos);
    g = P.g1();
    a = P.zr(2);
    EXPECT_EQ(g * a, P.g1() * 2);
    vek::G1 copy = vek::G1();
    copy = g;
    EXPECT_EQ(copy, g);
}

// zr and Field's call reduce; the checked forms refuse [r, ...) and < 0.
TEST(CxxScalars, CheckedAndReducing) {
    for (auto P : {vek::Pairing::bls12_381(), vek::Pairing::bn254()}) {
        const mpz_class r = P.r(), top = r - 1;
        EXPECT_EQ(P.zr(r + 5), P.zr(5));
        EXPECT_EQ(P.zr("5"), P.zr(5));
        EXPECT_EQ(P.zr_checked(r - 1), P.zr(-1));
        EXPECT_EQ(P.zr_checked("0x" + top.get_str(16)), P.zr(-1));
        EXPECT_EQ(P.zr_checked(top.get_str(10)), P.zr(-1));
        EXPECT_EQ(P.zr_checked(0), P.zr(0));
        // r is the smallest value refused. The others would pass if reduced, r + 5 to 5, -1 to r -
        // 1 and r * r to 0, which is what zr does and zr_checked must not.
        for (const mpz_class &bad : std::vector<mpz_class>{r, r + 5, -1, r * r})
            EXPECT_THROW((void)P.zr_checked(bad), vek::Error) << bad.get_str();
        EXPECT_THROW((void)P.zr_checked(r.get_str()), vek::Error);
        EXPECT_THROW((void)P.zr_checked("-1"), vek::Error);
        EXPECT_THROW((void)P.zr_checked("five"), vek::Error);
        // The buffer takes its width from a real encoding, so only the value is wrong and not the
        // length. The export starts at byte 0, which fits because r of both pairings fills 32
        // bytes.
        vek::Bytes at_r(P.zr(1).to_bytes().size(), 0);
        mpz_export(at_r.data(), nullptr, 1, 1, 1, 0, r.get_mpz_t());
        EXPECT_EQ(P.decode_zr(at_r).reason, vek::VEK_DECODE_NOT_CANONICAL);
    }
    vek::Field F = vek::Field::prime(19);
    EXPECT_EQ(F(23), F(4));
    EXPECT_EQ(F.checked(18), F(18));
    EXPECT_EQ(F.checked("0x12"), F(18));
    EXPECT_THROW((void)F.checked(19), vek::Error);
    EXPECT_THROW((void)F.checked("19"), vek::Error);
    EXPECT_THROW((void)vek::Field::fi(F).checked(1), vek::Error);
    vek::Bytes nineteen = F(0).to_bytes();
    // F(0) supplies the right length, so from_bytes refuses this for its value: 19 is the modulus
    // and would reduce to 0.
    nineteen[0] = 19;
    EXPECT_FALSE(F.from_bytes(nineteen).has_value());
}

// One record per named pairing for the whole process, from any thread,
// even when no handle or value of it lives in between.
TEST(CxxPairingOnce, NamedPairingsAreBuiltOnce) {
    // The handle is a temporary that dies at the end of this statement, so only the address is
    // kept. It is compared and never dereferenced.
    vek::pairing *first = vek::Pairing::bn254().raw();
    // Another record built and released in between would take the freed
    // memory of a released one.
    { auto S = vek::Pairing::supersingular(128, 40); (void)S.r(); }
    EXPECT_EQ(vek::Pairing::bn254().raw(), first);
    // Each thread writes its own element of a vector already at full size, so no lock is needed,
    // and the joins come before the reads. When this test runs alone, the threads race to build
    // the BLS12-381 record.
    std::vector<vek::pairing *> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); i++)
        threads.emplace_back([&seen, i] { seen[i] = (i % 2 ? vek::Pairing::bls12_381() : vek::Pairing::bn254()).raw(); });
    for (auto &t : threads) t.join();
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_EQ(seen[i], (i % 2 ? vek::Pairing::bls12_381() : vek::Pairing::bn254()).raw());
}

// EIP-2537 through the layer: round trips, the subgroup decoders, and
// BN254 refused as a programming error.
TEST(CxxEip2537, FormsAndDecoders) {
    auto P = vek::Pairing::bls12_381(), Q = vek::Pairing::bn254();
    vek::Rng rng(5);
    vek::G1 g = P.random_g1(&rng);
    vek::G2 h = P.random_g2(&rng);
    EXPECT_EQ(g.to_eip2537().size(), 128u);
    EXPECT_EQ(h.to_eip2537().size(), 256u);
    // value(), not the optional: clang 14 does not compare optional<G1> with G1.
    EXPECT_EQ(P.decode_g1_eip2537(g.to_eip2537()).value.value(), g);
    EXPECT_EQ(P.decode_g2_eip2537(h.to_eip2537()).value.value(), h);
    EXPECT_EQ(P.decode_g2_eip2537_unchecked_subgroup(h.to_eip2537()).value.value(), h);
    EXPECT_EQ(P.decode_g1_eip2537(vek::Bytes(128, 0)).value.value(), P.g1_identity());
    EXPECT_EQ(P.g2_identity().to_eip2537(), vek::Bytes(256, 0));
    auto [ox, oy] = outside(P.g1(), P.g1_field());
    vek::Decoded<vek::G1> d = P.decode_g1_eip2537(eip_g1(ox, oy));
    EXPECT_FALSE(d);
    EXPECT_EQ(d.reason, vek::VEK_DECODE_NOT_IN_SUBGROUP);
    EXPECT_STREQ(d.why(), "a point outside the prime-order subgroup");
    vek::Decoded<vek::G1> u = P.decode_g1_eip2537_unchecked_subgroup(eip_g1(ox, oy));
    ASSERT_TRUE(u);
    EXPECT_EQ(u.reason, vek::VEK_DECODE_OK);
    EXPECT_EQ(u.value->x(), ox);
    EXPECT_EQ(u.value->to_eip2537(), eip_g1(ox, oy));
    vek::Bytes padded = g.to_eip2537();
    padded[0] = 1;
    EXPECT_EQ(P.decode_g1_eip2537(padded).reason, vek::VEK_DECODE_PADDING);
    EXPECT_EQ(P.decode_g1_eip2537(g.to_bytes(false)).reason, vek::VEK_DECODE_LENGTH);
    EXPECT_THROW((void)Q.g1().to_eip2537(), vek::Error);
    EXPECT_THROW((void)Q.decode_g1_eip2537(vek::Bytes(128, 0)), vek::Error);
}

// Points encode compressed by default, as G1 and G2 do; a decode says why
// in words.
TEST(CxxConventions, DefaultsReasonsAndMessages) {
    auto C = vek::Curve::secp256k1();
    vek::Point g = C.generator();
    EXPECT_EQ(g.to_bytes(), g.to_bytes(true));
    EXPECT_EQ(g.to_bytes().size(), 33u);
    auto P = vek::Pairing::bls12_381(), Q = vek::Pairing::bn254();
    // Compressed G1 has no extra prefix byte, unlike SEC1's 33 bytes: a 381-bit x leaves three
    // spare bits in 48 bytes, and the flags go there.
    EXPECT_EQ(P.g1().to_bytes().size(), 48u);
    vek::Decoded<vek::G1> d = P.decode_g1({});
    EXPECT_EQ(d.reason, vek::VEK_DECODE_LENGTH);
    EXPECT_STREQ(d.why(), "no encoding of this group has that length");
    EXPECT_STREQ(P.decode_g1(P.g1().to_bytes()).why(), "ok");

    const std::string cross = message_of([&] { (void)P.pair(Q.g1(), P.g2()); });
    EXPECT_NE(cross.find("BN254 G1"), std::string::npos) << cross;
    EXPECT_NE(cross.find("BLS12-381 G1"), std::string::npos) << cross;
    const std::string second = message_of([&] { (void)P.pair(P.g1(), Q.g2()); });
    EXPECT_NE(second.find("BN254 G2"), std::string::npos) << second;
    // For operators the order in the message follows the operands, left one first.
    const std::string swapped = message_of([&] { (void)(P.g1() + Q.g1()); });
    EXPECT_NE(swapped.find("BLS12-381 G1 and BN254 G1"), std::string::npos) << swapped;
    const std::string curves = message_of([&] { (void)(g + vek::Curve::p256().generator()); });
    EXPECT_NE(curves.find("secp256k1 and P-256"), std::string::npos) << curves;
}

}  // namespace
