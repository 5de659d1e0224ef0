// One battery for every finite field record and for GT: axioms, aliasing of
// the result with each operand, square = mul(a, a), inverses and division,
// powers against repeated products, square roots, byte and integer round
// trips, random elements, and the Frobenius map against pow_mpz. A record
// joins by one line in a table of BatteryCase, which says what the record
// has (Caps): GT is a multiplicative group written with field slots (add is
// mul, sub is div, neg is invert, is0 is is1), so only the group's part runs
// there, through its public slots alone.
//
//   INSTANTIATE_TEST_SUITE_P(Towers, FieldBattery, ::testing::ValuesIn(cases),
//                            fieldtest::case_name);
//
// Fields of at most kExhaustive elements are checked on every element (and
// every pair where cheap); larger ones on the edge values 0, 1, -1, 2 and
// random elements.
#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fp_testing.h"
#include "vek/extend_printf.h"
#include "vek/field.h"

namespace fieldtest {

using fptest::Z;
using vek::element;
using vek::field;

// What a record has beyond the group slots (mul, square, invert, pow_mpz,
// set1, is1, cmp, random, bytes).
struct Caps {
    bool ring = true;       // a field: add, sub, neg, dbl, halve, set_si, mul_si, ...
    bool roots = true;      // is_sqr and sqrt
    bool frobenius = true;  // the frobenius slot
    bool integers = false;  // a prime field: set_mpz and to_mpz carry the value
};
constexpr Caps kExtension{};
constexpr Caps kPrime{true, true, true, true};
constexpr Caps kGroup{false, false, false, false};

// What a case builds: a record that lives as long as the object.
struct Subject {
    virtual ~Subject() = default;
    virtual field *top() = 0;
};

// Fields built bottom-up, the prime field first; released top-down. Elements
// that a level keeps (a cached non-residue) go with their field.
struct Tower : Subject {
    std::vector<std::unique_ptr<field>> levels;
    field *add() {
        levels.push_back(std::make_unique<field>());
        return levels.back().get();
    }
    field *prime() { return levels.front().get(); }
    field *top() override { return levels.back().get(); }
    Tower() = default;
    Tower(const Tower &) = delete;
    Tower &operator=(const Tower &) = delete;
    ~Tower() override {
        for (size_t i = levels.size(); i-- > 0;) vek::field_clear(levels[i].get());
    }
};

struct BatteryCase {
    std::string name;
    std::function<std::unique_ptr<Subject>()> build;
    int rounds = 12;  // random elements for fields too large to enumerate
    Caps caps = kExtension;
};

inline void PrintTo(const BatteryCase &c, std::ostream *os) { *os << c.name; }

inline std::string case_name(const ::testing::TestParamInfo<BatteryCase> &info) {
    return info.param.name;
}

constexpr unsigned long kExhaustive = 400;

// An element that clears itself; movable so that it can live in a vector.
struct Owned {
    element e{};
    bool live = true;
    explicit Owned(field *f) { vek::element_init(&e, f); }
    Owned(Owned &&o) noexcept : e(o.e) { o.live = false; }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() {
        if (live) vek::element_clear(&e);
    }
    element *get() { return &e; }
};

inline std::string text(element *x) {
    return fptest::capture([&](FILE *s) { return long(x->field->out_str(s, 10, x)); });
}

inline std::string bytes_of(element *x) {
    std::vector<unsigned char> buf(static_cast<size_t>(x->field->fixed_length_in_bytes));
    x->field->to_bytes(buf.data(), x);
    return std::string(buf.begin(), buf.end());
}

class FieldBattery : public ::testing::TestWithParam<BatteryCase> {
  protected:
    std::unique_ptr<Subject> subject;
    field *f = nullptr;
    Caps caps;
    Z p;        // the characteristic (for GT: its order r)
    int m = 0;  // the degree over F_p
    bool exhaustive = false;
    std::vector<Owned> sample;
    std::mt19937 gen{2024};

