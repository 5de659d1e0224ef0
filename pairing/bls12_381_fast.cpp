// The optimal ate pairing of BLS12-381 on limbs: the constants of its
// Miller loop and final exponentiation, x = -0xd201000000010000, on the
// M-twist y^2 = x^3 + 4(1 + u) (the tower's constants in fast_curves.h, the
// loop in fast_miller.h).
#include "../internal/fast_curves.h"
#include "../internal/fast_miller.h"
#include "../internal/fast_pairing.h"

namespace vek {
namespace {

using fast::limb;

// Parameters handed to fast::entries as a type: every member is a compile-time constant, so no
// object of it is needed.
struct bls12_381_loop {
    static constexpr fast::family family = fast::family::bls12;
    // |x|: bits 63, 62, 60, 57, 48, 16.
    static constexpr limb x_abs = 0xd201000000010000;
    // x_abs is unsigned and holds only the magnitude, so the sign of x has to travel separately.
    static constexpr bool x_negative = true;
    // A BLS12 loop runs over |x| itself, where BN254 needs 6x + 2. With six bits set, plain binary
    // costs 63 doublings and 5 additions; signed digits would save no addition.
    static constexpr fast::loop_digits loop = fast::binary_digits(x_abs);
    static constexpr fast::naf64 pow_x = fast::make_binary(x_abs);
    // Goes with the digit form of pow_x: binary here, while BN254 pairs true with make_wnaf4.
    static constexpr bool pow_window4 = false;
    // The set bits lie far apart, for example 32 squarings in a row from bit 48 to bit 16.
    static constexpr bool pow_compressed = true;
};

using bls = fast::entries<fast::bls12_381, bls12_381_loop>;

}  // namespace

// 72 limbs are 12 coefficients of F_p at 6 limbs of 64 bits each, since 381 bits need 6.
void bls12_381_miller_loop(limb f[72], const limb *P, const limb *Q, int n) {
    bls::miller_loop(f, P, Q, n);
}

int bls12_381_line_limbs() { return bls::line_limbs; }

// out carries no length, so the caller must provide the room.
void bls12_381_prepare_lines(limb *out, const limb *Q) { bls::prepare_lines(out, Q); }

// lines is an array of pointers, so tables prepared separately can share one call without being
// copied together.
void bls12_381_miller_loop_lines(limb f[72], const limb *P, const limb *const *lines, int n) {
    bls::miller_loop_prepared(f, P, lines, n);
}

void bls12_381_final_exp(limb out[72], const limb f[72]) { bls::final_exp(out, f); }

void bls12_381_final_exp_exact(limb out[72], const limb f[72]) { bls::final_exp_exact(out, f); }

void bls12_381_fp12_mul(limb out[72], const limb a[72], const limb b[72]) {
    bls::fp12_mul(out, a, b);
}

void bls12_381_fp12_sqr(limb out[72], const limb a[72]) { bls::fp12_sqr(out, a); }

void bls12_381_fp12_inv(limb out[72], const limb a[72]) { bls::fp12_inv(out, a); }

void bls12_381_miller_loop_portable(limb f[72], const limb *P, const limb *Q, int n) {
    bls::miller_loop_portable(f, P, Q, n);
}

void bls12_381_prepare_lines_portable(limb *out, const limb *Q) { bls::prepare_lines_portable(out, Q); }

void bls12_381_miller_loop_lines_portable(limb f[72], const limb *P, const limb *const *lines, int n) {
    bls::miller_loop_prepared_portable(f, P, lines, n);
}

void bls12_381_final_exp_portable(limb out[72], const limb f[72]) {
    bls::final_exp_portable(out, f);
}

}  // namespace vek
