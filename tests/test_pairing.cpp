// Pairings: the general reduced Tate pairing against the demonstration's
// values and against the demonstration's Miller loop for every auxiliary
// point of a tiny curve; the fast supersingular pairing against the general
// one, exhaustively on small fields and at 512 bits; bilinearity and its
// relatives at three sizes; the parameter generator; bad input; and the
// short-signature example's accept and reject paths.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "holders.h"
#include "miller.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/pairing.h"
#include "vek/random.h"

namespace {

using namespace vek;
using namespace vek_testing;

// --- Small RAII holders, so that a failing assertion leaks nothing. ---

std::string str(element *e) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *s = open_memstream(&buf, &len);
    e->field->out_str(s, 10, e);
    std::fclose(s);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

std::string str(point *p) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *s = open_memstream(&buf, &len);
    point_out_str(s, 10, p);
    std::fclose(s);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

std::string dec(mpz_t z) {
    char *s = mpz_get_str(nullptr, 10, z);
    std::string out(s);
    std::free(s);
    return out;
}

long value(element *e) {
    Z z;
    e->field->to_mpz(z.z, e);
    return mpz_get_si(z.z);
}

void set_point(point *p, long x, long y) {
    field *f = p->curve->field;
    f->set_si(&p->x, x);
    f->set_si(&p->y, y);
    p->inf_flag = 0;
}

// y^2 = x^3 + a*x + b over F_p (p < 2^63), with the same curve over F_p(i).
struct SmallCurve {
    Z p;
    field F, K;
    curve E, E2;
    SmallCurve(long prime, long a, long b) : p(prime) {
        field_init_fp(&F, p.z);
        Elt ea(&F), eb(&F);
        F.set_si(&ea.e, a);
        F.set_si(&eb.e, b);
        curve_init_cc_ab(&E, &ea.e, &eb.e);
        field_init_fi(&K, &F);
        cc_init_map_curve(&E2, &E, &K, element_field_to_fi);
    }
    ~SmallCurve() {
        E2.curve_clear(&E2);
        E.curve_clear(&E);
        field_clear(&K);
        field_clear(&F);
    }
    // Every finite point over F_p, by brute force.
    std::vector<std::pair<long, long>> points(long a, long b) const {
        long q = mpz_get_si(p.z);
        std::vector<std::pair<long, long>> out;
        for (long x = 0; x < q; x++)
            for (long y = 0; y < q; y++)
                if ((y * y - ((x * x % q) * x + a * x + b)) % q == 0) out.push_back({x, y});
        return out;
    }
};

// --- The general pairing reproduces the demonstration. ---

// y^2 = x^3 + x + 6 over F_19, R = (0, 5) of order 18.
TEST(TatePairing, DemonstrationValuesOverF19) {
    SmallCurve c(19, 1, 6);
    Pt R(&c.E), P(&c.E), Q(&c.E);
    Elt res(&c.F);
    set_point(&R.p, 0, 5);
    struct Row {
        long p_multiple, order;
        std::vector<long> values;  // for Q = 1, 2, ... times the step point
        bool step_is_R;
    };
    const Row rows[] = {
        {6, 3, {11, 7, 1}, true},                      // e_3(P, jR), P = 6R
        {2, 9, {4, 16, 7, 9, 17, 11, 6, 5, 1}, false},  // e_9(P, kP), P = 2R
    };
    for (const Row &row : rows) {
        Z m(row.p_multiple), r(row.order);
        c.E.mul(&P.p, m.z, &R.p);
        for (size_t j = 1; j <= row.values.size(); j++) {
            Z k(static_cast<long>(j));
            c.E.mul(&Q.p, k.z, row.step_is_R ? &R.p : &P.p);
            tate_pairing(&res.e, &P.p, &Q.p, r.z);
            EXPECT_EQ(value(&res.e), row.values[j - 1])
                << "e_" << row.order << "(P, Q) with P = " << str(&P.p) << ", Q = " << str(&Q.p);
        }
    }
}

// The same curve over F_19(i), order 18 at P = (0, 5): the demonstration's
// nine values twice.
TEST(TatePairing, DemonstrationValuesOverF19i) {
    SmallCurve c(19, 1, 6);
    Pt P(&c.E2), Q(&c.E2);
    Elt res(&c.K);
    Pt R(&c.E);
    set_point(&R.p, 0, 5);
    point_map(&P.p, element_field_to_fi, &R.p);
    const long expected[] = {17, 4, 11, 16, 6, 7, 5, 9, 1};
    Z r(18);
    for (long m = 1; m <= 18; m++) {
        Z k(m);
        c.E2.mul(&Q.p, k.z, &P.p);
        tate_pairing(&res.e, &P.p, &Q.p, r.z);
        EXPECT_EQ(str(&res.e), "[" + std::to_string(expected[(m - 1) % 9]) + " 0]")
            << "e_18(P, " << m << "P)";
    }
}

// For every Q of the 18-point curve and every auxiliary S at which the
// demonstration's Miller loop is defined (no line vanishes at Q + S or S:
// the loop then gives a nonzero value, and 0 otherwise, as inverting zero
// gives zero here), that loop at D_Q = (Q + S) - (S) gives tate_pairing's
// value: the value does not depend on S.
TEST(TatePairing, AgreesWithTheDemonstrationLoopForEveryAuxiliaryPoint) {
    SmallCurve c(19, 1, 6);
    auto pts = c.points(1, 6);
    ASSERT_EQ(pts.size(), 17u);
    Pt R(&c.E), P(&c.E), Q(&c.E), S(&c.E), N(&c.E);
    Elt res(&c.F), ref(&c.F);
    set_point(&R.p, 0, 5);
    const long orders[] = {3, 9};
    for (long order : orders) {
        Z m(18 / order), r(order), e(18 / order);
        c.E.mul(&P.p, m.z, &R.p);
        for (auto [qx, qy] : pts) {
            set_point(&Q.p, qx, qy);
            tate_pairing(&res.e, &P.p, &Q.p, r.z);
            int defined = 0;
            for (auto [sx, sy] : pts) {
                set_point(&S.p, sx, sy);
                c.E.add(&N.p, &Q.p, &S.p);
                if (N.p.inf_flag) continue;
                miller(&ref.e, &P.p, &N.p.x, &N.p.y, &S.p.x, &S.p.y, static_cast<int>(order));
                if (c.F.is0(&ref.e)) continue;
                c.F.pow_mpz(&ref.e, &ref.e, e.z);
                EXPECT_EQ(value(&res.e), value(&ref.e))
                    << "order " << order << ", Q = " << str(&Q.p) << ", S = " << str(&S.p);
                defined++;
            }
            EXPECT_GT(defined, 0) << "Q = " << str(&Q.p);
        }
    }
}

// With r = 18 = |E(F_19)|, which divides 19 - 1: every multiple aR as the
// first argument (so P of order dividing r, and running points that reach
// O or a point of order 2 inside the loop) against every Q.
TEST(TatePairing, BilinearAndNondegenerateOnTheWholeGroup) {
    SmallCurve c(19, 1, 6);
    Pt R(&c.E), P(&c.E), Q(&c.E), Q2(&c.E), Sum(&c.E);
    Elt base(&c.F), got(&c.F), want(&c.F), other(&c.F);
    set_point(&R.p, 0, 5);
    Z r(18);
    // e(R, R) is a primitive 18th root of unity.
    tate_pairing(&base.e, &R.p, &R.p, r.z);
    for (long d : {1, 2, 3, 6, 9}) {
        Z k(d);
        c.F.pow_mpz(&got.e, &base.e, k.z);
        EXPECT_FALSE(c.F.is1(&got.e)) << "e(R, R)^" << d;
    }
    for (long a = 0; a < 18; a++) {
        Z ka(a);
        c.E.mul(&P.p, ka.z, &R.p);
        for (long b = 0; b < 18; b++) {
            Z kb(b), ab(a * b);
            c.E.mul(&Q.p, kb.z, &R.p);
            tate_pairing(&got.e, &P.p, &Q.p, r.z);
            c.F.pow_mpz(&want.e, &base.e, ab.z);
            EXPECT_EQ(value(&got.e), value(&want.e)) << "e(" << a << "R, " << b << "R)";
        }
    }
    // Additivity in the second argument, for every pair.
    for (long b1 = 0; b1 < 18; b1++) {
        for (long b2 = 0; b2 < 18; b2++) {
            Z k1(b1), k2(b2);
            c.E.mul(&Q.p, k1.z, &R.p);
            c.E.mul(&Q2.p, k2.z, &R.p);
            c.E.add(&Sum.p, &Q.p, &Q2.p);
            tate_pairing(&got.e, &R.p, &Sum.p, r.z);
            tate_pairing(&want.e, &R.p, &Q.p, r.z);
            tate_pairing(&other.e, &R.p, &Q2.p, r.z);
            c.F.mul(&want.e, &want.e, &other.e);
            EXPECT_EQ(value(&got.e), value(&want.e)) << "Q1 = " << b1 << "R, Q2 = " << b2 << "R";
        }
    }
}

// --- The fast supersingular pairing. ---

// res = tate_pairing of P and phi(Q) on the curve over F_q(i).
void reference_pairing(element *res, curve *E2, point *P, point *Q, mpz_t r) {
    Pt P2(E2), Q2(E2);
    point_map(&P2.p, element_field_to_fi, P);
    distortion_map(&Q2.p, Q);
    tate_pairing(res, &P2.p, &Q2.p, r);
}

TEST(SupersingularPairing, DistortionMap) {
    SmallCurve c(19, 1, 0);
    Pt P(&c.E), D(&c.E2), O(&c.E);
    Elt lhs(&c.K), rhs(&c.K);
    for (auto [x, y] : c.points(1, 0)) {
        set_point(&P.p, x, y);
        distortion_map(&D.p, &P.p);
        ASSERT_FALSE(D.p.inf_flag);
        auto *dx = static_cast<fq_element_data *>(D.p.x.data);
        auto *dy = static_cast<fq_element_data *>(D.p.y.data);
        EXPECT_EQ(value(&dx->x), (19 - x) % 19);
        EXPECT_EQ(value(&dx->y), 0);
        EXPECT_EQ(value(&dy->x), 0);
        EXPECT_EQ(value(&dy->y), y);
        // phi(P) lies on the curve over F_19(i).
        c.K.square(&lhs.e, &D.p.y);
        c.K.square(&rhs.e, &D.p.x);
        c.K.mul(&rhs.e, &rhs.e, &D.p.x);
        c.K.add(&rhs.e, &rhs.e, &D.p.x);
        EXPECT_EQ(c.K.cmp(&lhs.e, &rhs.e), 0) << "phi(" << x << ", " << y << ")";
    }
    distortion_map(&D.p, &O.p);
    EXPECT_TRUE(D.p.inf_flag);
}

// y^2 = x^3 + x over F_19, F_23 and F_83 (q + 1 points, a cyclic group):
// for every r | q + 1 in the table, every P with rP = O and every Q. Even
// r, and P of an order below r, lead the running point through O, through
// -P and (for r = 21 and P of order 3, at 4P = P) through P itself.
TEST(SupersingularPairing, EqualsTheGeneralPairingOnSmallFieldsExhaustively) {
    struct Case {
        long q;
        std::vector<long> rs;
    };
    const Case cases[] = {{19, {5, 4, 20, 2}}, {23, {3, 8, 24, 12}}, {83, {21, 7}}};
    for (const Case &cs : cases) {
        SmallCurve c(cs.q, 1, 0);
        auto pts = c.points(1, 0);
        ASSERT_EQ(static_cast<long>(pts.size()) + 1, cs.q + 1);
        Pt P(&c.E), Q(&c.E), T(&c.E);
        Elt got(&c.K), want(&c.K);
        for (long rv : cs.rs) {
            Z r(rv);
            int with_order_r = 0;
            for (size_t i = 0; i <= pts.size(); i++) {
                if (i == pts.size())
                    P.p.inf_flag = 1;
                else
                    set_point(&P.p, pts[i].first, pts[i].second);
                c.E.mul(&T.p, r.z, &P.p);
                if (!T.p.inf_flag) continue;
                with_order_r++;
                for (size_t j = 0; j <= pts.size(); j++) {
                    if (j == pts.size())
                        Q.p.inf_flag = 1;
                    else
                        set_point(&Q.p, pts[j].first, pts[j].second);
                    tate_pairing_supersingular(&got.e, &P.p, &Q.p, r.z);
                    reference_pairing(&want.e, &c.E2, &P.p, &Q.p, r.z);
                    EXPECT_EQ(str(&got.e), str(&want.e)) << "q = " << cs.q << ", r = " << rv
                                                         << ", P = " << str(&P.p)
                                                         << ", Q = " << str(&Q.p);
                }
            }
            EXPECT_EQ(with_order_r, rv) << "the group is cyclic, so r points have order | r";
        }
    }
}

// Parameters from the generator with the curve y^2 = x^3 + x over F_q,
// F_q(i), the curve over F_q(i), and two points of order r.
struct Generated {
    Z q, r, h;
    field F, K;
    curve E, E2;
    Generated(int rbits, int qbits) {
        pairing_gen_supersingular(q.z, r.z, h.z, rbits, qbits);
        field_init_fp(&F, q.z);
        Elt a(&F), b(&F);
        F.set1(&a.e);
        curve_init_cc_ab(&E, &a.e, &b.e);
        field_init_fi(&K, &F);
        cc_init_map_curve(&E2, &E, &K, element_field_to_fi);
    }
    ~Generated() {
        E2.curve_clear(&E2);
        E.curve_clear(&E);
        field_clear(&K);
        field_clear(&F);
    }
    // h * from_hash(tag): a point of order r.
    void point_of_order_r(point *p, const std::string &tag) {
        E.from_hash(p, static_cast<int>(tag.size()), tag.data());
        E.mul(p, h.z, p);
        ASSERT_FALSE(p->inf_flag) << tag;
    }
};

TEST(SupersingularPairing, EqualsTheGeneralPairingAt512Bits) {
    Generated g(160, 512);
    Pt P(&g.E), Q(&g.E);
    Elt got(&g.K), want(&g.K);
    g.point_of_order_r(&P.p, "P");
    g.point_of_order_r(&Q.p, "Q");
    tate_pairing_supersingular(&got.e, &P.p, &Q.p, g.r.z);
    reference_pairing(&want.e, &g.E2, &P.p, &Q.p, g.r.z);
    EXPECT_EQ(str(&got.e), str(&want.e)) << "P = " << str(&P.p) << "\nQ = " << str(&Q.p);
    EXPECT_FALSE(g.K.is1(&got.e));
}

// Bilinearity, symmetry, non-degeneracy and e^r = 1 on generated
// parameters: a one-limb field, a four-limb field and 512 bits.
TEST(SupersingularPairing, BilinearSymmetricNondegenerate) {
    const std::pair<int, int> sizes[] = {{20, 40}, {80, 256}, {160, 512}};
    for (auto [rbits, qbits] : sizes) {
        SCOPED_TRACE("rbits " + std::to_string(rbits) + ", qbits " + std::to_string(qbits));
        Generated g(rbits, qbits);
        Pt P(&g.E), Q(&g.E), aP(&g.E), bQ(&g.E);
        Elt e(&g.K), eab(&g.K), got(&g.K), sym(&g.K);
        g.point_of_order_r(&P.p, "first");
        g.point_of_order_r(&Q.p, "second");
        tate_pairing_supersingular(&e.e, &P.p, &Q.p, g.r.z);
        EXPECT_FALSE(g.K.is1(&e.e));
        g.K.pow_mpz(&got.e, &e.e, g.r.z);
        EXPECT_TRUE(g.K.is1(&got.e)) << "e^r";

        tate_pairing_supersingular(&sym.e, &Q.p, &P.p, g.r.z);
        EXPECT_EQ(g.K.cmp(&e.e, &sym.e), 0) << "e(P, Q) = e(Q, P)";
        tate_pairing_supersingular(&got.e, &P.p, &P.p, g.r.z);
        EXPECT_FALSE(g.K.is1(&got.e)) << "e(P, P) != 1";

        // a, b: small, r - 1 (that is -P), and draws from the random source.
        Z a, b, ab, rm1;
        mpz_sub_ui(rm1.z, g.r.z, 1);
        std::vector<std::pair<long, long>> fixed = {{2, 3}, {-1, 1}, {1, -1}};
        for (int k = 0; k < 5; k++) {
            if (k < 3) {
                mpz_set_si(a.z, fixed[k].first);
                mpz_set_si(b.z, fixed[k].second);
                mpz_mod(a.z, a.z, g.r.z);
                mpz_mod(b.z, b.z, g.r.z);
            } else {
                vek_mpz_random(a.z, g.r.z);
                vek_mpz_random(b.z, g.r.z);
            }
            g.E.mul(&aP.p, a.z, &P.p);
            g.E.mul(&bQ.p, b.z, &Q.p);
            tate_pairing_supersingular(&got.e, &aP.p, &bQ.p, g.r.z);
            mpz_mul(ab.z, a.z, b.z);
            g.K.pow_mpz(&eab.e, &e.e, ab.z);
            EXPECT_EQ(g.K.cmp(&got.e, &eab.e), 0)
                << "a = " << dec(a.z) << ", b = " << dec(b.z);
        }
    }
}

// The fast pairing works through the field's slots only, so every
// multi-limb prime-field implementation gives the same value.
TEST(SupersingularPairing, SameValueOverEveryPrimeFieldImplementation) {
    Generated g(160, 512);
    Pt P0(&g.E), Q0(&g.E);
    Elt want(&g.K);
    g.point_of_order_r(&P0.p, "P");
    g.point_of_order_r(&Q0.p, "Q");
    tate_pairing_supersingular(&want.e, &P0.p, &Q0.p, g.r.z);
    const std::pair<const char *, fp_init_fn> implementations[] = {
        {"naive", field_init_naive_fp},
        {"fast", field_init_fast_fp},
        {"faster", field_init_faster_fp},
        {"mont", field_init_mont_fp}};
    for (auto [name, init] : implementations) {
        field F, K;
        curve E;
        init(&F, g.q.z);
        field_init_fi(&K, &F);
        {
            Elt a(&F), b(&F);
            F.set1(&a.e);
            curve_init_cc_ab(&E, &a.e, &b.e);
        }
        {
            Pt P(&E), Q(&E);
            Elt res(&K);
            Z t;
            for (auto [to, from] : {std::pair{&P.p, &P0.p}, std::pair{&Q.p, &Q0.p}}) {
                g.F.to_mpz(t.z, &from->x);
                F.set_mpz(&to->x, t.z);
                g.F.to_mpz(t.z, &from->y);
                F.set_mpz(&to->y, t.z);
                to->inf_flag = 0;
            }
            tate_pairing_supersingular(&res.e, &P.p, &Q.p, g.r.z);
            EXPECT_EQ(str(&res.e), str(&want.e)) << name;
        }
        E.curve_clear(&E);
        field_clear(&K);
        field_clear(&F);
    }
}

// A copy of a field's record that counts the calls of a few slots and
// forwards them; its elements are the original field's elements.
struct CountingProxy {
    static inline field *inner = nullptr;
    static inline long muls = 0, inverts = 0, inits = 0;
    static inline bool in_square = false;
    static void mul(element *x, element *a, element *b) {
        if (!in_square) muls++;
        inner->mul(x, a, b);
    }
    // A square counts once, also when the original squares through mul.
    static void square(element *x, element *a) {
        muls++;
        in_square = true;
        inner->square(x, a);
        in_square = false;
    }
    static void invert(element *x, element *a) {
        inverts++;
        inner->invert(x, a);
    }
    static void init(element *e) {
        inits++;
        inner->init(e);
    }
    field f;
    explicit CountingProxy(field *original) : f(*original) {
        inner = original;
        f.mul = mul;
        f.square = square;
        f.invert = invert;
        f.init = init;
    }
    // f shares the original's order and data; it is never cleared.
};

// At 512/160 bits: one inversion in all (the final exponentiation's), a
// number of base-field elements far below the 160 loop steps (nothing is
// prepared per step), and fewer than 5,000 base products (about 4,400: the
// 6,000-multiplication budget leaves room for the additions).
TEST(SupersingularPairing, LoopWithoutInversionsOrPerStepElements) {
    Generated g(160, 512);
    CountingProxy proxy(&g.F);
    field K;
    field_init_fi(&K, &proxy.f);
    curve E;
    {
        Elt a(&proxy.f), b(&proxy.f);
        proxy.f.set1(&a.e);
        curve_init_cc_ab(&E, &a.e, &b.e);
    }
    {
        Pt P0(&g.E), Q0(&g.E), P(&E), Q(&E);
        Elt res(&K), want(&g.K);
        g.point_of_order_r(&P0.p, "P");
        g.point_of_order_r(&Q0.p, "Q");
        for (auto [to, from] : {std::pair{&P.p, &P0.p}, std::pair{&Q.p, &Q0.p}}) {
            proxy.f.set(&to->x, &from->x);
            proxy.f.set(&to->y, &from->y);
            to->inf_flag = 0;
        }
        CountingProxy::muls = CountingProxy::inverts = CountingProxy::inits = 0;
        tate_pairing_supersingular(&res.e, &P.p, &Q.p, g.r.z);
        EXPECT_EQ(CountingProxy::inverts, 1);
        EXPECT_LT(CountingProxy::inits, 40);
        EXPECT_LT(CountingProxy::muls, 5000);
        RecordProperty("base_products", static_cast<int>(CountingProxy::muls));
        // The counted run computes the same value.
        tate_pairing_supersingular(&want.e, &P0.p, &Q0.p, g.r.z);
        auto *x = static_cast<fq_element_data *>(res.e.data);
        auto *y = static_cast<fq_element_data *>(want.e.data);
        EXPECT_EQ(g.F.cmp(&x->x, &y->x), 0);
        EXPECT_EQ(g.F.cmp(&x->y, &y->y), 0);
    }
    E.curve_clear(&E);
    field_clear(&K);
}

// --- Parameter generation. ---

TEST(PairingGen, Properties) {
    const std::pair<int, int> sizes[] = {{2, 4}, {20, 40}, {80, 256}, {160, 512}};
    for (auto [rbits, qbits] : sizes) {
        Z q, r, h, t;
        pairing_gen_supersingular(q.z, r.z, h.z, rbits, qbits);
        std::string shown = "q = " + dec(q.z) + ", r = " + dec(r.z);
        EXPECT_EQ(mpz_sizeinbase(r.z, 2), static_cast<size_t>(rbits)) << shown;
        EXPECT_EQ(mpz_sizeinbase(q.z, 2), static_cast<size_t>(qbits)) << shown;
        EXPECT_TRUE(mpz_probab_prime_p(r.z, 40)) << shown;
        EXPECT_TRUE(mpz_probab_prime_p(q.z, 40)) << shown;
        EXPECT_TRUE(mpz_divisible_ui_p(h.z, 4)) << shown;
        mpz_mul(t.z, h.z, r.z);
        mpz_sub_ui(t.z, t.z, 1);
        EXPECT_EQ(mpz_cmp(t.z, q.z), 0) << "q = h*r - 1: " << shown;
        EXPECT_EQ(mpz_fdiv_ui(q.z, 4), 3u) << shown;
    }
}

// A source that replays GMP's default generator from its default seed, as
// the default source does in a fresh process.
void replay_source(mpz_t z, mpz_t limit, void *state) {
    mpz_urandomm(z, static_cast<__gmp_randstate_struct *>(state), limit);
}

std::string generate_with_fresh_default_stream(int rbits, int qbits) {
    gmp_randstate_t state;
    gmp_randinit_default(state);
    random_push(replay_source, state);
    Z q, r, h;
    pairing_gen_supersingular(q.z, r.z, h.z, rbits, qbits);
    random_pop();
    gmp_randclear(state);
    char *s = nullptr;
    gmp_asprintf(&s, "q=%Zd r=%Zd h=%Zd", q.z, r.z, h.z);
    std::string out(s);
    std::free(s);
    return out;
}

[[noreturn]] void generate_on_the_default_source_and_exit(int rbits, int qbits) {
    Z q, r, h;
    pairing_gen_supersingular(q.z, r.z, h.z, rbits, qbits);
    gmp_fprintf(stderr, "q=%Zd r=%Zd h=%Zd", q.z, r.z, h.z);
    std::exit(0);
}

// Draws come only from the library's source, so the same stream gives the
// same parameters; and a fresh process on the default source (a re-executed
// child) gets exactly the parameters of a fresh default stream.
TEST(PairingGen, DeterministicUnderTheDefaultSource) {
    std::string first = generate_with_fresh_default_stream(80, 256);
    EXPECT_EQ(first, generate_with_fresh_default_stream(80, 256));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 2; run++) {
        EXPECT_EXIT(generate_on_the_default_source_and_exit(80, 256), ::testing::ExitedWithCode(0),
                    first);
    }
}

