/* The C interface as a C program uses it: BLS signatures of both variants,
 * KZG (a commitment, a proof and its check, the cells and their check), the
 * precompiles (through the dispatcher, with the point evaluation on the
 * setup), Groth16's refusals. Usage: c_interface TRUSTED_SETUP. Prints one
 * line per part and exits 0 when every check holds, 1 otherwise. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vek/c/bls.h>
#include <vek/c/evm.h>
#include <vek/c/groth16.h>
#include <vek/c/kzg.h>

/* Failed checks are counted across all parts rather than stopping the run, and main turns any
   nonzero count into exit status 1. */
static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        failures++;
    }
}

static void bls(vek_bls_variant v, const char *name) {
    /* A compressed G1 point takes 48 bytes and a G2 point 96, and the two variants swap which
       group holds keys and which signatures, so 96 bytes fit either role. */
    uint8_t ikm[32], sk[VEK_BLS_SK_LENGTH], pk[96], sig[96];
    /* sizeof msg counts the terminating zero, so signing and verifying must both use the same 10
       bytes. */
    const uint8_t msg[] = "a message";
    memset(ikm, 7, sizeof ikm);
    check(vek_bls_keygen(sk, sizeof sk, ikm, sizeof ikm, NULL, 0) == 1, "keygen");
    const int pk_len = vek_bls_sk_to_pk(pk, sizeof pk, sk, sizeof sk, v);
    const int sig_len = vek_bls_sign(sig, sizeof sig, sk, sizeof sk, msg, sizeof msg, v, VEK_BLS_POP);
    check(pk_len == vek_bls_pk_length(v) && sig_len == vek_bls_sig_length(v), "lengths");
    check(vek_bls_verify(pk, (size_t)pk_len, msg, sizeof msg, sig, (size_t)sig_len, v, VEK_BLS_POP) == 1,
          "a signature verifies");
    sig[sig_len - 1] ^= 1;
    check(vek_bls_verify(pk, (size_t)pk_len, msg, sizeof msg, sig, (size_t)sig_len, v, VEK_BLS_POP) == 0,
          "a changed signature does not");
    check(vek_bls_verify(pk, (size_t)pk_len, msg, sizeof msg, sig, (size_t)sig_len, (vek_bls_variant)9,
                         VEK_BLS_POP) == 0,
          "an unknown variant gives 0");
    printf("bls %s: sign and verify\n", name);
}

/* Static storage keeps 4096 * 32 = 131072 bytes off the stack and starts them at zero, which the
   fill loop relies on because it writes only one byte in 32. */
static vek_blob blob;

