// The reductions for P-256's and secp256k1's primes (curves/limb_field.h,
// special_fp), limb for limb against a * b * 2^-256 mod p from GMP and
// against the field's own product, on the edge values and random ones, and
// their inverses.
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>

#include "../internal/limb_field.h"
#include "vek/vek.h"

using namespace vek;
using limbfield::limb;

namespace {

struct prime_case {
    const char *name;
    const char *hex;
    int kind;
};

const prime_case kPrimes[] = {
    {"P-256", "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", limbfield::PRIME_P256},
    {"secp256k1", "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f",
     limbfield::PRIME_SECP256K1},
};

void to_limbs(limb *r, const mpz_t z) {
    size_t count = 0;
    for (int i = 0; i < 4; i++) r[i] = 0;
    mpz_export(r, &count, -1, sizeof(limb), 0, 0, z);
}

std::string hex(const limb *a) {
    mpz_t z;
    mpz_init(z);
    mpz_import(z, 4, -1, sizeof(limb), 0, 0, a);
    char buf[80];
    gmp_snprintf(buf, sizeof buf, "%Zx", z);
    mpz_clear(z);
    return buf;
}

template <int PRIME>
void check_prime(const prime_case &pc) {
    mpz_t p, R, Rinv, x, y, want;
    mpz_inits(p, R, Rinv, x, y, want, nullptr);
    mpz_set_str(p, pc.hex, 16);
    mpz_setbit(R, 256);
    mpz_invert(Rinv, R, p);
    field F;
    field_init_mont_fp(&F, p);
    mont_fp_ct_constants mk;
    ASSERT_TRUE(mont_fp_ct_constants_of(&F, &mk));
    ASSERT_EQ(limbfield::special_prime_of(mk), pc.kind) << pc.name;
    limbfield::special_fp<PRIME> k(mk);
    limbfield::ct_fp<4> slot(mk);

    // The edges: 0, 1, 2, p - 1, p - 2, (p - 1) / 2, (p + 1) / 2, powers of
    // two at the limb boundaries and just below 2^256, the form of 1, and
    // the largest value of each top limb below p.
    std::vector<std::string> edges = {"0", "1", "2", "ffffffffffffffff", "10000000000000000",
                                      "8000000000000000000000000000000000000000000000000000000000000000"};
    auto add_rel = [&](long delta, int shift) {
        mpz_t v;
        mpz_init_set(v, p);
        if (shift) mpz_fdiv_q_2exp(v, v, static_cast<unsigned>(shift));
        if (delta >= 0)
            mpz_add_ui(v, v, static_cast<unsigned long>(delta));
        else
            mpz_sub_ui(v, v, static_cast<unsigned long>(-delta));
        mpz_mod(v, v, p);
        char buf[80];
        gmp_snprintf(buf, sizeof buf, "%Zx", v);
        edges.push_back(buf);
        mpz_clear(v);
    };
    add_rel(-1, 0);
    add_rel(-2, 0);
    add_rel(-(1L << 32), 0);
    add_rel(0, 1);
    add_rel(1, 1);
    {
        char buf[80];
        mpz_mod(x, R, p);
        gmp_snprintf(buf, sizeof buf, "%Zx", x);
        edges.push_back(buf);  // the form of 1
        mpz_sub_ui(x, R, 1);
        mpz_mod(x, x, p);
        gmp_snprintf(buf, sizeof buf, "%Zx", x);
        edges.push_back(buf);  // 2^256 - 1 reduced
    }

    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 2311);
    std::vector<std::string> values = edges;
    for (int i = 0; i < 400; i++) {
        mpz_urandomm(x, rs, p);
        char buf[80];
        gmp_snprintf(buf, sizeof buf, "%Zx", x);
        values.push_back(buf);
    }
    // Random values with long runs of ones and zeros in the limbs.
    for (int i = 0; i < 200; i++) {
        mpz_rrandomb(x, rs, 256);
        mpz_mod(x, x, p);
        char buf[80];
        gmp_snprintf(buf, sizeof buf, "%Zx", x);
        values.push_back(buf);
    }

