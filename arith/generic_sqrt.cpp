// Square roots in any finite field from its order q alone: Euler's
// criterion and Tonelli-Shanks over q - 1 = 2^s * t, t odd.
#include <cstdio>
#include <cstdlib>

#include "vek/field.h"

namespace vek {
namespace {

void require_order(field *f, const char *function) {
    if (mpz_cmp_ui(f->order, 2) < 0) {
        std::fprintf(stderr, "%s: the field's order is not set\n", function);
        std::abort();
    }
}

}  // namespace

int generic_is_sqr(element *a) {
    field *f = a->field;
    require_order(f, "generic_is_sqr");
    if (mpz_even_p(f->order) || f->is0(a)) return 1;
    mpz_t e;
    mpz_init(e);
    mpz_sub_ui(e, f->order, 1);
    mpz_tdiv_q_2exp(e, e, 1);
    element t;
    element_init(&t, f);
    f->pow_mpz(&t, a, e);
    int result = f->is1(&t);
    element_clear(&t);
    mpz_clear(e);
    return result;
}

void generic_sqrt(element *x, element *a) {
    element_check_same("sqrt", x, a);
    field *f = a->field;
    require_order(f, "generic_sqrt");
    mpz_t t;
    mpz_init(t);
    if (mpz_even_p(f->order)) {
        // Squaring is a bijection in characteristic 2: the root is a^(q/2).
        mpz_tdiv_q_2exp(t, f->order, 1);
        f->pow_mpz(x, a, t);
        mpz_clear(t);
        return;
    }
    if (f->is0(a)) {
        f->set0(x);
        mpz_clear(t);
        return;
    }
    mpz_sub_ui(t, f->order, 1);
    mp_bitcnt_t s = mpz_scan1(t, 0);
    mpz_tdiv_q_2exp(t, t, s);

    element r, b, c, w;
    element_init(&r, f);
    element_init(&b, f);
    element_init(&c, f);
    element_init(&w, f);
    // r = a^((t+1)/2) and b = a^t, both from a^((t-1)/2), keep r^2 = a*b;
    // each round halves the order of b (a power of 2) until b = 1. With
    // s = 1 there is no round and no non-residue is needed.
    mpz_sub_ui(t, t, 1);
    mpz_tdiv_q_2exp(t, t, 1);
    f->pow_mpz(&w, a, t);
    f->mul(&r, &w, a);
    f->mul(&b, &r, &w);
    if (s > 1) {
        mpz_mul_2exp(t, t, 1);
        mpz_add_ui(t, t, 1);
        f->pow_mpz(&c, field_get_nqr(f), t);  // of order exactly 2^s
    }
    mp_bitcnt_t m = s;
    while (!f->is1(&b)) {
        // The least i with b^(2^i) = 1; i = m means a is no square.
        mp_bitcnt_t i = 0;
        f->set(&w, &b);
        while (!f->is1(&w) && i < m) {
            f->square(&w, &w);
            i++;
        }
        if (i == m) break;
        f->set(&w, &c);
        for (mp_bitcnt_t j = 0; j + 1 < m - i; j++) f->square(&w, &w);
        f->mul(&r, &r, &w);
        f->square(&c, &w);
        f->mul(&b, &b, &c);
        m = i;
    }
    f->set(x, &r);
    element_clear(&w);
    element_clear(&c);
    element_clear(&b);
    element_clear(&r);
    mpz_clear(t);
}

}  // namespace vek
