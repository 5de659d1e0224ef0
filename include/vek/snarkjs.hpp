/// @file
/// Readers of snarkjs's files: verification_key.json, proof.json and
/// public.json, into the types of vek/groth16.hpp (Groth16) and
/// vek/plonk.hpp (PLONK and fflonk).
///
///   auto vk = vek::snarkjs::read_verifying_key("verification_key.json");
///   bool ok = vek::groth16_verify(vk, vek::snarkjs::read_proof("proof.json"),
///                                 vek::snarkjs::read_public("public.json"));
///
/// Header-only, on nlohmann-json (Debian's nlohmann-json3-dev), which only
/// this header needs: vek.hpp does not include it, and the library does not
/// link it. Every reader throws vek::Error, naming the file and the field,
/// for a file that cannot be read (or is a directory, or its path holds a
/// NUL byte) or is not JSON of snarkjs's shape: numbers are decimal strings,
/// a G1 point is exactly [x, y, z], a G2 point exactly [[x0, x1], [y0, y1],
/// [z0, z1]] (a = a0 + a1*u), "curve" is "bn128" or "bls12381"; and the
/// key's readers also for a point that fails its checks. A proof's points
/// and the inputs are checked by groth16_verify, which gives false for them.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vek/groth16.hpp"
#include "vek/plonk.hpp"

namespace vek {
namespace snarkjs {

namespace detail {

[[noreturn]] inline void malformed(const std::string &where, const std::string &what) {
    throw Error("vek: " + where + ": " + what);
}

inline const nlohmann::json &member(const nlohmann::json &j, const char *key,
                                    const std::string &where) {
    if (!j.is_object() || !j.contains(key)) malformed(where, std::string("no \"") + key + "\"");
    return j.at(key);
}

/// The numbers of a list of decimal strings, appended to out.
inline void numbers(std::vector<mpz_class> &out, const nlohmann::json &j,
                    const std::string &where) {
    if (!j.is_array()) malformed(where, "not a list");
    for (const nlohmann::json &v : j) {
        if (!v.is_string()) malformed(where, "not a list of decimal strings");
        out.push_back(groth16::decimal(v.get_ref<const std::string &>(), where));
    }
}

/// Whether j is a list of n strings.
inline bool strings(const nlohmann::json &j, std::size_t n) {
    if (!j.is_array() || j.size() != n) return false;
    for (const nlohmann::json &v : j)
        if (!v.is_string()) return false;
    return true;
}

// [x, y, z] exactly: any other shape is refused here rather than read as
// some point.
inline groth16::Coordinates g1(const nlohmann::json &j, const std::string &where) {
    if (!strings(j, 3)) malformed(where, "not a list of three decimal strings [x, y, z]");
    groth16::Coordinates c;
    numbers(c, j, where);
    return c;
}

/// [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]] exactly, flattened in that
/// order; a flat or regrouped list of the same six numbers is refused.
inline groth16::Coordinates g2(const nlohmann::json &j, const std::string &where) {
    bool pairs = j.is_array() && j.size() == 3;
    for (std::size_t i = 0; pairs && i < 3; i++) pairs = strings(j[i], 2);
    if (!pairs)
        malformed(where,
                  "not a list of three pairs of decimal strings [[x0, x1], [y0, y1], [z0, z1]]");
    groth16::Coordinates c;
    for (const nlohmann::json &v : j) numbers(c, v, where);
    return c;
}

inline void groth16_protocol(const nlohmann::json &j, const std::string &where) {
    if (j.is_object() && j.contains("protocol") && j.at("protocol") != "groth16")
        malformed(where, "\"protocol\" is not \"groth16\"");
}

// A directory opens as a stream on Linux and fails on the first read with
// std::ios_base::failure; both that and any other read error are refused as
// vek::Error. nlohmann's parser keeps its own stack, so deep nesting is no
// risk to the process's.
inline nlohmann::json load(const std::string &path) {
    // The stream would open the path cut at the NUL: another file.
    if (path.find('\0') != std::string::npos) malformed(path.substr(0, path.find('\0')), "the path holds a NUL byte");
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) malformed(path, "is a directory, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) malformed(path, "cannot be read");
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in, nullptr, false);
    } catch (const std::ios_base::failure &) {
        malformed(path, "cannot be read");
    }
    if (j.is_discarded()) malformed(path, "not JSON");
    return j;
}

}  // namespace detail

