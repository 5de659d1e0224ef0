// The C++ layer of the KZG functions: byte vectors in and out, a code from
// the C functions turned into vek::Error.
#include "vek/kzg.hpp"

namespace vek {
namespace kzg {
namespace {

void check(int rc, const char *op) {
    if (rc != KZG_OK) throw Error(std::string(op) + ": " + kzg_error_text(rc));
}

std::shared_ptr<kzg_settings> fresh() {
    return std::shared_ptr<kzg_settings>(new kzg_settings{nullptr}, [](kzg_settings *s) {
        kzg_settings_clear(s);
        delete s;
    });
}

std::vector<kzg_bytes> views(const std::vector<Bytes> &v) {
    std::vector<kzg_bytes> out;
    out.reserve(v.size());
    for (const Bytes &b : v) out.push_back({b.data(), b.size()});
    return out;
}

std::vector<Bytes> split(const Bytes &b, size_t each) {
    std::vector<Bytes> out;
    for (size_t i = 0; i + each <= b.size(); i += each) out.emplace_back(b.begin() + i, b.begin() + i + each);
    return out;
}

}  // namespace

Settings Settings::load(const std::string &path) {
    // The C function would read the path only up to the NUL, another file.
    if (path.find('\0') != std::string::npos) throw Error("trusted setup: the path holds a NUL byte");
    auto s = fresh();
    if (kzg_settings_init_file(s.get(), path.c_str()) != KZG_OK) throw Error(kzg_settings_error(s.get()));
    return Settings(s);
}

Settings Settings::from_bytes(const Bytes &data) {
    auto s = fresh();
    if (kzg_settings_init_bytes(s.get(), data.data(), data.size()) != KZG_OK)
        throw Error(kzg_settings_error(s.get()));
    return Settings(s);
}

Bytes Settings::blob_to_kzg_commitment(const Bytes &blob) const {
    Bytes c(KZG_BYTES_PER_COMMITMENT);
    check(kzg_blob_to_kzg_commitment(c.data(), blob.data(), blob.size(), raw()), "blob_to_kzg_commitment");
    return c;
}

std::pair<Bytes, Bytes> Settings::compute_kzg_proof(const Bytes &blob, const Bytes &z) const {
    Bytes proof(KZG_BYTES_PER_PROOF), y(KZG_BYTES_PER_FIELD_ELEMENT);
    check(kzg_compute_kzg_proof(proof.data(), y.data(), blob.data(), blob.size(), z.data(), z.size(), raw()),
          "compute_kzg_proof");
    return {proof, y};
}

Bytes Settings::compute_blob_kzg_proof(const Bytes &blob, const Bytes &commitment) const {
    Bytes proof(KZG_BYTES_PER_PROOF);
    check(kzg_compute_blob_kzg_proof(proof.data(), blob.data(), blob.size(), commitment.data(),
                                     commitment.size(), raw()),
          "compute_blob_kzg_proof");
    return proof;
}

bool Settings::verify_kzg_proof(const Bytes &commitment, const Bytes &z, const Bytes &y,
                                const Bytes &proof) const {
    int ok = 0;
    check(kzg_verify_kzg_proof(&ok, commitment.data(), commitment.size(), z.data(), z.size(), y.data(),
                               y.size(), proof.data(), proof.size(), raw()),
          "verify_kzg_proof");
    return ok == 1;
}

bool Settings::verify_blob_kzg_proof(const Bytes &blob, const Bytes &commitment, const Bytes &proof) const {
    int ok = 0;
    check(kzg_verify_blob_kzg_proof(&ok, blob.data(), blob.size(), commitment.data(), commitment.size(),
                                    proof.data(), proof.size(), raw()),
          "verify_blob_kzg_proof");
    return ok == 1;
}

bool Settings::verify_blob_kzg_proof_batch(const std::vector<Bytes> &blobs,
                                           const std::vector<Bytes> &commitments,
                                           const std::vector<Bytes> &proofs) const {
    auto b = views(blobs), c = views(commitments), p = views(proofs);
    int ok = 0;
    check(kzg_verify_blob_kzg_proof_batch(&ok, b.data(), b.size(), c.data(), c.size(), p.data(), p.size(),
                                          raw()),
          "verify_blob_kzg_proof_batch");
    return ok == 1;
}

Cells Settings::compute_cells(const Bytes &blob) const {
    Bytes cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL);
    check(kzg_compute_cells(cells.data(), blob.data(), blob.size(), raw()), "compute_cells");
    return split(cells, KZG_BYTES_PER_CELL);
}

std::pair<Cells, Proofs> Settings::compute_cells_and_kzg_proofs(const Bytes &blob) const {
    Bytes cells(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_CELL), proofs(KZG_CELLS_PER_EXT_BLOB * KZG_BYTES_PER_PROOF);
    check(kzg_compute_cells_and_kzg_proofs(cells.data(), proofs.data(), blob.data(), blob.size(), raw()),
          "compute_cells_and_kzg_proofs");
    return {split(cells, KZG_BYTES_PER_CELL), split(proofs, KZG_BYTES_PER_PROOF)};
}

std::pair<Cells, Proofs> Settings::recover_cells_and_kzg_proofs(const std::vector<std::uint64_t> &cell_indices,
                                                                const Cells &cells) const {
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
    auto c = views(commitments), ce = views(cells), p = views(proofs);
    int ok = 0;
    check(kzg_verify_cell_kzg_proof_batch(&ok, c.data(), c.size(), cell_indices.data(), cell_indices.size(),
                                          ce.data(), ce.size(), p.data(), p.size(), raw()),
          "verify_cell_kzg_proof_batch");
    return ok == 1;
}

}  // namespace kzg
}  // namespace vek
