// The field framework: defaults of field_init, generic slots, the
// exponentiation routines, fixed-base tables and the non-residue cache, all
// over a test field that counts the slots they are built from.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "counting_field.h"
#include "vek/field.h"
#include "vek/fp.h"
#include "vek/random.h"

using namespace vek;
using counting::counts;
using counting::elem;

namespace {

// Gives the address as bare uppercase hex with no 0x prefix, the form the field messages below are
// compared against. The 32-byte buffer holds the 16 digits of a 64-bit address with room to spare.
std::string hex_address(const void *p) {
    char buf[32];
    snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}

// Rewinds first because the writer has left the position at the end of the file. The character is
// kept in an int so that a 0xFF byte is not mistaken for EOF.
std::string read_all(FILE *fp) {
    rewind(fp);
    std::string s;
    int c;
    while ((c = fgetc(fp)) != EOF) s += static_cast<char>(c);
    return s;
}

// With a null buffer mpz_get_str allocates the string itself, so it has to be released here. Using
// free relies on GMP running with its default allocator.
std::string str(mpz_srcptr z) {
    char *s = mpz_get_str(nullptr, 10, z);
    std::string r = s;
    free(s);
    return r;
}

// A GMP integer that cleans up after itself.
struct Z {
    mpz_t z;
    Z() { mpz_init(z); }
    explicit Z(unsigned long v) { mpz_init_set_ui(z, v); }
    explicit Z(const char *dec) { mpz_init_set_str(z, dec, 10); }
    ~Z() { mpz_clear(z); }
    // A copy would share the limbs, and both destructors would then clear them.
    Z(const Z &) = delete;
    // Lets a Z stand wherever a GMP function takes an mpz_t. Macros such as mpz_sgn reach into the
    // struct directly, so they are given z.z instead.
    operator mpz_ptr() { return z; }
};

// 2^127 - 1, prime: a modulus of two limbs for the long exponents.
void mersenne127(mpz_t m) {
    mpz_set_ui(m, 1);
    mpz_mul_2exp(m, m, 127);
    mpz_sub_ui(m, m, 1);
}

class FieldTest : public ::testing::Test {
protected:
    // The counters are global, so each test starts by zeroing them. The deterministic source makes
    // the random non-residue searches repeat from run to run.
    void SetUp() override {
        counts = {};
        random_set_deterministic();
    }
    // The live count has to be back at zero by the end of the test. The tests keep their elem
    // objects in an inner block, so that these are gone before field_clear runs on the field they
    // belong to.
    void TearDown() override { EXPECT_EQ(counts.live, 0) << "elements leaked"; }
};

}  // namespace

// ---------------------------------------------------------------- field_init

TEST_F(FieldTest, FieldInitInstallsDefaultsAndNullsTheRest) {
    field f;
    // The pattern is neither null nor a valid pointer, so a slot that field_init failed to write
    // would show up in the comparisons below.
    memset(static_cast<void *>(&f), 0xA5, sizeof f);  // garbage, as on a stack
    field_init(&f);

    EXPECT_EQ(f.nqr, nullptr);
    EXPECT_EQ(mpz_sgn(f.order), 0);
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.field_clear, warn_field_clear);
    EXPECT_EQ(f.print_info, generic_print_info);
    EXPECT_EQ(f.halve, generic_halve);
    EXPECT_EQ(f.dbl, generic_double);
    EXPECT_EQ(f.square, generic_square);
    EXPECT_EQ(f.mul_mpz, generic_mul_mpz);
    EXPECT_EQ(f.mul_si, generic_mul_si);
    EXPECT_EQ(f.cmp, generic_cmp);
    EXPECT_EQ(f.to_mpz, generic_to_mpz);
    EXPECT_EQ(f.length_in_bytes, generic_length_in_bytes);
    EXPECT_EQ(f.set_mpz, generic_set_mpz);
    EXPECT_EQ(f.pow_mpz, generic_pow_mpz);
    EXPECT_EQ(f.pp_init, default_element_pp_init);
    EXPECT_EQ(f.pp_clear, default_element_pp_clear);
    EXPECT_EQ(f.pp_pow, default_element_pp_pow);
    EXPECT_EQ(f.is_sqr, generic_is_sqr);
    EXPECT_EQ(f.sqrt, generic_sqrt);
    EXPECT_EQ(f.frobenius, generic_frobenius);

    // The slots have different function types. Casting them to one pointer type lets a single loop
    // check them, and the index in the failure message tells which one was set.
    const void *left_to_constructor[] = {
        (void *)f.init,   (void *)f.clear,     (void *)f.set_si,   (void *)f.set,
        (void *)f.set0,   (void *)f.set1,      (void *)f.out_str,  (void *)f.add,
        (void *)f.sub,    (void *)f.mul,       (void *)f.invert,   (void *)f.neg,
        (void *)f.random, (void *)f.from_hash, (void *)f.is1,      (void *)f.is0,
        (void *)f.sign,   (void *)f.to_bytes,  (void *)f.from_bytes,
    };
    for (size_t i = 0; i < std::size(left_to_constructor); i++) {
        EXPECT_EQ(left_to_constructor[i], nullptr) << "slot " << i;
    }
    // This test does not go through field_clear, so the order that field_init initialised is
    // released by hand.
    mpz_clear(f.order);
}