/// The contents of verification_key.json; where names the source in errors.
inline groth16::VerifyingKey verifying_key(const nlohmann::json &j,
                                           const std::string &where = "verification key") {
    using namespace detail;
    groth16_protocol(j, where);
    const nlohmann::json &curve = member(j, "curve", where);
    if (!curve.is_string()) malformed(where, "\"curve\" is not a name");
    const nlohmann::json &ic = member(j, "IC", where);
    if (!ic.is_array() || ic.empty()) malformed(where, "\"IC\" is not a list of points");
    if (j.contains("nPublic") &&
        (!j.at("nPublic").is_number_unsigned() || j.at("nPublic") != ic.size() - 1))
        malformed(where, "\"nPublic\" is not the number of points of \"IC\" less one");
    std::vector<groth16::Coordinates> points;
    for (std::size_t i = 0; i < ic.size(); i++)
        points.push_back(g1(ic[i], where + ": IC[" + std::to_string(i) + "]"));
    const Pairing P = groth16::curve(curve.get_ref<const std::string &>());
    groth16::Coordinates alpha = g1(member(j, "vk_alpha_1", where), where + ": vk_alpha_1");
    groth16::Coordinates beta = g2(member(j, "vk_beta_2", where), where + ": vk_beta_2");
    groth16::Coordinates gamma = g2(member(j, "vk_gamma_2", where), where + ": vk_gamma_2");
    groth16::Coordinates delta = g2(member(j, "vk_delta_2", where), where + ": vk_delta_2");
    try {
        return groth16::VerifyingKey(P, alpha, beta, gamma, delta, points);
    } catch (const Error &e) {
        // "vek: verifying key: delta: ..." as "vek: <where>: delta: ..."
        const std::string what = e.what(), key = "vek: verifying key: ";
        malformed(where, what.rfind(key, 0) == 0 ? what.substr(key.size()) : what);
    }
}

/// The contents of proof.json.
inline groth16::Proof proof(const nlohmann::json &j, const std::string &where = "proof") {
    using namespace detail;
    groth16_protocol(j, where);
    return groth16::Proof{g1(member(j, "pi_a", where), where + ": pi_a"),
                          g2(member(j, "pi_b", where), where + ": pi_b"),
                          g1(member(j, "pi_c", where), where + ": pi_c")};
}

/// The contents of public.json: a list of decimal strings.
inline std::vector<mpz_class> public_inputs(const nlohmann::json &j,
                                            const std::string &where = "public inputs") {
    std::vector<mpz_class> out;
    detail::numbers(out, j, where);
    return out;
}

/// verification_key.json read from path; vek::Error names the file on failure.
inline groth16::VerifyingKey read_verifying_key(const std::string &path) {
    return verifying_key(detail::load(path), path);
}

/// proof.json read from path.
inline groth16::Proof read_proof(const std::string &path) {
    return proof(detail::load(path), path);
}

/// public.json read from path.
inline std::vector<mpz_class> read_public(const std::string &path) {
    return public_inputs(detail::load(path), path);
}


namespace detail {

// A scalar written as a decimal string.
inline mpz_class scalar(const nlohmann::json &j, const char *key, const std::string &where) {
    const nlohmann::json &v = member(j, key, where);
    if (!v.is_string()) malformed(where, std::string("\"") + key + "\" is not a decimal string");
    return groth16::decimal(v.get_ref<const std::string &>(), where + ": " + key);
}

inline int small(const nlohmann::json &j, const char *key, const std::string &where, std::uint64_t max) {
    const nlohmann::json &v = member(j, key, where);
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::uint64_t>() > max)
        malformed(where, std::string("\"") + key + "\" is not a count up to " + std::to_string(max));
    return static_cast<int>(v.get<std::uint64_t>());
}

