// What every prime field shares: the square root, the entry point that picks
// an implementation, and the choice of that implementation by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gmp.h>

#include "../internal/fp_modulus.h"
#include "vek/field.h"
#include "vek/fp.h"

namespace vek {

std::atomic<fp_init_fn> option_fpinit{field_init_mont_fp};

void fp_require_modulus(const char *constructor, mpz_srcptr p, bool need_odd) {
    const char *fault = nullptr;
    if (mpz_cmp_ui(p, 2) < 0) {
        fault = "the modulus must be at least 2";
    } else if (need_odd && mpz_even_p(p)) {
        fault = "the modulus must be odd";
    }
    if (!fault) return;
    gmp_fprintf(stderr, "%s: %s, p = %Zd\n", constructor, fault, p);
    std::fflush(stderr);
    std::abort();
}

void field_init_fp(field *f, mpz_t p) {
    fp_require_modulus("field_init_fp", p, false);
    fp_init_fn init = mpz_size(p) > 1 ? option_fpinit.load() : field_init_tiny_fp;
    init(f, p);
}

void vek_tweak_use_fp(const char *name) {
    static const struct {
        const char *name;
        fp_init_fn init;
    } table[] = {
        {"naive", field_init_naive_fp},
        {"fast", field_init_fast_fp},
        {"faster", field_init_faster_fp},
        {"mont", field_init_mont_fp},
    };
    if (name == nullptr) return;
    for (const auto &entry : table) {
        if (std::strcmp(name, entry.name) == 0) {
            option_fpinit = entry.init;
            return;
        }
    }
}

// Tonelli-Shanks with p - 1 = 2^s * t, t odd, and g a non-residue: each
// round decides one bit of m so that a * g^-m ends with odd order; then
// x = g^(m/2) * (a * g^-m)^((t+1)/2). Works through the field's slots
// only, so every implementation shares it. a is last read before x is
// first written, so x may be a.
void fp_tonelli(element *x, element *a) {
    element_check_same("sqrt", x, a);
    field *f = a->field;
    // In characteristic 2 every element is its own root, and there is no
    // non-residue to search for: the search would never end.
    if (mpz_even_p(f->order)) {
        x->field->set(x, a);
        return;
    }

    mpz_t t, m, z;
    element g_inv, y;
    mpz_init(t);
    mpz_init(m);
    mpz_init(z);
    element_init(&g_inv, f);
    element_init(&y, f);

    element *g = field_get_nqr(f);
    f->invert(&g_inv, g);

    mpz_sub_ui(t, f->order, 1);
    mp_bitcnt_t s = mpz_scan1(t, 0);
    mpz_tdiv_q_2exp(t, t, s);
    mpz_set_ui(m, 0);

    for (mp_bitcnt_t i = 2; i <= s; i++) {
        mpz_sub_ui(z, f->order, 1);
        mpz_tdiv_q_2exp(z, z, i);
        f->pow_mpz(&y, &g_inv, m);
        f->mul(&y, &y, a);
        f->pow_mpz(&y, &y, z);
        if (!f->is1(&y)) mpz_setbit(m, i - 1);
    }

    f->pow_mpz(&y, &g_inv, m);
    f->mul(&y, &y, a);
    mpz_add_ui(t, t, 1);
    mpz_tdiv_q_2exp(t, t, 1);
    f->pow_mpz(&y, &y, t);
    mpz_tdiv_q_2exp(m, m, 1);

    f->pow_mpz(x, g, m);
    f->mul(x, x, &y);

    element_clear(&y);
    element_clear(&g_inv);
    mpz_clear(z);
    mpz_clear(m);
    mpz_clear(t);
}

}  // namespace vek
