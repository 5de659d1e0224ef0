// Scalar multiplication in the named groups: through their endomorphisms
// (GLV on G1 and secp256k1, psi in four parts on G2) and, for a secret
// multiple of the standard generator, through fixed-base tables, each
// against the curve's own multiplication, which does neither; the split
// itself; and a caller's group over the same curve, whose points may lie
// outside the subgroup, left to the plain ladder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../internal/jacobian.h"
#include "holders.h"
#include "vek/vek.h"

using namespace vek;
using vek_testing::digits_of;
using vek_testing::Elt;
using vek_testing::Z;

namespace {

point *pt(element *e) { return static_cast<point *>(e->data); }

const jac_endo *endo_of(field *G) { return static_cast<curve_group_data *>(G->data)->endo; }

// Flag and canonical bytes of both coordinates (O compares by its flag).
std::string value_of(element *e) {
    point *p = pt(e);
    if (p->inf_flag) return "O";
    std::vector<unsigned char> b(static_cast<size_t>(e->field->fixed_length_in_bytes));
    e->field->to_bytes(b.data(), e);
    return vek_testing::to_hex(b.data(), b.size());
}

// 0, 1, 2, r - 1, r, r + 1, -1, -r - 1, lambda, random ones below r and of
// twice its length, negative ones among them.
std::vector<std::string> scalars(mpz_srcptr r, mpz_srcptr lambda) {
    std::vector<std::string> out = {"0", "1", "2", "-1"};
    Z t;
    for (long d : {-1L, 0L, 1L}) {
        mpz_add_ui(t.z, r, 0);
        if (d < 0) mpz_sub_ui(t.z, t.z, 1);
        if (d > 0) mpz_add_ui(t.z, t.z, 1);
        out.push_back(digits_of(t.z, 16));
    }
    mpz_add_ui(t.z, r, 1);
    mpz_neg(t.z, t.z);
    out.push_back(digits_of(t.z, 16));
    out.push_back(digits_of(lambda, 16));
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 23);
    for (int i = 0; i < 6; i++) {
        if (i < 4)
            mpz_urandomm(t.z, rs, r);
        else
            mpz_urandomb(t.z, rs, 2 * mpz_sizeinbase(r, 2));
        if (i % 2) mpz_neg(t.z, t.z);
        out.push_back(digits_of(t.z, 16));
    }
    gmp_randclear(rs);
    return out;
}

// One named group: the record owning it and the group.
struct named {
    const char *name;
    std::function<void(pairing *)> init;  // null: a curve group of its own
    int which;                            // 1 or 2 for a pairing's groups
};

const named kGroups[] = {
    {"BLS12-381 G1", pairing_init_bls12_381, 1},
    {"BLS12-381 G2", pairing_init_bls12_381, 2},
    {"BN254 G1", pairing_init_bn254, 1},
    {"BN254 G2", pairing_init_bn254, 2},
    {"secp256k1", nullptr, 0},
    {"P-256", nullptr, 1},
};

// Runs body on the group of g, built and released around it.
void with_group(const named &g, const std::function<void(field *)> &body) {
    if (g.init) {
        pairing p;
        g.init(&p);
        body(g.which == 1 ? p.G1 : p.G2);
        pairing_clear(&p);
    } else {
        field G;
        if (g.which == 1)
            curve_group_init_p256(&G);
        else
            curve_group_init_secp256k1(&G);
        body(&G);
        field_clear(&G);
    }
}

// The secret multiples of each named group's generator (fixed-base tables,
// built on first use) equal the plain ladder, the first ones computed by
// four threads at once while the tables are being built; so do those of a
// point that is not the generator.
TEST(NamedMul, GeneratorTablesEqualThePlainLadder) {
    for (const named &g : kGroups) {
        with_group(g, [&](field *G) {
            Elt gen(G), other(G);
            ASSERT_EQ(curve_group_generator(&gen.e), 1) << g.name;
            G->mul(&other.e, &gen.e, &gen.e);
            Z lambda(77);
            const std::vector<std::string> ks = scalars(G->order, lambda.z);
            auto check = [&](element *base, size_t from, size_t step, std::vector<std::string> *bad) {
                Elt want(G), got(G);
                for (size_t i = from; i < ks.size(); i += step) {
                    Z k(ks[i]);
                    pt(base)->curve->mul(pt(&want.e), k.z, pt(base));
                    element_pow_secret(&got.e, base, k.z);
                    if (value_of(&got.e) != value_of(&want.e)) bad->push_back(ks[i]);
                }
            };
            std::vector<std::string> bad[4];
            std::vector<std::thread> pool;
            for (size_t t = 0; t < 4; t++) pool.emplace_back([&, t] { check(&gen.e, t, 4, &bad[t]); });
            for (std::thread &th : pool) th.join();
            for (auto &b : bad)
                for (const std::string &k : b) ADD_FAILURE() << g.name << " generator, k = " << k;
            std::vector<std::string> bad_other;
            check(&other.e, 0, 1, &bad_other);
            for (const std::string &k : bad_other) ADD_FAILURE() << g.name << " 2g, k = " << k;
        });
    }
}

