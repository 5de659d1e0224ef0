// element_multi_pow against the sum of single multiplications (curve groups)
// and against GMP's powers (prime fields), for n = 0, 1, 2 and on both sides
// of every change of Pippenger's window.
#include <gtest/gtest.h>

#include <algorithm>

#include <tuple>
#include <vector>

#include "../internal/jacobian.h"
#include "curve_helpers.h"
#include "standard_curves.h"
#include "vek/vek.h"

using namespace vek;
using namespace curvetest;

namespace {

point *P(element *e) { return static_cast<point *>(e->data); }

// Owned arrays of elements and exponents.
struct terms {
    std::vector<element> base;
    std::vector<mpz_t> exp;
    terms(field *f, size_t n) : base(n), exp(n) {
        for (element &e : base) element_init(&e, f);
        for (mpz_t &z : exp) mpz_init(z);
    }
    ~terms() {
        for (element &e : base) element_clear(&e);
        for (mpz_t &z : exp) mpz_clear(z);
    }
};

// x = sum exps[i] * bases[i] by single multiplications and additions.
void sum_of_singles(element *x, terms &t, size_t n) {
    field *G = x->field;
    owned_element s(G);
    G->set1(x);
    for (size_t i = 0; i < n; i++) {
        G->pow_mpz(s.get(), &t.base[i], t.exp[i]);
        G->mul(x, x, s.get());
    }
}

// Every count of points from 0 to 40 on F_19's 18-point curve, with O, equal
// points, negatives and zeros among the terms, against the integer model.
TEST(MultiPow, SmallCurveAgainstIntegers) {
    small_curve C(19, 1, 6);
    mpz_t order, cofac;
    mpz_init_set_ui(order, 18);
    mpz_init_set_ui(cofac, 1);
    field G;
    field_init_curve_group(&G, &C.E, order, cofac);
    std::vector<pt> pts = C.ref.points();
    {
        owned_element x(&G);
        for (size_t n = 0; n <= 40; n++) {
            terms t(&G, n);
            pt want;
            for (size_t i = 0; i < n; i++) {
                const pt &u = pts[(i * 7 + n) % pts.size()];
                long k = static_cast<long>((i * 13 + 5 * n) % 41) - 20;
                put(P(&t.base[i]), u);
                mpz_set_si(t.exp[i], k);
                want = C.ref.add(want, C.ref.mul(mod(k, 18), u));
            }
            element_multi_pow(x.get(), t.base.data(), t.exp.data(), static_cast<int>(n));
            ASSERT_EQ(get(P(x.get())), want) << "n=" << n;
            element_multi_pow_threads(x.get(), t.base.data(), t.exp.data(), static_cast<int>(n), 3);
            ASSERT_EQ(get(P(x.get())), want) << "threads, n=" << n;
        }
        // Long scalars and many terms take the affine buckets on the slots
        // of the single-limb field, on both sides of a change of their window.
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, 8);
        std::vector<int> ks;
        for (int k = 300; k <= 1000 && ks.size() < 2; k++)
            if (jac_multi_window(k, 256) && jac_affine_window(k, 256) != jac_affine_window(k - 1, 256))
                ks.push_back(k - 1), ks.push_back(k);
        ASSERT_FALSE(ks.empty());
        for (int n : ks) {
            terms t(&G, static_cast<size_t>(n));
            pt want;
            for (int i = 0; i < n; i++) {
                const pt &u = pts[static_cast<size_t>(i) % pts.size()];
                put(P(&t.base[i]), u);
                mpz_urandomb(t.exp[i], rs, 256);
                if (i % 3 == 0) mpz_neg(t.exp[i], t.exp[i]);
                want = C.ref.add(want, C.ref.mul(static_cast<long>(mpz_fdiv_ui(t.exp[i], 18)), u));
            }
            element_multi_pow(x.get(), t.base.data(), t.exp.data(), n);
            ASSERT_EQ(get(P(x.get())), want) << "buckets on slots, n=" << n;
        }
        gmp_randclear(rs);
        // x may be one of the bases.
        terms t(&G, 2);
        put(P(&t.base[0]), pts[2]);
        put(P(&t.base[1]), pts[5]);
        mpz_set_si(t.exp[0], 3);
        mpz_set_si(t.exp[1], -4);
        element_multi_pow(&t.base[1], t.base.data(), t.exp.data(), 2);
        EXPECT_EQ(get(P(&t.base[1])), C.ref.add(C.ref.mul(3, pts[2]), C.ref.mul(mod(-4, 18), pts[5])));
    }
    field_clear(&G);
    mpz_clears(order, cofac, nullptr);
}

