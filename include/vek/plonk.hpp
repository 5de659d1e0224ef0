/// @file plonk.hpp
/// PLONK and fflonk verification in the C++ layer, over the records of
/// vek/plonk.h.
///
///     vek::plonk::VerifyingKey vk(vek::Pairing::bn254(), parts);
///     bool ok = vek::plonk_verify(vk, proof, inputs);
///
/// Points are given by their coordinates as snarkjs writes them
/// (vek/snarkjs.hpp reads its JSON files into these types). A key is checked
/// once, when it is built; a proof is what a peer sent and is checked when
/// it is verified, so that any fault in it gives false.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "vek/plonk.h"
#include "vek/vek.hpp"

namespace vek {

namespace plonk {

/// A point's projective coordinates, as groth16::Coordinates: x, y, z for
/// G1; x.c0, x.c1, y.c0, y.c1, z.c0, z.c1 for G2; z = 1, O as (0, 1, 0).
using Coordinates = std::vector<mpz_class>;

/// The fields of a PLONK verification key as snarkjs names them.
struct KeyParts {
    std::size_t n_public = 0;  ///< "nPublic"
    int power = 0;             ///< "power": the domain has 2^power points
    mpz_class k1;              ///< "k1"
    mpz_class k2;              ///< "k2"
    mpz_class w;               ///< "w", a primitive 2^power-th root of unity
    Coordinates qm;            ///< "Qm", G1
    Coordinates ql;            ///< "Ql", G1
    Coordinates qr;            ///< "Qr", G1
    Coordinates qo;            ///< "Qo", G1
    Coordinates qc;            ///< "Qc", G1
    Coordinates s1;            ///< "S1", G1
    Coordinates s2;            ///< "S2", G1
    Coordinates s3;            ///< "S3", G1
    Coordinates x2;            ///< "X_2", G2
};

/// A PLONK proof as received; checked when verified.
struct Proof {
    Coordinates a;     ///< "A", G1
    Coordinates b;     ///< "B"
    Coordinates c;     ///< "C"
    Coordinates z;     ///< "Z"
    Coordinates t1;    ///< "T1"
    Coordinates t2;    ///< "T2"
    Coordinates t3;    ///< "T3"
    Coordinates wxi;   ///< "Wxi"
    Coordinates wxiw;  ///< "Wxiw"
    mpz_class eval_a;   ///< "eval_a"
    mpz_class eval_b;   ///< "eval_b"
    mpz_class eval_c;   ///< "eval_c"
    mpz_class eval_s1;  ///< "eval_s1"
    mpz_class eval_s2;  ///< "eval_s2"
    mpz_class eval_zw;  ///< "eval_zw"
};

/// A PLONK verification key of BN254 or BLS12-381, its points decoded and
/// checked (canonical, on the curve, in the subgroup of order r) and its
/// numbers checked by plonk_vk_check. Copies share the key, which threads
/// may use at once.
class VerifyingKey {
 public:
    /// Throws vek::Error naming the field ("Qm", "X_2", "w", ...) and the
    /// reason when a point or a number fails its checks, or for a pairing
    /// other than BN254 and BLS12-381.
    VerifyingKey(const Pairing &P, const KeyParts &parts);
    /// The pairing of the key.
    const Pairing &pairing() const;
    /// The number of public inputs.
    std::size_t inputs() const;
    /// The C record, which lives as long as a copy of the key does.
    plonk_vk *raw() const;

 private:
    struct State;
    std::shared_ptr<State> s_;
};

}  // namespace plonk

namespace fflonk {

/// A point's projective coordinates, as groth16::Coordinates: x, y, z for
/// G1; x.c0, x.c1, y.c0, y.c1, z.c0, z.c1 for G2; z = 1, O as (0, 1, 0).
using Coordinates = std::vector<mpz_class>;

/// The fields of an fflonk verification key as snarkjs names them.
struct KeyParts {
    std::size_t n_public = 0;  ///< "nPublic"
    int power = 0;             ///< "power"
    mpz_class k1;              ///< "k1"
    mpz_class k2;              ///< "k2"
    mpz_class w;               ///< "w", a primitive 2^power-th root of unity
    mpz_class w3;              ///< "w3", a primitive cube root of unity
    mpz_class w4;              ///< "w4", a primitive 4th root of unity
    mpz_class w8;              ///< "w8", a primitive 8th root of unity
    mpz_class wr;              ///< "wr", a cube root of w
    Coordinates c0;            ///< "C0", G1
    Coordinates x2;            ///< "X_2", G2
};

/// The names snarkjs gives an fflonk proof's evaluations, in
/// fflonk_evaluation's order.
inline constexpr const char *evaluation_names[FFLONK_EVALUATIONS] = {
    "ql", "qr", "qm", "qo", "qc", "s1", "s2", "s3", "a", "b", "c", "z", "zw", "t1w", "t2w", "inv"};

/// An fflonk proof as received; checked when verified.
struct Proof {
    Coordinates c1;  ///< "C1", G1
    Coordinates c2;  ///< "C2"
    Coordinates w1;  ///< "W1"
    Coordinates w2;  ///< "W2"
    /// The evaluations, indexed by fflonk_evaluation: ql qr qm qo qc s1 s2 s3
    /// a b c z zw t1w t2w inv.
    std::vector<mpz_class> evaluations = std::vector<mpz_class>(FFLONK_EVALUATIONS);
};

/// An fflonk verification key of BN254, checked as plonk::VerifyingKey is.
class VerifyingKey {
 public:
    /// Throws vek::Error naming the field and the reason when a point or a
    /// number fails its checks, or for a pairing other than BN254.
    VerifyingKey(const Pairing &P, const KeyParts &parts);
    /// The pairing of the key.
    const Pairing &pairing() const;
    /// The number of public inputs.
    std::size_t inputs() const;
    /// The C record, which lives as long as a copy of the key does.
    fflonk_vk *raw() const;

 private:
    struct State;
    std::shared_ptr<State> s_;
};

}  // namespace fflonk

/// Whether the PLONK proof verifies for the public inputs under the key:
/// false as well when a point of the proof fails its checks (coordinates
/// outside [0, p), another z, off the curve, outside the subgroup), an
/// evaluation or an input lies outside [0, r), or the number of inputs is
/// not the key's. Never throws for anything in the proof or the inputs.
bool plonk_verify(const plonk::VerifyingKey &vk, const plonk::Proof &proof,
                  const std::vector<mpz_class> &inputs);

/// As plonk_verify for fflonk; false as well for a wrong number of
/// evaluations or an "inv" that is not the verifier's inverse.
bool fflonk_verify(const fflonk::VerifyingKey &vk, const fflonk::Proof &proof,
                   const std::vector<mpz_class> &inputs);

}  // namespace vek
