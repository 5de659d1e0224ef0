// The F_p family's bound as a parameter: on the pairing primes, the member
// with values below 2p (the pairing tower's F_p) and the one below p give,
// once reduced, the limbs of the field's own product, sum, difference,
// negation and inverse, from either form of each input (a, and a + p below
// 2p); zero's second form p reads as zero and leaves as the element 0; and
// F_p(i) over the fixed member (its wide product) agrees with F_p(i) over
// the field's product. BLS12-381's F_r, a member on a prime without the
// spare bits, on both its products.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../internal/fast_curves.h"
#include "../internal/fr.h"
#include "../internal/limb_field.h"
#include "../internal/montfp_internal.h"
#include "vek/vek.h"

using namespace vek;

namespace {

using limbfield::limb;

template <class C>
void two_bounds(const char *what) {
    constexpr int N = C::N;
    mpz_t p, a;
    mpz_inits(p, a, nullptr);
    mpz_import(p, N, -1, sizeof(limb), 0, 0, C::p);
    field F;
    field_init_mont_fp(&F, p);
    mont_fp_ct_constants mk;
    ASSERT_TRUE(mont_fp_ct_constants_of(&F, &mk));
    const limbfield::ct_fp<N> ref(mk);                                           // the field's product
    const limbfield::fixed_member<C> below_p(mk);                                // canonical
    const limbfield::fp_family<N, limbfield::fixed_fp<C, limbfield::BELOW_2P>> below_2p(mk);
    using el = limbfield::fp_el<N>;

    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 32);
    element e;
    element_init(&e, &F);
    // Forms: 0, 1 (R mod p), p - 1 and random ones.
    auto form = [&](el &x, int i) {
        if (i == 0) mpz_set_ui(a, 0);
        else if (i == 1) mpz_set_ui(a, 1);
        else if (i == 2) mpz_sub_ui(a, p, 1);
        else mpz_urandomm(a, rs, p);
        F.set_mpz(&e, a);
        ref.from_element(x, &e);
    };
    // The second form x + p of x, below 2p.
    auto lifted = [&](const el &x) {
        el y;
        limb_ops::add_n<N>(y.v, x.v, C::p);
        return y;
    };
    auto below = [&](const el &x, const limb *bound) {
        limb t[N];
        return limb_ops::sub_n<N>(t, x.v, bound) == 1;
    };

    const struct {
        const char *name;
        int which;
    } ops[] = {{"add", 0}, {"sub", 1}, {"mul", 2}, {"sqr", 3}, {"neg", 4}, {"inv", 5}};
    auto run = [](int which, const auto &k, el &r, const el &x, const el &y) {
        switch (which) {
        case 0: k.add(r, x, y); break;
        case 1: k.sub(r, x, y); break;
        case 2: k.mul(r, x, y); break;
        case 3: k.sqr(r, x); break;
        case 4: k.neg(r, x); break;
        default: k.inv(r, x); break;
        }
    };
    for (int i = 0; i < 40; i++) {
        el x, y;
        form(x, i % 8);
        form(y, i / 8 == 0 ? i : i + 3);
        for (const auto &o : ops) {
            el want, got;
            run(o.which, ref, want, x, y);
            run(o.which, below_p, got, x, y);
            for (int j = 0; j < N; j++) ASSERT_EQ(got.v[j], want.v[j]) << what << " below p, " << o.name << ", case " << i;
            for (int lift = 0; lift < 4; lift++) {
                const el u = lift & 1 ? lifted(x) : x, v = lift & 2 ? lifted(y) : y;
                el lazy, canon;
                run(o.which, below_2p, lazy, u, v);
                ASSERT_TRUE(below(lazy, C::p2)) << what << " below 2p, " << o.name << ", case " << i;
                below_2p.canonical(canon, lazy);
                for (int j = 0; j < N; j++)
                    ASSERT_EQ(canon.v[j], want.v[j]) << what << " below 2p, " << o.name << ", case " << i << ", lift " << lift;
            }
        }
    }
    // Zero's second form.
    el z, zp;
    below_2p.zero(z);
    zp = lifted(z);
    EXPECT_EQ(below_2p.is_zero_mask(zp), ~limb(0)) << what;
    EXPECT_EQ(below_2p.is_zero_mask(below_2p.one), limb(0)) << what;
    below_2p.to_element(&e, zp);
    EXPECT_TRUE(F.is0(&e)) << what;

