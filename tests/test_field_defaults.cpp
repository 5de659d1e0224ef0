// The defaults that field_init installs for square roots and the Frobenius
// map, which work from the field's order alone: Tonelli-Shanks and Euler's
// criterion against GMP's Jacobi symbol, the characteristic read from the
// order, and pow_mpz by p^k against the slots of the extensions.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fp_testing.h"
#include "vek/fieldcubic.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"

using namespace vek;
using fptest::Elem;
using fptest::Z;

namespace {

// Owns one prime field for the length of a scope. Elements keep a pointer to f, so they must be
// declared after it and die first; copying is off because two destructors would clear the same
// field.
struct PrimeField {
    field f;
    explicit PrimeField(const Z &p) { field_init_fp(&f, const_cast<mpz_ptr>(p.v)); }
    ~PrimeField() { field_clear(&f); }
    PrimeField(const PrimeField &) = delete;
    PrimeField &operator=(const PrimeField &) = delete;
};

// Walks start, start + step, ... to the first probable prime. With start = 2^63 + 1 and step =
// 2^32, p - 1 stays a multiple of 2^32, which is what guarantees the large s of the cases below.
Z first_prime(Z start, const Z &step) {
    while (!mpz_probab_prime_p(start, 30)) mpz_add(start, start, step);
    return start;
}

// q - 1 = 2^s * t: s = 1 needs no non-residue, a large s runs many rounds.
TEST(GenericSqrt, AgreesWithJacobiAndSquaresBack) {
    const Z cases[] = {
        Z(3),   Z(5),     Z(13),  Z(17),  Z(19), Z(97), Z(257),  // s = 1, 2, 2, 4, 1, 5, 8
        Z(65537),                                                // s = 16
        first_prime(fptest::pow2_plus(63, 1), fptest::pow2_plus(32, 0)),   // s >= 32, one limb
        first_prime(fptest::pow2_plus(128, 1), fptest::pow2_plus(40, 0)),   // s >= 40, three limbs
        fptest::pow2_plus(255, -19),                                        // s = 2
    };
    gmp_randstate_t rs;
    gmp_randinit_default(rs);
    gmp_randseed_ui(rs, 14);
    for (const Z &p : cases) {
        SCOPED_TRACE("p = " + p.str());
        PrimeField pf(p);
        field *f = &pf.f;
        Elem a(f), r(f), t(f);
        // Primes below 300 are run over every residue; larger ones get 200 draws from a generator
        // with a fixed seed, so a failure repeats.
        bool all = mpz_cmp_ui(p.v, 300) < 0;
        unsigned long n = all ? mpz_get_ui(p) : 200;
        for (unsigned long i = 0; i < n; i++) {
            Z v;
            if (all) {
                mpz_set_ui(v, i);
            } else {
                mpz_urandomm(v, rs, p);
            }
            a.set(v);
            // 0 is its own root and must count as a square, but its Jacobi symbol is 0, hence the
            // separate test.
            int want = mpz_sgn(v.v) == 0 || mpz_jacobi(v, p) == 1;
            ASSERT_EQ(generic_is_sqr(a.get()), want) << v.str();
            if (!want) continue;
            generic_sqrt(r.get(), a.get());
            // Squaring back accepts either of the two roots, so the test does not depend on which
            // one the algorithm finds.
            f->square(t.get(), r.get());
            ASSERT_EQ(f->cmp(t.get(), a.get()), 0) << "root of " << v.str() << ": " << r.str();
            // The output may be the input element. The comparison with r also demands the same
            // root as before, not its negative.
            f->set(t.get(), a.get());
            generic_sqrt(t.get(), t.get());
            ASSERT_EQ(f->cmp(t.get(), r.get()), 0) << "in place, " << v.str();
        }
    }
    gmp_randclear(rs);
}

// With q = 2, q - 1 = 1 has no factor 2 and Euler's exponent (q - 1)/2 is 0. Squaring is the
// identity here, so 0 and 1 must each come back as their own root.
TEST(GenericSqrt, CharacteristicTwoHasEveryRoot) {
    PrimeField pf(Z(2));
    Elem a(&pf.f), r(&pf.f);
    for (unsigned long v : {0UL, 1UL}) {
        a.set_ui(v);
        EXPECT_EQ(generic_is_sqr(a.get()), 1);
        generic_sqrt(r.get(), a.get());
        EXPECT_EQ(r.value().str(), std::to_string(v));
    }
}

TEST(GenericSqrt, NonSquareStillReturns) {
    PrimeField pf(Z(97));
    Elem a(&pf.f), r(&pf.f);
    a.set_ui(5);  // no square mod 97
    ASSERT_EQ(mpz_jacobi(a.value(), Z(97)), -1);
    generic_sqrt(r.get(), a.get());
    // The content of r is left unspecified; what counts is that the call ended and that a is still
    // the non-square it was.
    EXPECT_EQ(generic_is_sqr(a.get()), 0);
}

TEST(PrimePowerDegree, ReadsPAndM) {
    Z bls("0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab");
    Z bls12;
    mpz_pow_ui(bls12, bls, 12);
    Z seven12;
    mpz_ui_pow_ui(seven12, 7, 12);
    Z two10(1024), p49(49);
    const struct {
        Z q;
        Z p;
        int m;
    } cases[] = {
        {Z(0), Z(0), 0},     {Z(1), Z(0), 0},  {Z(2), Z(2), 1},   {Z(7), Z(7), 1},
        {p49, Z(7), 2},      {seven12, Z(7), 12}, {two10, Z(2), 10}, {bls, bls, 1},
        {bls12, bls, 12},
        // Not a prime-power test: 36 = 6^2.
        {Z(36), Z(6), 2},
    };
    for (const auto &c : cases) {
        Z q = c.q, p;
        // The return value is m and p receives the base. Orders 0 and 1 have neither, which is
        // reported as m = 0 with p = 0.
        EXPECT_EQ(prime_power_degree(p, q), c.m) << c.q.str();
        EXPECT_EQ(mpz_cmp(p, c.p), 0) << c.q.str() << " gave p = " << p.str();
    }
}

// The default slot against the cheap slots of F_7, F_7(i) and F_7(i)(v),
// and both against pow_mpz; any k, also negative (the inverse map).
TEST(GenericFrobenius, AgreesWithTheSlots) {
    PrimeField f7(Z(7));
    field fi, cubic;
    field_init_fi(&fi, &f7.f);
    {
        // xi = 2 + i, written coordinate by coordinate. It may end with this block because the
        // cubic field keeps its own copy.
        Elem xi(&fi);
        auto *d = static_cast<fq_element_data *>(xi.get()->data);
        f7.f.set_si(&d->x, 2);
        f7.f.set_si(&d->y, 1);
        field_init_cubic(&cubic, &fi, xi.get());
    }
    for (field *f : {&f7.f, &fi, &cubic}) {
        int m = f == &f7.f ? 1 : f == &fi ? 2 : 6;
        SCOPED_TRACE("degree " + std::to_string(m));
        // Were the slot the generic function itself, the comparisons below would check it against
        // itself.
        EXPECT_NE(f->frobenius, generic_frobenius);
        Elem a(f), r(f), s(f), t(f);
        for (int i = 0; i < 20; i++) {
            f->random(a.get());
            // The map has order m, so the range runs past a full turn both ways: for m = 6, k goes
            // from -13 to 13 and k = 7 must act as k = 1.
            for (int k = -2 * m - 1; k <= 2 * m + 1; k++) {
                generic_frobenius(r.get(), a.get(), k);
                element_frobenius(s.get(), a.get(), k);
                ASSERT_EQ(f->cmp(r.get(), s.get()), 0) << "k = " << k;
                if (k >= 0) {
                    Z e;
                    mpz_ui_pow_ui(e, 7, static_cast<unsigned long>(k));
                    f->pow_mpz(t.get(), a.get(), e);
                    ASSERT_EQ(f->cmp(r.get(), t.get()), 0) << "pow, k = " << k;
                } else {
                    // There is no integer power to compare with for k < 0, so applying the map -k
                    // times must lead back to a.
                    element_frobenius(t.get(), r.get(), -k);
                    ASSERT_EQ(f->cmp(t.get(), a.get()), 0) << "inverse, k = " << k;
                }
            }
        }
    }
    // Released from the top of the tower down, as each field is built over the next; f7 follows
    // when it leaves scope.
    field_clear(&cubic);
    field_clear(&fi);
}

TEST(FieldDefaultsDeath, AnUnsetOrderStops) {
    PrimeField pf(Z(19));
    field g = pf.f;  // the same slots and data, with no order
    // Gives the copy an order of its own, equal to 0. The number that pf.f owns is neither changed
    // nor freed.
    mpz_init(g.order);
    Elem a(&pf.f);
    a.set_ui(4);
    // The defaults find the order through the element's field pointer, so this is enough to make
    // them see g.
    a.get()->field = &g;
    // The death statement runs in a child process, so a is still intact for the next two checks.
    EXPECT_DEATH(generic_is_sqr(a.get()), "generic_is_sqr: the field's order is not set");
    EXPECT_DEATH(generic_sqrt(a.get(), a.get()), "generic_sqrt: the field's order is not set");
    EXPECT_DEATH(generic_frobenius(a.get(), a.get(), 1),
                 "generic_frobenius: the field's order is not set");
    // The element was set up by pf.f and goes back to it before its destructor runs. Only g.order
    // is released, since the rest of g is shared with pf.f.
    a.get()->field = &pf.f;
    mpz_clear(g.order);
}

}  // namespace
