// One battery for every prime-field implementation. Each implementation is
// checked at each prime it accepts against plain GMP integer arithmetic,
// slot by slot, and all implementations valid at a prime run the same random
// program side by side. A new implementation joins by one line in kImpls.
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

#include "fp_testing.h"
#include "vek/fp.h"
#include "vek/random.h"

using namespace vek;
using fptest::Elem;
using fptest::Z;

namespace {

enum class Range { one_limb, multi_limb, any };

struct Impl {
    const char *name;
    fp_init_fn init;
    Range range;           // the primes its constructor takes
    long zero_pow_zero;    // pow_mpz(0, 0): GMP's 1, or 0 where zero is a flag
    bool cmp_orders;       // cmp has the sign of a - b (else only 0 for equal)
};

const Impl kImpls[] = {
    {"tiny", field_init_tiny_fp, Range::one_limb, 1, false},
    {"naive", field_init_naive_fp, Range::any, 1, true},
    {"mont", field_init_mont_fp, Range::multi_limb, 0, false},
    {"fast", field_init_fast_fp, Range::multi_limb, 1, true},
    {"faster", field_init_faster_fp, Range::multi_limb, 0, true},
};

bool accepts(const Impl &impl, mpz_srcptr p) {
    bool one_limb = mpz_cmp_ui(p, ULONG_MAX) <= 0;
    switch (impl.range) {
        case Range::one_limb: return one_limb;
        case Range::multi_limb: return !one_limb;
        case Range::any: return true;
    }
    return false;
}

// The first prime of start, start + step, start + 2 step, ...
Z first_prime(Z start, Z step) {
    while (!mpz_probab_prime_p(start, 30)) mpz_add(start, start, step);
    return start;
}
Z power(unsigned long e) { return fptest::pow2_plus(e, 0); }
Z minus(Z z) {
    mpz_neg(z, z);
    return z;
}

struct PrimeCase {
    std::string label;  // a test-name fragment
    Z p;
};

const std::vector<PrimeCase> &primes() {
    static const std::vector<PrimeCase> all = [] {
        Z p256 = power(256);
        mpz_sub(p256, p256, power(224));
        mpz_add(p256, p256, power(192));
        mpz_add(p256, p256, power(96));
        mpz_sub_ui(p256, p256, 1);
        Z p192 = power(192);
        mpz_sub(p192, p192, power(64));
        mpz_sub_ui(p192, p192, 1);
        return std::vector<PrimeCase>{
            {"2e64m59", fptest::pow2_plus(64, -59)},
            {"below2e64_3mod4", first_prime(fptest::pow2_plus(64, -1), Z(-4))},
            {"above2e63_1mod2e32", first_prime(fptest::pow2_plus(63, 1), power(32))},
            {"2e64p13", fptest::pow2_plus(64, 13)},
            {"2e127m1", fptest::pow2_plus(127, -1)},
            {"2e128m159", fptest::pow2_plus(128, -159)},
            {"above2e128_1mod2e40", first_prime(fptest::pow2_plus(128, 1), power(40))},
            {"2e192m2e64m1", p192},
            {"2e255m19", fptest::pow2_plus(255, -19)},
            {"2e256m189", fptest::pow2_plus(256, -189)},
            {"p256", p256},
            {"above2e383_1mod16", first_prime(fptest::pow2_plus(383, 1), Z(16))},
            {"2e521m1", fptest::pow2_plus(521, -1)},
            {"below2e1024", first_prime(fptest::pow2_plus(1024, -1), Z(-2))},
            {"above2e1023_3mod4", first_prime(fptest::pow2_plus(1023, 3), Z(4))},
        };
    }();
    return all;
}

std::string describe(mpz_srcptr p) {
    Z q;
    mpz_set(q, p);
    return "p = " + q.str() + " (" + std::to_string(mpz_sizeinbase(p, 2)) + " bits)";
}

// Reads an element's value and encoding through its own slots.
Z value_of(element *x) {
    Z z;
    x->field->to_mpz(z, x);
    return z;
}

// ---------------------------------------------------------------------------
// Each implementation against GMP integers.

struct Combo {
    const Impl *impl;
    const PrimeCase *prime;
};

void PrintTo(const Combo &c, std::ostream *os) {
    *os << c.impl->name << " at " << describe(c.prime->p);
}
void PrintTo(const PrimeCase *pc, std::ostream *os) { *os << describe(pc->p); }
void PrintTo(const Impl &impl, std::ostream *os) { *os << impl.name; }

std::vector<Combo> combos() {
    std::vector<Combo> out;
    for (const PrimeCase &pc : primes())
        for (const Impl &impl : kImpls)
            if (accepts(impl, pc.p)) out.push_back({&impl, &pc});
    return out;
}

class FpBattery : public ::testing::TestWithParam<Combo> {
protected:
    field f;
    Z p;
    gmp_randstate_t rs;
    // Operand values: the boundaries of the limbs and of p, then random ones.
    std::vector<Z> values;