// A curve whose add slot is not the affine one of curve_init_cc_ab (here a
// wrapper around it) is not served by the Jacobian code: the group's
// multi_pow slots decline, and the products of single powers and the shared
// chains of element_pow2_mpz and element_pow3_mpz run instead.
TEST(MultiPow, CurveOutsideTheJacobianCodeTakesTheGenericProducts) {
    small_curve C(19, 1, 6);
    curve E = C.E;  // shares C's coefficients, released by C
    E.add = [](point *r, point *a, point *b) { cc_add(r, a, b); };
    mpz_t order, cofac;
    mpz_init_set_ui(order, 18);
    mpz_init_set_ui(cofac, 1);
    field G;
    field_init_curve_group(&G, &E, order, cofac);
    std::vector<pt> pts = C.ref.points();
    {
        owned_element x(&G);
        terms t(&G, 5);
        pt want;
        for (size_t i = 0; i < 5; i++) {
            const pt &u = pts[(i * 5 + 3) % pts.size()];
            long k = static_cast<long>(i * 11 % 23) - 9;
            put(P(&t.base[i]), u);
            mpz_set_si(t.exp[i], k);
            want = C.ref.add(want, C.ref.mul(mod(k, 18), u));
        }
        element_multi_pow(x.get(), t.base.data(), t.exp.data(), 5);
        EXPECT_EQ(get(P(x.get())), want);
        multi_pow_table tbl;
        element_multi_pow_fixed_init(&tbl, t.base.data(), 5);
        element_multi_pow_fixed(x.get(), &tbl, t.exp.data(), 5);
        EXPECT_EQ(get(P(x.get())), want) << "fixed table";
        element_multi_pow_fixed_clear(&tbl);
        mpz_set_si(t.exp[0], 7);
        mpz_set_si(t.exp[1], 4);
        mpz_set_si(t.exp[2], 11);
        const pt two = C.ref.add(C.ref.mul(7, get(P(&t.base[0]))), C.ref.mul(4, get(P(&t.base[1]))));
        element_pow2_mpz(x.get(), &t.base[0], t.exp[0], &t.base[1], t.exp[1]);
        EXPECT_EQ(get(P(x.get())), two) << "pow2";
        element_pow3_mpz(x.get(), &t.base[0], t.exp[0], &t.base[1], t.exp[1], &t.base[2], t.exp[2]);
        EXPECT_EQ(get(P(x.get())), C.ref.add(two, C.ref.mul(11, get(P(&t.base[2]))))) << "pow3";
    }
    field_clear(&G);
    mpz_clears(order, cofac, nullptr);
}

// The counts of terms of the given length around which the method
// (interleaved windows or Pippenger's buckets) or a window changes, plus 0,
// 1 and 2.
std::vector<int> counts_to_try(size_t bits, int up_to) {
    std::vector<int> ks = {0, 1, 2};
    auto plan = [&](int k) {
        unsigned c = jac_multi_window(k, bits);
        return std::pair(c, c ? jac_affine_window(k, bits) : 0u);
    };
    for (int k = 3; k <= up_to; k++)
        if (plan(k) != plan(k - 1)) {
            ks.push_back(k - 1);
            ks.push_back(k);
        }
    return ks;
}

class MultiPowAcross : public ::testing::TestWithParam<stdcurves::which> {};

TEST_P(MultiPowAcross, WindowChanges) {
    stdcurves::group g(GetParam());
    const bool g2 = GetParam() == stdcurves::BLS12_381_G2;
    std::vector<int> ks = counts_to_try(256, g2 ? 700 : 1100);
    ASSERT_GT(ks.size(), 5u) << "the plan should change at least once below 1100 terms";
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 3);
    owned_element x(&g.G), want(&g.G);
    for (int k : ks) {
        terms t(&g.G, static_cast<size_t>(k));
        for (int i = 0; i < k; i++) {
            g.G.random(&t.base[i]);
            mpz_urandomb(t.exp[i], rs, 256);
            if (i % 5 == 1) mpz_neg(t.exp[i], t.exp[i]);
            if (i % 7 == 3) mpz_set_ui(t.exp[i], 0);
        }
        // Repeated and opposite points make buckets meet themselves.
        if (k >= 4) {
            g.G.set(&t.base[1], &t.base[0]);
            mpz_set(t.exp[1], t.exp[0]);
            g.G.neg(&t.base[2], &t.base[0]);
            mpz_set(t.exp[2], t.exp[0]);
        }
        sum_of_singles(want.get(), t, static_cast<size_t>(k));
        element_multi_pow(x.get(), t.base.data(), t.exp.data(), k);
        ASSERT_EQ(g.G.cmp(x.get(), want.get()), 0) << "k=" << k;
        if (k >= 16) {
            element_multi_pow_threads(x.get(), t.base.data(), t.exp.data(), k, 4);
            ASSERT_EQ(g.G.cmp(x.get(), want.get()), 0) << "threads, k=" << k;
        }
    }
    gmp_randclear(rs);
}

