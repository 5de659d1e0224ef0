// The spare-bit Montgomery products of arith/mont_spare.h, limb for limb
// against (a * b + U * p) / R computed with GMP integers, on the primes of
// BLS12-381 and BN254 and on random primes that leave two bits free.
#include <cstdint>
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

#include "../internal/mont_spare.h"
#include "holders.h"

using namespace vek::mont_spare;

namespace {

using vek_testing::to_limbs;
using vek_testing::Z;

template <int N>
std::string hex(const limb *a) {
    Z z;
    vek_testing::from_limbs<N>(z.z, a);
    return vek_testing::digits_of(z.z, 16);
}

using kernel = void (*)(limb *, const limb *, const limb *, const limb *, limb);

// One prime, its m, and the values the bounds put at the edges.
template <int N>
struct prime_case {
    Z p, R, Rinv, pinv_negR;
    limb pl[N];
    limb m;

    explicit prime_case(const mpz_t prime) {
        mpz_set(p.z, prime);
        mpz_setbit(R.z, 64 * N);
        mpz_invert(Rinv.z, R.z, p.z);
        // -p^-1 mod R, of which m is the low limb.
        mpz_invert(pinv_negR.z, p.z, R.z);
        mpz_sub(pinv_negR.z, R.z, pinv_negR.z);
        m = mpz_getlimbn(pinv_negR.z, 0);
        to_limbs<N>(pl, p.z);
    }

    // The exact t = (a*b + U*p) / R, U = -a*b*p^-1 mod R.
    void expected(mpz_t t, const mpz_t a, const mpz_t b) const {
        Z ab, U;
        mpz_mul(ab.z, a, b);
        mpz_mul(U.z, ab.z, pinv_negR.z);
        mpz_fdiv_r_2exp(U.z, U.z, 64 * N);
        mpz_addmul(ab.z, U.z, p.z);
        mpz_tdiv_q_2exp(t, ab.z, 64 * N);
    }

