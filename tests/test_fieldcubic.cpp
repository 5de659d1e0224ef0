// Cubic extensions and the towers built from them.
#include <gmp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fp_testing.h"
#include "vek/fieldcubic.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"

using namespace vek;
using fptest::Elem;
using fptest::Z;

namespace {

TEST(FieldCubic, Smoke) {
    Z p("0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab");
    field fp, fp2, fp6, fp12;
    field_init_fp(&fp, p);
    field_init_fi(&fp2, &fp);
    {
    Elem xi(&fp2);
    fp2.set1(xi.get());
    fp.set1(&static_cast<fq_element_data *>(xi.get()->data)->y);
    field_init_cubic(&fp6, &fp2, xi.get());
    Elem v(&fp6);
    fp2.set1(&static_cast<cubic_element_data *>(v.get()->data)->a1);
    field_set_nqr(&fp6, v.get());
    field_init_quadratic(&fp12, &fp6);
    for (field *f : {&fp2, &fp6, &fp12}) {
        Elem a(f), b(f), c(f);
        f->random(a.get());
        f->invert(b.get(), a.get());
        f->mul(b.get(), b.get(), a.get());
        EXPECT_TRUE(f->is1(b.get()));
        for (int k = 0; k < 4; k++) {
            Z e;
            mpz_pow_ui(e, p, k);
            f->pow_mpz(b.get(), a.get(), e);
            element_frobenius(c.get(), a.get(), k);
            EXPECT_EQ(f->cmp(b.get(), c.get()), 0) << k;
        }
        f->square(b.get(), a.get());
        EXPECT_TRUE(f->is_sqr(b.get()));
        f->sqrt(c.get(), b.get());
        f->square(c.get(), c.get());
        EXPECT_EQ(f->cmp(b.get(), c.get()), 0);
    }
    }
    field_clear(&fp12);
    field_clear(&fp6);
    field_clear(&fp2);
    field_clear(&fp);
}

}  // namespace