TEST_F(FieldTest, MessagesOfAFieldWithoutItsOwnSlots) {
    field f;
    field_init(&f);
    const std::string hex = hex_address(&f);

    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    const std::string info = "field " + hex + " unknown\n";
    // The slot returns the number of characters written, as fprintf does, so the result is
    // compared with the length of the whole line.
    EXPECT_EQ(field_print_info(out, &f), static_cast<int>(info.size()));
    EXPECT_EQ(read_all(out), info);
    fclose(out);

    testing::internal::CaptureStderr();
    field_clear(&f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "field " + hex + " has no clear function\n");
}

TEST_F(FieldTest, FieldClearReleasesTheCachedNonResidueAndCallsItsSlot) {
    // Runs once with an empty cache and once with a filled one, since clearing has to cope with a
    // null nqr as well as release an existing record.
    for (bool ask_nqr : {false, true}) {
        field f;
        counting::init(&f, 19);
        if (ask_nqr) field_get_nqr(&f);
        EXPECT_EQ(counts.live, ask_nqr ? 1 : 0);
        testing::internal::CaptureStderr();
        field_clear(&f);
        // Empty stderr shows that the field's own clear function ran in place of the default one,
        // which prints a message.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(counts.live, 0) << "ask_nqr " << ask_nqr;
        EXPECT_EQ(counts.field_clear, 1) << "ask_nqr " << ask_nqr;
        // SetUp runs once for the whole test, so the second pass needs its counter reset here.
        counts.field_clear = 0;
    }
}

// ------------------------------------------------------------- generic slots

TEST_F(FieldTest, GenericSlotsOverEveryElementOfF19) {
    const long p = 19;
    field f;
    counting::init(&f, p, {.own_set_mpz = true});
    field g;  // keeps the default set_mpz
    counting::init(&g, p);
    // Covers zero, both sides of the modulus in each sign, and the ends of the long range.
    // LONG_MIN is the hard one: its negation does not fit in a long, so a routine cannot simply
    // flip the sign.
    const long multipliers[] = {0, 1, 2, 18, 19, 20, -1, -19, -20, LONG_MAX, LONG_MIN};
    {
        elem x(&f);
        elem y(&g);
        Z z;
        for (long a = 0; a < p; a++) {
            // Runs one operation twice, first into a separate element and then onto its own
            // operand. The second run fails if the operation writes its result before it has
            // finished reading its input.
            auto check = [&](const char *what, void (*op)(element *, element *), long want) {
                elem in(&f, a);
                op(x, in);
                EXPECT_EQ(x.ui(), static_cast<unsigned long>(want)) << what << " a=" << a;
                op(in, in);  // result is the operand
                EXPECT_EQ(in.ui(), static_cast<unsigned long>(want)) << what << " in place, a=" << a;
            };
            check("square", generic_square, a * a % p);
            check("double", generic_double, 2 * a % p);
            // 2 * 10 = 20 = 1 mod 19, so multiplying by 10 halves. For a = 3 this gives 30 mod 19
            // = 11, and doubling 11 gives 22 = 3 again.
            check("halve", generic_halve, a * 10 % p);  // 10 = 1/2 mod 19

            for (long i : multipliers) {
                // Reducing i first keeps the product small even for LONG_MIN. The remainder takes
                // the sign of i, hence the added p: a = 3 and i = -20 give -1, then -3, then 16.
                long want = (a * (i % p) % p + p) % p;
                elem in(&f, a);
                generic_mul_si(x, in, i);
                EXPECT_EQ(x.ui(), static_cast<unsigned long>(want)) << "mul_si a=" << a << " i=" << i;
                generic_mul_si(in, in, i);
                EXPECT_EQ(in.ui(), static_cast<unsigned long>(want)) << "mul_si in place";

                mpz_set_si(z, i);
                // A fresh operand is needed because the in-place call above has already
                // overwritten the first one.
                elem in2(&f, a);
                generic_mul_mpz(in2, in2, z);
                EXPECT_EQ(in2.ui(), static_cast<unsigned long>(want)) << "mul_mpz a=" << a << " i=" << i;

                // The default set_mpz maps every integer to zero.
                elem gin(&g, a);
                generic_mul_mpz(y, gin, z);
                EXPECT_EQ(y.ui(), 0u) << "mul_mpz with the default set_mpz";
            }

            elem in(&f, a);
            // Starting from 7 proves that the zero found afterwards was written by the call and
            // was not there before.
            mpz_set_ui(z, 7);
            generic_to_mpz(z, in);
            EXPECT_EQ(mpz_sgn(z.z), 0);
            mpz_set_ui(z, 5);
            generic_set_mpz(in, z);
            EXPECT_EQ(in.ui(), 0u);
        }
    }
    field_clear(&f);
    field_clear(&g);
}