    // Runs the kernels over pairs drawn from edges and from random values
    // below bound_a and bound_b.
    void check(kernel lazy, kernel reduced, const char *name) const {
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, 1381);
        Z two_p, four_p, bound;
        mpz_mul_2exp(two_p.z, p.z, 1);
        mpz_mul_2exp(four_p.z, p.z, 2);
        // Edges: 0, 1, 2, p-1, p, p+1, 2p-1, R/2 - 1 (top bit clear, all others set).
        std::vector<Z *> edges;
        auto add_edge = [&](auto set) {
            Z *z = new Z;
            set(z->z);
            edges.push_back(z);
        };
        add_edge([](mpz_t z) { mpz_set_ui(z, 0); });
        add_edge([](mpz_t z) { mpz_set_ui(z, 1); });
        add_edge([](mpz_t z) { mpz_set_ui(z, 2); });
        add_edge([&](mpz_t z) { mpz_sub_ui(z, p.z, 1); });
        add_edge([&](mpz_t z) { mpz_set(z, p.z); });
        add_edge([&](mpz_t z) { mpz_add_ui(z, p.z, 1); });
        add_edge([&](mpz_t z) { mpz_sub_ui(z, two_p.z, 1); });
        add_edge([&](mpz_t z) { mpz_sub_ui(z, R.z, 1); });  // a only: any a < R
        std::vector<std::pair<Z *, Z *>> pairs;
        // b + p <= R holds for every edge but R - 1.
        for (Z *x : edges)
            for (Z *y : edges)
                if (y != edges.back()) pairs.push_back({x, y});
        std::vector<Z *> owned;
        for (int i = 0; i < 3000; i++) {
            Z *x = new Z, *y = new Z;
            // a below R, 2p or p in turn; b below 2p or p.
            mpz_urandomm(x->z, rs, i % 3 == 0 ? R.z : i % 3 == 1 ? two_p.z : p.z);
            mpz_urandomm(y->z, rs, i % 2 ? two_p.z : p.z);
            owned.push_back(x);
            owned.push_back(y);
            pairs.push_back({x, y});
        }
        Z t, want_reduced, got;
        for (auto &[x, y] : pairs) {
            limb a[N], b[N], r[N], want[N];
            to_limbs<N>(a, x->z);
            to_limbs<N>(b, y->z);
            expected(t.z, x->z, y->z);
            to_limbs<N>(want, t.z);
            lazy(r, a, b, pl, m);
            ASSERT_EQ(hex<N>(r), hex<N>(want))
                << name << " lazy, a = " << hex<N>(a) << ", b = " << hex<N>(b);
            // The documented bound: below a*b/R + p, so below 2p for a, b < 2p.
            if (mpz_cmp(x->z, two_p.z) < 0) ASSERT_LT(mpz_cmp(t.z, two_p.z), 0);
            // Aliasing: r = a, then r = b.
            limb ra[N], rb[N];
            std::copy(a, a + N, ra);
            std::copy(b, b + N, rb);
            lazy(ra, ra, b, pl, m);
            lazy(rb, a, rb, pl, m);
            ASSERT_EQ(hex<N>(ra), hex<N>(want)) << name << " r = a";
            ASSERT_EQ(hex<N>(rb), hex<N>(want)) << name << " r = b";
            if (mpz_cmp(x->z, p.z) < 0 && mpz_cmp(y->z, p.z) < 0) {
                mpz_mul(want_reduced.z, x->z, y->z);
                mpz_mul(want_reduced.z, want_reduced.z, Rinv.z);
                mpz_mod(want_reduced.z, want_reduced.z, p.z);
                to_limbs<N>(want, want_reduced.z);
                reduced(r, a, b, pl, m);
                ASSERT_EQ(hex<N>(r), hex<N>(want))
                    << name << " reduced, a = " << hex<N>(a) << ", b = " << hex<N>(b);
            }
        }
        for (Z *z : edges) delete z;
        for (Z *z : owned) delete z;
        gmp_randclear(rs);
    }
};

// mul_wide is the exact product; redc is (T + U p)/R, U = -T p^-1 mod R,
// on T = a * b and on the largest T the bound admits.
using wide_fn = void (*)(limb *, const limb *, const limb *);
using redc_fn = void (*)(limb *, const limb *, const limb *, limb);

template <int N>
void check_wide(const prime_case<N> &c, wide_fn wide_product, redc_fn reduce) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 2026);
    Z R_minus_p, bound, x, y, T, U, want;
    mpz_sub(R_minus_p.z, c.R.z, c.p.z);
    mpz_mul(bound.z, R_minus_p.z, c.R.z);  // T < (R - p) R
    for (int i = 0; i < 2000; i++) {
        limb a[N], b[N], t[2 * N], r[N], expect[2 * N];
        if (i < 3) {
            // Edges: a = b = 0, and a = b = R - 1, the largest product.
            if (i == 0)
                mpz_set_ui(x.z, 0);
            else
                mpz_sub_ui(x.z, c.R.z, 1);
            mpz_set(y.z, x.z);
        } else {
            mpz_urandomb(x.z, rs, 64 * N);
            mpz_urandomb(y.z, rs, 64 * N);
        }
        to_limbs<N>(a, x.z);
        to_limbs<N>(b, y.z);
        mpz_mul(T.z, x.z, y.z);
        to_limbs<2 * N>(expect, T.z);
        wide_product(t, a, b);
        ASSERT_EQ(hex<2 * N>(t), hex<2 * N>(expect)) << "a = " << hex<N>(a) << ", b = " << hex<N>(b);
        // T for the reduction: random below the bound, or its edges.
        if (i == 1) mpz_sub_ui(T.z, bound.z, 1);
        else if (i == 2) mpz_set_ui(T.z, 0);
        else mpz_urandomm(T.z, rs, bound.z);
        to_limbs<2 * N>(t, T.z);
        mpz_mul(U.z, T.z, c.pinv_negR.z);
        mpz_fdiv_r_2exp(U.z, U.z, 64 * N);
        mpz_addmul(T.z, U.z, c.p.z);
        mpz_tdiv_q_2exp(want.z, T.z, 64 * N);
        limb w[N];
        to_limbs<N>(w, want.z);
        reduce(r, t, c.pl, c.m);
        ASSERT_EQ(hex<N>(r), hex<N>(w)) << "T = " << hex<2 * N>(t);
    }
    gmp_randclear(rs);
}