    auto check = [&](const std::string &sa, const std::string &sb) {
        mpz_set_str(x, sa.c_str(), 16);
        mpz_set_str(y, sb.c_str(), 16);
        mpz_mul(want, x, y);
        mpz_mul(want, want, Rinv);
        mpz_mod(want, want, p);
        using el = typename limbfield::special_fp<PRIME>::el;
        el a, b, r, s;
        to_limbs(a.v, x);
        to_limbs(b.v, y);
        limb w[4];
        to_limbs(w, want);
        k.mul(r, a, b);
        slot.mul(s, a, b);
        EXPECT_EQ(hex(r.v), hex(w)) << pc.name << ": " << sa << " * " << sb;
        EXPECT_EQ(hex(s.v), hex(w)) << pc.name << " slot: " << sa << " * " << sb;
        if (sa == sb) {
            k.sqr(r, a);
            EXPECT_EQ(hex(r.v), hex(w)) << pc.name << ": " << sa << "^2";
        }
    };
    // Every pair of edges, each value squared and times p - 1.
    for (const std::string &a : edges)
        for (const std::string &b : edges) check(a, b);
    for (const std::string &a : values) {
        check(a, a);
        check(a, edges[6]);
    }
    for (size_t i = 0; i + 1 < values.size(); i++) check(values[i], values[i + 1]);
    // Inverses as the field's own: every edge and some random values, 0 to 0.
    for (size_t i = 0; i < edges.size() + 20; i++) {
        using el = typename limbfield::special_fp<PRIME>::el;
        el a, r, s;
        mpz_set_str(x, values[i].c_str(), 16);
        to_limbs(a.v, x);
        k.inv(r, a);
        slot.inv(s, a);
        EXPECT_EQ(hex(r.v), hex(s.v)) << pc.name << ": 1/" << values[i];
        if (mpz_sgn(x) == 0) {
            EXPECT_EQ(k.is_zero_mask(r), ~limb(0));
        } else {
            k.mul(r, r, a);
            EXPECT_EQ(hex(r.v), hex(k.one.v)) << pc.name << ": a/a for " << values[i];
        }
    }
    // A chain of products stays below p, fed back as the formulas feed it.
    {
        using el = typename limbfield::special_fp<PRIME>::el;
        el a, b;
        mpz_urandomm(x, rs, p);
        to_limbs(a.v, x);
        mpz_set(y, x);
        for (int i = 0; i < 1000; i++) {
            k.sqr(b, a);
            k.mul(a, b, a);
            mpz_mul(want, y, y);
            mpz_mul(want, want, Rinv);
            mpz_mul(want, want, y);
            mpz_mul(want, want, Rinv);
            mpz_mod(y, want, p);
        }
        limb w[4];
        to_limbs(w, y);
        EXPECT_EQ(hex(a.v), hex(w)) << pc.name << " chain";
    }
    gmp_randclear(rs);
    field_clear(&F);
    mpz_clears(p, R, Rinv, x, y, want, nullptr);
}

TEST(SpecialPrimes, ProductsMatchGmp) {
    check_prime<limbfield::PRIME_P256>(kPrimes[0]);
    check_prime<limbfield::PRIME_SECP256K1>(kPrimes[1]);
}

// Another prime of four limbs is not taken for either.
TEST(SpecialPrimes, OtherPrimesAreGeneric) {
    mpz_t p;
    mpz_init_set_str(p, "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001", 16);
    field F;
    field_init_mont_fp(&F, p);
    mont_fp_ct_constants mk;
    ASSERT_TRUE(mont_fp_ct_constants_of(&F, &mk));
    EXPECT_EQ(limbfield::special_prime_of(mk), limbfield::PRIME_GENERIC);
    field_clear(&F);
    mpz_clear(p);
}

}  // namespace