// Compares each pair of values in both orders. If bytes were compared as signed, 200 would read as
// -56 and sort below 100.
TEST_F(FieldTest, GenericCmpOrdersLikeTheValuesOverEveryPairOfZ257) {
    // Two-byte encodings; bytes above 127 show a signed comparison.
    field f;
    counting::init(&f, 257);
    {
        std::vector<std::unique_ptr<elem>> e;
        for (unsigned long v = 0; v < 257; v++) e.push_back(std::make_unique<elem>(&f, v));
        for (unsigned long a = 0; a < 257; a++) {
            for (unsigned long b = 0; b < 257; b++) {
                int want = a < b ? -1 : a > b ? 1 : 0;
                ASSERT_EQ(generic_cmp(*e[a], *e[b]), want) << "a=" << a << " b=" << b;
            }
        }
        // A second record with the value 200 makes the comparison reach equality through the
        // encodings, not through the shortcut for identical pointers tested next.
        elem twin(&f, 200);
        EXPECT_EQ(generic_cmp(twin, *e[200]), 0);
        counts.to_bytes = 0;
        EXPECT_EQ(generic_cmp(twin, twin), 0);
        EXPECT_EQ(counts.to_bytes, 0) << "the same record needs no encoding";
    }
    field_clear(&f);
}

// Here 1 and 256 encode to different lengths. For such pairs the result only says that the
// elements differ and cannot be used for sorting; elements of equal length are still ordered by
// their bytes.
TEST_F(FieldTest, GenericCmpOfVariableLengthEncodings) {
    field f;
    counting::init(&f, 1000, {.variable_length = true});
    {
        elem one(&f, 1), big(&f, 256), other(&f, 2), one_again(&f, 1);
        counts.to_bytes = 0;
        // Different lengths answer 1 in both orders, before any encoding.
        EXPECT_EQ(generic_cmp(one, big), 1);
        EXPECT_EQ(generic_cmp(big, one), 1);
        EXPECT_EQ(counts.to_bytes, 0);
        EXPECT_EQ(generic_cmp(one, other), -1);
        EXPECT_EQ(generic_cmp(other, one), 1);
        EXPECT_EQ(generic_cmp(one, one_again), 0);
    }
    field_clear(&f);
}

// ------------------------------------------------------------ exponentiation