inline void protocol_is(const nlohmann::json &j, const char *name, const std::string &where) {
    const nlohmann::json &v = member(j, "protocol", where);
    if (!v.is_string() || v != name) malformed(where, std::string("\"protocol\" is not \"") + name + "\"");
}

// The key's pairing from "curve"; fflonk's keys are of BN254 alone.
inline Pairing key_curve(const nlohmann::json &j, const std::string &where, bool bn254_only) {
    const nlohmann::json &curve = member(j, "curve", where);
    if (!curve.is_string()) malformed(where, "\"curve\" is not a name");
    const std::string &name = curve.get_ref<const std::string &>();
    if (name != "bn128" && (bn254_only || name != "bls12381"))
        malformed(where, "\"curve\" is not " + std::string(bn254_only ? "\"bn128\"" : "\"bn128\" or \"bls12381\""));
    return groth16::curve(name);
}

template <class Key, class Parts>
Key checked_key(const Pairing &P, const Parts &parts, const std::string &where) {
    try {
        return Key(P, parts);
    } catch (const Error &e) {
        // "vek: verification key: X_2: ..." as "vek: <where>: X_2: ..."
        const std::string what = e.what(), key = "vek: verification key: ";
        malformed(where, what.rfind(key, 0) == 0 ? what.substr(key.size()) : what);
    }
}

inline groth16::Coordinates g1_of(const nlohmann::json &j, const char *key, const std::string &where) {
    return g1(member(j, key, where), where + ": " + key);
}

}  // namespace detail

/// A file's JSON, for the readers above that take parsed contents;
/// vek::Error naming the file when it cannot be read or is not JSON.
inline nlohmann::json read_json(const std::string &path) { return detail::load(path); }

/// The protocol a verification_key.json or proof.json names: "groth16",
/// "plonk" or "fflonk" (any other string as written); vek::Error when it
/// names none.
inline std::string protocol(const nlohmann::json &j, const std::string &where = "verification key") {
    const nlohmann::json &v = detail::member(j, "protocol", where);
    if (!v.is_string()) detail::malformed(where, "\"protocol\" is not a name");
    return v.get<std::string>();
}

/// A PLONK verification_key.json's contents ("protocol": "plonk"), its
/// points and numbers checked.
inline plonk::VerifyingKey plonk_verifying_key(const nlohmann::json &j,
                                               const std::string &where = "verification key") {
    using namespace detail;
    protocol_is(j, "plonk", where);
    const Pairing P = key_curve(j, where, false);
    plonk::KeyParts k;
    k.n_public = static_cast<std::size_t>(small(j, "nPublic", where, 1u << 20));
    k.power = small(j, "power", where, 62);
    k.k1 = scalar(j, "k1", where);
    k.k2 = scalar(j, "k2", where);
    k.w = scalar(j, "w", where);
    k.qm = g1_of(j, "Qm", where);
    k.ql = g1_of(j, "Ql", where);
    k.qr = g1_of(j, "Qr", where);
    k.qo = g1_of(j, "Qo", where);
    k.qc = g1_of(j, "Qc", where);
    k.s1 = g1_of(j, "S1", where);
    k.s2 = g1_of(j, "S2", where);
    k.s3 = g1_of(j, "S3", where);
    k.x2 = g2(member(j, "X_2", where), where + ": X_2");
    return checked_key<plonk::VerifyingKey>(P, k, where);
}

