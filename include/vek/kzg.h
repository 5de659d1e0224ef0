/// @file
/// KZG polynomial commitments on BLS12-381 as Ethereum uses them for blobs
/// (EIP-4844) and for their cells (EIP-7594), over bytes: field elements as
/// 32 bytes big-endian below r, commitments and proofs as 48-byte compressed
/// G1 points (the identity allowed), blobs of 4096 field elements in
/// bit-reversed order, cells of 64 field elements of the blob extended to
/// 8192, 128 cells per extended blob.
///
/// Every function returns KZG_OK or a negative kzg_error. None lets a C++
/// exception out (memory that runs out gives KZG_ERR_MEMORY, or the code a
/// function names), nor stops the process on bad bytes: a length or count
/// that does not fit, a field element at or above r, a point that fails the
/// checked decoder (canonical, on the curve, in the group of order r), a
/// cell index out of range, or cells that cannot be recovered. A verifier
/// writes 1 or 0 to *ok only after its input has passed every check, so 0
/// means a well-formed statement that does not hold; on an error *ok is 0.
/// Outputs are written only on KZG_OK (in part, at most, on KZG_ERR_MEMORY).
///
/// Settings, once loaded, may be used from many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek {

/// The byte sizes of the forms and the counts of the layouts.
enum kzg_sizes : size_t {
    KZG_FIELD_ELEMENTS_PER_BLOB = 4096,
    KZG_BYTES_PER_FIELD_ELEMENT = 32,
    KZG_BYTES_PER_BLOB = 4096 * 32,
    KZG_BYTES_PER_COMMITMENT = 48,
    KZG_BYTES_PER_PROOF = 48,
    KZG_FIELD_ELEMENTS_PER_EXT_BLOB = 8192,
    KZG_FIELD_ELEMENTS_PER_CELL = 64,
    KZG_BYTES_PER_CELL = 64 * 32,
    KZG_CELLS_PER_EXT_BLOB = 128,
    KZG_SETUP_G2_LENGTH = 65,
};

/// The codes every function returns: KZG_OK or the reason of a refusal.
enum kzg_error {
    KZG_OK = 0,
    KZG_ERR_LENGTH = -1,      ///< lists of different counts, or more cells than an extended blob has
    KZG_ERR_SCALAR = -2,      ///< a field element at or above r
    KZG_ERR_POINT = -3,       ///< a point that fails the checked decoder
    KZG_ERR_CELL_INDEX = -4,  ///< a cell index of 128 or more
    KZG_ERR_DUPLICATE = -5,   ///< a cell index given twice for recovery
    KZG_ERR_TOO_FEW = -6,     ///< fewer than half the cells for recovery
    KZG_ERR_SETUP = -7,       ///< a malformed trusted setup, or settings that did not load
    KZG_ERR_IO = -8,          ///< the setup file cannot be read
    KZG_ERR_NULL = -9,        ///< a null pointer where data was expected
    KZG_ERR_ORDER = -10,      ///< cell indices for recovery not in ascending order
    /// A byte string of the wrong length, by what it was to be:
    KZG_ERR_BLOB_LENGTH = -11,        ///< a blob, not KZG_BYTES_PER_BLOB bytes
    KZG_ERR_COMMITMENT_LENGTH = -12,  ///< a commitment, not KZG_BYTES_PER_COMMITMENT bytes
    KZG_ERR_PROOF_LENGTH = -13,       ///< a proof, not KZG_BYTES_PER_PROOF bytes
    KZG_ERR_FIELD_ELEMENT_LENGTH = -14,  ///< z or y, not KZG_BYTES_PER_FIELD_ELEMENT bytes
    KZG_ERR_CELL_LENGTH = -15,        ///< a cell, not KZG_BYTES_PER_CELL bytes
    /// Memory (or another resource of the system, such as a thread or a
    /// lock) ran out during the call: the computation did not finish, *ok
    /// is 0, and an output may hold part of a result. The loads report any
    /// such failure as KZG_ERR_SETUP, and the batch verifiers memory that
    /// runs out as KZG_ERR_LENGTH (a batch too large to hold).
    KZG_ERR_MEMORY = -16,
};

