// The library's own BLS12-381 and BN254 pairing records: built once, on
// first use from any thread, and kept for the life of the process (never
// cleared, so no caller at exit meets a released record). Read-only after
// they are built, so every module and thread shares them.
#pragma once

#include "vek/pairing.h"

namespace vek {

pairing *shared_bls12_381_pairing();
pairing *shared_bn254_pairing();

}  // namespace vek