/// A PLONK proof.json's contents: its shape is checked here, its values
/// (points, evaluations below r) by plonk_verify.
inline plonk::Proof plonk_proof(const nlohmann::json &j, const std::string &where = "proof") {
    using namespace detail;
    if (j.is_object() && j.contains("protocol")) protocol_is(j, "plonk", where);
    plonk::Proof pf;
    pf.a = g1_of(j, "A", where);
    pf.b = g1_of(j, "B", where);
    pf.c = g1_of(j, "C", where);
    pf.z = g1_of(j, "Z", where);
    pf.t1 = g1_of(j, "T1", where);
    pf.t2 = g1_of(j, "T2", where);
    pf.t3 = g1_of(j, "T3", where);
    pf.wxi = g1_of(j, "Wxi", where);
    pf.wxiw = g1_of(j, "Wxiw", where);
    pf.eval_a = scalar(j, "eval_a", where);
    pf.eval_b = scalar(j, "eval_b", where);
    pf.eval_c = scalar(j, "eval_c", where);
    pf.eval_s1 = scalar(j, "eval_s1", where);
    pf.eval_s2 = scalar(j, "eval_s2", where);
    pf.eval_zw = scalar(j, "eval_zw", where);
    return pf;
}

/// An fflonk verification_key.json's contents ("protocol": "fflonk",
/// "curve": "bn128"), its points and numbers checked.
inline fflonk::VerifyingKey fflonk_verifying_key(const nlohmann::json &j,
                                                 const std::string &where = "verification key") {
    using namespace detail;
    protocol_is(j, "fflonk", where);
    const Pairing P = key_curve(j, where, true);
    fflonk::KeyParts k;
    k.n_public = static_cast<std::size_t>(small(j, "nPublic", where, 1u << 20));
    k.power = small(j, "power", where, 62);
    k.k1 = scalar(j, "k1", where);
    k.k2 = scalar(j, "k2", where);
    k.w = scalar(j, "w", where);
    k.w3 = scalar(j, "w3", where);
    k.w4 = scalar(j, "w4", where);
    k.w8 = scalar(j, "w8", where);
    k.wr = scalar(j, "wr", where);
    k.c0 = g1_of(j, "C0", where);
    k.x2 = g2(member(j, "X_2", where), where + ": X_2");
    return checked_key<fflonk::VerifyingKey>(P, k, where);
}

/// An fflonk proof.json's contents ("polynomials" C1 C2 W1 W2 and
/// "evaluations"): its shape is checked here, its values by fflonk_verify.
inline fflonk::Proof fflonk_proof(const nlohmann::json &j, const std::string &where = "proof") {
    using namespace detail;
    if (j.is_object() && j.contains("protocol")) protocol_is(j, "fflonk", where);
    const nlohmann::json &pols = member(j, "polynomials", where);
    const nlohmann::json &evals = member(j, "evaluations", where);
    const std::string pw = where + ": polynomials", ew = where + ": evaluations";
    fflonk::Proof pf;
    pf.c1 = g1_of(pols, "C1", pw);
    pf.c2 = g1_of(pols, "C2", pw);
    pf.w1 = g1_of(pols, "W1", pw);
    pf.w2 = g1_of(pols, "W2", pw);
    for (int i = 0; i < FFLONK_EVALUATIONS; i++) pf.evaluations[i] = scalar(evals, fflonk::evaluation_names[i], ew);
    return pf;
}

/// plonk_verifying_key of the file at path, errors naming the file.
inline plonk::VerifyingKey read_plonk_verifying_key(const std::string &path) {
    return plonk_verifying_key(detail::load(path), path);
}

/// plonk_proof of the file at path.
inline plonk::Proof read_plonk_proof(const std::string &path) { return plonk_proof(detail::load(path), path); }

/// fflonk_verifying_key of the file at path.
inline fflonk::VerifyingKey read_fflonk_verifying_key(const std::string &path) {
    return fflonk_verifying_key(detail::load(path), path);
}

/// fflonk_proof of the file at path.
inline fflonk::Proof read_fflonk_proof(const std::string &path) { return fflonk_proof(detail::load(path), path); }

}  // namespace snarkjs
}  // namespace vek
