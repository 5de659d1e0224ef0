// Scalar multiplication in Jacobian coordinates (cc_mul, the curve group's
// pow_mpz, pp_pow, element_pow2_mpz/pow3, element_multi_pow) against the
// affine double-and-add through the curve's add and dbl slots, and against
// the integer model of the group law on small curves.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../internal/jacobian.h"
#include "../internal/limb_field.h"
#include "../internal/montfp_internal.h"
#include "../internal/point_formulas.h"
#include "curve_helpers.h"
#include "standard_curves.h"
#include "vek/vek.h"

using namespace vek;
using namespace curvetest;

namespace {

// The affine reference: double-and-add over the bits of |n| through the
// curve's add and dbl slots (one inversion a step).
void ref_mul(point *r, mpz_srcptr n, point *p) {
    curve *c = p->curve;
    owned_point acc(c), base(c);
    c->add(base.get(), p, acc.get());  // p + O
    if (mpz_sgn(n) < 0) c->neg(base.get(), base.get());
    // mpz_tstbit reads a negative n in two's complement: walk |n|.
    mpz_t m;
    mpz_init(m);
    mpz_abs(m, n);
    for (size_t i = mpz_sgn(m) ? mpz_sizeinbase(m, 2) : 0; i-- > 0;) {
        c->dbl(acc.get(), acc.get());
        if (mpz_tstbit(m, i)) c->add(acc.get(), acc.get(), base.get());
    }
    mpz_clear(m);
    if (acc->inf_flag) {
        r->inf_flag = 1;
    } else {
        r->inf_flag = 0;
        c->field->set(&r->x, &acc->x);
        c->field->set(&r->y, &acc->y);
    }
}

// Same point, coordinate for coordinate (cmp of the coordinate field).
::testing::AssertionResult same(point *a, point *b) {
    if (a->inf_flag != b->inf_flag)
        return ::testing::AssertionFailure() << "one of the two is O";
    if (a->inf_flag) return ::testing::AssertionSuccess();
    field *f = a->curve->field;
    if (f->cmp(&a->x, &b->x) || f->cmp(&a->y, &b->y))
        return ::testing::AssertionFailure() << "coordinates differ";
    return ::testing::AssertionSuccess();
}

point *P(element *e) { return static_cast<point *>(e->data); }

struct small_case {
    long p, a, b;
    const char *what;
};

// A general a, a = 0 and a = -3, each also with a point of order 2.
const small_case small_curves[] = {
    {19, 1, 6, "general a"},     {23, 1, 0, "general a, (0, 0) of order 2"},
    {31, 0, 7, "a = 0"},         {37, 0, 1, "a = 0, (-1, 0) of order 2"},
    {29, 26, 5, "a = -3"},       {43, 40, 0, "a = -3, (0, 0) of order 2"},
};

TEST(JacobianSmall, EveryPointEveryScalarMatchesAffineAndIntegers) {
    for (const small_case &sc : small_curves) {
        small_curve C(sc.p, sc.a, sc.b);
        std::vector<pt> pts = C.ref.points();
        const long N = static_cast<long>(pts.size());
        owned_point q(&C.E), got(&C.E), want(&C.E);
        mpz_t n;
        mpz_init(n);
        for (const pt &v : pts) {
            put(q.get(), v);
            for (long k = -2 * N - 2; k <= 2 * N + 2; k++) {
                mpz_set_si(n, k);
                C.E.mul(got.get(), n, q.get());
                ref_mul(want.get(), n, q.get());
                ASSERT_TRUE(same(got.get(), want.get()))
                    << sc.what << " p=" << sc.p << " P=" << v << " n=" << k;
                ASSERT_EQ(get(got.get()), C.ref.mul(mod(k, N), v))
                    << sc.what << " p=" << sc.p << " P=" << v << " n=" << k;
            }
            // Scalars beyond one limb, with every window width.
            for (int bits : {9, 65, 191, 300, 600}) {
                mpz_set_ui(n, 1);
                mpz_mul_2exp(n, n, bits);
                mpz_sub_ui(n, n, 3);
                for (int sign : {1, -1}) {
                    if (sign < 0) mpz_neg(n, n);
                    C.E.mul(got.get(), n, q.get());
                    ref_mul(want.get(), n, q.get());
                    ASSERT_TRUE(same(got.get(), want.get()))
                        << sc.what << " P=" << v << " bits=" << bits;
                }
            }
        }
        // The result may be the operand.
        put(q.get(), pts.back());
        mpz_set_si(n, 5);
        ref_mul(want.get(), n, q.get());
        C.E.mul(q.get(), n, q.get());
        EXPECT_TRUE(same(q.get(), want.get())) << sc.what;
        mpz_clear(n);
    }
}

// Points of F_7(i) on y^2 = x^3 + x + 3, all of them.
TEST(JacobianSmall, CurveOverTheQuadraticExtension) {
    mpz_t p, n;
    mpz_init_set_ui(p, 7);
    mpz_init(n);
    field fp, fi;
    field_init_fp(&fp, p);
    field_init_fi(&fi, &fp);
    curve E;
    {
        owned_element a(&fi), b(&fi);
        fi.set_si(a.get(), 1);
        fi.set_si(b.get(), 3);
        curve_init_cc_ab(&E, a.get(), b.get());
    }
    std::vector<fi_point> pts = fi_points(7, 1, 3);
    const long N = static_cast<long>(pts.size()) + 1;
    {
        owned_point q(&E), got(&E), want(&E);
        for (const fi_point &v : pts) {
            q->inf_flag = 0;
            put_fi(&q->x, v.x);
            put_fi(&q->y, v.y);
            for (long k = -N - 2; k <= N + 2; k++) {
                mpz_set_si(n, k);
                E.mul(got.get(), n, q.get());
                ref_mul(want.get(), n, q.get());
                ASSERT_TRUE(same(got.get(), want.get()))
                    << "x=" << v.x.u << "+" << v.x.v << "i n=" << k;
            }
        }
    }
    E.curve_clear(&E);
    field_clear(&fi);
    field_clear(&fp);
    mpz_clears(p, n, nullptr);
}

// The group slots on F_19's curve y^2 = x^3 + x + 6 (18 points, cyclic):
// pow_mpz, pp_pow, pow2, pow3 and multi_pow against the integer model.
TEST(JacobianSmall, GroupSlotsOnEveryPoint) {
    small_curve C(19, 1, 6);
    mpz_t order, cofac;
    mpz_init_set_ui(order, 18);
    mpz_init_set_ui(cofac, 1);
    field G;
    field_init_curve_group(&G, &C.E, order, cofac);
    std::vector<pt> pts = C.ref.points();
    {
        owned_element a(&G), b(&G), c(&G), x(&G);
        mpz_t n, m, l;
        mpz_inits(n, m, l, nullptr);
        element_pp pp;
        pp.field = &G;
        for (const pt &u : pts) {
            put(P(a.get()), u);
            testing::internal::CaptureStderr();
            G.pp_init(&pp, a.get());
            testing::internal::GetCapturedStderr();
            for (long k = -40; k <= 40; k++) {
                mpz_set_si(n, k);
                pt want = C.ref.mul(mod(k, 18), u);
                G.pow_mpz(x.get(), a.get(), n);
                ASSERT_EQ(get(P(x.get())), want) << "pow_mpz P=" << u << " n=" << k;
                G.pp_pow(x.get(), n, &pp);
                ASSERT_EQ(get(P(x.get())), want) << "pp_pow P=" << u << " n=" << k;
            }
            // Beyond the tables (5 bits of 18 give two 5-bit digits).
            mpz_set_ui(n, 1);
            mpz_mul_2exp(n, n, 40);
            mpz_add_ui(n, n, 7);
            G.pp_pow(x.get(), n, &pp);
            EXPECT_EQ(get(P(x.get())), C.ref.mul(mpz_fdiv_ui(n, 18), u));
            G.pp_clear(&pp);
            for (const pt &v : pts) {
                put(P(b.get()), v);
                put(P(c.get()), C.ref.add(u, v));
                for (long k : {0L, 1L, 5L, 17L, 18L, -7L}) {
                    for (long j : {0L, 2L, 9L, 19L, -1L}) {
                        mpz_set_si(n, k);
                        mpz_set_si(m, j);
                        mpz_set_si(l, k + j + 1);
                        pt two = C.ref.add(C.ref.mul(mod(k, 18), u), C.ref.mul(mod(j, 18), v));
                        element_pow2_mpz(x.get(), a.get(), n, b.get(), m);
                        ASSERT_EQ(get(P(x.get())), two) << u << " " << v << " " << k << " " << j;
                        pt three = C.ref.add(two, C.ref.mul(mod(k + j + 1, 18), C.ref.add(u, v)));
                        element_pow3_mpz(x.get(), a.get(), n, b.get(), m, c.get(), l);
                        ASSERT_EQ(get(P(x.get())), three) << u << " " << v << " " << k << " " << j;
                    }
                }
            }
        }
        // Results may alias the operands.
        put(P(a.get()), pts[3]);
        mpz_set_si(n, 7);
        G.pow_mpz(a.get(), a.get(), n);
        EXPECT_EQ(get(P(a.get())), C.ref.mul(7, pts[3]));
        mpz_clears(n, m, l, nullptr);
    }
    field_clear(&G);
    mpz_clears(order, cofac, nullptr);
}

// Random points and the edge scalars on the standard curves: jacobian
// against the affine reference, and order * P = O on the subgroup.
class JacobianStandard : public ::testing::TestWithParam<stdcurves::which> {};

TEST_P(JacobianStandard, EdgeAndRandomScalarsMatchAffine) {
    stdcurves::group g(GetParam());
    curve *E = &g.E;
    owned_point got(E), want(E);
    owned_element x(&g.G);
    mpz_t n, bound;
    mpz_inits(n, bound, nullptr);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 16);
    // The generator has the group's order.
    E->mul(got.get(), g.order, P(&g.gen));
    EXPECT_TRUE(got->inf_flag) << "order * G";
    mpz_mul_2exp(bound, g.order, 64);
    for (int i = 0; i < 3; i++) {
        owned_element e(&g.G);
        g.G.random(e.get());
        point *s = P(e.get());
        ASSERT_FALSE(s->inf_flag);
        std::vector<long> deltas = {-1, 0, 1};
        auto check = [&](const char *label) {
            E->mul(got.get(), n, s);
            ref_mul(want.get(), n, s);
            ASSERT_TRUE(same(got.get(), want.get())) << label << " n=" << mpz_get_str(nullptr, 16, n);
            g.G.pow_mpz(x.get(), e.get(), n);
            ASSERT_TRUE(same(P(x.get()), want.get())) << "pow_mpz " << label;
        };
        for (long k : {0L, 1L, 2L, -1L, -5L}) {
            mpz_set_si(n, k);
            check("small");
        }
        for (long d : deltas) {
            mpz_set(n, g.order);
            if (d < 0) mpz_sub_ui(n, n, 1);
            if (d > 0) mpz_add_ui(n, n, 1);
            check("order +- 1");
            mpz_neg(n, n);
            check("-(order +- 1)");
        }
        mpz_urandomm(n, rs, g.order);
        check("random below the order");
        mpz_urandomm(n, rs, bound);
        mpz_neg(n, n);
        check("random, negative, beyond the order");
    }
    gmp_randclear(rs);
    mpz_clears(n, bound, nullptr);
}

