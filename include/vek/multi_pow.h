/// @file
/// Products of many powers: x = bases[0]^exps[0] * ... * bases[n-1]^exps[n-1].
#pragma once

#include <gmp.h>

#include <cstddef>

#include "vek/field.h"

namespace vek {

/// x = the product of bases[i]^exps[i] for 0 <= i < n; n <= 0 gives 1 (O in a
/// curve group). x may be one of the bases. A curve group over a curve of
/// curve_init_cc_ab sums by Pippenger's buckets in Jacobian coordinates, with
/// a window chosen from n, and a negative exponent takes the negated point;
/// any other field multiplies pow_mpz results, inverting for a negative
/// exponent.
void element_multi_pow(element *x, const element *bases, mpz_t *exps, int n);
/// The same with the terms split among up to threads threads (std::thread);
/// threads <= 1 runs in the caller's thread. The field's slots must be safe
/// to call on distinct elements from several threads, as the library's are.
void element_multi_pow_threads(element *x, const element *bases, mpz_t *exps, int n, int threads);
/// The same with the exponents as n unsigned big-endian integers of
/// scalar_len bytes each, one after the other (n * scalar_len bytes), as
/// commitment schemes and wire formats hold them; threads as above.
void element_multi_pow_bytes(element *x, const element *bases, const unsigned char *scalars,
                             size_t scalar_len, int n, int threads);

/// A table for many sums over one fixed list of bases, such as the points of
/// a commitment scheme's setup. For a curve group whose arithmetic has a limb
/// form it holds 2^(c j) P for every base P and window j (c chosen from n;
/// about 9.5 MB for 4,096 points of BLS12-381 G1), so that a sum takes one
/// bucket pass and no doubling; for any other field it keeps copies of the
/// bases and runs element_multi_pow.
struct multi_pow_table {
    struct field *field;  ///< the bases' field, null for n = 0
    int n;                ///< the number of bases
    void *data;           ///< the table, owned; released by element_multi_pow_fixed_clear
};
///@{
/// Builds the table for bases[0 .. n) (copied; the caller keeps its own),
/// the work split among up to threads threads (the variant without threads
/// runs in the caller's thread). Every base must lie in one field.
void element_multi_pow_fixed_init(multi_pow_table *tbl, const element *bases, int n);
void element_multi_pow_fixed_init_threads(multi_pow_table *tbl, const element *bases, int n, int threads);
///@}
/// Releases the table.
void element_multi_pow_fixed_clear(multi_pow_table *tbl);
/// x = the product of bases[i]^exps[i] for 0 <= i < n, over the first n <=
/// tbl->n bases of the table; the same as element_multi_pow on them for any
/// exponents (negative ones and ones at or above the order included).
void element_multi_pow_fixed(element *x, multi_pow_table *tbl, mpz_t *exps, int n);
/// The same with the terms split among up to threads threads.
void element_multi_pow_fixed_threads(element *x, multi_pow_table *tbl, mpz_t *exps, int n,
                                     int threads);
/// The same with the exponents as big-endian bytes, as element_multi_pow_bytes.
void element_multi_pow_fixed_bytes(element *x, multi_pow_table *tbl, const unsigned char *scalars,
                                   size_t scalar_len, int n, int threads);

}  // namespace vek
