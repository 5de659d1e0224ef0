// The fast pairings of BLS12-381 and BN254 on limbs: the known answers of
// the vectors file, bilinearity, products of pairings, e^r = 1, and the
// tower's entry points against a slow reference on GMP integers.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gmp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../internal/fast_curves.h"
#include "../internal/fast_pairing.h"

using namespace vek;
using limb = std::uint64_t;

namespace {

// An mpz_t with value semantics, for the reference arithmetic.
struct Z {
    mpz_t z;
    Z() { mpz_init(z); }
    Z(long v) { mpz_init_set_si(z, v); }
    Z(const std::string &hex) { mpz_init_set_str(z, hex.c_str(), 16); }
    Z(const Z &o) { mpz_init_set(z, o.z); }
    Z &operator=(const Z &o) {
        mpz_set(z, o.z);
        return *this;
    }
    ~Z() { mpz_clear(z); }
};

// F_p and F_p^2 = F_p(u), u^2 = -1, on GMP integers, for points and checks.
struct ref_field {
    Z p;
    Z mod(const Z &a) const {
        Z r;
        mpz_mod(r.z, a.z, p.z);
        return r;
    }
    Z add(const Z &a, const Z &b) const {
        Z r;
        mpz_add(r.z, a.z, b.z);
        return mod(r);
    }
    Z sub(const Z &a, const Z &b) const {
        Z r;
        mpz_sub(r.z, a.z, b.z);
        return mod(r);
    }
    Z mul(const Z &a, const Z &b) const {
        Z r;
        mpz_mul(r.z, a.z, b.z);
        return mod(r);
    }
    Z inv(const Z &a) const {
        Z r;
        mpz_invert(r.z, a.z, p.z);
        return r;
    }
};

struct Z2 {
    Z c0, c1;
};

struct ref_fp2 {
    const ref_field &F;
    Z2 add(const Z2 &a, const Z2 &b) const { return {F.add(a.c0, b.c0), F.add(a.c1, b.c1)}; }
    Z2 sub(const Z2 &a, const Z2 &b) const { return {F.sub(a.c0, b.c0), F.sub(a.c1, b.c1)}; }
    Z2 mul(const Z2 &a, const Z2 &b) const {
        return {F.sub(F.mul(a.c0, b.c0), F.mul(a.c1, b.c1)),
                F.add(F.mul(a.c0, b.c1), F.mul(a.c1, b.c0))};
    }
    Z2 inv(const Z2 &a) const {
        Z n = F.inv(F.add(F.mul(a.c0, a.c0), F.mul(a.c1, a.c1)));
        return {F.mul(a.c0, n), F.sub(Z(0), F.mul(a.c1, n))};
    }
    bool eq(const Z2 &a, const Z2 &b) const {
        return mpz_cmp(a.c0.z, b.c0.z) == 0 && mpz_cmp(a.c1.z, b.c1.z) == 0;
    }
};

// Affine points over a field K (Z or Z2) by the textbook formulas, for a*G.
template <class K, class Ops>
struct affine {
    K x, y;
    bool inf = false;
};

template <class K, class Ops>
affine<K, Ops> point_add(const Ops &k, const affine<K, Ops> &a, const affine<K, Ops> &b,
                         bool (*eq)(const Ops &, const K &, const K &), const K &zero) {
    if (a.inf) return b;
    if (b.inf) return a;
    K lambda;
    if (eq(k, a.x, b.x)) {
        if (!eq(k, a.y, b.y) || eq(k, a.y, zero)) return {zero, zero, true};
        K x2 = k.mul(a.x, a.x);
        K num = k.add(k.add(x2, x2), x2);
        lambda = k.mul(num, k.inv(k.add(a.y, a.y)));
    } else {
        lambda = k.mul(k.sub(b.y, a.y), k.inv(k.sub(b.x, a.x)));
    }
    affine<K, Ops> r;
    r.x = k.sub(k.sub(k.mul(lambda, lambda), a.x), b.x);
    r.y = k.sub(k.mul(lambda, k.sub(a.x, r.x)), a.y);
    return r;
}

// F_p as an Ops for affine<>.
struct ref_fp1 {
    const ref_field &F;
    Z add(const Z &a, const Z &b) const { return F.add(a, b); }
    Z sub(const Z &a, const Z &b) const { return F.sub(a, b); }
    Z mul(const Z &a, const Z &b) const { return F.mul(a, b); }
    Z inv(const Z &a) const { return F.inv(a); }
};

bool eq1(const ref_fp1 &, const Z &a, const Z &b) { return mpz_cmp(a.z, b.z) == 0; }
bool eq2(const ref_fp2 &k, const Z2 &a, const Z2 &b) { return k.eq(a, b); }

template <class K, class Ops>
affine<K, Ops> scalar_mul(const Ops &k, const affine<K, Ops> &g, const Z &s,
                          bool (*eq)(const Ops &, const K &, const K &), const K &zero) {
    affine<K, Ops> acc{zero, zero, true};
    for (long i = static_cast<long>(mpz_sizeinbase(s.z, 2)) - 1; i >= 0; i--) {
        acc = point_add(k, acc, acc, eq, zero);
        if (mpz_tstbit(s.z, static_cast<mp_bitcnt_t>(i))) acc = point_add(k, acc, g, eq, zero);
    }
    return acc;
}

using g1_point = affine<Z, ref_fp1>;
using g2_point = affine<Z2, ref_fp2>;

using miller_fn = void (*)(limb *, const limb *, const limb *, int);
using final_fn = void (*)(limb *, const limb *);
using fp12_bin_fn = void (*)(limb *, const limb *, const limb *);
using fp12_un_fn = void (*)(limb *, const limb *);

// One curve: its field, generators and the functions under test.
struct curve_case {
    const char *name;
    int n;  // limbs
    ref_field F;
    Z r;
    g1_point g1;
    g2_point g2;
    miller_fn miller, miller_portable;
    int (*line_limbs)();
    void (*prepare_lines)(limb *, const limb *), (*prepare_lines_portable)(limb *, const limb *);
    void (*miller_lines)(limb *, const limb *, const limb *const *, int);
    void (*miller_lines_portable)(limb *, const limb *, const limb *const *, int);
    final_fn final_exp, final_exp_portable, final_exp_exact;
    Z m;  // final_exp gives f^(m (p^12 - 1)/r)
    fp12_bin_fn fp12_mul;
    fp12_un_fn fp12_sqr, fp12_inv;

