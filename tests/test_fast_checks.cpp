// The limb square roots, subgroup checks and decoders of BLS12-381 and
// BN254 (pairing/fast_checks.h) against the slot versions of the records:
// roots against is_sqr on edge values and random ones, the endomorphism
// tests against the slot ones and [r]P = O on points of the subgroup, of
// the whole curve and of small order, and the decoder on encodings of
// random x against the slot curve equation and subgroup test.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../internal/montfp_internal.h"
#include "../internal/fast_checks.h"
#include "../internal/pairing_internal.h"
#include "pairing_testing.h"
#include "vek/decode.h"
#include "vek/fieldquadratic.h"

namespace {

using namespace vek;
using namespace pairing_testing;
using limb = std::uint64_t;
using vek_testing::Pt;

pairing_impl *impl(pairing *p) { return static_cast<pairing_impl *>(p->data); }

point *pt(element *e) { return static_cast<point *>(e->data); }

fq_element_data *pair(element *e) { return static_cast<fq_element_data *>(e->data); }

int limbs_of(pairing *p) { return impl(p)->family == FAMILY_BLS12_381 ? 6 : 4; }

// The limbs of an element of F_p or F_p^2 (c0 then c1), and back.
void get(limb *dst, element *a, int degree, int N) {
    if (degree == 1) {
        mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(dst), a);
    } else {
        mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(dst), &pair(a)->x);
        mont_fp_get_limbs(reinterpret_cast<mp_limb_t *>(dst + N), &pair(a)->y);
    }
}

void set(element *a, const limb *src, int degree, int N) {
    if (degree == 1) {
        mont_fp_set_limbs(a, reinterpret_cast<const mp_limb_t *>(src));
    } else {
        mont_fp_set_limbs(&pair(a)->x, reinterpret_cast<const mp_limb_t *>(src));
        mont_fp_set_limbs(&pair(a)->y, reinterpret_cast<const mp_limb_t *>(src + N));
    }
}

struct curve_case {
    const char *name;
    pairing *(*record)();
};
const curve_case curves[] = {{"BLS12-381", bls}, {"BN254", bn}};

// Values whose roots the chains and the norm method treat apart: 0, 1,
// -1 (no root in F_p), small squares and non-squares, values with one
// coefficient zero in F_p^2, and p - 1 in either coefficient.
std::vector<std::pair<long, long>> edge_values() {
    return {{0, 0}, {1, 0}, {-1, 0}, {2, 0}, {3, 0}, {4, 0}, {-4, 0}, {0, 1}, {0, -1},
            {0, 2}, {1, 1}, {1, -1}, {-1, -1}, {3, 4}, {-3, 4}, {0, 4}, {9, 0}, {-9, 0}};
}

// Runs check on the edge values, random values, random squares and random
// values times a non-square, in F_p (degree 1) or F_p^2 (degree 2).
template <class F>
void over_values(pairing *p, int degree, F check) {
    pairing_impl *d = impl(p);
    field *K = degree == 1 ? &d->Fp : &d->Fp2;
    Elt a(K), s(K);
    for (auto [c0, c1] : edge_values()) {
        if (degree == 1) {
            if (c1) continue;
            K->set_si(&a.e, c0);
        } else {
            d->Fp.set_si(&pair(&a.e)->x, c0);
            d->Fp.set_si(&pair(&a.e)->y, c1);
        }
        check(&a.e);
    }
    for (int i = 0; i < 40; i++) {
        K->random(&a.e);
        if (i % 4 == 1) K->square(&a.e, &a.e);
        if (i % 4 == 2) K->mul(&a.e, &a.e, field_get_nqr(K));
        if (i % 4 == 3 && degree == 2) d->Fp.set0(&pair(&a.e)->y);  // a value of F_p
        check(&a.e);
    }
}

TEST(FastChecks, SqrtAgainstSlots) {
    for (const curve_case &c : curves) {
        pairing *p = c.record();
        const int N = limbs_of(p);
        const bool is_bls = impl(p)->family == FAMILY_BLS12_381;
        for (int degree : {1, 2}) {
            field *K = degree == 1 ? &impl(p)->Fp : &impl(p)->Fp2;
            int squares = 0, others = 0;
            over_values(p, degree, [&](element *a) {
                limb in[12], out[12];
                get(in, a, degree, N);
                const bool ok = fast_sqrt(is_bls, degree, out, in);
                ASSERT_EQ(ok, K->is_sqr(a) != 0) << c.name << " degree " << degree;
                (ok ? squares : others)++;
                if (!ok) return;
                Elt r(K), r2(K);
                set(&r.e, out, degree, N);
                K->square(&r2.e, &r.e);
                EXPECT_EQ(K->cmp(&r2.e, a), 0) << c.name << " degree " << degree;
            });
            EXPECT_GT(squares, 10);
            EXPECT_GT(others, 5);
        }
    }
}

// Points of the subgroup and their negatives, of the whole curve, of order
// dividing the cofactor, and sums of one of the subgroup and one of order
// dividing the cofactor.
std::vector<std::string> point_kinds() { return {"subgroup", "curve", "negated", "cofactor", "mixed"}; }

