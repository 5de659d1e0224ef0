// The C interface of KZG (vek/c/kzg.h) over vek/kzg.h.
// No C++ exception leaves a function (a C caller cannot catch it): each
// catches everything and returns its failure value.
#include "vek/c/kzg.h"

#include <new>
#include <vector>

#include "kzg_c_internal.h"
#include "vek/kzg.h"

// Offers the library's KZG functions to C callers: each entry tests its pointers, passes the bytes
// of the fixed-size records with their lengths, and turns the library's code into a vek_kzg_ret
// through ret. load creates the settings record, the other calls borrow the library settings
// inside it, and vek_kzg_free_trusted_setup ends its life. Verifiers go through verdict to fill a
// bool, and batch inputs go through list. An exception is reported as VEK_KZG_MALLOC. The
// assertion matters where arrays of blobs or cells are treated as bytes end to end.
static_assert(sizeof(vek_blob) == vek::KZG_BYTES_PER_BLOB && sizeof(vek_cell) == vek::KZG_BYTES_PER_CELL,
              "records without padding");

namespace {

// Several library codes share one C code: a bad setup and a failed read both become VEK_KZG_ERROR.
// A code not listed here falls to VEK_KZG_BADARGS, so a new one needs its own case if it means
// something else.
vek_kzg_ret ret(int code) {
    switch (code) {
        case vek::KZG_OK: return VEK_KZG_OK;
        case vek::KZG_ERR_SETUP:
        case vek::KZG_ERR_IO: return VEK_KZG_ERROR;
        case vek::KZG_ERR_MEMORY: return VEK_KZG_MALLOC;
        default: return VEK_KZG_BADARGS;
    }
}

// The C verifiers hand out a bool.
template <class F>
vek_kzg_ret verdict(bool *ok, F &&f) {
    // The null test for ok stands here, so the verifiers leave ok out of their own tests.
    if (!ok) return VEK_KZG_BADARGS;
    int v = 0;
    const vek_kzg_ret r = ret(f(&v));
    // *ok is written only when the check ran to its end. On an error it keeps its old value, so a
    // caller must look at the return code before the bool.
    if (r == VEK_KZG_OK) *ok = v != 0;
    return r;
}

// Builds the pointer and length pairs the library takes for a batch. The bytes are not copied, so
// items must outlive the list. With n = 0 items is not read and may be null.
template <class T>
std::vector<vek::kzg_bytes> list(const T *items, uint64_t n) {
    std::vector<vek::kzg_bytes> v(n);
    for (uint64_t i = 0; i < n; i++) v[i] = {items[i].bytes, sizeof items[i].bytes};
    return v;
}

// Creates a settings record, fills it through init and hands it over only on success. *out is set
// to null before the work starts, so a failed load leaves null there and not a stale pointer.
template <class F>
vek_kzg_ret load(vek_kzg_settings **out, F &&init) {
    if (!out) return VEK_KZG_BADARGS;
    *out = nullptr;
    // The nothrow form gives null when memory runs out, which the next line reports; the braces
    // value-initialize the record before init sees it.
    auto *s = new (std::nothrow) vek_kzg_settings{};
    if (!s) return VEK_KZG_MALLOC;
    const int code = init(&s->s);
    if (code != vek::KZG_OK) {
        // init may have stopped halfway, so the library's part is cleared before the record around
        // it is deleted.
        vek::kzg_settings_clear(&s->s);
        delete s;
        return ret(code) == VEK_KZG_OK ? VEK_KZG_ERROR : ret(code);
    }
    *out = s;
    return VEK_KZG_OK;
}

}  // namespace