    void SetUp() override {
        p = GetParam().prime->p;
        GetParam().impl->init(&f, p);
        gmp_randinit_default(rs);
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
    }
    void TearDown() override {
        gmp_randclear(rs);
        field_clear(&f);
    }

    std::string where(const char *slot, const std::string &operands) {
        return std::string(GetParam().impl->name) + ", " + describe(p) + ", " + slot + "(" +
               operands + ")";
    }

    // x = v by a route that leaves the representation in a state worth
    // testing: zero gets stale limbs from a previous nonzero value.
    void load(element *x, const Z &v) {
        if (mpz_sgn(v.v) == 0) {
            Z one(1);
            f.set_mpz(x, one);
            f.sub(x, x, x);
        } else {
            f.set_mpz(x, const_cast<mpz_ptr>(v.v));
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
};

using Binary = void (*)(element *, element *, element *);

TEST_P(FpBattery, AddSubMulEveryPairEveryAliasing) {
    struct Op {
        const char *slot;
        Binary fn;
        void (*ref)(mpz_ptr, mpz_srcptr, mpz_srcptr);
    } ops[] = {{"add", f.add, mpz_add}, {"sub", f.sub, mpz_sub}, {"mul", f.mul, mpz_mul}};
    Elem a(&f), b(&f), r(&f);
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
                ASSERT_EQ(f.is0(&b) != 0, mpz_sgn(want.v) == 0) << ctx("is0 of the result");
            }
            load(&a, va);
            load(&b, vb);
            int c = f.cmp(&a, &b), d = mpz_cmp(va, vb);
            ASSERT_EQ(c == 0, d == 0) << where("cmp", va.str() + ", " + vb.str());
            if (GetParam().impl->cmp_orders)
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

TEST_P(FpBattery, UnarySlotsAndPredicates) {
    Elem a(&f), r(&f);
    Z two_inv(2), want;
    mpz_invert(two_inv, two_inv, p);
    for (const Z &v : values) {
        struct {
            const char *slot;
            void (*fn)(element *, element *);
        } ops[] = {{"set", f.set},       {"neg", f.neg},       {"dbl", f.dbl},
                   {"halve", f.halve},   {"square", f.square}, {"invert", f.invert}};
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
        ASSERT_EQ(f.is0(&a) != 0, mpz_sgn(v.v) == 0) << where("is0", x);
        ASSERT_EQ(f.is1(&a) != 0, mpz_cmp_ui(v.v, 1) == 0) << where("is1", x);
        ASSERT_EQ(f.is_sqr(&a) != 0, mpz_sgn(v.v) == 0 || mpz_jacobi(v, p) == 1)
            << where("is_sqr", x);
        // Odd p: +1 for an odd representative, -1 for an even one.
        int s = f.sign(&a);
        ASSERT_EQ((s > 0) - (s < 0), mpz_sgn(v.v) == 0 ? 0 : (mpz_odd_p(v.v) ? 1 : -1))
            << where("sign", x);
        Z out(-5);
        f.to_mpz(out, &a);
        ASSERT_EQ(out.str(), x) << where("to_mpz", x);
    }
}

TEST_P(FpBattery, SquareRootsOfSquares) {
    Elem a(&f), r(&f);
    std::vector<Z> squares;
    for (const Z &v : values) {
        Z s;
        mpz_powm_ui(s, v, 2, p);
        squares.push_back(s);
        if (mpz_jacobi(v, p) == 1) squares.push_back(v);
    }
    for (const Z &s : squares) {
        load(&a, s);
        f.sqrt(&r, &a);
        Z root = value_of(&r), back;
        mpz_powm_ui(back, root, 2, p);
        ASSERT_EQ(back.str(), s.str()) << where("sqrt", s.str()) << " gave " << root.str();
        f.sqrt(&a, &a);
        root = value_of(&a);
        mpz_powm_ui(back, root, 2, p);
        ASSERT_EQ(back.str(), s.str()) << where("sqrt", s.str()) << " in place gave " << root.str();
    }
}

TEST_P(FpBattery, ScalarArguments) {
    const signed long longs[] = {0, 1, -1, 2, -2, 3, 255, -256, LONG_MAX, LONG_MIN, LONG_MIN + 1,
                                 0x123456789abcdefL, -0x7edcba987654321L};
    Elem a(&f), r(&f);
    Z want;
    for (signed long s : longs) {
        f.set_si(&r, s);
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
        f.set_mpz(&r, const_cast<mpz_ptr>(z.v));
        mpz_mod(want, z, p);
        ASSERT_EQ(value_of(&r).str(), want.str()) << where("set_mpz", z.str());
        ASSERT_EQ(f.is0(&r) != 0, mpz_sgn(want.v) == 0) << where("set_mpz", z.str()) << ": is0";
    }
    for (const Z &v : values) {
        for (signed long s : longs) {
            load(&a, v);
            mpz_mul_si(want, v, s);
            mpz_mod(want, want, p);
            f.mul_si(&r, &a, s);
            ASSERT_EQ(value_of(&r).str(), want.str()) << where("mul_si", v.str() + ", " + std::to_string(s));
            f.mul_si(&a, &a, s);
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("mul_si", v.str() + ", " + std::to_string(s)) << " in place";
        }
        for (const Z &z : mpzs) {
            load(&a, v);
            mpz_mul(want, v, z);
            mpz_mod(want, want, p);
            f.mul_mpz(&r, &a, const_cast<mpz_ptr>(z.v));
            ASSERT_EQ(value_of(&r).str(), want.str()) << where("mul_mpz", v.str() + ", " + z.str());
            f.mul_mpz(&a, &a, const_cast<mpz_ptr>(z.v));
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("mul_mpz", v.str() + ", " + z.str()) << " in place";
        }
    }
}

TEST_P(FpBattery, PowersWithExponentsOfEverySize) {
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
    Elem a(&f), r(&f);
    Z want;
    for (const Z &v : values) {
        for (const Z &e : exps) {
            if (mpz_sgn(v.v) == 0 && mpz_sgn(e.v) == 0)
                mpz_set_si(want, GetParam().impl->zero_pow_zero);
            else
                mpz_powm(want, v, e, p);
            load(&a, v);
            f.pow_mpz(&r, &a, const_cast<mpz_ptr>(e.v));
            ASSERT_EQ(value_of(&r).str(), want.str()) << where("pow_mpz", v.str() + ", " + e.str());
            f.pow_mpz(&a, &a, const_cast<mpz_ptr>(e.v));
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("pow_mpz", v.str() + ", " + e.str()) << " in place";
        }
    }
}

TEST_P(FpBattery, ByteEncodingsAndHashes) {
    const int len = static_cast<int>((mpz_sizeinbase(p, 2) + 7) / 8);
    ASSERT_EQ(f.fixed_length_in_bytes, len) << describe(p);
    Elem a(&f);
    for (const Z &v : values) {
        load(&a, v);
        std::vector<unsigned char> buf(static_cast<size_t>(len) + 16, 0xA5);
        ASSERT_EQ(f.to_bytes(buf.data(), &a), len) << where("to_bytes", v.str());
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
        ASSERT_EQ(f.from_bytes(&a, bytes.data()), len) << where("from_bytes", fptest::hex(bytes));
        ASSERT_EQ(value_of(&a).str(), want.str()) << where("from_bytes", fptest::hex(bytes));
        ASSERT_EQ(f.is0(&a) != 0, mpz_sgn(want.v) == 0) << where("from_bytes", fptest::hex(bytes)) << ": is0";
        ASSERT_EQ(f.is1(&a) != 0, mpz_cmp_ui(want.v, 1) == 0) << where("from_bytes", fptest::hex(bytes)) << ": is1";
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
            f.from_hash(&a, n, bytes.data());
            ASSERT_EQ(value_of(&a).str(), want.str())
                << where("from_hash", std::to_string(n) + " bytes " +
                                          fptest::hex({bytes.begin(), bytes.begin() + n}));
        }
    }
    Elem b(&f);
    f.from_hash(&b, len, fptest::le_bytes(p, len).data());
    ASSERT_TRUE(f.is0(&b)) << where("from_hash", "the bytes of p");
}

TEST_P(FpBattery, TextAndRandomElements) {
    Elem a(&f);
    for (const Z &v : values) {
        load(&a, v);
        for (int base : {10, 16}) {
            long count = 0;
            std::string text =
                fptest::capture([&](FILE *s) { return long(f.out_str(s, base, &a)); }, &count);
            ASSERT_EQ(text, v.str(base)) << where("out_str", v.str()) << " base " << base;
            ASSERT_EQ(count, static_cast<long>(text.size())) << where("out_str", v.str());
        }
    }
    std::vector<std::string> seen;
    for (int i = 0; i < 16; i++) {
        f.random(&a);
        Z v = value_of(&a);
        ASSERT_TRUE(mpz_sgn(v.v) >= 0 && mpz_cmp(v, p) < 0) << where("random", "") << " gave " << v.str();
        seen.push_back(v.str());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 8) << where("random", "");
}

std::string combo_name(const ::testing::TestParamInfo<Combo> &info) {
    return std::string(info.param.impl->name) + "_" + info.param.prime->label;
}

INSTANTIATE_TEST_SUITE_P(Fp, FpBattery, ::testing::ValuesIn(combos()), combo_name);

// ---------------------------------------------------------------------------
// Every implementation valid at a prime runs one random program in step with
// the others and with an integer model; after every step all of them hold
// the same values and write the same bytes.

class FpLockstep : public ::testing::TestWithParam<const PrimeCase *> {};

// A random source that always yields the integer at data, reduced.
void fixed_mpz_random(mpz_t z, mpz_t limit, void *data) {
    mpz_mod(z, static_cast<mpz_ptr>(data), limit);
}

TEST_P(FpLockstep, AllImplementationsAgreeStepByStep) {
    const Z &p = GetParam()->p;
    const int regs = 5;
    struct Lane {
        const Impl *impl;
        field f;
        std::vector<std::unique_ptr<Elem>> r;
    };
    std::vector<std::unique_ptr<Lane>> lanes;
    for (const Impl &impl : kImpls) {
        if (!accepts(impl, p)) continue;
        auto lane = std::make_unique<Lane>();
        lane->impl = &impl;
        impl.init(&lane->f, const_cast<mpz_ptr>(p.v));
        for (int i = 0; i < regs; i++) lane->r.push_back(std::make_unique<Elem>(&lane->f));
        lanes.push_back(std::move(lane));
    }
    ASSERT_GE(lanes.size(), 2u) << describe(p);
    std::vector<Z> model(regs);  // every register starts at 0

    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, mpz_sizeinbase(p, 2));
    auto pick = [&](unsigned long n) {
        Z t;
        mpz_set_ui(t, n);
        mpz_urandomm(t, rs, t);
        return static_cast<int>(mpz_get_ui(t));
    };
    const int len = lanes[0]->f.fixed_length_in_bytes;
    enum Op { ADD, SUB, MUL, SQUARE, DBL, HALVE, NEG, INVERT, SET, SET0, SET1, SET_SI, SET_MPZ,
              MUL_SI, MUL_MPZ, POW, SQRT, FROM_HASH, FROM_BYTES, RANDOM, OPS };
    const char *names[] = {"add", "sub", "mul", "square", "dbl", "halve", "neg", "invert",
                           "set", "set0", "set1", "set_si", "set_mpz", "mul_si", "mul_mpz",
                           "pow_mpz", "sqrt", "from_hash", "from_bytes", "random"};
    Z two_inv(2);
    mpz_invert(two_inv, two_inv, p);

