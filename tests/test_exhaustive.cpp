// Every element and every scalar of a subgroup of order 67 of
// y^2 = x^3 + 2 over BLS12-381's p: the curve group's slots (the production
// limb members the library picks for that prime), the Jacobian and the
// complete formulas over the limb forms, the secret path and the sums of
// multiples, each against the multiples of a generator built by the affine
// formulas (cc_add). #E = 7 * 67 * 103 * 2557 * q (q prime, 354 bits) is
// odd, so the complete formulas apply, and the subgroup is small enough to
// try whole while every coordinate is a full 381-bit residue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../internal/jacobian.h"
#include "../internal/limb_field.h"
#include "../internal/limb_members.h"
#include "../internal/montfp_internal.h"
#include "../internal/point_formulas.h"
#include "../internal/secret_internal.h"
#include "curve_helpers.h"
#include "vek/vek.h"

using namespace vek;
using namespace curvetest;

namespace {

constexpr long kOrder = 67;
const char *const kP =
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab";
// #E(F_p) of y^2 = x^3 + 2: p + 1 - t for one of the six traces of j = 0.
const char *const kCurveOrder =
    "1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bff4829f6f6cb3faf5b6f4a4022758a401ba000000ffffaaab";
// The GLV map (x, y) -> (beta x, y), beta a cube root of 1 mod p, acts on
// the subgroup as multiplication by 29 (29^2 + 29 + 1 = 0 mod 67).
const char *const kBeta = "5f19672fdf76ce51ba69c6076a0f77eaddb3a93be6f89688de17d813620a00022e01fffffffefffe";
constexpr long kLambda = 29;
// A point of order 67: (#E / 67) times a point of the curve.
const char *const kGx =
    "16e51f02aaed77513554e18292bc66ff55767c274f3b1441bed6c32a34d005f04841099ed1be73a4f421008ad32f3e39";
const char *const kGy =
    "83cb1a296ca61c24ed548d96b5373226c207da788e244ecc5318a233810c1282b0d4d06d71e324b3385a461d1d712b9";

point *pt_of(element *e) { return static_cast<point *>(e->data); }

// F_p, the curve, its subgroup of order 67 and the 67 multiples kG, k = 0..66,
// made once by repeated affine additions (cc_add); and the same subgroup
// as a second group that splits scalars by the GLV map, as the named
// groups do.
struct subgroup {
    field F, G, Gglv;
    curve E;
    jac_endo glv;
    std::vector<element> mult = std::vector<element>(kOrder), glv_mult = std::vector<element>(kOrder);
    subgroup() {
        mpz_t p, n, h;
        mpz_init_set_str(p, kP, 16);
        field_init_mont_fp(&F, p);
        owned_element a(&F), b(&F);
        F.set0(a.get());
        F.set_si(b.get(), 2);
        curve_init_cc_ab(&E, a.get(), b.get());
        mpz_init_set_ui(n, kOrder);
        mpz_init_set_str(h, kCurveOrder, 16);
        mpz_divexact_ui(h, h, kOrder);
        field_init_curve_group(&G, &E, n, h);
        for (element &m : mult) element_init(&m, &G);
        point *g = pt_of(&mult[1]);
        mpz_set_str(p, kGx, 16);
        F.set_mpz(&g->x, p);
        mpz_set_str(p, kGy, 16);
        F.set_mpz(&g->y, p);
        g->inf_flag = 0;
        for (long k = 2; k < kOrder; k++) cc_add(pt_of(&mult[k]), pt_of(&mult[k - 1]), g);
        field_init_curve_group(&Gglv, &E, n, h);
        mpz_t lambda, beta;
        mpz_init_set_ui(lambda, kLambda);
        mpz_init_set_str(beta, kBeta, 16);
        jac_endo_init_glv(&glv, n, lambda, beta);
        static_cast<curve_group_data *>(Gglv.data)->endo = &glv;
        for (long k = 0; k < kOrder; k++) {
            element_init(&glv_mult[k], &Gglv);
            point *q = pt_of(&glv_mult[k]), *m = pt_of(&mult[k]);
            q->inf_flag = m->inf_flag;
            if (!m->inf_flag) {
                F.set(&q->x, &m->x);
                F.set(&q->y, &m->y);
            }
        }
        mpz_clear(lambda);
        mpz_clear(beta);
        mpz_clear(p);
        mpz_clear(n);
        mpz_clear(h);
    }
    element *at(long k) { return &mult[static_cast<size_t>(mod(k, kOrder))]; }
    element *glv_at(long k) { return &glv_mult[static_cast<size_t>(mod(k, kOrder))]; }
};

subgroup &S() {
    static subgroup *s = new subgroup;
    return *s;
}

::testing::AssertionResult same(point *a, point *b) {
    if (a->inf_flag != b->inf_flag) return ::testing::AssertionFailure() << "one of the two is O";
    if (a->inf_flag) return ::testing::AssertionSuccess();
    field *f = a->curve->field;
    if (f->cmp(&a->x, &b->x) || f->cmp(&a->y, &b->y))
        return ::testing::AssertionFailure() << "coordinates differ";
    return ::testing::AssertionSuccess();
}
::testing::AssertionResult same(element *a, element *b) { return same(pt_of(a), pt_of(b)); }

TEST(Exhaustive67, TheMultiplesAreASubgroupOfOrder67) {
    subgroup &s = S();
    owned_point t(&s.E);
    cc_add(t.get(), pt_of(s.at(66)), pt_of(s.at(1)));
    EXPECT_TRUE(t->inf_flag) << "67 G = O";
    mpz_t beta;
    mpz_init_set_str(beta, kBeta, 16);
    s.F.set_mpz(&t->x, beta);
    s.F.mul(&t->x, &t->x, &pt_of(s.at(1))->x);
    s.F.set(&t->y, &pt_of(s.at(1))->y);
    t->inf_flag = 0;
    EXPECT_TRUE(same(t.get(), pt_of(s.at(kLambda)))) << "the GLV map is multiplication by 29";
    mpz_clear(beta);
    for (long k = 1; k < kOrder; k++) {
        ASSERT_FALSE(pt_of(s.at(k))->inf_flag) << k;
        for (long j = 1; j < k; j++) ASSERT_FALSE(same(s.at(j), s.at(k))) << j << " G = " << k << " G";
    }
}

// The group's slots: add (mul), sub, double (square), negate
// (invert) and compare, on every element and every pair,
// each also written over an operand.
TEST(Exhaustive67, GroupSlotsOnEveryPair) {
    subgroup &s = S();
    field &G = s.G;
    owned_element x(&G), y(&G);
    for (long i = 0; i < kOrder; i++) {
        element *a = s.at(i);
        G.square(x.get(), a);
        ASSERT_TRUE(same(x.get(), s.at(2 * i))) << "2 * " << i;
        G.invert(x.get(), a);
        ASSERT_TRUE(same(x.get(), s.at(-i))) << "-" << i;
        G.neg(x.get(), a);
        ASSERT_TRUE(same(x.get(), s.at(-i))) << "neg " << i;
        for (long j = 0; j < kOrder; j++) {
            element *b = s.at(j);
            const std::string at = std::to_string(i) + ", " + std::to_string(j);
            G.mul(x.get(), a, b);
            ASSERT_TRUE(same(x.get(), s.at(i + j))) << at << " add";
            G.set(y.get(), a);
            G.mul(y.get(), y.get(), b);
            ASSERT_TRUE(same(y.get(), s.at(i + j))) << at << " add over a";
            G.set(y.get(), b);
            G.mul(y.get(), a, y.get());
            ASSERT_TRUE(same(y.get(), s.at(i + j))) << at << " add over b";
            G.sub(x.get(), a, b);
            ASSERT_TRUE(same(x.get(), s.at(i - j))) << at << " sub";
            G.set(y.get(), b);
            G.sub(y.get(), a, y.get());
            ASSERT_TRUE(same(y.get(), s.at(i - j))) << at << " sub over b";
            EXPECT_EQ(G.cmp(a, b) == 0, i == j) << at << " cmp";
        }
    }
}

// n G for every element and every scalar: pow_mpz (variable time) and
// element_pow_secret, on scalars below the order, above it, of full size
// (k + 67 * 2^300) and negative; in the plain group and with the scalars
// split by the GLV map.
TEST(Exhaustive67, MultiplesAndTheSecretPathOnEveryScalar) {
    subgroup &s = S();
    mpz_t n, big;
    mpz_init(n);
    mpz_init(big);
    mpz_ui_pow_ui(big, 2, 300);
    mpz_mul_ui(big, big, kOrder);
    for (bool split : {false, true}) {
        field &G = split ? s.Gglv : s.G;
        owned_element x(&G), y(&G);
        for (long i = 0; i < kOrder; i++) {
            element *a = split ? s.glv_at(i) : s.at(i);
            for (long k = -3; k < kOrder + 3; k++) {
                const std::string at = std::to_string(k) + " * (" + std::to_string(i) + " G)" +
                                       (split ? ", GLV split" : "");
                point *want = pt_of(s.at(i * k));
                mpz_set_si(n, k);
                element_pow_secret(x.get(), a, n);
                ASSERT_TRUE(same(pt_of(x.get()), want)) << at << " secret";
                if (k >= 0) {
                    G.pow_mpz(y.get(), a, n);
                    ASSERT_TRUE(same(pt_of(y.get()), want)) << at << " pow_mpz";
                }
                mpz_add(n, n, big);
                G.set(y.get(), a);
                element_pow_secret(y.get(), y.get(), n);
                ASSERT_TRUE(same(pt_of(y.get()), want)) << at << " + 67 * 2^300, secret, over a";
                G.pow_mpz(y.get(), a, n);
                ASSERT_TRUE(same(pt_of(y.get()), want)) << at << " + 67 * 2^300, pow_mpz";
            }
        }
    }
    mpz_clear(n);
    mpz_clear(big);
}

// The secret path's mixed additions (odd digits, affine tables, Jacobian
// sums where the bounds rule out exceptions, complete ones past them) at
// every window the order allows, on every element and every scalar: in the
// plain group, vouched prime, where small windows leave most steps to the
// Jacobian sums, and with the GLV split, where the short lattice leaves
// them to the complete ones; beside the complete formulas throughout.
TEST(Exhaustive67, MixedAdditionsOnEveryScalarAndWidth) {
    subgroup &s = S();
    mpz_t n;
    mpz_init(n);
    for (bool split : {false, true}) {
        field &G = split ? s.Gglv : s.G;
        owned_element x(&G);
        for (int w = 2; w <= 6; w++)
            for (bool mixed : {true, false}) {
                secret_options o = secret_options_default;
                o.window = w;
                o.mixed_additions = mixed;
                o.prime_order = true;
                for (long i = 0; i < kOrder; i++) {
                    element *a = split ? s.glv_at(i) : s.at(i);
                    for (long k = -2; k < kOrder + 2; k++) {
                        mpz_set_si(n, k);
                        element_pow_secret_with(x.get(), a, n, o);
                        ASSERT_TRUE(same(pt_of(x.get()), pt_of(s.at(i * k))))
                            << k << " * (" << i << " G), window " << w << (mixed ? ", mixed" : ", complete")
                            << (split ? ", GLV split" : "");
                    }
                }
            }
    }
    mpz_clear(n);
}

// Sums of multiples: one term on every element with every scalar; two terms
// on every pair of elements (scalars tied to the pair); and all 67 elements
// at once under 67 patterns of scalars, some above the order.
TEST(Exhaustive67, MultiPowOnEveryElementAndScalar) {
    subgroup &s = S();
    field &G = s.G;
    owned_element x(&G);
    std::vector<mpz_t> e(kOrder);
    for (mpz_t &z : e) mpz_init(z);
    for (long i = 0; i < kOrder; i++)
        for (long k = 0; k < kOrder; k++) {
            mpz_set_si(e[0], k);
            element_multi_pow(x.get(), s.at(i), e.data(), 1);
            ASSERT_TRUE(same(x.get(), s.at(i * k))) << k << " * " << i << " G, one term";
        }
    std::vector<element> two(2);
    for (element &t : two) element_init(&t, &G);
    for (long i = 0; i < kOrder; i++)
        for (long j = 0; j < kOrder; j++) {
            G.set(&two[0], s.at(i));
            G.set(&two[1], s.at(j));
            const long ki = (i * 5 + j) % kOrder, kj = (j * 11 + i + 1) % kOrder;
            mpz_set_si(e[0], ki);
            mpz_set_si(e[1], kj);
            element_multi_pow(x.get(), two.data(), e.data(), 2);
            ASSERT_TRUE(same(x.get(), s.at(ki * i + kj * j))) << "two terms at " << i << ", " << j;
        }
    for (element &t : two) element_clear(&t);
    for (long shift = 0; shift < kOrder; shift++) {
        long want = 0;
        for (long i = 0; i < kOrder; i++) {
            const long k = (shift * i + i * i) % kOrder;
            mpz_set_si(e[static_cast<size_t>(i)], k + (i % 3 == 0 ? kOrder * (shift + 1) : 0));
            want += k * i;
        }
        element_multi_pow(x.get(), s.mult.data(), e.data(), static_cast<int>(kOrder));
        ASSERT_TRUE(same(x.get(), s.at(want))) << "all 67, shift " << shift;
    }
    for (mpz_t &z : e) mpz_clear(z);
}

// The Jacobian formulas (variable time and branch-free) and the complete
// projective ones of point_formulas.h over a limb arithmetic K of the
// curve's prime, on every pair: the generic member and the one the library
// picks for this prime.
template <class K>
void formulas_on_every_pair(const K &k, const std::string &what) {
    using el = typename K::el;
    struct jpt {
        el X, Y, Z;
    };
    struct apt {
        el x, y;
    };
    subgroup &s = S();
    curve *E = &s.E;
    pf::limb_ops<K> f(k);
    cc_curve_data *cd = static_cast<cc_curve_data *>(E->data);
    f.kind = jac_a_kind(E);
    ASSERT_EQ(f.kind, JAC_A_ZERO);
    k.from_element(f.a_, &cd->a);
    k.from_element(f.b_, &cd->b);
    k.add(f.b3_, f.b_, f.b_);
    k.add(f.b3_, f.b3_, f.b_);
    // Points scaled by z, so that no formula sees Z = 1 only.
    el z, z2, z3;
    {
        owned_element t(&s.F);
        s.F.set_si(t.get(), 12345);
        k.from_element(z, t.get());
    }
    k.sqr(z2, z);
    k.mul(z3, z2, z);
    std::vector<jpt> jac(kOrder), proj(kOrder);
    std::vector<apt> aff(kOrder);
    for (long i = 0; i < kOrder; i++) {
        point *q = pt_of(s.at(i));
        if (q->inf_flag) {
            pf::jac_set_inf(f, jac[i]);
            pf::proj_set_inf(f, proj[i]);
            continue;
        }
        k.from_element(aff[i].x, &q->x);
        k.from_element(aff[i].y, &q->y);
        k.mul(jac[i].X, aff[i].x, z2);
        k.mul(jac[i].Y, aff[i].y, z3);
        jac[i].Z = z;
        k.mul(proj[i].X, aff[i].x, z);
        k.mul(proj[i].Y, aff[i].y, z);
        proj[i].Z = z;
    }
    owned_point got(E);
    auto out = [&](const jpt &q, bool projective) {
        point *r = got.get();
        if (f.is_zero(q.Z)) {
            r->inf_flag = 1;
            return r;
        }
        el zi, t, x, y;
        k.inv_vartime(zi, q.Z);
        if (projective) {
            k.mul(x, q.X, zi);
            k.mul(y, q.Y, zi);
        } else {
            k.sqr(t, zi);
            k.mul(x, q.X, t);
            k.mul(t, t, zi);
            k.mul(y, q.Y, t);
        }
        k.to_element(&r->x, x);
        k.to_element(&r->y, y);
        r->inf_flag = 0;
        return r;
    };
    for (long i = 0; i < kOrder; i++) {
        SCOPED_TRACE(what + ", " + std::to_string(i) + " G");
        jpt R;
        pf::jac_dbl_var(f, R, jac[i]);
        ASSERT_TRUE(same(out(R, false), pt_of(s.at(2 * i)))) << "Jacobian doubling";
        pf::jac_dbl(f, R, jac[i]);
        ASSERT_TRUE(same(out(R, false), pt_of(s.at(2 * i)))) << "branch-free doubling";
        pf::proj_dbl(f, R, proj[i]);
        ASSERT_TRUE(same(out(R, true), pt_of(s.at(2 * i)))) << "complete doubling";
        ASSERT_FALSE(f.is_zero(R.Z) && f.is_zero(R.Y)) << "O as (0 : 0 : 0)";
        for (long j = 0; j < kOrder; j++) {
            SCOPED_TRACE("+ " + std::to_string(j) + " G");
            point *want = pt_of(s.at(i + j));
            pf::jac_add_var(f, R, jac[i], jac[j]);
            ASSERT_TRUE(same(out(R, false), want)) << "Jacobian";
            jpt D;
            pf::jac_dbl(f, D, jac[i]);
            pf::jac_add(f, R, jac[i], jac[j], D);
            ASSERT_TRUE(same(out(R, false), want)) << "Jacobian, branch-free";
            pf::proj_add(f, R, proj[i], proj[j]);
            ASSERT_TRUE(same(out(R, true), want)) << "complete";
            ASSERT_FALSE(f.is_zero(R.Z) && f.is_zero(R.Y)) << "O as (0 : 0 : 0)";
            R = proj[i];
            pf::proj_add(f, R, R, proj[j]);
            ASSERT_TRUE(same(out(R, true), want)) << "complete, over the first operand";
            if (j == 0) continue;  // the affine operand is never O
            pf::jac_add_affine_var(f, R, jac[i], aff[j]);
            ASSERT_TRUE(same(out(R, false), want)) << "mixed";
            jpt Pa;
            k.set(Pa.X, aff[j].x);
            k.set(Pa.Y, aff[j].y);
            f.set_one(Pa.Z);
            pf::proj_add_affine(f, R, proj[i], Pa);
            ASSERT_TRUE(same(out(R, true), want)) << "complete mixed";
        }
    }
}

TEST(Exhaustive67, FormulasOnEveryPair) {
    subgroup &s = S();
    mont_fp_ct_constants mk;
    ASSERT_TRUE(mont_fp_ct_constants_of(&s.F, &mk));
    ASSERT_EQ(mk.limb_count, 6);
    formulas_on_every_pair(limbfield::ct_fp<6>(mk), "generic member");
    limbfield::with_fp_member<6>(mk, [&](const auto &k) { formulas_on_every_pair(k, "the library's member"); });
}

}  // namespace
