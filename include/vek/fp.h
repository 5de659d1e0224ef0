/// @file
/// Prime fields F_p: five implementations behind one operation table.
#pragma once

#include <atomic>
#include <gmp.h>

#include "vek/field.h"

namespace vek {

/// A constructor of F_p records: field_init_mont_fp and its peers.
using fp_init_fn = void (*)(field *f, mpz_t p);

/// Builds F_p: a one-limb p gets the single-limb field, a larger one the
/// implementation held in option_fpinit (Montgomery unless changed).
///
/// p must be at least 2; a smaller p stops the process with a message naming
/// the constructor and p (so does an even p in the Montgomery field). p
/// should be prime: a composite p gives well-defined arithmetic modulo p,
/// but invert, is_sqr and sqrt then mean nothing, and a search for a
/// non-residue that finds none stops the process saying p is not prime.
void field_init_fp(field *f, mpz_t p);
/// The process-wide choice of implementation, atomic so that changing it
/// while other threads build fields is defined. Fields already built keep
/// their implementation.
extern std::atomic<fp_init_fn> option_fpinit;
/// Chooses by name ("naive", "fast", "faster", "mont") what field_init_fp
/// builds for primes of two or more limbs; other names change nothing.
void vek_tweak_use_fp(const char *name);

///@{
/// The individual implementations, with the same checks of p as
/// field_init_fp. The multi-limb ones require p >= 2^64 (mont also an odd
/// p), the single-limb one p < 2^64.
void field_init_tiny_fp(field *f, mpz_t prime);
void field_init_naive_fp(field *f, mpz_t prime);
void field_init_mont_fp(field *f, mpz_t prime);
void field_init_fast_fp(field *f, mpz_t prime);
void field_init_faster_fp(field *f, mpz_t prime);
///@}

/// The sqrt slot of every prime field (Tonelli-Shanks): x = a square root of
/// the square a; x may be a. Fills the field's non-residue cache on first use.
void fp_tonelli(element *x, element *a);

}  // namespace vek
