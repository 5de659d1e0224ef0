// The limb primitives of internal/limb_ops.h against 128-bit and GMP
// integer arithmetic, on the values where carries hide: all-ones limbs,
// carries that run across every limb, and p - 1, p, p + 1, 2p - 1 for
// primes whose 2p overflows the limbs and primes that leave bits free.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

#include "../internal/limb_ops.h"
#include "holders.h"

using namespace vek::limb_ops;

namespace {

constexpr limb ones = ~limb(0);
constexpr limb top_bit = limb(1) << 63;

using vek_testing::from_limbs;
using vek_testing::to_limbs;
using vek_testing::Z;

std::string hex(mpz_srcptr z) { return vek_testing::digits_of(z, 16); }

// Operands for the chains: 0, 1, all ones, the top bit alone, all ones but
// the lowest limb (a carry from limb 0 runs to the top), and a pattern.
template <int N>
std::vector<std::vector<limb>> chain_operands() {
    std::vector<std::vector<limb>> v;
    v.push_back(std::vector<limb>(N, 0));
    std::vector<limb> x(N, 0);
    x[0] = 1;
    v.push_back(x);
    v.push_back(std::vector<limb>(N, ones));
    x.assign(N, 0);
    x[N - 1] = top_bit;
    v.push_back(x);
    x.assign(N, ones);
    x[0] = ones - 1;
    v.push_back(x);
    for (int j = 0; j < N; j++) x[j] = 0x9e3779b97f4a7c15ULL * limb(j + 1);
    v.push_back(x);
    return v;
}

TEST(LimbOps, SingleLimbChainsMatch128BitArithmetic) {
    const limb values[] = {0, 1, 2, top_bit - 1, top_bit, ones - 1, ones};
    for (limb a : values)
        for (limb b : values)
            for (limb c : {limb(0), limb(1)}) {
                limb r;
                const wide s = wide(a) + b + c;
                EXPECT_EQ(add_carry(r, a, b, c), limb(s >> 64)) << a << " + " << b << " + " << c;
                EXPECT_EQ(r, limb(s));
                const wide d = wide(a) - b - c;
                EXPECT_EQ(sub_borrow(r, a, b, c), wide(a) < wide(b) + c ? 1u : 0u)
                    << a << " - " << b << " - " << c;
                EXPECT_EQ(r, limb(d));
            }
}

TEST(LimbOps, MasksAndSelect) {
    const limb values[] = {0, 1, 2, top_bit, ones};
    for (limb a : values) {
        EXPECT_EQ(mask_nonzero(a), a ? ones : 0) << a;
        for (limb b : values) {
            EXPECT_EQ(mask_eq(a, b), a == b ? ones : 0) << a << " " << b;
            EXPECT_EQ(select(a, b, 0), a);
            EXPECT_EQ(select(a, b, ones), b);
        }
    }
    const limb a[3] = {1, ones, top_bit}, b[3] = {ones, 0, 5};
    limb r[3];
    select_n<3>(r, a, b, ones);
    EXPECT_EQ(std::vector<limb>(r, r + 3), std::vector<limb>(b, b + 3));
    select_n<3>(r, a, b, 0);
    EXPECT_EQ(std::vector<limb>(r, r + 3), std::vector<limb>(a, a + 3));
}

// (c2:c1:c0) + x*y as a 192-bit integer, from accumulators that are full
// up to the point where the sum would leave three limbs.
TEST(LimbOps, MulAccMatchesGmp) {
    struct acc_case {
        limb c0, c1, c2, x, y;
    };
    const acc_case cases[] = {
        {0, 0, 0, ones, ones},
        {ones, ones, 0, ones, ones},     // carries into c2 from both limbs
        {ones, 0, 0, 1, 1},              // a carry out of c0 only
        {ones, ones, ones - 1, 1, 1},    // up to the top of c2
        {1, ones, 5, top_bit, 2},        // x*y = 2^64: only c1 moves
        {0x123456789abcdef0ULL, 0, 0, 0x0fedcba987654321ULL, 0x1111111111111111ULL},
    };
    for (const acc_case &k : cases) {
        Z want, xy, got;
        const limb in[3] = {k.c0, k.c1, k.c2};
        from_limbs<3>(want.z, in);
        mpz_set_ui(xy.z, k.x);
        mpz_mul_ui(xy.z, xy.z, k.y);
        mpz_add(want.z, want.z, xy.z);
        limb c0 = k.c0, c1 = k.c1, c2 = k.c2;
        mul_acc(c0, c1, c2, k.x, k.y);
        const limb out[3] = {c0, c1, c2};
        from_limbs<3>(got.z, out);
        EXPECT_EQ(hex(got.z), hex(want.z)) << k.c0 << " " << k.c1 << " " << k.c2;
    }
}

// add_n, sub_n and mul_wide_n on every pair of the operands.
template <int N>
void check_chains() {
    SCOPED_TRACE("N = " + std::to_string(N));
    const auto ops = chain_operands<N>();
    Z R, za, zb, want, got;
    mpz_setbit(R.z, 64 * N);
    for (const auto &a : ops)
        for (const auto &b : ops) {
            from_limbs<N>(za.z, a.data());
            from_limbs<N>(zb.z, b.data());
            limb r[N], w[2 * N];

            const limb carry = add_n<N>(r, a.data(), b.data());
            mpz_add(want.z, za.z, zb.z);
            EXPECT_EQ(carry, mpz_cmp(want.z, R.z) >= 0 ? 1u : 0u) << hex(za.z) << " + " << hex(zb.z);
            mpz_mod(want.z, want.z, R.z);
            from_limbs<N>(got.z, r);
            EXPECT_EQ(hex(got.z), hex(want.z)) << hex(za.z) << " + " << hex(zb.z);

            const limb borrow = sub_n<N>(r, a.data(), b.data());
            EXPECT_EQ(borrow, mpz_cmp(za.z, zb.z) < 0 ? 1u : 0u) << hex(za.z) << " - " << hex(zb.z);
            mpz_sub(want.z, za.z, zb.z);
            mpz_mod(want.z, want.z, R.z);
            from_limbs<N>(got.z, r);
            EXPECT_EQ(hex(got.z), hex(want.z)) << hex(za.z) << " - " << hex(zb.z);

            mul_wide_n<N>(w, a.data(), b.data());
            mpz_mul(want.z, za.z, zb.z);
            from_limbs<2 * N>(got.z, w);
            EXPECT_EQ(hex(got.z), hex(want.z)) << hex(za.z) << " * " << hex(zb.z);
        }
    // In place: r aliasing the first operand.
    limb a[N], b[N];
    for (int j = 0; j < N; j++) a[j] = ones, b[j] = 0;
    b[0] = 1;
    EXPECT_EQ(add_n<N>(a, a, b), 1u);
    for (int j = 0; j < N; j++) EXPECT_EQ(a[j], 0u);
    EXPECT_EQ(sub_n<N>(a, a, b), 1u);
    for (int j = 0; j < N; j++) EXPECT_EQ(a[j], ones);
}

TEST(LimbOps, ChainsAndWideProductMatchGmp) {
    check_chains<1>();
    check_chains<2>();
    check_chains<3>();
    check_chains<4>();
    check_chains<5>();
    check_chains<6>();
    check_chains<8>();
}

// subtract_p_once on a copy of p that nothing else reads: the stores of the
// copy are dead unless the register form declares the limbs it reads.
template <int N>
[[gnu::noinline]] void subtract_on_copy(limb *r, const limb *t, const limb *p) {
    limb q[N];
    std::memcpy(q, p, sizeof q);
    subtract_p_once<N>(r, t, q, t[N]);
}

// subtract_p_once, in both its forms, for every t below 2p at the edges: t
// is N limbs and a carry limb, which is 1 exactly when t >= R.
template <int N>
void check_subtract(const mpz_t p) {
    SCOPED_TRACE("N = " + std::to_string(N) + ", p = " + hex(p));
    Z R, two_p, t, want, got;
    mpz_setbit(R.z, 64 * N);
    mpz_mul_2exp(two_p.z, p, 1);
    limb pl[N];
    to_limbs<N>(pl, p);
    std::vector<std::string> edges;
    auto add_edge = [&](const mpz_t base, long delta) {
        Z v;
        if (delta >= 0)
            mpz_add_ui(v.z, base, static_cast<unsigned long>(delta));
        else
            mpz_sub_ui(v.z, base, static_cast<unsigned long>(-delta));
        if (mpz_sgn(v.z) >= 0 && mpz_cmp(v.z, two_p.z) < 0) edges.push_back(hex(v.z));
    };
    Z zero, ones_value;
    mpz_sub_ui(ones_value.z, R.z, 1);  // every limb all ones
    add_edge(zero.z, 0);
    add_edge(zero.z, 1);
    add_edge(p, -1);
    add_edge(p, 0);
    add_edge(p, 1);
    add_edge(two_p.z, -1);
    add_edge(two_p.z, -2);
    add_edge(ones_value.z, 0);
    add_edge(R.z, 0);  // carry limb 1, all limbs 0
    for (const std::string &s : edges) {
        mpz_set_str(t.z, s.c_str(), 16);
        limb tl[N + 1];
        to_limbs<N + 1>(tl, t.z);
        mpz_set(want.z, t.z);
        if (mpz_cmp(want.z, p) >= 0) mpz_sub(want.z, want.z, p);
        limb r[N];
        subtract_p_once<N>(r, tl, pl, tl[N]);
        from_limbs<N>(got.z, r);
        EXPECT_EQ(hex(got.z), hex(want.z)) << "t = " << s;
        subtract_p_once_masked<N>(r, tl, pl, tl[N]);
        from_limbs<N>(got.z, r);
        EXPECT_EQ(hex(got.z), hex(want.z)) << "masked, t = " << s;
        subtract_on_copy<N>(r, tl, pl);
        from_limbs<N>(got.z, r);
        EXPECT_EQ(hex(got.z), hex(want.z)) << "p copied just before, t = " << s;
        // In place.
        limb in_place[N + 1];
        for (int j = 0; j <= N; j++) in_place[j] = tl[j];
        subtract_p_once<N>(in_place, in_place, pl, in_place[N]);
        from_limbs<N>(got.z, in_place);
        EXPECT_EQ(hex(got.z), hex(want.z)) << "in place, t = " << s;
    }
}

// For each size: a prime just above R - R/256, whose 2p needs the carry
// limb, and the prime above R/4, which leaves two bits free.
template <int N>
void check_subtract_sizes() {
    Z R, p;
    mpz_setbit(R.z, 64 * N);
    mpz_tdiv_q_2exp(p.z, R.z, 8);
    mpz_sub(p.z, R.z, p.z);
    mpz_nextprime(p.z, p.z);
    check_subtract<N>(p.z);
    mpz_tdiv_q_2exp(p.z, R.z, 2);
    mpz_nextprime(p.z, p.z);
    check_subtract<N>(p.z);
}

TEST(LimbOps, SubtractPOnceAtTheEdges) {
    check_subtract_sizes<1>();
    check_subtract_sizes<2>();
    check_subtract_sizes<3>();
    check_subtract_sizes<4>();
    check_subtract_sizes<5>();
    check_subtract_sizes<6>();
    check_subtract_sizes<7>();
    check_subtract_sizes<8>();
    // The named primes: P-256, secp256k1, BN254, BLS12-381.
    const char *four[] = {
        "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff",
        "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f",
        "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47",
    };
    Z p;
    for (const char *s : four) {
        mpz_set_str(p.z, s, 16);
        check_subtract<4>(p.z);
    }
    mpz_set_str(p.z,
                "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffff"
                "b9feffffffffaaab",
                16);
    check_subtract<6>(p.z);
}

}  // namespace
