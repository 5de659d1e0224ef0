// The constants of the hash-to-curve suites, parsed once into integers.
// Internal to hash/ (and sig/): not installed.
#pragma once

#include <gmp.h>

#include <cstddef>

namespace vek {
namespace h2c {

// c0 + c1*I in F_p(I), or c0 alone in F_p; reduced mod p.
struct fconst {
    mpz_t c0, c1;
    fconst() {
        mpz_init(c0);
        mpz_init(c1);
    }
    ~fconst() {
        mpz_clear(c0);
        mpz_clear(c1);
    }
    fconst(const fconst &) = delete;
    fconst &operator=(const fconst &) = delete;
};

constexpr int max_iso_terms = 16;

// One suite: the SSWU curve E' (E itself for P-256), the isogeny E' -> E as
// four polynomials (x_num, x_den, y_num, y_den, the monic leading 1 of the
// denominators left out), h_eff, and what sqrt_ratio needs.
struct suite {
    int kind;      // the curve_group_kind it serves
    int m;         // degree of the coordinate field over F_p
    size_t L;      // bytes of uniform output per coordinate, for k = 128
    mpz_t p, q;    // q = p^m
    fconst Z, A, B;
    int iso_len[4];  // 0 in every entry: no isogeny
    fconst iso[4][max_iso_terms];
    mpz_t h_eff;

    // sqrt_ratio: 2^c1 || q - 1 exactly; c3 = (c2 - 1)/2, c4 = 2^c1 - 1,
    // c5 = 2^(c1 - 1) with c2 = (q - 1)/2^c1; c6 = Z^c2, c7 = Z^((c2 + 1)/2).
    unsigned long c1;
    mpz_t c3, c4, c5;
    fconst c6, c7;
    mpz_t q_minus_2, p_minus_2;

    // BLS12-381 G2 only: psi(x, y) = (psi_x * conj x, psi_y * conj y) and
    // psi2(x, y) = (psi2_x * x, -y); bls_x the curve parameter (negative).
    fconst psi_x, psi_y, psi2_x;
    mpz_t bls_x;

    suite();
    ~suite();
    suite(const suite &) = delete;
    suite &operator=(const suite &) = delete;
};

// The suite of a curve_group_kind, or null when the kind has none.
const suite *suite_for_kind(int kind);

}  // namespace h2c
}  // namespace vek
