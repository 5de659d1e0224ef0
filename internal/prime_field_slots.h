// The slot table of a prime field, filled in one place for the five
// implementations (tiny, naive, fast, faster, Montgomery). Internal to the
// library.
#pragma once

#include <cstddef>
#include <cstdio>
#include <gmp.h>

#include "vek/field.h"

namespace vek {

// One implementation's operations, by slot name. A constructor fills it
// with designated initialisers, so that an entry cannot land in the wrong
// slot; prime_field_install stops the process naming any required slot
// left null.
struct prime_field_ops {
    // Required.
    void (*field_clear)(field *f);
    void (*init)(element *e);
    void (*clear)(element *e);
    void (*set_si)(element *x, signed long i);
    void (*set_mpz)(element *x, mpz_t z);
    void (*set)(element *x, element *a);
    void (*set0)(element *x);
    void (*set1)(element *x);
    size_t (*out_str)(FILE *stream, int base, element *x);
    void (*add)(element *x, element *a, element *b);
    void (*sub)(element *x, element *a, element *b);
    void (*mul)(element *x, element *a, element *b);
    void (*square)(element *x, element *a);
    void (*dbl)(element *x, element *a);
    void (*pow_mpz)(element *x, element *a, mpz_t n);
    void (*invert)(element *x, element *a);
    void (*neg)(element *x, element *a);
    int (*cmp)(element *a, element *b);
    void (*random)(element *x);
    void (*from_hash)(element *x, int len, const void *data);
    int (*is1)(element *x);
    int (*is0)(element *x);
    // The sign slot: sign_odd for an odd p, sign_even for an even one.
    int (*sign_odd)(element *x);
    int (*sign_even)(element *x);
    int (*is_sqr)(element *x);
    int (*to_bytes)(unsigned char *buf, element *x);
    int (*from_bytes)(element *x, const unsigned char *buf);
    void (*to_mpz)(mpz_t z, element *x);

    // Optional: null keeps field_init's generic slot. The required slots
    // have no default, so that the compiler's missing-initialiser warning
    // names one left out.
    void (*mul_mpz)(element *x, element *a, mpz_t z) = nullptr;
    void (*mul_si)(element *x, element *a, signed long i) = nullptr;
    void (*halve)(element *x, element *a) = nullptr;
    int (*length_in_bytes)(element *x) = nullptr;
    int (*print_info)(FILE *stream, field *f) = nullptr;
};

// Builds f as F_p of the given kind: field_init, then the operations of
// ops, the square root of every prime field (fp_tonelli), the identity
// Frobenius map, order p, (bits of p + 7) / 8 bytes per element and data
// (owned by the field from here on, released by ops.field_clear). p has
// passed the constructor's own checks.
void prime_field_install(field *f, field_kind kind, const prime_field_ops &ops, mpz_srcptr p,
                         void *data);

}  // namespace vek
