// One battery for every finite field record, prime or extension: axioms,
// aliasing of the result with each operand, square = mul(a, a), inverses,
// square roots, byte round trips, text, and the Frobenius map against
// pow_mpz. A test file joins by instantiating FieldBattery with its cases:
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

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fp_testing.h"
#include "vek/extend_printf.h"
#include "vek/field.h"

namespace fieldtest {

using fptest::Z;
using vek::element;
using vek::field;

// Fields built bottom-up, the prime field first; released top-down. Elements
// that a level keeps (a cached non-residue) go with their field.
struct Tower {
    std::vector<std::unique_ptr<field>> levels;
    field *add() {
        levels.push_back(std::make_unique<field>());
        return levels.back().get();
    }
    field *prime() { return levels.front().get(); }
    field *top() { return levels.back().get(); }
    Tower() = default;
    Tower(const Tower &) = delete;
    Tower &operator=(const Tower &) = delete;
    ~Tower() {
        for (size_t i = levels.size(); i-- > 0;) vek::field_clear(levels[i].get());
    }
};

struct BatteryCase {
    std::string name;
    std::function<std::unique_ptr<Tower>()> build;
    int rounds = 12;  // random elements for fields too large to enumerate
};

inline std::string case_name(const ::testing::TestParamInfo<BatteryCase> &info) {
    return info.param.name;
}

constexpr unsigned long kExhaustive = 400;

// An element that clears itself; movable so that it can live in a vector.
struct Owned {
    element e{};
    explicit Owned(field *f) { vek::element_init(&e, f); }
    Owned(Owned &&o) noexcept : e(o.e) { o.e.data = nullptr; }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() {
        if (e.data) vek::element_clear(&e);
    }
    element *get() { return &e; }
};

inline std::string text(element *x) {
    return fptest::capture([&](FILE *s) { return long(x->field->out_str(s, 10, x)); });
}

class FieldBattery : public ::testing::TestWithParam<BatteryCase> {
  protected:
    std::unique_ptr<Tower> tower;
    field *f = nullptr;
    Z p;        // the characteristic
    int m = 0;  // the degree over F_p
    bool exhaustive = false;
    std::vector<Owned> sample;
    std::mt19937 gen{2024};

    void SetUp() override {
        tower = GetParam().build();
        f = tower->top();
        m = vek::prime_power_degree(p, f->order);
        ASSERT_GT(m, 0);
        exhaustive = mpz_cmp_ui(f->order, kExhaustive) <= 0;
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
            for (long v : {0L, 1L, -1L, 2L}) {
                sample.emplace_back(f);
                f->set_si(sample.back().get(), v);
            }
            for (int i = 0; i < GetParam().rounds; i++) {
                sample.emplace_back(f);
                f->random(sample.back().get());
            }
        }
    }
    void TearDown() override {
        sample.clear();
        tower.reset();
    }

    element *pick() {
        std::uniform_int_distribution<size_t> d(0, sample.size() - 1);
        return sample[d(gen)].get();
    }
    bool eq(element *a, element *b) { return f->cmp(a, b) == 0; }
    Owned make() { return Owned(f); }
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
};