    // x R mod p, n limbs.
    void to_mont(limb *dst, const Z &x) const {
        Z t;
        mpz_mul_2exp(t.z, x.z, static_cast<mp_bitcnt_t>(64 * n));
        mpz_mod(t.z, t.z, F.p.z);
        for (int i = 0; i < n; i++) dst[i] = 0;
        size_t count = 0;
        mpz_export(dst, &count, -1, sizeof(limb), 0, 0, t.z);
    }
    Z from_mont(const limb *src) const {
        Z t, rinv, R;
        mpz_import(t.z, static_cast<size_t>(n), -1, sizeof(limb), 0, 0, src);
        mpz_setbit(R.z, static_cast<mp_bitcnt_t>(64 * n));
        mpz_invert(rinv.z, R.z, F.p.z);
        return F.mul(t, rinv);
    }
    void load_g1(limb *dst, const g1_point &P) const {
        to_mont(dst, P.x);
        to_mont(dst + n, P.y);
    }
    void load_g2(limb *dst, const g2_point &Q) const {
        to_mont(dst, Q.x.c0);
        to_mont(dst + n, Q.x.c1);
        to_mont(dst + 2 * n, Q.y.c0);
        to_mont(dst + 3 * n, Q.y.c1);
    }
    g1_point g1_mul(const Z &s) const {
        ref_fp1 k{F};
        return scalar_mul(k, g1, s, eq1, Z(0));
    }
    g2_point g2_mul(const Z &s) const {
        ref_fp2 k{F};
        return scalar_mul(k, g2, s, eq2, Z2{Z(0), Z(0)});
    }
    // e(P_i, Q_i) multiplied over i, with the ADX-or-portable entry points
    // or the portable ones; 12 coefficients as integers.
    std::vector<std::string> pairing(const std::vector<g1_point> &P,
                                     const std::vector<g2_point> &Q, bool portable = false) const {
        const int count = static_cast<int>(P.size());
        std::vector<limb> pl(2 * n * count), ql(4 * n * count), f(12 * n), e(12 * n);
        for (int i = 0; i < count; i++) {
            load_g1(&pl[2 * n * i], P[i]);
            load_g2(&ql[4 * n * i], Q[i]);
        }
        (portable ? miller_portable : miller)(f.data(), pl.data(), ql.data(), count);
        (portable ? final_exp_portable : final_exp)(e.data(), f.data());
        return coefficients(e.data());
    }
    std::vector<std::string> coefficients(const limb *e) const {
        std::vector<std::string> out;
        for (int i = 0; i < 12; i++) {
            Z v = from_mont(e + n * i);
            char *s = mpz_get_str(nullptr, 16, v.z);
            out.push_back(s);
            void (*freefunc)(void *, size_t);
            mp_get_memory_functions(nullptr, nullptr, &freefunc);
            freefunc(s, std::strlen(s) + 1);
        }
        return out;
    }
};

// The first 12 hex digits groups as GMP prints them: no leading zeros.
std::vector<std::string> normalised(const nlohmann::json &e) {
    std::vector<std::string> out;
    for (const auto &c : e) {
        Z v(c.get<std::string>());
        char *s = mpz_get_str(nullptr, 16, v.z);
        out.push_back(s);
        void (*freefunc)(void *, size_t);
        mp_get_memory_functions(nullptr, nullptr, &freefunc);
        freefunc(s, std::strlen(s) + 1);
    }
    return out;
}

const nlohmann::json &vectors() {
    static const nlohmann::json j = [] {
        std::ifstream in(VEK_TEST_DATA "/pairing-curves/bls12_381_bn254.json");
        return nlohmann::json::parse(in);
    }();
    return j;
}

// ZCash's uncompressed G1/G2 of the vectors' multiple k = 1 (no flag set).
curve_case bls_case() {
    const auto &v = vectors()["bls12_381"];
    curve_case c{};
    c.name = "BLS12-381";
    c.n = 6;
    c.F.p = Z(v["p"].get<std::string>());
    c.r = Z(v["r"].get<std::string>());
    const auto &one = v["multiples"][1];
    EXPECT_EQ(one["k"], "1");
    const std::string g1 = one["G1u"], g2 = one["G2u"];
    c.g1.x = Z(g1.substr(0, 96));
    c.g1.y = Z(g1.substr(96, 96));
    c.g2.x.c1 = Z(g2.substr(0, 96));
    c.g2.x.c0 = Z(g2.substr(96, 96));
    c.g2.y.c1 = Z(g2.substr(192, 96));
    c.g2.y.c0 = Z(g2.substr(288, 96));
    c.miller = bls12_381_miller_loop;
    c.miller_portable = bls12_381_miller_loop_portable;
    c.line_limbs = bls12_381_line_limbs;
    c.prepare_lines = bls12_381_prepare_lines;
    c.prepare_lines_portable = bls12_381_prepare_lines_portable;
    c.miller_lines = bls12_381_miller_loop_lines;
    c.miller_lines_portable = bls12_381_miller_loop_lines_portable;
    c.final_exp = bls12_381_final_exp;
    c.final_exp_portable = bls12_381_final_exp_portable;
    c.final_exp_exact = bls12_381_final_exp_exact;
    c.m = Z(3);
    c.fp12_mul = bls12_381_fp12_mul;
    c.fp12_sqr = bls12_381_fp12_sqr;
    c.fp12_inv = bls12_381_fp12_inv;
    return c;
}

// (1, 2) and EIP-197's G2, as the vectors' case a = b = 1 lists them.
curve_case bn_case() {
    const auto &v = vectors()["bn254"];
    curve_case c{};
    c.name = "BN254";
    c.n = 4;
    c.F.p = Z(v["p"].get<std::string>());
    c.r = Z(v["r"].get<std::string>());
    const auto &first = v["pairings"][0];
    EXPECT_EQ(first["a"], "1");
    EXPECT_EQ(first["b"], "1");
    c.g1.x = Z(first["P"][0].get<std::string>());
    c.g1.y = Z(first["P"][1].get<std::string>());
    c.g2.x.c0 = Z(first["Q"][0].get<std::string>());
    c.g2.x.c1 = Z(first["Q"][1].get<std::string>());
    c.g2.y.c0 = Z(first["Q"][2].get<std::string>());
    c.g2.y.c1 = Z(first["Q"][3].get<std::string>());
    c.miller = bn254_miller_loop;
    c.miller_portable = bn254_miller_loop_portable;
    c.line_limbs = bn254_line_limbs;
    c.prepare_lines = bn254_prepare_lines;
    c.prepare_lines_portable = bn254_prepare_lines_portable;
    c.miller_lines = bn254_miller_loop_lines;
    c.miller_lines_portable = bn254_miller_loop_lines_portable;
    c.final_exp = bn254_final_exp;
    c.final_exp_portable = bn254_final_exp_portable;
    c.final_exp_exact = bn254_final_exp_exact;
    // 2x(6x^2 + 3x + 1), x = 4965661367192848881.
    Z x("44e992b44a6909f1"), t;
    mpz_mul(t.z, x.z, x.z);
    mpz_mul_ui(t.z, t.z, 6);
    mpz_addmul_ui(t.z, x.z, 3);
    mpz_add_ui(t.z, t.z, 1);
    mpz_mul(t.z, t.z, x.z);
    mpz_mul_ui(c.m.z, t.z, 2);
    c.fp12_mul = bn254_fp12_mul;
    c.fp12_sqr = bn254_fp12_sqr;
    c.fp12_inv = bn254_fp12_inv;
    return c;
}

class FastPairing : public ::testing::TestWithParam<const char *> {
  protected:
    curve_case c = std::string(GetParam()) == "bls12_381" ? bls_case() : bn_case();
    const nlohmann::json &v = vectors()[GetParam()];
};

// The generators are on their curves: y^2 = x^3 + 4 and the M-twist
// y^2 = x^3 + 4(1 + u) for BLS12-381; y^2 = x^3 + 3 and the D-twist
// y^2 = x^3 + 3/(9 + u) for BN254. Guards the reading of the vectors.
TEST_P(FastPairing, GeneratorsOnTheirCurves) {
    const ref_field &F = c.F;
    ref_fp2 K{F};
    const bool bls = c.n == 6;
    Z b = bls ? Z(4) : Z(3);
    EXPECT_EQ(mpz_cmp(F.mul(c.g1.y, c.g1.y).z,
                      F.add(F.mul(F.mul(c.g1.x, c.g1.x), c.g1.x), b).z),
              0);
    Z2 b2 = bls ? Z2{Z(4), Z(4)} : K.mul(Z2{Z(3), Z(0)}, K.inv(Z2{Z(9), Z(1)}));
    Z2 lhs = K.mul(c.g2.y, c.g2.y);
    Z2 rhs = K.add(K.mul(K.mul(c.g2.x, c.g2.x), c.g2.x), b2);
    EXPECT_TRUE(K.eq(lhs, rhs));
}

// Every pairing case of the vectors: e(a G1, b G2), on the CPU's kernel and
// on the portable one.
TEST_P(FastPairing, KnownAnswers) {
    for (const auto &tc : v["pairings"]) {
        Z a(tc["a"].get<std::string>()), b(tc["b"].get<std::string>());
        g1_point P = c.g1_mul(a);
        g2_point Q = c.g2_mul(b);
        if (c.n == 4) {
            // BN254 lists the points themselves.
            EXPECT_EQ(mpz_cmp(P.x.z, Z(tc["P"][0].get<std::string>()).z), 0);
            EXPECT_EQ(mpz_cmp(Q.y.c1.z, Z(tc["Q"][3].get<std::string>()).z), 0);
        } else {
            // ZCash's compressed form: x after three flag bits.
            Z x(tc["P"].get<std::string>());
            mpz_clrbit(x.z, 383);
            mpz_clrbit(x.z, 382);
            mpz_clrbit(x.z, 381);
            EXPECT_EQ(mpz_cmp(P.x.z, x.z), 0);
        }
        const auto want = normalised(tc["e"]);
        EXPECT_EQ(c.pairing({P}, {Q}), want) << c.name << " a = " << tc["a"] << " b = " << tc["b"];
        EXPECT_EQ(c.pairing({P}, {Q}, true), want) << c.name << " portable";
    }
}

// e(aP, bQ) = e(P, Q)^(ab) = e(abP, Q) = e(P, abQ), through products of
// pairings: e(aP, bQ) * e(-abP, Q) = 1 in one shared final exponentiation.
TEST_P(FastPairing, BilinearAndProducts) {
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 12);
    std::vector<std::string> one(12, "0");
    one[0] = "1";
    for (int round = 0; round < 2; round++) {
        Z a, b, ab, neg_ab;
        mpz_urandomm(a.z, rs, c.r.z);
        mpz_urandomm(b.z, rs, c.r.z);
        mpz_mul(ab.z, a.z, b.z);
        mpz_mod(ab.z, ab.z, c.r.z);
        mpz_sub(neg_ab.z, c.r.z, ab.z);
        g1_point P = c.g1_mul(Z(1)), aP = c.g1_mul(a), abP = c.g1_mul(ab);
        g2_point Q = c.g2_mul(Z(1)), bQ = c.g2_mul(b), abQ = c.g2_mul(ab);
        const auto e_ab = c.pairing({aP}, {bQ});
        EXPECT_EQ(c.pairing({abP}, {Q}), e_ab);
        EXPECT_EQ(c.pairing({P}, {abQ}), e_ab);
        EXPECT_NE(e_ab, one);  // non-degenerate
        // A product of two against the product of the singles.
        g1_point nabP = c.g1_mul(neg_ab);
        EXPECT_EQ(c.pairing({aP, nabP}, {bQ, Q}), one);
        const auto e_p = c.pairing({P}, {Q});
        std::vector<limb> x(12 * c.n), y(12 * c.n), z(12 * c.n), want(12 * c.n);
        std::vector<limb> pl(4 * c.n), ql(8 * c.n), f(12 * c.n);
        c.load_g1(&pl[0], aP);
        c.load_g1(&pl[2 * c.n], P);
        c.load_g2(&ql[0], bQ);
        c.load_g2(&ql[4 * c.n], Q);
        c.miller(f.data(), pl.data(), ql.data(), 2);
        c.final_exp(z.data(), f.data());
        c.miller(f.data(), pl.data(), ql.data(), 1);
        c.final_exp(x.data(), f.data());
        c.miller(f.data(), &pl[2 * c.n], &ql[4 * c.n], 1);
        c.final_exp(y.data(), f.data());
        c.fp12_mul(want.data(), x.data(), y.data());
        EXPECT_EQ(c.coefficients(z.data()), c.coefficients(want.data()));
        // More pairs than one pass of the loop holds: e(P, Q)^9 from nine
        // copies against e(9P, Q).
        std::vector<g1_point> Ps(9, P);
        std::vector<g2_point> Qs(9, Q);
        EXPECT_EQ(c.pairing(Ps, Qs), c.pairing({c.g1_mul(Z(9))}, {Q}));
    }
    gmp_randclear(rs);
}

