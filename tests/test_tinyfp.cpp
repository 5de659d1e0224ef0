// The single-limb prime field against plain GMP integer arithmetic: every
// element of small fields, and edge values of primes near the top of the word.
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

#include "vek/vek.h"

using namespace vek;

namespace {

using word = unsigned long;

// A GMP integer that clears itself.
struct Z {
    mpz_t z;
    Z() { mpz_init(z); }
    explicit Z(word v) { mpz_init_set_ui(z, v); }
    // Base 0 lets the literal's prefix choose the base, so "0x1F" is read as hexadecimal and "19"
    // as decimal, with an optional minus sign in front.
    explicit Z(const char *s) { mpz_init_set_str(z, s, 0); }
    ~Z() { mpz_clear(z); }
    // An mpz_t holds a pointer to its limbs, so a member-wise copy would make two destructors free
    // the same memory.
    Z(const Z &) = delete;
    Z &operator=(const Z &) = delete;
    // Lets a Z be passed straight to GMP functions. mpz_cmp_ui is a macro that reads the struct's
    // fields, where no conversion applies, so callers of it write .z themselves.
    operator mpz_ptr() { return z; }
};

// Reusable integers for the hot loops, so that a sweep does not spend its
// time allocating (single-threaded tests).
mpz_ptr scratch(int i) {
    // Built on the first call and then shared by all callers, so a value lasts only until the next
    // user of its slot. The ref_ functions work in slots 0 and 1 and E moves values through slot
    // 2; results leave as plain words. i must be 0, 1 or 2.
    static Z z[3];
    return z[i];
}

// Owns one field and keeps its prime as a word for the reference arithmetic. Elements point back
// at f, so a TinyField can't be copied and has to be declared before the elements that use it,
// which are then destroyed first.
struct TinyField {
    field f;
    word p;
    explicit TinyField(word prime) : p(prime) {
        Z z(prime);
        field_init_tiny_fp(&f, z);
    }
    ~TinyField() { field_clear(&f); }
    TinyField(const TinyField &) = delete;
    TinyField &operator=(const TinyField &) = delete;
};

// Owns one element and converts to element *, so it can be passed directly to the field's function
// slots.
struct E {
    element e;
    explicit E(field *f) { element_init(&e, f); }
    E(field *f, word v) : E(f) { put(v); }
    ~E() { element_clear(&e); }
    E(const E &) = delete;
    E &operator=(const E &) = delete;
    operator element *() { return &e; }
    // Values enter through set_mpz, which is expected to reduce modulo p: 5 put into F_2 reads
    // back as 1. Callers that compare get() with the word they put must therefore pass v < p.
    void put(word v) {
        mpz_set_ui(scratch(2), v);
        e.field->set_mpz(&e, scratch(2));
    }
    // Reads the value back as an integer, so comparisons don't depend on how the field stores it.
    // One word is enough because p fits in one.
    word get() {
        e.field->to_mpz(scratch(2), &e);
        return mpz_get_ui(scratch(2));
    }
};

// Reference arithmetic: r = (a op b) mod p on GMP integers.
word ref_mod(mpz_t v, word p) { return mpz_fdiv_ui(v, p); }

// The sum is formed in GMP because it may not fit a word. For a = b = p - 1 it is 2p - 2, which
// reduces to p - 2.
word ref_add(word a, word b, word p) {
    mpz_ptr r = scratch(0), y = scratch(1);
    mpz_set_ui(r, a);
    mpz_set_ui(y, b);
    mpz_add(r, r, y);
    return ref_mod(r, p);
}
// The difference may be negative. mpz_fdiv_ui rounds the quotient down, so the remainder still
// lands in 0..p-1: 0 - 3 modulo 19 gives 16.
word ref_sub(word a, word b, word p) {
    mpz_ptr r = scratch(0), y = scratch(1);
    mpz_set_ui(r, a);
    mpz_set_ui(y, b);
    mpz_sub(r, r, y);
    return ref_mod(r, p);
}
word ref_mul(word a, word b, word p) {
    mpz_ptr r = scratch(0), y = scratch(1);
    mpz_set_ui(r, a);
    mpz_set_ui(y, b);
    mpz_mul(r, r, y);
    return ref_mod(r, p);
}
word ref_inv(word a, word p) {
    mpz_ptr r = scratch(0), m = scratch(1);
    mpz_set_ui(r, a);
    mpz_set_ui(m, p);
    // Zero maps to 0, the convention InvertZeroGivesZero also expects. When there is no inverse
    // mpz_invert returns 0 and r can't be used, so that case gives 0 too.
    if (a == 0 || !mpz_invert(r, r, m)) return 0;
    return mpz_get_ui(r);
}

using slot2 = void (*)(element *, element *, element *);
using slot1 = void (*)(element *, element *);
using ref2 = word (*)(word, word, word);

// Pairs a field operation with its integer reference. The slot goes through x->field, so the
// function under test is whichever one the field's initialiser installed.
struct BinaryOp {
    const char *name;
    slot2 slot;
    ref2 ref;
};

const BinaryOp binary_ops[] = {
    {"add", [](element *x, element *a, element *b) { x->field->add(x, a, b); }, ref_add},
    {"sub", [](element *x, element *a, element *b) { x->field->sub(x, a, b); }, ref_sub},
    {"mul", [](element *x, element *a, element *b) { x->field->mul(x, a, b); }, ref_mul},
};

struct UnaryOp {
    const char *name;
    slot1 slot;
    word (*ref)(word, word);
};

// The references are built from the binary ones: neg is 0 - a, and halve is a times the inverse of
// 2. Modulo 19 that inverse is 10, so halve(3) is 30 mod 19 = 11, and indeed 11 + 11 = 22 = 3.
const UnaryOp unary_ops[] = {
    {"neg", [](element *x, element *a) { x->field->neg(x, a); },
     [](word a, word p) { return ref_sub(0, a, p); }},
    {"dbl", [](element *x, element *a) { x->field->dbl(x, a); },
     [](word a, word p) { return ref_add(a, a, p); }},
    {"square", [](element *x, element *a) { x->field->square(x, a); },
     [](word a, word p) { return ref_mul(a, a, p); }},
    {"invert", [](element *x, element *a) { x->field->invert(x, a); }, ref_inv},
    {"halve", [](element *x, element *a) { x->field->halve(x, a); },
     [](word a, word p) { return ref_mul(a, ref_inv(2, p), p); }},
    {"set", [](element *x, element *a) { x->field->set(x, a); },
     [](word a, word) { return a; }},
};

// Stops a sweep after a few reported mismatches instead of thousands.
struct Mismatches {
    int count = 0;
    // Returns whether the sweep should go on. The first seven calls record a failure and return
    // true; the eighth records one and returns false, on which the callers stop.
    bool report(const std::string &what) {
        if (count < 8) ADD_FAILURE() << what;
        return ++count < 8;
    }
};

// Unary checks pass 0 for b, so their messages show a second operand that has no meaning.
std::string describe(word p, const char *op, word a, word b, word got, word want) {
    return "p=" + std::to_string(p) + " " + op + "(" + std::to_string(a) + ", " +
           std::to_string(b) + ") gave " + std::to_string(got) + ", want " +
           std::to_string(want);
}

// Runs op on (a, b) out of place and with the result aliasing each operand.
// The result and operand elements of one sweep.
struct Slots {
    // Allocated once per sweep and overwritten for each operand pair, which keeps element_init and
    // element_clear out of the inner loops.
    E x, a, b;
    explicit Slots(field *f) : x(f), a(f), b(f) {}
};

// Returns false only when the mismatch limit is reached; a mismatch below it is reported and the
// remaining checks still run. The aliased calls catch an operation that writes its result before
// it has finished reading its operands, which the out-of-place call can't show.
bool check_binary(Slots &s, word p, const BinaryOp &op, word a, word b,
                  Mismatches &bad) {
    word want = op.ref(a, b, p);
    E &x = s.x, &ea = s.a, &eb = s.b;
    ea.put(a);
    eb.put(b);
    op.slot(x, ea, eb);
    if (x.get() != want && !bad.report(describe(p, op.name, a, b, x.get(), want)))
        return false;
    // Operands must survive an out-of-place call. The comparison needs a and b already below p, as
    // operands() and all_elements() supply them. The aliased calls below also rely on it, since
    // they reuse ea and eb without setting them again.
    if ((ea.get() != a || eb.get() != b) &&
        !bad.report(describe(p, op.name, a, b, x.get(), want) + " changed an operand"))
        return false;
    x.put(a);
    op.slot(x, x, eb);
    if (x.get() != want &&
        !bad.report(describe(p, op.name, a, b, x.get(), want) + " with x = a"))
        return false;
    x.put(b);
    op.slot(x, ea, x);
    if (x.get() != want &&
        !bad.report(describe(p, op.name, a, b, x.get(), want) + " with x = b"))
        return false;
    // One element can stand for both operands only if they have the same value, so full aliasing
    // is tried just for a == b.
    if (a == b) {
        x.put(a);
        op.slot(x, x, x);
        if (x.get() != want &&
            !bad.report(describe(p, op.name, a, b, x.get(), want) + " with x = a = b"))
            return false;
    }
    return true;
}

bool check_unary(Slots &s, word p, const UnaryOp &op, word a, Mismatches &bad) {
    // Halving multiplies by the inverse of 2, which doesn't exist in F_2, so there is no reference
    // value to compare with.
    if (p == 2 && std::strcmp(op.name, "halve") == 0) return true;  // 2 = 0
    word want = op.ref(a, p);
    E &x = s.x, &ea = s.a;
    ea.put(a);
    op.slot(x, ea);
    if (x.get() != want && !bad.report(describe(p, op.name, a, 0, x.get(), want)))
        return false;
    // This overwrites the operand, so it comes after the out-of-place check; the next call puts a
    // fresh value in ea.
    op.slot(ea, ea);
    if (ea.get() != want &&
        !bad.report(describe(p, op.name, a, 0, ea.get(), want) + " in place"))
        return false;
    return true;
}

// Edge values of a prime and a few pseudo-random ones.
std::vector<word> operands(word p, int random_count) {
    // The set drops duplicates, and the filter below drops what isn't a field element, including
    // wrapped differences: for p = 2, p - 3 becomes 2^64 - 1. p / 2 and p / 2 + 1 straddle the
    // point where doubling passes p: modulo 19, 9 doubles to 18 but 10 doubles to 20 = 1.
    std::set<word> s = {0, 1, 2, 3, p - 1, p - 2, p - 3, p / 2, p / 2 + 1,
                        p / 3, 255, 256, 65535, 65536, 1UL << 32, (1UL << 32) - 1,
                        1UL << 63, (1UL << 63) - 1};
    // Seeding with p gives the same operands on every run, so a reported failure can be repeated.
    // Draws that coincide with a value already present add nothing, so the list may be shorter
    // than the counts suggest.
    std::mt19937_64 gen(p);
    for (int i = 0; i < random_count; i++) s.insert(gen() % p);
    std::vector<word> v;
    for (word x : s)
        if (x < p) v.push_back(x);
    return v;
}

// Memory and time grow with p, so this is for the small primes only.
std::vector<word> all_elements(word p) {
    std::vector<word> v;
    for (word a = 0; a < p; a++) v.push_back(a);
    return v;
}

// 2 is the only even prime and needs exceptions in several tests. 3 and 19 are 3 mod 4, where a
// square root is a single power; 13, 17, 257 and 65537 are 1 mod 4, and for the last three p - 1
// is a pure power of two.
const word small_primes[] = {2, 3, 13, 17, 19, 257, 65537};

// The three largest primes below 2^64, the largest 32-bit prime, the first
// primes above 2^32 and 2^63, and 2^64 - 2^32 + 1, whose p - 1 has 2^32 as
// a factor (a long Tonelli-Shanks loop).
const word big_primes[] = {
    18446744073709551557UL,  // 2^64 - 59
    18446744073709551533UL,  // 2^64 - 83
    18446744073709551521UL,  // 2^64 - 95
    4294967291UL,            // 2^32 - 5
    4294967311UL,            // 2^32 + 15
    9223372036854775837UL,   // 2^63 + 29
    18446744069414584321UL,  // 2^64 - 2^32 + 1
};

// The reference arithmetic assumes prime moduli, so a mistyped constant should fail here first.
// mpz_probab_prime_p returns 0 for a composite and 1 or 2 otherwise, both of which count as true.
TEST(TinyFp, TestPrimesArePrime) {
    for (word p : small_primes) EXPECT_TRUE(mpz_probab_prime_p(Z(p), 30)) << p;
    for (word p : big_primes) EXPECT_TRUE(mpz_probab_prime_p(Z(p), 30)) << p;
}

// Every slot with two operands, every pair of a small field (one operand
// from the edge values for F_65537), and pairs of edge values near 2^64.
TEST(TinyFp, BinarySlotsMatchIntegerArithmetic) {
    // The return leaves only this lambda, so reaching the mismatch limit ends the sweep for one
    // prime and the next starts with a new count.
    auto sweep = [](word p, const std::vector<word> &as, const std::vector<word> &bs) {
        TinyField F(p);
        Slots s(&F.f);
        Mismatches bad;
        for (const BinaryOp &op : binary_ops)
            for (word a : as)
                for (word b : bs)
                    if (!check_binary(s, p, op, a, b, bad)) return;
    };
    for (word p : small_primes) {
        // All pairs of F_257 are 66049 per operation, while F_65537 would need over four billion.
        if (p <= 257) {
            sweep(p, all_elements(p), all_elements(p));
        } else {
            // Both orders are swept because subtraction isn't symmetric and each operand has its
            // own aliasing case.
            sweep(p, operands(p, 8), all_elements(p));
            sweep(p, all_elements(p), operands(p, 8));
        }
    }
    // At most 168 operands a side, 18 edge values and 150 draws, so up to 28224 pairs per
    // operation and prime.
    for (word p : big_primes) sweep(p, operands(p, 150), operands(p, 150));
}

TEST(TinyFp, UnarySlotsMatchIntegerArithmetic) {
    auto sweep = [](word p, const std::vector<word> &as) {
        TinyField F(p);
        Slots s(&F.f);
        Mismatches bad;
        for (const UnaryOp &op : unary_ops)
            for (word a : as)
                if (!check_unary(s, p, op, a, bad)) return;
    };
    for (word p : small_primes) sweep(p, all_elements(p));
    for (word p : big_primes) sweep(p, operands(p, 300));
}

// The word sum of two operands near 2^64 wraps; the result must not.
TEST(TinyFp, AddAndDoubleWrapNearTopOfWord) {
    for (word p : {18446744073709551557UL, 18446744073709551533UL,
                   18446744073709551521UL}) {
        TinyField F(p);
        E a(&F.f, p - 1), b(&F.f, p - 1), x(&F.f);
        F.f.add(x, a, b);
        // For p = 2^64 - 59 the true sum 2p - 2 loses 2^64 in the word and leaves p - 61, already
        // below p. Comparing with p alone would accept it; the carry has to be taken into account
        // to reach p - 2.
        EXPECT_EQ(x.get(), p - 2) << p;
        F.f.add(a, a, b);
        EXPECT_EQ(a.get(), p - 2) << p;
        F.f.dbl(b, b);
        EXPECT_EQ(b.get(), p - 2) << p;
        a.put(p - 1);
        F.f.add(a, a, a);
        EXPECT_EQ(a.get(), p - 2) << p;
        // Sums just below and just above 2^64.
        word half = 1UL << 63;
        // 2^63 + (2^63 - 1) is 2^64 - 1: it fits the word without a carry but is at least p, so
        // one subtraction is due. For p = 2^64 - 59 that leaves 58.
        a.put(half);
        b.put(half - 1);
        F.f.add(x, a, b);
        EXPECT_EQ(x.get(), ~0UL - p) << p;
        // Doubling 2^63 gives exactly 2^64, which leaves 0 in the word. The right answer is 2^64 -
        // p, written 0UL - p in word arithmetic: 59 for the largest prime.
        F.f.dbl(a, a);
        EXPECT_EQ(a.get(), 0UL - p) << p;
        a.put(p - 1);
        b.put(p - 1);
        F.f.mul(x, a, b);
        // p - 1 is -1, so its product with itself is 1.
        EXPECT_EQ(x.get(), 1UL) << p;
        F.f.square(a, a);
        EXPECT_EQ(a.get(), 1UL) << p;
    }
}

// set_si and mul_si against GMP's signed arithmetic, the most negative long
// included.
TEST(TinyFp, SignedLongArguments) {
    // 18, 19 and 20 lie around the prime 19 itself. LONG_MIN is the awkward value, because its
    // negation doesn't fit a long.
    const long longs[] = {0, 1, -1, 2, -2, 18, -18, 19, -19, 20, -20,
                          LONG_MAX, LONG_MIN, LONG_MIN + 1, LONG_MAX - 1,
                          (1L << 32) + 7, -(1L << 32) - 7};
    std::vector<word> primes(std::begin(small_primes), std::end(small_primes));
    primes.insert(primes.end(), std::begin(big_primes), std::end(big_primes));
    for (word p : primes) {
        TinyField F(p);
        for (long s : longs) {
            Z v;
            mpz_set_si(v, s);
            // The remainder is non-negative for negative s as well: -1 modulo 19 is 18.
            word want = ref_mod(v, p);
            E x(&F.f);
            F.f.set_si(x, s);
            EXPECT_EQ(x.get(), want) << "p=" << p << " set_si(" << s << ")";
            for (word a : operands(p, 4)) {
                Z prod(a);
                mpz_mul_si(prod, prod, s);
                word want_mul = ref_mod(prod, p);
                E ea(&F.f, a);
                F.f.mul_si(x, ea, s);
                EXPECT_EQ(x.get(), want_mul) << "p=" << p << " mul_si(" << a << ", " << s << ")";
                F.f.mul_si(ea, ea, s);
                EXPECT_EQ(ea.get(), want_mul)
                    << "p=" << p << " mul_si(" << a << ", " << s << ") in place";
            }
        }
    }
    TinyField F19(19);
    E x(&F19.f);
    F19.f.set_si(x, LONG_MIN);  // -2^63 = -(19 * 485440633518672410 + 18)
    EXPECT_EQ(x.get(), 1UL);
}

// set_mpz and mul_mpz take any integer, negative or wider than a word.
TEST(TinyFp, IntegerArguments) {
    // 0xFFFFFFFFFFFFFFC5 equals the largest prime tested, so it must become 0 there, while 2^64
    // must become 59. The last two literals take more than one word and have to be reduced in
    // full.
    const char *ints[] = {"0", "1", "-1", "19", "-19", "0x10000000000000000",
                          "-0x10000000000000000", "0xFFFFFFFFFFFFFFC5",
                          "123456789012345678901234567890123456789",
                          "-98765432109876543210987654321"};
    for (word p : {19UL, 65537UL, 18446744073709551557UL}) {
        TinyField F(p);
        for (const char *s : ints) {
            Z z(s);
            word want = ref_mod(z, p);
            // a starts as p - 2, that is -2, so mul_mpz should yield -2z modulo p whatever the
            // sign of z.
            E x(&F.f), a(&F.f, p - 2);
            F.f.set_mpz(x, z);
            EXPECT_EQ(x.get(), want) << "p=" << p << " set_mpz(" << s << ")";
            Z prod(p - 2);
            mpz_mul(prod, prod, z);
            F.f.mul_mpz(a, a, z);
            EXPECT_EQ(a.get(), ref_mod(prod, p)) << "p=" << p << " mul_mpz(p-2, " << s << ")";
        }
    }
}

// Sign: 0 for zero, opposite signs for x and -x; parity for odd p, the sign
// of 2x - p for p = 2.
TEST(TinyFp, SignRule) {
    for (word p : small_primes) {
        TinyField F(p);
        for (word a : all_elements(p)) {
            E x(&F.f, a), n(&F.f);
            F.f.neg(n, x);
            int s = F.f.sign(x);
            if (p == 2) {
                EXPECT_EQ(s, 0) << a;  // 2 * 1 = p
                continue;
            }
            if (a == 0) {
                EXPECT_EQ(s, 0);
                continue;
            }
            EXPECT_EQ(s > 0, a % 2 == 1) << "p=" << p << " sign(" << a << ")";
            // For odd p and nonzero a, the negative p - a has the other parity, which is what
            // makes the signs opposite: modulo 19, 4 is even and its negative 15 is odd.
            EXPECT_EQ(s > 0, F.f.sign(n) < 0) << "p=" << p << " sign(-" << a << ")";
            EXPECT_NE(F.f.sign(n), 0) << "p=" << p << " sign(-" << a << ")";
        }
    }
    TinyField F(18446744073709551557UL);
    E x(&F.f, F.p - 1);
    EXPECT_EQ(F.f.sign(x), -1);  // p - 1 is even
    x.put(F.p - 2);
    EXPECT_EQ(F.f.sign(x), 1);
}

TEST(TinyFp, PredicatesOverEveryElement) {
    for (word p : small_primes) {
        TinyField F(p);
        // Squaring every element gives the exact set of squares. It contains 0, so is_sqr(0) is
        // expected to be true.
        std::set<word> squares;
        for (word a = 0; a < p; a++) squares.insert(ref_mul(a, a, p));
        for (word a : all_elements(p)) {
            E x(&F.f, a);
            EXPECT_EQ(F.f.is0(x) != 0, a == 0) << "p=" << p << " is0(" << a << ")";
            EXPECT_EQ(F.f.is1(x) != 0, a == 1) << "p=" << p << " is1(" << a << ")";
            EXPECT_EQ(F.f.is_sqr(x) != 0, squares.count(a) == 1)
                << "p=" << p << " is_sqr(" << a << ")";
        }
        if (p > 257) continue;
        for (word a : all_elements(p))
            for (word b : all_elements(p)) {
                E x(&F.f, a), y(&F.f, b);
                // Only equal or unequal is checked; no order between elements is assumed.
                EXPECT_EQ(F.f.cmp(x, y) != 0, a != b) << "p=" << p << " cmp(" << a << ", " << b << ")";
            }
    }
    for (word p : big_primes) {
        TinyField F(p);
        Z zp(p), e(p);
        // e becomes (p - 1) / 2 for Euler's criterion: a^e is 1 for a nonzero square and p - 1 for
        // a non-square. Zero gives 0 and is accepted separately.
        mpz_sub_ui(e, e, 1);
        mpz_tdiv_q_2exp(e, e, 1);
        for (word a : operands(p, 100)) {
            Z euler(a);
            mpz_powm(euler, euler, e, zp);
            E x(&F.f, a);
            EXPECT_EQ(F.f.is_sqr(x) != 0, a == 0 || mpz_cmp_ui(euler.z, 1) == 0)
                << "p=" << p << " is_sqr(" << a << ")";
        }
    }
}

// Every square has a root whose square it is, in place too; with the
// default (random) non-residue.
TEST(TinyFp, SquareRootOfEverySquare) {
    for (word p : small_primes) {
        TinyField F(p);
        Mismatches bad;
        for (word a : all_elements(p)) {
            E x(&F.f, a);
            if (!F.f.is_sqr(x)) continue;
            E r(&F.f);
            F.f.sqrt(r, x);
            // A nonzero square has two roots for odd p, and which one comes back depends on the
            // non-residue, so the root is checked by squaring it.
            if (ref_mul(r.get(), r.get(), p) != a &&
                !bad.report(describe(p, "sqrt", a, 0, r.get(), a)))
                break;
            // The in-place call must give the same root as r, not its negative, because both calls
            // use the non-residue cached in the field.
            F.f.sqrt(x, x);
            if (x.get() != r.get() && !bad.report(describe(p, "sqrt in place", a, 0, x.get(), r.get())))
                break;
        }
    }
    for (word p : big_primes) {
        TinyField F(p);
        for (word b : operands(p, 40)) {
            // Squaring b yields a value known to have a root, so this loop doesn't depend on
            // is_sqr.
            word a = ref_mul(b, b, p);
            E x(&F.f, a);
            F.f.sqrt(x, x);
            EXPECT_EQ(ref_mul(x.get(), x.get(), p), a) << "p=" << p << " sqrt(" << a << ")";
        }
    }
}

// The root returned depends on the non-residue; these are the roots that
// follow from a given one.
TEST(TinyFp, SquareRootWithGivenNonResidue) {
    // root is the exact expected result. Modulo 17, the roots of 2 are 6 and 11 (36 = 2 * 17 + 2,
    // 121 = 7 * 17 + 2); non-residue 3 leads to 11 and 5 leads to 6.
    struct Case {
        word p, nqr, a, root;
    };
    const Case cases[] = {
        {17, 3, 2, 11}, {17, 3, 4, 15}, {17, 3, 8, 5}, {17, 3, 16, 13},
        {17, 5, 2, 6},  {17, 5, 4, 2},  {17, 5, 8, 5}, {17, 5, 16, 13},
        {13, 2, 10, 6}, {17, 3, 0, 0},  {13, 2, 0, 0},
    };
    for (const Case &c : cases) {
        TinyField F(c.p);
        E g(&F.f, c.nqr), a(&F.f, c.a), r(&F.f);
        // Must come before the first sqrt, which would otherwise fill the cache with a non-residue
        // of its own choosing.
        field_set_nqr(&F.f, g);
        F.f.sqrt(r, a);
        EXPECT_EQ(r.get(), c.root) << "p=" << c.p << " nqr=" << c.nqr << " sqrt(" << c.a << ")";
    }
    // p = 3 mod 4: the root does not depend on the non-residue.
    for (word nqr : {2, 3, 8, 10, 12, 13, 14, 15, 18}) {
        TinyField F(19);
        E g(&F.f, nqr), six(&F.f, 6), seventeen(&F.f, 17);
        field_set_nqr(&F.f, g);
        F.f.sqrt(six, six);
        F.f.sqrt(seventeen, seventeen);
        // For p = 3 mod 4 a root is a^((p+1)/4), here a^5: 6^5 = 7776 = 5 modulo 19, and 17^5 =
        // (-2)^5 = -32 = 6. The loop covers all nine non-residues of 19.
        EXPECT_EQ(six.get(), 5UL) << "nqr=" << nqr;
        EXPECT_EQ(seventeen.get(), 6UL) << "nqr=" << nqr;
    }
}

// The first root fills the non-residue cache; later roots reuse it.
TEST(TinyFp, SquareRootCachesNonResidue) {
    TinyField F(19);
    EXPECT_EQ(F.f.nqr, nullptr);
    E a(&F.f, 4), r(&F.f);
    F.f.sqrt(r, a);
    // The pointer itself is compared below, so a second search that happened to find an equal
    // value in a new element would still fail. The cache is expected to fill even for 19, whose
    // roots don't depend on it.
    element *g = F.f.nqr;
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(F.f.is_sqr(g));
    F.f.sqrt(r, a);
    EXPECT_EQ(F.f.nqr, g);
}

TEST(TinyFp, PowMatchesIntegerPowers) {
    // 18, 19 and 20 surround the order of the group for p = 19, where a^18 = 1 for nonzero a and
    // a^19 = a. The longer values cross from one-word exponents to two-word ones.
    const char *exps[] = {"0", "1", "2", "3", "17", "18", "19", "20", "0xFFFFFFFFFFFFFFFF",
                          "0x10000000000000000", "0x123456789ABCDEF0123456789ABCDEF"};
    std::vector<word> primes(std::begin(small_primes), std::end(small_primes));
    primes.insert(primes.end(), std::begin(big_primes), std::end(big_primes));
    for (word p : primes) {
        TinyField F(p);
        Z zp(p);
        std::vector<word> as = p <= 257 ? all_elements(p) : operands(p, 10);
        for (const char *s : exps) {
            Z n(s);
            for (word a : as) {
                Z want(a);
                mpz_powm(want, want, n, zp);
                E x(&F.f), ea(&F.f, a);
                F.f.pow_mpz(x, ea, n);
                EXPECT_EQ(x.get(), mpz_get_ui(want)) << "p=" << p << " " << a << "^" << s;
                F.f.pow_mpz(ea, ea, n);
                EXPECT_EQ(ea.get(), mpz_get_ui(want)) << "p=" << p << " " << a << "^" << s << " in place";
            }
        }
    }
}

// a^(m+n) = a^m a^n, (a^m)^n = a^(mn), a^p = a, and 0^0 = 1.
TEST(TinyFp, PowLaws) {
    for (word p : {19UL, 65537UL, 18446744073709551557UL, 18446744069414584321UL}) {
        TinyField F(p);
        // m has 80 bits and n fits one word. The sum and product are left as full integers, not
        // reduced modulo p - 1, so pow_mpz has to deal with the long exponents.
        Z m("0xDEADBEEFCAFEBABE1234"), n("0x1F2E3D4C5B6A7988"), sum, prod, zp(p);
        mpz_add(sum, m, n);
        mpz_mul(prod, m, n);
        for (word a : operands(p, 20)) {
            E ea(&F.f, a), am(&F.f), an(&F.f), x(&F.f), y(&F.f);
            F.f.pow_mpz(am, ea, m);
            F.f.pow_mpz(an, ea, n);
            F.f.mul(x, am, an);
            F.f.pow_mpz(y, ea, sum);
            EXPECT_EQ(x.get(), y.get()) << "p=" << p << " a=" << a << " a^(m+n)";
            F.f.pow_mpz(x, am, n);
            F.f.pow_mpz(y, ea, prod);
            EXPECT_EQ(x.get(), y.get()) << "p=" << p << " a=" << a << " (a^m)^n";
            F.f.pow_mpz(x, ea, zp);
            EXPECT_EQ(x.get(), a) << "p=" << p << " a=" << a << " a^p";
        }
        // Neither zero nor z0 is assigned: the check relies on a freshly initialised element being
        // 0, as a new mpz_t is.
        E zero(&F.f), x(&F.f);
        Z z0;
        F.f.pow_mpz(x, zero, z0);
        EXPECT_TRUE(F.f.is1(x)) << "p=" << p << " 0^0";
    }
}

TEST(TinyFp, InvertZeroGivesZero) {
    for (word p : {2UL, 19UL, 18446744073709551557UL}) {
        TinyField F(p);
        // x starts nonzero in all three fields (5 is 1 in F_2), so an invert that left its result
        // untouched would be noticed.
        E x(&F.f, 5), zero(&F.f);
        F.f.invert(x, zero);
        EXPECT_TRUE(F.f.is0(x)) << p;
        F.f.invert(zero, zero);
        EXPECT_TRUE(F.f.is0(zero)) << p;
    }
}

TEST(TinyFp, EncodingLength) {
    const struct {
        word p;
        int len;
    } cases[] = {{2, 1}, {19, 1}, {251, 1}, {257, 2}, {65521, 2}, {65537, 3},
                 {4294967291UL, 4}, {4294967311UL, 5}, {9223372036854775837UL, 8},
                 {18446744073709551557UL, 8}};
    for (const auto &c : cases) {
        TinyField F(c.p);
        // The length is the number of bytes that holds p - 1: 250 needs one, 256 needs two and
        // 65536 needs three.
        EXPECT_EQ(F.f.fixed_length_in_bytes, c.len) << c.p;
        E x(&F.f, c.p - 1);
        unsigned char buf[16];
        EXPECT_EQ(F.f.to_bytes(buf, x), c.len) << c.p;
        EXPECT_EQ(F.f.from_bytes(x, buf), c.len) << c.p;
    }
}

// Least significant byte first; decoding reduces modulo p.
TEST(TinyFp, ByteEncodings) {
    struct Case {
        word p;
        std::vector<unsigned char> bytes;
        word value;  // what the bytes decode to
    };
    // Bytes at or above p test the reduction: 0x14 = 20 gives 1 modulo 19, and eight 0xFF bytes
    // are 2^64 - 1, which gives 58 modulo 2^64 - 59.
    const Case cases[] = {
        {19, {0x14}, 1},
        {19, {0x13}, 0},
        {19, {0xFF}, 255 % 19},
        {65537, {0x02, 0x01, 0x00}, 258},
        {65537, {0x01, 0x00, 0x01}, 0},
        {18446744073709551557UL, {0xC4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 18446744073709551556UL},
        {18446744073709551557UL, {0xC5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {18446744073709551557UL, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 58},
        {18446744073709551557UL, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, 0x0102030405060708UL},
    };
    for (const Case &c : cases) {
        TinyField F(c.p);
        E x(&F.f), want(&F.f, c.value);
        // from_bytes takes no length, so each case must supply as many bytes as the field's
        // encoding has.
        F.f.from_bytes(x, c.bytes.data());
        EXPECT_EQ(x.get(), c.value) << "p=" << c.p;
        EXPECT_EQ(F.f.is0(x) != 0, c.value == 0) << "p=" << c.p;
        EXPECT_EQ(F.f.is1(x) != 0, c.value == 1) << "p=" << c.p;
        EXPECT_EQ(F.f.cmp(x, want), 0) << "p=" << c.p;
        // Canonical bytes come back unchanged from to_bytes.
        Z encoded;
        mpz_import(encoded, c.bytes.size(), -1, 1, -1, 0, c.bytes.data());
        // Larger encodings can't round-trip: 0x14 decodes to 1 modulo 19 and would be written back
        // as 0x01.
        if (mpz_cmp_ui(encoded.z, c.p) < 0) {
            unsigned char out[8];
            ASSERT_EQ(F.f.to_bytes(out, x), static_cast<int>(c.bytes.size()));
            EXPECT_EQ(std::memcmp(out, c.bytes.data(), c.bytes.size()), 0) << "p=" << c.p;
        }
    }
    // Every encoding of F_257 decodes to its value mod p; every element
    // round-trips.
    TinyField F(257);
    // Two bytes hold 65536 values, so this covers every possible input; only v < 257 is the
    // canonical encoding of its element.
    for (word v = 0; v < 65536; v++) {
        unsigned char buf[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        E x(&F.f);
        F.f.from_bytes(x, buf);
        ASSERT_EQ(x.get(), v % 257) << v;
        if (v < 257) {
            unsigned char out[2];
            F.f.to_bytes(out, x);
            ASSERT_EQ(std::memcmp(out, buf, 2), 0) << v;
        }
    }
}

TEST(TinyFp, FromHash) {
    struct Case {
        word p;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> long_input(40);
    // 40 bytes make a 320-bit integer, far wider than the field's single word, so the reduction
    // has to take in the whole input.
    for (size_t i = 0; i < long_input.size(); i++) long_input[i] = static_cast<unsigned char>(37 * i + 11);
    const Case cases[] = {
        {19, {}}, {19, {0x14}}, {19, {0x01, 0x01}}, {65537, {0x01, 0x01}},
        {18446744073709551557UL, long_input}, {4294967291UL, long_input},
    };
    for (const Case &c : cases) {
        Z h;
        mpz_import(h, c.bytes.size(), -1, 1, -1, 0, c.bytes.data());
        TinyField F(c.p);
        // The starting 7 makes the empty input a real check: it must overwrite x with 0. The bytes
        // are read least significant first, so {0x01, 0x01} is 257, or 10 modulo 19.
        E x(&F.f, 7);
        F.f.from_hash(x, static_cast<int>(c.bytes.size()), c.bytes.data());
        EXPECT_EQ(x.get(), ref_mod(h, c.p)) << "p=" << c.p << " length " << c.bytes.size();
    }
    TinyField F19(19);
    E x(&F19.f);
    const unsigned char b = 0x14;
    F19.f.from_hash(x, 1, &b);
    EXPECT_TRUE(F19.f.is1(x));
}

TEST(TinyFp, RandomCoversTheField) {
    // A fixed sequence makes the coverage check below repeatable. With 2000 draws over 19 values,
    // a uniform source has practically no chance of missing one.
    random_set_deterministic();
    TinyField F(19);
    std::set<word> seen;
    E x(&F.f);
    for (int i = 0; i < 2000; i++) {
        F.f.random(x);
        ASSERT_LT(x.get(), 19UL);
        seen.insert(x.get());
    }
    EXPECT_EQ(seen.size(), 19u);
    TinyField G(18446744073709551557UL);
    E y(&G.f);
    for (int i = 0; i < 200; i++) {
        G.f.random(y);
        ASSERT_LT(y.get(), G.p);
    }
}

TEST(TinyFp, OutStr) {
    struct Case {
        word p, v;
        int base;
        const char *text;
    };
    const Case cases[] = {
        {19, 17, 10, "17"}, {19, 17, 16, "11"}, {19, 17, 2, "10001"}, {19, 0, 10, "0"},
        {18446744073709551557UL, 18446744073709551556UL, 10, "18446744073709551556"},
        {18446744073709551557UL, 18446744073709551556UL, 16, "ffffffffffffffc4"},
    };
    for (const Case &c : cases) {
        TinyField F(c.p);
        E x(&F.f, c.v);
        char *text = nullptr;
        size_t size = 0;
        // The stream allocates and grows the buffer itself. text and size are reliable only after
        // a flush or close, so fclose comes before the comparison, and the buffer must then be
        // released with free.
        FILE *s = open_memstream(&text, &size);
        ASSERT_NE(s, nullptr);
        size_t n = F.f.out_str(s, c.base, x);
        std::fclose(s);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(n, std::strlen(c.text));
        std::free(text);
    }
}

TEST(TinyFpDeathTest, RejectsPrimeWiderThanAWord) {
    // 2^64 is the smallest value that doesn't fit a word, and the second is 2^64 + 13.
    for (const char *s : {"0x10000000000000000", "0x1000000000000000D"}) {
        Z p(s);
        field f;
        // The statement runs in a child process that is expected to abort, so f stays
        // uninitialised in the parent and must not be cleared. The pattern is a regular
        // expression, hence the escaped parentheses.
        EXPECT_DEATH(field_init_tiny_fp(&f, p), "mpz_fits_ulong_p\\(prime\\)") << s;
    }
}

}  // namespace