    void SetUp() override {
        subject = GetParam().build();
        f = subject->top();
        caps = GetParam().caps;
        m = vek::prime_power_degree(p, f->order);
        ASSERT_GT(m, 0);
        ASSERT_GT(f->fixed_length_in_bytes, 0);
        exhaustive = caps.ring && mpz_cmp_ui(f->order, kExhaustive) <= 0;
        if (exhaustive) {
            // Every byte string of m digits below p decodes to one element.
            unsigned long q = mpz_get_ui(f->order), pp = mpz_get_ui(p);
            ASSERT_EQ(f->fixed_length_in_bytes, m) << "one byte a prime-field digit";
            std::vector<unsigned char> bytes(m);
            for (unsigned long i = 0; i < q; i++) {
                unsigned long v = i;
                for (int j = 0; j < m; j++, v /= pp) bytes[j] = static_cast<unsigned char>(v % pp);
                sample.emplace_back(f);
                ASSERT_EQ(f->from_bytes(sample.back().get(), bytes.data()), m);
            }
        } else {
            if (caps.ring) {
                for (long v : {0L, 1L, -1L, 2L}) {
                    sample.emplace_back(f);
                    f->set_si(sample.back().get(), v);
                }
            } else {
                sample.emplace_back(f);
                f->set1(sample.back().get());
            }
            for (int i = 0; i < GetParam().rounds; i++) {
                sample.emplace_back(f);
                f->random(sample.back().get());
            }
        }
    }
    void TearDown() override {
        sample.clear();
        subject.reset();
    }