namespace {

using pow_fn = void (*)(element *, element *, mpz_t);

// x = a^n through pow2 or pow3 with the other exponents zero, so that every
// routine can run the same tables.
void pow_by_pow2(element *x, element *a, mpz_t n) {
    // A freshly initialised Z is zero, so the extra base contributes 5^0 = 1 and the result is a^n
    // alone. The base is a local element, which keeps it apart from x and a when the caller passes
    // the same element for both.
    Z zero;
    elem b(a->field, 5);
    element_pow2_mpz(x, a, n, b, zero);
}

void pow_by_pow3(element *x, element *a, mpz_t n) {
    Z zero;
    elem b(a->field, 5), c(a->field, 7);
    element_pow3_mpz(x, a, n, b, zero, c, zero);
}

// The tests loop over this table to put each routine through the same inputs; the name goes into
// the failure message.
const struct {
    const char *name;
    pow_fn fn;
} pow_routines[] = {
    {"generic_pow_mpz", generic_pow_mpz},
    {"naive_generic_pow_mpz", naive_generic_pow_mpz},
    {"element_pow2_mpz", pow_by_pow2},
    {"element_pow3_mpz", pow_by_pow3},
};

}  // namespace

TEST_F(FieldTest, EveryPowerOfEveryElementOfF19) {
    // Includes 0^0 = 1, and exponents past the group order.
    field f;
    counting::init(&f, 19);
    {
        Z n, want, mod(19);
        elem x(&f);
        for (const auto &r : pow_routines) {
            for (unsigned long a = 0; a < 19; a++) {
                // The nonzero elements have order dividing 18, so running to 60 goes round the
                // group more than three times and also covers exponents of several window
                // patterns.
                for (unsigned long e = 0; e <= 60; e++) {
                    mpz_set_ui(n, e);
                    Z base(a);
                    // GMP serves as the independent reference. It too gives 1 for a zero base with
                    // a zero exponent.
                    mpz_powm(want, base, n, mod);
                    elem in(&f, a);
                    r.fn(x, in, n);
                    ASSERT_EQ(x.ui(), mpz_get_ui(want)) << r.name << " a=" << a << " n=" << e;
                    r.fn(in, in, n);
                    ASSERT_EQ(in.ui(), mpz_get_ui(want)) << r.name << " in place, a=" << a << " n=" << e;
                }
            }
        }
    }
    field_clear(&f);
}

// Checks the cost as well as the value. There is one squaring per bit of the exponent, the leading
// bit included, so n = 13 = 1101 costs 4 squarings, 3 table products and 2 window products.
TEST_F(FieldTest, WindowedPowerSpendsExactlyItsWindows) {
    // k = 2 below 48 bits: three products fill the table, then one product
    // per window. 5 = 101 closes an even window (w = 2) and a one-bit one.
    const struct {
        unsigned long n;
        long squares, products;
    } cases[] = {
        {1, 1, 3 + 1},   // one window of one bit
        {5, 3, 3 + 2},   // windows 10, 1
        {6, 3, 3 + 1},   // window 11, then a squaring
        {13, 4, 3 + 2},  // windows 11, 1 (the last closes at bit 0)
        {2, 2, 3 + 1},   // window 10
        {15, 4, 3 + 2},  // windows 11, 11
    };
    field f;
    // The field's own square keeps squarings in a counter apart from the products, without which
    // the two expected columns could not be checked separately.
    counting::init(&f, 1000003, {.own_square = true});
    {
        elem a(&f, 3), x(&f);
        Z n, want, mod(1000003);
        for (const auto &c : cases) {
            counts.mul = counts.square = 0;
            mpz_set_ui(n, c.n);
            generic_pow_mpz(x, a, n);
            mpz_powm(want, a.z(), n, mod);
            EXPECT_EQ(x.ui(), mpz_get_ui(want)) << "n=" << c.n;
            EXPECT_EQ(counts.square, c.squares) << "n=" << c.n;
            EXPECT_EQ(counts.mul, c.products) << "n=" << c.n;
        }
    }
    field_clear(&f);
}

