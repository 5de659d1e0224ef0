// element_pow_secret with its choices made by the caller, so that tests and
// benchmarks can run the former choices beside the current ones. Internal
// to the library.
#pragma once

#include <gmp.h>

#include "vek/field.h"

namespace vek {

// The choices of the secret curve paths, all public. `window`: bits per
// signed digit of the variable-base chains (2^(window-1) table entries per
// term), 2 to 7, or 0 for the width secret_window_for gives the group.
// `comb`: bits per window of the generator's tables (2^(comb-1) affine
// entries per window, built once per group and width), 4 to 8, or 0 for 7
// over F_p and 8 over F_p^2. `pick`: how the table entries are read.
// `jacobian_doublings`: the doublings of the variable-base chains in
// Jacobian coordinates on curves with a = -3, and with a = 0 unless over a
// 4-limb prime with the general product (BN254's G1, where they measured
// slower); else all in the complete projective formulas.
enum secret_pick {
    SECRET_PICK_LIMBS,   // one limb at a time (the former reading)
    SECRET_PICK_PAIRS,   // two limbs to a vector (SSE2, every x86-64)
    SECRET_PICK_WIDEST,  // four to a vector where the processor has AVX2, else two
};
struct secret_blinding;
// `blind`: the generator path's final inversion blinded by the caller's
// entropy (secret_blinding.h), or null for the constant-time inversion.
// `mixed_additions`: tables of odd multiples made affine and added to a
// Jacobian accumulator (generator tables: to a Jacobian accumulator), the
// complete formulas kept for the last steps, where the bounds on the
// partial sums no longer rule out P = +-Q; else the complete formulas
// throughout. It serves groups of prime order: those with an endomorphism,
// the named ones, those whose order passes GMP's primality test (once per
// order and process), and any other whose caller vouches for it by
// `prime_order`.
struct secret_options {
    int window;
    int comb;
    secret_pick pick;
    bool jacobian_doublings;
    const secret_blinding *blind = nullptr;
    bool mixed_additions = true;
    bool prime_order = false;
};

// The choices element_pow_secret makes.
inline constexpr secret_options secret_options_default = {0, 0, SECRET_PICK_WIDEST, true};
// The choices it made before, kept as the reference of tests and benchmarks.
inline constexpr secret_options secret_options_reference = {4, 6, SECRET_PICK_LIMBS, false, nullptr, false};

// element_pow_secret(x, a, n) with the choices o (prime fields ignore them).
void element_pow_secret_with(element *x, element *a, mpz_t n, secret_options o);

// The window width, 3 to 6, that spends least on `terms` chains of signed
// digits over scalars below 2^bits: additions, doublings at 0.6 of one, and
// the entries read, 100 of them as one addition.
int secret_window_for(int terms, int bits);

}  // namespace vek