// The loop over prepared lines gives miller_loop's value, on both kernels,
// for one pair, for two, and for more than the loop keeps on the stack;
// miller_loop's value is the product of the pairs' own.
TEST_P(FastPairing, PreparedLinesGiveTheMillerValue) {
    for (int count : {1, 2, 9}) {
        std::vector<limb> pl(2 * c.n * count), ql(4 * c.n * count), f(12 * c.n), g(12 * c.n);
        std::vector<std::vector<limb>> lines(count), lines_p(count);
        std::vector<const limb *> at(count), at_p(count);
        for (int i = 0; i < count; i++) {
            c.load_g1(&pl[2 * c.n * i], c.g1_mul(Z(3 + 2 * i)));
            c.load_g2(&ql[4 * c.n * i], c.g2_mul(Z(5 + 7 * i)));
            lines[i].resize(c.line_limbs());
            lines_p[i].resize(c.line_limbs());
            c.prepare_lines(lines[i].data(), &ql[4 * c.n * i]);
            c.prepare_lines_portable(lines_p[i].data(), &ql[4 * c.n * i]);
            at[i] = lines[i].data();
            at_p[i] = lines_p[i].data();
        }
        c.miller(f.data(), pl.data(), ql.data(), count);
        // All pairs share one chain of squarings: the value is exactly the
        // product of the single Miller values.
        std::vector<limb> single(12 * c.n), product(12 * c.n);
        for (int i = 0; i < count; i++) {
            c.miller(single.data(), &pl[2 * c.n * i], &ql[4 * c.n * i], 1);
            if (i == 0)
                product = single;
            else
                c.fp12_mul(product.data(), product.data(), single.data());
        }
        EXPECT_EQ(c.coefficients(product.data()), c.coefficients(f.data())) << count;
        c.miller_lines(g.data(), pl.data(), at.data(), count);
        EXPECT_EQ(c.coefficients(g.data()), c.coefficients(f.data())) << count;
        c.miller_lines_portable(g.data(), pl.data(), at_p.data(), count);
        EXPECT_EQ(c.coefficients(g.data()), c.coefficients(f.data())) << count << " portable";
    }
}

