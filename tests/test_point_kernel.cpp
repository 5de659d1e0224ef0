// The limb kernels of curve groups (add, sub, neg, set, cmp on the stored
// Montgomery forms) against the affine formulas of the curve's own slots,
// on every pair of a small set of points: O, random points, a point and
// its negative, a doubling, and points of order 2, with results written
// over an operand too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../internal/point_kernel.h"
#include "curve_helpers.h"
#include "vek/vek.h"

using namespace vek;
using namespace curvetest;

namespace {

::testing::AssertionResult same(point *a, point *b) {
    if (a->inf_flag != b->inf_flag) return ::testing::AssertionFailure() << "one of the two is O";
    if (a->inf_flag) return ::testing::AssertionSuccess();
    field *f = a->curve->field;
    if (f->cmp(&a->x, &b->x) || f->cmp(&a->y, &b->y))
        return ::testing::AssertionFailure() << "coordinates differ";
    return ::testing::AssertionSuccess();
}

void copy(point *r, point *a) {
    r->inf_flag = a->inf_flag;
    if (!a->inf_flag) {
        r->x.field->set(&r->x, &a->x);
        r->y.field->set(&r->y, &a->y);
    }
}

// Every operation of k on every pair of pts, against cc_add, cc_neg and
// cc_cmp; each also with the result over its first and its second operand.
void check_kernel(curve *E, const point_kernel *k, std::vector<point *> pts, const std::string &what) {
    owned_point got(E), want(E), nb(E);
    for (size_t i = 0; i < pts.size(); i++) {
        point *a = pts[i];
        cc_neg(want.get(), a);
        k->neg(got.get(), a);
        ASSERT_TRUE(same(got.get(), want.get())) << what << " neg #" << i;
        k->set(got.get(), a);
        ASSERT_TRUE(same(got.get(), a)) << what << " set #" << i;
        for (size_t j = 0; j < pts.size(); j++) {
            point *b = pts[j];
            const std::string at = what + " #" + std::to_string(i) + ", #" + std::to_string(j);
            EXPECT_EQ(k->cmp(a, b), cc_cmp(a, b)) << at;

            cc_add(want.get(), a, b);
            k->add(got.get(), a, b);
            ASSERT_TRUE(same(got.get(), want.get())) << at << " add";
            copy(got.get(), a);
            k->add(got.get(), got.get(), b);
            ASSERT_TRUE(same(got.get(), want.get())) << at << " add over a";
            copy(got.get(), b);
            k->add(got.get(), a, got.get());
            ASSERT_TRUE(same(got.get(), want.get())) << at << " add over b";

            cc_neg(nb.get(), b);
            cc_add(want.get(), a, nb.get());
            k->sub(got.get(), a, b);
            ASSERT_TRUE(same(got.get(), want.get())) << at << " sub";
            copy(got.get(), b);
            k->sub(got.get(), a, got.get());
            ASSERT_TRUE(same(got.get(), want.get())) << at << " sub over b";
        }
    }
}

// O, two random points, -P, 2P and P + Q, and the given points.
struct point_set {
    std::vector<std::unique_ptr<owned_point>> own;
    std::vector<point *> pts;
    explicit point_set(curve *E) {
        point *o = add(E), *p = add(E), *q = add(E);
        (void)o;
        E->random(p);
        E->random(q);
        cc_neg(add(E), p);
        cc_double(add(E), p);
        cc_add(add(E), p, q);
    }
    point *add(curve *E) {
        own.push_back(std::make_unique<owned_point>(E));
        pts.push_back(own.back()->get());
        return pts.back();
    }
};

// A pairing record (init_pairing) or a built-in group (init_group).
struct named {
    const char *what;
    void (*init_pairing)(pairing *);
    void (*init_group)(field *);
};

// The six named groups build their kernels, and they agree with the
// affine formulas.
TEST(PointKernel, NamedGroupsMatchTheAffineFormulas) {
    const named groups[] = {
        {"BLS12-381", pairing_init_bls12_381, nullptr},
        {"BN254", pairing_init_bn254, nullptr},
        {"P-256", nullptr, curve_group_init_p256},
        {"secp256k1", nullptr, curve_group_init_secp256k1},
    };
    for (const named &g : groups) {
        pairing P;
        field own;
        std::vector<field *> Gs;
        if (g.init_pairing) {
            g.init_pairing(&P);
            Gs = {P.G1, P.G2};
        } else {
            g.init_group(&own);
            Gs = {&own};
        }
        for (size_t i = 0; i < Gs.size(); i++) {
            const curve_group_data *d = static_cast<const curve_group_data *>(Gs[i]->data);
            const std::string what = std::string(g.what) + (g.init_pairing ? (i ? " G2" : " G1") : "");
            ASSERT_NE(d->kernel, nullptr) << what;
            point_set s(d->curve);
            check_kernel(d->curve, d->kernel, s.pts, what);
        }
        if (g.init_pairing)
            pairing_clear(&P);
        else
            field_clear(&own);
    }
}

struct coeffs {
    long a, b;
    long x2;  // x of a point of order 2 (y = 0), or -1
    const char *what;
};

// Caller-built curves over the Montgomery field (2 and 4 limbs) and over
// F_p(sqrt d) with d not -1: a general a, a = -3 and a = 0, with points of
// order 2 whose doubling is O.
TEST(PointKernel, CallerCurvesMatchTheAffineFormulas) {
    const coeffs curves[] = {
        {5, 0, 0, "general a, (0, 0) of order 2"},
        {-3, 11, -1, "a = -3"},
        {0, -1, 1, "a = 0, (1, 0) of order 2"},
    };
    for (const char *hex : {"1000000000000000d", "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"}) {
        mpz_t p;
        mpz_init_set_str(p, hex, 16);
        field F, Fq;
        field_init_mont_fp(&F, p);
        set_small_nqr(&F);
        field_init_quadratic(&Fq, &F);
        for (field *cf : {&F, &Fq}) {
            for (const coeffs &c : curves) {
                curve E;
                {
                    owned_element a(cf), b(cf);
                    cf->set_si(a.get(), c.a);
                    cf->set_si(b.get(), c.b);
                    curve_init_cc_ab(&E, a.get(), b.get());
                }
                std::unique_ptr<point_kernel> k(point_kernel_new(&E));
                const std::string what = std::string(hex).substr(0, 6) + (cf == &F ? " F_p " : " F_p(sqrt d) ") + c.what;
                ASSERT_NE(k, nullptr) << what;
                {
                    point_set s(&E);
                    if (c.x2 >= 0) {
                        point *t = s.add(&E);
                        t->inf_flag = 0;
                        cf->set_si(&t->x, c.x2);
                        cf->set0(&t->y);
                        point *u = s.add(&E);
                        cc_add(u, t, s.pts[1]);  // T + P
                    }
                    check_kernel(&E, k.get(), s.pts, what);
                }
                k.reset();
                E.curve_clear(&E);
            }
        }
        field_clear(&Fq);
        field_clear(&F);
        mpz_clear(p);
    }
}

// Where the coordinates have no limb form, or the curve is not of
// curve_init_cc_ab, there is no kernel and the group runs the curve's slots.
TEST(PointKernel, NoKernelWithoutALimbForm) {
    mpz_t p;
    mpz_init_set_ui(p, 1000003);
    field F;
    field_init_tiny_fp(&F, p);
    curve E;
    {
        owned_element a(&F), b(&F);
        F.set_si(a.get(), 1);
        F.set_si(b.get(), 3);
        curve_init_cc_ab(&E, a.get(), b.get());
    }
    EXPECT_EQ(point_kernel_new(&E), nullptr);
    E.curve_clear(&E);
    curve S;
    curve_init_singular_with_node(&S, &F);
    EXPECT_EQ(point_kernel_new(&S), nullptr);
    S.curve_clear(&S);
    field_clear(&F);
    mpz_clear(p);
}

}  // namespace
