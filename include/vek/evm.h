/// @file evm.h
/// Ethereum's precompiled contracts over bytes: each precompile as one
/// function, a dispatcher by address, and the gas each call costs, as the
/// Osaka hard fork defines them (EIP-196/197 priced by EIP-1108, EIP-4844's
/// point evaluation, EIP-2537 as in Prague, EIP-7951).
///
/// Every precompile function has the shape
///     int evm_<name>(unsigned char *out, size_t *out_len,
///                    const unsigned char *in, size_t in_len);
/// *out_len holds, on entry, the room at out (evm_output_size bytes always
/// suffice) and, on EVM_OK, the bytes written. A precompile either returns
/// EVM_OK and its output (which may be empty: ECRECOVER and P256VERIFY answer
/// an invalid signature with no bytes, as the EIPs say, rather than fail),
/// or one of the negative evm_error codes, writing nothing. It never reads
/// past in + in_len, never stops the process and never allocates in
/// proportion to anything but in_len. in may be null when in_len is 0. None
/// of these runs in constant time: precompile inputs are public.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vek/kzg.h"

namespace vek {

/// Why a precompile failed (every code is negative; EVM_OK is success).
/// A failed call consumes all the gas it was given; the codes only say why.
enum evm_error {
    EVM_OK = 0,                  ///< the call succeeded (its output may be empty)
    EVM_ERR_LENGTH = -1,         ///< an input length the precompile does not take
    EVM_ERR_ENCODING = -2,       ///< a coordinate at or above p, or nonzero padding
    EVM_ERR_NOT_ON_CURVE = -3,   ///< a point neither on its curve nor the encoded infinity
    EVM_ERR_NOT_IN_SUBGROUP = -4,///< a point outside the group of prime order where one is due
    EVM_ERR_KZG = -5,            ///< point evaluation: wrong versioned hash, y or z at or above r, a bad point or a proof that fails
    EVM_ERR_NO_SETUP = -6,       ///< point evaluation without a trusted setup (evm_set_kzg_settings)
    EVM_ERR_ADDRESS = -7,        ///< no precompile at that address
    EVM_ERR_BUFFER = -8,         ///< *out_len is less than the output needs (null out or out_len included)
    EVM_ERR_INTERNAL = -9,       ///< a hash the crypto library could not compute, or memory that ran out
};

/// The addresses of the precompiles the dispatcher knows.
enum evm_address : unsigned {
    EVM_ECRECOVER = 0x01,          ///< secp256k1 public-key recovery to an address
    EVM_SHA256 = 0x02,             ///< SHA-256
    EVM_RIPEMD160 = 0x03,          ///< RIPEMD-160, left-padded to 32 bytes
    EVM_IDENTITY = 0x04,           ///< the input itself
    EVM_MODEXP = 0x05,             ///< EIP-198 modular exponentiation
    EVM_BN254_ADD = 0x06,          ///< EIP-196 ECADD
    EVM_BN254_MUL = 0x07,          ///< EIP-196 ECMUL
    EVM_BN254_PAIRING = 0x08,      ///< EIP-197 ECPAIRING
    EVM_BLAKE2F = 0x09,            ///< EIP-152 BLAKE2b compression
    EVM_POINT_EVALUATION = 0x0a,   ///< EIP-4844 KZG point evaluation
    EVM_BLS12_G1ADD = 0x0b,        ///< EIP-2537 G1ADD
    EVM_BLS12_G1MSM = 0x0c,        ///< EIP-2537 G1MSM
    EVM_BLS12_G2ADD = 0x0d,        ///< EIP-2537 G2ADD
    EVM_BLS12_G2MSM = 0x0e,        ///< EIP-2537 G2MSM
    EVM_BLS12_PAIRING_CHECK = 0x0f,///< EIP-2537 PAIRING_CHECK
    EVM_BLS12_MAP_FP_TO_G1 = 0x10, ///< EIP-2537 MAP_FP_TO_G1
    EVM_BLS12_MAP_FP2_TO_G2 = 0x11,///< EIP-2537 MAP_FP2_TO_G2
    EVM_P256VERIFY = 0x100,        ///< EIP-7951 P256VERIFY
};

/// The largest output any precompile writes but IDENTITY and MODEXP (a G2
/// point of EIP-2537).
constexpr size_t EVM_MAX_FIXED_OUTPUT = 256;

/// A short English text for an EVM_* code ("unknown error" for others).
const char *evm_error_text(int code);

/// Runs the precompile at address on in[0 .. in_len): out, *out_len and the
/// result as the precompile functions below give them, or EVM_ERR_ADDRESS
/// (nothing written) for an address with no precompile here. *gas, when gas
/// is not null, receives evm_gas's figure on success and on failure alike
/// (0 for an unknown address).
int evm_run(unsigned char *out, size_t *out_len, std::uint64_t *gas, unsigned address,
            const unsigned char *in, size_t in_len);

/// *gas = the gas a call to address with in_len bytes of input in costs,
/// computed from the input alone as the EIPs define it (the MSM and pairing
/// formulas count whole items, floor(in_len / item size), even when the call
/// then fails on its length; MODEXP with a length above 1024 fails, priced
/// UINT64_MAX, all the gas there is). Returns EVM_OK or EVM_ERR_ADDRESS
/// (*gas = 0). Reads in only where the price depends on the bytes (MODEXP's
/// lengths and exponent, BLAKE2F's rounds), never beyond in_len.
int evm_gas(std::uint64_t *gas, unsigned address, const unsigned char *in, size_t in_len);

/// The most bytes the precompile at address writes for in_len bytes of
/// input: in_len for IDENTITY, 1024 for MODEXP (its modulus's length, at
/// most 1024), 0 for an unknown address, else a constant of at most
/// EVM_MAX_FIXED_OUTPUT.
size_t evm_output_size(unsigned address, size_t in_len);

/// Whether address holds a precompile here (1) or not (0).
int evm_has_precompile(unsigned address);

/// Makes s the trusted setup of every later point evaluation through
/// evm_point_evaluation and evm_run (null: none, the calls then fail with
/// EVM_ERR_NO_SETUP). The settings stay the caller's: keep them loaded
/// while calls may run. Safe to call from any thread; a call already running
/// keeps the setup it started with.
void evm_set_kzg_settings(const kzg_settings *s);

/// ECRECOVER (0x01), 3,000 gas: in is hash ‖ v ‖ r ‖ s (32 bytes each; a
/// shorter input is padded with zeros, a longer one cut to 128 bytes); out
/// the 20-byte address of the recovered key, left-padded with 12 zero bytes
/// to 32 bytes, or empty when v is not 27 or 28 (as a 32-byte integer), r or
/// s is not in [1, n) or no key recovers. Never fails but on a short buffer.
int evm_ecrecover(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// SHA256 (0x02), 60 + 12 per 32-byte word of input: out is SHA-256(in), 32 bytes.
int evm_sha256(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// RIPEMD160 (0x03), 600 + 120 per word: out is 12 zero bytes then RIPEMD-160(in).
int evm_ripemd160(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// IDENTITY (0x04), 15 + 3 per word: out is a copy of in (in_len bytes).
int evm_identity(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);

/// MODEXP (0x05): base^exp mod m for in = Bsize ‖ Esize ‖ Msize (32-byte
/// big-endian lengths) ‖ base ‖ exp ‖ m, bytes past the input read as zeros;
/// out is Msize bytes big-endian (zeros for m = 0). Gas (EIP-7883):
/// max(500, complexity * iterations), complexity 16 up to 32 bytes of base
/// and modulus, else 2 * ceil(max(Bsize, Msize) / 8)^2; iterations from the
/// exponent's bit length (16 per byte beyond 32), at least 1. Fails with
/// EVM_ERR_LENGTH when a length is above 1024 (EIP-7823).
int evm_modexp(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// BLAKE2F (0x09): BLAKE2b's compression F, in = rounds (4 bytes big-endian)
/// ‖ h (64) ‖ m (128) ‖ t (16) ‖ f (1), the words little-endian; out the new
/// h (64 bytes). Gas: the rounds. EVM_ERR_LENGTH unless in_len is 213,
/// EVM_ERR_ENCODING for a final-block flag f other than 0 or 1.
int evm_blake2f(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);

/// ECADD (0x06), 150 gas: the sum of two points of BN254's G1, each x ‖ y in
/// 32 bytes big-endian (all zeros for O); in is padded with zeros to 128
/// bytes or cut there; out 64 bytes. EVM_ERR_ENCODING for a coordinate at or
/// above p, EVM_ERR_NOT_ON_CURVE for a point off the curve.
int evm_bn254_add(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// ECMUL (0x07), 6,000 gas: [s]P for P as in evm_bn254_add and s a 32-byte
/// big-endian integer (any value); in padded or cut to 96 bytes; out 64 bytes.
int evm_bn254_mul(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// ECPAIRING (0x08), 45,000 + 34,000 per pair: whether the product of
/// e(P_i, Q_i) is 1, for pairs of a G1 point (64 bytes) and a G2 point (128
/// bytes: x.c1 ‖ x.c0 ‖ y.c1 ‖ y.c0), as 32 bytes ending in 1 or 0; the empty
/// input holds. EVM_ERR_LENGTH unless in_len is a multiple of 192; a G2 point
/// outside the group of order r fails with EVM_ERR_NOT_IN_SUBGROUP.
int evm_bn254_pairing(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);

/// Point evaluation (0x0a), 50,000 gas: in is versioned_hash ‖ z ‖ y ‖
/// commitment ‖ proof (32 + 32 + 32 + 48 + 48 = 192 bytes exactly); succeeds
/// when versioned_hash is 0x01 ‖ SHA-256(commitment)[1..32) and the proof
/// shows that the committed polynomial takes y at z, writing 64 bytes: 4096
/// (FIELD_ELEMENTS_PER_BLOB) and r (BLS_MODULUS), each 32 bytes big-endian.
/// Fails with EVM_ERR_LENGTH, EVM_ERR_NO_SETUP, or EVM_ERR_KZG for
/// everything else.
int evm_point_evaluation(unsigned char *out, size_t *out_len, const unsigned char *in,
                         size_t in_len);

/// G1ADD (0x0b), 375 gas: the sum of two EIP-2537 G1 points (256 bytes in,
/// 128 out), which need not lie in the subgroup. EVM_ERR_LENGTH,
/// EVM_ERR_ENCODING (padding or a coordinate at or above p),
/// EVM_ERR_NOT_ON_CURVE.
int evm_bls12_g1add(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// G1MSM (0x0c): the sum of [s_i]P_i over k >= 1 pairs of a G1 point (128
/// bytes, in the subgroup) and a 32-byte big-endian scalar (any value);
/// in_len = 160k, out 128 bytes. Gas k * 12,000 * discount(k) / 1000 from
/// EIP-2537's table (519 beyond 128 pairs). Fails as G1ADD, the empty input
/// included, and with EVM_ERR_NOT_IN_SUBGROUP.
int evm_bls12_g1msm(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// G2ADD (0x0d), 600 gas: as G1ADD on EIP-2537 G2 points (512 bytes in, 256 out).
int evm_bls12_g2add(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// G2MSM (0x0e): as G1MSM over G2 points (288 bytes a pair, 256 out), gas
/// k * 22,500 * discount(k) / 1000 from the G2 table (524 beyond 128 pairs).
int evm_bls12_g2msm(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);
/// PAIRING_CHECK (0x0f), 32,600 per pair + 37,700: whether the product of
/// e(P_i, Q_i) over k >= 1 pairs (a G1 point of 128 bytes then a G2 point of
/// 256, both in the subgroup) is 1, as 32 bytes ending in 1 or 0.
int evm_bls12_pairing_check(unsigned char *out, size_t *out_len, const unsigned char *in,
                            size_t in_len);
/// MAP_FP_TO_G1 (0x10), 5,500 gas: an element of F_p in 64 bytes (16 zero
/// bytes, then below p) through the simplified SWU map, the isogeny and the
/// cofactor clearing; out a G1 point, 128 bytes.
int evm_bls12_map_fp_to_g1(unsigned char *out, size_t *out_len, const unsigned char *in,
                           size_t in_len);
/// MAP_FP2_TO_G2 (0x11), 23,800 gas: as MAP_FP_TO_G1 for c0 ‖ c1 of F_p^2
/// (128 bytes in), out a G2 point, 256 bytes.
int evm_bls12_map_fp2_to_g2(unsigned char *out, size_t *out_len, const unsigned char *in,
                            size_t in_len);

/// P256VERIFY (0x100), 6,900 gas (the Osaka price): in is hash ‖ r ‖ s ‖
/// qx ‖ qy (160 bytes); out is 32 bytes ending in 1 when (r, s) is a valid
/// ECDSA signature of hash under the P-256 key (qx, qy), and empty otherwise:
/// another length, r or s outside [1, n), qx or qy at or above p, a key off
/// the curve or at infinity, or a signature that does not verify. Never
/// fails but on a short buffer.
int evm_p256verify(unsigned char *out, size_t *out_len, const unsigned char *in, size_t in_len);

}  // namespace vek
