/// @file
/// Everything vek offers.
#pragma once

#include "vek/bls.h"
#include "vek/curve.h"
#include "vek/decode.h"
#include "vek/ecdsa.h"
#include "vek/evm.h"
#include "vek/extend_printf.h"
#include "vek/field.h"
#include "vek/fieldcubic.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/groth16.h"
#include "vek/plonk.h"
#include "vek/hash_to_curve.h"
#include "vek/keccak.h"
#include "vek/kzg.h"
#include "vek/multi_pow.h"
#include "vek/named_curves.h"
#include "vek/pairing.h"
#include "vek/random.h"
#include "vek/schnorr.h"
#include "vek/secret.h"

/// @namespace vek
/// Everything public of the library: the C-style records and functions
/// (`vek/vek.h`) and the C++ value layer over them (`vek/vek.hpp`).
