// Products of many powers: x = bases[0]^exps[0] * ... * bases[n-1]^exps[n-1].
#pragma once

#include <gmp.h>

#include "vek/field.h"

namespace vek {

// x = the product of bases[i]^exps[i] for 0 <= i < n; n <= 0 gives 1 (O in a
// curve group). x may be one of the bases. A curve group over a curve of
// curve_init_cc_ab sums by Pippenger's buckets in Jacobian coordinates, with
// a window chosen from n, and a negative exponent takes the negated point;
// any other field multiplies pow_mpz results, inverting for a negative
// exponent.
void element_multi_pow(element *x, element *bases, mpz_t *exps, int n);
// The same with the terms split among up to threads threads (std::thread);
// threads <= 1 runs in the caller's thread. The field's slots must be safe
// to call on distinct elements from several threads, as the library's are.
void element_multi_pow_threads(element *x, element *bases, mpz_t *exps, int n, int threads);

}  // namespace vek
