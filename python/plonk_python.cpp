// The Python face of PLONK and fflonk verification: vek.plonk and
// vek.fflonk (keys and proofs), vek.plonk_verify and vek.fflonk_verify, and
// their readers in vek.snarkjs beside the Groth16 ones, on the same JSON
// helpers (snarkjs_json.h).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vek/vek.hpp>

#include "guard.h"
#include "snarkjs_json.h"

namespace py = pybind11;
namespace sj = vek_python::snarkjs_json;

namespace {

// Turns the parsed JSON of snarkjs into PLONK and fflonk keys and proofs, and exposes these to
// Python with the functions that verify them. The small helpers each read one member and pass
// along where, a text that grows with the path so that an error can name the field. Keys go
// through checked_key, whose constructor call validates them once; proofs are only gathered, and
// their points and evaluations are judged at verification. The readers are added to a snarkjs
// submodule that must already exist on the module when register_plonk runs.
mpz_class scalar(py::handle j, const char *key, const std::string &where) {
    py::object v = sj::member(j, key, where);
    // A JSON number is refused even if its value would do: "5" in quotes is accepted and a bare 5
    // is not.
    if (!py::isinstance<py::str>(v)) sj::malformed(where, std::string("\"") + key + "\" is not a decimal string");
    return vek::groth16::decimal(sj::text(v, where + ": " + key), where + ": " + key);
}

// Reads a JSON integer in [0, max]. max has to fit an int, because the last line casts to one; the
// callers pass 1 << 20 and 62.
int count(py::handle j, const char *key, const std::string &where, long long max) {
    py::object v = sj::member(j, key, where);
    // JSON's true arrives as Python's True, which is an int by inheritance and would otherwise
    // count as 1.
    bool ok = py::isinstance<py::int_>(v) && !py::isinstance<py::bool_>(v);
    // Compared as Python ints, which have no upper bound, so a value such as 10**30 is found too
    // large instead of overflowing a C++ type. The test is skipped for other types, where the cast
    // to int_ would attempt a conversion.
    if (ok) ok = v.cast<py::int_>() >= py::int_(0) && v.cast<py::int_>() <= py::int_(max);
    if (!ok) sj::malformed(where, std::string("\"") + key + "\" is not a count up to " + std::to_string(max));
    return v.cast<int>();
}

// The match is exact, case included. It comes first in the key readers, so a key of another
// protocol is reported as such and not as one with missing fields.
void protocol_is(py::handle j, const char *name, const std::string &where) {
    py::object v = sj::member(j, "protocol", where);
    if (!py::isinstance<py::str>(v) || !v.equal(py::str(name)))
        sj::malformed(where, std::string("\"protocol\" is not \"") + name + "\"");
}

vek::Pairing key_curve(py::handle j, const std::string &where, bool bn254_only) {
    py::object curve = sj::member(j, "curve", where);
    if (!py::isinstance<py::str>(curve)) sj::malformed(where, "\"curve\" is not a name");
    const std::string name = sj::text(curve, where + ": curve");
    // "bn128" passes in either mode. "bls12381" passes only if bn254_only is false: for fflonk the
    // bracket is true at once and the name is refused, while for PLONK it is false and the name
    // goes on to the lookup.
    if (name != "bn128" && (bn254_only || name != "bls12381"))
        sj::malformed(where, std::string("\"curve\" is not ") + (bn254_only ? "\"bn128\"" : "\"bn128\" or \"bls12381\""));
    return vek::groth16::curve(name);
}

// Gives coordinates only. No curve is passed in, so whether the point lies on it is settled later,
// by the key's constructor or during verification.
vek::groth16::Coordinates g1_of(py::handle j, const char *key, const std::string &where) {
    return sj::g1(sj::member(j, key, where), where + ": " + key);
}

// Builds the key from its parts and rewords a failed check so that it starts from where, the file
// or object being read. Both branches leave the function, as malformed does not return.
template <class Key, class Parts>
Key checked_key(const vek::Pairing &P, const Parts &parts, const std::string &where) {
    try {
        return Key(P, parts);
    } catch (const vek::Error &e) {
        // The search with start 0 can match only at the beginning, so this is a prefix test. "vek:
        // verification key: X" loses its 23 leading characters and becomes "X", since where
        // already says what was read; any other message is kept whole.
        const std::string what = e.what(), key = "vek: verification key: ";
        sj::malformed(where, what.rfind(key, 0) == 0 ? what.substr(key.size()) : what);
    }
}

// The key's fields as vek/snarkjs.hpp reads them.
vek::plonk::VerifyingKey plonk_key(py::handle j, const std::string &where) {
    // A key must name its protocol, whereas a proof may leave it out (see optional_protocol).
    protocol_is(j, "plonk", where);
    const vek::Pairing P = key_curve(j, where, false);
    vek::plonk::KeyParts k;
    // count never returns a negative number, so the cast to size_t cannot wrap. The limit is
    // 1048576 public inputs.
    k.n_public = static_cast<std::size_t>(count(j, "nPublic", where, 1 << 20));
    k.power = count(j, "power", where, 62);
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
    // Read through sj::g2 directly, as g1_of handles G1 points only; the path for errors is
    // therefore put together here.
    k.x2 = sj::g2(sj::member(j, "X_2", where), where + ": X_2");
    return checked_key<vek::plonk::VerifyingKey>(P, k, where);
}

// A missing "protocol" is accepted but a wrong one is not: a PLONK proof without the member is
// read, and one that says "fflonk" is refused. A value that is not a dict passes through here and
// is left to the member reads that follow.
void optional_protocol(py::handle j, const char *name, const std::string &where) {
    if (py::isinstance<py::dict>(j) && j.cast<py::dict>().contains("protocol")) protocol_is(j, name, where);
}

vek::plonk::Proof plonk_proof(py::handle j, const std::string &where) {
    optional_protocol(j, "plonk", where);
    vek::plonk::Proof pf;
    pf.a = g1_of(j, "A", where);
    pf.b = g1_of(j, "B", where);
    pf.c = g1_of(j, "C", where);
    pf.z = g1_of(j, "Z", where);
    pf.t1 = g1_of(j, "T1", where);
    pf.t2 = g1_of(j, "T2", where);
    pf.t3 = g1_of(j, "T3", where);
    pf.wxi = g1_of(j, "Wxi", where);
    pf.wxiw = g1_of(j, "Wxiw", where);
    // The evaluations are read as decimal strings and not compared with r here; one outside the
    // range makes plonk_verify answer False.
    pf.eval_a = scalar(j, "eval_a", where);
    pf.eval_b = scalar(j, "eval_b", where);
    pf.eval_c = scalar(j, "eval_c", where);
    pf.eval_s1 = scalar(j, "eval_s1", where);
    pf.eval_s2 = scalar(j, "eval_s2", where);
    pf.eval_zw = scalar(j, "eval_zw", where);
    return pf;
}

vek::fflonk::VerifyingKey fflonk_key(py::handle j, const std::string &where) {
    protocol_is(j, "fflonk", where);
    // true admits "bn128" alone, so a BLS12-381 key is refused before its fields are read.
    const vek::Pairing P = key_curve(j, where, true);
    vek::fflonk::KeyParts k;
    k.n_public = static_cast<std::size_t>(count(j, "nPublic", where, 1 << 20));
    k.power = count(j, "power", where, 62);
    k.k1 = scalar(j, "k1", where);
    k.k2 = scalar(j, "k2", where);
    k.w = scalar(j, "w", where);
    k.w3 = scalar(j, "w3", where);
    k.w4 = scalar(j, "w4", where);
    k.w8 = scalar(j, "w8", where);
    k.wr = scalar(j, "wr", where);
    k.c0 = g1_of(j, "C0", where);
    k.x2 = sj::g2(sj::member(j, "X_2", where), where + ": X_2");
    return checked_key<vek::fflonk::VerifyingKey>(P, k, where);
}

vek::fflonk::Proof fflonk_proof(py::handle j, const std::string &where) {
    optional_protocol(j, "fflonk", where);
    py::object pols = sj::member(j, "polynomials", where);
    py::object evals = sj::member(j, "evaluations", where);
    // The points and evaluations sit one level down, in two nested objects, so each gets its own
    // path: a fault in C1 is reported under "proof: polynomials: C1".
    const std::string pw = where + ": polynomials", ew = where + ": evaluations";
    vek::fflonk::Proof pf;
    pf.c1 = g1_of(pols, "C1", pw);
    pf.c2 = g1_of(pols, "C2", pw);
    pf.w1 = g1_of(pols, "W1", pw);
    pf.w2 = g1_of(pols, "W2", pw);
    // The names table fixes which JSON member lands at which index, so its order has to agree with
    // the order in which the verifier reads pf.evaluations.
    for (int i = 0; i < vek::FFLONK_EVALUATIONS; i++)
        pf.evaluations[i] = scalar(evals, vek::fflonk::evaluation_names[i], ew);
    return pf;
}

// Returns whatever string is there, known protocol or not, so that a caller can choose a reader by
// it.
std::string protocol_of(py::handle j, const std::string &where) {
    py::object v = sj::member(j, "protocol", where);
    if (!py::isinstance<py::str>(v)) sj::malformed(where, "\"protocol\" is not a name");
    return sj::text(v, where + ": protocol");
}

}  // namespace