// The bit lengths come in neighbouring pairs on either side of each change of width, such as 47
// and 48 or 9065 and 9066, so a threshold that is off by one changes a product count.
TEST_F(FieldTest, WindowWidthFollowsTheBitLengthOfTheExponent) {
    // For n = 2^(b-1) there is exactly one window, so the products are the
    // 2^k - 1 of the table plus one; for n = 2^b - 1 every window is full.
    const struct {
        size_t bits;
        int k;
    } cases[] = {
        {1, 2},    {47, 2},   {48, 3},   {157, 3},  {158, 4},  {474, 4},  {475, 5},
        {1324, 5}, {1325, 6}, {3529, 6}, {3530, 7}, {9065, 7}, {9066, 8}, {9500, 8},
    };
    field f;
    Z mod;
    mersenne127(mod);
    counting::init(&f, mod, {.own_square = true});
    {
        elem a(&f, 3), x(&f);
        Z n, want;
        for (const auto &c : cases) {
            // The table costs 2^k - 1 products, for instance 7 when k = 3. With b = 48 the single
            // window adds one more, so the first check below expects 8.
            long table = (1L << c.k) - 1;

            mpz_set_ui(n, 0);
            mpz_setbit(n, c.bits - 1);
            counts.mul = counts.square = 0;
            generic_pow_mpz(x, a, n);
            mpz_powm(want, a.z(), n, mod);
            EXPECT_EQ(mpz_cmp(x.z(), want), 0) << "2^(b-1), b=" << c.bits;
            EXPECT_EQ(counts.square, static_cast<long>(c.bits)) << "b=" << c.bits;
            EXPECT_EQ(counts.mul, table + 1) << "2^(b-1), b=" << c.bits << " k=" << c.k;

            // Setting bit b and subtracting one gives b ones in a row, so no zero bit is left to
            // skip between windows.
            mpz_set_ui(n, 0);
            mpz_setbit(n, c.bits);
            mpz_sub_ui(n, n, 1);
            counts.mul = 0;
            generic_pow_mpz(x, a, n);
            mpz_powm(want, a.z(), n, mod);
            EXPECT_EQ(mpz_cmp(x.z(), want), 0) << "2^b-1, b=" << c.bits;
            // The quotient is b / k rounded up, the number of full windows plus a shorter last
            // one. For b = 47 and k = 2 that is 24, and with the 3 table products the total is 27.
            EXPECT_EQ(counts.mul, table + static_cast<long>((c.bits + c.k - 1) / c.k))
                << "2^b-1, b=" << c.bits << " k=" << c.k;
        }
    }
    field_clear(&f);
}

TEST_F(FieldTest, PowersAgainstGmpForRandomExponentsOfEveryWidth) {
    field f;
    Z mod;
    mersenne127(mod);
    counting::init(&f, mod);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    // A fixed seed gives the same inputs in each run, so a failure can be repeated.
    gmp_randseed_ui(rs, 2024);
    {
        Z n, want;
        elem x(&f);
        const size_t widths[] = {2, 3, 31, 46, 47, 48, 64, 65, 100, 157, 158, 300,
                                 474, 475, 1000, 1325, 3529, 3530, 9066};
        for (const auto &r : pow_routines) {
            for (size_t bits : widths) {
                for (int rep = 0; rep < 3; rep++) {
                    mpz_urandomb(n, rs, bits);
                    // mpz_urandomb may return a shorter number. Forcing the top bit makes the
                    // length exact, which matters because the widths are chosen to sit at the
                    // window thresholds.
                    mpz_setbit(n, bits - 1);
                    elem a(&f);
                    mpz_urandomm(a.z(), rs, mod);
                    mpz_powm(want, a.z(), n, mod);
                    r.fn(x, a, n);
                    ASSERT_EQ(mpz_cmp(x.z(), want), 0)
                        << r.name << " a=" << str(a.z()) << " n=" << str(n);
                    // Overwriting the base is harmless here: the expected value is already
                    // computed and the next repetition draws a new base.
                    r.fn(a, a, n);
                    ASSERT_EQ(mpz_cmp(a.z(), want), 0) << r.name << " in place, n=" << str(n);
                }
            }
        }
    }
    gmp_randclear(rs);
    field_clear(&f);
}

