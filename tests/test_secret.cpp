// element_pow_secret against pow_mpz: prime fields of every sized limb count
// and of run-time size, the standard curve groups, curves with a general a
// over F_p and F_p(sqrt d), and the edge exponents.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "../internal/jacobian.h"
#include "../internal/secret_internal.h"
#include "curve_helpers.h"
#include "holders.h"
#include "standard_curves.h"
#include "vek/vek.h"

using namespace vek;
using vek_testing::digits_of;
using namespace curvetest;

namespace {

// Exponents around a modulus m: 0, 1, 2, m - 1, m, m + 1, negatives, random
// ones below m and of twice its length (which are reduced first).
std::vector<std::string> exponents_around(mpz_t m, gmp_randstate_t rs) {
    std::vector<std::string> out = {"0", "1", "2", "3", "-1", "-2"};
    mpz_t t;
    mpz_init(t);
    for (long d : {-1L, 0L, 1L}) {
        mpz_add_ui(t, m, 5);
        mpz_sub_ui(t, t, static_cast<unsigned long>(5 - d));
        out.push_back(digits_of(t, 10));
        mpz_neg(t, t);
        out.push_back(digits_of(t, 10));
    }
    for (int i = 0; i < 3; i++) {
        mpz_urandomm(t, rs, m);
        out.push_back(digits_of(t, 10));
    }
    mpz_urandomb(t, rs, 2 * mpz_sizeinbase(m, 2) + 7);
    out.push_back(digits_of(t, 10));
    mpz_neg(t, t);
    out.push_back(digits_of(t, 10));
    mpz_clear(t);
    return out;
}

// x = a^n by the variable-time slots; a negative n inverts (negates) first.
void reference_pow(element *x, element *a, mpz_t n) {
    mpz_t m;
    mpz_init(m);
    mpz_abs(m, n);
    owned_element b(a->field);
    a->field->set(b.get(), a);
    if (mpz_sgn(n) < 0) a->field->invert(b.get(), b.get());
    a->field->pow_mpz(x, b.get(), m);
    mpz_clear(m);
}

// Primes of 2 to 8 limbs (the sized arithmetic) and of 10 and 33 limbs (the
// run-time one): the next prime above 2^(64k - 3).
TEST(PowSecret, PrimeFieldsOfEverySize) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 7);
    mpz_t p, n, pm1;
    mpz_inits(p, n, pm1, nullptr);
    for (int limbs : {2, 3, 4, 5, 6, 7, 8, 10, 33}) {
        mpz_set_ui(p, 1);
        mpz_mul_2exp(p, p, 64 * limbs - 3);
        mpz_nextprime(p, p);
        mpz_sub_ui(pm1, p, 1);
        field F;
        field_init_mont_fp(&F, p);
        {
            owned_element a(&F), x(&F), want(&F);
            std::vector<std::string> es = exponents_around(pm1, rs);
            if (limbs > 8) es.resize(5);  // the large sizes are slow in a debug build
            for (int base = 0; base < 3; base++) {
                if (base == 0)
                    F.set0(a.get());
                else
                    F.random(a.get());
                for (const std::string &e : es) {
                    mpz_set_str(n, e.c_str(), 10);
                    element_pow_secret(x.get(), a.get(), n);
                    if (base == 0)
                        F.set0(want.get());  // 0^n is 0, as the field's pow_mpz
                    else
                        reference_pow(want.get(), a.get(), n);
                    ASSERT_EQ(F.cmp(x.get(), want.get()), 0) << limbs << " limbs, n=" << e;
                }
            }
            // x may be a.
            F.random(a.get());
            mpz_set_ui(n, 12345);
            F.pow_mpz(want.get(), a.get(), n);
            element_pow_secret(a.get(), a.get(), n);
            EXPECT_EQ(F.cmp(a.get(), want.get()), 0);
        }
        field_clear(&F);
    }
    mpz_clears(p, n, pm1, nullptr);
    gmp_randclear(rs);
}

void check_group(field *G, element *gen, gmp_randstate_t rs, const char *what) {
    owned_element a(G), x(G), want(G);
    std::vector<std::string> es = exponents_around(G->order, rs);
    for (int i = 0; i < 3; i++) {
        if (i == 0)
            G->set(a.get(), gen);
        else if (i == 1)
            G->random(a.get());
        else
            G->set1(a.get());  // O
        for (const std::string &e : es) {
            mpz_t n;
            mpz_init_set_str(n, e.c_str(), 10);
            element_pow_secret(x.get(), a.get(), n);
            G->pow_mpz(want.get(), a.get(), n);
            ASSERT_EQ(G->cmp(x.get(), want.get()), 0) << what << " point " << i << " n=" << e;
            mpz_clear(n);
        }
    }
    mpz_t n;
    mpz_init_set_ui(n, 977);
    G->pow_mpz(want.get(), gen, n);
    G->set(a.get(), gen);
    element_pow_secret(a.get(), a.get(), n);
    EXPECT_EQ(G->cmp(a.get(), want.get()), 0) << what << ": x may be a";
    mpz_clear(n);
}