void register_plonk(py::module_ &m) {
    py::module_ pl = m.def_submodule("plonk", "PLONK keys and proofs of BN254 and BLS12-381 (from vek.snarkjs).");
    // Like the other three classes here it gets guard_new but no builder, so calling it from
    // Python raises TypeError and values come from the readers below.
    auto pk = py::class_<vek::plonk::VerifyingKey>(pl, "VerifyingKey",
        "A PLONK verification key, its points and roots checked once; read by "
        "vek.snarkjs.read_plonk_verifying_key.", py::custom_type_setup(vek_python::guard_new))
        .def_property_readonly("inputs", &vek::plonk::VerifyingKey::inputs, "The number of public inputs.");
    vek_python::refuse_pickling(pk);
    auto pp = py::class_<vek::plonk::Proof>(pl, "Proof",
        "A PLONK proof as received; its points and evaluations are checked when verified.",
        py::custom_type_setup(vek_python::guard_new));
    vek_python::refuse_pickling(pp);
    py::module_ ff = m.def_submodule("fflonk", "fflonk keys and proofs of BN254 (from vek.snarkjs).");
    auto fk = py::class_<vek::fflonk::VerifyingKey>(ff, "VerifyingKey",
        "An fflonk verification key, its points and roots checked once; read by "
        "vek.snarkjs.read_fflonk_verifying_key.", py::custom_type_setup(vek_python::guard_new))
        .def_property_readonly("inputs", &vek::fflonk::VerifyingKey::inputs, "The number of public inputs.");
    vek_python::refuse_pickling(fk);
    auto fp = py::class_<vek::fflonk::Proof>(ff, "Proof",
        "An fflonk proof as received; its points and evaluations are checked when verified.",
        py::custom_type_setup(vek_python::guard_new));
    vek_python::refuse_pickling(fp);

    m.def("plonk_verify", [](const vek::plonk::VerifyingKey &vk, const vek::plonk::Proof &proof,
                             const py::object &inputs) {
            // The inputs become C++ integers while the GIL is held. vk and proof are references
            // into Python objects, which the running call keeps alive after the GIL is released.
            std::vector<mpz_class> x = sj::ints(inputs);
            py::gil_scoped_release unlocked;
            return vek::plonk_verify(vk, proof, x); },
          py::arg("vk"), py::arg("proof"), py::arg("inputs"),
          "Whether the PLONK proof verifies for the public inputs (ints): False as well for a point "
          "that fails its checks, an evaluation or input outside [0, r) or the wrong number of "
          "inputs; releases the GIL.");
    // The argument types keep the two protocols apart: a PLONK key or proof passed here fails
    // pybind11's conversion with TypeError.
    m.def("fflonk_verify", [](const vek::fflonk::VerifyingKey &vk, const vek::fflonk::Proof &proof,
                              const py::object &inputs) {
            std::vector<mpz_class> x = sj::ints(inputs);
            py::gil_scoped_release unlocked;
            return vek::fflonk_verify(vk, proof, x); },
          py::arg("vk"), py::arg("proof"), py::arg("inputs"),
          "As plonk_verify for fflonk; False as well when \"inv\" is not the verifier's inverse.");

    // Fetches the existing submodule, so whatever creates m.snarkjs has to run before this
    // function; without it the attribute lookup raises.
    py::module_ s = m.attr("snarkjs").cast<py::module_>();
    s.doc() = "Readers of snarkjs's files (JSON): Groth16, PLONK and fflonk.";
    // The readers come in pairs. Those taking obj work on parsed contents and label errors
    // "verification key" or "proof"; the read_ ones load the file and label errors with the name
    // derived from its path.
    s.def("read_json", [](const py::object &path) { return sj::load(path); }, py::arg("path"),
          "A file's parsed JSON for the readers of parsed contents: OSError when unreadable, "
          "ValueError when it is not JSON.")
        .def("protocol", [](const py::object &j) { return protocol_of(j, "verification key"); }, py::arg("obj"),
             "The \"protocol\" a key or proof names (\"groth16\", \"plonk\", \"fflonk\"); ValueError "
             "without one.")
        .def("plonk_verifying_key", [](const py::object &j) { return plonk_key(j, "verification key"); },
             py::arg("obj"), "The PLONK key of verification_key.json's parsed contents.")
        .def("plonk_proof", [](const py::object &j) { return plonk_proof(j, "proof"); }, py::arg("obj"),
             "The PLONK proof of proof.json's parsed contents.")
        .def("fflonk_verifying_key", [](const py::object &j) { return fflonk_key(j, "verification key"); },
             py::arg("obj"), "The fflonk key of verification_key.json's parsed contents.")
        .def("fflonk_proof", [](const py::object &j) { return fflonk_proof(j, "proof"); }, py::arg("obj"),
             "The fflonk proof of proof.json's parsed contents.")
        .def("read_plonk_verifying_key",
             [](const py::object &path) { return plonk_key(sj::load(path), sj::name_of(path)); }, py::arg("path"),
             "A PLONK verification_key.json: OSError when unreadable, ValueError (vek.Error) naming the "
             "field when it is not snarkjs's JSON or fails its checks.")
        .def("read_plonk_proof",
             [](const py::object &path) { return plonk_proof(sj::load(path), sj::name_of(path)); }, py::arg("path"),
             "A PLONK proof.json: OSError when unreadable, ValueError when it is not snarkjs's JSON.")
        .def("read_fflonk_verifying_key",
             [](const py::object &path) { return fflonk_key(sj::load(path), sj::name_of(path)); }, py::arg("path"),
             "An fflonk verification_key.json, as read_plonk_verifying_key.")
        .def("read_fflonk_proof",
             [](const py::object &path) { return fflonk_proof(sj::load(path), sj::name_of(path)); }, py::arg("path"),
             "An fflonk proof.json, as read_plonk_proof.");
}
