// The C++ layer of the KZG functions: byte vectors in and out, a code from
// the C functions turned into vek::Error.
#include "vek/kzg.hpp"

#include "../internal/length_message.h"

namespace vek {
namespace kzg {
namespace {

// Lengths and counts are checked here, before the C functions, so that the
// message names the argument: "blob: 126976 bytes, expected 131072".
void need(const Bytes &b, size_t expected, const char *name) {
    // The length must match exactly: a longer vector is refused as well as a shorter one. The C
    // functions called below get no length for their output buffers, so this layer deals in fixed
    // sizes on both sides.
    if (b.size() != expected) throw Error(length_message(name, b.size(), expected));
}

// Stops at the lowest index whose length is wrong, and item_name puts that index into the message.
// An empty list passes, so how many items there should be is a separate question for need_count.
void need_each(const std::vector<Bytes> &v, size_t expected, const char *name) {
    for (size_t i = 0; i < v.size(); i++)
        if (v[i].size() != expected) throw Error(length_message(item_name(name, i), v[i].size(), expected));
}

// "commitments: 1 items, expected 2 (one per blob)".
void need_count(size_t got, size_t expected, const char *name, const char *per) {
    if (got != expected) throw Error(count_message(name, got, expected, per));
}

// Joins the name of the operation and the text of the code, as in "compute_cells: " followed by
// kzg_error_text(rc). Output buffers in the callers are locals, so a throw here discards whatever
// the C function had written to them.
void check(int rc, const char *op) {
    if (rc != KZG_OK) throw Error(std::string(op) + ": " + kzg_error_text(rc));
}

// An empty settings object for the three loaders to fill. The deleter travels with the pointer, so
// a loader that throws after a failed init still gets the object cleared and freed.
// kzg_settings_clear must therefore cope with settings whose init failed. It has to run before
// delete, since it works on the struct itself.
std::shared_ptr<kzg_settings> fresh() {
    return std::shared_ptr<kzg_settings>(new kzg_settings{nullptr}, [](kzg_settings *s) {
        kzg_settings_clear(s);
        delete s;
    });
}

// Pointer and length pairs for the C functions, which take arrays of kzg_bytes. No bytes are
// copied: each view points into a vector of v, so v must stay alive and unchanged for as long as
// the result is used.
std::vector<kzg_bytes> views(const std::vector<Bytes> &v) {
    std::vector<kzg_bytes> out;
    out.reserve(v.size());
    for (const Bytes &b : v) out.push_back({b.data(), b.size()});
    return out;
}

// Cuts a flat buffer into consecutive pieces of each bytes, in order. With each = 2, 6 bytes give
// [0,2), [2,4) and [4,6); 7 bytes give the same three, and the last byte is dropped. The callers
// pass buffers sized as an exact multiple, so nothing is lost. each must not be zero, or i would
// never advance.
std::vector<Bytes> split(const Bytes &b, size_t each) {
    std::vector<Bytes> out;
    for (size_t i = 0; i + each <= b.size(); i += each) out.emplace_back(b.begin() + i, b.begin() + i + each);
    return out;
}

}  // namespace

Settings Settings::load(const std::string &path, unsigned threads) {
    // The C function would read the path only up to the NUL, another file.
    if (path.find('\0') != std::string::npos) throw Error("trusted setup: the path holds a NUL byte");
    // On failure the message comes from the settings object itself, not from a code as in check.
    // The Error is built while s is still alive; only then does unwinding release s.
    auto s = fresh();
    if (kzg_settings_init_file_threads(s.get(), path.c_str(), threads) != KZG_OK)
        throw Error(kzg_settings_error(s.get()));
    return Settings(s);
}

// Same course as load, with the setup's bytes already in memory. Their number is not compared with
// a constant here; the size goes to the C function along with the data.
Settings Settings::from_bytes(const Bytes &data, unsigned threads) {
    auto s = fresh();
    if (kzg_settings_init_bytes_threads(s.get(), data.data(), data.size(), threads) != KZG_OK)
        throw Error(kzg_settings_error(s.get()));
    return Settings(s);
}

// Takes neither a path nor data, only the thread count; failure is reported through the settings
// object as in the other loaders.
Settings Settings::ethereum(unsigned threads) {
    auto s = fresh();
    if (kzg_settings_init_ethereum(s.get(), threads) != KZG_OK) throw Error(kzg_settings_error(s.get()));
    return Settings(s);
}

unsigned Settings::threads() const { return kzg_settings_threads(raw()); }

// Changes the kzg_settings object behind the pointer, so whatever else holds that same pointer
// sees the new count. Failure goes through check, because here the C function's code is what gets
// reported.
void Settings::set_threads(unsigned threads) { check(kzg_settings_set_threads(s_.get(), threads), "set_threads"); }

Bytes Settings::blob_to_kzg_commitment(const Bytes &blob) const {
    need(blob, KZG_BYTES_PER_BLOB, "blob");
    // The vector gets its full size before the call, because the C function receives only a bare
    // pointer to write through.
    Bytes c(KZG_BYTES_PER_COMMITMENT);
    check(kzg_blob_to_kzg_commitment(c.data(), blob.data(), blob.size(), raw()), "blob_to_kzg_commitment");
    return c;
}

std::pair<Bytes, Bytes> Settings::compute_kzg_proof(const Bytes &blob, const Bytes &z) const {
    need(blob, KZG_BYTES_PER_BLOB, "blob");
    need(z, KZG_BYTES_PER_FIELD_ELEMENT, "z");
    Bytes proof(KZG_BYTES_PER_PROOF), y(KZG_BYTES_PER_FIELD_ELEMENT);
    check(kzg_compute_kzg_proof(proof.data(), y.data(), blob.data(), blob.size(), z.data(), z.size(), raw()),
          "compute_kzg_proof");
    // The proof comes first and y, the second output, after it. Both are plain Bytes, so the
    // compiler would not notice a swap.
    return {proof, y};
}

Bytes Settings::compute_blob_kzg_proof(const Bytes &blob, const Bytes &commitment) const {
    need(blob, KZG_BYTES_PER_BLOB, "blob");
    // The commitment comes from the caller and is only measured here; it is not recomputed from
    // the blob.
    need(commitment, KZG_BYTES_PER_COMMITMENT, "commitment");
    Bytes proof(KZG_BYTES_PER_PROOF);
    check(kzg_compute_blob_kzg_proof(proof.data(), blob.data(), blob.size(), commitment.data(),
                                     commitment.size(), raw()),
          "compute_blob_kzg_proof");
    return proof;
}

bool Settings::verify_kzg_proof(const Bytes &commitment, const Bytes &z, const Bytes &y,
                                const Bytes &proof) const {
    need(commitment, KZG_BYTES_PER_COMMITMENT, "commitment");
    need(z, KZG_BYTES_PER_FIELD_ELEMENT, "z");
    need(y, KZG_BYTES_PER_FIELD_ELEMENT, "y");
    need(proof, KZG_BYTES_PER_PROOF, "proof");
    // Two answers come back: the returned code tells whether the check could be carried out, and
    // ok tells its result. A code other than KZG_OK throws, so false is returned only when the C
    // function ran to its end and did not set ok to 1.
    int ok = 0;
    check(kzg_verify_kzg_proof(&ok, commitment.data(), commitment.size(), z.data(), z.size(), y.data(),
                               y.size(), proof.data(), proof.size(), raw()),
          "verify_kzg_proof");
    return ok == 1;
}

bool Settings::verify_blob_kzg_proof(const Bytes &blob, const Bytes &commitment, const Bytes &proof) const {
    need(blob, KZG_BYTES_PER_BLOB, "blob");
    need(commitment, KZG_BYTES_PER_COMMITMENT, "commitment");
    need(proof, KZG_BYTES_PER_PROOF, "proof");
    int ok = 0;
    check(kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), commitment.data(), commitment.size(),
                                    proof.data(), proof.size(), raw()),
          "verify_blob_kzg_proof");
    return ok == 1;
}