INSTANTIATE_TEST_SUITE_P(Curves, MultiPowAcross,
                         ::testing::Values(stdcurves::P256, stdcurves::BLS12_381_G1, stdcurves::BLS12_381_G2),
                         [](const auto &info) { return stdcurves::test_name_of(info.param); });

// Exponents of very different lengths: the windows run to the widest, so a
// short one must read as zero above its own bits, in every thread's share.
TEST(MultiPow, ShortExponentsBesideLongOnes) {
    stdcurves::group g(stdcurves::P256);
    const char *exps[] = {"0x1234567890abcdef1234567890abcdef1234567890abcdef1234567890abcdef", "-5", "3", "-0x10001",
                          "7", "0xffffffffffffffffffffffffffffffffffff", "-1", "2"};
    const int k = static_cast<int>(std::size(exps));
    terms t(&g.G, static_cast<size_t>(k));
    for (int i = 0; i < k; i++) {
        g.G.random(&t.base[i]);
        mpz_set_str(t.exp[i], exps[i], 0);
    }
    owned_element x(&g.G), want(&g.G);
    sum_of_singles(want.get(), t, static_cast<size_t>(k));
    for (int threads : {1, 2, 4}) {
        element_multi_pow_threads(x.get(), t.base.data(), t.exp.data(), k, threads);
        EXPECT_EQ(g.G.cmp(x.get(), want.get()), 0) << "threads=" << threads;
    }
}

// A prime field takes the generic path: the product of the powers, a
// negative exponent through the inverse.
TEST(MultiPow, PrimeFieldAgainstGmp) {
    mpz_t p, want, t, v;
    mpz_inits(p, want, t, v, nullptr);
    mpz_set_str(p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 16);
    field F;
    field_init_mont_fp(&F, p);
    {
        owned_element x(&F);
        for (int n : {0, 1, 2, 5}) {
            terms tm(&F, static_cast<size_t>(n));
            mpz_set_ui(want, 1);
            for (int i = 0; i < n; i++) {
                mpz_set_ui(v, 1000003u * (i + 2));
                F.set_mpz(&tm.base[i], v);
                mpz_set_si(tm.exp[i], (i % 2 ? -1 : 1) * (12345L + 777L * i));
                mpz_powm(t, v, tm.exp[i], p);
                mpz_mul(want, want, t);
                mpz_mod(want, want, p);
            }
            for (int threads : {1, 2}) {
                element_multi_pow_threads(x.get(), tm.base.data(), tm.exp.data(), n, threads);
                F.to_mpz(t, x.get());
                EXPECT_EQ(mpz_cmp(t, want), 0) << "n=" << n << " threads=" << threads;
            }
        }
    }
    field_clear(&F);
    mpz_clears(p, want, t, v, nullptr);
}

}  // namespace