class PowSecretStandard : public ::testing::TestWithParam<stdcurves::which> {};

TEST_P(PowSecretStandard, MatchesPowMpz) {
    stdcurves::group g(GetParam());
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 11);
    check_group(&g.G, &g.gen, rs, stdcurves::name_of(GetParam()));
    gmp_randclear(rs);
}

INSTANTIATE_TEST_SUITE_P(Curves, PowSecretStandard,
                         ::testing::ValuesIn(stdcurves::every_curve),
                         [](const auto &info) { return stdcurves::test_name_of(info.param); });

// A general a over F_p and over F_p(sqrt d) with d not -1: P-256 moved by
// (x, y) -> (u^2 x, u^3 y) to y^2 = x^3 - 3u^4 x + u^6 b, which keeps the
// group order n; over F_p(sqrt d) the group has n (2p + 2 - n) points, an odd
// number.
TEST(PowSecret, GeneralCoefficientOverPrimeAndQuadraticFields) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 5);
    stdcurves::group g(stdcurves::P256);
    mpz_t one, order2;
    mpz_init_set_ui(one, 1);
    mpz_init(order2);
    mpz_mul_2exp(order2, g.p, 1);
    mpz_add_ui(order2, order2, 2);
    mpz_sub(order2, order2, g.order);
    mpz_mul(order2, order2, g.order);
    field Fq;
    set_small_nqr(&g.F);
    field_init_quadratic(&Fq, &g.F);
    cc_curve_data *cd = static_cast<cc_curve_data *>(g.E.data);
    for (field *cf : {&g.F, &Fq}) {
        curve E;
        {
            owned_element a(cf), b(cf), u(cf), t(cf);
            cf->random(u.get());
            if (cf == &g.F) {
                cf->set(a.get(), &cd->a);
                cf->set(b.get(), &cd->b);
            } else {
                element_field_to_quadratic(a.get(), &cd->a);
                element_field_to_quadratic(b.get(), &cd->b);
            }
            cf->square(t.get(), u.get());
            cf->square(t.get(), t.get());
            cf->mul(a.get(), a.get(), t.get());  // a u^4
            cf->mul(t.get(), t.get(), u.get());
            cf->mul(t.get(), t.get(), u.get());
            cf->mul(b.get(), b.get(), t.get());  // b u^6
            curve_init_cc_ab(&E, a.get(), b.get());
        }
        field G;
        field_init_curve_group(&G, &E, cf == &g.F ? g.order : order2, one);
        {
            owned_element gen(&G);
            G.random(gen.get());
            check_group(&G, gen.get(), rs, cf == &g.F ? "general a over F_p" : "general a over F_p(sqrt d)");
        }
        field_clear(&G);
        E.curve_clear(&E);
    }
    field_clear(&Fq);
    mpz_clears(one, order2, nullptr);
    gmp_randclear(rs);
}

// A curve whose coordinates need more than 8 limbs (the run-time limb
// count): y^2 = x^3 + x over a prime p = 3 mod 4 of 10 limbs has p + 1
// points.
TEST(PowSecret, CurveOverTenLimbs) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 9);
    mpz_t p, order, one;
    mpz_inits(p, order, one, nullptr);
    mpz_set_ui(one, 1);
    mpz_set_ui(p, 1);
    mpz_mul_2exp(p, p, 64 * 10 - 3);
    do {
        mpz_nextprime(p, p);
    } while (mpz_fdiv_ui(p, 4) != 3);
    mpz_add_ui(order, p, 1);
    field F;
    field_init_mont_fp(&F, p);
    curve E;
    {
        owned_element a(&F), b(&F);
        F.set1(a.get());
        F.set0(b.get());
        curve_init_cc_ab(&E, a.get(), b.get());
    }
    field G;
    field_init_curve_group(&G, &E, order, one);
    {
        owned_element gen(&G);
        G.random(gen.get());
        check_group(&G, gen.get(), rs, "y^2 = x^3 + x over 10 limbs");
    }
    field_clear(&G);
    E.curve_clear(&E);
    field_clear(&F);
    mpz_clears(p, order, one, nullptr);
    gmp_randclear(rs);
}

