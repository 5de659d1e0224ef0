// One battery for every finite field record and for GT: axioms, aliasing of
// the result with each operand, square = mul(a, a), inverses and division,
// powers against repeated products, square roots, byte round trips, random
// elements, the Frobenius map against pow_mpz, and for a prime field every
// slot against GMP integers (set_mpz and to_mpz round trips among them). A
// record joins by one line in a table of BatteryCase, which says what the
// record has (Caps): GT is a multiplicative group written with field slots
// (add is mul, sub is div, neg is invert, is0 is is1), so only the group's
// part runs there, through its public slots alone.
//
//   FIELD_BATTERY(Towers, cases);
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
    long zero_pow_zero = 1;  // pow_mpz(0, 0): GMP's 1, or 0 where zero is a flag
    bool cmp_orders = false; // cmp has the sign of a - b (else only 0 for equal)
};
constexpr Caps kExtension{};
constexpr Caps kPrime{true, true, true, true, 1, false};
// The Montgomery field's: 0^0 = 0, cmp only equality.
constexpr Caps kMontPrime{true, true, true, true, 0, false};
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

// Integers for the prime-field model.
inline Z power(unsigned long e) { return fptest::pow2_plus(e, 0); }
inline Z minus(Z z) {
    mpz_neg(z, z);
    return z;
}
inline std::string describe(mpz_srcptr p) {
    Z q;
    mpz_set(q, p);
    return "p = " + q.str() + " (" + std::to_string(mpz_sizeinbase(p, 2)) + " bits)";
}
inline Z value_of(element *x) {
    Z z;
    x->field->to_mpz(z, x);
    return z;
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
        if (rs_live) gmp_randclear(rs);
        sample.clear();
        subject.reset();
    }

    // The integer model of a prime field: operand values at the boundaries
    // of the limbs and of p, then random ones; false for other records.
    std::vector<Z> values;
    gmp_randstate_t rs;
    bool rs_live = false;
    bool gmp_model() {
        if (!caps.integers) return false;
        gmp_randinit_default(rs);
        rs_live = true;
        gmp_randseed_ui(rs, mpz_sizeinbase(p, 2) * 977 + mpz_getlimbn(p, 0) % 1000);
        size_t n = mpz_size(p);
        auto add = [&](Z v) {
            mpz_mod(v, v, p);
            values.push_back(v);
        };
        add(Z(0));
        add(Z(1));
        add(Z(2));
        add(Z(3));
        add(minus(Z(1)));
        add(minus(Z(2)));
        Z half;
        mpz_tdiv_q_2exp(half, p, 1);
        add(half);  // (p - 1) / 2
        mpz_add_ui(half, half, 1);
        add(half);  // (p + 1) / 2
        add(fptest::pow2_plus(64, -1));
        add(power(64));
        add(minus(power(64)));
        add(power(64 * (n - 1)));                 // the top limb alone
        add(fptest::pow2_plus(64 * (n - 1), -1)); // every limb below it all ones
        add(power(mpz_sizeinbase(p, 2) - 1));
        add(power(64 * n));                       // R mod p, Montgomery's one
        for (int i = 0; i < 12; i++) {
            Z r;
            mpz_urandomm(r, rs, p);
            add(r);
        }
        return true;
    }

    std::string where(const char *slot, const std::string &operands) {
        return GetParam().name + ", " + describe(p) + ", " + slot + "(" +
               operands + ")";
    }

    // x = v by a route that leaves the representation in a state worth
    // testing: zero gets stale limbs from a previous nonzero value.
    void load(element *x, const Z &v) {
        if (mpz_sgn(v.v) == 0) {
            Z one(1);
            f->set_mpz(x, one);
            f->sub(x, x, x);
        } else {
            f->set_mpz(x, const_cast<mpz_ptr>(v.v));
        }
    }

    Z random_below(mpz_srcptr limit) {
        Z r;
        mpz_urandomm(r, rs, limit);
        return r;
    }
    Z random_bits(unsigned long bits) {
        Z r;
        mpz_urandomb(r, rs, bits);
        return r;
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
    const bool costly = mpz_sizeinbase(f->order, 2) > 1100;
    size_t n = exhaustive ? sample.size() : std::min<size_t>(sample.size(), costly ? 2 : 6);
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
    // Where each is_sqr and sqrt is a power by about q/2 (F_p^6, F_p^12 of
    // the named curves), two elements: 2 and a random one.
    const bool costly = mpz_sizeinbase(f->order, 2) > 1100 && sample.size() > 4;
    std::vector<element *> elems;
    if (costly)
        elems = {sample[sample.size() - 1].get(), sample[3].get()};
    else
        for (auto &s : sample) elems.push_back(s.get());
    std::vector<int> is_square(elems.size());
    int squares = 0, nonzero = 0;
    for (size_t i = 0; i < elems.size(); i++) {
        element *a = elems[i];
        auto op = [&] { return "a = " + text(a); };
        f->square(s2.get(), a);
        ASSERT_TRUE(f->is_sqr(s2.get())) << "is_sqr(a^2) for " << op();
        f->sqrt(r.get(), s2.get());
        f->square(t.get(), r.get());
        ASSERT_TRUE(eq(t.get(), s2.get())) << "sqrt(a^2)^2 for " << op();
        if (!costly || i == 0) {
            f->set(t.get(), s2.get());
            f->sqrt(t.get(), t.get());
            ASSERT_TRUE(eq(t.get(), r.get())) << "sqrt in place for " << op();
        }
        is_square[i] = f->is_sqr(a) != 0;
        if (f->is0(a)) continue;
        nonzero++;
        if (is_square[i]) {
            squares++;
            f->sqrt(r.get(), a);
            f->square(t.get(), r.get());
            ASSERT_TRUE(eq(t.get(), a)) << "sqrt(a)^2 for " << op();
        }
    }
    if (exhaustive) {
        // Half of the nonzero elements of a field of odd order are squares.
        EXPECT_EQ(2 * squares, nonzero);
    }
    // The cached non-residue is one, and turns squares into non-squares and
    // back: the random elements may all be squares.
    element *n = vek::field_get_nqr(f);
    ASSERT_FALSE(f->is_sqr(n)) << text(n);
    const size_t step = std::max<size_t>(1, exhaustive ? elems.size() / 40 : 1);
    for (size_t i = 0; i < elems.size(); i += step) {
        if (f->is0(elems[i])) continue;
        f->mul(t.get(), elems[i], n);
        ASSERT_EQ(f->is_sqr(t.get()) != 0, is_square[i] == 0)
            << "is_sqr(a n) for a = " << text(elems[i]);
    }
    std::uniform_int_distribution<size_t> d(0, elems.size() - 1);
    for (size_t k = 0; k < (exhaustive ? 200 : costly ? 0 : elems.size() / 2); k++) {
        size_t i = d(gen), j = d(gen);
        element *a = elems[i], *b = elems[j];
        if (f->is0(a) || f->is0(b)) continue;
        f->mul(t.get(), a, b);
        ASSERT_EQ(f->is_sqr(t.get()) != 0, is_square[i] == is_square[j])
            << "is_sqr(ab) for a = " << text(a) << ", b = " << text(b);
    }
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

// ---------------------------------------------------------------------------
// A prime field slot by slot against GMP integers: the battery's part for
// the cases with integers (every implementation at each prime it accepts,
// and the named pairings' F_p), instantiated beside the rest by
// FIELD_BATTERY.

class PrimeFieldBattery : public FieldBattery {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PrimeFieldBattery);

template <typename Cases>
std::vector<BatteryCase> with_integers(const Cases &cases) {
    std::vector<BatteryCase> out;
    for (const BatteryCase &c : cases)
        if (c.caps.integers) out.push_back(c);
    return out;
}

using Binary = void (*)(element *, element *, element *);
using fptest::Elem;

TEST_P(PrimeFieldBattery, AddSubMulEveryPairEveryAliasing) {
    ASSERT_TRUE(gmp_model()) << "a case without integers";
    struct Op {
        const char *slot;
        Binary fn;
        void (*ref)(mpz_ptr, mpz_srcptr, mpz_srcptr);
    } ops[] = {{"add", f->add, mpz_add}, {"sub", f->sub, mpz_sub}, {"mul", f->mul, mpz_mul}};
    Elem a(f), b(f), r(f);
    Z want;
    for (const Z &va : values) {
        for (const Z &vb : values) {
            for (const Op &op : ops) {
                op.ref(want, va, vb);
                mpz_mod(want, want, p);
                auto ctx = [&](const char *mode) {
                    return where(op.slot, va.str() + ", " + vb.str()) + ", " + mode +
                           "; want " + want.str();
                };
                load(&a, va);
                load(&b, vb);
                r.set_ui(12345);
                op.fn(&r, &a, &b);
                ASSERT_EQ(value_of(&r).str(), want.str()) << ctx("r distinct");
                ASSERT_EQ(value_of(&a).str(), va.str()) << ctx("operand a kept");
                ASSERT_EQ(value_of(&b).str(), vb.str()) << ctx("operand b kept");
                op.fn(&a, &a, &b);
                ASSERT_EQ(value_of(&a).str(), want.str()) << ctx("r = a");
                load(&a, va);
                op.fn(&b, &a, &b);
                ASSERT_EQ(value_of(&b).str(), want.str()) << ctx("r = b");
                ASSERT_EQ(f->is0(&b) != 0, mpz_sgn(want.v) == 0) << ctx("is0 of the result");
            }
            load(&a, va);
            load(&b, vb);
            int c = f->cmp(&a, &b), d = mpz_cmp(va, vb);
            ASSERT_EQ(c == 0, d == 0) << where("cmp", va.str() + ", " + vb.str());
            if (caps.cmp_orders)
                ASSERT_EQ((c > 0) - (c < 0), (d > 0) - (d < 0))
                    << where("cmp", va.str() + ", " + vb.str());
        }
        // One element as both operands and result.
        for (const Op &op : ops) {
            op.ref(want, va, va);
            mpz_mod(want, want, p);
            load(&a, va);
            op.fn(&a, &a, &a);
            ASSERT_EQ(value_of(&a).str(), want.str()) << where(op.slot, "x, x") << ", x = " << va.str();
        }
    }
}

TEST_P(PrimeFieldBattery, UnarySlotsAndPredicates) {
    ASSERT_TRUE(gmp_model()) << "a case without integers";
    Elem a(f), r(f);
    Z two_inv(2), want;
    mpz_invert(two_inv, two_inv, p);
    for (const Z &v : values) {
        struct {
            const char *slot;
            void (*fn)(element *, element *);
        } ops[] = {{"set", f->set},       {"neg", f->neg},       {"dbl", f->dbl},
                   {"halve", f->halve},   {"square", f->square}, {"invert", f->invert}};
        for (auto &op : ops) {
            std::string slot = op.slot;
            if (slot == "set") mpz_set(want, v);
            if (slot == "neg") mpz_neg(want, v);
            if (slot == "dbl") mpz_mul_2exp(want, v, 1);
            if (slot == "halve") mpz_mul(want, v, two_inv);
            if (slot == "square") mpz_mul(want, v, v);
            if (slot == "invert" && !mpz_invert(want, v, p)) mpz_set_ui(want, 0);
            mpz_mod(want, want, p);
            load(&a, v);
            r.set_ui(777);
            op.fn(&r, &a);
            ASSERT_EQ(value_of(&r).str(), want.str()) << where(op.slot, v.str());
            ASSERT_EQ(value_of(&a).str(), v.str()) << where(op.slot, v.str()) << ": operand kept";
            op.fn(&a, &a);
            ASSERT_EQ(value_of(&a).str(), want.str()) << where(op.slot, v.str()) << " in place";
        }
        load(&a, v);
        std::string x = v.str();
        ASSERT_EQ(f->is0(&a) != 0, mpz_sgn(v.v) == 0) << where("is0", x);
        ASSERT_EQ(f->is1(&a) != 0, mpz_cmp_ui(v.v, 1) == 0) << where("is1", x);
        ASSERT_EQ(f->is_sqr(&a) != 0, mpz_sgn(v.v) == 0 || mpz_jacobi(v, p) == 1)
            << where("is_sqr", x);
        // Odd p: +1 for an odd representative, -1 for an even one.
        int s = f->sign(&a);
        ASSERT_EQ((s > 0) - (s < 0), mpz_sgn(v.v) == 0 ? 0 : (mpz_odd_p(v.v) ? 1 : -1))
            << where("sign", x);
        Z out(-5);
        f->to_mpz(out, &a);
        ASSERT_EQ(out.str(), x) << where("to_mpz", x);
    }
}

TEST_P(PrimeFieldBattery, SquareRootsOfSquares) {
    ASSERT_TRUE(gmp_model()) << "a case without integers";
    Elem a(f), r(f);
    std::vector<Z> squares;
    for (const Z &v : values) {
        Z s;
        mpz_powm_ui(s, v, 2, p);
        squares.push_back(s);
        if (mpz_jacobi(v, p) == 1) squares.push_back(v);
    }
    for (const Z &s : squares) {
        load(&a, s);
        f->sqrt(&r, &a);
        Z root = value_of(&r), back;
        mpz_powm_ui(back, root, 2, p);
        ASSERT_EQ(back.str(), s.str()) << where("sqrt", s.str()) << " gave " << root.str();
        f->sqrt(&a, &a);
        root = value_of(&a);
        mpz_powm_ui(back, root, 2, p);
        ASSERT_EQ(back.str(), s.str()) << where("sqrt", s.str()) << " in place gave " << root.str();
    }
}

TEST_P(PrimeFieldBattery, ScalarArguments) {
    ASSERT_TRUE(gmp_model()) << "a case without integers";
    const signed long longs[] = {0, 1, -1, 2, -2, 3, 255, -256, LONG_MAX, LONG_MIN, LONG_MIN + 1,
                                 0x123456789abcdefL, -0x7edcba987654321L};
    Elem a(f), r(f);
    Z want;
    for (signed long s : longs) {
        f->set_si(&r, s);
        mpz_set_si(want, s);
        mpz_mod(want, want, p);
        ASSERT_EQ(value_of(&r).str(), want.str()) << where("set_si", std::to_string(s));
    }
    std::vector<Z> mpzs = {Z(0), Z(1), Z(-1), p, minus(p), fptest::pow2_plus(64, -1), power(64),
                           minus(power(64))};
    {
        Z twice;
        mpz_mul_2exp(twice, p, 1);
        mpzs.push_back(twice);
        mpz_add_ui(twice, p, 5);
        mpzs.push_back(twice);
        mpzs.push_back(minus(twice));
        mpzs.push_back(random_bits(3 * mpz_sizeinbase(p, 2) + 11));
        mpzs.push_back(minus(random_bits(2 * mpz_sizeinbase(p, 2))));
    }
    for (const Z &z : mpzs) {
        f->set_mpz(&r, const_cast<mpz_ptr>(z.v));
        mpz_mod(want, z, p);
        ASSERT_EQ(value_of(&r).str(), want.str()) << where("set_mpz", z.str());
        ASSERT_EQ(f->is0(&r) != 0, mpz_sgn(want.v) == 0) << where("set_mpz", z.str()) << ": is0";
    }
    for (const Z &v : values) {
        for (signed long s : longs) {
            load(&a, v);
            mpz_mul_si(want, v, s);
            mpz_mod(want, want, p);
            f->mul_si(&r, &a, s);
            ASSERT_EQ(value_of(&r).str(), want.str()) << where("mul_si", v.str() + ", " + std::to_string(s));
            f->mul_si(&a, &a, s);
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("mul_si", v.str() + ", " + std::to_string(s)) << " in place";
        }
        for (const Z &z : mpzs) {
            load(&a, v);
            mpz_mul(want, v, z);
            mpz_mod(want, want, p);
            f->mul_mpz(&r, &a, const_cast<mpz_ptr>(z.v));
            ASSERT_EQ(value_of(&r).str(), want.str()) << where("mul_mpz", v.str() + ", " + z.str());
            f->mul_mpz(&a, &a, const_cast<mpz_ptr>(z.v));
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("mul_mpz", v.str() + ", " + z.str()) << " in place";
        }
    }
}

TEST_P(PrimeFieldBattery, PowersWithExponentsOfEverySize) {
    ASSERT_TRUE(gmp_model()) << "a case without integers";
    unsigned long bits = mpz_sizeinbase(p, 2);
    std::vector<Z> exps = {Z(0), Z(1), Z(2), Z(3), fptest::pow2_plus(64, -1), power(64)};
    for (long k : {-2L, -1L, 0L, 1L}) {
        Z e = p;
        if (k < 0)
            mpz_sub_ui(e, e, 0UL - static_cast<unsigned long>(k));
        else
            mpz_add_ui(e, e, static_cast<unsigned long>(k));
        exps.push_back(e);
    }
    exps.push_back(random_bits(bits));
    exps.push_back(random_bits(2 * bits + 5));
    Elem a(f), r(f);
    Z want;
    for (const Z &v : values) {
        for (const Z &e : exps) {
            if (mpz_sgn(v.v) == 0 && mpz_sgn(e.v) == 0)
                mpz_set_si(want, caps.zero_pow_zero);
            else
                mpz_powm(want, v, e, p);
            load(&a, v);
            f->pow_mpz(&r, &a, const_cast<mpz_ptr>(e.v));
            ASSERT_EQ(value_of(&r).str(), want.str()) << where("pow_mpz", v.str() + ", " + e.str());
            f->pow_mpz(&a, &a, const_cast<mpz_ptr>(e.v));
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("pow_mpz", v.str() + ", " + e.str()) << " in place";
        }
    }
}

TEST_P(PrimeFieldBattery, ByteEncodingsAndHashes) {
    ASSERT_TRUE(gmp_model()) << "a case without integers";
    const int len = static_cast<int>((mpz_sizeinbase(p, 2) + 7) / 8);
    ASSERT_EQ(f->fixed_length_in_bytes, len) << describe(p);
    Elem a(f);
    for (const Z &v : values) {
        load(&a, v);
        std::vector<unsigned char> buf(static_cast<size_t>(len) + 16, 0xA5);
        ASSERT_EQ(f->to_bytes(buf.data(), &a), len) << where("to_bytes", v.str());
        for (size_t i = static_cast<size_t>(len); i < buf.size(); i++)
            ASSERT_EQ(buf[i], 0xA5) << where("to_bytes", v.str()) << " wrote past byte " << len;
        buf.resize(static_cast<size_t>(len));
        ASSERT_EQ(fptest::hex(buf), fptest::hex(fptest::le_bytes(v, len))) << where("to_bytes", v.str());
    }

    // Decoding: any len bytes give their integer mod p.
    std::vector<std::vector<unsigned char>> inputs = {
        std::vector<unsigned char>(static_cast<size_t>(len), 0x00),
        std::vector<unsigned char>(static_cast<size_t>(len), 0xFF),
        fptest::le_bytes(p, len),
    };
    {
        Z q;
        mpz_add_ui(q, p, 1);
        inputs.push_back(fptest::le_bytes(q, len));
        mpz_mul_2exp(q, p, 1);
        if (mpz_sizeinbase(q, 256) <= static_cast<size_t>(len)) inputs.push_back(fptest::le_bytes(q, len));
        for (int i = 0; i < 8; i++) inputs.push_back(fptest::le_bytes(random_bits(8 * len), len));
    }
    for (const auto &bytes : inputs) {
        Z h, want;
        mpz_import(h, bytes.size(), -1, 1, -1, 0, bytes.data());
        mpz_mod(want, h, p);
        a.set_ui(99);
        ASSERT_EQ(f->from_bytes(&a, bytes.data()), len) << where("from_bytes", fptest::hex(bytes));
        ASSERT_EQ(value_of(&a).str(), want.str()) << where("from_bytes", fptest::hex(bytes));
        ASSERT_EQ(f->is0(&a) != 0, mpz_sgn(want.v) == 0) << where("from_bytes", fptest::hex(bytes)) << ": is0";
        ASSERT_EQ(f->is1(&a) != 0, mpz_cmp_ui(want.v, 1) == 0) << where("from_bytes", fptest::hex(bytes)) << ": is1";
    }

    // Hashing: every length, reduced rather than truncated.
    for (int n : {0, 1, len - 1, len, len + 1, 2 * len, 3 * len + 5}) {
        for (bool ones : {false, true}) {
            std::vector<unsigned char> bytes(static_cast<size_t>(n) + 1, 0xFF);
            if (!ones)
                for (auto &c : bytes) c = static_cast<unsigned char>(mpz_get_ui(random_bits(8)));
            Z h, want;
            if (n > 0) mpz_import(h, static_cast<size_t>(n), -1, 1, -1, 0, bytes.data());
            mpz_mod(want, h, p);
            a.set_ui(99);
            f->from_hash(&a, n, bytes.data());
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("from_hash", std::to_string(n) + " bytes " +
                                          fptest::hex({bytes.begin(), bytes.begin() + n}));
        }
    }
    Elem b(f);
    f->from_hash(&b, len, fptest::le_bytes(p, len).data());
    ASSERT_TRUE(f->is0(&b)) << where("from_hash", "the bytes of p");
}

TEST_P(PrimeFieldBattery, TextAndRandomElements) {
    ASSERT_TRUE(gmp_model()) << "a case without integers";
    Elem a(f);
    for (const Z &v : values) {
        load(&a, v);
        for (int base : {10, 16}) {
            long count = 0;
            std::string text =
                fptest::capture([&](FILE *s) { return long(f->out_str(s, base, &a)); }, &count);
            ASSERT_EQ(text, v.str(base)) << where("out_str", v.str()) << " base " << base;
            ASSERT_EQ(count, static_cast<long>(text.size())) << where("out_str", v.str());
        }
    }
    std::vector<std::string> seen;
    for (int i = 0; i < 16; i++) {
        f->random(&a);
        Z v = value_of(&a);
        ASSERT_TRUE(mpz_sgn(v.v) >= 0 && mpz_cmp(v, p) < 0) << where("random", "") << " gave " << v.str();
        seen.push_back(v.str());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 8) << where("random", "");
}


}  // namespace fieldtest

// The whole battery on a table of cases, its prime-field part on the cases
// with integers.
#define FIELD_BATTERY(prefix, cases)                                                         \
    INSTANTIATE_TEST_SUITE_P(prefix, FieldBattery, ::testing::ValuesIn(cases),               \
                             fieldtest::case_name);                                          \
    INSTANTIATE_TEST_SUITE_P(prefix, PrimeFieldBattery,                                      \
                             ::testing::ValuesIn(fieldtest::with_integers(cases)),           \
                             fieldtest::case_name)
