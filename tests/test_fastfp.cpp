// The two fixed-limb prime fields (plain and zero-flag) at the two-limb
// prime p = 2^64 + 13: their edge cases, the zero flag's stale limbs, the
// slots that must stay off the heap, and their texts.
#include <climits>
#include <gtest/gtest.h>

#include "fp_testing.h"
#include "vek/fp.h"

using namespace vek;
using fptest::Elem;
using fptest::Z;

namespace {

// One parameter of the suite. Every TEST_P below runs once per entry of kFields, so an expectation
// may differ between the two fields only through a member here or through a check on the name.
struct FixedLimb {
    const char *name;
    fp_init_fn init;
    long zero_pow_zero;  // 0^0: GMP's 1, or 0 where zero takes the flag's short path
};

const FixedLimb kFields[] = {
    {"fast", field_init_fast_fp, 1},
    {"faster", field_init_faster_fp, 0},
};

// SetUp builds a fresh field over p for each test and TearDown clears it. Elements are locals of
// the test body, so they are gone before field_clear runs; an element kept as a fixture member
// would outlive its field.
class FixedLimbField : public ::testing::TestWithParam<FixedLimb> {
protected:
    field f;
    // p is 65 bits long, so its upper limb is 1 and its lower limb is 13. Carries and borrows
    // between the limbs are therefore reached by small offsets from p.
    Z p = fptest::pow2_plus(64, 13);
    void SetUp() override { GetParam().init(&f, p); }
    void TearDown() override { field_clear(&f); }
    // p + k as an integer, for expected values.
    Z pk(long k) {
        Z z = p;
        // The negative branch negates in unsigned arithmetic because -k would overflow for
        // LONG_MIN: 0UL minus the converted value gives 2^63, and the result is p - 2^63.
        if (k >= 0)
            mpz_add_ui(z, z, static_cast<unsigned long>(k));
        else
            mpz_sub_ui(z, z, 0UL - static_cast<unsigned long>(k));
        return z;
    }
    void set(Elem &x, const Z &v) { x.set(v); }
};

TEST_P(FixedLimbField, LimbBoundaryCases) {
    Elem a(&f), b(&f), r(&f);
    struct Case {
        const char *what;
        // Runs only when the loop below reaches the case. The lambdas capture a, b and r by
        // reference and share them, so a case that reads a or b has to set it first.
        std::function<void()> run;
        Z want;
    };
    // p is odd, so p + 1 and p - 1 are even and the shifts below divide exactly. half_up = (p+1)/2
    // = 2^63 + 7 is the inverse of 2, hence the answer for halve(1), invert(2) and 2^-1; half_down
    // = (p-1)/2 = 2^63 + 6 is half of p - 1.
    Z half_up = pk(1), half_down = pk(-1);
    mpz_tdiv_q_2exp(half_up, half_up, 1);
    mpz_tdiv_q_2exp(half_down, half_down, 1);
    // Two equal bytes read as 257 in either byte order, so this case tests the length and the
    // value but not the order.
    const unsigned char hash[] = {0x01, 0x01};
    // The wanted values are copied in while the table is built, so half_up and half_down must
    // already be shifted at this point.
    std::vector<Case> cases = {
        {"set_si(-1)", [&] { f.set_si(&r, -1); }, pk(-1)},
        // The borrow of p - 14 runs into the upper limb: 2^64 - 1.
        {"set_si(-14)", [&] { f.set_si(&r, -14); }, fptest::pow2_plus(64, -1)},
        {"set_si(LONG_MIN)", [&] { f.set_si(&r, LONG_MIN); }, pk(LONG_MIN)},
        {"set_si(LONG_MAX)", [&] { f.set_si(&r, LONG_MAX); }, Z(LONG_MAX)},
        {"neg(0)", [&] { a.set_ui(0); f.neg(&r, &a); }, Z(0)},
        {"neg(1)", [&] { a.set_ui(1); f.neg(&r, &a); }, pk(-1)},
        {"halve(1)", [&] { a.set_ui(1); f.halve(&r, &a); }, half_up},
        {"halve(p-1)", [&] { set(a, pk(-1)); f.halve(&r, &a); }, half_down},
        {"halve(4)", [&] { a.set_ui(4); f.halve(&r, &a); }, Z(2)},
        {"add(p-1, 1)", [&] { set(a, pk(-1)); b.set_ui(1); f.add(&r, &a, &b); }, Z(0)},
        {"dbl(p-1)", [&] { set(a, pk(-1)); f.dbl(&r, &a); }, pk(-2)},
        {"sub(1, 2)", [&] { a.set_ui(1); b.set_ui(2); f.sub(&r, &a, &b); }, pk(-1)},
        {"mul(p-1, p-1)", [&] { set(a, pk(-1)); f.mul(&r, &a, &a); }, Z(1)},
        {"square(p-1)", [&] { set(a, pk(-1)); f.square(&r, &a); }, Z(1)},
        {"mul_si(p-1, -1)", [&] { set(a, pk(-1)); f.mul_si(&r, &a, -1); }, Z(1)},
        {"mul_si(1, LONG_MIN)", [&] { a.set_ui(1); f.mul_si(&r, &a, LONG_MIN); }, pk(LONG_MIN)},
        {"pow_mpz(0, 0)", [&] { Z n(0); a.set_ui(0); f.pow_mpz(&r, &a, n); },
         Z(GetParam().zero_pow_zero)},
        {"pow_mpz(5, 0)", [&] { Z n(0); a.set_ui(5); f.pow_mpz(&r, &a, n); }, Z(1)},
        {"pow_mpz(2, -1)", [&] { Z n(-1); a.set_ui(2); f.pow_mpz(&r, &a, n); }, half_up},
        {"invert(0)", [&] { a.set_ui(0); f.invert(&r, &a); }, Z(0)},
        {"invert(2)", [&] { a.set_ui(2); f.invert(&r, &a); }, half_up},
        {"from_hash(empty)", [&] { f.from_hash(&r, 0, hash); }, Z(0)},
        {"from_hash(01 01)", [&] { f.from_hash(&r, 2, hash); }, Z(257)},
        {"set_mpz(p)", [&] { f.set_mpz(&r, p); }, Z(0)},
        {"set_mpz(2p)", [&] { Z z; mpz_mul_2exp(z, p, 1); f.set_mpz(&r, z); }, Z(0)},
        {"set_mpz(p+5)", [&] { Z z = pk(5); f.set_mpz(&r, z); }, Z(5)},
        {"set_mpz(-1)", [&] { Z z(-1); f.set_mpz(&r, z); }, pk(-1)},
    };
    for (auto &c : cases) {
        r.set_ui(7);  // a stale value the slot must overwrite
        c.run();
        EXPECT_EQ(r.str(), c.want.str()) << GetParam().name << " " << c.what;
        // The zero test is compared apart from the text, since a result may print correctly while
        // its zero flag is wrong, or the other way round.
        EXPECT_EQ(f.is0(&r) != 0, mpz_sgn(c.want.v) == 0) << GetParam().name << " " << c.what;
    }
}

TEST_P(FixedLimbField, SignsComparisonsAndSquares) {
    Elem x(&f), y(&f);
    // For this odd p the sign follows the parity of the representative in 0..p-1: 1 and 3 give 1,
    // while 2, 4 and the even p - 1 give -1. Zero has sign 0 and counts as a square. As p is 5 mod
    // 8, -1 is a square and 2 is not; as p is 2 mod 3 and 1 mod 4, 3 is not one either.
    struct {
        Z value;
        int sign, is_sqr;
    } cases[] = {
        {Z(0), 0, 1}, {Z(1), 1, 1}, {pk(-1), -1, 1}, {Z(2), -1, 0}, {Z(3), 1, 0}, {Z(4), -1, 1},
    };
    for (auto &c : cases) {
        set(x, c.value);
        EXPECT_EQ(f.sign(&x), c.sign) << c.value.str();
        EXPECT_EQ(f.is_sqr(&x) != 0, c.is_sqr != 0) << c.value.str();
    }
    struct {
        long a, b;
        int cmp;
    } order[] = {{2, 1, 1}, {1, 2, -1}, {5, 5, 0}, {0, 0, 0}, {0, 1, -1}, {1, 0, 1}};
    for (auto &c : order) {
        x.set_ui(static_cast<unsigned long>(c.a));
        y.set_ui(static_cast<unsigned long>(c.b));
        EXPECT_EQ(f.cmp(&x, &y), c.cmp) << c.a << " vs " << c.b;
    }
    // Values that differ only in the upper limb.
    set(x, fptest::pow2_plus(64, 0));
    // x is 2^64 with a lower limb of 0, y is 2^64 - 1 with a lower limb of all ones. A comparison
    // that let the lower limb decide would get the order backwards.
    y.set_ui(ULONG_MAX);
    EXPECT_EQ(f.cmp(&x, &y), 1);
    EXPECT_EQ(f.cmp(&y, &x), -1);
}

TEST_P(FixedLimbField, EncodingsAreNineBytesAndDecodingsReduce) {
    Elem x(&f);
    // The length is that of the modulus in whole bytes: 65 bits need 9.
    EXPECT_EQ(f.fixed_length_in_bytes, 9);
    EXPECT_EQ(fptest::hex(fptest::encode(x)), "00 00 00 00 00 00 00 00 00");
    set(x, pk(-1));
    // The low byte comes first: 0C is the 12 of p - 1 = 2^64 + 12, and the last byte is the upper
    // limb's 1.
    EXPECT_EQ(fptest::hex(fptest::encode(x)), "0C 00 00 00 00 00 00 00 01");

    // Nine bytes can hold values far above p, and decoding must reduce them. For 2^72 - 1: 2^64 is
    // -13 mod p, so 2^72 is -13 * 256 = -3328, and one less gives p - 3329.
    struct {
        std::vector<unsigned char> bytes;
        Z value;
    } cases[] = {
        {{0x0D, 0, 0, 0, 0, 0, 0, 0, 0x01}, Z(0)},  // p itself
        {{0x0E, 0, 0, 0, 0, 0, 0, 0, 0x01}, Z(1)},  // p + 1
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, pk(-3329)},  // 2^72 - 1
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, Z(0)},
        {{0x02, 0x01, 0, 0, 0, 0, 0, 0, 0}, Z(258)},
    };
    for (auto &c : cases) {
        x.set_ui(7);
        // The return value is the number of bytes read, which stays 9 however small the reduced
        // value is.
        EXPECT_EQ(f.from_bytes(&x, c.bytes.data()), 9);
        EXPECT_EQ(x.str(), c.value.str()) << fptest::hex(c.bytes);
        EXPECT_EQ(f.is0(&x) != 0, mpz_sgn(c.value.v) == 0) << fptest::hex(c.bytes);
        EXPECT_EQ(f.is1(&x) != 0, mpz_cmp_ui(c.value.v, 1) == 0) << fptest::hex(c.bytes);
    }

    // Both primes lie next to a limb boundary: 2^128 - 159 has 128 bits and fills 16 bytes, 2^128
    // + 51 has 129 bits and needs a seventeenth.
    struct {
        Z prime;
        int len;
    } lengths[] = {{fptest::pow2_plus(128, -159), 16}, {fptest::pow2_plus(128, 51), 17}};
    for (auto &c : lengths) {
        field g;
        GetParam().init(&g, c.prime);
        EXPECT_EQ(g.fixed_length_in_bytes, c.len) << c.prime.str();
        field_clear(&g);
    }
}

