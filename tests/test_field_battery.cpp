// The shared field battery (field_battery.h) on the records the library
// builds: both quadratic extensions over each prime-field implementation,
// and the F_p, F_p^2, F_p^6, F_p^12 and GT of both named pairings, reached
// from their pairing records. The prime fields of each implementation join
// in test_fp_battery.cpp and the small towers of the cubic extension in
// test_fieldcubic.cpp, beside the tables and builders they share with those
// files' own tests.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>

#include "field_battery.h"
#include "vek/fieldcubic.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/pairing.h"

using namespace vek;
using fieldtest::BatteryCase;
using fieldtest::FieldBattery;
using fieldtest::PrimeFieldBattery;
using fieldtest::kGroup;
using fieldtest::kMontPrime;
using fieldtest::Owned;
using fieldtest::Subject;
using fieldtest::Tower;
using fptest::pow2_plus;
using fptest::Z;

namespace {

// The primes, by the form that names them in the cases.
Z prime_of(const char *form) {
    const std::string s = form;
    if (s == "19") return Z(19);
    if (s == "17") return Z(17);
    if (s == "13") return Z(13);
    if (s == "2e61m1") return pow2_plus(61, -1);    // 3 mod 4, one limb
    if (s == "2e64m59") return pow2_plus(64, -59);  // 1 mod 4, the top of one limb
    if (s == "2e64p13") return pow2_plus(64, 13);   // 1 mod 4, just past one limb
    if (s == "2e64p51") return pow2_plus(64, 51);   // 3 mod 4
    if (s == "2e127m1") return pow2_plus(127, -1);  // 3 mod 4, two full limbs
    if (s == "2e255m19") return pow2_plus(255, -19);
    ADD_FAILURE() << "no prime " << s;
    return Z(2);
}

std::function<std::unique_ptr<Subject>()> fp(fp_init_fn init, const char *form) {
    return [=] {
        auto t = std::make_unique<Tower>();
        Z p = prime_of(form);
        init(t->add(), p);
        return std::unique_ptr<Subject>(std::move(t));
    };
}

// F_p(i) when d = 0; F_p(sqrt d) over the base with non-residue d, or the
// least non-residue when d = -1.
std::function<std::unique_ptr<Subject>()> quadratic(fp_init_fn init, const char *form, long d) {
    return [=] {
        auto t = std::make_unique<Tower>();
        Z p = prime_of(form);
        field *base = t->add();
        init(base, p);
        if (d == 0) {
            field_init_fi(t->add(), base);
        } else {
            long n = d > 0 ? d : 2;
            Z z(n);
            for (; d < 0 && mpz_jacobi(z, p) != -1; mpz_set_si(z, ++n)) {}
            EXPECT_EQ(mpz_jacobi(z, p), -1) << n << " is a square mod " << p.str();
            Owned nqr(base);
            base->set_si(nqr.get(), n);
            field_set_nqr(base, nqr.get());
            field_init_quadratic(t->add(), base);
        }
        return std::unique_ptr<Subject>(std::move(t));
    };
}

// A pairing record and one of its fields.
struct PairingField : Subject {
    pairing p;
    field *f;
    PairingField(void (*init)(pairing *), field *(*which)(pairing *)) {
        init(&p);
        f = which(&p);
    }
    ~PairingField() override { pairing_clear(&p); }
    field *top() override { return f; }
};

field *fp_of(pairing *p) { return pairing_coordinate_field(p, 0); }
field *fp2_of(pairing *p) { return pairing_coordinate_field(p, 1); }
field *fp6_of(pairing *p) { return field_quadratic_base(pairing_target_field(p)); }
field *fp12_of(pairing *p) { return pairing_target_field(p); }
field *gt_of(pairing *p) { return p->GT; }

std::function<std::unique_ptr<Subject>()> named(void (*init)(pairing *),
                                                field *(*which)(pairing *)) {
    return [=] { return std::unique_ptr<Subject>(std::make_unique<PairingField>(init, which)); };
}

const BatteryCase kQuadraticCases[] = {
    {"tiny_19_i", quadratic(field_init_tiny_fp, "19", 0)},
    {"tiny_19_sqrt2", quadratic(field_init_tiny_fp, "19", 2)},
    {"tiny_13_sqrt2", quadratic(field_init_tiny_fp, "13", 2)},
    {"tiny_17_sqrt3", quadratic(field_init_tiny_fp, "17", 3)},
    {"tiny_17_sqrt5", quadratic(field_init_tiny_fp, "17", 5)},
    {"tiny_2e61m1_i", quadratic(field_init_tiny_fp, "2e61m1", 0)},
    {"tiny_2e64m59_sqrt_d", quadratic(field_init_tiny_fp, "2e64m59", -1)},
    {"naive_19_i", quadratic(field_init_naive_fp, "19", 0)},
    {"naive_2e64p51_i", quadratic(field_init_naive_fp, "2e64p51", 0)},
    {"naive_2e64p13_sqrt_d", quadratic(field_init_naive_fp, "2e64p13", -1)},
    {"fast_2e127m1_i", quadratic(field_init_fast_fp, "2e127m1", 0)},
    {"fast_2e64p13_sqrt_d", quadratic(field_init_fast_fp, "2e64p13", -1)},
    {"faster_2e127m1_i", quadratic(field_init_faster_fp, "2e127m1", 0)},
    {"faster_2e64p13_sqrt_d", quadratic(field_init_faster_fp, "2e64p13", -1)},
    {"mont_2e64p51_i", quadratic(field_init_mont_fp, "2e64p51", 0)},
    {"mont_2e127m1_i", quadratic(field_init_mont_fp, "2e127m1", 0)},
    {"mont_2e64p13_sqrt_d", quadratic(field_init_mont_fp, "2e64p13", -1)},
    {"mont_2e255m19_sqrt_d", quadratic(field_init_mont_fp, "2e255m19", -1)},
};
FIELD_BATTERY(Quadratic, kQuadraticCases);

const BatteryCase kNamedCases[] = {
    {"Bls12_381_Fp", named(pairing_init_bls12_381, fp_of), 12, kMontPrime},
    {"Bls12_381_Fp2", named(pairing_init_bls12_381, fp2_of)},
    {"Bls12_381_Fp6", named(pairing_init_bls12_381, fp6_of), 4},
    {"Bls12_381_Fp12", named(pairing_init_bls12_381, fp12_of), 3},
    {"Bls12_381_GT", named(pairing_init_bls12_381, gt_of), 3, kGroup},
    {"Bn254_Fp", named(pairing_init_bn254, fp_of), 12, kMontPrime},
    {"Bn254_Fp2", named(pairing_init_bn254, fp2_of)},
    {"Bn254_Fp6", named(pairing_init_bn254, fp6_of), 4},
    {"Bn254_Fp12", named(pairing_init_bn254, fp12_of), 3},
    {"Bn254_GT", named(pairing_init_bn254, gt_of), 3, kGroup},
};
FIELD_BATTERY(Named, kNamedCases);

}  // namespace