TEST_P(FieldBattery, RingAxiomsAndAliasing) {
    Owned l = make(), r = make(), t = make(), zero = make(), one = make();
    f->set0(zero.get());
    f->set1(one.get());
    for_pairs([&](element *a, element *b) {
        auto ops = [&] { return "a = " + text(a) + ", b = " + text(b); };
        f->add(l.get(), a, b);
        f->add(r.get(), b, a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "a + b = b + a for " << ops();
        f->mul(l.get(), a, b);
        f->mul(r.get(), b, a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "ab = ba for " << ops();
        f->sub(l.get(), a, b);
        f->neg(t.get(), b);
        f->add(r.get(), a, t.get());
        ASSERT_TRUE(eq(l.get(), r.get())) << "a - b = a + (-b) for " << ops();
        f->add(l.get(), l.get(), b);
        ASSERT_TRUE(eq(l.get(), a)) << "(a - b) + b = a for " << ops();

        // Each binary slot with its result over each operand in turn.
        using binary = void (*)(element *, element *, element *);
        const std::pair<const char *, binary> slots[] = {
            {"add", f->add}, {"sub", f->sub}, {"mul", f->mul}};
        for (auto [name, op] : slots) {
            op(r.get(), a, b);
            f->set(t.get(), a);
            op(t.get(), t.get(), b);
            ASSERT_TRUE(eq(t.get(), r.get())) << name << "(a, a, b) for " << ops();
            f->set(t.get(), b);
            op(t.get(), a, t.get());
            ASSERT_TRUE(eq(t.get(), r.get())) << name << "(b, a, b) for " << ops();
            op(r.get(), a, a);
            f->set(t.get(), a);
            op(t.get(), t.get(), t.get());
            ASSERT_TRUE(eq(t.get(), r.get())) << name << "(a, a, a) for " << ops();
        }
    });
    Z big;
    mpz_setbit(big, 70);
    Owned big_e = make(), m3 = make();
    f->set_mpz(big_e.get(), big);
    f->set_si(m3.get(), -3);
    for (auto &s : sample) {
        element *a = s.get();
        auto op = [&] { return "a = " + text(a); };
        f->add(l.get(), a, zero.get());
        ASSERT_TRUE(eq(l.get(), a)) << "a + 0 for " << op();
        f->mul(l.get(), a, one.get());
        ASSERT_TRUE(eq(l.get(), a)) << "a * 1 for " << op();
        f->mul(l.get(), a, zero.get());
        ASSERT_TRUE(f->is0(l.get())) << "a * 0 for " << op();
        f->mul(l.get(), a, a);
        f->square(r.get(), a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "square = mul(a, a) for " << op();
        f->add(l.get(), a, a);
        f->dbl(r.get(), a);
        ASSERT_TRUE(eq(l.get(), r.get())) << "dbl = a + a for " << op();
        f->halve(t.get(), r.get());
        ASSERT_TRUE(eq(t.get(), a)) << "halve(dbl a) for " << op();
        f->mul(l.get(), a, m3.get());
        f->mul_si(r.get(), a, -3);
        ASSERT_TRUE(eq(l.get(), r.get())) << "mul_si -3 for " << op();
        f->mul(l.get(), a, big_e.get());
        f->mul_mpz(r.get(), a, big);
        ASSERT_TRUE(eq(l.get(), r.get())) << "mul_mpz 2^70 for " << op();
        f->sub(l.get(), a, a);
        ASSERT_TRUE(f->is0(l.get())) << "a - a for " << op();

        // Each unary slot in place.
        using unary = void (*)(element *, element *);
        const std::pair<const char *, unary> slots[] = {
            {"square", f->square}, {"neg", f->neg}, {"dbl", f->dbl}, {"halve", f->halve}};
        for (auto [name, un] : slots) {
            un(r.get(), a);
            f->set(t.get(), a);
            un(t.get(), t.get());
            ASSERT_TRUE(eq(t.get(), r.get())) << name << " in place for " << op();
        }
    }
    size_t triples = exhaustive ? 3000 : sample.size() * 2;
    for (size_t i = 0; i < triples; i++) {
        element *a = pick(), *b = pick(), *c = pick();
        auto ops = [&] { return text(a) + ", " + text(b) + ", " + text(c); };
        f->mul(l.get(), a, b);
        f->mul(l.get(), l.get(), c);
        f->mul(r.get(), b, c);
        f->mul(r.get(), a, r.get());
        ASSERT_TRUE(eq(l.get(), r.get())) << "(ab)c = a(bc) for " << ops();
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
    }
}

TEST_P(FieldBattery, InverseAndLagrange) {
    Owned r = make(), t = make();
    Z q1;
    mpz_sub_ui(q1, f->order, 1);
    size_t lagrange = exhaustive ? sample.size() : 2;
    size_t i = 0;
    for (auto &s : sample) {
        element *a = s.get();
        if (f->is0(a)) continue;
        f->invert(r.get(), a);
        f->mul(t.get(), r.get(), a);
        ASSERT_TRUE(f->is1(t.get())) << "a * a^-1 for a = " << text(a);
        f->set(t.get(), a);
        f->invert(t.get(), t.get());
        ASSERT_TRUE(eq(t.get(), r.get())) << "invert in place for a = " << text(a);
        if (i++ < lagrange) {
            f->pow_mpz(t.get(), a, q1);
            ASSERT_TRUE(f->is1(t.get())) << "a^(q - 1) for a = " << text(a);
        }
    }
}

// Independent of how is_sqr decides: squares are squares, the predicate is
// multiplicative on nonzero elements, and sqrt gives a root of every square.
TEST_P(FieldBattery, SquaresAndRoots) {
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
    ASSERT_GT(len, 0);
    Owned r = make();
    std::vector<unsigned char> buf(len + 1);
    for (auto &s : sample) {
        element *a = s.get();
        buf[len] = 0xA5;
        ASSERT_EQ(f->to_bytes(buf.data(), a), len) << text(a);
        ASSERT_EQ(buf[len], 0xA5) << "to_bytes wrote past its length for " << text(a);
        f->set_si(r.get(), 3);
        ASSERT_EQ(f->from_bytes(r.get(), buf.data()), len) << text(a);
        ASSERT_TRUE(eq(r.get(), a)) << text(a) << " came back as " << text(r.get());
    }
}

// x^(p^k) for k below, at and beyond the degree, against pow_mpz where that
// is affordable and against composition everywhere; x^(p^m) = x.
TEST_P(FieldBattery, FrobeniusIsPowerOfP) {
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