static void kzg_and_precompiles(const char *setup) {
    vek_kzg_settings *s = NULL;
    check(vek_kzg_load_trusted_setup_file(&s, "/nonexistent") == VEK_KZG_ERROR && s == NULL, "missing setup");
    /* Everything below needs the setup, so a failed load is recorded once and the rest of this
       part is skipped. */
    if (vek_kzg_load_trusted_setup_file(&s, setup) != VEK_KZG_OK) {
        check(0, "the setup loads");
        return;
    }
    /* Elements are 32 bytes, big-endian, so setting only the last byte keeps each value at most
       255, far below the field modulus. For i = 20, 260 wraps to 4 and lands in byte 671. */
    for (size_t i = 0; i < VEK_FIELD_ELEMENTS_PER_BLOB; i++) blob.bytes[32 * i + 31] = (uint8_t)(i * 13);
    vek_kzg_commitment c;
    vek_kzg_proof proof;
    vek_bytes32 z, y;
    memset(&z, 0, sizeof z);
    z.bytes[31] = 3;
    bool ok = false;
    check(vek_blob_to_kzg_commitment(&c, &blob, s) == VEK_KZG_OK, "commitment");
    check(vek_compute_kzg_proof(&proof, &y, &blob, &z, s) == VEK_KZG_OK, "proof");
    /* The status tells whether the check could run and ok holds its verdict, so both are tested. */
    check(vek_verify_kzg_proof(&ok, &c, &z, &y, &proof, s) == VEK_KZG_OK && ok, "the proof verifies");
    vek_bytes32 big;
    /* This is 2^256 - 1, above the group order r, and must be refused as a bad argument, not
       reduced. */
    memset(&big, 0xff, sizeof big);
    check(vek_verify_kzg_proof(&ok, &c, &big, &y, &proof, s) == VEK_KZG_BADARGS, "z at or above r");
    vek_kzg_proof bp;
    check(vek_compute_blob_kzg_proof(&bp, &blob, &c, s) == VEK_KZG_OK, "blob proof");
    check(vek_verify_blob_kzg_proof_batch(&ok, &blob, &c, &bp, 1, s) == VEK_KZG_OK && ok, "batch of one");
    static vek_cell cells[VEK_CELLS_PER_EXT_BLOB];
    static vek_kzg_proof proofs[VEK_CELLS_PER_EXT_BLOB];
    check(vek_compute_cells_and_kzg_proofs(cells, proofs, &blob, s) == VEK_KZG_OK, "cells");
    /* Position k in each array describes one cell: its index, data, proof and blob commitment.
       Both cells come from the same blob, so c appears twice. */
    uint64_t idx[2] = {5, 77};
    vek_cell two[2] = {cells[5], cells[77]};
    vek_bytes48 cs[2] = {c, c}, ps[2] = {proofs[5], proofs[77]};
    check(vek_verify_cell_kzg_proof_batch(&ok, cs, idx, two, ps, 2, s) == VEK_KZG_OK && ok, "two cells verify");
    printf("kzg: commitment, proofs and cells\n");

    /* The point evaluation precompile on the same proof. */
    uint8_t in[192], out[256], h[32];
    /* n carries the buffer's capacity in and the written length out, hence the resets before later
       calls. */
    size_t n = sizeof h;
    check(vek_evm_sha256(h, &n, c.bytes, 48) == VEK_EVM_OK && n == 32, "sha256");
    /* The versioned hash is the SHA-256 of the commitment with its first byte replaced by version
       1. The input is then hash, z, y, commitment and proof: 32 + 32 + 32 + 48 + 48 = 192 bytes. */
    h[0] = 1;
    memcpy(in, h, 32);
    memcpy(in + 32, z.bytes, 32);
    memcpy(in + 64, y.bytes, 32);
    memcpy(in + 96, c.bytes, 48);
    memcpy(in + 144, proof.bytes, 48);
    uint64_t gas = 0;
    n = sizeof out;
    /* This must run before the settings are registered, since it expects the dispatcher to have
       none. */
    check(vek_evm_run(out, &n, &gas, 0x0a, in, sizeof in) == VEK_EVM_ERR_NO_SETUP, "no setup yet");
    vek_evm_set_kzg_settings(s);
    n = sizeof out;
    /* The output is two 32-byte words, the first being 4096 = 0x1000, hence 0x10 in byte 30 and 0
       in byte 31. */
    check(vek_evm_run(out, &n, &gas, 0x0a, in, sizeof in) == VEK_EVM_OK && n == 64 && gas == 50000 &&
              out[30] == 0x10 && out[31] == 0,
          "point evaluation");
    /* Unregister before s is freed below, so no later run depends on released settings. */
    vek_evm_set_kzg_settings(NULL);

    /* ECADD: (1, 2) + (1, 2). */
    uint8_t g[128] = {0};
    g[31] = 1, g[63] = 2, g[95] = 1, g[127] = 2;
    n = sizeof out;
    check(vek_evm_run(out, &n, &gas, 0x06, g, sizeof g) == VEK_EVM_OK && n == 64 && gas == 150 &&
              out[0] == 0x03 && out[1] == 0x06,
          "ECADD");
    n = sizeof out;
    /* G1ADD takes two 128-byte points, 256 bytes in all, so the 128 bytes of g are half an input. */
    check(vek_evm_bls12_g1add(out, &n, g, sizeof g) == VEK_EVM_ERR_LENGTH, "G1ADD length");
    /* 160 bytes are one pair, a 128-byte point and a 32-byte scalar. The price follows from the
       length, so no input is passed. */
    check(vek_evm_gas(&gas, 0x0c, NULL, 160) == VEK_EVM_OK && gas == 12000, "G1MSM gas");
    check(vek_evm_run(out, &n, &gas, 0x99, NULL, 0) == VEK_EVM_ERR_ADDRESS, "unknown address");
    check(strcmp(vek_evm_error_text(VEK_EVM_ERR_LENGTH), "invalid input length") == 0, "error text");
    printf("precompiles: point evaluation, ECADD, failures and gas\n");
    vek_kzg_free_trusted_setup(s);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s TRUSTED_SETUP\n", argv[0]);
        /* Status 2 keeps wrong usage apart from a failed check, which gives 1. */
        return 2;
    }
    bls(VEK_BLS_MIN_PK, "min-pk");
    bls(VEK_BLS_MIN_SIG, "min-sig");
    kzg_and_precompiles(argv[1]);
    uint8_t junk[16] = {0};
    check(vek_groth16_verify(VEK_CURVE_BN254, junk, sizeof junk, junk, sizeof junk, NULL, 0) == 0,
          "malformed Groth16 key");
    check(vek_groth16_verify((vek_pairing_curve)5, junk, sizeof junk, junk, sizeof junk, NULL, 0) == 0,
          "unknown curve");
    printf("groth16: malformed input refused\n");
    printf("%s\n", failures ? "c interface: FAILED" : "c interface: every check holds");
    return failures ? 1 : 0;
}