// The named groups, each split by its endomorphism where it has one.
struct named_groups {
    pairing bls, bn;
    field p256, k1;
    std::vector<std::pair<std::string, field *>> all;
    named_groups() {
        pairing_init_bls12_381(&bls);
        pairing_init_bn254(&bn);
        curve_group_init_p256(&p256);
        curve_group_init_secp256k1(&k1);
        all = {{"P-256", &p256},        {"secp256k1", &k1},      {"BLS12-381 G1", bls.G1},
               {"BLS12-381 G2", bls.G2}, {"BN254 G1", bn.G1}, {"BN254 G2", bn.G2}};
    }
    ~named_groups() {
        field_clear(&p256);
        field_clear(&k1);
        pairing_clear(&bls);
        pairing_clear(&bn);
    }
};

// Scalars at the edges of the chains and of the split: those of
// exponents_around, 2^k - 1, 2^k and 2^k + 1 at the limbs' and the
// windows' boundaries and at the split's part length, lambda^i and its
// neighbours, the basis entries (whose splits are the rows), and both
// sides of each rounding boundary of the split: the k with k g_j just
// below and just at an odd multiple of 2^(shift-1).
std::vector<std::string> secret_scalars(field *G, gmp_randstate_t rs) {
    std::vector<std::string> out = exponents_around(G->order, rs);
    const jac_endo *E = static_cast<const curve_group_data *>(G->data)->endo;
    mpz_t t, u;
    mpz_inits(t, u, nullptr);
    std::vector<unsigned long> powers = {63, 64, 65, 127, 128, 129, 192, 250, 254, 255, 256, 257};
    if (E) {
        powers.push_back(E->bits - 1);
        powers.push_back(E->bits);
        powers.push_back(E->bits + 1);
    }
    for (unsigned long k : powers)
        for (long d : {-1L, 0L, 1L}) {
            mpz_set_ui(t, 0);
            mpz_setbit(t, k);
            if (d < 0) mpz_sub_ui(t, t, 1);
            if (d > 0) mpz_add_ui(t, t, 1);
            out.push_back(digits_of(t, 10));
        }
    if (E) {
        mpz_set_ui(u, 1);
        for (int i = 1; i < E->dim; i++) {
            mpz_mul(u, u, E->lambda);
            mpz_mod(u, u, G->order);
            for (long d : {-1L, 0L, 1L}) {
                mpz_add_ui(t, u, 1);
                mpz_sub_ui(t, t, static_cast<unsigned long>(1 - d));
                out.push_back(digits_of(t, 10));
            }
        }
        for (int j = 0; j < E->dim; j++) {
            for (int i = 0; i < E->dim; i++) {
                mpz_abs(t, E->b[j][i]);
                out.push_back(digits_of(t, 10));
            }
            if (mpz_sgn(E->g[j]) == 0) continue;
            mpz_abs(u, E->g[j]);
            for (int r = 0; r < 2; r++) {
                // (2 c + 1) 2^(shift-1) / |g_j|, rounded up, for a random c
                // that keeps it below the order.
                mpz_mul(t, u, G->order);
                mpz_tdiv_q_2exp(t, t, E->shift);
                mpz_urandomm(t, rs, t);
                mpz_mul_2exp(t, t, 1);
                mpz_add_ui(t, t, 1);
                mpz_mul_2exp(t, t, E->shift - 1);
                mpz_cdiv_q(t, t, u);
                out.push_back(digits_of(t, 10));
                mpz_sub_ui(t, t, 1);
                out.push_back(digits_of(t, 10));
            }
        }
    }
    mpz_clears(t, u, nullptr);
    return out;
}

// The current choices and the former ones against pow_mpz on a random
// point and the generator of each named group, every edge scalar.
TEST(PowSecret, NamedGroupsAtEdgeAndSplitScalars) {
    named_groups ng;
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 23);
    for (auto &[name, G] : ng.all) {
        owned_element a(G), x(G), y(G), want(G);
        const std::vector<std::string> es = secret_scalars(G, rs);
        for (int which = 0; which < 2; which++) {
            if (which == 0)
                G->random(a.get());
            else
                ASSERT_TRUE(curve_group_generator(a.get()));
            for (const std::string &e : es) {
                mpz_t n;
                mpz_init_set_str(n, e.c_str(), 10);
                G->pow_mpz(want.get(), a.get(), n);
                element_pow_secret(x.get(), a.get(), n);
                element_pow_secret_with(y.get(), a.get(), n, secret_options_reference);
                EXPECT_EQ(G->cmp(x.get(), want.get()), 0) << name << " point " << which << " n=" << e;
                EXPECT_EQ(G->cmp(y.get(), want.get()), 0) << name << " reference, point " << which << " n=" << e;
                mpz_clear(n);
            }
        }
    }
    gmp_randclear(rs);
}