// e^r = 1, and e(P, Q)^(r+1) = e(P, Q): by the tower's product and square.
TEST_P(FastPairing, OrderR) {
    g1_point P = c.g1_mul(Z(5));
    g2_point Q = c.g2_mul(Z(7));
    std::vector<limb> pl(2 * c.n), ql(4 * c.n), f(12 * c.n), e(12 * c.n), acc(12 * c.n);
    c.load_g1(pl.data(), P);
    c.load_g2(ql.data(), Q);
    c.miller(f.data(), pl.data(), ql.data(), 1);
    c.final_exp(e.data(), f.data());
    // acc = e^r by squaring and multiplying.
    c.to_mont(acc.data(), Z(1));
    for (int i = 1; i < 12; i++)
        for (int j = 0; j < c.n; j++) acc[i * c.n + j] = 0;
    for (long i = static_cast<long>(mpz_sizeinbase(c.r.z, 2)) - 1; i >= 0; i--) {
        c.fp12_sqr(acc.data(), acc.data());
        if (mpz_tstbit(c.r.z, static_cast<mp_bitcnt_t>(i))) c.fp12_mul(acc.data(), acc.data(), e.data());
    }
    std::vector<std::string> one(12, "0");
    one[0] = "1";
    EXPECT_EQ(c.coefficients(acc.data()), one);
    // The Miller value itself is not of order r, and f * f^-1 = 1.
    std::vector<limb> fi(12 * c.n), prod(12 * c.n);
    c.fp12_inv(fi.data(), f.data());
    c.fp12_mul(prod.data(), f.data(), fi.data());
    EXPECT_EQ(c.coefficients(prod.data()), one);
    // The empty product is 1.
    c.miller(f.data(), pl.data(), ql.data(), 0);
    EXPECT_EQ(c.coefficients(f.data()), one);
    c.miller(f.data(), pl.data(), ql.data(), 1);
    // final_exp may write over its input.
    c.final_exp(f.data(), f.data());
    EXPECT_EQ(c.coefficients(f.data()), c.coefficients(e.data()));
}

