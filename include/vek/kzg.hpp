/// @file
/// KZG commitments for Ethereum's blobs and cells in the C++ layer: the
/// functions of vek/kzg.h on byte vectors. Bad input (a wrong length or
/// count, a field element at or above r, a point that does not decode, a
/// cell index out of range, cells that cannot be recovered, a setup that
/// does not load) throws vek::Error with the reason; a verifier returns false
/// only for a well-formed statement that does not hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vek/kzg.h"
#include "vek/vek.hpp"

namespace vek {
namespace kzg {

/// The 128 cells of an extended blob (2048 bytes each), in cell order.
using Cells = std::vector<Bytes>;
/// The cells' proofs (48 bytes each), in cell order.
using Proofs = std::vector<Bytes>;

/// A loaded trusted setup. Copies share it; it may be used from many threads.
class Settings {
 public:
    ///@{
    /// From the standard text form in a file, or from bytes in memory (the
    /// text form, or the raw points as kzg_settings_init_bytes takes them).
    /// A path holding a NUL byte is refused (vek::Error), not cut there.
    /// threads: as kzg_settings_init_file_threads (0: every CPU the process
    /// may run on for the load, up to 4 for the calls).
    static Settings load(const std::string &path, unsigned threads = 0);
    static Settings from_bytes(const Bytes &data, unsigned threads = 0);
    ///@}
    /// Ethereum's trusted setup, compiled into the library (no file read).
    static Settings ethereum(unsigned threads = 0);

    ///@{
    /// The threads the calls use; set_threads(1) keeps them in the caller's
    /// thread (0 counts as 1). Changes every copy; not concurrent with calls.
    unsigned threads() const;
    void set_threads(unsigned threads);
    ///@}

    /// The 48-byte commitment to the blob (4096 field elements of 32 bytes
    /// big-endian, bit-reversed order). Throws vek::Error naming the
    /// argument on a wrong length ("blob: 126976 bytes, expected 131072") or
    /// an element at or above r.
    Bytes blob_to_kzg_commitment(const Bytes &blob) const;
    /// (proof, y) with y = p(z), p the blob's polynomial and z 32 bytes below r.
    std::pair<Bytes, Bytes> compute_kzg_proof(const Bytes &blob, const Bytes &z) const;
    /// The proof at the blob's Fiat-Shamir challenge for the commitment.
    Bytes compute_blob_kzg_proof(const Bytes &blob, const Bytes &commitment) const;
    /// Whether proof shows that the committed polynomial takes y at z.
    bool verify_kzg_proof(const Bytes &commitment, const Bytes &z, const Bytes &y,
                          const Bytes &proof) const;
    /// Whether proof shows that commitment is the blob's.
    bool verify_blob_kzg_proof(const Bytes &blob, const Bytes &commitment, const Bytes &proof) const;
    /// verify_blob_kzg_proof on lists of one count, one pairing product; an
    /// empty batch holds. Throws vek::Error naming a list of another count
    /// ("commitments: 1 item, expected 2 (one per blob)") or an item of a
    /// wrong length ("blobs[1]: ...").
    bool verify_blob_kzg_proof_batch(const std::vector<Bytes> &blobs,
                                     const std::vector<Bytes> &commitments,
                                     const std::vector<Bytes> &proofs) const;

    ///@{
    /// The 128 cells of the extended blob, and with them their proofs.
    Cells compute_cells(const Bytes &blob) const;
    std::pair<Cells, Proofs> compute_cells_and_kzg_proofs(const Bytes &blob) const;
    ///@}
    /// Every cell and proof from at least half the cells, indices ascending.
    std::pair<Cells, Proofs> recover_cells_and_kzg_proofs(const std::vector<std::uint64_t> &cell_indices,
                                                          const Cells &cells) const;
    /// Whether every cells[i] is the evaluation over the coset cell_indices[i]
    /// of the polynomial committed to in commitments[i], as proofs[i] proves.
    bool verify_cell_kzg_proof_batch(const std::vector<Bytes> &commitments,
                                     const std::vector<std::uint64_t> &cell_indices,
                                     const Cells &cells, const Proofs &proofs) const;

    /// The record of the C functions.
    const kzg_settings *raw() const { return s_.get(); }

 private:
    explicit Settings(std::shared_ptr<kzg_settings> s) : s_(std::move(s)) {}
    std::shared_ptr<kzg_settings> s_;
};

}  // namespace kzg
}  // namespace vek