bool Settings::verify_blob_kzg_proof_batch(const std::vector<Bytes> &blobs,
                                           const std::vector<Bytes> &commitments,
                                           const std::vector<Bytes> &proofs) const {
    // Counts come before item lengths, so lists that do not pair up are reported as such first.
    // With three empty lists every test here passes, and the C function is called with zero items
    // and decides the result.
    need_count(commitments.size(), blobs.size(), "commitments", "blob");
    need_count(proofs.size(), blobs.size(), "proofs", "blob");
    need_each(blobs, KZG_BYTES_PER_BLOB, "blobs");
    need_each(commitments, KZG_BYTES_PER_COMMITMENT, "commitments");
    need_each(proofs, KZG_BYTES_PER_PROOF, "proofs");
    // The views borrow from the caller's three lists, which outlive the call as they are reference
    // parameters.
    auto b = views(blobs), c = views(commitments), p = views(proofs);
    int ok = 0;
    check(kzg_verify_blob_kzg_proof_batch(&ok, b.data(), b.size(), c.data(), c.size(), p.data(), p.size(),
                                          raw()),
          "verify_blob_kzg_proof_batch");
    return ok == 1;
}

Cells Settings::compute_cells(const Bytes &blob) const {
    need(blob, KZG_BYTES_PER_BLOB, "blob");
    // One flat buffer for all cells, laid end to end. Its size is KZG_CELLS_PER_EXT_BLOB times the
    // cell size, so split returns exactly that many cells.
    Bytes cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL);
    check(kzg_compute_cells(cells.data(), blob.data(), blob.size(), raw()), "compute_cells");
    return split(cells, KZG_BYTES_PER_CELL);
}