// pp_pow on the default tables of the generator against pow_mpz, with
// digits of every kind, the edge scalars, a negative one and one beyond the
// tables; pow2 and pow3 against sums of single multiplications.
TEST_P(JacobianStandard, FixedBaseAndShortSumsMatchPowMpz) {
    stdcurves::group g(GetParam());
    element_pp pp;
    pp.field = &g.G;
    testing::internal::CaptureStderr();
    g.G.pp_init(&pp, &g.gen);
    testing::internal::GetCapturedStderr();
    owned_element x(&g.G), want(&g.G);
    mpz_t n;
    mpz_init(n);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 4);
    std::vector<std::string> cases = {"0", "1", "31", "32", "33", "-7"};
    for (long d : {-1L, 0L, 1L}) {
        mpz_add_ui(n, g.order, 5);
        mpz_sub_ui(n, n, static_cast<unsigned long>(5 - d));
        char *c = mpz_get_str(nullptr, 10, n);
        cases.push_back(c);
        free(c);
    }
    for (const std::string &c : cases) {
        mpz_set_str(n, c.c_str(), 10);
        g.G.pp_pow(x.get(), n, &pp);
        g.G.pow_mpz(want.get(), &g.gen, n);
        ASSERT_EQ(g.G.cmp(x.get(), want.get()), 0) << "n=" << c;
    }
    for (int bits : {200, 255, 2000}) {
        mpz_urandomb(n, rs, static_cast<mp_bitcnt_t>(bits));
        g.G.pp_pow(x.get(), n, &pp);
        g.G.pow_mpz(want.get(), &g.gen, n);
        ASSERT_EQ(g.G.cmp(x.get(), want.get()), 0) << "bits=" << bits;
    }
    // pow2 and pow3 against single multiplications, with a negative and a
    // zero exponent and a base repeated.
    owned_element b(&g.G), c(&g.G), s(&g.G);
    g.G.random(b.get());
    g.G.set(c.get(), b.get());
    mpz_t m, l;
    mpz_inits(m, l, nullptr);
    for (int i = 0; i < 3; i++) {
        mpz_urandomb(n, rs, 256);
        mpz_urandomb(m, rs, 100);
        mpz_urandomb(l, rs, 300);
        if (i == 1) mpz_neg(m, m);
        if (i == 2) mpz_set_ui(n, 0);
        element_pow2_mpz(x.get(), &g.gen, n, b.get(), m);
        g.G.pow_mpz(want.get(), &g.gen, n);
        g.G.pow_mpz(s.get(), b.get(), m);
        g.G.mul(want.get(), want.get(), s.get());
        ASSERT_EQ(g.G.cmp(x.get(), want.get()), 0) << "pow2, case " << i;
        element_pow3_mpz(x.get(), &g.gen, n, b.get(), m, c.get(), l);
        g.G.pow_mpz(s.get(), c.get(), l);
        g.G.mul(want.get(), want.get(), s.get());
        ASSERT_EQ(g.G.cmp(x.get(), want.get()), 0) << "pow3, case " << i;
    }
    mpz_clears(m, l, nullptr);
    g.G.pp_clear(&pp);
    gmp_randclear(rs);
    mpz_clear(n);
}