namespace {

// The named groups, whose records carry an endomorphism: sums split each
// scalar into dim parts, so the plan changes at other counts than above.
struct named_case {
    const char *name;
    int which;  // 0 BLS12-381, 1 BN254 (pairing groups), 2 secp256k1
    bool g2;
};

class MultiPowNamed : public ::testing::TestWithParam<named_case> {};

TEST_P(MultiPowNamed, SplitAcrossWindowChanges) {
    const named_case nc = GetParam();
    pairing pr;
    field sk;
    field *G;
    if (nc.which == 2) {
        curve_group_init_secp256k1(&sk);
        G = &sk;
    } else {
        if (nc.which == 0)
            pairing_init_bls12_381(&pr);
        else
            pairing_init_bn254(&pr);
        G = nc.g2 ? pr.G2 : pr.G1;
    }
    {
        owned_element probe(G);
        const jac_endo *e = curve_group_endo(probe.get());
        ASSERT_NE(e, nullptr) << "the named group should carry its endomorphism";
        // Where the split does not pay the sum runs unsplit; the counts
        // below cover both.
        const int dim = e->dim;
        std::vector<int> ks = {0, 1, 2, 3};
        // Counts k around which either plan (of k scalars, or of dim k
        // parts) changes, or the choice between them.
        auto plan_of = [](int terms, size_t bits) {
            unsigned c = jac_multi_window(terms, bits);
            return std::pair(c, c ? jac_affine_window(terms, bits) : 0u);
        };
        auto plan = [&](int k) {
            return std::tuple(jac_endo_sum_pays(k, e), plan_of(k, 256), plan_of(dim * k, e->bits));
        };
        const int up_to = nc.g2 ? 300 : 600;
        for (int k = 4; k <= up_to; k++)
            if (plan(k) != plan(k - 1)) {
                ks.push_back(k - 1);
                ks.push_back(k);
            }
        ASSERT_GT(ks.size(), 5u);
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, 11);
        owned_element x(G), want(G);
        for (int k : ks) {
            terms t(G, static_cast<size_t>(k));
            for (int i = 0; i < k; i++) {
                G->random(&t.base[i]);
                // Scalars below r, above it (the split reduces them), negative and zero.
                mpz_urandomb(t.exp[i], rs, i % 4 == 2 ? 300 : 256);
                if (i % 5 == 1) mpz_neg(t.exp[i], t.exp[i]);
                if (i % 7 == 3) mpz_set_ui(t.exp[i], 0);
                if (i % 11 == 6) G->set1(&t.base[i]);  // O among the bases
            }
            if (k >= 4) {
                G->set(&t.base[1], &t.base[0]);
                mpz_set(t.exp[1], t.exp[0]);
                G->neg(&t.base[2], &t.base[0]);
                mpz_set(t.exp[2], t.exp[0]);
                mpz_set(t.exp[3], G->order);  // r P = O
            }
            sum_of_singles(want.get(), t, static_cast<size_t>(k));
            element_multi_pow(x.get(), t.base.data(), t.exp.data(), k);
            ASSERT_EQ(G->cmp(x.get(), want.get()), 0) << "k=" << k;
            if (k >= 16) {
                element_multi_pow_threads(x.get(), t.base.data(), t.exp.data(), k, 3);
                ASSERT_EQ(G->cmp(x.get(), want.get()), 0) << "threads, k=" << k;
            }
            // The split itself, also where the sums do not take it.
            std::vector<point *> ps(static_cast<size_t>(k));
            std::vector<mpz_srcptr> ns(static_cast<size_t>(k));
            for (int i = 0; i < k; i++) {
                ps[i] = curve_group_point(&t.base[i]);
                ns[i] = t.exp[i];
            }
            jac_multi_mul_endo(curve_group_point(x.get()), ps.data(), ns.data(), k, 1, e);
            ASSERT_EQ(G->cmp(x.get(), want.get()), 0) << "split, k=" << k;
        }
        gmp_randclear(rs);
    }
    if (nc.which == 2)
        field_clear(&sk);
    else
        pairing_clear(&pr);
}

