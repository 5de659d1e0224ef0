// The pairing record: the known pairings of BLS12-381 and BN254, the
// generators, bilinearity, non-degeneracy and e^r = 1, pairing_apply
// against the reference path, pairing_product and the split halves against
// single pairings, the supersingular record against the existing pairing,
// the groups as field records, and the stops on elements of the wrong
// group.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pairing_testing.h"
#include "vek/curve.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/pairing.h"

namespace {

using namespace vek;
using namespace pairing_testing;

std::string gt_hex(element *e) { return enc_hex(e, 0); }

std::string joined(const nlohmann::json &list) {
    std::string s;
    for (const auto &c : list) s += c.get<std::string>();
    return s;
}

// The decoded P and Q of case c are a*G1 and b*G2, and e(P, Q) is its e.
void expect_case(pairing *p, Elt &P, Elt &Q, const nlohmann::json &c) {
    Elt g1(p->G1), g2(p->G2), e(p->GT);
    Z a(c["a"].get<std::string>()), b(c["b"].get<std::string>());
    pairing_g1_generator(&g1.e, p);
    pairing_g2_generator(&g2.e, p);
    g1.e.field->pow_mpz(&g1.e, &g1.e, a.z);
    g2.e.field->pow_mpz(&g2.e, &g2.e, b.z);
    EXPECT_EQ(p->G1->cmp(&P.e, &g1.e), 0);
    EXPECT_EQ(p->G2->cmp(&Q.e, &g2.e), 0);
    pairing_apply(&e.e, &P.e, &Q.e, p);
    EXPECT_EQ(gt_hex(&e.e), joined(c["e"])) << "a = " << c["a"] << ", b = " << c["b"];
}

// a*G1, b*G2 and e(a*G1, b*G2) of the vectors, through the record; the
// inputs are decoded and also held against the multiples of the generators.
TEST(PairingKnownAnswers, Bls12_381) {
    pairing *p = bls();
    for (const auto &c : vectors()["bls12_381"]["pairings"]) {
        Elt P(p->G1), Q(p->G2);
        decode_ok(&P.e, c["P"]);
        decode_ok(&Q.e, c["Q"]);
        expect_case(p, P, Q, c);
    }
}

// BN254's cases give P as (x, y) and Q as (x.c0, x.c1, y.c0, y.c1); the
// precompile form orders Q's halves c1 first.
TEST(PairingKnownAnswers, Bn254) {
    pairing *p = bn();
    for (const auto &c : vectors()["bn254"]["pairings"]) {
        Elt P(p->G1), Q(p->G2);
        const auto &q = c["Q"];
        decode_ok(&P.e, c["P"][0].get<std::string>() + c["P"][1].get<std::string>());
        decode_ok(&Q.e, q[1].get<std::string>() + q[0].get<std::string>() +
                            q[3].get<std::string>() + q[2].get<std::string>());
        expect_case(p, P, Q, c);
    }
}

struct Record {
    const char *name;
    pairing *(*get)();
};

class PairingLaws : public ::testing::TestWithParam<Record> {};

// e(aP, bQ) = e(P, Q)^(ab) = e(abP, Q), e(P, Q) != 1, e(P, Q)^r = 1 in the
// target field, and e(O, Q) = e(P, O) = 1.
TEST_P(PairingLaws, BilinearNonDegenerateOfOrderR) {
    pairing *p = GetParam().get();
    Elt P(p->G1), Q(p->G2), aP(p->G1), bQ(p->G2), abP(p->G1), O1(p->G1), O2(p->G2);
    Elt e(p->GT), e1(p->GT), e2(p->GT), t(p->GT);
    Elt a(p->Zr), b(p->Zr), ab(p->Zr);
    Z za, zb, zab;
    p->G1->random(&P.e);
    p->G2->random(&Q.e);
    p->Zr->random(&a.e);
    p->Zr->random(&b.e);
    p->Zr->mul(&ab.e, &a.e, &b.e);
    p->Zr->to_mpz(za.z, &a.e);
    p->Zr->to_mpz(zb.z, &b.e);
    p->Zr->to_mpz(zab.z, &ab.e);
    p->G1->pow_mpz(&aP.e, &P.e, za.z);
    p->G2->pow_mpz(&bQ.e, &Q.e, zb.z);
    p->G1->pow_mpz(&abP.e, &P.e, zab.z);

    pairing_apply(&e.e, &P.e, &Q.e, p);
    EXPECT_FALSE(p->GT->is1(&e.e));
    Elt rpow(pairing_target_field(p)), ev(pairing_target_field(p));
    gt_value(ev, &e.e, p);
    rpow.e.field->pow_mpz(&rpow.e, &ev.e, p->r);
    EXPECT_TRUE(rpow.e.field->is1(&rpow.e));

    pairing_apply(&e1.e, &aP.e, &bQ.e, p);
    p->GT->pow_mpz(&t.e, &e.e, zab.z);
    EXPECT_EQ(p->GT->cmp(&e1.e, &t.e), 0);
    pairing_apply(&e2.e, &abP.e, &Q.e, p);
    EXPECT_EQ(p->GT->cmp(&e2.e, &t.e), 0);

    pairing_apply(&t.e, &O1.e, &Q.e, p);
    EXPECT_TRUE(p->GT->is1(&t.e));
    pairing_apply(&t.e, &P.e, &O2.e, p);
    EXPECT_TRUE(p->GT->is1(&t.e));
}

// pairing_apply against the reference path, the split halves against
// pairing_apply, and pairing_product against the product of single ones
// (with an O among the pairs).
TEST_P(PairingLaws, PathsAgree) {
    pairing *p = GetParam().get();
    const int n = 3;
    std::vector<element> P(n), Q(n);
    for (int i = 0; i < n; i++) {
        element_init(&P[i], p->G1);
        element_init(&Q[i], p->G2);
        p->G1->random(&P[i]);
        p->G2->random(&Q[i]);
    }
    p->G2->set1(&Q[1]);
    Elt e(p->GT), ref(p->GT), prod(p->GT), split(p->GT), f(pairing_target_field(p));
    p->GT->set1(&prod.e);
    for (int i = 0; i < n; i++) {
        pairing_apply(&e.e, &P[i], &Q[i], p);
        if (i == 0) {
            pairing_apply_reference(&ref.e, &P[i], &Q[i], p);
            EXPECT_EQ(p->GT->cmp(&e.e, &ref.e), 0) << GetParam().name;
            pairing_miller_loop(&f.e, &P[i], &Q[i], p);
            pairing_final_exp(&split.e, &f.e, p);
            EXPECT_EQ(p->GT->cmp(&e.e, &split.e), 0) << GetParam().name;
        }
        p->GT->mul(&prod.e, &prod.e, &e.e);
    }
    pairing_product(&e.e, P.data(), Q.data(), n, p);
    EXPECT_EQ(p->GT->cmp(&e.e, &prod.e), 0);
    // The shared Miller loop of every prefix, finished once.
    for (int k = 0; k <= n; k++) {
        pairing_miller_product(&f.e, P.data(), Q.data(), k, p);
        pairing_final_exp(&split.e, &f.e, p);
        pairing_product(&e.e, P.data(), Q.data(), k, p);
        EXPECT_EQ(p->GT->cmp(&e.e, &split.e), 0) << GetParam().name << " " << k;
    }
    pairing_product(&e.e, P.data(), Q.data(), 0, p);
    EXPECT_TRUE(p->GT->is1(&e.e));
    for (int i = 0; i < n; i++) {
        element_clear(&P[i]);
        element_clear(&Q[i]);
    }
}

// The groups as field records: orders, identities, inverses, and the
// scalar multiplication reduced by the group order.
TEST_P(PairingLaws, GroupsAreFieldRecords) {
    pairing *p = GetParam().get();
    EXPECT_EQ(mpz_cmp(p->G1->order, p->r), 0);
    EXPECT_EQ(mpz_cmp(p->G2->order, p->r), 0);
    EXPECT_EQ(mpz_cmp(p->GT->order, p->r), 0);
    EXPECT_EQ(mpz_cmp(p->Zr->order, p->r), 0);
    field *groups[] = {p->G1, p->G2, p->GT};
    for (field *G : groups) {
        Elt g(G), h(G), t(G);
        G->random(&g.e);
        G->invert(&h.e, &g.e);
        G->mul(&t.e, &g.e, &h.e);
        Elt one(G);
        G->set1(&one.e);
        EXPECT_EQ(G->cmp(&t.e, &one.e), 0);
        // On the points, the curve's own multiplication (the group's splits
        // the scalar, which holds only inside the subgroup this asks about).
        if (field_is_curve_group(G))
            static_cast<point *>(g.e.data)->curve->mul(static_cast<point *>(t.e.data), p->r,
                                                       static_cast<point *>(g.e.data));
        else
            G->pow_mpz(&t.e, &g.e, p->r);
        EXPECT_EQ(G->cmp(&t.e, &one.e), 0);
        Z r1;
        mpz_add_ui(r1.z, p->r, 1);
        G->pow_mpz(&t.e, &g.e, r1.z);
        EXPECT_EQ(G->cmp(&t.e, &g.e), 0);
        // Fixed-base tables and the shared chain of pow2 against pow_mpz.
        Z m, n;
        mpz_tdiv_q_2exp(m.z, p->r, 3);
        mpz_tdiv_q_2exp(n.z, p->r, 7);
        mpz_add_ui(n.z, n.z, 12345);
        element_pp pp;
        pp.field = G;
        G->pp_init(&pp, &g.e);
        Elt u(G), v(G), w(G);
        G->pp_pow(&u.e, m.z, &pp);
        G->pow_mpz(&v.e, &g.e, m.z);
        EXPECT_EQ(G->cmp(&u.e, &v.e), 0);
        G->pp_clear(&pp);
        element_pow2_mpz(&u.e, &g.e, m.z, &h.e, n.z);
        G->pow_mpz(&w.e, &h.e, n.z);
        G->mul(&v.e, &v.e, &w.e);
        EXPECT_EQ(G->cmp(&u.e, &v.e), 0);
    }
    // GT's products and powers against the target field's own.
    field *K = pairing_target_field(p);
    Elt a(p->GT), b(p->GT), c(p->GT), k(K), ka(K), kb(K), kc(K);
    p->GT->random(&a.e);
    p->GT->random(&b.e);
    gt_value(ka, &a.e, p);
    gt_value(kb, &b.e, p);
    p->GT->mul(&c.e, &a.e, &b.e);
    K->mul(&k.e, &ka.e, &kb.e);
    gt_value(kc, &c.e, p);
    EXPECT_EQ(K->cmp(&k.e, &kc.e), 0);
    p->GT->square(&c.e, &a.e);
    K->square(&k.e, &ka.e);
    gt_value(kc, &c.e, p);
    EXPECT_EQ(K->cmp(&k.e, &kc.e), 0);
    Z n("1f00000000000000000000000000000000000000000000000000000000000123");
    p->GT->pow_mpz(&c.e, &a.e, n.z);
    mpz_mod(n.z, n.z, p->r);
    K->pow_mpz(&k.e, &ka.e, n.z);
    gt_value(kc, &c.e, p);
    EXPECT_EQ(K->cmp(&k.e, &kc.e), 0);
}

INSTANTIATE_TEST_SUITE_P(Records, PairingLaws,
                         ::testing::Values(Record{"bls12_381", bls}, Record{"bn254", bn},
                                           Record{"supersingular", ss}),
                         [](const auto &info) { return std::string(info.param.name); });

// The limb-level path against the reference path on random points, on
// their negatives and on multiples of the generators; and the Miller value
// of either path gives the same pairing through either final
// exponentiation (they may differ by factors the exponentiation removes).
TEST(PairingFastPath, EqualsReference) {
    for (pairing *p : {bls(), bn()}) {
        Elt P(p->G1), Q(p->G2), e(p->GT), ref(p->GT);
        for (int i = 0; i < 3; i++) {
            if (i == 0) {
                pairing_g1_generator(&P.e, p);
                pairing_g2_generator(&Q.e, p);
                Z k("1234567890abcdef");
                p->G1->pow_mpz(&P.e, &P.e, k.z);
            } else {
                p->G1->random(&P.e);
                p->G2->random(&Q.e);
            }
            if (i == 2) p->G2->invert(&Q.e, &Q.e);
            pairing_apply(&e.e, &P.e, &Q.e, p);
            pairing_apply_reference(&ref.e, &P.e, &Q.e, p);
            EXPECT_EQ(p->GT->cmp(&e.e, &ref.e), 0) << "case " << i;
        }
        // e(P, Q) * e(-P, Q) = 1 through the shared loop of pairing_product.
        Elt nP(p->G1);
        p->G1->invert(&nP.e, &P.e);
        element ps[2] = {P.e, nP.e}, qs[2] = {Q.e, Q.e};
        pairing_product(&e.e, ps, qs, 2, p);
        EXPECT_TRUE(p->GT->is1(&e.e));
    }
}

// One record read from several threads at once: pairings, products,
// decoding (square roots, subgroup tests) and encoding give in every thread
// what they give in one.
TEST(PairingThreads, OneRecordManyReaders) {
    for (pairing *p : {bls(), bn()}) {
        Elt g1(p->G1), g2(p->G2), e(p->GT);
        pairing_g1_generator(&g1.e, p);
        pairing_g2_generator(&g2.e, p);
        pairing_apply(&e.e, &g1.e, &g2.e, p);
        const std::string want = gt_hex(&e.e);
        const std::vector<unsigned char> g1c = encode(&g1.e, 1), g2c = encode(&g2.e, 1);
        std::vector<int> ok(4, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            threads.emplace_back([&, t] {
                int good = 0;
                for (int i = 0; i < 3; i++) {
                    Elt P(p->G1), Q(p->G2), f(p->GT);
                    bool decoded =
                        pairing_element_from_bytes(&P.e, g1c.data(), g1c.size()) ==
                            static_cast<int>(g1c.size()) &&
                        pairing_element_from_bytes(&Q.e, g2c.data(), g2c.size()) ==
                            static_cast<int>(g2c.size());
                    element ps[1] = {P.e}, qs[1] = {Q.e};
                    if (i % 2) pairing_apply(&f.e, &P.e, &Q.e, p);
                    else pairing_product(&f.e, ps, qs, 1, p);
                    std::vector<unsigned char> b(576);
                    int n = pairing_element_to_bytes(b.data(), &f.e, 0);
                    b.resize(static_cast<size_t>(n));
                    if (decoded && hex(b) == want) good++;
                }
                ok[t] = good;
            });
        }
        for (auto &th : threads) th.join();
        for (int t = 0; t < 4; t++) EXPECT_EQ(ok[t], 3) << "thread " << t;
    }
}

// More pairs than the limb-level loop keeps on the stack.
TEST(PairingFastPath, LongProduct) {
    for (pairing *p : {bls(), bn()}) {
        const int n = 10;
        std::vector<element> P(n), Q(n);
        Elt e(p->GT), prod(p->GT);
        p->GT->set1(&prod.e);
        for (int i = 0; i < n; i++) {
            element_init(&P[i], p->G1);
            element_init(&Q[i], p->G2);
            p->G1->random(&P[i]);
            p->G2->random(&Q[i]);
            pairing_apply(&e.e, &P[i], &Q[i], p);
            p->GT->mul(&prod.e, &prod.e, &e.e);
        }
        pairing_product(&e.e, P.data(), Q.data(), n, p);
        EXPECT_EQ(p->GT->cmp(&e.e, &prod.e), 0);
        for (int i = 0; i < n; i++) {
            element_clear(&P[i]);
            element_clear(&Q[i]);
        }
    }
}

// Points off their curve stop the pairing.
TEST(PairingDeathTest, OffCurveStops) {
    Elt g1(bn()->G1), g2(bn()->G2), e(bn()->GT);
    pairing_g1_generator(&g1.e, bn());
    pairing_g2_generator(&g2.e, bn());
    point *P = static_cast<point *>(g1.e.data);
    P->y.field->set_si(&P->y, 3);
    EXPECT_DEATH(pairing_apply(&e.e, &g1.e, &g2.e, bn()), "in1 is not a point of G1's curve");
}

// The curve checks of the inputs on both curves and both groups: a moved
// coordinate (y of G1, the c0 of y of G2) is named, the generators pass.
TEST(PairingInputs, OffCurveNamed) {
    for (pairing *p : {bls(), bn()}) {
        Elt g1(p->G1), g2(p->G2);
        pairing_g1_generator(&g1.e, p);
        pairing_g2_generator(&g2.e, p);
        EXPECT_EQ(pairing_check_inputs(&g1.e, &g2.e, p), nullptr);
        point *Q = static_cast<point *>(g2.e.data);
        element *y0 = &static_cast<fq_element_data *>(Q->y.data)->x;
        y0->field->set_si(y0, 3);
        const char *why = pairing_check_inputs(&g1.e, &g2.e, p);
        EXPECT_STREQ(why ? why : "", "in2 is not a point of G2's curve");
        point *P = static_cast<point *>(g1.e.data);
        P->y.field->set_si(&P->y, 3);
        why = pairing_check_inputs(&g1.e, &g2.e, p);
        EXPECT_STREQ(why ? why : "", "in1 is not a point of G1's curve");
    }
}

// The generators encode as the vectors' multiples by 1 (BLS12-381) and as
// (1, 2) and EIP-197's point (BN254).
TEST(PairingGenerators, Standard) {
    const auto &m = vectors()["bls12_381"]["multiples"];
    for (const auto &c : m) {
        if (c["k"] != "1") continue;
        Elt g1(bls()->G1), g2(bls()->G2);
        pairing_g1_generator(&g1.e, bls());
        pairing_g2_generator(&g2.e, bls());
        EXPECT_EQ(enc_hex(&g1.e, 0), c["G1u"]);
        EXPECT_EQ(enc_hex(&g2.e, 1), c["G2c"]);
    }
    Elt g1(bn()->G1), g2(bn()->G2);
    pairing_g1_generator(&g1.e, bn());
    pairing_g2_generator(&g2.e, bn());
    std::string one_two(126, '0');
    one_two.insert(63, "1");
    one_two += "2";
    EXPECT_EQ(enc_hex(&g1.e, 0), one_two);
    EXPECT_EQ(enc_hex(&g2.e, 0),
              "198e9393920d483a7260bfb731fb5d25f1aa493335a9e71297e485b7aef312c2"
              "1800deef121f1e76426a00665e5c4479674322d4f75edadd46debd5cd992f6ed"
              "090689d0585ff075ec9e99ad690c3395bc4b313370b38ef355acdadcd122975b"
              "12c85ea5db8c6deb4aab71808dcb408fe3d1e7690c43d37b4ce6cc0166fa7daa");
    // The supersingular record's generator is a fixed point of order r.
    Elt s1(ss()->G1), s2(ss()->G1), t(ss()->G1);
    pairing_g1_generator(&s1.e, ss());
    pairing_g2_generator(&s2.e, ss());
    EXPECT_EQ(ss()->G1->cmp(&s1.e, &s2.e), 0);
    EXPECT_FALSE(static_cast<point *>(s1.e.data)->inf_flag);
    EXPECT_EQ(pairing_in_subgroup(&s1.e, 0), 1);
    EXPECT_EQ(ss()->G2, ss()->G1);
}

// The supersingular record's Miller loop and final exponentiation (the
// reference path) give what tate_pairing_supersingular gives, on every pair
// of a small record.
TEST(SupersingularRecord, ReferenceEqualsExistingPairingOnSmallField) {
    // q = 59 = 3 mod 4, q + 1 = 60 = 4 * 15: r = 5.
    mpz_t q, r;
    mpz_init_set_ui(q, 59);
    mpz_init_set_ui(r, 5);
    pairing p;
    pairing_init_supersingular(&p, q, r);
    curve *E = curve_of(p.G1);
    std::vector<element> pts;
    // Every point of order dividing 5: the cofactor times every point.
    for (long x = 0; x < 59; x++) {
        Elt X(E->field);
        X.e.field->set_si(&X.e, x);
        point t;
        point_init(&t, E);
        E->from_x(&t, &X.e);
        Elt l(E->field), rr(E->field);
        E->field->square(&l.e, &t.y);
        E->field->square(&rr.e, &t.x);
        E->field->mul(&rr.e, &rr.e, &t.x);
        E->field->add(&rr.e, &rr.e, &t.x);
        if (!E->field->cmp(&l.e, &rr.e)) {
            element g;
            element_init(&g, p.G1);
            point *gp = static_cast<point *>(g.data);
            gp->inf_flag = 0;
            E->field->set(&gp->x, &t.x);
            E->field->set(&gp->y, &t.y);
            Z h;
            mpz_set_ui(h.z, 12);
            E->mul(gp, h.z, gp);
            pts.push_back(g);
        }
        point_clear(&t);
    }
    ASSERT_GT(pts.size(), 4u);
    int nontrivial = 0;
    for (auto &a : pts) {
        for (auto &b : pts) {
            Elt e(p.GT), ref(p.GT);
            pairing_apply(&e.e, &a, &b, &p);
            pairing_apply_reference(&ref.e, &a, &b, &p);
            EXPECT_EQ(p.GT->cmp(&e.e, &ref.e), 0);
            if (!p.GT->is1(&e.e)) nontrivial++;
        }
    }
    EXPECT_GT(nontrivial, 0);
    for (auto &g : pts) element_clear(&g);
    pairing_clear(&p);
    mpz_clear(q);
    mpz_clear(r);
}

// A record built, used in every group and released: the sanitizer build
// finds anything left behind.
TEST(PairingRecord, InitUseClear) {
    for (void (*init)(pairing *) : {pairing_init_bls12_381, pairing_init_bn254}) {
        pairing p;
        init(&p);
        {
            Elt g1(p.G1), g2(p.G2), e(p.GT), z(p.Zr);
            pairing_g1_generator(&g1.e, &p);
            pairing_g2_generator(&g2.e, &p);
            pairing_apply(&e.e, &g1.e, &g2.e, &p);
            EXPECT_FALSE(p.GT->is1(&e.e));
            p.GT->random(&e.e);
            std::vector<unsigned char> b = encode(&g2.e, 1);
            EXPECT_GT(pairing_element_from_bytes(&g2.e, b.data(), b.size()), 0);
        }
        pairing_clear(&p);
    }
}

// Elements of another group or record stop the process with a message.
TEST(PairingDeathTest, WrongGroupsStop) {
    Elt g1(bls()->G1), g2(bls()->G2), e(bls()->GT), f(bn()->G1), o(bn()->GT);
    pairing_g1_generator(&g1.e, bls());
    pairing_g2_generator(&g2.e, bls());
    EXPECT_DEATH(pairing_apply(&e.e, &g2.e, &g1.e, bls()), "in1 is not an element of the pairing's G1");
    EXPECT_DEATH(pairing_apply(&e.e, &f.e, &g2.e, bls()), "in1 is not an element");
    EXPECT_DEATH(pairing_apply(&o.e, &g1.e, &g2.e, bls()), "out is not an element of the pairing's GT");
    EXPECT_DEATH(pairing_product(&e.e, &g1.e, &g1.e, 1, bls()), "in2 is not an element");
    field F;
    mpz_t p;
    mpz_init_set_ui(p, 1000003);
    field_init_fp(&F, p);
    {
        Elt x(&F);
        unsigned char buf[64];
        EXPECT_DEATH(pairing_element_to_bytes(buf, &x.e, 0), "no group of a live pairing");
    }
    field_clear(&F);
    mpz_clear(p);
}

}  // namespace