TEST_F(FieldTest, MultiExponentiationMatchesSeparatePowers) {
    field f;
    Z mod;
    mersenne127(mod);
    counting::init(&f, mod);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 7);
    {
        // All 343 triples of these lengths are tried. They include zero exponents, lengths on both
        // sides of 64 bits, and exponents that end long before the others do.
        const size_t sizes[] = {0, 1, 2, 5, 64, 65, 130};
        Z n, m, l, want, t;
        elem a(&f), b(&f), c(&f), x(&f);
        // Produces an exponent of exactly the given bit length. Length 0 is handled apart because
        // there is no top bit to set, and bits - 1 would wrap around.
        auto random_exponent = [&](mpz_t e, size_t bits) {
            mpz_set_ui(e, 0);
            if (bits) {
                mpz_urandomb(e, rs, bits);
                mpz_setbit(e, bits - 1);
            }
        };
        for (size_t sn : sizes) {
            for (size_t sm : sizes) {
                for (size_t sl : sizes) {
                    mpz_urandomm(a.z(), rs, mod);
                    mpz_urandomm(b.z(), rs, mod);
                    mpz_urandomm(c.z(), rs, mod);
                    random_exponent(n, sn);
                    random_exponent(m, sm);
                    random_exponent(l, sl);
                    // The text is built before any call because the in-place check below
                    // overwrites c, after which the original base could no longer be reported.
                    std::string inputs = "n=" + str(n) + " m=" + str(m) + " l=" + str(l) +
                                         " a=" + str(a.z()) + " b=" + str(b.z()) + " c=" + str(c.z());

                    mpz_powm(want, a.z(), n, mod);
                    mpz_powm(t, b.z(), m, mod);
                    mpz_mul(want, want, t);
                    mpz_mod(want, want, mod);
                    // At this point want holds a^n * b^m, which does not depend on l. One check
                    // per pair of lengths is enough, so it is done when the third length is 0.
                    if (sl == 0) {
                        element_pow2_mpz(x, a, n, b, m);
                        ASSERT_EQ(mpz_cmp(x.z(), want), 0) << "pow2 " << inputs;
                    }
                    // Extends the two-base value by the factor c^l to get the reference for pow3.
                    mpz_powm(t, c.z(), l, mod);
                    mpz_mul(want, want, t);
                    mpz_mod(want, want, mod);
                    element_pow3_mpz(x, a, n, b, m, c, l);
                    ASSERT_EQ(mpz_cmp(x.z(), want), 0) << "pow3 " << inputs;
                    // The result may be any of the bases.
                    element_pow3_mpz(c, a, n, b, m, c, l);
                    ASSERT_EQ(mpz_cmp(c.z(), want), 0) << "pow3 into c, " << inputs;
                }
            }
        }
        // pow2 into its second base.
        mpz_set_ui(a.z(), 3);
        mpz_set_ui(b.z(), 5);
        mpz_set_ui(n, 1000);
        mpz_set_ui(m, 77);
        mpz_powm(want, a.z(), n, mod);
        mpz_powm(t, b.z(), m, mod);
        mpz_mul(want, want, t);
        mpz_mod(want, want, mod);
        element_pow2_mpz(b, a, n, b, m);
        EXPECT_EQ(mpz_cmp(b.z(), want), 0);
    }
    gmp_randclear(rs);
    field_clear(&f);
}

// ------------------------------------------------------- fixed-base tables

TEST_F(FieldTest, PreprocessedPowersOfEveryBaseOfF19) {
    // Order 19: 5 bits, two blocks of 32, so the tables reach exponents below
    // 2^10; past them the field's pow_mpz takes over, with the base itself
    // (g^n is not g^(n mod 19) in F_19*, whose order is 18).
    field f;
    // Counting the field's pow_mpz calls reveals whether a power came from the tables or from the
    // fallback, which the value alone would not show.
    counting::init(&f, 19, {.counted_pow = true});
    {
        Z n, want, mod(19);
        elem x(&f);
        for (unsigned long g = 0; g < 19; g++) {
            elem base(&f, g);
            element_pp pp{&f, nullptr};
            testing::internal::CaptureStderr();
            f.pp_init(&pp, base);
            ASSERT_EQ(testing::internal::GetCapturedStderr(), "building 5 bits 5 k\n");
            mpz_set_ui(base.z(), 2);  // the record does not lean on g afterwards
            for (unsigned long e = 0; e < 1100; e++) {
                mpz_set_ui(n, e);
                // The reference starts from g itself, since base was changed to 2 above.
                Z gz(g);
                mpz_powm(want, gz, n, mod);
                counts.pow_mpz = 0;
                f.pp_pow(x, n, &pp);
                ASSERT_EQ(x.ui(), mpz_get_ui(want)) << "g=" << g << " n=" << e;
                // 1023 = 31 * 32 + 31 is the last exponent that fits in two 5-bit digits. 1024
                // needs a third, so from there one call of pow_mpz is expected.
                ASSERT_EQ(counts.pow_mpz, e >= 1024 ? 1 : 0) << "g=" << g << " n=" << e;
            }
            f.pp_clear(&pp);
            EXPECT_EQ(pp.data, nullptr);
        }
    }
    field_clear(&f);
}

