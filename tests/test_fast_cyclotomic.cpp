// The compressed squarings of the final exponentiation on every element of a
// cyclotomic subgroup: the tower of fast_tower.h over p = 19 (p = 3 mod 4,
// xi = 1 + u neither a square nor a cube in F_p^2, as for BLS12-381), whose
// subgroup of order p^4 - p^2 + 1 = 13^2 * 769 = 129,961 holds elements with
// c1 = 0 (the decompression's second formula) as well as 1 (its degenerate
// case), which on the real prime no test could reach.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "../internal/fast_tower.h"

using namespace vek;
using limb = std::uint64_t;

namespace {

// The record of the tower over F_19, in four limbs on the portable product.
struct small19 {
    static constexpr int N = 4;
    static constexpr bool ADX = false;
    static constexpr limb p[4] = {19, 0, 0, 0};
    static constexpr limb p2[4] = {38, 0, 0, 0};
    static constexpr limb m = 0x79435e50d79435e5;
    static_assert(m * p[0] == limb(0) - 1, "m = -p^-1 mod 2^64");
    static constexpr unsigned long xi0 = 1;
    static constexpr unsigned long b = 4;
    static constexpr bool sum_into_mul = true;
    static constexpr bool d_twist = false;

    static void mul_by_xi(fast::fp2<small19> &r, const fast::fp2<small19> &a) {
        fast::fp<small19> t;
        fast::sub(t, a.c0, a.c1);
        fast::add(r.c1, a.c0, a.c1);
        r.c0 = t;
    }

    static const fast::tower_constants<small19> &constants() {
        static const fast::tower_constants<small19> k = fast::make_constants<small19>();
        return k;
    }
};

using F12 = fast::fp12<small19>;
using Comp = fast::fp12_compressed<small19>;

bool same(const F12 &a, const F12 &b) {
    const auto *x = reinterpret_cast<const fast::fp<small19> *>(&a);
    const auto *y = reinterpret_cast<const fast::fp<small19> *>(&b);
    for (int i = 0; i < 12; i++)
        if (!fast::equal(x[i], y[i])) return false;
    return true;
}

bool same(const Comp &a, const Comp &b) {
    return fast::equal(a.c1, b.c1) && fast::equal(a.c2, b.c2) && fast::equal(a.c4, b.c4) &&
           fast::equal(a.c5, b.c5);
}

F12 one() {
    F12 r;
    fast::set_one(r);
    return r;
}

// h^((p^6 - 1)(p^2 + 1)), in the cyclotomic subgroup.
F12 easy_part(const F12 &h) {
    F12 f, t;
    fast::inv(t, h);
    fast::conj(f, h);
    fast::mul(f, f, t);
    fast::frobenius(t, f, 2);
    fast::mul(f, f, t);
    return f;
}

F12 power(const F12 &a, std::uint64_t e) {
    F12 r;
    fast::cyclotomic_pow(r, a, fast::make_binary(e));
    return r;
}

// |x| of BLS12-381, whose powers the final exponentiation takes compressed.
constexpr fast::naf64 bls_x = fast::make_binary(0xd201000000010000);

constexpr std::uint64_t order = 19ull * 19 * 19 * 19 - 19 * 19 + 1;

// A generator of the subgroup: the easy part of the first small element
// whose image has neither 13 nor 769 dividing its index.
F12 generator() {
    for (unsigned seed = 1; seed < 100; seed++) {
        F12 h{};
        auto *c = reinterpret_cast<fast::fp<small19> *>(&h);
        for (int i = 0; i < 12; i++) {
            fast::fp<small19> v{};
            v.v[0] = (seed * 7 + static_cast<unsigned>(i) * 5 + i * i * seed) % 19;
            fast::mul(c[i], v, small19::constants().r2);
        }
        F12 g = easy_part(h);
        if (!same(power(g, order / 13), one()) && !same(power(g, order / 769), one())) return g;
    }
    ADD_FAILURE() << "no generator among the first seeds";
    return one();
}

TEST(CompressedSquarings, EveryElementOfTheSubgroup) {
    const F12 g = generator();
    F12 x = one();
    int c1_zero = 0, c1_c4_zero = 0, pows = 0;
    std::vector<Comp> with_c1_zero;
    for (std::uint64_t i = 0; i < order; i++) {
        Comp c;
        fast::compress(c, x);
        const limb z1 = fast::mask_of_zero(c.c1), z4 = fast::mask_of_zero(c.c4);
        c1_zero += z1 != 0;
        c1_c4_zero += (z1 & z4) != 0;
        if (z1 && !z4 && with_c1_zero.size() < 2) with_c1_zero.push_back(c);
        F12 d;
        fast::decompress<small19, 1>(&d, &c);
        ASSERT_TRUE(same(d, x)) << "decompression, element " << i;
        F12 s, s_full;
        fast::cyclotomic_sqr(s, x);
        fast::sqr(s_full, x);
        ASSERT_TRUE(same(s, s_full)) << "cyclotomic square, element " << i;
        Comp cs, want;
        fast::compressed_sqr(cs, c);
        fast::compress(want, s);
        ASSERT_TRUE(same(cs, want)) << "compressed square, element " << i;
        if (i % 61 == 0) {
            F12 r, r_plain;
            fast::cyclotomic_pow_compressed<small19, bls_x>(r, x);
            fast::cyclotomic_pow(r_plain, x, bls_x);
            ASSERT_TRUE(same(r, r_plain)) << "power by |x|, element " << i;
            pows++;
        }
        fast::mul(x, x, g);
    }
    EXPECT_TRUE(same(x, one())) << "g^order is not 1";
    // The second formula and the degenerate case were reached: only 1 has
    // c1 = c4 = 0.
    EXPECT_GT(c1_zero, 1);
    EXPECT_EQ(c1_c4_zero, 1);
    EXPECT_GT(pows, 2000);

    // One batch mixing 1 (denominator taken as 1), elements with c1 = 0 and
    // a generic one: no denominator spoils the shared inversion.
    ASSERT_EQ(with_c1_zero.size(), 2u);
    Comp batch[4];
    F12 want[4], got[4];
    fast::compress(batch[0], one());
    batch[1] = with_c1_zero[0];
    fast::compress(batch[2], g);
    batch[3] = with_c1_zero[1];
    for (int i = 0; i < 4; i++) fast::decompress<small19, 1>(&want[i], &batch[i]);
    fast::decompress<small19, 4>(got, batch);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(same(got[i], want[i])) << "batch entry " << i;
    EXPECT_TRUE(same(got[0], one()));
    EXPECT_TRUE(same(got[2], g));
}

}  // namespace
