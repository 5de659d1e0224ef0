// The C++ value layer over fields: operators against integer arithmetic,
// every programming error as an exception, lifetimes, bytes and text.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include <vek/vek.hpp>

namespace {

using vek::Element;
using vek::Field;

struct PrimeCase {
    const char *p;
    const char *impl;
};

class CxxPrime : public ::testing::TestWithParam<PrimeCase> {};

// Every operator agrees with the same computation on integers mod p.
TEST_P(CxxPrime, OperatorsMatchIntegersModP) {
    const mpz_class p(GetParam().p);
    Field F = Field::prime(p, GetParam().impl);
    vek::Rng rng(7);
    for (int i = 0; i < 50; i++) {
        mpz_class x = rng.below(p), y = rng.below(p - 1) + 1;
        Element a = F(x), b = F(y);
        auto mod = [&](const mpz_class &v) {
            mpz_class r = v % p;
            return r < 0 ? mpz_class(r + p) : r;
        };
        mpz_class y_inv;
        mpz_invert(y_inv.get_mpz_t(), y.get_mpz_t(), p.get_mpz_t());
        EXPECT_EQ((a + b).to_mpz(), mod(x + y));
        EXPECT_EQ((a - b).to_mpz(), mod(x - y));
        EXPECT_EQ((a * b).to_mpz(), mod(x * y));
        EXPECT_EQ((a / b).to_mpz(), mod(x * y_inv));
        EXPECT_EQ((-a).to_mpz(), mod(-x));
        EXPECT_EQ(b.inverse().to_mpz(), y_inv);
        mpz_class e = rng.below(1000);
        mpz_class want;
        mpz_powm(want.get_mpz_t(), x.get_mpz_t(), e.get_mpz_t(), p.get_mpz_t());
        EXPECT_EQ((a ^ e).to_mpz(), want);
        EXPECT_EQ(b.pow(-e) * b.pow(e), F.one());
        Element c = a;
        c += b;
        c *= b;
        c -= a;
        c /= b;
        EXPECT_EQ(c.to_mpz(), mod((x + y) * y - x) * y_inv % p);
        auto s = (a * a).sqrt();
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(*s * *s, a * a);
        EXPECT_EQ(F.from_bytes(a.to_bytes()), a);
        EXPECT_TRUE(F.from_bytes(a.to_bytes()).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Primes, CxxPrime,
    ::testing::Values(PrimeCase{"19", ""}, PrimeCase{"18446744073709551557", "tiny"},
                      PrimeCase{"18446744073709551629", "mont"},
                      PrimeCase{"18446744073709551629", "naive"},
                      PrimeCase{"18446744073709551629", "fast"},
                      PrimeCase{"18446744073709551629", "faster"},
                      PrimeCase{"0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2eb4b6c0b3b"
                                "0e4d9fa7edc0e8c6b58a53bc3c1400ef13c5a82e3f2faabc2d1e35aad1fd17fff"
                                "e2e6a0f40af53c5ca6d6b0fb4591b7bb2b0cde6bbb72f2a2aaaa0b3f6b0fe8db1000a"
                                "0d37", ""}),
    [](const auto &info) { return "p" + std::to_string(info.index); });

// Every programming error a user can make throws vek::Error.
TEST(CxxErrors, ThrowVekError) {
    Field F = Field::prime(19), G = Field::prime(23);
    Element a = F(3), b = G(3);
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"+ across fields", [&] { (void)(a + b); }},
        {"- across fields", [&] { (void)(a - b); }},
        {"* across fields", [&] { (void)(a * b); }},
        {"/ across fields", [&] { (void)(a / b); }},
        {"== across fields", [&] { (void)(a == b); }},
        {"division by zero", [&] { (void)(a / F.zero()); }},
        {"inverse of zero", [&] { (void)F(0).inverse(); }},
        {"negative power of zero", [&] { (void)F(0).pow(-1); }},
        {"moved-from value", [&] { Element c = a; Element d = std::move(c); (void)(c + d); }},
        {"composite p", [] { (void)Field::prime(15); }},
        {"p = 1", [] { (void)Field::prime(1); }},
        {"negative p", [] { (void)Field::prime(-19); }},
        {"tiny needs one limb", [] { (void)Field::prime(mpz_class("18446744073709551629"), "tiny"); }},
        {"mont needs two limbs", [] { (void)Field::prime(19, "mont"); }},
        {"unknown implementation", [] { (void)Field::prime(19, "quick"); }},
        {"text that is no integer", [&] { (void)F("12a"); }},
        {"empty text", [&] { (void)F(""); }},
        {"F_13(i): -1 is a square", [] { (void)Field::fi(Field::prime(13)); }},
        {"a square as non-residue", [&] { (void)Field::quadratic(F, F(4)); }},
        {"a non-residue of another field", [&] { (void)Field::quadratic(F, G(5)); }},
    };
    for (const auto &[name, f] : cases) EXPECT_THROW(f(), vek::Error) << name;
}

// Construction from text, integers and longs; text output in the library's form.
TEST(CxxValues, ConstructAndPrint) {
    Field F = Field::prime(19);
    EXPECT_EQ(F("0x10"), F(16));
    EXPECT_EQ(F("-3"), F(16));
    EXPECT_EQ(F("010"), F(10));
    EXPECT_EQ(F(mpz_class(40)), F(2));
    std::ostringstream os;
    os << F(7);
    EXPECT_EQ(os.str(), "7");
    Field K = Field::fi(F);
    Element i = K.from_bytes({0, 1}).value();  // little-endian coordinates: x = 0, y = 1
    std::ostringstream ks;
    ks << i * i + K(2);
    EXPECT_EQ(ks.str(), "[1 0]");
    EXPECT_EQ(i * i, -K.one());
    EXPECT_FALSE(F(2).is_square());
    EXPECT_FALSE(F(2).sqrt().has_value());
    EXPECT_EQ(*F(0).sqrt(), F(0));
}

// Bytes that are not canonical or of the wrong length give no element.
TEST(CxxValues, FromBytesRefusesBadBytes) {
    Field F = Field::prime(19);
    EXPECT_FALSE(F.from_bytes({19}).has_value());
    EXPECT_FALSE(F.from_bytes({}).has_value());
    EXPECT_FALSE(F.from_bytes({1, 2}).has_value());
    Field M = Field::prime(mpz_class("18446744073709551629"));
    vek::Bytes p_bytes(16, 0);  // p = 2^64 + 13 itself, little-endian
    p_bytes[0] = 0x0d;
    p_bytes[8] = 1;
    ASSERT_EQ(M(1).to_bytes().size(), p_bytes.size());
    EXPECT_FALSE(M.from_bytes(p_bytes).has_value());
    p_bytes[0] = 0x0c;
    EXPECT_EQ(M.from_bytes(p_bytes), M(-1));
}

// A value keeps its field (and an extension its base) alive.
TEST(CxxValues, ValuesOutliveTheirHandles) {
    std::optional<Element> kept;
    {
        Field F = Field::prime(mpz_class("18446744073709551629"));
        Field K = Field::fi(F);
        Element x = K.random();
        kept = x * x;
    }
    Element y = *kept + *kept;
    EXPECT_EQ(y, *kept * kept->field()(2));
    Field K = kept->field();
    Element r = K.random();
    EXPECT_EQ(r * r.inverse(), K.one());
}

// Random draws: the OS by default, the same sequence for the same seed.
TEST(CxxRandom, SeededIsReproducibleAndBoundsHold) {
    vek::Rng a(42), b(42);
    Field F = Field::prime(mpz_class("18446744073709551629"));
    Field K = Field::fi(F);
    EXPECT_EQ(K.random(&a), K.random(&b));
    for (int i = 0; i < 200; i++) {
        mpz_class z = vek::random_below(7);
        EXPECT_GE(z, 0);
        EXPECT_LT(z, 7);
    }
    EXPECT_EQ(vek::random_below(1), 0);
    EXPECT_NE(F.random(), F.random());  // 2^-64 odds of a false failure
    EXPECT_THROW(vek::random_below(0), vek::Error);
}

}  // namespace
