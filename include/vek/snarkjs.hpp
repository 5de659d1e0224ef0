/// @file
/// Readers of snarkjs's Groth16 files: verification_key.json, proof.json and
/// public.json, into the types of vek/groth16.hpp.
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
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vek/groth16.hpp"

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

}  // namespace snarkjs
}  // namespace vek