    // F_p(i): the fixed member's wide product against the field's product.
    if constexpr (C::ADX) {
        const limbfield::ct_fp2<N, limbfield::ct_fp<N>> r2(mk, nullptr);
        const limbfield::ct_fp2<N, limbfield::fixed_member<C>> w2(mk, nullptr);
        for (int i = 0; i < 24; i++) {
            typename decltype(r2)::el u, v, want;
            typename decltype(w2)::el wu, wv, got;
            form(u.x, i % 8);
            form(u.y, i);
            form(v.x, (i + 3) % 8);
            form(v.y, i + 5);
            wu = {u.x, u.y};
            wv = {v.x, v.y};
            r2.mul(want, u, v);
            w2.mul(got, wu, wv);
            for (int j = 0; j < N; j++) {
                ASSERT_EQ(got.x.v[j], want.x.v[j]) << what << " F_p(i), case " << i;
                ASSERT_EQ(got.y.v[j], want.y.v[j]) << what << " F_p(i), case " << i;
            }
        }
    }
    element_clear(&e);
    gmp_randclear(rs);
    field_clear(&F);
    mpz_clears(p, a, nullptr);
}

TEST(FpFamily, TheBoundIsAParameter) {
    if (limb_ops::cpu_has_adx()) {
        two_bounds<fast::bls12_381<true>>("BLS12-381, mulx kernels");
        two_bounds<fast::bn254<true>>("BN254, mulx kernels");
    }
    two_bounds<fast::bls12_381<false>>("BLS12-381, portable kernels");
    two_bounds<fast::bn254<false>>("BN254, portable kernels");
}

// BLS12-381's F_r as the family's member on r: its register product and its
// rows against GMP's a b R^-1 mod r, sums and differences against mod r, on
// 0, 1, r - 1, r - 2, R mod r and random values below r.
TEST(FpFamily, TheScalarFieldOfKzg) {
    using kzgfr::fr;
    mpz_t r, a, b, want, got, rinv;
    mpz_inits(r, a, b, want, got, rinv, nullptr);
    mpz_import(r, 4, -1, sizeof(limb), 0, 0, kzgfr::R_MOD);
    mpz_set_ui(rinv, 1);
    mpz_mul_2exp(rinv, rinv, 256);
    ASSERT_TRUE(mpz_invert(rinv, rinv, r));
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 381);
    auto value = [&](mpz_t x, int i) {
        if (i == 0) mpz_set_ui(x, 0);
        else if (i == 1) mpz_set_ui(x, 1);
        else if (i == 2) mpz_sub_ui(x, r, 1);
        else if (i == 3) mpz_sub_ui(x, r, 2);
        else if (i == 4) {
            mpz_set_ui(x, 1);
            mpz_mul_2exp(x, x, 256);
            mpz_mod(x, x, r);
        } else mpz_urandomm(x, rs, r);
    };
    auto limbs = [](fr &f, const mpz_t x) {
        std::memset(f.v, 0, sizeof f.v);
        mpz_export(f.v, nullptr, -1, sizeof(limb), 0, 0, x);
    };
    auto check = [&](const fr &f, const char *what, int i, int j) {
        mpz_import(got, 4, -1, sizeof(limb), 0, 0, f.v);
        ASSERT_EQ(mpz_cmp(got, want), 0) << what << ", values " << i << ", " << j;
    };
    for (int i = 0; i < 12; i++) {
        for (int j = 0; j < 12; j++) {
            value(a, i);
            value(b, j);
            fr x, y, t;
            limbs(x, a);
            limbs(y, b);
            mpz_mul(want, a, b);
            mpz_mul(want, want, rinv);
            mpz_mod(want, want, r);
            if (limb_ops::cpu_has_adx()) {
                kzgfr::member<true>::mul(t.v, x.v, y.v);
                check(t, "register product", i, j);
            }
            kzgfr::member<false>::mul(t.v, x.v, y.v);
            check(t, "rows", i, j);
            mpz_add(want, a, b);
            mpz_mod(want, want, r);
            kzgfr::add(t, x, y);
            check(t, "add", i, j);
            mpz_sub(want, a, b);
            mpz_mod(want, want, r);
            kzgfr::sub(t, x, y);
            check(t, "sub", i, j);
        }
    }
    gmp_randclear(rs);
    mpz_clears(r, a, b, want, got, rinv, nullptr);
}

}  // namespace