    for (int step = 0; step < 600; step++) {
        int op = pick(OPS), d = pick(regs), x = pick(regs), y = pick(regs);
        signed long s = pick(2) ? pick(1000) - 500 : (pick(2) ? LONG_MIN : LONG_MAX - pick(3));
        Z z, want;
        mpz_urandomb(z, rs, 2 * mpz_sizeinbase(p, 2));
        if (pick(2)) mpz_neg(z, z);
        if (op == POW) {  // 0^0 is not common ground
            mpz_abs(z, z);
            mpz_add_ui(z, z, 1);
        }
        std::vector<unsigned char> bytes(static_cast<size_t>(len) * 2 + 3);
        for (auto &c : bytes) c = static_cast<unsigned char>(pick(256));
        if (pick(8) == 0) bytes = fptest::le_bytes(p, len);       // p itself: zero
        if (pick(8) == 0) std::fill(bytes.begin(), bytes.end(), 0);
        int hash_len = pick(static_cast<unsigned long>(bytes.size()) + 1);
        if (op == FROM_BYTES) hash_len = std::min(len, static_cast<int>(bytes.size()));

        std::ostringstream context;
        context << describe(p) << ", step " << step << ": " << names[op] << "(r" << d << "; r"
                << x << " = " << model[x].str() << ", r" << y << " = " << model[y].str()
                << ", s = " << s << ", z = " << z.str() << ")";
        const Z &a = model[x], &b = model[y];
        bool skip = false;
        switch (op) {
            case ADD: mpz_add(want, a, b); break;
            case SUB: mpz_sub(want, a, b); break;
            case MUL: mpz_mul(want, a, b); break;
            case SQUARE: mpz_mul(want, a, a); break;
            case DBL: mpz_mul_2exp(want, a, 1); break;
            case HALVE: mpz_mul(want, a, two_inv); break;
            case NEG: mpz_neg(want, a); break;
            case INVERT: if (!mpz_invert(want, a, p)) mpz_set_ui(want, 0); break;
            case SET: mpz_set(want, a); break;
            case SET0: mpz_set_ui(want, 0); break;
            case SET1: mpz_set_ui(want, 1); break;
            case SET_SI: mpz_set_si(want, s); break;
            case SET_MPZ: mpz_set(want, z); break;
            case MUL_SI: mpz_mul_si(want, a, s); break;
            case MUL_MPZ: mpz_mul(want, a, z); break;
            case POW: mpz_powm(want, a, z, p); break;
            case SQRT: skip = mpz_sgn(a.v) != 0 && mpz_jacobi(a, p) != 1; break;
            case FROM_HASH:
            case FROM_BYTES:
                if (hash_len > 0) mpz_import(want, static_cast<size_t>(hash_len), -1, 1, -1, 0, bytes.data());
                break;
            case RANDOM: mpz_set(want, z); break;
        }
        if (skip) continue;
        mpz_mod(want, want, p);

        for (auto &lane : lanes) {
            field &f = lane->f;
            element *r = lane->r[d]->get(), *ea = lane->r[x]->get(), *eb = lane->r[y]->get();
            switch (op) {
                case ADD: f.add(r, ea, eb); break;
                case SUB: f.sub(r, ea, eb); break;
                case MUL: f.mul(r, ea, eb); break;
                case SQUARE: f.square(r, ea); break;
                case DBL: f.dbl(r, ea); break;
                case HALVE: f.halve(r, ea); break;
                case NEG: f.neg(r, ea); break;
                case INVERT: f.invert(r, ea); break;
                case SET: f.set(r, ea); break;
                case SET0: f.set0(r); break;
                case SET1: f.set1(r); break;
                case SET_SI: f.set_si(r, s); break;
                case SET_MPZ: f.set_mpz(r, z); break;
                case MUL_SI: f.mul_si(r, ea, s); break;
                case MUL_MPZ: f.mul_mpz(r, ea, z); break;
                case POW: f.pow_mpz(r, ea, z); break;
                case SQRT: f.sqrt(r, ea); break;
                case FROM_HASH: f.from_hash(r, hash_len, bytes.data()); break;
                case FROM_BYTES: f.from_bytes(r, bytes.data()); break;
                case RANDOM:
                    random_push(fixed_mpz_random, z.v);
                    f.random(r);
                    random_pop();
                    break;
            }
        }
        if (op == SQRT) {
            // Roots may differ; each must square to the operand. Then all
            // lanes continue from the first lane's root.
            for (auto &lane : lanes) {
                Z root = value_of(lane->r[d]->get()), back;
                mpz_powm_ui(back, root, 2, p);
                ASSERT_EQ(back.str(), a.str()) << lane->impl->name << ", " << context.str();
            }
            want = value_of(lanes[0]->r[d]->get());
            for (auto &lane : lanes) lane->f.set_mpz(lane->r[d]->get(), want);
        }
        model[d] = want;

        std::string want_bytes = fptest::hex(fptest::le_bytes(want, len));
        for (auto &lane : lanes) {
            field &f = lane->f;
            Elem &r = *lane->r[d];
            std::string who = std::string(lane->impl->name) + ", " + context.str();
            ASSERT_EQ(r.str(), want.str()) << who;
            ASSERT_EQ(fptest::hex(fptest::encode(r)), want_bytes) << who;
            ASSERT_EQ(f.is0(r.get()) != 0, mpz_sgn(want.v) == 0) << who << ": is0";
            ASSERT_EQ(f.is1(r.get()) != 0, mpz_cmp_ui(want.v, 1) == 0) << who << ": is1";
            ASSERT_EQ(f.is_sqr(r.get()) != 0, mpz_sgn(want.v) == 0 || mpz_jacobi(want, p) == 1)
                << who << ": is_sqr";
            int sg = f.sign(r.get());
            ASSERT_EQ((sg > 0) - (sg < 0), mpz_sgn(want.v) == 0 ? 0 : (mpz_odd_p(want.v) ? 1 : -1))
                << who << ": sign";
            for (int j = 0; j < regs; j++)
                ASSERT_EQ(f.cmp(r.get(), lane->r[j]->get()) == 0, mpz_cmp(want, model[j]) == 0)
                    << who << ": cmp with r" << j << " = " << model[j].str();
        }
    }
    gmp_randclear(rs);
    for (auto &lane : lanes) {
        lane->r.clear();
        field_clear(&lane->f);
    }
}

std::vector<const PrimeCase *> prime_pointers() {
    std::vector<const PrimeCase *> out;
    for (const PrimeCase &pc : primes()) out.push_back(&pc);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fp, FpLockstep, ::testing::ValuesIn(prime_pointers()),
                         [](const auto &info) { return info.param->label; });

// ---------------------------------------------------------------------------
// Constructors refuse the primes of the other range, in every build type.

class FpConstructor : public ::testing::TestWithParam<Impl> {};

TEST_P(FpConstructor, RefusesPrimesOutsideItsRange) {
    const Impl &impl = GetParam();
    std::vector<Z> refused;
    std::string message;
    if (impl.range == Range::multi_limb) {
        refused = {fptest::pow2_plus(64, -59), Z(19)};
        message = "!mpz_fits_ulong_p\\(prime\\)";
    } else {
        refused = {fptest::pow2_plus(64, 13), fptest::pow2_plus(127, -1)};
        message = "[^!]mpz_fits_ulong_p\\(prime\\)";
    }
    for (Z &q : refused) {
        EXPECT_DEATH(
            {
                field f;
                impl.init(&f, q);
            },
            message)
            << impl.name << " with " << q.str();
    }
}

std::vector<Impl> limited_impls() {
    std::vector<Impl> out;
    for (const Impl &impl : kImpls)
        if (impl.range != Range::any) out.push_back(impl);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fp, FpConstructor, ::testing::ValuesIn(limited_impls()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