INSTANTIATE_TEST_SUITE_P(Groups, MultiPowNamed,
                         ::testing::Values(named_case{"BLS12_381_G1", 0, false},
                                           named_case{"BLS12_381_G2", 0, true},
                                           named_case{"BN254_G1", 1, false},
                                           named_case{"secp256k1", 2, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Sums over a fixed table against element_multi_pow on the same bases: zero
// exponents, negative ones, ones at and above the order and far above it,
// O among the bases, a prefix of the table, and threads.
void fixed_against_plain(field *G, int n, gmp_randstate_t rs) {
    terms t(G, static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        G->random(&t.base[i]);
        if (i % 9 == 4) G->set1(&t.base[i]);
    }
    if (n >= 2) G->set(&t.base[1], &t.base[0]);
    multi_pow_table tbl;
    element_multi_pow_fixed_init_threads(&tbl, t.base.data(), n, 2);
    EXPECT_EQ(tbl.n, n);
    owned_element x(G), want(G);
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < n; i++) {
            mpz_urandomm(t.exp[i], rs, G->order);
            if (i % 6 == 0) mpz_set_ui(t.exp[i], 0);
            if (i % 6 == 1) mpz_neg(t.exp[i], t.exp[i]);
            if (i % 13 == 2) mpz_set(t.exp[i], G->order);
            if (i % 13 == 3) mpz_add(t.exp[i], t.exp[i], G->order);
            if (i % 29 == 5) mpz_mul_2exp(t.exp[i], t.exp[i], 200);
        }
        if (n >= 2) mpz_neg(t.exp[1], t.exp[0]);  // the repeated base cancels
        for (int m : {n, n / 2}) {
            element_multi_pow(want.get(), t.base.data(), t.exp.data(), m);
            element_multi_pow_fixed(x.get(), &tbl, t.exp.data(), m);
            ASSERT_EQ(G->cmp(x.get(), want.get()), 0) << "n=" << n << " m=" << m;
            element_multi_pow_fixed_threads(x.get(), &tbl, t.exp.data(), m, 4);
            ASSERT_EQ(G->cmp(x.get(), want.get()), 0) << "threads, n=" << n << " m=" << m;
        }
    }
    // Every exponent zero gives O; so does the empty sum.
    for (int i = 0; i < n; i++) mpz_set_ui(t.exp[i], 0);
    element_multi_pow_fixed(x.get(), &tbl, t.exp.data(), n);
    EXPECT_TRUE(G->is1(x.get()));
    element_multi_pow_fixed(x.get(), &tbl, t.exp.data(), 0);
    EXPECT_TRUE(G->is1(x.get()));
    element_multi_pow_fixed_clear(&tbl);
}

TEST(MultiPowFixed, AgainstMultiPow) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 21);
    pairing pr;
    pairing_init_bls12_381(&pr);
    for (int n : {1, 2, 7, 64, 1100}) {
        SCOPED_TRACE("BLS12-381 G1, n=" + std::to_string(n));
        fixed_against_plain(pr.G1, n, rs);
    }
    for (int n : {1, 5, 64}) {
        SCOPED_TRACE("BLS12-381 G2, n=" + std::to_string(n));
        fixed_against_plain(pr.G2, n, rs);
    }
    pairing_clear(&pr);
    // A group built by hand (no endomorphism) on limbs, and one whose
    // single-limb field keeps the plain path.
    {
        stdcurves::group g(stdcurves::P256);
        SCOPED_TRACE("P-256 by hand");
        fixed_against_plain(&g.G, 300, rs);
    }
    {
        small_curve C(19, 1, 6);
        mpz_t order, cofac;
        mpz_init_set_ui(order, 18);
        mpz_init_set_ui(cofac, 1);
        field G;
        field_init_curve_group(&G, &C.E, order, cofac);
        SCOPED_TRACE("F_19 curve");
        fixed_against_plain(&G, 40, rs);
        field_clear(&G);
        mpz_clears(order, cofac, nullptr);
    }
    // An empty table.
    {
        multi_pow_table tbl;
        element_multi_pow_fixed_init(&tbl, nullptr, 0);
        stdcurves::group g(stdcurves::P256);
        owned_element x(&g.G);
        g.G.random(x.get());
        element_multi_pow_fixed(x.get(), &tbl, nullptr, 0);
        EXPECT_TRUE(g.G.is1(x.get()));
        element_multi_pow_fixed_clear(&tbl);
    }
    gmp_randclear(rs);
}

// Exponents as big-endian bytes give the sums of their integers, with and
// without a table: 32-byte scalars (some zero, some with leading zero bytes,
// some at or above r) and 1-byte ones, and a count of zero.
TEST(MultiPowBytes, AgreeWithTheIntegerForms) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 33);
    pairing pr;
    pairing_init_bls12_381(&pr);
    field *G = pr.G1;
    const int n = 70;
    {  // the elements go before the record that holds their group
        terms t(G, n);
        for (int i = 0; i < n; i++) G->random(&t.base[i]);
        multi_pow_table tbl;
        element_multi_pow_fixed_init(&tbl, t.base.data(), n);
        owned_element x(G), want(G);
        for (size_t len : {size_t(32), size_t(1)}) {
            std::vector<unsigned char> b(n * len);
            for (int i = 0; i < n; i++) {
                mpz_urandomb(t.exp[i], rs, static_cast<mp_bitcnt_t>(8 * len));
                if (i % 7 == 0) mpz_set_ui(t.exp[i], 0);
                if (i % 7 == 1) mpz_tdiv_q_2exp(t.exp[i], t.exp[i], 8 * (len - 1) + 3);  // leading zero bytes
                if (len == 32 && i % 7 == 2) mpz_set(t.exp[i], G->order);
                size_t count = 0;
                std::vector<unsigned char> tmp(len + 8, 0);
                mpz_export(tmp.data(), &count, 1, 1, 1, 0, t.exp[i]);
                std::copy(tmp.begin(), tmp.begin() + static_cast<long>(count), b.begin() + static_cast<long>(i * len + len - count));
            }
            element_multi_pow(want.get(), t.base.data(), t.exp.data(), n);
            for (int threads : {1, 3}) {
                element_multi_pow_bytes(x.get(), t.base.data(), b.data(), len, n, threads);
                EXPECT_EQ(G->cmp(x.get(), want.get()), 0) << len << " " << threads;
                element_multi_pow_fixed_bytes(x.get(), &tbl, b.data(), len, n, threads);
                EXPECT_EQ(G->cmp(x.get(), want.get()), 0) << len << " " << threads;
            }
    }
    element_multi_pow_bytes(x.get(), t.base.data(), nullptr, 32, 0, 1);
    EXPECT_TRUE(G->is1(x.get()));
    element_multi_pow_fixed_clear(&tbl);
    }
    pairing_clear(&pr);
    gmp_randclear(rs);
}