// A modulus that is not odd (never a prime of two limbs, but the constructors
// take it) gets the sign of 2x - m, also when 2x carries out of the top limb;
// a zero keeps sign 0 whatever its limbs still hold.
TEST_P(FixedLimbField, EvenModulusSignComparesTwiceXWithModulus) {
    const Z m65 = fptest::pow2_plus(65, 0), m128 = fptest::pow2_plus(128, -2);
    // With m = 2^128 - 2 and x = 2^127 - 1, 2x equals m and the sign is 0. One more makes 2x =
    // 2^128, whose low two limbs are all zero; without the carry it would look smaller than m and
    // give -1.
    struct {
        Z modulus, x;
        int sign;
    } cases[] = {
        {m65, Z(1), -1},
        {m65, fptest::pow2_plus(64, 0), 0},
        {m65, fptest::pow2_plus(64, 1), 1},
        {m128, fptest::pow2_plus(127, -1), 0},
        {m128, fptest::pow2_plus(127, 0), 1},  // 2x = 2^128 carries out
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(GetParam().name) + ", m = " + c.modulus.str() + ", x = " + c.x.str());
        field g;
        GetParam().init(&g, c.modulus);
        {
            // The inner block ends the life of x before field_clear(&g).
            Elem x(&g);
            x.set(c.x);
            int s = g.sign(&x);
            // Only the direction of the result is compared here, so any positive or negative value
            // passes.
            EXPECT_EQ((s > 0) - (s < 0), c.sign);
            g.sub(&x, &x, &x);
            EXPECT_EQ(g.sign(&x), 0) << "zero from sub(x, x, x)";
        }
        field_clear(&g);
    }
}

