/// @file
/// Groth16 verification in the C++ layer, over the records of vek/groth16.h.
///
///   vek::groth16::VerifyingKey vk(vek::Pairing::bn254(), alpha, beta, gamma, delta, ic);
///   bool ok = vek::groth16_verify(vk, proof, inputs);
///
/// Points are given by their coordinates as the usual proving tools write
/// them (vek/snarkjs.hpp reads snarkjs's JSON files into these types). A key
/// is checked once, when it is built; a proof is what a peer sent and is
/// checked when it is verified, so that any fault in it gives false.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vek/groth16.h"
#include "vek/vek.hpp"

namespace vek {

namespace groth16 {

/// A point's projective coordinates: x, y, z for G1; x.c0, x.c1, y.c0, y.c1,
/// z.c0, z.c1 for G2 (a = a.c0 + a.c1*u). z = 1, and O is x = 0, y = 1, z = 0.
using Coordinates = std::vector<mpz_class>;

/// A proof as received: A and C in G1, B in G2.
struct Proof {
    Coordinates a;  ///< A, in G1
    Coordinates b;  ///< B, in G2
    Coordinates c;  ///< C, in G1
};

/// A verifying key of BN254 or BLS12-381, its points decoded and checked
/// (canonical, on the curve, in the subgroup of order r). Copies share the
/// key, which threads may use at once.
class VerifyingKey {
 public:
    /// alpha in G1; beta, gamma, delta in G2; ic[0..n] in G1 for n public
    /// inputs. Throws vek::Error, naming the point and the reason, when a
    /// point has the wrong number of coordinates or fails a check, when ic is
    /// empty, or for a pairing other than BN254 and BLS12-381.
    VerifyingKey(const Pairing &P, const Coordinates &alpha, const Coordinates &beta,
                 const Coordinates &gamma, const Coordinates &delta,
                 const std::vector<Coordinates> &ic);

    /// The pairing the key's points belong to.
    const Pairing &pairing() const;
    /// The number of public inputs n.
    std::size_t inputs() const;
    /// The record of the C functions (groth16_verify), alive as long as a copy.
    groth16_vk *raw() const;

 private:
    struct State;
    std::shared_ptr<State> s_;
};

/// The pairing of a curve name: BN254 for "bn254" or "bn128", BLS12-381 for
/// "bls12_381" or "bls12381". Throws vek::Error for any other name.
Pairing curve(std::string_view name);

/// The integer written in decimal digits alone (no sign, blank or prefix),
/// as the proving tools write field elements. Throws vek::Error naming what
/// for any other text.
mpz_class decimal(std::string_view text, std::string_view what = "a number");

}  // namespace groth16

/// Whether the proof verifies for the public inputs under the key: false as
/// well when a point of the proof fails its checks (coordinates outside
/// [0, p), another z, off the curve, outside the subgroup), when the number
/// of inputs is not the key's, or an input lies outside [0, r). Never throws
/// for anything in the proof or the inputs.
bool groth16_verify(const groth16::VerifyingKey &vk, const groth16::Proof &proof,
                    const std::vector<mpz_class> &inputs);

}  // namespace vek