void make_point(element *e, pairing *p, bool g2, const std::string &kind) {
    field *G = g2 ? p->G2 : p->G1;
    curve *E = curve_of(G);
    if (kind == "subgroup" || kind == "negated") {
        G->random(e);
        if (kind == "negated") E->neg(pt(e), pt(e));
        return;
    }
    E->random(pt(e));
    if (kind == "cofactor" || kind == "mixed") E->mul(pt(e), p->r, pt(e));
    if (kind == "mixed") {
        Elt s(G);
        G->random(&s.e);
        E->add(pt(e), pt(e), pt(&s.e));
    }
}

bool limb_test(pairing *p, bool g2, element *e) {
    fast_group g;
    EXPECT_TRUE(limb_group_of(&g, impl(p), g2 ? GROUP_G2 : GROUP_G1));
    const int N = limbs_of(p), degree = g2 ? 2 : 1;
    limb xy[24];
    get(xy, &pt(e)->x, degree, N);
    get(xy + degree * N, &pt(e)->y, degree, N);
    EXPECT_TRUE(fast_on_curve(g, xy));
    return fast_in_subgroup(g, xy);
}

TEST(FastChecks, SubgroupAgainstSlots) {
    for (const curve_case &c : curves) {
        pairing *p = c.record();
        for (bool g2 : {false, true}) {
            field *G = g2 ? p->G2 : p->G1;
            int inside = 0, outside = 0;
            for (const std::string &kind : point_kinds()) {
                for (int i = 0; i < 4; i++) {
                    Elt e(G);
                    make_point(&e.e, p, g2, kind);
                    if (pt(&e.e)->inf_flag) continue;
                    const bool slow = pairing_in_subgroup(&e.e, 0);
                    EXPECT_EQ(slot_in_subgroup(pt(&e.e), impl(p), g2 ? GROUP_G2 : GROUP_G1), slow)
                        << c.name << (g2 ? " G2 " : " G1 ") << kind;
                    EXPECT_EQ(limb_test(p, g2, &e.e), slow) << c.name << (g2 ? " G2 " : " G1 ") << kind;
                    EXPECT_EQ(pairing_in_subgroup(&e.e, 1), slow) << c.name << (g2 ? " G2 " : " G1 ") << kind;
                    (slow ? inside : outside)++;
                }
            }
            EXPECT_GE(inside, 8) << c.name << (g2 ? " G2" : " G1");
            // BN254's G1 is its whole curve; every other group has points off it.
            if (g2 || impl(p)->family == FAMILY_BLS12_381) EXPECT_GE(outside, 8) << c.name;
        }
    }
}

// (0, +-2) has order 3 on y^2 = x^3 + 4; with a point of the subgroup added
// it has order 3r. Both are refused, the generator is not.
TEST(FastChecks, OrderThreeOnBls12_381) {
    pairing *p = bls();
    pairing_impl *d = impl(p);
    for (long y : {2, -2}) {
        Elt t(p->G1), g(p->G1), s(p->G1);
        d->Fp.set0(&pt(&t.e)->x);
        d->Fp.set_si(&pt(&t.e)->y, y);
        pt(&t.e)->inf_flag = 0;
        pairing_g1_generator(&g.e, p);
        curve_of(p->G1)->add(pt(&s.e), pt(&t.e), pt(&g.e));
        for (element *e : {&t.e, &s.e}) {
            EXPECT_FALSE(limb_test(p, false, e)) << y;
            EXPECT_FALSE(slot_in_subgroup(pt(e), d, GROUP_G1)) << y;
            EXPECT_FALSE(pairing_in_subgroup(e, 0)) << y;
        }
        EXPECT_TRUE(limb_test(p, false, &g.e));
        std::vector<unsigned char> b = encode(&t.e, 1);
        EXPECT_EQ(pairing_element_from_bytes(&t.e, b.data(), b.size()), VEK_DECODE_NOT_IN_SUBGROUP);
        b = encode(&s.e, 0);
        EXPECT_EQ(pairing_element_from_bytes(&s.e, b.data(), b.size()), VEK_DECODE_NOT_IN_SUBGROUP);
    }
}

// Big-endian bytes of the integer of a coefficient of F_p.
void put_be(unsigned char *buf, element *a, int len) {
    Z z;
    a->field->to_mpz(z.z, a);
    std::fill(buf, buf + len, 0);
    size_t count = 0;
    std::vector<unsigned char> tmp(static_cast<size_t>(len) + 1);
    mpz_export(tmp.data(), &count, 1, 1, 1, 0, z.z);
    std::copy(tmp.begin(), tmp.begin() + static_cast<long>(count), buf + len - static_cast<long>(count));
}

bool fp_larger(element *a) {
    Z z;
    a->field->to_mpz(z.z, a);
    mpz_mul_2exp(z.z, z.z, 1);
    return mpz_cmp(z.z, a->field->order) > 0;
}