// ---- The formulas of point_formulas.h, one by one ----

// The formulas' policy over the integers mod a small p, with either way to
// 2xy (Squares), so that every branch of the formulas runs on every pair
// of points of the small curves.
template <bool Squares>
struct mod_ops {
    using el = long;
    template <int n>
    using temps = pf::stack_temps<long, n>;
    static constexpr bool square_trick = Squares;
    long p;
    int kind;
    long a_, b_, b3_;

    int a_kind() const { return kind; }
    const long &a() const { return a_; }
    const long &b() const { return b_; }
    const long &b3() const { return b3_; }
    void mul(long &r, long x, long y) const { r = mod(x * y, p); }
    void sqr(long &r, long x) const { r = mod(x * x, p); }
    void add(long &r, long x, long y) const { r = mod(x + y, p); }
    void sub(long &r, long x, long y) const { r = mod(x - y, p); }
    void dbl(long &r, long x) const { r = mod(2 * x, p); }
    void neg(long &r, long x) const { r = mod(-x, p); }
    void set(long &r, long x) const { r = x; }
    void set_one(long &r) const { r = 1; }
    void set_zero(long &r) const { r = 0; }
    bool is_zero(long x) const { return x == 0; }
    uint64_t zero_mask(long x) const { return x == 0 ? ~uint64_t(0) : 0; }
    void select(long &r, long x, long y, uint64_t mask) const { r = mask ? y : x; }
};

