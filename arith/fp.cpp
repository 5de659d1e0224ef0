// What every prime field shares: the square root, the entry point that picks
// an implementation, and the choice of that implementation by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gmp.h>

#include "../internal/fp_modulus.h"
#include "../internal/prime_field_slots.h"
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

namespace {

// A constructor that leaves a required slot empty is the library's own
// fault: it stops at once, naming the slot, instead of at the first call.
void require_slots(field_kind kind, const prime_field_ops &ops) {
    const struct {
        const char *name;
        bool set;
    } slots[] = {
        {"field_clear", ops.field_clear != nullptr}, {"init", ops.init != nullptr},
        {"clear", ops.clear != nullptr},             {"set_si", ops.set_si != nullptr},
        {"set_mpz", ops.set_mpz != nullptr},         {"set", ops.set != nullptr},
        {"set0", ops.set0 != nullptr},               {"set1", ops.set1 != nullptr},
        {"out_str", ops.out_str != nullptr},         {"add", ops.add != nullptr},
        {"sub", ops.sub != nullptr},                 {"mul", ops.mul != nullptr},
        {"square", ops.square != nullptr},           {"dbl", ops.dbl != nullptr},
        {"pow_mpz", ops.pow_mpz != nullptr},         {"invert", ops.invert != nullptr},
        {"neg", ops.neg != nullptr},                 {"cmp", ops.cmp != nullptr},
        {"random", ops.random != nullptr},           {"from_hash", ops.from_hash != nullptr},
        {"is1", ops.is1 != nullptr},                 {"is0", ops.is0 != nullptr},
        {"sign_odd", ops.sign_odd != nullptr},       {"sign_even", ops.sign_even != nullptr},
        {"is_sqr", ops.is_sqr != nullptr},           {"to_bytes", ops.to_bytes != nullptr},
        {"from_bytes", ops.from_bytes != nullptr},   {"to_mpz", ops.to_mpz != nullptr},
    };
    for (const auto &slot : slots) {
        if (slot.set) continue;
        std::fprintf(stderr, "prime_field_install: field kind %d leaves slot %s unset\n",
                     static_cast<int>(kind), slot.name);
        std::fflush(stderr);
        std::abort();
    }
}

}  // namespace

void prime_field_install(field *f, field_kind kind, const prime_field_ops &ops, mpz_srcptr p,
                         void *data) {
    require_slots(kind, ops);
    field_init(f);
    f->kind = kind;
    f->field_clear = ops.field_clear;
    f->init = ops.init;
    f->clear = ops.clear;
    f->set_si = ops.set_si;
    f->set_mpz = ops.set_mpz;
    f->set = ops.set;
    f->set0 = ops.set0;
    f->set1 = ops.set1;
    f->out_str = ops.out_str;
    f->add = ops.add;
    f->sub = ops.sub;
    f->mul = ops.mul;
    if (ops.mul_mpz) f->mul_mpz = ops.mul_mpz;
    if (ops.mul_si) f->mul_si = ops.mul_si;
    f->square = ops.square;
    f->dbl = ops.dbl;
    if (ops.halve) f->halve = ops.halve;
    f->pow_mpz = ops.pow_mpz;
    f->invert = ops.invert;
    f->neg = ops.neg;
    f->cmp = ops.cmp;
    f->random = ops.random;
    f->from_hash = ops.from_hash;
    f->is1 = ops.is1;
    f->is0 = ops.is0;
    f->sign = mpz_odd_p(p) ? ops.sign_odd : ops.sign_even;
    f->is_sqr = ops.is_sqr;
    f->sqrt = fp_tonelli;
    f->to_bytes = ops.to_bytes;
    f->from_bytes = ops.from_bytes;
    if (ops.length_in_bytes) f->length_in_bytes = ops.length_in_bytes;
    f->fixed_length_in_bytes = static_cast<int>((mpz_sizeinbase(p, 2) + 7) / 8);
    mpz_set(f->order, p);
    f->to_mpz = ops.to_mpz;
    if (ops.print_info) f->print_info = ops.print_info;
    f->frobenius = identity_frobenius;
    f->data = data;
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
