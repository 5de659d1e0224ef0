// The GMP-backed prime field: exhaustive over F_19 against integer
// arithmetic, its encodings and texts, and the cases that separate it from
// a careless reading of GMP (unreduced decodings, inverting zero).
#include <climits>
#include <gtest/gtest.h>

#include "fp_testing.h"
#include "vek/fp.h"
#include "vek/random.h"

using namespace vek;
using fptest::Elem;
using fptest::Z;

namespace {

// Holds one field per test. Tests that make their own local fields never call build, and built
// keeps TearDown from clearing an f that was not initialised. The Elem objects are locals of the
// test body, so they are gone before TearDown clears the field under them.
class NaiveField : public ::testing::Test {
protected:
    field f;
    bool built = false;
    Z p;
    // Call at most once per test: a second call would initialise f again without clearing the
    // first field.
    void build(const Z &prime) {
        p = prime;
        field_init_naive_fp(&f, p);
        built = true;
    }
    void TearDown() override {
        if (built) field_clear(&f);
    }
};

// Residue of z mod p as a long, for small p.
long mod(long z, long p) { return ((z % p) + p) % p; }

TEST_F(NaiveField, EveryPairOfF19MatchesIntegerArithmetic) {
    const long q = 19;
    build(Z(q));
    Elem a(&f), b(&f), r(&f);
    auto check = [&](const char *slot, long x, long y, long want) {
        EXPECT_EQ(r.str(), std::to_string(want)) << slot << "(" << x << ", " << y << ")";
    };
    for (long x = 0; x < q; x++) {
        for (long y = 0; y < q; y++) {
            struct {
                const char *slot;
                void (*fn)(element *, element *, element *);
                long want;
            } ops[] = {
                {"add", f.add, mod(x + y, q)},
                {"sub", f.sub, mod(x - y, q)},
                {"mul", f.mul, mod(x * y, q)},
            };
            // Each operation runs three times: with r apart from both operands, with r as the
            // first and with r as the second. The last two catch a slot that writes its result
            // before it has read both inputs.
            for (auto &op : ops) {
                a.set_ui(x), b.set_ui(y);
                op.fn(&r, &a, &b);
                check(op.slot, x, y, op.want);
                r.set_ui(x);  // r = a
                op.fn(&r, &r, &b);
                check(op.slot, x, y, op.want);
                r.set_ui(y);  // r = b
                op.fn(&r, &a, &r);
                check(op.slot, x, y, op.want);
            }
            a.set_ui(x), b.set_ui(y);
            EXPECT_EQ(f.cmp(&a, &b) == 0, x == y) << x << " " << y;
            // Only the sign of cmp is compared, brought to -1, 0 or 1, so the size of its result
            // is left open.
            EXPECT_EQ((f.cmp(&a, &b) > 0) - (f.cmp(&a, &b) < 0), (x > y) - (x < y));
        }
        // The unary slots, each in place and not.
        long half = (x % 2) ? (x + q) / 2 : x / 2;
        // Stays 0 for x = 0, because the loop condition includes x; that is the value expected of
        // inverting zero. For x = 2 the search finds 10, as 20 mod 19 = 1.
        long inverse = 0;
        for (long y = 1; y < q && x; y++)
            if (x * y % q == 1) inverse = y;
        // The expected half of an odd x is (x + 19) / 2, which is whole because 19 is odd: 3 gives
        // 11, and 2 * 11 = 22 = 3 mod 19.
        struct {
            const char *slot;
            void (*fn)(element *, element *);
            long want;
        } unary[] = {
            {"set", f.set, x},           {"neg", f.neg, mod(-x, q)},
            {"dbl", f.dbl, mod(2 * x, q)}, {"halve", f.halve, half},
            {"square", f.square, x * x % q}, {"invert", f.invert, inverse},
        };
        for (auto &op : unary) {
            a.set_ui(x);
            // A leftover 7 in r makes a slot that writes nothing fail, except where 7 is the right
            // answer.
            r.set_ui(7);
            op.fn(&r, &a);
            check(op.slot, x, 0, op.want);
            op.fn(&a, &a);
            EXPECT_EQ(a.str(), std::to_string(op.want)) << op.slot << "(" << x << ") in place";
        }
        a.set_ui(x);
        bool square = false;
        for (long y = 0; y < q; y++) square |= y * y % q == x;
        EXPECT_EQ(f.is_sqr(&a) != 0, square) << x;
        EXPECT_EQ(f.is0(&a), x == 0) << x;
        EXPECT_EQ(f.is1(&a), x == 1) << x;
        // Nonzero residues get their sign from parity: odd is 1, even is -1. As 19 is odd, x and
        // 19 - x differ in parity (3 and 16), so negation flips the sign.
        EXPECT_EQ(f.sign(&a), x == 0 ? 0 : (x % 2 ? 1 : -1)) << x;
        // The range passes two multiples of 19 on each side, so negative and unreduced scalars are
        // both met: 18 * -45 = -810, whose residue is 7.
        for (long s = -45; s <= 45; s++) {
            f.mul_si(&r, &a, s);
            check("mul_si", x, s, mod(x * s, q));
            Z z(s);
            f.mul_mpz(&r, &a, z);
            check("mul_mpz", x, s, mod(x * s, q));
        }
        for (long e = 0; e <= 40; e++) {
            Z n(e);
            f.pow_mpz(&r, &a, n);
            long want = 1;
            for (long i = 0; i < e; i++) want = want * x % q;
            check("pow_mpz", x, e, want);  // 0^0 = 1, as GMP has it
        }
        // Either root is acceptable, so the result is squared and compared with x; non-squares are
        // not passed to sqrt.
        if (square) {
            f.sqrt(&r, &a);
            f.square(&r, &r);
            check("sqrt squared", x, 0, x);
        }
    }
    // LONG_MIN has no positive counterpart in a long, so negating it first would overflow. The
    // expected value comes from mpz_mod, whose result is not negative: -45 gives 12.
    for (long s : {-45L, -19L, -1L, 0L, 1L, 18L, 19L, 45L, LONG_MAX, LONG_MIN}) {
        f.set_si(&r, s);
        Z want(s);
        mpz_mod(want, want, p);
        EXPECT_EQ(r.str(), want.str()) << "set_si(" << s << ")";
    }
}

TEST_F(NaiveField, FixedLengthIsTheByteLengthOfP) {
    // The primes lie close to byte boundaries: 65521 is below 2^16 and takes 2 bytes, while 65537
    // is above it and takes 3.
    struct {
        Z prime;
        int len;
    } cases[] = {
        {Z(19), 1},
        {Z(65521), 2},
        {Z(65537), 3},
        {fptest::pow2_plus(64, 13), 9},
        {fptest::pow2_plus(160, -47), 20},
        {fptest::pow2_plus(160, 7), 21},
    };
    for (auto &c : cases) {
        field g;
        field_init_naive_fp(&g, c.prime);
        EXPECT_EQ(g.fixed_length_in_bytes, c.len) << c.prime.str();
        field_clear(&g);
    }
}

TEST_F(NaiveField, EncodingsAreLittleEndianAndDecodingsReduce) {
    build(Z(65521));
    Elem x(&f);
    EXPECT_EQ(fptest::hex(fptest::encode(x)), "00 00");
    x.set_ui(258);
    EXPECT_EQ(fptest::hex(fptest::encode(x)), "02 01");

    // Bytes of p itself, of p + 1, of 2^16 - 1: decoded to their residues,
    // so is0 and is1 answer for the value and not for the bytes.
    struct {
        // 65521 is 0xFFF1, stored low byte first as F1 FF. FF FF is 65535, and 65535 - 65521 = 14.
        unsigned char bytes[2];
        const char *value;
    } cases[] = {{{0xF1, 0xFF}, "0"}, {{0xF2, 0xFF}, "1"}, {{0xFF, 0xFF}, "14"},
                 {{0x02, 0x01}, "258"}};
    for (auto &c : cases) {
        x.set_ui(5);
        EXPECT_EQ(f.from_bytes(&x, c.bytes), 2);
        EXPECT_EQ(x.str(), c.value) << fptest::hex({c.bytes[0], c.bytes[1]});
    }
    f.from_bytes(&x, cases[0].bytes);
    EXPECT_TRUE(f.is0(&x));
    f.from_bytes(&x, cases[1].bytes);
    EXPECT_TRUE(f.is1(&x));
}

TEST_F(NaiveField, HashReducesInputsOfAnyLength) {
    build(Z(19));
    Elem x(&f);
    // These bytes read the same from either end, so 257 = 0x0101 is expected whichever byte order
    // is used; 257 mod 19 = 10.
    const unsigned char two[] = {0x01, 0x01};
    x.set_ui(3);
    f.from_hash(&x, 0, two);
    EXPECT_EQ(x.str(), "0");
    f.from_hash(&x, 2, two);
    EXPECT_EQ(x.str(), std::to_string(257 % 19));
    // 2^80 - 1 mod 19, not its low byte: long inputs are reduced, not cut.
    const unsigned char ten[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.from_hash(&x, 10, ten);
    Z want = fptest::pow2_plus(80, -1);
    mpz_mod_ui(want, want, 19);
    EXPECT_EQ(x.str(), want.str());
}

TEST_F(NaiveField, InvertingZeroGivesZero) {
    build(fptest::pow2_plus(64, 13));
    Elem x(&f), r(&f);
    r.set_ui(12345);
    f.invert(&r, &x);
    EXPECT_TRUE(f.is0(&r)) << r.str();
    x.set_ui(0);
    f.invert(&x, &x);
    EXPECT_TRUE(f.is0(&x)) << x.str();
}

// A modulus that is not odd gets the sign of 2x - p.
TEST_F(NaiveField, EvenModulusSignComparesTwiceXWithP) {
    // For modulus 10, x = 3 gives 6 - 10 < 0 and x = 5 gives exactly 0. Zero itself has sign 0,
    // though 2 * 0 - 2 is negative, and modulo 2 the nonzero element 1 also gets 0.
    struct {
        long modulus, x;
        int sign;
    } cases[] = {{2, 0, 0}, {2, 1, 0}, {10, 3, -1}, {10, 5, 0}, {10, 7, 1}, {10, 9, 1}};
    for (auto &c : cases) {
        field g;
        Z m(c.modulus);
        field_init_naive_fp(&g, m);
        {
            // The inner block ends the element's life before field_clear releases the field it
            // belongs to.
            Elem x(&g);
            x.set_ui(static_cast<unsigned long>(c.x));
            int s = g.sign(&x);
            EXPECT_EQ((s > 0) - (s < 0), c.sign) << "mod " << c.modulus << ", x = " << c.x;
        }
        field_clear(&g);
    }
}

TEST_F(NaiveField, PrintInfoAndOutStrTexts) {
    build(fptest::pow2_plus(64, 13));
    long count = 0;
    std::string info = fptest::capture([&](FILE *s) { return field_print_info(s, &f); }, &count);
    EXPECT_EQ(info, "F_p: GMP wrapped version,\nmodulus = 18446744073709551629\n");
    EXPECT_EQ(count, static_cast<long>(info.size()));

    Elem x(&f);
    // -1 becomes p - 1 = 2^64 + 12, which has 20 decimal digits and, in base 16, a leading 1 and a
    // final c.
    f.set_si(&x, -1);
    std::string dec = fptest::capture([&](FILE *s) { return long(f.out_str(s, 10, &x)); }, &count);
    EXPECT_EQ(dec, "18446744073709551628");
    EXPECT_EQ(count, 20);
    std::string hex = fptest::capture([&](FILE *s) { return long(f.out_str(s, 16, &x)); });
    EXPECT_EQ(hex, "1000000000000000c");
}

}  // namespace
