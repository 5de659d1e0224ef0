/** @file c/kzg.h
 * KZG commitments for Ethereum's blobs (EIP-4844) and cells (EIP-7594) for C
 * and for languages that bind C, with the argument shapes of the usual C
 * interface of these functions: fixed-size byte records passed by pointer,
 * output first, the settings last, a bool for a verdict. The computations are
 * those of vek/kzg.h.
 *
 * Every function returns VEK_KZG_OK or an error and never stops the process:
 * VEK_KZG_BADARGS for input that is malformed (a field element at or above r,
 * a point that does not decode or lies outside the group, a cell index of 128
 * or more, cells that cannot be recovered, a NULL pointer), VEK_KZG_ERROR for
 * a trusted setup that cannot be read or is malformed, VEK_KZG_MALLOC when
 * memory runs out. A verifier sets *ok only on VEK_KZG_OK (false meaning a
 * well-formed statement that does not hold). */
#ifndef VEK_C_KZG_H
#define VEK_C_KZG_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Sizes of the records, in bytes or elements. */
enum vek_kzg_sizes {
    VEK_BYTES_PER_FIELD_ELEMENT = 32,    /**< a field element, big-endian below r */
    VEK_FIELD_ELEMENTS_PER_BLOB = 4096,  /**< field elements in a blob */
    VEK_BYTES_PER_BLOB = 131072,         /**< 4096 * 32 */
    VEK_BYTES_PER_COMMITMENT = 48,       /**< a compressed G1 point */
    VEK_BYTES_PER_PROOF = 48,            /**< a compressed G1 point */
    VEK_FIELD_ELEMENTS_PER_CELL = 64,    /**< field elements in a cell */
    VEK_BYTES_PER_CELL = 2048,           /**< 64 * 32 */
    VEK_CELLS_PER_EXT_BLOB = 128         /**< cells of the extended blob */
};

/** A field element (or any 32 bytes). */
typedef struct { uint8_t bytes[32]; /**< the bytes, big-endian fields */ } vek_bytes32;
/** A compressed G1 point as received (not yet checked). */
typedef struct { uint8_t bytes[48]; /**< the bytes, big-endian fields */ } vek_bytes48;
/** A blob: 4096 field elements in bit-reversed order. */
typedef struct { uint8_t bytes[131072]; /**< the bytes, big-endian fields */ } vek_blob;
/** A cell of the extended blob: 64 field elements. */
typedef struct { uint8_t bytes[2048]; /**< the bytes, big-endian fields */ } vek_cell;
/** A commitment, as written by the library. */
typedef vek_bytes48 vek_kzg_commitment;
/** A proof, as written by the library. */
typedef vek_bytes48 vek_kzg_proof;

/** A loaded trusted setup (opaque; may be used from many threads at once). */
typedef struct vek_kzg_settings vek_kzg_settings;

/** Results of the KZG functions. */
typedef enum {
    VEK_KZG_OK = 0,       /**< success */
    VEK_KZG_BADARGS = 1,  /**< malformed input */
    VEK_KZG_ERROR = 2,    /**< the setup cannot be read or is malformed */
    VEK_KZG_MALLOC = 3    /**< out of memory */
} vek_kzg_ret;

/** *out = the setup in the standard text form at path (every point checked),
 *  or NULL on failure. Release it with vek_kzg_free_trusted_setup. */
vek_kzg_ret vek_kzg_load_trusted_setup_file(vek_kzg_settings **out, const char *path);
/** The same from len bytes in memory: the text form, or the raw points
 *  (4096 * 48 + 65 * 96 + 4096 * 48 bytes). */
vek_kzg_ret vek_kzg_load_trusted_setup(vek_kzg_settings **out, const uint8_t *data, size_t len);
/** Releases a setup (NULL is allowed). */
void vek_kzg_free_trusted_setup(vek_kzg_settings *s);

/** *out = the commitment to blob's polynomial. */
vek_kzg_ret vek_blob_to_kzg_commitment(vek_kzg_commitment *out, const vek_blob *blob,
                                       const vek_kzg_settings *s);
/** *proof_out = the proof that the blob's polynomial takes *y_out at *z_bytes. */
vek_kzg_ret vek_compute_kzg_proof(vek_kzg_proof *proof_out, vek_bytes32 *y_out, const vek_blob *blob,
                                  const vek_bytes32 *z_bytes, const vek_kzg_settings *s);
/** *out = the proof at the blob's Fiat-Shamir challenge for the commitment. */
vek_kzg_ret vek_compute_blob_kzg_proof(vek_kzg_proof *out, const vek_blob *blob,
                                       const vek_bytes48 *commitment_bytes, const vek_kzg_settings *s);
/** *ok = whether the committed polynomial takes y at z, as the proof shows. */
vek_kzg_ret vek_verify_kzg_proof(bool *ok, const vek_bytes48 *commitment_bytes, const vek_bytes32 *z_bytes,
                                 const vek_bytes32 *y_bytes, const vek_bytes48 *proof_bytes,
                                 const vek_kzg_settings *s);
/** *ok = whether the proof holds for the blob and the commitment. */
vek_kzg_ret vek_verify_blob_kzg_proof(bool *ok, const vek_blob *blob, const vek_bytes48 *commitment_bytes,
                                      const vek_bytes48 *proof_bytes, const vek_kzg_settings *s);
/** *ok = whether each of n blobs has its proof for its commitment (n = 0 holds). */
vek_kzg_ret vek_verify_blob_kzg_proof_batch(bool *ok, const vek_blob *blobs, const vek_bytes48 *commitments_bytes,
                                            const vek_bytes48 *proofs_bytes, uint64_t n,
                                            const vek_kzg_settings *s);
/** The 128 cells of the extended blob into cells and, unless proofs is NULL,
 *  their 128 proofs. */
vek_kzg_ret vek_compute_cells_and_kzg_proofs(vek_cell *cells, vek_kzg_proof *proofs, const vek_blob *blob,
                                             const vek_kzg_settings *s);
/** All 128 cells and proofs from num_cells >= 64 distinct cells, cell_indices
 *  ascending, cell_indices[i] naming cells[i]. */
vek_kzg_ret vek_recover_cells_and_kzg_proofs(vek_cell *recovered_cells, vek_kzg_proof *recovered_proofs,
                                             const uint64_t *cell_indices, const vek_cell *cells,
                                             uint64_t num_cells, const vek_kzg_settings *s);
/** *ok = whether every cells[i] is the evaluation over the coset of
 *  cell_indices[i] of the polynomial of commitments_bytes[i], as
 *  proofs_bytes[i] proves; num_cells = 0 holds. */
vek_kzg_ret vek_verify_cell_kzg_proof_batch(bool *ok, const vek_bytes48 *commitments_bytes,
                                            const uint64_t *cell_indices, const vek_cell *cells,
                                            const vek_bytes48 *proofs_bytes, uint64_t num_cells,
                                            const vek_kzg_settings *s);

#ifdef __cplusplus
}
#endif

#endif /* VEK_C_KZG_H */
