// The C++ value layer over fields: operators against integer arithmetic,
// every programming error as an exception, lifetimes, bytes and text.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include <vek/groth16.hpp>
#include <vek/vek.hpp>

namespace {

using vek::Element;
using vek::Field;

// The battery's primes: one and two limbs on both sides of 2^64, residues 1
// and 3 mod 4, the standard primes and sizes up to 1024 bits.
mpz_class pow2(unsigned e, long c) { return (mpz_class(1) << e) + c; }
// Tests start itself first, then moves by step until GMP's 30-round test no longer says composite.
// The step keeps the residue: 2^64 - 1 is 3 mod 4, so stepping by -4 searches downwards through
// numbers that stay 3 mod 4.
mpz_class first_prime(mpz_class start, long step) {
    while (mpz_probab_prime_p(start.get_mpz_t(), 30) == 0) start += step;
    return start;
}
// The list is a function-local static, so the prime searches run once, on the first call, and
// later callers share the same vector by reference.
const std::vector<mpz_class> &battery_primes() {
    static const std::vector<mpz_class> all = {
        19,
        pow2(64, -59),
        first_prime(pow2(64, -1), -4),
        pow2(64, 13),
        pow2(127, -1),
        first_prime(pow2(128, 1), 1L << 40),
        pow2(255, -19),
        pow2(256, 0) - pow2(224, 0) + pow2(192, 0) + pow2(96, 0) - 1,
        mpz_class("1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab", 16),
        pow2(521, -1),
        first_prime(pow2(1023, 3), 4),
    };
    return all;
}

// Says which primes an implementation serves, with p < 2^64 as the border: one_limb below it,
// multi_limb above it, any on both sides.
enum class Range { one_limb, multi_limb, any };
struct ImplCase {
    const char *name;
    void (*init)(vek::field *, mpz_t);
    Range range;
};
// The name selects the implementation through Field::prime and init builds the same one by hand.
// The two must stay paired, or the test would compare different implementations.
const ImplCase impls[] = {
    {"tiny", vek::field_init_tiny_fp, Range::one_limb},
    {"naive", vek::field_init_naive_fp, Range::any},
    {"mont", vek::field_init_mont_fp, Range::multi_limb},
    {"fast", vek::field_init_fast_fp, Range::multi_limb},
    {"faster", vek::field_init_faster_fp, Range::multi_limb},
};

// The same computation on the C-style record: a field of the same
// implementation built by hand, its slots called directly.
struct CField {
    vek::field f;
    CField(const ImplCase &impl, const mpz_class &p) {
        // init takes a mutable mpz_t, which a const mpz_class does not give, hence the local copy.
        mpz_class q = p;
        impl.init(&f, q.get_mpz_t());
    }
    ~CField() { vek::field_clear(&f); }
};
// Owns one element and clears it on destruction. The element keeps a pointer to its field, so the
// CField must stay in place and outlive it; the test declares its elements in an inner loop for
// that reason.
struct CElem {
    vek::element e;
    CElem(vek::field *f, const mpz_class &v) {
        vek::element_init(&e, f);
        mpz_class t = v;
        f->set_mpz(&e, t.get_mpz_t());
    }
    // Sets no value; meant for results that a slot will write.
    explicit CElem(vek::field *f) { vek::element_init(&e, f); }
    ~CElem() { vek::element_clear(&e); }
    mpz_class value() {
        mpz_class z;
        e.field->to_mpz(z.get_mpz_t(), &e);
        return z;
    }
};

// Every operator agrees with the C-style slots and with integers mod p, on
// each implementation that serves the prime.
TEST(CxxPrime, OperatorsMatchTheRecordsAndIntegers) {
    for (const mpz_class &p : battery_primes()) {
        const bool small = p < pow2(64, 0);
        for (const ImplCase &impl : impls) {
            // Skips the implementations whose range is on the other side of 2^64. Range::any
            // equals neither value and so always runs: p = 19 gets tiny and naive, p = 2^64 + 13
            // gets naive, mont, fast and faster.
            if (impl.range == (small ? Range::multi_limb : Range::one_limb)) continue;
            SCOPED_TRACE(std::string(impl.name) + " at p = " + p.get_str());
            Field F = Field::prime(p, impl.name);
            CField C(impl, p);
            // The generator is seeded afresh for each implementation, so all those serving a prime
            // see the same operands and a failure can be repeated.
            vek::Rng rng(7);
            // GMP's % truncates towards zero, so a negative difference leaves a negative
            // remainder. With p = 19, 3 - 5 = -2 stays -2 and becomes 17 after adding p.
            auto mod = [&](const mpz_class &v) {
                mpz_class r = v % p;
                return r < 0 ? mpz_class(r + p) : r;
            };
            for (int i = 0; i < 20; i++) {
                // The shift by one keeps y in 1 .. p - 1, so b can be divided by and inverted. x
                // and the exponent e may be zero.
                mpz_class x = rng.below(p), y = rng.below(p - 1) + 1, e = rng.below(p);
                Element a = F(x), b = F(y);
                CElem ca(&C.f, x), cb(&C.f, y), cr(&C.f);
                // Runs one slot with cr as the output and ca and cb as inputs, then reads cr back
                // as an integer. cr is overwritten on each call, while the operands must stay
                // unchanged for the calls that follow.
                auto record = [&](auto slot) {
                    slot(&cr.e, &ca.e, &cb.e);
                    return cr.value();
                };
                EXPECT_EQ((a + b).to_mpz(), record([&](auto r, auto u, auto v) { C.f.add(r, u, v); }));
                EXPECT_EQ((a - b).to_mpz(), record([&](auto r, auto u, auto v) { C.f.sub(r, u, v); }));
                EXPECT_EQ((a * b).to_mpz(), record([&](auto r, auto u, auto v) { C.f.mul(r, u, v); }));
                EXPECT_EQ((a / b).to_mpz(), record([&](auto r, auto u, auto v) {
                    // The record is given no division here, so the quotient takes two steps: r
                    // first holds 1/b, then a times r. The second call uses r as both input and
                    // output.
                    C.f.invert(r, v);
                    C.f.mul(r, u, r);
                }));
                EXPECT_EQ((-a).to_mpz(), record([&](auto r, auto u, auto) { C.f.neg(r, u); }));
                EXPECT_EQ((a ^ e).to_mpz(), record([&](auto r, auto u, auto) { C.f.pow_mpz(r, u, e.get_mpz_t()); }));
                // Compares the whole encoding, so the length and the byte order must agree as well
                // as the value.
                EXPECT_EQ(a.to_bytes(), [&] {
                    vek::Bytes out(static_cast<size_t>(C.f.fixed_length_in_bytes));
                    C.f.to_bytes(out.data(), &ca.e);
                    return out;
                }());
                mpz_class y_inv;
                // The inverse exists because p is prime and 0 < y < p. GMP returns it reduced, so
                // it can be compared with b.inverse() directly.
                mpz_invert(y_inv.get_mpz_t(), y.get_mpz_t(), p.get_mpz_t());
                EXPECT_EQ((a + b).to_mpz(), mod(x + y));
                EXPECT_EQ((a - b).to_mpz(), mod(x - y));
                EXPECT_EQ((a / b).to_mpz(), mod(x * y_inv));
                EXPECT_EQ(b.inverse().to_mpz(), y_inv);
                EXPECT_EQ(b.pow(-e) * b.pow(e), F.one());
                // c is a copy, and a must keep its value because it is subtracted two steps later.
                Element c = a;
                c += b;
                c *= b;
                c -= a;
                c /= b;
                // With p = 19, x = 3 and y = 5: (8 * 5 - 3) = 37, the inverse of 5 is 4, and 37 *
                // 4 = 148 is 15 mod 19.
                EXPECT_EQ(c.to_mpz(), mod(((x + y) * y - x) * y_inv));
                // A square has two roots, a and -a, and either is a correct answer. The test
                // therefore squares the root instead of comparing it with a.
                auto s = (a * a).sqrt();
                ASSERT_TRUE(s.has_value());
                EXPECT_EQ(*s * *s, a * a);
                // from_bytes returns an optional, and an empty one does not equal a, so this also
                // fails if the bytes are refused.
                EXPECT_EQ(F.from_bytes(a.to_bytes()), a);
            }
        }
    }
}

// The extensions' operators are their records' slots, in the same order.
TEST(CxxExtension, OperatorsMatchTheRecords) {
    // 2^127 - 1 is 3 mod 4, so -1 is not a square and adjoining i gives a field.
    Field Fp = Field::prime(pow2(127, -1));
    // 2^128 is 1 mod 3, so 2^128 + 3 is odd and 1 mod 3, and steps of 6 keep both.
    Field Fq = Field::prime(first_prime(pow2(128, 3), 6));  // 1 mod 3, for cubes
    struct Ext {
        const char *name;
        Field K;
    };
    vek::Rng rng(11);
    // A nonzero xi is a cube exactly when xi^((q - 1)/3) is 1, so the loop climbs from 2 to the
    // first non-cube, which v^3 = xi needs. In F_7 the exponent is 2 and 2^2 = 4, so 2 would do.
    Element xi = Fq(2);
    while (xi.pow((Fq.order() - 1) / 3).is_one()) xi += Fq.one();
    Field Fp2 = Field::fi(Fp);
    // Both are redrawn until they fit: nqr until it is no square, xi2 until it is no cube. Zero
    // needs its own check for xi2, because its power is 0 and would pass as a non-cube.
    Element nqr = Fp2.random(&rng), xi2 = nqr;
    while (nqr.is_square()) nqr = Fp2.random(&rng);
    while (xi2.is_zero() || xi2.pow((Fp2.order() - 1) / 3).is_one()) xi2 = Fp2.random(&rng);
    // The order matters: the generator checks, the degree table and the order check below pick
    // entries by index.
    const std::vector<Ext> exts = {
        {"fi", Fp2},
        {"quadratic", Field::quadratic(Fp, Fp(-1))},
        {"cubic", Field::cubic(Fq, xi)},
        {"quadratic over fi", Field::quadratic(Fp2, nqr)},
        {"cubic over fi", Field::cubic(Fp2, xi2)},
    };
    for (const Ext &x : exts) {
        SCOPED_TRACE(x.name);
        vek::field *K = x.K.raw();
        for (int i = 0; i < 10; i++) {
            Element a = x.K.random(&rng), b = x.K.random(&rng);
            CElem r(K);
            K->mul(&r.e, a.raw(), b.raw());
            // Extension elements have no integer value to compare, so equality goes through the
            // record's cmp, where 0 means equal.
            EXPECT_EQ(K->cmp(&r.e, (a * b).raw()), 0);
            K->sub(&r.e, a.raw(), b.raw());
            EXPECT_EQ(K->cmp(&r.e, (a - b).raw()), 0);
            K->invert(&r.e, b.raw());
            K->mul(&r.e, a.raw(), &r.e);
            EXPECT_EQ(K->cmp(&r.e, (a / b).raw()), 0);
            EXPECT_EQ((a / b) * b, a);
            EXPECT_EQ(x.K.from_bytes(a.to_bytes()), a);
            auto s = (a * a).sqrt();
            ASSERT_TRUE(s.has_value());
            EXPECT_EQ(*s * *s, a * a);
            // The nonzero elements form a group of order q - 1, so this ties the reported order to
            // the arithmetic.
            EXPECT_EQ(a.pow(x.K.order() - 1), x.K.one());
        }
    }
    // Coefficients and the adjoined element: i^2 = -1, sqrt(nqr)^2 = nqr, v^3 = xi.
    const std::vector<std::pair<Element, Element>> powers = {
        {exts[0].K.gen() ^ 2, exts[0].K(-1)},
        {exts[1].K.gen() ^ 2, exts[1].K(-1)},
        {exts[2].K.gen() ^ 3, exts[2].K.from_coefficients({xi})},
        {exts[3].K.gen() ^ 2, exts[3].K.from_coefficients({nqr})},
        {exts[4].K.gen() ^ 3, exts[4].K.from_coefficients({xi2})},
    };
    for (const auto &[got, want] : powers) EXPECT_EQ(got, want);
    for (const Ext &x : exts) {
        Element a = x.K.random(&rng);
        std::vector<Element> c = a.coefficients();
        EXPECT_EQ(x.K.from_coefficients(c), a) << x.name;
        // Rebuilds a as c0 + c1 g + c2 g^2, with g running through the powers of the generator. A
        // one-entry coefficient list places a base-field element in the extension.
        Element sum = x.K.zero(), g = x.K.one();
        for (const Element &ci : c) {
            sum += x.K.from_coefficients({ci}) * g;
            g *= x.K.gen();
        }
        EXPECT_EQ(sum, a) << x.name;
    }
    // A prime field has no adjoined element. The next two lines give a coefficient from the wrong
    // base field and three coefficients where two fit.
    EXPECT_THROW((void)Fp.gen(), vek::Error);
    EXPECT_THROW((void)Fp2.from_coefficients({Fq(1)}), vek::Error);
    EXPECT_THROW((void)Fp2.from_coefficients({Fp(1), Fp(2), Fp(3)}), vek::Error);
    EXPECT_EQ(Fp(5).coefficients(), std::vector<Element>{Fp(5)});
    // Degrees count from the prime field, not from the immediate base: quadratic over fi is 2 * 2
    // = 4 and cubic over fi is 3 * 2 = 6.
    const int degrees[] = {2, 2, 3, 4, 6};
    for (size_t i = 0; i < exts.size(); i++) EXPECT_EQ(exts[i].K.degree(), degrees[i]) << exts[i].name;
    mpz_class p6;
    mpz_pow_ui(p6.get_mpz_t(), Fp.order().get_mpz_t(), 6);
    EXPECT_EQ(exts[4].K.order(), p6);
    // Refused even for one, whose value lies in the prime field: the type of field decides, not
    // the value.
    EXPECT_THROW((void)exts[0].K.one().to_mpz(), vek::Error);
}

// Every programming error a user can make throws vek::Error.
TEST(CxxErrors, ThrowVekError) {
    Field F = Field::prime(19), G = Field::prime(23);
    // Both hold the integer 3, so the mixed operations below can fail only because the fields
    // differ.
    Element a = F(3), b = G(3);
    // Each case is stored as a callable, so nothing throws until the loop runs it. The numbers are
    // chosen to fail: 18446744073709551629 is 2^64 + 13 and needs two limbs, 5^2 = -1 mod 13, 4 =
    // 2^2, 8 = 2^3, and 23 is 2 mod 3, so everything in F_23 is a cube.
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
        {"faster needs two limbs", [] { (void)Field::prime(19, "faster"); }},
        {"unknown implementation", [] { (void)Field::prime(19, "quick"); }},
        {"text that is no integer", [&] { (void)F("12a"); }},
        {"empty text", [&] { (void)F(""); }},
        {"F_13(i): -1 is a square", [] { (void)Field::fi(Field::prime(13)); }},
        {"a square as non-residue", [&] { (void)Field::quadratic(F, F(4)); }},
        {"a non-residue of another field", [&] { (void)Field::quadratic(F, G(5)); }},
        {"a cube as xi", [] { Field Q = Field::prime(19); (void)Field::cubic(Q, Q(8)); }},
        {"xi over a field without cube roots of 1", [] { Field Q = Field::prime(23); (void)Field::cubic(Q, Q(5)); }},
        {"xi of another field", [&] { (void)Field::cubic(F, G(2)); }},
        {"an extension element as integer", [&] { (void)Field::fi(F).one().to_mpz(); }},
    };
    for (const auto &[name, f] : cases) EXPECT_THROW(f(), vek::Error) << name;
}

