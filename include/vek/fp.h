// Prime fields F_p: five implementations behind one operation table.
#pragma once

#include <gmp.h>

#include "vek/field.h"

namespace vek {

using fp_init_fn = void (*)(field *f, mpz_t p);

// Builds F_p: a one-limb p gets the single-limb field, a larger one the
// implementation held in option_fpinit (Montgomery unless changed).
void field_init_fp(field *f, mpz_t p);
extern fp_init_fn option_fpinit;
// Chooses by name ("naive", "fast", "faster", "mont") what field_init_fp
// builds for primes of two or more limbs; other names change nothing.
void vek_tweak_use_fp(const char *name);

// The individual implementations. The multi-limb ones assert p >= 2^64,
// the single-limb one asserts p < 2^64.
void field_init_tiny_fp(field *f, mpz_t prime);
void field_init_naive_fp(field *f, mpz_t prime);
void field_init_mont_fp(field *f, mpz_t prime);
void field_init_fast_fp(field *f, mpz_t prime);
void field_init_faster_fp(field *f, mpz_t prime);

// The sqrt slot of every prime field (Tonelli-Shanks): x = a square root of
// the square a; x may be a. Fills the field's non-residue cache on first use.
void fp_tonelli(element *x, element *a);

}  // namespace vek
