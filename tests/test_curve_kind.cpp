// A curve record says what built it (its kind), and the library reads that
// through curve_kind_of instead of comparing slots where it needs to know;
// a record filled by hand (kind 0), or one whose slot a caller replaced,
// keeps running as it did before kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../internal/jacobian.h"
#include "curve_helpers.h"
#include "vek/vek.h"

namespace {

using namespace vek;
using namespace curvetest;

point *P(element *e) { return static_cast<point *>(e->data); }

// Every constructor against the kind it sets, over F_19 and F_19(i).
TEST(CurveKind, EveryConstructorSaysWhatItBuilt) {
    small_curve sc(19, 1, 6);
    small_curve sc0(19, 0, 6);
    field K;
    field_init_fi(&K, &sc.F);
    owned_element e(&sc.F);
    struct row {
        const char *name;
        std::function<void(curve *)> build;
        int kind;
    };
    const row rows[] = {
        {"curve_init_cc_ab, a = 1", [&](curve *c) {
             owned_element a(&sc.F);
             sc.F.set_si(a.get(), 1);
             sc.F.set_si(e.get(), 6);
             curve_init_cc_ab(c, a.get(), e.get());
         }, CURVE_KIND_CC},
        {"curve_init_cc_ab, a = 0", [&](curve *c) {
             owned_element a(&sc.F);
             sc.F.set_si(e.get(), 6);
             curve_init_cc_ab(c, a.get(), e.get());
         }, CURVE_KIND_CC_A0},
        {"curve_init_b", [&](curve *c) {
             sc.F.set_si(e.get(), 3);
             curve_init_b(c, e.get());
         }, CURVE_KIND_CC_A0},
        {"curve_init_cc_j", [&](curve *c) {
             sc.F.set_si(e.get(), 5);
             curve_init_cc_j(c, e.get());
         }, CURVE_KIND_CC},
        {"cc_init_map_curve of a = 1", [&](curve *c) { cc_init_map_curve(c, &sc.E, &K, element_field_to_fi); },
         CURVE_KIND_CC},
        {"cc_init_map_curve of a = 0", [&](curve *c) { cc_init_map_curve(c, &sc0.E, &K, element_field_to_fi); },
         CURVE_KIND_CC_A0},
        {"twist_curve", [&](curve *c) {
             owned_element a(&sc.F);
             sc.F.set_si(a.get(), 1);
             sc.F.set_si(e.get(), 6);
             curve_init_cc_ab(c, a.get(), e.get());
             twist_curve(c);
         }, CURVE_KIND_CC},
        {"curve_init_singular_with_node", [&](curve *c) { curve_init_singular_with_node(c, &sc.F); },
         CURVE_KIND_SINGULAR_NODE},
    };
    for (const row &r : rows) {
        curve c;
        std::memset(&c, 0xa5, sizeof c);  // nothing stale survives a constructor
        r.build(&c);
        EXPECT_EQ(c.kind, r.kind) << r.name;
        EXPECT_EQ(curve_kind_of(&c), r.kind) << r.name;
        const bool cc = r.kind == CURVE_KIND_CC || r.kind == CURVE_KIND_CC_A0;
        EXPECT_EQ(curve_is_cc(&c), cc ? 1 : 0) << r.name;
        EXPECT_EQ(jac_serves(&c), cc) << r.name;
        c.curve_clear(&c);
    }
    field_clear(&K);
}

// Calls of a hand-filled record's own add slot.
int own_adds = 0;
void counting_add(point *r, point *a, point *b) {
    own_adds++;
    cc_add(r, a, b);
}

// A zeroed record with cc_curve_data, filled by hand, either from this
// library's affine functions or with an add of its own.
struct hand_curve {
    small_curve &base;
    curve c;
    hand_curve(small_curve &sc, bool own_add) : base(sc) {
        std::memset(&c, 0, sizeof c);
        c.field = &sc.F;
        c.random = cc_random;
        c.from_x = cc_from_x;
        c.from_hash = cc_from_hash;
        c.neg = cc_neg;
        c.add = own_add ? counting_add : cc_add;
        c.dbl_no_check = sc.ref.a == 0 ? cc_double_no_check_ais0 : cc_double_no_check;
        c.dbl = cc_double;
        c.mul = cc_mul;
        c.cmp = cc_cmp;
        c.curve_clear = cc_clear;
        cc_curve_data *cd = new cc_curve_data;
        element_init(&cd->a, &sc.F);
        element_init(&cd->b, &sc.F);
        sc.F.set_si(&cd->a, sc.ref.a);
        sc.F.set_si(&cd->b, sc.ref.b);
        c.data = cd;
    }
    ~hand_curve() { c.curve_clear(&c); }
};

// The group of a hand-filled record against the integer model: every
// multiple of every point by pow_mpz and the products of multiples by
// element_multi_pow; the encodings of its points read back exactly when
// want_decoding (the curve's equation is known only for the library's own
// short Weierstrass records).
void check_group(curve *c, const int_curve &ref, long order, bool want_decoding) {
    mpz_t n, cofac;
    mpz_init_set_si(n, order);
    mpz_init_set_ui(cofac, 1);
    field G;
    field_init_curve_group(&G, c, n, cofac);
    {  // the elements are cleared before their group
        const std::vector<pt> pts = ref.points();
        owned_element x(&G), y(&G), z(&G);
        for (const pt &u : pts) {
            put(P(x.get()), u);
            for (long k = -2; k <= order + 1; k++) {
                mpz_set_si(n, k);
                G.pow_mpz(y.get(), x.get(), n);
                ASSERT_EQ(get(P(y.get())), ref.mul(mod(k, order), u)) << k << " * " << u;
            }
            if (u.inf) continue;
            std::vector<unsigned char> buf(static_cast<size_t>(G.length_in_bytes(x.get())));
            ASSERT_GT(G.to_bytes(buf.data(), x.get()), 0);
            EXPECT_EQ(G.from_bytes(z.get(), buf.data()) > 0, want_decoding) << u;
            if (want_decoding) EXPECT_EQ(get(P(z.get())), u);
        }
        element base[3];
        mpz_t exp[3];
        pt want;
        for (int i = 0; i < 3; i++) {
            element_init(&base[i], &G);
            const pt &u = pts[(static_cast<size_t>(i) * 7 + 2) % pts.size()];
            put(P(&base[i]), u);
            mpz_init_set_si(exp[i], 5 - 4 * i);
            want = ref.add(want, ref.mul(mod(5 - 4 * i, order), u));
        }
        element_multi_pow(x.get(), base, exp, 3);
        EXPECT_EQ(get(P(x.get())), want);
        for (int i = 0; i < 3; i++) {
            element_clear(&base[i]);
            mpz_clear(exp[i]);
        }
    }
    field_clear(&G);
    mpz_clears(n, cofac, nullptr);
}

// Assembled from the affine functions, the record is the curve
// curve_init_cc_ab would have built: the fast paths serve it and its group
// decodes (on both doublings).
TEST(CurveKind, HandFilledRecordOfTheAffineFunctionsIsAShortWeierstrassCurve) {
    struct {
        long a, b, order;
        int kind;
    } cases[] = {{1, 6, 18, CURVE_KIND_CC}, {0, 6, 21, CURVE_KIND_CC_A0}};
    for (auto &k : cases) {
        small_curve sc(19, k.a, k.b);
        ASSERT_EQ(static_cast<long>(sc.ref.points().size()), k.order);
        hand_curve h(sc, false);
        EXPECT_EQ(h.c.kind, CURVE_KIND_UNKNOWN);
        EXPECT_EQ(curve_kind_of(&h.c), k.kind) << "a = " << k.a;
        EXPECT_TRUE(jac_serves(&h.c));
        check_group(&h.c, sc.ref, k.order, true);
        h.c.kind = 0x5a5a5a5a;  // a record not zeroed reads as one filled by hand
        EXPECT_EQ(curve_kind_of(&h.c), k.kind) << "a = " << k.a;
        h.c.kind = CURVE_KIND_UNKNOWN;
    }
}

// With a slot of its own the record is of no known kind: the library runs
// that slot and computes what the model does, as before kinds.
TEST(CurveKind, HandFilledRecordWithASlotOfItsOwnRunsItsSlots) {
    small_curve sc(19, 1, 6);
    hand_curve h(sc, true);
    EXPECT_EQ(curve_kind_of(&h.c), CURVE_KIND_UNKNOWN);
    EXPECT_FALSE(jac_serves(&h.c));
    EXPECT_EQ(curve_is_cc(&h.c), 0);
    own_adds = 0;
    check_group(&h.c, sc.ref, 18, false);
    EXPECT_GT(own_adds, 0) << "the record's own add slot never ran";
}

// A copy of a built curve keeps the kind; with one of the operation slots
// replaced (the kind still copied) it is of no known kind and runs its slot.
TEST(CurveKind, CopyWithAReplacedSlotRunsItsSlot) {
    small_curve sc(19, 1, 6);
    curve E = sc.E;  // shares sc's coefficients, released by sc
    EXPECT_EQ(curve_kind_of(&E), CURVE_KIND_CC);
    E.add = counting_add;
    ASSERT_EQ(E.kind, CURVE_KIND_CC);
    EXPECT_EQ(curve_kind_of(&E), CURVE_KIND_UNKNOWN);
    EXPECT_FALSE(jac_serves(&E));
    own_adds = 0;
    check_group(&E, sc.ref, 18, false);
    EXPECT_GT(own_adds, 0);
    E = sc.E;
    E.dbl_no_check = cc_double_no_check_ais0;  // a = 1, doubled as if a were 0
    EXPECT_EQ(curve_kind_of(&E), CURVE_KIND_CC_A0) << "the doubling the slot runs decides a's kind";
}

}  // namespace
