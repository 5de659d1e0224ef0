// What the KZG module's files share: the loaded settings, the group helpers
// over the BLS12-381 pairing record, the FFT, and the Fiat-Shamir
// challenges (exposed for the known-answer tests). Internal to the library.
#pragma once

#include <gmp.h>

#include <atomic>
#include <functional>
#include <mutex>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fr.h"
#include "vek/field.h"
#include "vek/kzg.h"
#include "vek/multi_pow.h"
#include "vek/pairing.h"

namespace vek {
namespace kzgimpl {

using kzgfr::fr;

constexpr size_t N = KZG_FIELD_ELEMENTS_PER_BLOB;        // 4096
constexpr size_t N2 = KZG_FIELD_ELEMENTS_PER_EXT_BLOB;   // 8192
constexpr size_t L = KZG_FIELD_ELEMENTS_PER_CELL;        // 64
constexpr size_t CELLS = KZG_CELLS_PER_EXT_BLOB;         // 128
constexpr size_t G1_BYTES = 48;
constexpr size_t G2_BYTES = 96;
constexpr size_t FE_BYTES = 32;

// The BLS12-381 pairing record of the module, built once.
pairing *the_pairing();

// n elements of one group, owned.
struct elems {
    std::vector<element> v;
    elems() = default;
    elems(field *f, size_t n) { resize(f, n); }
    void resize(field *f, size_t n);
    ~elems();
    elems(const elems &) = delete;
    elems &operator=(const elems &) = delete;
    element *operator[](size_t i) { return &v[i]; }
    size_t size() const { return v.size(); }
};

// One element, owned.
struct elem {
    element e;
    explicit elem(field *f) { element_init(&e, f); }
    ~elem() { element_clear(&e); }
    elem(const elem &) = delete;
    elem &operator=(const elem &) = delete;
    element *operator&() { return &e; }
};

// The roots of unity of order 8192 (omega^i at i, omega = 7^((r-1)/8192)),
// from which every smaller domain is read with a stride.
struct domain {
    std::vector<fr> roots;      // omega^i, i < 8192
    std::vector<fr> inv_roots;  // omega^-i
    std::vector<fr> blob_brp;   // the blob's domain: omega^(2 rev12(i)), i < 4096
    // omega^i / 4096, i < 4096: takes 4096 times the blob's coefficients to
    // those of p(omega X), whose evaluations over the blob's domain are the
    // odd half of the extended blob.
    std::vector<fr> coset_shift;
    // R^2 / 4096: the product with 4096 c in plain form (limbs holding the
    // integer) gives c in Montgomery form.
    fr plain_4096_to_mont;
    domain();
};
const domain &the_domain();

// i with its low `bits` bits reversed.
inline size_t reverse_bits(size_t i, unsigned bits) {
    size_t r = 0;
    for (unsigned b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

// In place: a[i] = sum_j a[j] w^(i j) for the n-th root w (inverse: w^-1
// and a factor 1/n); n a power of two up to 8192.
void fft(fr *a, size_t n, bool inverse);
// The same without the bit-reversal permutations and the factor 1/n:
// natural order in, bit-reversed out (decimation in frequency), and
// bit-reversed in, natural out (decimation in time). Linear, so they serve
// elements in plain form (limbs holding the integer) as well.
void fft_to_brp(fr *a, size_t n, bool inverse);
void fft_from_brp(fr *a, size_t n, bool inverse);
// The same over n points of G1 (scalar multiplications by the roots),
// without the factor 1/n of the inverse, which callers fold into scalars;
// each level's work in batches (g1_mul_many, g1_butterflies) split among up
// to `threads` threads.
void g1_fft(element *a, size_t n, bool inverse, unsigned threads);
// The same over `count` arrays of n points, one after the other, each
// level of all of them in the same batches.
void g1_fft_many(element *a, size_t n, size_t count, bool inverse, unsigned threads);

// A scalar for g1_mul_many: k = k0 + k1 lambda by the endomorphism of G1,
// each half in signed digits (least significant first, odd, below 16 in
// size).
struct g1_scalar {
    fr k;
    std::vector<signed char> d0, d1;
};
g1_scalar g1_scalar_of(const fr &k);
// k = k0 + k1 lambda by the endomorphism (jac_endo_split) for k below its
// order, |k0| and |k1| below 2^(endo->bits).
void g1_split(mpz_t k0, mpz_t k1, const fr &k, const jac_endo *endo);
// out[i] = k_i in[i] for m points of G1, in affine batches: the points
// double in step and every step shares one inversion. out may be in.
void g1_mul_many(element *const *out, element *const *in, const g1_scalar *const *k, size_t m,
                 unsigned threads);
// out[o] = the sum over t < per of k[o per + t] in[o per + t], for o < m:
// the same batches, the terms of each sum in interleaved windows. out may
// be among in (every input is read before any output is written).
void g1_sums_many(element *const *out, element *const *in, const g1_scalar *const *k, size_t m,
                  size_t per, unsigned threads);
// (lo[i], hi[i]) = (lo[i] + hi[i], lo[i] - hi[i]) for m pairs of points of
// G1, whose two sums share one denominator, in one batch per thread.
void g1_butterflies(element *const *lo, element *const *hi, size_t m, unsigned threads);

// Runs body(i) for i < n split among up to `threads` threads (std::thread);
// 1 runs in the caller's thread.
void parallel_for(size_t n, unsigned threads, const std::function<void(size_t)> &body);

// A cap on the threads of every load (0: none); benchmarks set it to time
// the load on one thread.
extern std::atomic<unsigned> load_thread_limit;

// The CPUs this process may run on (sched_getaffinity), at least 1.
unsigned process_cpus();

// The Ethereum trusted setup in its text form, compiled in from
// tests/data/kzg/trusted_setup.txt (ethereum_setup.cpp.in).
extern const char ethereum_setup_text[];
extern const size_t ethereum_setup_length;

// A table for sums over n fixed points B_i of G1. Where the group has its
// endomorphism phi (phi(P) = lambda P), the table covers scalars of half the
// length: each k splits as k0 + k1 lambda, and the sum is that of the k0 plus
// phi of that of the k1, two passes over the one table, built with half the
// doublings of a table for the whole scalars. Otherwise the plain fixed
// table over the B_i.
struct g1_table {
    multi_pow_table plain{nullptr, 0, nullptr};
    void *split = nullptr;  // the group's table for scalars below 2^(endo->bits)
    field *group = nullptr;
    const jac_endo *endo = nullptr;
    size_t n = 0;
    g1_table() = default;
    g1_table(const g1_table &) = delete;
    g1_table &operator=(const g1_table &) = delete;
    // Any table built before is released first; split false builds the
    // plain table (twice the doublings, one pass per sum).
    void build(element *bases, size_t count, unsigned threads, bool split = true);
    void clear();
    ~g1_table() { clear(); }
};

// The loaded setup and its derived tables.
struct settings_data {
    std::string error;  // why the last load failed, empty after a success
    bool loaded = false;
    // A later init of the same record was refused (it would have lost these).
    std::atomic<bool> init_refused{false};
    elems g1_lagrange_brp;  // the Lagrange points in bit-reversed order
    elems g1_monomial;      // [s^i] G1, i < 4096
    elems g2_monomial;      // [s^i] G2, i < 65
    elem *g1_gen = nullptr;
    elem *neg_g2_gen = nullptr;
    // FK20: for each offset v < 64, the 128-point FFT of the column
    // ([s^(64(63-u)+v)] for u < 64, then 64 zeros).
    elems fk20_columns;  // 64 * 128, offset-major
    // The table for the sums over the Lagrange points (as in g1_lagrange_brp).
    g1_table lagrange_table;
    // For each j < 128 the table of the 64 points fk20_columns[v * 128 + j],
    // v < 64: built by the first call that makes cell proofs (fk20_tables_of),
    // as their doublings would cost a load more than the column FFTs and
    // only provers need them.
    std::vector<g1_table> fk20_tables;
    std::once_flag fk20_once;
    unsigned threads = 1;       // for the commitments' sums and the cells
    unsigned load_threads = 1;  // for building the tables, set before a load
    ~settings_data();
};

// The FK20 tables of d, built on the first call (any thread; the others
// wait for it). Throws what the build throws (an allocation), leaving them
// to the next call.
const std::vector<g1_table> &fk20_tables_of(settings_data *d);

// What a C function returns when its body throws (an allocation, a thread
// or a lock that fails): no exception may cross into a C caller. ok: the
// verdict to clear, or null.
inline int escaped(int *ok = nullptr) noexcept {
    if (ok) *ok = 0;
    return KZG_ERR_MEMORY;
}

// The loaded settings of s, or null. Their points are only read.
inline settings_data *data_of(const kzg_settings *s) {
    if (!s || !s->data) return nullptr;
    auto *d = static_cast<settings_data *>(s->data);
    return d->loaded ? d : nullptr;
}

// out = sum scalars[i] points[i] over n points of one group (G1 or G2);
// the single place the commitments' sums go through.
void lincomb(element *out, element *points, const fr *scalars, size_t n, unsigned threads = 1);
// The same for points scattered in memory.
void lincomb_ptrs(element *out, element *const *points, const fr *scalars, size_t n,
                  unsigned threads = 1);

// out = sum scalars[i] B_i over the first n bases B_i of the table.
void lincomb_fixed(element *out, const g1_table *t, const fr *scalars, size_t n,
                   unsigned threads = 1);

// e = the G1 point of 48 bytes, the identity allowed; false on any fault.
bool decode_g1(element *e, const unsigned char *b);
void encode_g1(unsigned char *b, element *e);
// Whether e1(a1, b1) e(a2, b2) = 1.
bool pairing_check2(element *a1, element *b1, element *a2, element *b2);

// SHA-256 of data reduced mod r.
fr hash_to_field(const unsigned char *data, size_t len);

// The blob's Fiat-Shamir challenge; blob and commitment are taken as given.
void compute_challenge(unsigned char out[32], const unsigned char *blob,
                       const unsigned char *commitment);
fr challenge(const unsigned char *blob, const unsigned char *commitment);

// The cell batch's challenge: n_commitments distinct commitments, and n
// cells with their commitment index, cell index, 64 field elements (32
// bytes each, contiguous per cell) and proof.
void compute_verify_cell_kzg_proof_batch_challenge(
    unsigned char out[32], const unsigned char *commitments, size_t n_commitments,
    const std::uint64_t *commitment_indices, const std::uint64_t *cell_indices,
    const unsigned char *cosets_evals, const unsigned char *proofs, size_t n);

// KZG_OK when each of the n byte strings of a list has exactly `len` bytes,
// else KZG_ERR_NULL or wrong_length (the code of what they are) for the
// first that has not; it allocates nothing.
int check_list(const kzg_bytes *items, size_t n, size_t len, int wrong_length);

// The n byte strings of a list packed into out, each of exactly `len`
// bytes; KZG_ERR_NULL, or wrong_length (the code of what they are), on one
// that is not, before out grows (KZG_ERR_LENGTH for a list too large to
// hold).
int pack(std::vector<unsigned char> &out, const kzg_bytes *items, size_t n, size_t len, int wrong_length);

// Field elements of 32-byte big-endian chunks; KZG_ERR_SCALAR on one >= r.
int read_scalars(fr *out, const unsigned char *b, size_t n);
// The same in plain form (limbs holding the integer), for linear maps that
// need no Montgomery conversion on the way in or out.
int read_scalars_plain(fr *out, const unsigned char *b, size_t n);
// 32 big-endian bytes of an element in plain form.
void plain_to_bytes(unsigned char *b, const fr &a);

// The 128 cells (and, with proofs, their proofs) of the blob of 4096
// evaluations in bit-reversed order and plain form (read_scalars_plain).
void blob_cells_and_proofs(unsigned char *cells, unsigned char *proofs, std::vector<fr> &evals_plain,
                           settings_data *d);
// The 128 cells and proofs of the polynomial of 4096 coefficients.
void cells_and_proofs(unsigned char *cells, unsigned char *proofs, const fr *coeff,
                      settings_data *d);

}  // namespace kzgimpl
}  // namespace vek