// --- Bad input stops the process with a message. ---

TEST(PairingDeath, GeneralPairingRejectsBadInput) {
    SmallCurve c(19, 1, 6);
    SmallCurve other(19, 1, 6);
    Pt R(&c.E), P(&c.E), Q(&c.E), X(&other.E), Off(&c.E);
    Elt res(&c.F), wrong(&c.K);
    set_point(&R.p, 0, 5);
    Z six(6), three(3), five(5), zero(0), eighteen(18);
    c.E.mul(&P.p, six.z, &R.p);  // order 3
    set_point(&Q.p, 4, 6);
    set_point(&X.p, 4, 6);
    set_point(&Off.p, 1, 1);
    EXPECT_DEATH(tate_pairing(&res.e, &P.p, &X.p, three.z), "tate_pairing: P and Q lie on different curves");
    EXPECT_DEATH(tate_pairing(&wrong.e, &P.p, &Q.p, three.z), "tate_pairing: res is not an element");
    EXPECT_DEATH(tate_pairing(&res.e, &P.p, &Q.p, five.z), "tate_pairing: r = 5 does not divide \\|F\\| - 1 = 18");
    EXPECT_DEATH(tate_pairing(&res.e, &P.p, &Q.p, zero.z), "tate_pairing: r = 0 is not positive");
    EXPECT_DEATH(tate_pairing(&res.e, &R.p, &Q.p, three.z), "tate_pairing: r\\*P is not O");
    {
        Pt O(&c.E);
        EXPECT_DEATH(tate_pairing(&res.e, &R.p, &O.p, three.z), "tate_pairing: r\\*P is not O");
    }
    EXPECT_DEATH(tate_pairing(&res.e, &Off.p, &Q.p, three.z), "tate_pairing: P is not a point of its curve");
    EXPECT_DEATH(tate_pairing(&res.e, &P.p, &Off.p, three.z), "tate_pairing: Q is not a point of its curve");
    // The nodal cubic has no cc_curve_data.
    curve sn;
    curve_init_singular_with_node(&sn, &c.F);
    {
        Pt A(&sn);
        set_point(&A.p, 3, 1);
        EXPECT_DEATH(tate_pairing(&res.e, &A.p, &A.p, eighteen.z), "tate_pairing: the curve was not built");
    }
    sn.curve_clear(&sn);
    // At infinity: 1, whatever the other argument.
    P.p.inf_flag = 1;
    tate_pairing(&res.e, &P.p, &Q.p, three.z);
    EXPECT_TRUE(c.F.is1(&res.e));
    tate_pairing(&res.e, &Q.p, &P.p, eighteen.z);
    EXPECT_TRUE(c.F.is1(&res.e));
}