struct long_point {
    long X, Y, Z;
};
struct long_affine {
    long x, y;
};

// (l^2 x, l^3 y, l) in Jacobian and (l x, l y, l) in projective
// coordinates; O as (l^2, l^3, 0) and (0, l, 0).
long_point to_jac(const pt &q, long l, long p) {
    if (q.inf) return {mod(l * l, p), mod(l * l % p * l, p), 0};
    return {mod(l * l % p * q.x, p), mod(l * l % p * l % p * q.y, p), l};
}
long_point to_proj(const pt &q, long l, long p) {
    if (q.inf) return {0, l, 0};
    return {mod(l * q.x, p), mod(l * q.y, p), l};
}
pt from_jac(const long_point &q, long p) {
    if (q.Z == 0) return pt{};
    const long zi = inv_mod(q.Z, p), zi2 = zi * zi % p;
    return affine(q.X * zi2 % p, q.Y * zi2 % p * zi % p);
}
// O must come as (0 : Y : 0) with Y != 0: (0 : 0 : 0) is no point.
::testing::AssertionResult proj_is(const long_point &q, const pt &want, long p) {
    if (q.Z == 0) {
        if (q.X != 0 || q.Y == 0) return ::testing::AssertionFailure() << "not a form of O";
        if (!want.inf) return ::testing::AssertionFailure() << "O, want " << want;
        return ::testing::AssertionSuccess();
    }
    const long zi = inv_mod(q.Z, p);
    const pt got = affine(q.X * zi % p, q.Y * zi % p);
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << ", want " << want;
}

template <bool Squares>
void every_pair(const small_case &sc) {
    const int_curve ref{sc.p, sc.a, sc.b};
    const long p = sc.p;
    const int kind = sc.a == 0 ? JAC_A_ZERO : mod(sc.a + 3, p) == 0 ? JAC_A_MINUS3 : JAC_A_GENERAL;
    const mod_ops<Squares> f{p, kind, sc.a, sc.b, mod(3 * sc.b, p)};
    const std::vector<pt> pts = ref.points();
    // The complete formulas hold where no point has order 2.
    bool odd = true;
    for (const pt &q : pts) odd = odd && (q.inf || q.y != 0);
    for (const pt &P : pts)
        for (const pt &Q : pts) {
            const pt sum = ref.add(P, Q), twice = ref.add(P, P);
            for (long l : {1L, 2L, p - 1, 5L}) {
                long_point Pj = to_jac(P, l, p), Qj = to_jac(Q, mod(l + 1, p) ? mod(l + 1, p) : 1, p), R;
                pf::jac_add_var(f, R, Pj, Qj);
                ASSERT_EQ(from_jac(R, p), sum) << sc.what << ": " << P << " + " << Q << " l=" << l;
                if (!Q.inf) {
                    pf::jac_add_affine_var(f, R, Pj, long_affine{Q.x, Q.y});
                    ASSERT_EQ(from_jac(R, p), sum) << sc.what << ": mixed " << P << " + " << Q;
                    if (!sum.inf) ASSERT_TRUE(pf::jac_equal_affine_var(f, R, long_affine{sum.x, sum.y}));
                }
                R = Pj;  // the result in place of an operand
                pf::jac_add_var(f, R, R, Qj);
                ASSERT_EQ(from_jac(R, p), sum) << sc.what << ": in place " << P << " + " << Q;
                R = Pj;
                pf::jac_dbl_var(f, R, R);
                ASSERT_EQ(from_jac(R, p), twice) << sc.what << ": 2 * " << P;
                if (!odd) continue;
                long_point Pp = to_proj(P, l, p), Qp = to_proj(Q, mod(l + 3, p) ? mod(l + 3, p) : 1, p), S;
                pf::proj_add(f, S, Pp, Qp);
                ASSERT_TRUE(proj_is(S, sum, p)) << sc.what << ": complete " << P << " + " << Q;
                if (!Q.inf) {
                    pf::proj_add_affine(f, S, Pp, to_proj(Q, 1, p));
                    ASSERT_TRUE(proj_is(S, sum, p)) << sc.what << ": complete mixed " << P << " + " << Q;
                }
                S = Pp;
                pf::proj_dbl(f, S, S);
                ASSERT_TRUE(proj_is(S, twice, p)) << sc.what << ": complete 2 * " << P;
            }
        }
}

// Every pair of points of the small curves, O and the points of order 2
// included, through every formula, against the integer group law.
TEST(PointFormulas, EveryPairOfTheSmallCurves) {
    for (const small_case &sc : small_curves) {
        every_pair<false>(sc);
        every_pair<true>(sc);
    }
}