const char *bls12_381_p =
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab";
const char *bn254_p = "30644e72e131a029b85045b68181585d97816a916871ca8d3c208c16d87cfd47";

// The named prime and a few random primes of bits bits (bits <= 64N - 2).
template <int N>
void check_all(const char *named, int bits, bool adx) {
    std::vector<Z *> primes;
    Z *z = new Z;
    mpz_set_str(z->z, named, 16);
    primes.push_back(z);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 254);
    for (int top = 64 * N - 2; top >= bits - 1 && primes.size() < 4; top--) {
        z = new Z;
        mpz_urandomb(z->z, rs, static_cast<mp_bitcnt_t>(top));
        mpz_setbit(z->z, static_cast<mp_bitcnt_t>(top - 1));
        mpz_nextprime(z->z, z->z);
        primes.push_back(z);
    }
    for (Z *q : primes) {
        prime_case<N> c(q->z);
        c.check(mul_lazy_portable<N>, mul<N, false>, "portable");
        check_wide<N>(c, mul_wide_portable<N>, redc_portable<N>);
        if (adx) check_wide<N>(c, mul_wide<N, true>, redc<N, true>);
#if VEK_SPARE_ADX
        if (adx) c.check(mul_lazy_adx<N>, mul<N, true>, "adx");
#endif
        delete q;
    }
    (void)adx;
    gmp_randclear(rs);
}

// The six-limb product for a prime fixed at compile time, on BLS12-381's.
constexpr limb bls_p[6] = {0xb9feffffffffaaab, 0x1eabfffeb153ffff, 0x6730d2a0f6b0f624,
                           0x64774b84f38512bf, 0x4b1ba7b6434bacd7, 0x1a0111ea397fe69a};
constexpr limb bls_m = 0x89f3fffcfffcfffd;

template <bool ADX>
void fixed_bls(limb *r, const limb *a, const limb *b, const limb *, limb) {
    mul_lazy_fixed<6, ADX, bls_p, bls_m>(r, a, b);
}

template <bool ADX>
void fixed_bls_reduced(limb *r, const limb *a, const limb *b, const limb *p, limb m) {
    limb t[6];
    fixed_bls<ADX>(t, a, b, p, m);
    subtract_p_once<6>(r, t, p);
}

template <bool ADX>
void fixed_bls_redc(limb *r, const limb *T, const limb *, limb) {
    redc_fixed<6, ADX, bls_p, bls_m>(r, T);
}

TEST(MontSpare, SixLimbsFixedPrime) {
    Z p;
    mpz_set_str(p.z, bls12_381_p, 16);
    prime_case<6> c(p.z);
    ASSERT_EQ(c.m, bls_m);
    c.check(fixed_bls<false>, fixed_bls_reduced<false>, "fixed portable");
    check_wide<6>(c, mul_wide_fixed<6, false>, fixed_bls_redc<false>);
    if (cpu_has_adx()) {
        c.check(fixed_bls<true>, fixed_bls_reduced<true>, "fixed adx");
        check_wide<6>(c, mul_wide_fixed<6, true>, fixed_bls_redc<true>);
    }
}

TEST(MontSpare, FourLimbs) { check_all<4>(bn254_p, 254, cpu_has_adx()); }

TEST(MontSpare, SixLimbs) { check_all<6>(bls12_381_p, 381, cpu_has_adx()); }

}  // namespace
