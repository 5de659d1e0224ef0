/* The C interface of ECDSA and Schnorr, compiled as C11 with every warning an
 * error: RFC 6979's P-256 signature of "sample", a secp256k1 recovery, a
 * refused signature, and a BIP-340 round trip. Exits 0 when all hold. */
#include <stdio.h>
#include <string.h>

#include "vek/c/ecdsa.h"
#include "vek/c/schnorr.h"

/* Reads n bytes from 2n hex digits, so h must hold at least that many. The width in %2x stops each
   read after one byte's digits: for "C9AF", i = 1 reads "AF", giving 175. */
static void unhex(uint8_t *out, const char *h, size_t n) {
    for (size_t i = 0; i < n; i++) {
        unsigned v = 0;
        sscanf(h + 2 * i, "%2x", &v);
        out[i] = (uint8_t)v;
    }
}

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        failures++;
    }
}

int main(void) {
    uint8_t sk[32], digest[32], sig[64], want[64], pub[65], rec[65], der[72];
    unhex(sk, "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721", 32);
    /* The literals join into 128 digits, r followed by s, 32 bytes each. */
    unhex(want, "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
                "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8", 64);
    vek_sha256(digest, (const uint8_t *)"sample", 6);
    check(vek_ecdsa_sign(sig, VEK_ECDSA_P256, sk, digest, 0) == 1, "sign");
    /* RFC 6979 derives the nonce from key and digest, so the signature can be compared byte for
       byte. */
    check(memcmp(sig, want, 64) == 0, "RFC 6979 signature of \"sample\"");
    check(vek_ecdsa_public_key(pub, VEK_ECDSA_P256, sk, 0) == 65, "public key");
    check(vek_ecdsa_verify(VEK_ECDSA_P256, pub, 65, digest, sig, 64, 0) == 1, "verify");
    /* This s starts with F7, above half the group order, so the signature accepted just before
       fails under the low-s flag. */
    check(vek_ecdsa_verify(VEK_ECDSA_P256, pub, 65, digest, sig, 64, VEK_ECDSA_LOW_S) == 0, "low-s rule");
    size_t n = vek_ecdsa_signature_to_der(der, sig);
    /* Both r and s have their top bit set and need a leading zero byte in DER: 2 + 2 * (2 + 33) =
       72. */
    check(n == 72 && vek_ecdsa_verify(VEK_ECDSA_P256, pub, 65, digest, der, n, VEK_ECDSA_DER) == 1, "DER");
    sig[0] ^= 1;
    check(vek_ecdsa_verify(VEK_ECDSA_P256, pub, 65, digest, sig, 64, 0) == 0, "changed r");

    int id = -1;
    /* Replaces the P-256 key in pub, so that recovery is compared with the secp256k1 key. */
    check(vek_ecdsa_public_key(pub, VEK_ECDSA_SECP256K1, sk, 0) == 65, "secp256k1 key");
    check(vek_ecdsa_sign_recoverable(sig, &id, sk, digest) == 1, "sign recoverable");
    check(vek_ecdsa_recover(rec, digest, sig, id) == 1 && memcmp(rec, pub, 65) == 0, "recover");
    /* Recovery ids run from 0 to 3, so 4 is the first invalid one. */
    check(vek_ecdsa_recover(rec, digest, sig, 4) == 0, "recovery id 4");

    uint8_t pk[32], ssig[64], aux[32] = {0};
    check(vek_schnorr_public_key(pk, sk) == 1, "x-only key");
    check(vek_schnorr_sign(ssig, sk, (const uint8_t *)"msg", 3, aux) == 1, "schnorr sign");
    check(vek_schnorr_verify(pk, (const uint8_t *)"msg", 3, ssig) == 1, "schnorr verify");
    check(vek_schnorr_verify(pk, (const uint8_t *)"msh", 3, ssig) == 0, "schnorr other message");
    if (failures) return 1;
    puts("ECDSA and Schnorr through the C interface: ok");
    return 0;
}