// The limb policy on a named curve's coordinates, the Jacobian formulas
// (variable time) and the complete ones against each other and against the
// curve's affine add and dbl slots, on the edge cases and on points of
// order 3 and 11 of BLS12-381's E(F_p).
template <int N>
void limb_edge_cases(stdcurves::which w, bool small_orders) {
    using K = limbfield::ct_fp<N>;
    using el = typename K::el;
    struct jpt {
        el X, Y, Z;
    };
    struct apt {
        el x, y;
    };
    stdcurves::group g(w);
    curve *E = &g.E;
    mont_fp_ct_constants mk;
    ASSERT_TRUE(mont_fp_ct_constants_of(E->field, &mk));
    ASSERT_EQ(mk.limb_count, N);
    const K k(mk);
    pf::limb_ops<K> f(k);
    cc_curve_data *cd = static_cast<cc_curve_data *>(E->data);
    f.kind = jac_a_kind(E);
    k.from_element(f.a_, &cd->a);
    k.from_element(f.b_, &cd->b);
    k.add(f.b3_, f.b_, f.b_);
    k.add(f.b3_, f.b3_, f.b_);

    owned_point P(E), Q(E), O(E), T(E), T2(E), T11(E), nP(E), nT(E), want(E), got(E);
    E->random(P.get());
    E->random(Q.get());
    O->inf_flag = 1;
    E->neg(nP.get(), P.get());
    if (small_orders) {
        // r P has an order dividing h = 3 * 11^2 * ..., and E(F_p) holds
        // Z/3 and an 11-part killed by 11: (h / 3) r P has order 3 or is O,
        // (h / 121) r P order 11 or is O.
        mpz_t m;
        mpz_init(m);
        do {
            E->random(T.get());
            E->mul(T.get(), g.order, T.get());
            mpz_divexact_ui(m, g.cofac, 3);
            E->mul(T.get(), m, T.get());
        } while (T->inf_flag);
        do {
            E->random(T11.get());
            E->mul(T11.get(), g.order, T11.get());
            mpz_divexact_ui(m, g.cofac, 121);
            E->mul(T11.get(), m, T11.get());
        } while (T11->inf_flag);
        mpz_set_ui(m, 11);
        E->mul(want.get(), m, T11.get());
        ASSERT_TRUE(want->inf_flag) << "U has order 11";
        mpz_clear(m);
        E->dbl(T2.get(), T.get());
        E->neg(nT.get(), T.get());
    }
    // A Jacobian form scaled by z and a projective one scaled by z.
    el z, z2, z3;
    {
        owned_element e(E->field);
        E->field->set_si(e.get(), 7);
        k.from_element(z, e.get());
    }
    k.sqr(z2, z);
    k.mul(z3, z2, z);
    auto jac = [&](point *q) {
        jpt r;
        if (q->inf_flag) {
            pf::jac_set_inf(f, r);
            return r;
        }
        k.from_element(r.X, &q->x);
        k.from_element(r.Y, &q->y);
        k.mul(r.X, r.X, z2);
        k.mul(r.Y, r.Y, z3);
        r.Z = z;
        return r;
    };
    auto proj = [&](point *q, bool scaled) {
        jpt r;
        if (q->inf_flag) {
            pf::proj_set_inf(f, r);
            return r;
        }
        k.from_element(r.X, &q->x);
        k.from_element(r.Y, &q->y);
        f.set_one(r.Z);
        if (scaled) {
            k.mul(r.X, r.X, z);
            k.mul(r.Y, r.Y, z);
            r.Z = z;
        }
        return r;
    };
    // r = the affine form of a Jacobian (or projective) point.
    auto out = [&](point *r, const jpt &q, bool projective) {
        if (f.is_zero(q.Z)) {
            r->inf_flag = 1;
            return;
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
    };
    struct edge {
        const char *what;
        point *a, *b;
    };
    std::vector<edge> cases = {
        {"P + Q", P.get(), Q.get()}, {"P + P", P.get(), P.get()},   {"P + (-P)", P.get(), nP.get()},
        {"O + P", O.get(), P.get()}, {"P + O", P.get(), O.get()},   {"O + O", O.get(), O.get()},
    };
    if (small_orders) {
        cases.push_back({"T + T, T of order 3", T.get(), T.get()});
        cases.push_back({"T + 2T = O", T.get(), T2.get()});
        cases.push_back({"T + (-T)", T.get(), nT.get()});
        cases.push_back({"P + T", P.get(), T.get()});
        cases.push_back({"U + U, U of order 11", T11.get(), T11.get()});
        cases.push_back({"U + T", T11.get(), T.get()});
    }
    for (const edge &c : cases) {
        SCOPED_TRACE(std::string(stdcurves::name_of(w)) + ": " + c.what);
        E->add(want.get(), c.a, c.b);
        jpt R;
        pf::jac_add_var(f, R, jac(c.a), jac(c.b));
        out(got.get(), R, false);
        EXPECT_TRUE(same(got.get(), want.get())) << "Jacobian";
        jpt D;
        pf::jac_dbl(f, D, jac(c.a));
        pf::jac_add(f, R, jac(c.a), jac(c.b), D);
        out(got.get(), R, false);
        EXPECT_TRUE(same(got.get(), want.get())) << "Jacobian, branch-free";
        if (!c.b->inf_flag) {
            apt q;
            k.from_element(q.x, &c.b->x);
            k.from_element(q.y, &c.b->y);
            pf::jac_add_affine_var(f, R, jac(c.a), q);
            out(got.get(), R, false);
            EXPECT_TRUE(same(got.get(), want.get())) << "mixed";
            pf::proj_add_affine(f, R, proj(c.a, true), proj(c.b, false));
            out(got.get(), R, true);
            EXPECT_TRUE(same(got.get(), want.get())) << "complete mixed";
        }
        pf::proj_add(f, R, proj(c.a, true), proj(c.b, true));
        out(got.get(), R, true);
        EXPECT_TRUE(same(got.get(), want.get())) << "complete";
        if (f.is_zero(R.Z)) EXPECT_FALSE(f.is_zero(R.Y)) << "O as (0 : 0 : 0)";
        // Doublings of the first operand.
        E->dbl(want.get(), c.a);
        pf::jac_dbl_var(f, R, jac(c.a));
        out(got.get(), R, false);
        EXPECT_TRUE(same(got.get(), want.get())) << "Jacobian doubling";
        pf::jac_dbl(f, R, jac(c.a));
        out(got.get(), R, false);
        EXPECT_TRUE(same(got.get(), want.get())) << "Jacobian doubling, branch-free";
        pf::proj_dbl(f, R, proj(c.a, true));
        out(got.get(), R, true);
        EXPECT_TRUE(same(got.get(), want.get())) << "complete doubling";
        if (f.is_zero(R.Z)) EXPECT_FALSE(f.is_zero(R.Y)) << "O as (0 : 0 : 0)";
    }
}

TEST(PointFormulas, LimbFormsOnTheEdgeCases) {
    limb_edge_cases<6>(stdcurves::BLS12_381_G1, true);  // a = 0
    limb_edge_cases<4>(stdcurves::P256, false);         // a = -3
    limb_edge_cases<4>(stdcurves::SECP256K1, false);    // a = 0
}

// Points of the whole curve E(F_p) of BLS12-381, outside G1: r * P has an
// order dividing the cofactor, whose factors 3 and 11 give small orders.
TEST(JacobianStandard, PointsOfSmallOrderWithACofactor) {
    stdcurves::group g(stdcurves::BLS12_381_G1);
    curve *E = &g.E;
    owned_point s(E), q(E), got(E), want(E);
    mpz_t n, m;
    mpz_inits(n, m, nullptr);
    E->random(s.get());
    E->mul(q.get(), g.order, s.get());  // order divides h
    ASSERT_FALSE(q->inf_flag);
    E->mul(got.get(), g.cofac, q.get());
    EXPECT_TRUE(got->inf_flag) << "h * (r * P)";
    // h / 3 and h / 11 leave points of order 3 and 11 (or O).
    for (unsigned long f : {3UL, 11UL, 121UL}) {
        mpz_divexact_ui(m, g.cofac, f);
        owned_point t(E);
        E->mul(t.get(), m, q.get());
        for (long k = -2 * static_cast<long>(f) - 1; k <= 2 * static_cast<long>(f) + 1; k++) {
            mpz_set_si(n, k);
            E->mul(got.get(), n, t.get());
            ref_mul(want.get(), n, t.get());
            ASSERT_TRUE(same(got.get(), want.get())) << "order " << f << " n=" << k;
        }
        mpz_set_ui(n, f);
        E->mul(got.get(), n, t.get());
        EXPECT_TRUE(got->inf_flag) << f;
    }
    // Multiples of the order on a point outside the subgroup.
    for (long k : {1L, 2L, -3L}) {
        mpz_mul_si(m, g.order, k);
        E->mul(got.get(), m, s.get());
        ref_mul(want.get(), m, s.get());
        ASSERT_TRUE(same(got.get(), want.get())) << k;
    }
    mpz_clears(n, m, nullptr);
}

// Random curves with a general a over the Montgomery field and over
// F_p(sqrt d) built on it (the limb path), against the affine reference.
TEST(JacobianStandard, GeneralCoefficientOnMontgomeryCoordinates) {
    mpz_t p, n;
    mpz_init_set_str(p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", 16);
    mpz_init(n);
    field F, Fq;
    field_init_mont_fp(&F, p);
    set_small_nqr(&F);
    field_init_quadratic(&Fq, &F);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 21);
    for (field *cf : {&F, &Fq}) {
        curve E;
        {
            owned_element a(cf), b(cf);
            cf->random(a.get());
            cf->random(b.get());
            curve_init_cc_ab(&E, a.get(), b.get());
        }
        {
            owned_point q(&E), got(&E), want(&E);
            for (int i = 0; i < 3; i++) {
                E.random(q.get());
                for (int bits : {1, 5, 64, 256, 300}) {
                    mpz_urandomb(n, rs, static_cast<mp_bitcnt_t>(bits));
                    if (i == 1) mpz_neg(n, n);
                    E.mul(got.get(), n, q.get());
                    ref_mul(want.get(), n, q.get());
                    ASSERT_TRUE(same(got.get(), want.get())) << (cf == &F ? "F_p" : "F_p(sqrt d)") << " bits=" << bits;
                }
            }
        }
        E.curve_clear(&E);
    }
    gmp_randclear(rs);
    field_clear(&Fq);
    field_clear(&F);
    mpz_clears(p, n, nullptr);
}

// Known multiples of the BLS12-381 generators (uncompressed encodings: the
// top three bits of the first byte are flags, 0x40 marks O; G2 writes the
// coefficient of i first).
TEST(JacobianStandard, KnownMultiplesOfTheBls12_381Generators) {
    std::ifstream in(VEK_TEST_DATA "/pairing-curves/bls12_381_bn254.json");
    nlohmann::json data = nlohmann::json::parse(in);
    for (stdcurves::which w : {stdcurves::BLS12_381_G1, stdcurves::BLS12_381_G2}) {
        stdcurves::group g(w);
        owned_element x(&g.G);
        mpz_t k;
        mpz_init(k);
        int checked = 0;
        for (const auto &row : data["bls12_381"]["multiples"]) {
            std::string hex = row[w == stdcurves::BLS12_381_G1 ? "G1u" : "G2u"];
            mpz_set_str(k, row["k"].get<std::string>().c_str(), 16);
            g.G.pow_mpz(x.get(), &g.gen, k);
            unsigned flags = static_cast<unsigned>(std::stoul(hex.substr(0, 2), nullptr, 16));
            point *r = P(x.get());
            if (flags & 0x40) {
                EXPECT_TRUE(r->inf_flag) << hex;
                continue;
            }
            hex[0] = "0123456789abcdef"[(flags & 0x1f) >> 4];
            size_t part = hex.size() / (g.extension ? 4 : 2);
            auto piece = [&](int i) { return hex.substr(i * part, part); };
            owned_point want(&g.E);
            want->inf_flag = 0;
            if (g.extension) {
                g.set(&want->x, piece(1).c_str(), piece(0).c_str());
                g.set(&want->y, piece(3).c_str(), piece(2).c_str());
            } else {
                g.set(&want->x, piece(0).c_str(), "0");
                g.set(&want->y, piece(1).c_str(), "0");
            }
            EXPECT_TRUE(same(r, want.get())) << stdcurves::name_of(w) << " k=" << row["k"];
            checked++;
        }
        EXPECT_GE(checked, 2);
        mpz_clear(k);
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, JacobianStandard,
                         ::testing::ValuesIn(stdcurves::every_curve),
                         [](const auto &info) { return stdcurves::test_name_of(info.param); });

}  // namespace

// Clears a field at the end of a scope, after the elements declared later.
struct field_guard {
    field *f;
    ~field_guard() { field_clear(f); }
};

// The endomorphism split of secp256k1: k1 + k2 lambda = k mod n with both
// halves near sqrt(n), for scalars at the edges (0, 1, n - 1, n, n + 1,
// lambda itself, negative ones, far beyond n) and random ones.
TEST(JacobianGlv, Secp256k1SplitIsShortAndExact) {
    mpz_t n, lambda, beta, k, k1, k2, t, half;
    mpz_inits(n, lambda, beta, k, k1, k2, t, half, nullptr);
    mpz_set_str(n, "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", 16);
    mpz_set_str(lambda, "5363ad4cc05c30e0a5261c028812645a122e22ea20816678df02967c1b23bd72", 16);
    mpz_set_str(beta, "7ae96a2b657c07106e64479eac3434e99cf0497512f58995c1396c28719501ee", 16);
    jac_endo g;
    jac_endo_init_glv(&g, n, lambda, beta);
    // Both basis vectors on the lattice.
    for (int j = 0; j < 2; j++) {
        mpz_set(t, g.b[j][0]);
        mpz_addmul(t, g.b[j][1], lambda);
        EXPECT_EQ(mpz_divisible_p(t, n), 1);
    }
    mpz_set_ui(half, 1);
    mpz_mul_2exp(half, half, 129);
    std::vector<std::string> cases = {"0", "1", "2", "-1", "-2"};
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 7);
    for (int i = 0; i < 40 + static_cast<int>(cases.size()) + 8; i++) {
        const int c = static_cast<int>(cases.size());
        if (i < c) {
            mpz_set_str(k, cases[static_cast<size_t>(i)].c_str(), 10);
        } else if (i < c + 8) {
            // n - 1, n, n + 1, lambda, and their negatives.
            const int j = i - c;
            if (j % 4 == 3) {
                mpz_set(k, lambda);
            } else {
                mpz_set(k, n);
                mpz_add_ui(k, k, static_cast<unsigned long>(j % 4));
                mpz_sub_ui(k, k, 1);
            }
            if (j >= 4) mpz_neg(k, k);
        } else {
            mpz_urandomb(k, rs, 300);
            if (i % 2) mpz_neg(k, k);
        }
        mpz_t parts[2];
        mpz_inits(parts[0], parts[1], nullptr);
        jac_endo_split(parts, k, &g);
        mpz_set(k1, parts[0]);
        mpz_set(k2, parts[1]);
        mpz_clears(parts[0], parts[1], nullptr);
        mpz_set(t, k1);
        mpz_addmul(t, k2, lambda);
        mpz_sub(t, t, k);
        EXPECT_EQ(mpz_divisible_p(t, n), 1) << "k = " << mpz_get_str(nullptr, 10, k);
        mpz_abs(t, k1);
        EXPECT_LT(mpz_cmp(t, half), 0) << "k1 of " << mpz_get_str(nullptr, 10, k);
        mpz_abs(t, k2);
        EXPECT_LT(mpz_cmp(t, half), 0) << "k2 of " << mpz_get_str(nullptr, 10, k);
    }
    gmp_randclear(rs);
    jac_endo_clear(&g);
    mpz_clears(n, lambda, beta, k, k1, k2, t, half, nullptr);
}