// The final exponentiations against plain powers by squarings and products
// of the tower, on a Miller value: final_exp_exact is f^((p^12 - 1)/r),
// final_exp its m-th power.
TEST_P(FastPairing, FinalExpIsThePlainPower) {
    g1_point P = c.g1_mul(Z(3));
    g2_point Q = c.g2_mul(Z(11));
    std::vector<limb> pl(2 * c.n), ql(4 * c.n), f(12 * c.n), e(12 * c.n), acc(12 * c.n);
    c.load_g1(pl.data(), P);
    c.load_g2(ql.data(), Q);
    c.miller(f.data(), pl.data(), ql.data(), 1);
    Z exponent;
    mpz_pow_ui(exponent.z, c.F.p.z, 12);
    mpz_sub_ui(exponent.z, exponent.z, 1);
    mpz_divexact(exponent.z, exponent.z, c.r.z);
    auto power = [&](const Z &k) {
        c.to_mont(acc.data(), Z(1));
        for (int i = c.n; i < 12 * c.n; i++) acc[i] = 0;
        for (long i = static_cast<long>(mpz_sizeinbase(k.z, 2)) - 1; i >= 0; i--) {
            c.fp12_sqr(acc.data(), acc.data());
            if (mpz_tstbit(k.z, static_cast<mp_bitcnt_t>(i)))
                c.fp12_mul(acc.data(), acc.data(), f.data());
        }
        return c.coefficients(acc.data());
    };
    c.final_exp_exact(e.data(), f.data());
    EXPECT_EQ(c.coefficients(e.data()), power(exponent)) << c.name << " exact";
    mpz_mul(exponent.z, exponent.z, c.m.z);
    c.final_exp(e.data(), f.data());
    EXPECT_EQ(c.coefficients(e.data()), power(exponent)) << c.name;
    // 1 and an element of F_p^6 (the Miller value's c0) both end at 1, where
    // the compressed squarings of BLS12-381 meet their degenerate case.
    std::vector<limb> one(12 * c.n, 0), sub6 = f;
    c.to_mont(one.data(), Z(1));
    std::fill(sub6.begin() + 6 * c.n, sub6.end(), limb(0));
    for (const std::vector<limb> *in : {&one, &sub6}) {
        c.final_exp(e.data(), in->data());
        EXPECT_EQ(e, one) << c.name;
        c.final_exp_exact(e.data(), in->data());
        EXPECT_EQ(e, one) << c.name << " exact";
    }
}