// Zeros reached by different routes leave different limbs behind (the old
// value, p's limbs, never-written memory); every slot must see only zero.
TEST_P(FixedLimbField, ZerosLeftByOperationsBehaveAsZero) {
    // zero is never assigned: it relies on a new element being zero, which the first route checks
    // as well.
    Elem one(&f), pm1(&f), zero(&f);
    one.set_ui(1);
    set(pm1, pk(-1));
    struct {
        const char *route;
        std::function<void(Elem &)> make;
    } routes[] = {
        {"new element", [&](Elem &) {}},
        {"sub(x, x, x) of 1", [&](Elem &x) { x.set_ui(1); f.sub(&x, &x, &x); }},
        {"add(p-1, 1)", [&](Elem &x) { f.add(&x, &pm1, &one); }},
        {"add(x, -x)", [&](Elem &x) { f.neg(&x, &one); f.add(&x, &x, &one); }},
        {"set0 of 1", [&](Elem &x) { x.set_ui(1); f.set0(&x); }},
        {"mul by zero", [&](Elem &x) { x.set_ui(1); f.mul(&x, &x, &zero); }},
        {"from_hash of p", [&](Elem &x) {
             // p itself, low byte first, so the hash has to be reduced to reach zero.
             const unsigned char pb[] = {0x0D, 0, 0, 0, 0, 0, 0, 0, 0x01};
             x.set_ui(1);
             f.from_hash(&x, 9, pb);
         }},
    };
    for (auto &route : routes) {
        SCOPED_TRACE(std::string(GetParam().name) + ", zero from " + route.route);
        Elem x(&f), r(&f);
        route.make(x);
        EXPECT_TRUE(f.is0(&x));
        EXPECT_FALSE(f.is1(&x));
        EXPECT_EQ(f.sign(&x), 0);
        EXPECT_TRUE(f.is_sqr(&x));
        EXPECT_EQ(f.cmp(&x, &zero), 0);
        EXPECT_EQ(f.cmp(&x, &one), -1);
        EXPECT_EQ(f.cmp(&one, &x), 1);
        EXPECT_EQ(x.str(), "0");
        EXPECT_EQ(fptest::hex(fptest::encode(x)), "00 00 00 00 00 00 00 00 00");
        EXPECT_EQ(fptest::capture([&](FILE *s) { return long(f.out_str(s, 10, &x)); }), "0");
        // From here x is used as the first and as the second operand, because a shortcut for zero
        // has to handle each side separately: 0 + 1, 1 - 0 and 0 - 1 have different answers.
        f.add(&r, &x, &one);
        EXPECT_EQ(r.str(), "1");
        f.sub(&r, &one, &x);
        EXPECT_EQ(r.str(), "1");
        f.sub(&r, &x, &one);
        EXPECT_EQ(r.str(), pk(-1).str());
        f.mul(&r, &one, &x);
        EXPECT_TRUE(f.is0(&r));
        f.set(&r, &x);
        EXPECT_TRUE(f.is0(&r));
    }
    // halve(1) into a fresh element: the result's flag must be set.
    Elem fresh(&f);
    f.halve(&fresh, &one);
    EXPECT_FALSE(f.is0(&fresh));
    Z half = pk(1);
    mpz_tdiv_q_2exp(half, half, 1);
    EXPECT_EQ(fresh.str(), half.str());
}