// The batched affine buckets meet the same bucket many times over: one
// point repeated (every addition into a bucket waits for the next batch,
// and the ones that pile up are summed by lists), P beside -P with equal
// scalars (buckets that return to O and fill again), a few points and a few
// scalars (doublings inside a batch), short scalars beside full ones (a
// narrow top window), zeros. Each shape at a count where the scalars are
// split (300 on G1) and where they are not (1,700), and on G2, against the
// sum of single multiplications.
TEST(MultiPowBuckets, RepeatedPointsAndScalars) {
    pairing pr;
    pairing_init_bls12_381(&pr);
    {
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, 45);
        enum shape { same_point_same_scalar, same_point, plus_minus, few_of_each, short_and_long, zeros };
        const shape shapes[] = {same_point_same_scalar, same_point, plus_minus, few_of_each, short_and_long, zeros};
        struct group_case {
            field *G;
            int k;
        };
        for (group_case gc : {group_case{pr.G1, 300}, group_case{pr.G1, 1700}, group_case{pr.G2, 160}}) {
            field *G = gc.G;
            const int k = gc.k;
            owned_element a(G), b(G), c(G), x(G), want(G);
            G->random(a.get());
            G->random(b.get());
            G->random(c.get());
            element *few[3] = {a.get(), b.get(), c.get()};
            mpz_t s[5];
            for (mpz_t &z : s) {
                mpz_init(z);
                mpz_urandomm(z, rs, G->order);
            }
            for (shape sh : shapes) {
                SCOPED_TRACE("k=" + std::to_string(k) + " shape " + std::to_string(sh) +
                             (G == pr.G2 ? " G2" : " G1"));
                terms t(G, static_cast<size_t>(k));
                for (int i = 0; i < k; i++) {
                    switch (sh) {
                    case same_point_same_scalar:
                        G->set(&t.base[i], a.get());
                        mpz_set(t.exp[i], s[0]);
                        break;
                    case same_point:
                        G->set(&t.base[i], a.get());
                        mpz_urandomm(t.exp[i], rs, G->order);
                        break;
                    case plus_minus:
                        if (i % 2)
                            G->neg(&t.base[i], &t.base[i - 1]);
                        else
                            G->random(&t.base[i]);
                        mpz_set(t.exp[i], s[(i / 2) % 2]);
                        break;
                    case few_of_each:
                        G->set(&t.base[i], few[i % 3]);
                        mpz_set(t.exp[i], s[i % 5]);
                        if (i % 4 == 1) mpz_neg(t.exp[i], t.exp[i]);
                        break;
                    case short_and_long:
                        G->random(&t.base[i]);
                        mpz_urandomb(t.exp[i], rs, i % 3 ? 20 : 255);
                        break;
                    case zeros:
                        G->random(&t.base[i]);
                        mpz_set_ui(t.exp[i], 0);
                        break;
                    }
                }
                sum_of_singles(want.get(), t, static_cast<size_t>(k));
                if (sh == plus_minus || sh == zeros) EXPECT_TRUE(G->is1(want.get()));
                element_multi_pow(x.get(), t.base.data(), t.exp.data(), k);
                EXPECT_EQ(G->cmp(x.get(), want.get()), 0);
            }
            for (mpz_t &z : s) mpz_clear(z);
        }
        gmp_randclear(rs);
    }
    pairing_clear(&pr);
}

}  // namespace