// The exponent is read in base 32 and zero digits cost nothing. So 33 = 1 * 32 + 1 takes two
// products, while 992 = 31 * 32 + 0 takes one and 0 takes none.
TEST_F(FieldTest, PreprocessedPowerSpendsOneProductPerNonzeroDigit) {
    const struct {
        unsigned long n;
        long products;
    } cases[] = {{0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {1023, 2}, {64, 1}, {992, 1}};
    field f;
    counting::init(&f, 19);
    {
        elem g(&f, 2), x(&f);
        element_pp pp{&f, nullptr};
        testing::internal::CaptureStderr();
        f.pp_init(&pp, g);
        testing::internal::GetCapturedStderr();
        Z n;
        for (const auto &c : cases) {
            mpz_set_ui(n, c.n);
            // Resetting here leaves out the products spent on building the tables and on the
            // earlier cases.
            counts.mul = 0;
            f.pp_pow(x, n, &pp);
            EXPECT_EQ(counts.mul, c.products) << "n=" << c.n;
        }
        f.pp_clear(&pp);
    }
    field_clear(&f);
}

TEST_F(FieldTest, PreprocessedPowersOverA160BitOrder) {
    // 160 bits: 33 blocks, covering exponents of up to 165 bits.
    field f;
    Z p;
    // Takes the first prime above 2^159. The assertion after it confirms that the length is 160
    // bits, on which the block count and the expected message depend.
    mpz_set_ui(p, 1);
    mpz_mul_2exp(p, p, 159);
    mpz_nextprime(p, p);
    ASSERT_EQ(mpz_sizeinbase(p, 2), 160u);
    counting::init(&f, p, {.counted_pow = true});
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 160);
    {
        elem g(&f, 0), x(&f);
        mpz_urandomm(g.z(), rs, p);
        element_pp pp{&f, nullptr};
        testing::internal::CaptureStderr();
        f.pp_init(&pp, g);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "building 160 bits 5 k\n");
        Z n, want;
        // The lengths that matter most are 165 and 166: 33 blocks of 5 bits cover the first, and
        // the second has to go through pow_mpz.
        for (size_t bits : {1, 5, 6, 100, 159, 160, 161, 165, 166, 200, 400}) {
            for (int rep = 0; rep < 4; rep++) {
                mpz_urandomb(n, rs, bits);
                mpz_setbit(n, bits - 1);
                counts.pow_mpz = 0;
                f.pp_pow(x, n, &pp);
                mpz_powm(want, g.z(), n, p);
                ASSERT_EQ(mpz_cmp(x.z(), want), 0) << "g=" << str(g.z()) << " n=" << str(n);
                EXPECT_EQ(counts.pow_mpz, bits > 165 ? 1 : 0) << "bits=" << bits;
            }
        }
        f.pp_clear(&pp);
    }
    gmp_randclear(rs);
    field_clear(&f);
}

// ------------------------------------------------------------- non-residues

namespace {

// A source that hands out a fixed sequence, counting its draws.
struct sequence_source {
    std::vector<unsigned long> values;
    size_t next = 0;
};

// Ignores the bound passed as second argument, so the listed values must themselves lie below the
// field's order. The checked access throws once the list runs out, which ends a search that fails
// to stop.
void draw_from_sequence(mpz_t z, mpz_t, void *data) {
    auto *s = static_cast<sequence_source *>(data);
    mpz_set_ui(z, s->values.at(s->next++));
}

}  // namespace

