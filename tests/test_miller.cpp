// The Miller loop on y^2 = x^3 + x + 6 over F_19 and F_19(i): listed
// values, a one-point-at-a-time textbook loop as reference, and the
// bilinearity of the Tate pairings built from it.
#include <gtest/gtest.h>

#include <vector>

#include "curve_helpers.h"
#include "miller.h"
#include "vek/vek.h"

using namespace vek;
using namespace curvetest;

namespace {

// f(N) / f(D) for the function f with divisor n(P) - (nP) - (n - 1)(O),
// built as f_(i+1) = f_i * l_(iP,P) / v_((i+1)P) with lines in slope form.
// Returns false when a factor vanishes at N or D.
bool textbook_miller(element *res, point *P, point *N, point *D, int n) {
    field *f = res->field;
    curve *c = P->curve;
    owned_element num(f), den(f), lambda(f), t(f), u(f);
    owned_point Z(c), W(c);
    f->set1(num.get());
    f->set1(den.get());
    c->add(Z.get(), Z.get(), P);
    bool defined = true;
    // acc *= value at X of the line (or vertical) given by lambda / xv.
    auto times = [&](element *acc, point *X, bool vertical, element *xv, bool invert) {
        if (vertical) {
            f->sub(t.get(), &X->x, xv);
        } else {
            f->sub(t.get(), &X->x, &Z->x);
            f->mul(t.get(), t.get(), lambda.get());
            f->sub(u.get(), &X->y, &Z->y);
            f->sub(t.get(), u.get(), t.get());
        }
        if (f->is0(t.get())) defined = false;
        if (invert) f->invert(t.get(), t.get());
        f->mul(acc, acc, t.get());
    };
    for (int i = 1; i < n; i++) {
        if (!Z->inf_flag) {
            bool vertical = !f->cmp(&Z->x, &P->x) && (f->cmp(&Z->y, &P->y) || f->is0(&Z->y));
            if (!vertical) {
                if (!f->cmp(&Z->x, &P->x)) {  // tangent
                    f->square(lambda.get(), &Z->x);
                    f->mul_si(lambda.get(), lambda.get(), 3);
                    f->add(lambda.get(), lambda.get(), &static_cast<cc_curve_data *>(c->data)->a);
                    f->add(t.get(), &Z->y, &Z->y);
                } else {
                    f->sub(lambda.get(), &P->y, &Z->y);
                    f->sub(t.get(), &P->x, &Z->x);
                }
                f->invert(t.get(), t.get());
                f->mul(lambda.get(), lambda.get(), t.get());
            }
            times(num.get(), N, vertical, &P->x, false);
            times(den.get(), D, vertical, &P->x, false);
        }
        // From O the line to P is the vertical at P, cancelled by v_P.
        c->add(W.get(), Z.get(), P);
        if (!W->inf_flag && !Z->inf_flag) {
            times(num.get(), N, true, &W->x, true);
            times(den.get(), D, true, &W->x, true);
        }
        c->add(Z.get(), Z.get(), P);
    }
    f->invert(den.get(), den.get());
    f->mul(res, num.get(), den.get());
    return defined;
}

long miller_value(point *P, pt N, pt D, int n, small_curve &sc) {
    owned_point pn(&sc.E), pd(&sc.E);
    owned_element res(&sc.F);
    put(pn.get(), N);
    put(pd.get(), D);
    miller(res.get(), P, &pn->x, &pn->y, &pd->x, &pd->y, n);
    return to_long(res.get());
}

TEST(Miller, ListedValuesOverF19) {
    small_curve sc(19, 1, 6);
    struct row {
        pt P, N, D;
        int n;
        long value;
    } rows[] = {
        {affine(12, 13), affine(4, 6), affine(0, 5), 0, 1},
        {affine(12, 13), affine(4, 6), affine(0, 5), 1, 1},
        // 2P = -P: the vertical branch at the last bit, no final vertical.
        {affine(12, 13), affine(4, 6), affine(0, 5), 3, 9},
        {affine(12, 13), affine(2, 4), affine(0, 5), 3, 3},
        {affine(12, 13), affine(3, 6), affine(0, 5), 3, 1},
        {affine(4, 6), affine(2, 4), affine(0, 5), 9, 17},
        {affine(4, 6), affine(14, 3), affine(0, 5), 9, 15},
        // A running point with y = 0: the vertical tangent and the vertical
        // at the stale abscissa after doubling to O cancel.
        {affine(6, 0), affine(0, 5), affine(4, 6), 2, 1},
        {affine(6, 0), affine(2, 15), affine(18, 2), 2, 1},
    };
    owned_point P(&sc.E);
    for (const row &r : rows) {
        put(P.get(), r.P);
        EXPECT_EQ(miller_value(P.get(), r.N, r.D, r.n, sc), r.value)
            << "P = " << r.P << ", N = " << r.N << ", D = " << r.D << ", n = " << r.n;
    }
}

// For odd n the running point never has y = 0, and the loop's value is
// that of the textbook function wherever N and D lie off the multiples of P.
TEST(Miller, AgreesWithTheTextbookLoopForOddOrders) {
    small_curve sc(19, 1, 6);
    const std::vector<pt> all = sc.ref.points();
    owned_point P(&sc.E), N(&sc.E), D(&sc.E);
    owned_element got(&sc.F), want(&sc.F);
    int compared = 0;
    for (const pt &p : all) {
        long ord = sc.ref.order(p);
        if (ord == 1 || ord % 2 == 0) continue;
        for (int n : {3, 9}) {
            if (n % ord) continue;
            put(P.get(), p);
            for (const pt &x : all)
                for (const pt &y : all) {
                    if (x.inf || y.inf) continue;
                    bool x_in = false, y_in = false;
                    for (long k = 0; k < ord; k++) {
                        x_in |= sc.ref.mul(k, p) == x;
                        y_in |= sc.ref.mul(k, p) == y;
                    }
                    if (x_in || y_in) continue;
                    put(N.get(), x);
                    put(D.get(), y);
                    ASSERT_TRUE(textbook_miller(want.get(), P.get(), N.get(), D.get(), n));
                    miller(got.get(), P.get(), &N->x, &N->y, &D->x, &D->y, n);
                    EXPECT_EQ(to_long(got.get()), to_long(want.get()))
                        << "P = " << p << ", n = " << n << ", N = " << x << ", D = " << y;
                    compared++;
                }
        }
    }
    EXPECT_GT(compared, 500);
}

// e_n(P, Q) = miller(P; Q + R, R)^((19 - 1) / n), with R = (0, 5).
long tate_f19(small_curve &sc, pt P, pt Q, int n) {
    const pt R = affine(0, 5);
    pt S = sc.ref.add(Q, R);
    owned_point p(&sc.E), s(&sc.E), r(&sc.E);
    owned_element v(&sc.F);
    put(p.get(), P);
    put(s.get(), S);
    put(r.get(), R);
    miller(v.get(), p.get(), &s->x, &s->y, &r->x, &r->y, n);
    mpz_t e;
    mpz_init_set_ui(e, 18 / n);
    sc.F.pow_mpz(v.get(), v.get(), e);
    mpz_clear(e);
    return to_long(v.get());
}

TEST(TatePairing, OrdersThreeAndNineOverF19AreBilinear) {
    small_curve sc(19, 1, 6);
    const int_curve &E = sc.ref;
    const pt R = affine(0, 5);
    const pt P3 = E.mul(6, R), P9 = E.mul(2, R);

    const long e3[] = {11, 7, 1};
    for (int j = 1; j <= 3; j++) EXPECT_EQ(tate_f19(sc, P3, E.mul(j, R), 3), e3[j - 1]) << "j = " << j;
    const long e9[] = {4, 16, 7, 9, 17, 11, 6, 5, 1};
    for (int k = 1; k <= 9; k++) EXPECT_EQ(tate_f19(sc, P9, E.mul(k, P9), 9), e9[k - 1]) << "k = " << k;

    // e(aP, bQ) = e(P, Q)^(ab), the first argument through the loop itself;
    // b stops short of 5, where Q + R = 6R = P lies on the divisor of f.
    for (int a = 1; a <= 2; a++)
        for (int b = 1; b <= 4; b++)
            EXPECT_EQ(tate_f19(sc, E.mul(a, P3), E.mul(b, R), 3), pow_mod(11, a * b, 19))
                << "e_3(" << a << "P, " << b << "R)";
    for (int a = 1; a <= 8; a++)
        for (int b = 1; b <= 9; b++)
            EXPECT_EQ(tate_f19(sc, E.mul(a, P9), E.mul(b, P9), 9), pow_mod(4, a * b, 19))
                << "e_9(" << a << "P, " << b << "P)";
}

// For a point of order 18 the loop doubles 9P, whose y is 0, at the last
// bit; by the cancellation above the value is the square of the textbook
// function of order 9 of P.
TEST(Miller, OrderEighteenOverF19SquaredIsTheSquareOfOrderNine) {
    small_curve sc(19, 1, 6);
    field K;
    field_init_fi(&K, &sc.F);
    curve E2;
    cc_init_map_curve(&E2, &sc.E, &K, element_field_to_fi);
    {
        // The points with a coordinate outside F_19; those inside are the
        // multiples of P.
        std::vector<fi_point> off;
        for (const fi_point &q : fi_points(19, 1, 6))
            if (q.x.v != 0 || q.y.v != 0) off.push_back(q);
        owned_point P(&E2), N(&E2), D(&E2);
        owned_element got(&K), want(&K);
        int compared = 0;
        for (const pt &p : sc.ref.points()) {
            if (p.inf || sc.ref.order(p) != 18) continue;
            put_fi(P.get(), fi_point{{p.x, 0}, {p.y, 0}});
            for (size_t i = 0; i < off.size(); i += 5) {
                put_fi(N.get(), off[i]);
                put_fi(D.get(), off[(i * 31 + 11) % off.size()]);
                ASSERT_TRUE(textbook_miller(want.get(), P.get(), N.get(), D.get(), 9));
                K.square(want.get(), want.get());
                miller(got.get(), P.get(), &N->x, &N->y, &D->x, &D->y, 18);
                EXPECT_EQ(K.cmp(got.get(), want.get()), 0) << "P = " << p << ", N #" << i;
                compared++;
            }
        }
        EXPECT_GT(compared, 100);
    }
    E2.curve_clear(&E2);
    field_clear(&K);
}

}  // namespace