// Every window and comb width, every way of reading the tables, every
// choice of doublings and of additions give the same multiples.
TEST(PowSecret, EveryWidthAndReading) {
    named_groups ng;
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 29);
    for (auto &[name, G] : ng.all) {
        owned_element p(G), g(G), x(G), want(G);
        G->random(p.get());
        ASSERT_TRUE(curve_group_generator(g.get()));
        mpz_t n;
        mpz_init(n);
        for (int i = 0; i < 3; i++) {
            if (i == 0) mpz_sub_ui(n, G->order, 1);
            if (i == 1) mpz_urandomm(n, rs, G->order);
            if (i == 2) mpz_neg(n, n);
            for (secret_pick pick : {SECRET_PICK_LIMBS, SECRET_PICK_PAIRS, SECRET_PICK_WIDEST}) {
                G->pow_mpz(want.get(), p.get(), n);
                for (bool mixed : {false, true})
                    for (bool jac : {false, true})
                        for (int w = 2; w <= 7; w++) {
                            element_pow_secret_with(x.get(), p.get(), n, {w, 0, pick, jac, nullptr, mixed});
                            EXPECT_EQ(G->cmp(x.get(), want.get()), 0) << name << " window " << w << " pick "
                                                                      << pick << " doublings " << jac
                                                                      << " mixed " << mixed;
                        }
                G->pow_mpz(want.get(), g.get(), n);
                for (bool mixed : {false, true})
                    for (int c = 4; c <= 8; c++) {
                        element_pow_secret_with(x.get(), g.get(), n, {0, c, pick, true, nullptr, mixed});
                        EXPECT_EQ(G->cmp(x.get(), want.get()), 0)
                            << name << " comb " << c << " pick " << pick << " mixed " << mixed;
                    }
            }
        }
        mpz_clear(n);
    }
    gmp_randclear(rs);
}

// Widths out of range stop the process (they are the library's own choices).
TEST(PowSecretDeathTest, WidthsOutOfRangeStop) {
    named_groups ng;
    owned_element a(ng.bls.G1), x(ng.bls.G1);
    ng.bls.G1->random(a.get());
    mpz_t n;
    mpz_init_set_ui(n, 5);
    EXPECT_DEATH(element_pow_secret_with(x.get(), a.get(), n, {8, 0, SECRET_PICK_WIDEST, true}), "element_pow_secret");
    EXPECT_DEATH(element_pow_secret_with(x.get(), a.get(), n, {0, 9, SECRET_PICK_WIDEST, true}), "element_pow_secret");
    mpz_clear(n);
}

// Fields the constant-time code does not serve stop the process.
TEST(PowSecretDeathTest, OtherFieldsStop) {
    mpz_t p, n;
    mpz_init_set_ui(p, 1000003);
    mpz_init_set_ui(n, 5);
    field F;
    field_init_fp(&F, p);  // the single-limb field
    {
        owned_element a(&F), x(&F);
        F.set_si(a.get(), 3);
        EXPECT_DEATH(element_pow_secret(x.get(), a.get(), n), "element_pow_secret");
    }
    field_clear(&F);
    mpz_clears(p, n, nullptr);
}

// The byte form of the exponent: the same as the integer form at every
// length, leading zero bytes and exponents at or above the order included.
TEST(PowSecret, BigEndianBytes) {
    pairing pr;
    pairing_init_bls12_381(&pr);
    for (field *G : {pr.G1, pr.G2}) {
        owned_element a(G), x(G), want(G);
        G->random(a.get());
        struct row {
            std::vector<unsigned char> n;
        } rows[] = {
            {{}}, {{0}}, {{5}}, {{0, 0, 0, 1, 2}}, {std::vector<unsigned char>(32, 0xff)},
            {std::vector<unsigned char>(48, 0x5a)},
        };
        for (const row &r : rows) {
            mpz_t n;
            mpz_init(n);
            if (!r.n.empty()) mpz_import(n, r.n.size(), 1, 1, 1, 0, r.n.data());
            reference_pow(want.get(), a.get(), n);
            element_pow_secret_bytes(x.get(), a.get(), r.n.data(), r.n.size());
            EXPECT_EQ(G->cmp(x.get(), want.get()), 0) << r.n.size();
            // x may be a.
            owned_element y(G);
            G->set(y.get(), a.get());
            element_pow_secret_bytes(y.get(), y.get(), r.n.data(), r.n.size());
            EXPECT_EQ(G->cmp(y.get(), want.get()), 0);
            mpz_clear(n);
        }
    }
    pairing_clear(&pr);
}

}  // namespace