TEST(PairingDeath, SupersingularPairingRejectsBadInput) {
    SmallCurve c(19, 1, 0);     // y^2 = x^3 + x, 20 points
    SmallCurve twin(19, 1, 0);  // the same equation, another record
    SmallCurve not_ss(19, 1, 6);
    SmallCurve q1mod4(13, 1, 0);
    Pt P(&c.E), Q(&c.E), X(&twin.E), N(&not_ss.E), M(&q1mod4.E), D(&c.E2), Dbad(&not_ss.E2);
    Elt res(&c.K), base(&c.F), twin_res(&twin.K), res13(&q1mod4.K);
    set_point(&P.p, 3, 7);  // of order 20
    Z r(20), seven(7), five(5), zero(0);
    c.E.mul(&Q.p, five.z, &P.p);
    set_point(&X.p, 3, 7);
    set_point(&N.p, 0, 5);
    set_point(&M.p, 0, 0);
    const char *me = "tate_pairing_supersingular: ";
    EXPECT_DEATH(tate_pairing_supersingular(&res.e, &P.p, &X.p, r.z), std::string(me) + "P and Q lie on different curves");
    EXPECT_DEATH(tate_pairing_supersingular(&res.e, &N.p, &N.p, r.z), std::string(me) + "the curve is not y\\^2 = x\\^3 \\+ x");
    EXPECT_DEATH(tate_pairing_supersingular(&res13.e, &M.p, &M.p, r.z), std::string(me) + "q = 13 is not 3 mod 4");
    EXPECT_DEATH(tate_pairing_supersingular(&base.e, &P.p, &Q.p, r.z), std::string(me) + "res is not an element of F_q\\(i\\)");
    EXPECT_DEATH(tate_pairing_supersingular(&twin_res.e, &P.p, &Q.p, r.z), std::string(me) + "res is not an element of F_q\\(i\\)");
    EXPECT_DEATH(tate_pairing_supersingular(&res.e, &P.p, &Q.p, seven.z), std::string(me) + "r = 7 does not divide q \\+ 1 = 20");
    EXPECT_DEATH(tate_pairing_supersingular(&res.e, &P.p, &Q.p, zero.z), std::string(me) + "r = 0 is not positive");
    // Also where Q is O or (0, 0), which the fast loop does not reach.
    Pt O(&c.E), T(&c.E);
    set_point(&T.p, 0, 0);
    for (point *q : {&Q.p, &O.p, &T.p})
        EXPECT_DEATH(tate_pairing_supersingular(&res.e, &P.p, q, five.z), std::string(me) + "r\\*P is not O")
            << "Q = " << str(q);
    set_point(&X.p, 2, 2);
    EXPECT_DEATH(tate_pairing_supersingular(&twin_res.e, &X.p, &X.p, r.z), std::string(me) + "P is not a point of its curve");
    EXPECT_DEATH(distortion_map(&D.p, &N.p), "distortion_map: p's curve is not y\\^2 = x\\^3 \\+ x");
    EXPECT_DEATH(distortion_map(&Dbad.p, &P.p), "distortion_map: r's curve is not over F_q\\(i\\)");
    {
        // Over the right F_q(i), but y^2 = x^3 + x + 6.
        curve other;
        {
            Elt a(&c.K), b(&c.K);
            c.K.set1(&a.e);
            c.K.set_si(&b.e, 6);
            curve_init_cc_ab(&other, &a.e, &b.e);
        }
        {
            Pt D6(&other);
            EXPECT_DEATH(distortion_map(&D6.p, &P.p), "distortion_map: r's curve is not y\\^2 = x\\^3 \\+ x");
        }
        other.curve_clear(&other);
    }
    // At infinity: 1.
    tate_pairing_supersingular(&res.e, &O.p, &Q.p, r.z);
    EXPECT_TRUE(c.K.is1(&res.e));
    tate_pairing_supersingular(&res.e, &P.p, &O.p, r.z);
    EXPECT_TRUE(c.K.is1(&res.e));
}

TEST(PairingDeath, GeneratorRejectsImpossibleSizes) {
    Z q, r, h;
    EXPECT_DEATH(pairing_gen_supersingular(q.z, r.z, h.z, 1, 10), "pairing_gen_supersingular: rbits must be at least 2");
    EXPECT_DEATH(pairing_gen_supersingular(q.z, r.z, h.z, 20, 21), "pairing_gen_supersingular: qbits must be at least rbits \\+ 2");
}

}  // namespace