// F_p^12 products and squares against the schoolbook product on GMP
// integers: a = sum of a_k w^k over F_p^2, w^6 = xi, on random elements and
// on the edge forms 0, 1 and p - 1 in every coefficient.
TEST_P(FastPairing, TowerAgainstReference) {
    ref_fp2 K{c.F};
    const Z2 xi = c.n == 6 ? Z2{Z(1), Z(1)} : Z2{Z(9), Z(1)};
    // The limbs' order holds c0.c0, c0.c1, c0.c2, c1.c0, ...: coefficient k
    // of w^k sits at position (k % 2) * 3 + k / 2 of the six F_p^2 values.
    auto slot = [](int k) { return (k % 2) * 3 + k / 2; };
    auto reference = [&](const std::vector<Z2> &a, const std::vector<Z2> &b) {
        std::vector<Z2> r(6, Z2{Z(0), Z(0)});
        for (int i = 0; i < 6; i++)
            for (int j = 0; j < 6; j++) {
                Z2 t = K.mul(a[i], b[j]);
                if (i + j >= 6) t = K.mul(t, xi);
                r[(i + j) % 6] = K.add(r[(i + j) % 6], t);
            }
        return r;
    };
    auto to_limbs = [&](std::vector<limb> &dst, const std::vector<Z2> &a) {
        dst.assign(12 * c.n, 0);
        for (int k = 0; k < 6; k++) {
            c.to_mont(&dst[2 * c.n * slot(k)], a[k].c0);
            c.to_mont(&dst[2 * c.n * slot(k) + c.n], a[k].c1);
        }
    };
    auto as_strings = [&](const std::vector<Z2> &a) {
        std::vector<limb> l;
        to_limbs(l, a);
        return c.coefficients(l.data());
    };
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 612);
    Z p_minus_1;
    mpz_sub_ui(p_minus_1.z, c.F.p.z, 1);
    for (int round = 0; round < 40; round++) {
        std::vector<Z2> a(6), b(6);
        for (int k = 0; k < 6; k++) {
            for (Z *z : {&a[k].c0, &a[k].c1, &b[k].c0, &b[k].c1}) {
                switch (round % 4) {
                case 0: mpz_set(z->z, p_minus_1.z); break;
                case 1: mpz_set_ui(z->z, round % 8 == 1 ? 0 : 1); break;
                default: mpz_urandomm(z->z, rs, c.F.p.z);
                }
            }
        }
        if (round % 4 == 1) mpz_set(b[3].c1.z, p_minus_1.z);
        std::vector<limb> la, lb, out(12 * c.n);
        to_limbs(la, a);
        to_limbs(lb, b);
        c.fp12_mul(out.data(), la.data(), lb.data());
        EXPECT_EQ(c.coefficients(out.data()), as_strings(reference(a, b))) << "round " << round;
        c.fp12_sqr(out.data(), la.data());
        EXPECT_EQ(c.coefficients(out.data()), as_strings(reference(a, a))) << "round " << round;
    }
    gmp_randclear(rs);
}

