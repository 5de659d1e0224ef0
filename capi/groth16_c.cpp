// The C interface of Groth16 verification (vek/c/groth16.h) over
// vek/groth16.h, on the curves' standard uncompressed encodings. No C++
// exception leaves it (a C caller cannot catch it): it returns 0 instead.
#include "vek/c/groth16.h"

#include <gmp.h>

#include <memory>

#include "vek/groth16.h"
#include "vek/pairing.h"
#include "../internal/shared_pairings.h"

namespace {

vek::pairing *record(vek_pairing_curve c) {
    return c == VEK_CURVE_BN254 ? vek::shared_bn254_pairing() : vek::shared_bls12_381_pairing();
}

// Reads one uncompressed point of len bytes at *at into e and advances.
bool take(vek::element *e, const uint8_t *&at, size_t len) {
    const int code = vek::pairing_element_from_bytes(e, at, len);
    at += len;
    return code == static_cast<int>(len);
}

}  // namespace

extern "C" int vek_groth16_verify(vek_pairing_curve curve, const uint8_t *vk, size_t vk_len,
                                  const uint8_t *proof, size_t proof_len, const uint8_t *inputs,
                                  size_t n_inputs) try {
    if (curve != VEK_CURVE_BN254 && curve != VEK_CURVE_BLS12_381) return 0;
    const size_t g1 = curve == VEK_CURVE_BN254 ? 64 : 96, g2 = 2 * g1;
    if (!vk || !proof || (n_inputs && !inputs)) return 0;
    // alpha, beta, gamma, delta and n + 1 IC points.
    if (n_inputs > (1u << 24) || vk_len != g1 + 3 * g2 + (n_inputs + 1) * g1 || proof_len != 2 * g1 + g2)
        return 0;
    vek::pairing *p = record(curve);
    const int n = static_cast<int>(n_inputs);
    vek::groth16_vk key;
    vek::groth16_proof pf;
    vek::groth16_vk_init(&key, p, n);
    vek::groth16_proof_init(&pf, p);
    std::unique_ptr<mpz_t[]> x(new mpz_t[n_inputs ? n_inputs : 1]);
    for (size_t i = 0; i < n_inputs; i++) {
        mpz_init(x[i]);
        mpz_import(x[i], 32, 1, 1, 1, 0, inputs + 32 * i);
    }
    const uint8_t *at = vk;
    bool ok = take(&key.alpha, at, g1) && take(&key.beta, at, g2) && take(&key.gamma, at, g2) &&
              take(&key.delta, at, g2);
    for (int i = 0; ok && i <= n; i++) ok = take(&key.ic[i], at, g1);
    at = proof;
    ok = ok && take(&pf.a, at, g1) && take(&pf.b, at, g2) && take(&pf.c, at, g1);
    // The verifier refuses inputs at or above r itself.
    const int valid = ok && vek::groth16_verify(&key, &pf, x.get(), n);
    for (size_t i = 0; i < n_inputs; i++) mpz_clear(x[i]);
    vek::groth16_proof_clear(&pf);
    vek::groth16_vk_clear(&key);
    return valid;
} catch (...) {
    return 0;
}