// The named group's pow_mpz (through the endomorphism) against the curve's
// own multiplication, which does not use it; lambda * G = (beta Gx, Gy)
// pins the pair of constants.
TEST(JacobianGlv, Secp256k1PowMpzMatchesPlainMultiplication) {
    field G;
    curve_group_init_secp256k1(&G);
    field_guard guard{&G};
    curve_group_data *d = static_cast<curve_group_data *>(G.data);
    curve *E = d->curve;
    owned_element x(&G), e(&G);
    owned_point want(E);
    mpz_t k, bound;
    mpz_inits(k, bound, nullptr);
    mpz_mul_2exp(bound, G.order, 70);
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 11);
    for (int round = 0; round < 4; round++) {
        if (round == 0)
            ASSERT_EQ(curve_group_generator(e.get()), 1);
        else
            G.random(e.get());
        point *s = P(e.get());
        auto check = [&](const char *label) {
            G.pow_mpz(x.get(), e.get(), k);
            E->mul(want.get(), k, s);
            ASSERT_TRUE(same(P(x.get()), want.get())) << label << " k=" << mpz_get_str(nullptr, 16, k);
        };
        for (long v : {0L, 1L, 2L, 3L, -1L, -7L}) {
            mpz_set_si(k, v);
            check("small");
        }
        for (long delta : {-1L, 0L, 1L}) {
            mpz_set(k, G.order);
            if (delta < 0) mpz_sub_ui(k, k, 1);
            if (delta > 0) mpz_add_ui(k, k, 1);
            check("order + delta");
            mpz_neg(k, k);
            check("-(order + delta)");
        }
        mpz_set_str(k, "5363ad4cc05c30e0a5261c028812645a122e22ea20816678df02967c1b23bd72", 16);
        check("lambda");
        if (round == 0) {
            // lambda * G against (beta Gx, Gy).
            owned_element b(E->field);
            mpz_t z;
            mpz_init_set_str(z, "7ae96a2b657c07106e64479eac3434e99cf0497512f58995c1396c28719501ee", 16);
            E->field->set_mpz(b.get(), z);
            E->field->mul(b.get(), b.get(), &s->x);
            EXPECT_EQ(E->field->cmp(b.get(), &P(x.get())->x), 0);
            EXPECT_EQ(E->field->cmp(&s->y, &P(x.get())->y), 0);
            mpz_clear(z);
        }
        for (int j = 0; j < 6; j++) {
            mpz_urandomm(k, rs, j < 3 ? G.order : bound);
            if (j % 2) mpz_neg(k, k);
            check("random");
        }
    }
    // O times anything is O, and r may be the point itself.
    G.set0(e.get());
    mpz_set_ui(k, 12345);
    G.pow_mpz(x.get(), e.get(), k);
    EXPECT_TRUE(P(x.get())->inf_flag);
    G.random(e.get());
    mpz_urandomm(k, rs, G.order);
    E->mul(want.get(), k, P(e.get()));
    G.pow_mpz(e.get(), e.get(), k);
    EXPECT_TRUE(same(P(e.get()), want.get()));
    gmp_randclear(rs);
    mpz_clears(k, bound, nullptr);
}