/// One byte string of a list argument.
struct kzg_bytes {
    const unsigned char *data;  ///< the first byte (null only when len is 0)
    size_t len;                 ///< the byte count
};

/// A short English text for a KZG_* code ("unknown error" for others).
const char *kzg_error_text(int code);

/// The trusted setup (4096 G1 points in Lagrange form, 65 G2 points, 4096 G1
/// points in monomial form) with the tables the functions compute with.
struct kzg_settings {
    void *data;  ///< the loaded setup, owned; null before an init and after kzg_settings_clear
};

///@{
/// Loads the setup from its standard text form (a line 4096, a line 65, the
/// points as hex of their compressed encodings, separated by white space:
/// Lagrange G1, G2, monomial G1), from a file or from memory. _init_bytes
/// also takes the raw form: the same points' encodings concatenated
/// (4096 * 48 + 65 * 96 + 4096 * 48 bytes). Every point is checked. A text
/// form longer than 2 MiB (2^21 bytes; the standard file has 807,177) is
/// refused with KZG_ERR_SETUP, and _init_file reads at most one byte past
/// that bound, so an endless file (a device, a pipe) is refused too; a
/// directory gives KZG_ERR_IO; an allocation that fails gives KZG_ERR_SETUP.
/// On failure the code is returned and kzg_settings_error says what and
/// where; kzg_settings_clear is due in every case. Any other failure of
/// the system during the load (a lock, a thread) gives KZG_ERR_SETUP too. s is a record this
/// library has not filled ({nullptr}, or cleared since): one that holds
/// settings, loaded or not, is refused with KZG_ERR_SETUP and left as it
/// was (a second load would lose the first), its error saying so; clearing
/// a record whose settings were released already, through a copy, does
/// nothing.
///
/// These two load on every CPU the process may run on (sched_getaffinity)
/// and leave the calls up to 4 of them; the _threads forms take a count
/// (0 for that default; 1 keeps the load and every later call in the
/// caller's thread).
int kzg_settings_init_file(kzg_settings *s, const char *path);
int kzg_settings_init_bytes(kzg_settings *s, const unsigned char *data, size_t len);
int kzg_settings_init_file_threads(kzg_settings *s, const char *path, unsigned threads);
int kzg_settings_init_bytes_threads(kzg_settings *s, const unsigned char *data, size_t len,
                                    unsigned threads);
///@}
///@{
/// Ethereum's trusted setup (the KZG ceremony's, as Ethereum's consensus
/// clients load it), compiled into the library: no file is read.
int kzg_settings_init_ethereum(kzg_settings *s, unsigned threads);
///@}
/// Releases the settings (null data, from a failed init, included).
void kzg_settings_clear(kzg_settings *s);
/// The threads the commitments, proofs and cells may use (0 counts as 1):
/// 1 keeps every call in the caller's thread. Not concurrent with other
/// calls on s.
int kzg_settings_set_threads(kzg_settings *s, unsigned threads);
/// The threads the calls on s use, or 0 for settings that did not load.
unsigned kzg_settings_threads(const kzg_settings *s);
/// Why the last init of s failed, or "" after a success.
const char *kzg_settings_error(const kzg_settings *s);

/// EIP-4844. commitment: 48 bytes; proof: 48 bytes; y: 32 bytes.
int kzg_blob_to_kzg_commitment(unsigned char *commitment, const unsigned char *blob,
                               size_t blob_len, const kzg_settings *s);
/// The proof that the blob's polynomial takes the value y at z.
int kzg_compute_kzg_proof(unsigned char *proof, unsigned char *y, const unsigned char *blob,
                          size_t blob_len, const unsigned char *z, size_t z_len,
                          const kzg_settings *s);
/// The proof at the blob's Fiat-Shamir challenge for the given commitment
/// (which is decoded, not checked against the blob).
int kzg_compute_blob_kzg_proof(unsigned char *proof, const unsigned char *blob, size_t blob_len,
                               const unsigned char *commitment, size_t commitment_len,
                               const kzg_settings *s);