// Integer text: decimal, or hexadecimal after 0x, with at most one leading
// minus. Everything else throws, whatever GMP's own reader would take
// (white space anywhere, a sign after the prefix) or a C string would hide
// (a NUL cuts it short).
TEST(CxxValues, TextIsDecimalOrHexWithOneMinus) {
    Field F = Field::prime(19);
    using namespace std::string_literals;
    // Values are compared mod 19: 0x1f is 31, hence 12, and -0XA is -10, hence 9. A leading zero
    // does not mean octal, so 010 is ten.
    const std::pair<std::string, mpz_class> good[] = {
        {"0", 0}, {"5", 5}, {"-1", 18}, {"-0", 0}, {"010", 10}, {"20", 1}, {"0x0", 0},
        {"0x1f", 12}, {"0X1F", 12}, {"-0x1", 18}, {"-0XA", 9}, {"0xaBc", 2748 % 19},
        {"123456789012345678901234567890", mpz_class("123456789012345678901234567890") % 19}};
    for (const auto &[text, v] : good) EXPECT_EQ(F(text), F(v)) << text;
    // The s suffix keeps a NUL inside the string, where a plain literal would end at it. Literals
    // are split after \0 so that a following digit is not read as part of the octal escape. The
    // last entry is a digit outside ASCII.
    const std::string bad[] = {
        "", "-", "--1", "+1", "+", "-+1", "0x", "-0x", "0x-1", "0x+1", "0x 1", "0xx1", "x1",
        " 5", "5 ", " 5 ", "\t5", "5\n", "1 2", "5\0"s, "\0"s + "5", "1\0" "2"s, "12a", "0x1g", "1e3", "1.0",
        "0b101", "--0x1", "- 1", "5-", "0x1-", "٣"};
    // Every reader of integer text in the layer shares the parser.
    vek::Pairing P = vek::Pairing::bn254();
    for (const std::string &text : bad) {
        EXPECT_THROW((void)F(text), vek::Error) << "\"" << text << "\"";
        EXPECT_THROW((void)F.checked(text), vek::Error) << "\"" << text << "\"";
        EXPECT_THROW((void)P.zr(text), vek::Error) << "\"" << text << "\"";
        EXPECT_THROW((void)P.zr_checked(text), vek::Error) << "\"" << text << "\"";
        EXPECT_THROW((void)vek::groth16::decimal(text), vek::Error) << "\"" << text << "\"";
    }
    EXPECT_EQ(F.checked("0x12"), F(18));
    // This reader is narrower than the field's: leading zeros pass, but the minus and the 0x
    // prefix that F takes are refused.
    EXPECT_EQ(vek::groth16::decimal("0042"), 42);
    for (const char *text : {"-1", "0x1"}) EXPECT_THROW((void)vek::groth16::decimal(text), vek::Error) << text;
    // The message shows the text, a NUL as \x00.
    try {
        (void)F("5\0"s + "7");
        // EXPECT_THROW would not expose the message, so the exception is caught by hand and a
        // missing throw is reported here.
        ADD_FAILURE() << "no throw";
    } catch (const vek::Error &e) {
        EXPECT_NE(std::string(e.what()).find("\"5\\x007\""), std::string::npos) << e.what();
    }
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
    // i * i + 2 is -1 + 2 = 1, printed as both coordinates.
    ks << i * i + K(2);
    EXPECT_EQ(ks.str(), "[1 0]");
    EXPECT_EQ(i * i, -K.one());
    // 19 is 3 mod 8, and 2 is a square only modulo primes that are 1 or 7 mod 8.
    EXPECT_FALSE(F(2).is_square());
    EXPECT_FALSE(F(2).sqrt().has_value());
    EXPECT_EQ(*F(0).sqrt(), F(0));
}