// Counts the allocations GMP makes while it is installed.
struct GmpAllocationCounter {
    // The counter and the saved functions are static because GMP takes plain function pointers,
    // and a lambda converts to one only if it captures nothing.
    static inline long count = 0;
    void *(*alloc)(size_t);
    void *(*realloc)(void *, size_t, size_t);
    void (*release)(void *, size_t);
    // Only one instance may exist at a time. A nested one would save the counting lambda as
    // saved_alloc, and that lambda would then call itself without end. Frees go straight to the
    // original function and are not counted.
    GmpAllocationCounter() {
        mp_get_memory_functions(&alloc, &realloc, &release);
        saved_alloc = alloc;
        saved_realloc = realloc;
        count = 0;
        mp_set_memory_functions(
            [](size_t n) { count++; return saved_alloc(n); },
            [](void *q, size_t o, size_t n) { count++; return saved_realloc(q, o, n); },
            release);
    }
    ~GmpAllocationCounter() { mp_set_memory_functions(alloc, realloc, release); }
    static inline void *(*saved_alloc)(size_t) = nullptr;
    static inline void *(*saved_realloc)(void *, size_t, size_t) = nullptr;
};

// The limb slots work on the arrays and stack scratch only; a GMP integer
// in one of them (as a square through a hand-made header would be) shows up
// as an allocation.
TEST_P(FixedLimbField, LimbSlotsMakeNoGmpAllocation) {
    field g;
    Z q;
    // q is the first prime above 2^1024, so it has 1025 bits and the slots run on far more than
    // two limbs.
    mpz_setbit(q, 1024);
    mpz_nextprime(q, q);
    GetParam().init(&g, q);
    Z va, vb;
    mpz_sub_ui(va, q, 12345);
    mpz_tdiv_q_2exp(vb, q, 3);
    std::string got;
    long seen;
    {
        Elem a(&g), b(&g), r(&g);
        a.set(va);
        b.set(vb);
        std::vector<unsigned char> buf(static_cast<size_t>(g.fixed_length_in_bytes));
        {
            // Only the slots under test run while this is installed. Setting a and b and reading r
            // as text stay outside, since they go through GMP integers or strings that may
            // allocate.
            GmpAllocationCounter counter;
            // Each round feeds its results into the next, and most calls write over one of their
            // operands, so scratch space needed for aliasing is covered too.
            for (int i = 0; i < 4; i++) {
                g.add(&r, &a, &b);
                g.sub(&r, &r, &a);
                g.mul(&r, &r, &a);
                g.square(&r, &r);
                g.square(&a, &a);
                g.dbl(&r, &r);
                g.halve(&r, &r);
                g.neg(&r, &r);
                g.mul_si(&r, &r, -77);
                g.set_si(&b, -5);
                g.set(&b, &r);
                (void)g.cmp(&r, &a);
                (void)g.is0(&r);
                (void)g.is1(&r);
                (void)g.sign(&r);
                g.to_bytes(buf.data(), &r);
                g.from_bytes(&r, buf.data());
            }
            seen = GmpAllocationCounter::count;
        }
        got = r.str();
    }
    field_clear(&g);
    EXPECT_EQ(seen, 0) << GetParam().name;

    // The same steps on integers: the lean paths still compute the field.
    Z a = va, b = vb, r;
    // Some slots have no counterpart here because they cancel out: dbl is undone by halve,
    // set_si(&b, -5) is overwritten by the set after it, and the byte round trip returns r.
    // Reducing once at the end of a round gives the same residue as reducing at every step.
    for (int i = 0; i < 4; i++) {
        mpz_add(r, a, b);
        mpz_sub(r, r, a);
        mpz_mul(r, r, a);
        mpz_mul(r, r, r);
        mpz_mul(a, a, a);
        mpz_mod(a, a, q);
        mpz_neg(r, r);
        mpz_mul_si(r, r, -77);
        mpz_mod(r, r, q);
        mpz_set(b, r);
    }
    EXPECT_EQ(got, r.str());
}

TEST_P(FixedLimbField, PrintInfo) {
    long count = 0;
    std::string info = fptest::capture([&](FILE *s) { return field_print_info(s, &f); }, &count);
    EXPECT_EQ(count, static_cast<long>(info.size())) << info;
    // The branch follows the slot actually installed; the last check of the test then ties that
    // choice to the field's name, so neither field can pass through the other's branch.
    if (f.print_info == generic_print_info) {
        std::string generic = fptest::capture([&](FILE *s) { return generic_print_info(s, &f); });
        EXPECT_EQ(info, generic);
        EXPECT_EQ(info.rfind("field ", 0), 0u) << info;
        EXPECT_EQ(info.substr(info.size() - 9), " unknown\n") << info;
    } else {
        EXPECT_EQ(info, "F_p: zero flag + mpn,\nmodulus = 18446744073709551629\n");
    }
    EXPECT_EQ(f.print_info == generic_print_info, std::string(GetParam().name) == "fast");
}

// The parameter's name becomes the suffix of the test name, so names in kFields must be unique and
// made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Both, FixedLimbField, ::testing::ValuesIn(kFields),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