// pp_pow on the standard generators of the named groups (their own signed
// 8-bit tables) against pow_mpz, with digits at the carry boundaries
// (128, 129, 255, 256), the edges of the order, negative scalars and ones
// far beyond the order; a pp of another point keeps the default tables.
TEST(JacobianGenerator, NamedGroupsPpPowMatchesPowMpz) {
    for (int which = 0; which < 2; which++) {
        field G;
        if (which == 0)
            curve_group_init_p256(&G);
        else
            curve_group_init_secp256k1(&G);
        field_guard guard{&G};
        owned_element g(&G), other(&G), x(&G), want(&G);
        ASSERT_EQ(curve_group_generator(g.get()), 1);
        G.random(other.get());
        element_pp pp, pq;
        pp.field = &G;
        pq.field = &G;
        G.pp_init(&pp, g.get());
        G.pp_init(&pq, other.get());
        mpz_t k, t;
        mpz_inits(k, t, nullptr);
        gmp_randstate_t rs;
        gmp_randinit_default(rs);
        gmp_randseed_ui(rs, 5);
        std::vector<std::string> cases = {"0", "1", "2", "-1", "-3", "128", "129", "255", "256",
                                          "32768", "-32769"};
        auto check = [&](const char *label) {
            G.pp_pow(x.get(), k, &pp);
            G.pow_mpz(want.get(), g.get(), k);
            ASSERT_TRUE(same(P(x.get()), P(want.get()))) << label << " k=" << mpz_get_str(nullptr, 16, k);
            G.pp_pow(x.get(), k, &pq);
            G.pow_mpz(want.get(), other.get(), k);
            ASSERT_TRUE(same(P(x.get()), P(want.get()))) << "other base, " << label;
        };
        for (const std::string &c : cases) {
            mpz_set_str(k, c.c_str(), 10);
            check("small");
        }
        for (long d : {-1L, 0L, 1L}) {
            mpz_set(k, G.order);
            if (d < 0) mpz_sub_ui(k, k, 1);
            if (d > 0) mpz_add_ui(k, k, 1);
            check("order + d");
            mpz_neg(k, k);
            check("-(order + d)");
        }
        // Every window's digit at 128 (carry-free) and at 0x80 + 1 (carry).
        mpz_set_ui(k, 0);
        for (int w = 0; w < 32; w++) {
            mpz_set_ui(t, w % 2 ? 0x81 : 0x80);
            mpz_mul_2exp(t, t, 8 * static_cast<unsigned>(w));
            mpz_add(k, k, t);
        }
        mpz_mod(k, k, G.order);
        check("alternating top digits");
        for (int j = 0; j < 8; j++) {
            mpz_urandomb(k, rs, j < 4 ? 256 : 400);
            if (j % 2) mpz_neg(k, k);
            check("random");
        }
        gmp_randclear(rs);
        mpz_clears(k, t, nullptr);
        G.pp_clear(&pp);
        G.pp_clear(&pq);
    }
}