// The split's parts recombine to k mod r and are shorter than the bound.
TEST(NamedMul, SplitIsExactAndShort) {
    for (const named &g : kGroups) {
        with_group(g, [&](field *G) {
            const jac_endo *e = endo_of(G);
            if (g.which == 1 && !g.init) return;  // P-256 has none
            ASSERT_NE(e, nullptr) << g.name;
            EXPECT_LE(e->bits, mpz_sizeinbase(e->n, 2) / static_cast<size_t>(e->dim) + 3) << g.name;
            mpz_t parts[4];
            for (mpz_t &z : parts) mpz_init(z);
            for (const std::string &s : scalars(e->n, e->lambda)) {
                Z k(s), sum, pw(1), t;
                jac_endo_split(parts, k.z, e);
                for (int i = 0; i < e->dim; i++) {
                    mpz_addmul(sum.z, parts[i], pw.z);
                    mpz_mul(pw.z, pw.z, e->lambda);
                    mpz_abs(t.z, parts[i]);
                    EXPECT_LE(mpz_sizeinbase(t.z, 2), e->bits) << g.name << " part " << i << " of " << s;
                }
                mpz_sub(sum.z, sum.z, k.z);
                EXPECT_TRUE(mpz_divisible_p(sum.z, e->n)) << g.name << ", k = " << s;
            }
            for (mpz_t &z : parts) mpz_clear(z);
        });
    }
}

// pow_mpz and element_pow_secret of the named group equal the curve's
// plain multiplication, bit for bit, for every scalar of the table, on a
// random point and on O.
TEST(NamedMul, BothPathsEqualThePlainLadder) {
    for (const named &g : kGroups) {
        with_group(g, [&](field *G) {
            const jac_endo *e = endo_of(G);
            if (g.which == 1 && !g.init) return;  // P-256 has none
            ASSERT_NE(e, nullptr) << g.name;
            Elt a(G), want(G), got(G), secret(G);
            for (int round = 0; round < 2; round++) {
                if (round == 0)
                    G->random(&a.e);
                else
                    G->set1(&a.e);
                for (const std::string &s : scalars(G->order, e->lambda)) {
                    Z k(s);
                    pt(&a.e)->curve->mul(pt(&want.e), k.z, pt(&a.e));
                    G->pow_mpz(&got.e, &a.e, k.z);
                    element_pow_secret(&secret.e, &a.e, k.z);
                    EXPECT_EQ(value_of(&got.e), value_of(&want.e)) << g.name << " pow_mpz, k = " << s;
                    EXPECT_EQ(value_of(&secret.e), value_of(&want.e)) << g.name << " secret, k = " << s;
                }
            }
            // x may be a.
            Z k("123456789abcdef0123456789");
            G->random(&a.e);
            pt(&a.e)->curve->mul(pt(&want.e), k.z, pt(&a.e));
            G->set(&got.e, &a.e);
            G->pow_mpz(&got.e, &got.e, k.z);
            EXPECT_EQ(value_of(&got.e), value_of(&want.e)) << g.name;
            G->set(&got.e, &a.e);
            element_pow_secret(&got.e, &got.e, k.z);
            EXPECT_EQ(value_of(&got.e), value_of(&want.e)) << g.name;
        });
    }
}

// A caller's group over the curve of the pairing's G1 or G2 with the same
// order: its points may lie outside the subgroup, where the split is wrong
// (shown on such a point), so both paths keep the plain ladder there.
TEST(NamedMul, CallersGroupOverTheSameCurveKeepsThePlainLadder) {
    for (const named &g : kGroups) {
        with_group(g, [&](field *G) {
            // Without a cofactor (secp256k1, BN254's G1) every point is in the subgroup.
            if (mpz_cmp_ui(static_cast<curve_group_data *>(G->data)->cofac, 1) == 0) return;
            Elt probe(G);
            curve *c = pt(&probe.e)->curve;
            Z one(1);
            field H;
            field_init_curve_group(&H, c, G->order, one.z);
            struct guard {
                field *f;
                ~guard() { field_clear(f); }
            } release{&H};
            EXPECT_EQ(endo_of(&H), nullptr);
            Elt a(&H), want(&H), got(&H), secret(&H);
            // A point of the whole curve outside the subgroup.
            do {
                c->random(pt(&a.e));
                c->mul(pt(&want.e), G->order, pt(&a.e));
            } while (pt(&want.e)->inf_flag);
            // Full length, so that no part of the split is zero.
            Z k;
            mpz_sub_ui(k.z, G->order, 0x1234567);
            c->mul(pt(&want.e), k.z, pt(&a.e));
            jac_mul_endo(pt(&got.e), k.z, pt(&a.e), endo_of(G));
            EXPECT_NE(value_of(&got.e), value_of(&want.e)) << g.name << ": the split would be wrong here";
            H.pow_mpz(&got.e, &a.e, k.z);
            element_pow_secret(&secret.e, &a.e, k.z);
            EXPECT_EQ(value_of(&got.e), value_of(&want.e)) << g.name;
            EXPECT_EQ(value_of(&secret.e), value_of(&want.e)) << g.name;
            // The subgroup check of the named group itself is not fooled.
            Elt b(G);
            // Same curve, same coordinates (the groups themselves do not mix).
            point *pa = pt(&a.e), *pb = pt(&b.e);
            pb->x.field->set(&pb->x, &pa->x);
            pb->y.field->set(&pb->y, &pa->y);
            pb->inf_flag = 0;
            EXPECT_EQ(element_is_valid(&b.e), 0) << g.name;
        });
    }
}

}  // namespace
