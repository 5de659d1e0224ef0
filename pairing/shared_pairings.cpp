/*
 * Hands out two process-wide pairings, each built on first use and shared by its callers.
 */
#include "../internal/shared_pairings.h"

namespace vek {

pairing *shared_bls12_381_pairing() {
    // Concurrent first calls wait for this single initialisation.
    static pairing *p = [] {
        auto *q = new pairing;
        pairing_init_bls12_381(q);
        return q;
    }();
    return p;
}

pairing *shared_bn254_pairing() {
    static pairing *p = [] {
        auto *q = new pairing;
        pairing_init_bn254(q);
        return q;
    }();
    return p;
}

}  // namespace vek