    element *pick() {
        std::uniform_int_distribution<size_t> d(0, sample.size() - 1);
        return sample[d(gen)].get();
    }
    // The identity of the multiplicative group: 0 has no inverse.
    bool invertible(element *a) { return !caps.ring || !f->is0(a); }
    bool eq(element *a, element *b) { return f->cmp(a, b) == 0; }
    Owned make() { return Owned(f); }
    // x = a / b: GT's sub slot, a field's product by the inverse.
    void div(element *x, element *a, element *b) {
        if (!caps.ring) return f->sub(x, a, b);
        Owned t = make();
        f->invert(t.get(), b);
        f->mul(x, a, t.get());
    }
    // x = a^n by square-and-multiply on the mul and square slots, n >= 1.
    void repeated(element *x, element *a, mpz_srcptr n) {
        Owned acc = make();
        f->set(acc.get(), a);
        for (size_t i = mpz_sizeinbase(n, 2) - 1; i-- > 0;) {
            f->square(acc.get(), acc.get());
            if (mpz_tstbit(n, i)) f->mul(acc.get(), acc.get(), a);
        }
        f->set(x, acc.get());
    }
    // The pairs to check: all of them for the smallest fields.
    template <typename Fn>
    void for_pairs(Fn fn) {
        if (sample.size() <= 64) {
            for (auto &a : sample)
                for (auto &b : sample) fn(a.get(), b.get());
        } else {
            size_t n = exhaustive ? 4000 : sample.size() * 4;
            for (size_t i = 0; i < n; i++) fn(pick(), pick());
        }
    }
    template <typename Fn>
    void for_triples(Fn fn) {
        size_t n = exhaustive ? 3000 : sample.size() * 2;
        for (size_t i = 0; i < n; i++) fn(pick(), pick(), pick());
    }
};

using binary = void (*)(element *, element *, element *);
using unary = void (*)(element *, element *);

// The result over each operand of a binary slot in turn, and over both.
inline ::testing::AssertionResult aliasing_holds(field *f, const char *name, binary op,
                                                 element *a, element *b) {
    Owned r(f), t(f);
    auto fails = [&](const char *how) {
        return ::testing::AssertionFailure()
               << name << how << " for a = " << text(a) << ", b = " << text(b);
    };
    op(r.get(), a, b);
    f->set(t.get(), a);
    op(t.get(), t.get(), b);
    if (f->cmp(t.get(), r.get()) != 0) return fails("(a, a, b)");
    f->set(t.get(), b);
    op(t.get(), a, t.get());
    if (f->cmp(t.get(), r.get()) != 0) return fails("(b, a, b)");
    op(r.get(), a, a);
    f->set(t.get(), a);
    op(t.get(), t.get(), t.get());
    if (f->cmp(t.get(), r.get()) != 0) return fails("(a, a, a)");
    return ::testing::AssertionSuccess();
}

// The multiplicative group: every record, GT included.
TEST_P(FieldBattery, GroupAxiomsAndAliasing) {
    Owned l = make(), r = make(), t = make(), one = make();
    f->set1(one.get());
    ASSERT_TRUE(f->is1(one.get()));
    for_pairs([&](element *a, element *b) {
        auto ops = [&] { return "a = " + text(a) + ", b = " + text(b); };
        f->mul(l.get(), a, b);
        f->mul(r.get(), b, a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "ab = ba for " << ops();
        ASSERT_TRUE(aliasing_holds(f, "mul", f->mul, a, b));
        // cmp is equality, as the bytes see it.
        ASSERT_EQ(f->cmp(a, b) == 0, bytes_of(a) == bytes_of(b)) << "cmp for " << ops();
        if (!invertible(b)) return;
        div(l.get(), a, b);
        f->mul(r.get(), l.get(), b);
        ASSERT_TRUE(eq(r.get(), a)) << "(a / b) b = a for " << ops();
        if (!caps.ring && invertible(a)) ASSERT_TRUE(aliasing_holds(f, "div", f->sub, a, b));
    });
    for (auto &s : sample) {
        element *a = s.get();
        auto op = [&] { return "a = " + text(a); };
        f->mul(l.get(), a, one.get());
        ASSERT_TRUE(eq(l.get(), a)) << "a * 1 for " << op();
        ASSERT_EQ(f->is1(a) != 0, eq(a, one.get())) << "is1 for " << op();
        f->mul(l.get(), a, a);
        f->square(r.get(), a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "square = mul(a, a) for " << op();
        f->set(t.get(), a);
        f->square(t.get(), t.get());
        ASSERT_TRUE(eq(t.get(), r.get())) << "square in place for " << op();
        if (!invertible(a)) continue;
        f->invert(r.get(), a);
        f->mul(t.get(), r.get(), a);
        ASSERT_TRUE(f->is1(t.get())) << "a * a^-1 for " << op();
        f->set(t.get(), a);
        f->invert(t.get(), t.get());
        ASSERT_TRUE(eq(t.get(), r.get())) << "invert in place for " << op();
        f->invert(t.get(), r.get());
        ASSERT_TRUE(eq(t.get(), a)) << "(a^-1)^-1 for " << op();
    }
    if (exhaustive) {  // the elements are distinct by construction
        for (size_t i = 0; i < sample.size(); i++)
            for (size_t j = 0; j < sample.size(); j++)
                ASSERT_EQ(eq(sample[i].get(), sample[j].get()), i == j)
                    << "cmp of " << text(sample[i].get()) << " and " << text(sample[j].get());
    }
    for_triples([&](element *a, element *b, element *c) {
        f->mul(l.get(), a, b);
        f->mul(l.get(), l.get(), c);
        f->mul(r.get(), b, c);
        f->mul(r.get(), a, r.get());
        ASSERT_TRUE(eq(l.get(), r.get()))
            << "(ab)c = a(bc) for " << text(a) << ", " << text(b) << ", " << text(c);
    });
}

// The additive structure and the slots that take integers: fields only.
TEST_P(FieldBattery, RingAxiomsAndAliasing) {
    if (!caps.ring) GTEST_SKIP() << "a group";
    Owned l = make(), r = make(), t = make(), zero = make();
    f->set0(zero.get());
    ASSERT_TRUE(f->is0(zero.get()));
    for_pairs([&](element *a, element *b) {
        auto ops = [&] { return "a = " + text(a) + ", b = " + text(b); };
        f->add(l.get(), a, b);
        f->add(r.get(), b, a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "a + b = b + a for " << ops();
        f->sub(l.get(), a, b);
        f->neg(t.get(), b);
        f->add(r.get(), a, t.get());
        ASSERT_TRUE(eq(l.get(), r.get())) << "a - b = a + (-b) for " << ops();
        f->add(l.get(), l.get(), b);
        ASSERT_TRUE(eq(l.get(), a)) << "(a - b) + b = a for " << ops();
        ASSERT_TRUE(aliasing_holds(f, "add", f->add, a, b));
        ASSERT_TRUE(aliasing_holds(f, "sub", f->sub, a, b));
    });
    Z big;
    mpz_setbit(big, 70);
    Owned big_e = make(), m3 = make();
    f->set_mpz(big_e.get(), big);
    f->set_si(m3.get(), -3);
    for (auto &s : sample) {
        element *a = s.get();
        auto op = [&] { return "a = " + text(a); };
        ASSERT_EQ(f->is0(a) != 0, eq(a, zero.get())) << "is0 for " << op();
        f->add(l.get(), a, zero.get());
        ASSERT_TRUE(eq(l.get(), a)) << "a + 0 for " << op();
        f->mul(l.get(), a, zero.get());
        ASSERT_TRUE(f->is0(l.get())) << "a * 0 for " << op();
        f->add(l.get(), a, a);
        f->dbl(r.get(), a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "dbl = a + a for " << op();
        f->halve(t.get(), r.get());
        ASSERT_TRUE(eq(t.get(), a)) << "halve(dbl a) for " << op();
        f->neg(t.get(), a);
        f->add(l.get(), a, t.get());
        ASSERT_TRUE(f->is0(l.get())) << "a + (-a) for " << op();
        f->mul(l.get(), a, m3.get());
        f->mul_si(r.get(), a, -3);
        ASSERT_TRUE(eq(l.get(), r.get())) << "mul_si -3 for " << op();
        f->mul(l.get(), a, big_e.get());
        f->mul_mpz(r.get(), a, big);
        ASSERT_TRUE(eq(l.get(), r.get())) << "mul_mpz 2^70 for " << op();
        f->sub(l.get(), a, a);
        ASSERT_TRUE(f->is0(l.get())) << "a - a for " << op();

        // Each unary slot in place.
        const std::pair<const char *, unary> slots[] = {
            {"neg", f->neg}, {"dbl", f->dbl}, {"halve", f->halve}};
        for (auto [name, un] : slots) {
            un(r.get(), a);
            f->set(t.get(), a);
            un(t.get(), t.get());
            ASSERT_TRUE(eq(t.get(), r.get())) << name << " in place for " << op();
        }
    }
    for_triples([&](element *a, element *b, element *c) {
        auto ops = [&] { return text(a) + ", " + text(b) + ", " + text(c); };
        f->add(t.get(), b, c);
        f->mul(l.get(), a, t.get());
        f->mul(r.get(), a, b);
        f->mul(t.get(), a, c);
        f->add(r.get(), r.get(), t.get());
        ASSERT_TRUE(eq(l.get(), r.get())) << "a(b + c) = ab + ac for " << ops();
        f->add(l.get(), a, b);
        f->add(l.get(), l.get(), c);
        f->add(r.get(), b, c);
        f->add(r.get(), a, r.get());
        ASSERT_TRUE(eq(l.get(), r.get())) << "(a + b) + c = a + (b + c) for " << ops();
    });
}

// pow_mpz against repeated products: every small exponent, exponents across
// limb boundaries and random ones; a^(q - 1) = 1 in a field of order q and
// a^r = 1 in a group of order r (where that power is affordable).
TEST_P(FieldBattery, PowersAgainstRepeatedProducts) {
    Owned r = make(), t = make(), acc = make();
    size_t n = exhaustive ? sample.size() : std::min<size_t>(sample.size(), 6);
    for (size_t i = 0; i < n; i++) {
        element *a = sample[exhaustive ? i : sample.size() - 1 - i].get();
        auto op = [&] { return "a = " + text(a); };
        f->set1(acc.get());
        for (unsigned long e = 0; e <= 9; e++) {
            if (e > 0) f->mul(acc.get(), acc.get(), a);
            if (e == 0 && !invertible(a)) continue;  // 0^0 differs between records
            Z z(static_cast<long>(e));
            f->pow_mpz(r.get(), a, z);
            ASSERT_TRUE(eq(r.get(), acc.get())) << "a^" << e << " for " << op();
        }
        if (exhaustive && i >= 24) continue;  // the small fields have every value small
        std::vector<Z> exps = {fptest::pow2_plus(64, -1), fptest::pow2_plus(64, 0),
                               fptest::pow2_plus(64, 1), fptest::pow2_plus(128, -1)};
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, i + 1);
        Z z;
        mpz_urandomb(z, rs, 256);
        exps.push_back(z);
        mpz_urandomb(z, rs, 64);
        exps.push_back(z);
        gmp_randclear(rs);
        for (Z &e : exps) {
            repeated(t.get(), a, e);
            f->pow_mpz(r.get(), a, e);
            ASSERT_TRUE(eq(r.get(), t.get())) << "a^" << e.str() << " for " << op();
            f->set(r.get(), a);
            f->pow_mpz(r.get(), r.get(), e);
            ASSERT_TRUE(eq(r.get(), t.get())) << "a^" << e.str() << " in place for " << op();
        }
        if (!invertible(a) || mpz_sizeinbase(f->order, 2) > 1100) continue;
        Z q1;
        mpz_set(q1, f->order);
        if (caps.ring) mpz_sub_ui(q1, q1, 1);
        f->pow_mpz(t.get(), a, q1);
        ASSERT_TRUE(f->is1(t.get())) << "a^" << (caps.ring ? "(q - 1)" : "r") << " for " << op();
    }
}

// Independent of how is_sqr decides: squares are squares, the predicate is
// multiplicative on nonzero elements, and sqrt gives a root of every square.
TEST_P(FieldBattery, SquaresAndRoots) {
    if (!caps.roots) GTEST_SKIP() << "no square roots";
    Owned s2 = make(), r = make(), t = make();
    int squares = 0, nonzero = 0;
    std::vector<element *> non_squares;
    for (auto &s : sample) {
        element *a = s.get();
        auto op = [&] { return "a = " + text(a); };
        f->square(s2.get(), a);
        ASSERT_TRUE(f->is_sqr(s2.get())) << "is_sqr(a^2) for " << op();
        f->sqrt(r.get(), s2.get());
        f->square(t.get(), r.get());
        ASSERT_TRUE(eq(t.get(), s2.get())) << "sqrt(a^2)^2 for " << op();
        f->set(t.get(), s2.get());
        f->sqrt(t.get(), t.get());
        ASSERT_TRUE(eq(t.get(), r.get())) << "sqrt in place for " << op();
        if (f->is0(a)) continue;
        nonzero++;
        if (f->is_sqr(a)) {
            squares++;
            f->sqrt(r.get(), a);
            f->square(t.get(), r.get());
            ASSERT_TRUE(eq(t.get(), a)) << "sqrt(a)^2 for " << op();
        } else {
            non_squares.push_back(a);
        }
    }
    if (exhaustive) {
        // Half of the nonzero elements of a field of odd order are squares.
        EXPECT_EQ(2 * squares, nonzero);
    } else {
        ASSERT_GE(non_squares.size(), 1u) << "no non-square among the random elements";
    }
    for (size_t i = 0; i < (exhaustive ? 200 : sample.size() / 2); i++) {
        element *a = pick(), *b = pick();
        if (f->is0(a) || f->is0(b)) continue;
        f->mul(t.get(), a, b);
        ASSERT_EQ(f->is_sqr(t.get()) != 0, (f->is_sqr(a) != 0) == (f->is_sqr(b) != 0))
            << "is_sqr(ab) for a = " << text(a) << ", b = " << text(b);
    }
    // The cached non-residue is one.
    element *n = vek::field_get_nqr(f);
    EXPECT_FALSE(f->is_sqr(n)) << text(n);
}

TEST_P(FieldBattery, BytesRoundTrip) {
    int len = f->fixed_length_in_bytes;
    Owned r = make();
    std::vector<unsigned char> buf(len + 1);
    for (auto &s : sample) {
        element *a = s.get();
        buf[len] = 0xA5;
        ASSERT_EQ(f->to_bytes(buf.data(), a), len) << text(a);
        ASSERT_EQ(buf[len], 0xA5) << "to_bytes wrote past its length for " << text(a);
        f->set1(r.get());
        f->square(r.get(), r.get());
        ASSERT_EQ(f->from_bytes(r.get(), buf.data()), len) << text(a);
        ASSERT_TRUE(eq(r.get(), a)) << text(a) << " came back as " << text(r.get());
    }
}

// A prime field's value as an integer: to_mpz in [0, p), and set_mpz of it,
// of it plus multiples of p and of it minus p gives the element back.
TEST_P(FieldBattery, IntegersRoundTrip) {
    if (!caps.integers) GTEST_SKIP() << "not a prime field";
    ASSERT_EQ(m, 1);
    Owned r = make();
    Z z, w;
    for (auto &s : sample) {
        element *a = s.get();
        f->to_mpz(z, a);
        ASSERT_TRUE(mpz_sgn(z.v) >= 0 && mpz_cmp(z, p) < 0) << "to_mpz gave " << z.str();
        for (long k : {0L, 1L, -1L, 3L}) {
            mpz_set(w, p);
            mpz_mul_si(w, w, k);
            mpz_add(w, w, z);
            if (k == 3) mpz_addmul(w, p, fptest::pow2_plus(130, 0));
            f->set1(r.get());
            f->set_mpz(r.get(), w);
            ASSERT_TRUE(eq(r.get(), a)) << "set_mpz(" << w.str() << ") for a = " << z.str();
        }
    }
    for (long v : {LONG_MIN, LONG_MIN + 1, -2L, LONG_MAX}) {
        mpz_set_si(z, v);
        f->set_si(r.get(), v);
        f->to_mpz(w, r.get());
        mpz_mod(z, z, p);
        ASSERT_EQ(w.str(), z.str()) << "set_si(" << v << ")";
    }
}

// random gives elements of the record, and not the same one: over a small
// field every element turns up, over a large one no draw repeats.
TEST_P(FieldBattery, RandomElements) {
    Owned r = make();
    std::set<std::string> seen;
    if (exhaustive) {
        unsigned long q = mpz_get_ui(f->order);
        for (unsigned long i = 0; i < 20 * q; i++) {
            f->random(r.get());
            seen.insert(bytes_of(r.get()));
        }
        EXPECT_EQ(seen.size(), q) << "elements missed in " << 20 * q << " draws";
        return;
    }
    if (mpz_sizeinbase(f->order, 2) <= 40) GTEST_SKIP() << "repeats are likely";
    for (auto &s : sample) seen.insert(bytes_of(s.get()));
    EXPECT_EQ(seen.size(), sample.size()) << "a repeated value among the edge values and draws";
    int draws = caps.ring ? 8 : 2;
    for (int i = 0; i < draws; i++) {
        f->random(r.get());
        EXPECT_TRUE(seen.insert(bytes_of(r.get())).second) << "draw " << i << " repeated";
    }
}

// x^(p^k) for k below, at and beyond the degree, against pow_mpz where that
// is affordable and against composition everywhere; x^(p^m) = x.
TEST_P(FieldBattery, FrobeniusIsPowerOfP) {
    if (!caps.frobenius) GTEST_SKIP() << "no Frobenius map";
    Owned r = make(), t = make(), u = make();
    const bool small = exhaustive || mpz_sizeinbase(f->order, 2) <= 128;
    const int max_k = small ? 2 * m + 1 : 3;
    size_t n = exhaustive ? sample.size() : 3;
    for (size_t i = 0; i < n && i < sample.size(); i++) {
        element *a = sample[exhaustive ? i : sample.size() - 1 - i].get();
        f->set(t.get(), a);  // t = a^(p^k), by repeated pow by p
        for (int k = 0; k <= max_k; k++) {
            if (k > 0) f->pow_mpz(t.get(), t.get(), p);
            vek::element_frobenius(r.get(), a, k);
            ASSERT_TRUE(eq(r.get(), t.get())) << "frobenius " << k << " of " << text(a);
        }
        vek::element_frobenius(r.get(), a, m);
        ASSERT_TRUE(eq(r.get(), a)) << "frobenius " << m << " of " << text(a);
        for (int k = 1; k <= 2 * m + 1; k++) {
            vek::element_frobenius(r.get(), a, k);
            vek::element_frobenius(u.get(), a, k - 1);
            vek::element_frobenius(u.get(), u.get(), 1);  // in place
            ASSERT_TRUE(eq(r.get(), u.get())) << "frobenius " << k << " = 1 after " << k - 1
                                              << " of " << text(a);
        }
    }
}

}  // namespace fieldtest