/// *ok = whether proof shows that the polynomial committed to takes y at z.
int kzg_verify_kzg_proof(int *ok, const unsigned char *commitment, size_t commitment_len,
                         const unsigned char *z, size_t z_len, const unsigned char *y,
                         size_t y_len, const unsigned char *proof, size_t proof_len,
                         const kzg_settings *s);
/// *ok = whether proof shows that commitment is the blob's (at the blob's
/// Fiat-Shamir challenge).
int kzg_verify_blob_kzg_proof(int *ok, const unsigned char *blob, size_t blob_len,
                              const unsigned char *commitment, size_t commitment_len,
                              const unsigned char *proof, size_t proof_len,
                              const kzg_settings *s);
/// Blobs, commitments and proofs in three lists whose counts must agree. An
/// empty batch holds. One pairing product for the batch. Every item's
/// length (and pointer) is checked before anything is allocated for the
/// batch: a refused batch takes memory independent of its count; one that
/// passes takes about its items' size again (they are copied once), and one
/// too large to hold gives KZG_ERR_LENGTH.
int kzg_verify_blob_kzg_proof_batch(int *ok, const kzg_bytes *blobs, size_t n_blobs,
                                    const kzg_bytes *commitments, size_t n_commitments,
                                    const kzg_bytes *proofs, size_t n_proofs,
                                    const kzg_settings *s);

/// The same on n blobs, n commitments and n proofs each stored one after
/// the other (n * KZG_BYTES_PER_BLOB bytes, n * 48, n * 48).
int kzg_verify_blob_kzg_proof_batch_flat(int *ok, const unsigned char *blobs,
                                         const unsigned char *commitments,
                                         const unsigned char *proofs, size_t n,
                                         const kzg_settings *s);

///@{
/// EIP-7594. cells: 128 * 2048 bytes; proofs: 128 * 48 bytes, in cell order.
/// The first proofs made with a settings record (here or by recovery) also
/// build the tables of its FK20 sums, once: a call from another thread
/// meanwhile waits for them.
int kzg_compute_cells(unsigned char *cells, const unsigned char *blob, size_t blob_len,
                      const kzg_settings *s);
int kzg_compute_cells_and_kzg_proofs(unsigned char *cells, unsigned char *proofs,
                                     const unsigned char *blob, size_t blob_len,
                                     const kzg_settings *s);
///@}
/// All 128 cells and proofs from at least 64 distinct cells given in
/// ascending order of their indices: cell_indices[i] names cells[i]; the
/// counts must agree.
int kzg_recover_cells_and_kzg_proofs(unsigned char *cells_out, unsigned char *proofs_out,
                                     const std::uint64_t *cell_indices, size_t n_indices,
                                     const kzg_bytes *cells, size_t n_cells,
                                     const kzg_settings *s);
/// The same on n cells stored one after the other (n * KZG_BYTES_PER_CELL).
int kzg_recover_cells_and_kzg_proofs_flat(unsigned char *cells_out, unsigned char *proofs_out,
                                          const std::uint64_t *cell_indices,
                                          const unsigned char *cells, size_t n,
                                          const kzg_settings *s);
/// Whether every cell i is the evaluation, over the coset of cell_indices[i],
/// of the polynomial committed to in commitments[i], as proofs[i] proves;
/// all four counts must agree, commitments may repeat, an empty batch holds.
/// As for the blob batch, every item's length is checked before anything in
/// proportion to the count is allocated.
int kzg_verify_cell_kzg_proof_batch(int *ok, const kzg_bytes *commitments,
                                    size_t n_commitments, const std::uint64_t *cell_indices,
                                    size_t n_indices, const kzg_bytes *cells, size_t n_cells,
                                    const kzg_bytes *proofs, size_t n_proofs,
                                    const kzg_settings *s);
/// The same on n commitments, cell indices, cells and proofs, each list
/// stored one after the other.
int kzg_verify_cell_kzg_proof_batch_flat(int *ok, const unsigned char *commitments,
                                         const std::uint64_t *cell_indices,
                                         const unsigned char *cells, const unsigned char *proofs,
                                         size_t n, const kzg_settings *s);

}  // namespace vek
