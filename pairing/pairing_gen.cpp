// Parameters for the supersingular curve y^2 = x^3 + x: a prime group
// order r and a prime field order q = h*r - 1.
#include <cstdio>
#include <cstdlib>
#include <gmp.h>

#include "vek/pairing.h"
#include "vek/random.h"
#include "../internal/pairing_internal.h"

namespace vek {
namespace {

[[noreturn]] void gen_fail(const char *message, int rbits, int qbits) {
    std::fprintf(stderr, "pairing_gen_supersingular: %s (rbits = %d, qbits = %d)\n", message,
                 rbits, qbits);
    std::abort();
}

// Enough rounds that a composite passes with probability below 2^-100
// (GMP runs a Baillie-PSW test before the Miller-Rabin rounds).
constexpr int PRIME_REPS = 50;

// z = a uniform integer in [lo, hi], lo <= hi, from draw.
void random_in(mpz_t z, mpz_t lo, mpz_t hi, mpz_random_fn draw, void *data) {
    mpz_t span;
    mpz_init(span);
    mpz_sub(span, hi, lo);
    mpz_add_ui(span, span, 1);
    draw(z, span, data);
    mpz_add(z, z, lo);
    mpz_clear(span);
}

void current_source(mpz_t z, mpz_t limit, void *) { vek_mpz_random(z, limit); }

// How many multiples h of 4 are tried for one r before r is replaced, and
// how many r before giving up: far more than any feasible size needs (a
// 512-bit q is prime with probability about 1/177 at each try).
constexpr int TRIES_PER_R = 20000;
constexpr int R_TRIES = 1000;

}  // namespace

void pairing_gen_supersingular(mpz_t q, mpz_t r, mpz_t h, int rbits, int qbits) {
    pairing_gen_supersingular_from(q, r, h, rbits, qbits, current_source, nullptr);
}

void pairing_gen_supersingular_from(mpz_t q, mpz_t r, mpz_t h, int rbits, int qbits, mpz_random_fn draw,
                                    void *data) {
    if (rbits < 2) gen_fail("rbits must be at least 2", rbits, qbits);
    if (qbits < rbits + 2) gen_fail("qbits must be at least rbits + 2", rbits, qbits);

    mpz_t rlo, rhi, klo, khi, k, t;
    mpz_inits(rlo, rhi, klo, khi, k, t, nullptr);
    // r in [2^(rbits-1), 2^rbits - 1].
    mpz_setbit(rlo, static_cast<mp_bitcnt_t>(rbits - 1));
    mpz_setbit(rhi, static_cast<mp_bitcnt_t>(rbits));
    mpz_sub_ui(rhi, rhi, 1);
    for (int rtry = 0;; rtry++) {
        if (rtry == R_TRIES) gen_fail("no parameters found", rbits, qbits);
        do {
            random_in(r, rlo, rhi, draw, data);
        } while (mpz_even_p(r) || !mpz_probab_prime_p(r, PRIME_REPS));

        // q = 4k*r - 1 has qbits bits when 2^(qbits-1) + 1 <= 4k*r <= 2^qbits.
        mpz_mul_ui(t, r, 4);
        mpz_set_ui(klo, 0);
        mpz_setbit(klo, static_cast<mp_bitcnt_t>(qbits - 1));
        mpz_add_ui(klo, klo, 1);
        mpz_cdiv_q(klo, klo, t);
        mpz_set_ui(khi, 0);
        mpz_setbit(khi, static_cast<mp_bitcnt_t>(qbits));
        mpz_fdiv_q(khi, khi, t);
        if (mpz_cmp(klo, khi) > 0) continue;

        for (int ktry = 0; ktry < TRIES_PER_R; ktry++) {
            random_in(k, klo, khi, draw, data);
            mpz_mul_ui(h, k, 4);
            mpz_mul(q, h, r);
            mpz_sub_ui(q, q, 1);
            if (mpz_probab_prime_p(q, PRIME_REPS)) {
                mpz_clears(rlo, rhi, klo, khi, k, t, nullptr);
                return;
            }
        }
    }
}

}  // namespace vek