// Random x (half of them x of points of the curve, the rest anything) as
// compressed encodings with either sign: refused as off the curve exactly
// when x^3 + b is no square on the slots; otherwise decoded, without the
// subgroup check, to the point of x with the flagged sign, and with it
// accepted exactly when [r]P = O.
TEST(FastChecks, DecodeRandomXAgainstSlots) {
    for (const curve_case &c : curves) {
        pairing *p = c.record();
        pairing_impl *d = impl(p);
        const bool is_bls = d->family == FAMILY_BLS12_381;
        const int L = d->coord_bytes;
        for (bool g2 : {false, true}) {
            field *G = g2 ? p->G2 : p->G1;
            curve *E = curve_of(G);
            field *K = E->field;
            const int degree = g2 ? 2 : 1;
            int on = 0, off = 0, in = 0;
            for (int i = 0; i < 24; i++) {
                Elt x(K), rhs(K), e(G), y2(K);
                if (i % 2) {
                    K->random(&x.e);
                } else {
                    Pt q(E);
                    E->random(&q.p);
                    K->set(&x.e, &q.p.x);
                }
                K->square(&rhs.e, &x.e);
                K->mul(&rhs.e, &rhs.e, &x.e);
                K->add(&rhs.e, &rhs.e, g2 ? &d->b2 : &d->b1);
                const bool sign = i % 4 < 2;
                std::vector<unsigned char> b(static_cast<size_t>(degree * L));
                if (g2) {
                    put_be(b.data(), &pair(&x.e)->y, L);
                    put_be(b.data() + L, &pair(&x.e)->x, L);
                } else {
                    put_be(b.data(), &x.e, L);
                }
                if (is_bls) b[0] |= 0x80 | (sign ? 0x20 : 0);
                else if (sign) b[0] |= 0x40;
                const int n = pairing_element_from_bytes_unchecked_subgroup(&e.e, b.data(), b.size());
                if (!K->is_sqr(&rhs.e)) {
                    EXPECT_EQ(n, VEK_DECODE_NOT_ON_CURVE) << c.name << " degree " << degree;
                    EXPECT_TRUE(pt(&e.e)->inf_flag);
                    off++;
                    continue;
                }
                on++;
                ASSERT_EQ(n, static_cast<int>(b.size())) << c.name << " degree " << degree;
                EXPECT_EQ(K->cmp(&pt(&e.e)->x, &x.e), 0);
                K->square(&y2.e, &pt(&e.e)->y);
                EXPECT_EQ(K->cmp(&y2.e, &rhs.e), 0);
                element *y = &pt(&e.e)->y;
                const bool larger = !g2 ? fp_larger(y)
                                        : (d->Fp.is0(&pair(y)->y) ? fp_larger(&pair(y)->x)
                                                                  : fp_larger(&pair(y)->y));
                EXPECT_EQ(larger, sign) << c.name << " degree " << degree;
                const bool member = pairing_in_subgroup(&e.e, 0);
                in += member;
                Elt f(G);
                const int m = pairing_element_from_bytes(&f.e, b.data(), b.size());
                EXPECT_EQ(m, member ? n : VEK_DECODE_NOT_IN_SUBGROUP) << c.name << " degree " << degree;
                if (member) EXPECT_EQ(G->cmp(&f.e, &e.e), 0);
            }
            EXPECT_GE(on, 12);
            EXPECT_GE(off, 3);
            // Only BN254's G1 has no points outside the subgroup.
            if (!g2 && !is_bls) EXPECT_EQ(in, on);
            else EXPECT_EQ(in, 0);
        }
    }
}

// The uncompressed forms: a point of the whole curve decodes exactly when
// it is in the subgroup, a y that does not fit x is off the curve, and a
// coordinate p or above is not canonical.
TEST(FastChecks, UncompressedForms) {
    for (const curve_case &c : curves) {
        pairing *p = c.record();
        for (bool g2 : {false, true}) {
            field *G = g2 ? p->G2 : p->G1;
            for (const std::string &kind : point_kinds()) {
                Elt e(G), f(G);
                make_point(&e.e, p, g2, kind);
                if (pt(&e.e)->inf_flag) continue;
                std::vector<unsigned char> b = encode(&e.e, 0);
                const bool member = pairing_in_subgroup(&e.e, 0);
                const int n = pairing_element_from_bytes(&f.e, b.data(), b.size());
                EXPECT_EQ(n, member ? static_cast<int>(b.size()) : VEK_DECODE_NOT_IN_SUBGROUP)
                    << c.name << kind;
                std::vector<unsigned char> bad = b;
                bad.back() ^= 1;
                EXPECT_EQ(pairing_element_from_bytes(&f.e, bad.data(), bad.size()), VEK_DECODE_NOT_ON_CURVE)
                    << c.name << kind;
                bad = b;
                const size_t y0 = b.size() / 2;
                bad[y0] = 0xff;  // y's top byte: beyond p
                EXPECT_EQ(pairing_element_from_bytes(&f.e, bad.data(), bad.size()), VEK_DECODE_NOT_CANONICAL)
                    << c.name << kind;
            }
        }
    }
}

}  // namespace