std::pair<Cells, Proofs> Settings::compute_cells_and_kzg_proofs(const Bytes &blob) const {
    need(blob, KZG_BYTES_PER_BLOB, "blob");
    Bytes cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL), proofs(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_PROOF);
    check(kzg_compute_cells_and_kzg_proofs(cells.data(), proofs.data(), blob.data(), blob.size(), raw()),
          "compute_cells_and_kzg_proofs");
    // split keeps the order of both buffers, and both hold KZG_CELLS_PER_EXT_BLOB items, so the
    // two lists have equal length.
    return {split(cells, KZG_BYTES_PER_CELL), split(proofs, KZG_BYTES_PER_PROOF)};
}

std::pair<Cells, Proofs> Settings::recover_cells_and_kzg_proofs(const std::vector<std::uint64_t> &cell_indices,
                                                                const Cells &cells) const {
    // cells[i] belongs to cell_indices[i], hence the equal counts. The index values themselves are
    // passed on as given; only counts and cell lengths are tested in this layer.
    need_count(cells.size(), cell_indices.size(), "cells", "cell index");
    need_each(cells, KZG_BYTES_PER_CELL, "cells");
    // Room for the full set of cells and proofs, not just for the ones absent from the input.
    Bytes out(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL), proofs(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_PROOF);
    auto c = views(cells);
    check(kzg_recover_cells_and_kzg_proofs(out.data(), proofs.data(), cell_indices.data(), cell_indices.size(),
                                           c.data(), c.size(), raw()),
          "recover_cells_and_kzg_proofs");
    return {split(out, KZG_BYTES_PER_CELL), split(proofs, KZG_BYTES_PER_PROOF)};
}

bool Settings::verify_cell_kzg_proof_batch(const std::vector<Bytes> &commitments,
                                           const std::vector<std::uint64_t> &cell_indices, const Cells &cells,
                                           const Proofs &proofs) const {
    // All lists are measured against the number of cells, not of blobs. Three cells of one blob
    // therefore need that blob's commitment three times in commitments.
    need_count(commitments.size(), cells.size(), "commitments", "cell");
    need_count(cell_indices.size(), cells.size(), "cell_indices", "cell");
    need_count(proofs.size(), cells.size(), "proofs", "cell");
    need_each(commitments, KZG_BYTES_PER_COMMITMENT, "commitments");
    need_each(cells, KZG_BYTES_PER_CELL, "cells");
    need_each(proofs, KZG_BYTES_PER_PROOF, "proofs");
    auto c = views(commitments), ce = views(cells), p = views(proofs);
    int ok = 0;
    check(kzg_verify_cell_kzg_proof_batch(&ok, c.data(), c.size(), cell_indices.data(), cell_indices.size(),
                                          ce.data(), ce.size(), p.data(), p.size(), raw()),
          "verify_cell_kzg_proof_batch");
    return ok == 1;
}

}  // namespace kzg
}  // namespace vek