TEST_F(FieldTest, NonResidueCacheOfF19) {
    // The nonzero squares mod 19 are 1, 4, 5, 6, 7, 9, 11, 16 and 17; these are the other nine
    // values. The search is random, so any of them is a correct answer.
    const std::vector<unsigned long> non_residues = {2, 3, 8, 10, 12, 13, 14, 15, 18};
    auto is_listed = [&](element *e) {
        unsigned long v = mpz_get_ui(counting::val(e));
        return std::find(non_residues.begin(), non_residues.end(), v) != non_residues.end();
    };
    field f;
    counting::init(&f, 19);

    element *nqr = field_get_nqr(&f);
    ASSERT_NE(nqr, nullptr);
    EXPECT_EQ(nqr->field, &f);
    EXPECT_TRUE(is_listed(nqr)) << mpz_get_ui(counting::val(nqr));
    // The second call has to return the same record, which shows that the result is cached.
    EXPECT_EQ(field_get_nqr(&f), nqr);

    {
        elem three(&f, 3);
        field_set_nqr(&f, three);
        // With a record already present, the new value is copied into it, so pointers obtained
        // earlier stay valid and now read 3.
        EXPECT_EQ(f.nqr, nqr) << "set keeps the record";
        EXPECT_EQ(mpz_get_ui(counting::val(f.nqr)), 3u);
    }

    // The search skips zero and the squares 4 and 5, and stops at 2; a
    // search on a filled cache releases the earlier record.
    sequence_source seq{{0, 4, 5, 2, 7}};
    // The source is a pushed override that refers to a local object, so it has to be popped again
    // before seq goes out of scope.
    random_push(draw_from_sequence, &seq);
    field_gen_nqr(&f);
    random_pop();
    // Four draws means that 0, 4, 5 and 2 were taken and 7 was left untouched.
    EXPECT_EQ(seq.next, 4u);
    EXPECT_EQ(mpz_get_ui(counting::val(f.nqr)), 2u);
    // One live element remains: the new record has replaced the earlier one and has not been added
    // beside it.
    EXPECT_EQ(counts.live, 1);

    field_clear(&f);
}

TEST_F(FieldTest, SetNonResidueOnAnEmptyCache) {
    field f;
    counting::init(&f, 19);
    {
        elem v(&f, 13);
        field_set_nqr(&f, v);
        // Changing the caller's element and then letting it be destroyed would expose a cache that
        // merely pointed at it.
        mpz_set_ui(v.z(), 1);  // a copy, not the caller's element
    }
    ASSERT_NE(f.nqr, nullptr);
    EXPECT_EQ(field_get_nqr(&f), f.nqr);
    EXPECT_EQ(mpz_get_ui(counting::val(f.nqr)), 13u);
    field_clear(&f);
}

// Repeats the cache and table checks on a library field in place of the counting one. Its values
// are read through the field's own slots, because the internal form of an element belongs to the
// implementation.
TEST_F(FieldTest, SingleLimbF19UnderTheFramework) {
    const std::vector<unsigned long> non_residues = {2, 3, 8, 10, 12, 13, 14, 15, 18};
    field f;
    Z p(19);
    field_init_tiny_fp(&f, p);
    {
        element *nqr = field_get_nqr(&f);
        ASSERT_NE(nqr, nullptr);
        EXPECT_EQ(field_get_nqr(&f), nqr);
        Z v;
        f.to_mpz(v, nqr);
        EXPECT_NE(std::find(non_residues.begin(), non_residues.end(), mpz_get_ui(v)),
                  non_residues.end())
            << str(v);

        element g, x, want;
        element_init(&g, &f);
        element_init(&x, &f);
        element_init(&want, &f);
        Z n;
        for (long gv = 0; gv < 19; gv++) {
            f.set_si(&g, gv);
            element_pp pp{&f, nullptr};
            testing::internal::CaptureStderr();
            f.pp_init(&pp, &g);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "building 5 bits 5 k\n");
            // Steps of 7 go from 1022, still within the tables, to 1029, past them, so both paths
            // are compared with generic_pow_mpz.
            for (unsigned long e = 0; e < 1500; e += 7) {
                mpz_set_ui(n, e);
                f.pp_pow(&x, n, &pp);
                generic_pow_mpz(&want, &g, n);
                ASSERT_EQ(f.cmp(&x, &want), 0) << "g=" << gv << " n=" << e;
            }
            f.pp_clear(&pp);
        }
        // These elements were initialised by hand, without the elem wrapper, so they must be
        // cleared explicitly while the field still exists.
        element_clear(&g);
        element_clear(&x);
        element_clear(&want);
    }
    testing::internal::CaptureStderr();
    field_clear(&f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
