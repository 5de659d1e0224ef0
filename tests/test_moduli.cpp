// Moduli that cannot work: below 2 for every prime-field constructor, even
// for the Montgomery field, and composite moduli whose search for a
// non-residue would never end. Composite odd moduli that do work stay
// allowed.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vek/field.h"
#include "vek/fp.h"

namespace {

using namespace vek;

struct constructor {
    const char *name;
    fp_init_fn init;
};

const constructor constructors[] = {
    {"field_init_fp", field_init_fp},
    {"field_init_tiny_fp", field_init_tiny_fp},
    {"field_init_naive_fp", field_init_naive_fp},
    {"field_init_mont_fp", field_init_mont_fp},
    {"field_init_fast_fp", field_init_fast_fp},
    {"field_init_faster_fp", field_init_faster_fp},
};

std::string decimal(mpz_t p) {
    char *s = mpz_get_str(nullptr, 10, p);
    std::string out(s);
    void (*release)(void *, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(s, out.size() + 1);
    return out;
}

void expect_refused(const constructor &c, const char *p_text, const std::string &fault) {
    mpz_t p;
    mpz_init_set_str(p, p_text, 0);
    const std::string message = std::string(c.name) + ": " + fault + ", p = " + decimal(p) + "\n";
    EXPECT_DEATH(
        {
            field f;
            c.init(&f, p);
        },
        message)
        << c.name << " with " << p_text;
    mpz_clear(p);
}

// 0 divided by zero, 1 gave a field where 0 = 1, and a negative p wrong
// sums: every constructor refuses them, whatever its size range, before
// any other check.
TEST(ModulusDeathTest, BelowTwoIsRefusedByEveryConstructor) {
    const char *below_two[] = {"0", "1", "-1", "-19", "-0x1000000000000000d",
                               "-0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed"};
    for (const constructor &c : constructors)
        for (const char *p : below_two) expect_refused(c, p, "the modulus must be at least 2");
}

// Today's Montgomery field of 2^128 made every product 0.
TEST(ModulusDeathTest, MontgomeryFieldRefusesAnEvenModulus) {
    for (const char *p : {"0x100000000000000000000000000000000", "0x1000000000000000000000000000000002"}) {
        expect_refused(constructors[3], p, "the modulus must be odd");
        // field_init_fp hands a wide modulus to the Montgomery field.
        expect_refused({"field_init_mont_fp", field_init_fp}, p, "the modulus must be odd");
    }
}

// Modulo q^2 or another composite the search for a non-residue finds none
// that passes Euler's criterion (p = 9 offers the zero divisors 3 and 6, a
// larger q^2 almost never anything), so the square root stops with a
// message instead of running forever or returning garbage. is_sqr needs no
// search and answers.
TEST(ModulusDeathTest, NoNonResidueStopsSayingTheModulusIsNotPrime) {
    const std::pair<const char *, fp_init_fn> cases[] = {
        {"9", field_init_tiny_fp},
        {"15", field_init_tiny_fp},
        {"4293001441", field_init_tiny_fp},  // 65521^2
        {"0x3ffffffffffffffc000000000000001", field_init_mont_fp},  // (2^61 - 1)^2
        {"0x3ffffffffffffffc000000000000001", field_init_naive_fp},
    };
    for (auto [text, init] : cases) {
        mpz_t p;
        mpz_init_set_str(p, text, 0);
        field f;
        init(&f, p);
        element x;
        element_init(&x, &f);
        f.set_si(&x, 4);
        EXPECT_TRUE(f.is_sqr(&x)) << text;
        EXPECT_DEATH(f.sqrt(&x, &x), "field_gen_nqr: no quadratic non-residue found: the "
                                     "modulus is not prime \\(field order [0-9]+\\)")
            << text;
        EXPECT_DEATH(field_get_nqr(&f), "the modulus is not prime") << text;
        element_clear(&x);
        field_clear(&f);
        mpz_clear(p);
    }
}

// The same search in characteristic 2 names that instead; the square root
// there needs no non-residue.
TEST(ModulusDeathTest, EvenOrderHasNoNonResidue) {
    mpz_t p;
    mpz_init_set_ui(p, 2);
    field f;
    field_init_fp(&f, p);
    element x;
    element_init(&x, &f);
    f.set1(&x);
    f.sqrt(&x, &x);
    EXPECT_TRUE(f.is1(&x));
    EXPECT_DEATH(field_get_nqr(&f), "field_gen_nqr: a field of even order has no quadratic "
                                    "non-residue \\(field order 2\\)");
    element_clear(&x);
    field_clear(&f);
    mpz_clear(p);
}

// An odd composite keeps its arithmetic modulo p.
TEST(Modulus, OddCompositeKeepsItsArithmetic) {
    mpz_t p;
    mpz_init_set_ui(p, 15);
    field f;
    field_init_fp(&f, p);
    element a, b;
    element_init(&a, &f);
    element_init(&b, &f);
    f.set_si(&a, 4);
    f.mul(&b, &a, &a);
    EXPECT_TRUE(f.is1(&b)) << "4 * 4 = 1 mod 15";
    f.set_si(&a, 7);
    f.set_si(&b, 13);
    f.mul(&b, &a, &b);
    EXPECT_TRUE(f.is1(&b)) << "7 * 13 = 1 mod 15";
    element_clear(&a);
    element_clear(&b);
    field_clear(&f);
    mpz_clear(p);
}

}  // namespace