// The tower's products on the CPU's kernel, where BLS12-381 keeps the F_p
// products of an F_p^2 product 2N limbs wide and reduces once per
// coefficient, against the portable kernel, which reduces every product: on coefficients anywhere in
// the tower's range [0, 2p), at its ends (0, p - 1, p, 2p - 1) and random,
// where a lost carry or a wrong bound of the wide sums shows; the product
// by xi against sums; and the sparse product by a line against the dense
// product by the same line.
template <class K>
void tower_kernels_agree() {
    using W = typename K::cpu;
    using P = typename K::portable;
    constexpr int N = W::N;
    std::uint64_t state = 0x9e3779b97f4a7c15;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Kind 0..3: 0, p - 1, p, 2p - 1; else random below 2p.
    auto fill = [&](std::uint64_t *v, int kind) {
        std::uint64_t one[N] = {1};
        switch (kind) {
        case 0: std::memset(v, 0, N * 8); break;
        case 1: fast::sub_n<N>(v, W::p, one); break;
        case 2: std::memcpy(v, W::p, N * 8); break;
        case 3: fast::sub_n<N>(v, W::p2, one); break;
        default:
            for (int j = 0; j < N; j++) v[j] = next();
            v[N - 1] %= W::p2[N - 1];
        }
    };
    auto same = [&](const auto &x, const auto &y, int count) {
        const auto *a = reinterpret_cast<const fast::fp<W> *>(&x);
        const auto *b = reinterpret_cast<const fast::fp<P> *>(&y);
        for (int i = 0; i < count; i++) {
            fast::fp<W> s;
            fast::fp<P> t;
            fast::reduce(s, a[i]);
            fast::reduce(t, b[i]);
            if (std::memcmp(s.v, t.v, sizeof s.v) != 0) return false;
        }
        return true;
    };
    for (int round = 0; round < 64; round++) {
        fast::fp12<W> a, b, r;
        fast::fp12<P> a_, b_, r_;
        auto *ca = reinterpret_cast<fast::fp<W> *>(&a);
        auto *cb = reinterpret_cast<fast::fp<W> *>(&b);
        for (int i = 0; i < 12; i++) {
            // The first rounds put one end in every coefficient; later ones mix.
            fill(ca[i].v, round < 4 ? round : static_cast<int>(next() % 8));
            fill(cb[i].v, round < 4 ? 3 - round : static_cast<int>(next() % 8));
        }
        std::memcpy(&a_, &a, sizeof a);
        std::memcpy(&b_, &b, sizeof b);
        fast::mul(r.c0, a.c0, b.c0);
        fast::mul(r_.c0, a_.c0, b_.c0);
        EXPECT_TRUE(same(r.c0, r_.c0, 6)) << "F_p^6 product, round " << round;
        fast::mul_by_01(r.c0, a.c0, b.c0.c0, b.c0.c1);
        fast::mul_by_01(r_.c0, a_.c0, b_.c0.c0, b_.c0.c1);
        EXPECT_TRUE(same(r.c0, r_.c0, 6)) << "sparse F_p^6 product, round " << round;
        fast::mul(r, a, b);
        fast::mul(r_, a_, b_);
        EXPECT_TRUE(same(r, r_, 12)) << "F_p^12 product, round " << round;
        fast::sqr(r, a);
        fast::sqr(r_, a_);
        EXPECT_TRUE(same(r, r_, 12)) << "F_p^12 square, round " << round;
        // r = a xi against xi0 a0 - a1 + (a0 + xi0 a1) u by sums.
        fast::fp2<W> x, y;
        W::mul_by_xi(x, a.c0.c0);
        y.c0 = a.c0.c0.c0;
        y.c1 = a.c0.c0.c1;
        for (unsigned long k = 1; k < W::xi0; k++) {
            fast::add(y.c0, y.c0, a.c0.c0.c0);
            fast::add(y.c1, y.c1, a.c0.c0.c1);
        }
        fast::sub(y.c0, y.c0, a.c0.c0.c1);
        fast::add(y.c1, y.c1, a.c0.c0.c0);
        EXPECT_TRUE(same(x, y, 2)) << "product by xi, round " << round;
        // The sparse product by a line against the dense product by the
        // same line set into F_p^12 (where the twist puts it).
        fast::line<W> l{b.c0.c0, b.c1.c1, b.c0.c2};
        fast::fp12<W> dense;
        fast::set_line(dense, l);
        fast::mul(r, a, dense);
        fast::fp12<W> sparse = a;
        fast::mul_by_line(sparse, l);
        EXPECT_TRUE(same(sparse, r, 12)) << "line product, round " << round;
        fast::line<P> l_{b_.c0.c0, b_.c1.c1, b_.c0.c2};
        fast::mul_by_line(a_, l_);
        EXPECT_TRUE(same(sparse, a_, 12)) << "portable line product, round " << round;
    }
}

struct bls_kernels {
    using cpu = fast::bls12_381<true>;
    using portable = fast::bls12_381<false>;
};
struct bn_kernels {
    using cpu = fast::bn254<true>;
    using portable = fast::bn254<false>;
};

TEST(FastTower, KernelsAgreeOverTheRange) {
    if (!fast::cpu_adx()) GTEST_SKIP() << "this CPU runs the portable kernel only";
    tower_kernels_agree<bls_kernels>();
    tower_kernels_agree<bn_kernels>();
}

INSTANTIATE_TEST_SUITE_P(Curves, FastPairing, ::testing::Values("bls12_381", "bn254"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
