// The optimal ate pairing of BN254 on limbs: the constants of its Miller
// loop and final exponentiation, x = 4965661367192848881, on the D-twist
// y^2 = x^3 + 3/(9 + u) (the tower's constants in fast_curves.h, the loop
// with its two Frobenius lines in fast_miller.h).
#include "../internal/fast_curves.h"
#include "../internal/fast_miller.h"
#include "../internal/fast_pairing.h"

namespace vek {
namespace {

using fast::limb;

struct bn254_loop {
    static constexpr fast::family family = fast::family::bn;
    static constexpr limb x_abs = 4965661367192848881;
    static constexpr bool x_negative = false;
    // 6x + 2 needs 65 bits.
    static constexpr fast::loop_digits loop =
        fast::naf_digits(static_cast<unsigned __int128>(x_abs) * 6 + 2);
    static constexpr fast::naf64 pow_x = fast::make_wnaf4(x_abs);
    static constexpr bool pow_window4 = true;
    static constexpr bool pow_compressed = false;
};

using bn = fast::entries<fast::bn254, bn254_loop>;

}  // namespace

void bn254_miller_loop(limb f[48], const limb *P, const limb *Q, int n) {
    bn::miller_loop(f, P, Q, n);
}

int bn254_line_limbs() { return bn::line_limbs; }

void bn254_prepare_lines(limb *out, const limb *Q) { bn::prepare_lines(out, Q); }

void bn254_miller_loop_lines(limb f[48], const limb *P, const limb *const *lines, int n) {
    bn::miller_loop_prepared(f, P, lines, n);
}

void bn254_final_exp(limb out[48], const limb f[48]) { bn::final_exp(out, f); }

void bn254_final_exp_exact(limb out[48], const limb f[48]) { bn::final_exp_exact(out, f); }

void bn254_fp12_mul(limb out[48], const limb a[48], const limb b[48]) {
    bn::fp12_mul(out, a, b);
}

void bn254_fp12_sqr(limb out[48], const limb a[48]) { bn::fp12_sqr(out, a); }

void bn254_fp12_inv(limb out[48], const limb a[48]) { bn::fp12_inv(out, a); }

void bn254_miller_loop_portable(limb f[48], const limb *P, const limb *Q, int n) {
    bn::miller_loop_portable(f, P, Q, n);
}

void bn254_prepare_lines_portable(limb *out, const limb *Q) { bn::prepare_lines_portable(out, Q); }

void bn254_miller_loop_lines_portable(limb f[48], const limb *P, const limb *const *lines, int n) {
    bn::miller_loop_prepared_portable(f, P, lines, n);
}

void bn254_final_exp_portable(limb out[48], const limb f[48]) { bn::final_exp_portable(out, f); }

}  // namespace vek