extern "C" {

vek_kzg_ret vek_kzg_load_trusted_setup_file(vek_kzg_settings **out, const char *path) try {
    // This returns before load, so a null path leaves *out as it was.
    if (!path) return VEK_KZG_BADARGS;
    return load(out, [&](vek::kzg_settings *s) { return vek::kzg_settings_init_file(s, path); });
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_kzg_load_trusted_setup(vek_kzg_settings **out, const uint8_t *data, size_t len) try {
    // Null data is refused only with a nonzero length; null with length 0 goes on to the library,
    // which decides.
    if (!data && len) return VEK_KZG_BADARGS;
    return load(out, [&](vek::kzg_settings *s) { return vek::kzg_settings_init_bytes(s, data, len); });
} catch (...) {
    return VEK_KZG_MALLOC;
}

void vek_kzg_free_trusted_setup(vek_kzg_settings *s) try {
    // Null does nothing, as with free, so a caller can pass the result of a failed load.
    if (!s) return;
    // The contents go first: delete releases the record but would not call kzg_settings_clear.
    vek::kzg_settings_clear(&s->s);
    delete s;
} catch (...) {
    // A lock that fails leaves the settings allocated: a leak, not a fault.
}

vek_kzg_ret vek_blob_to_kzg_commitment(vek_kzg_commitment *out, const vek_blob *blob, const vek_kzg_settings *s) try {
    if (!out || !blob || !s) return VEK_KZG_BADARGS;
    return ret(vek::kzg_blob_to_kzg_commitment(out->bytes, blob->bytes, sizeof blob->bytes, &s->s));
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_compute_kzg_proof(vek_kzg_proof *proof_out, vek_bytes32 *y_out, const vek_blob *blob,
                                  const vek_bytes32 *z_bytes, const vek_kzg_settings *s) try {
    if (!proof_out || !y_out || !blob || !z_bytes || !s) return VEK_KZG_BADARGS;
    // Two outputs are filled by one call, the proof and y. The literal 32 is the length given for
    // z, as 48 is for commitments and proofs below.
    return ret(vek::kzg_compute_kzg_proof(proof_out->bytes, y_out->bytes, blob->bytes, sizeof blob->bytes,
                                          z_bytes->bytes, 32, &s->s));
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_compute_blob_kzg_proof(vek_kzg_proof *out, const vek_blob *blob,
                                       const vek_bytes48 *commitment_bytes, const vek_kzg_settings *s) try {
    if (!out || !blob || !commitment_bytes || !s) return VEK_KZG_BADARGS;
    // The commitment is an input here and is passed on as bytes; this wrapper doesn't compute it
    // from the blob.
    return ret(vek::kzg_compute_blob_kzg_proof(out->bytes, blob->bytes, sizeof blob->bytes,
                                               commitment_bytes->bytes, 48, &s->s));
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_verify_kzg_proof(bool *ok, const vek_bytes48 *commitment_bytes, const vek_bytes32 *z_bytes,
                                 const vek_bytes32 *y_bytes, const vek_bytes48 *proof_bytes,
                                 const vek_kzg_settings *s) try {
    if (!commitment_bytes || !z_bytes || !y_bytes || !proof_bytes || !s) return VEK_KZG_BADARGS;
    // The lambda gives verdict the int that the library writes; verdict turns it into the caller's
    // bool.
    return verdict(ok, [&](int *v) {
        return vek::kzg_verify_kzg_proof(v, commitment_bytes->bytes, 48, z_bytes->bytes, 32, y_bytes->bytes, 32,
                                         proof_bytes->bytes, 48, &s->s);
    });
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_verify_blob_kzg_proof(bool *ok, const vek_blob *blob, const vek_bytes48 *commitment_bytes,
                                      const vek_bytes48 *proof_bytes, const vek_kzg_settings *s) try {
    if (!blob || !commitment_bytes || !proof_bytes || !s) return VEK_KZG_BADARGS;
    return verdict(ok, [&](int *v) {
        return vek::kzg_verify_blob_kzg_proof(v, blob->bytes, sizeof blob->bytes, commitment_bytes->bytes, 48,
                                              proof_bytes->bytes, 48, &s->s);
    });
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_verify_blob_kzg_proof_batch(bool *ok, const vek_blob *blobs, const vek_bytes48 *commitments_bytes,
                                            const vek_bytes48 *proofs_bytes, uint64_t n,
                                            const vek_kzg_settings *s) try {
    // The arrays may be null when n is 0, since list then reads nothing.
    if (!s || (n && (!blobs || !commitments_bytes || !proofs_bytes))) return VEK_KZG_BADARGS;
    // The vectors must live until verdict returns, because the library reads through their data
    // pointers. If they can't be allocated, the exception ends in the handler below.
    const auto b = list(blobs, n), c = list(commitments_bytes, n), p = list(proofs_bytes, n);
    return verdict(ok, [&](int *v) {
        // The library takes a count for each list; here all three are n, so the lists can't differ
        // in length.
        return vek::kzg_verify_blob_kzg_proof_batch(v, b.data(), n, c.data(), n, p.data(), n, &s->s);
    });
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_compute_cells_and_kzg_proofs(vek_cell *cells, vek_kzg_proof *proofs, const vek_blob *blob,
                                             const vek_kzg_settings *s) try {
    // proofs is missing from this test on purpose: a null proofs asks for the cells alone and
    // takes the shorter call below.
    if (!cells || !blob || !s) return VEK_KZG_BADARGS;
    // The records are their bytes end to end, as the library's lists are.
    if (!proofs) return ret(vek::kzg_compute_cells(cells[0].bytes, blob->bytes, sizeof blob->bytes, &s->s));
    // Passing the bytes of the first record passes the whole output array, so cells and proofs
    // must have room for the full result and not for one record.
    return ret(vek::kzg_compute_cells_and_kzg_proofs(cells[0].bytes, proofs[0].bytes, blob->bytes,
                                                     sizeof blob->bytes, &s->s));
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_recover_cells_and_kzg_proofs(vek_cell *recovered_cells, vek_kzg_proof *recovered_proofs,
                                             const uint64_t *cell_indices, const vek_cell *cells,
                                             uint64_t num_cells, const vek_kzg_settings *s) try {
    // Both outputs are required here, unlike in vek_compute_cells_and_kzg_proofs, where proofs may
    // be null.
    if (!recovered_cells || !recovered_proofs || !s || (num_cells && (!cell_indices || !cells)))
        return VEK_KZG_BADARGS;
    const auto c = list(cells, num_cells);
    // cell_indices is an array of plain integers and needs no list; entry i names the index of
    // cells[i], so both carry the same count.
    return ret(vek::kzg_recover_cells_and_kzg_proofs(recovered_cells[0].bytes, recovered_proofs[0].bytes,
                                                     cell_indices, num_cells, c.data(), num_cells, &s->s));
} catch (...) {
    return VEK_KZG_MALLOC;
}

vek_kzg_ret vek_verify_cell_kzg_proof_batch(bool *ok, const vek_bytes48 *commitments_bytes,
                                            const uint64_t *cell_indices, const vek_cell *cells,
                                            const vek_bytes48 *proofs_bytes, uint64_t num_cells,
                                            const vek_kzg_settings *s) try {
    if (!s || (num_cells && (!commitments_bytes || !cell_indices || !cells || !proofs_bytes)))
        return VEK_KZG_BADARGS;
    // Commitments, indices, cells and proofs are parallel: each cell brings its own commitment
    // entry, so a commitment shared by several cells is repeated.
    const auto c = list(commitments_bytes, num_cells), x = list(cells, num_cells),
               p = list(proofs_bytes, num_cells);
    return verdict(ok, [&](int *v) {
        // With num_cells = 0 the library still gets the call, with empty lists, and its answer
        // becomes the verdict.
        return vek::kzg_verify_cell_kzg_proof_batch(v, c.data(), num_cells, cell_indices, num_cells, x.data(),
                                                    num_cells, p.data(), num_cells, &s->s);
    });
} catch (...) {
    return VEK_KZG_MALLOC;
}

}  // extern "C"