// Bytes that are not canonical or of the wrong length give no element.
TEST(CxxValues, FromBytesRefusesBadBytes) {
    Field F = Field::prime(19);
    // 19 fits in one byte but equals p, so it is not reduced. The next two inputs are shorter and
    // longer than the single byte this field uses.
    EXPECT_FALSE(F.from_bytes({19}).has_value());
    EXPECT_FALSE(F.from_bytes({}).has_value());
    EXPECT_FALSE(F.from_bytes({1, 2}).has_value());
    Field M = Field::prime(mpz_class("18446744073709551629"));
    vek::Bytes p_bytes(9, 0);  // p = 2^64 + 13 itself, little-endian
    p_bytes[0] = 0x0d;
    p_bytes[8] = 1;
    // Confirms that nine bytes is the right length, so the refusal below comes from the value and
    // not the size.
    ASSERT_EQ(M(1).to_bytes().size(), p_bytes.size());
    EXPECT_FALSE(M.from_bytes(p_bytes).has_value());
    // One less in the lowest byte gives p - 1, the largest value accepted, which is -1.
    p_bytes[0] = 0x0c;
    EXPECT_EQ(M.from_bytes(p_bytes), M(-1));
}

// A value keeps its field (and an extension its base) alive.
TEST(CxxValues, ValuesOutliveTheirHandles) {
    // Filled inside the block and used after it, when the handles F and K and the element x are
    // gone. From there on the field is reached through the value alone.
    std::optional<Element> kept;
    {
        Field F = Field::prime(pow2(127, -1));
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
    // Two separate generators with one seed, so equal results show that the draw depends on the
    // seed alone.
    vek::Rng a(42), b(42);
    Field F = Field::prime(pow2(127, -1));
    Field K = Field::fi(F);
    EXPECT_EQ(K.random(&a), K.random(&b));
    for (int i = 0; i < 200; i++) {
        mpz_class z = vek::random_below(7);
        EXPECT_GE(z, 0);
        EXPECT_LT(z, 7);
    }
    // The bound is exclusive: 1 leaves 0 as the single result, and 0 leaves nothing to draw, so it
    // throws below.
    EXPECT_EQ(vek::random_below(1), 0);
    EXPECT_NE(F.random(), F.random());  // 2^-64 odds of a false failure
    EXPECT_THROW(vek::random_below(0), vek::Error);
}

}  // namespace
