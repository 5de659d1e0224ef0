// The Python face of Groth16 verification: vek.groth16 (keys and proofs
// from coordinates), vek.groth16_verify, and vek.snarkjs, the readers of
// snarkjs's files through Python's json module.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <vek/vek.hpp>

#include "guard.h"

namespace py = pybind11;

namespace {

using vek::groth16::Coordinates;

// Passes the value through hexadecimal text, so an int of any size survives: 255 becomes "ff" and
// -255 becomes "-ff", which mpz_class reads back in base 16. Hexadecimal also stays clear of
// Python's limit on the digits of decimal conversions. A bool counts as an int here, so True gives
// 1.
mpz_class to_mpz(py::handle v) {
    if (!py::isinstance<py::int_>(v)) throw py::type_error("a coordinate or input is an int");
    std::string hex = py::str(py::module_::import("builtins").attr("format")(v, "x"));
    return mpz_class(hex, 16);
}

// The way back from to_mpz, again in base 16. The GIL must be held, as every step makes Python
// objects.
py::list to_py(const std::vector<mpz_class> &v) {
    py::list out;
    py::object as_int = py::module_::import("builtins").attr("int");
    for (const mpz_class &z : v) out.append(as_int(z.get_str(16), 16));
    return out;
}

std::vector<mpz_class> ints(py::handle seq) {
    // A str is a sequence in Python, so it is refused by name: an empty one would otherwise pass
    // as an empty list of numbers.
    if (!py::isinstance<py::sequence>(seq) || py::isinstance<py::str>(seq))
        throw py::type_error("expected a sequence of ints");
    std::vector<mpz_class> out;
    for (py::handle v : seq) out.push_back(to_mpz(v));
    return out;
}

// [x, y, z] for G1; [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]] for G2, of
// that shape exactly (six ints regrouped would otherwise be read as a point).
Coordinates point(py::handle seq, bool g2) {
    // A G1 point is handed on with whatever count of ints it has; the shape checks below are for
    // G2.
    if (!g2) return ints(seq);
    if (!py::isinstance<py::sequence>(seq) || py::isinstance<py::str>(seq))
        throw py::type_error("a G2 point is a sequence of pairs");
    const char *shape = "vek: a G2 point is [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]]";
    // A value that is no sequence was a TypeError above; a sequence of the wrong shape is a
    // vek.Error. [[1, 2], [3, 4], [1, 0]] passes and is flattened to 1, 2, 3, 4, 1, 0, each c0
    // before its c1.
    if (py::len(seq) != 3) throw vek::Error(shape);
    Coordinates out;
    for (py::handle pair : seq) {
        Coordinates c = ints(pair);
        if (c.size() != 2) throw vek::Error(shape);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// --- snarkjs's JSON, as Python's json module gives it. ---

[[noreturn]] void malformed(const std::string &where, const std::string &what) {
    throw vek::Error("vek: " + where + ": " + what);
}

// The UTF-8 of a str; none for one that has none (a lone surrogate).
std::optional<std::string> utf8(py::handle s) {
    Py_ssize_t n = 0;
    // The pointer belongs to the str object, so the text is copied before returning. On failure
    // Python has set an error, which must be cleared because the caller reports the problem with
    // its own exception.
    const char *p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
    if (!p) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string(p, static_cast<std::size_t>(n));
}

// Tests for the key before indexing, so a missing one is reported with where in the message and
// not as a bare KeyError. A j that is no dict gets the same message.
py::object member(py::handle j, const char *key, const std::string &where) {
    if (!py::isinstance<py::dict>(j) || !j.cast<py::dict>().contains(key))
        malformed(where, std::string("no \"") + key + "\"");
    return j.cast<py::dict>()[key];
}

// Appends to out and does not clear it, which lets g2_json gather three pairs into one flat list.
// A JSON number is refused even when it is whole: only strings are read, so 5 fails where "5"
// passes.
void numbers(Coordinates &out, py::handle j, const std::string &where) {
    if (!py::isinstance<py::list>(j)) malformed(where, "not a list");
    for (py::handle v : j) {
        if (!py::isinstance<py::str>(v)) malformed(where, "not a list of decimal strings");
        std::optional<std::string> text = utf8(v);
        if (!text) malformed(where, "a string that is not text (a lone surrogate)");
        out.push_back(vek::groth16::decimal(*text, where));
    }
}

// Whether j is a list of n strs.
bool strings(py::handle j, std::size_t n) {
    // The list test comes first because len would raise on a value that has no length. The callers
    // use this to settle the shape before numbers converts anything.
    if (!py::isinstance<py::list>(j) || py::len(j) != n) return false;
    for (py::handle v : j)
        if (!py::isinstance<py::str>(v)) return false;
    return true;
}

// [x, y, z] exactly: any other shape is refused here rather than read as
// some point.
Coordinates g1_json(py::handle j, const std::string &where) {
    if (!strings(j, 3)) malformed(where, "not a list of three decimal strings [x, y, z]");
    Coordinates c;
    numbers(c, j, where);
    return c;
}

// [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]] exactly; a flat or regrouped
// list of the same six numbers is refused.
Coordinates g2_json(py::handle j, const std::string &where) {
    bool pairs = py::isinstance<py::list>(j) && py::len(j) == 3;
    // The loop stops at the first bad pair, and does not start when j is not a list of three, so
    // the cast and the index are valid whenever they run.
    for (std::size_t i = 0; pairs && i < 3; i++) pairs = strings(j.cast<py::list>()[i], 2);
    if (!pairs)
        malformed(where, "not a list of three pairs of decimal strings [[x0, x1], [y0, y1], [z0, z1]]");
    Coordinates c;
    for (py::handle v : j) numbers(c, v, where);
    return c;
}

void groth16_protocol(py::handle j, const std::string &where) {
    // A missing "protocol" is accepted; only a different one is refused. A j that is no dict also
    // passes here and is refused by the first call of member that follows.
    if (py::isinstance<py::dict>(j) && j.cast<py::dict>().contains("protocol") &&
        !py::object(j.cast<py::dict>()["protocol"]).equal(py::str("groth16")))
        malformed(where, "\"protocol\" is not \"groth16\"");
}

vek::groth16::VerifyingKey key_json(py::handle j, const std::string &where) {
    groth16_protocol(j, where);
    py::object curve = member(j, "curve", where);
    // A curve that is not a str and one that has no UTF-8 form both end as an empty optional, so a
    // single check covers them.
    std::optional<std::string> curve_name = py::isinstance<py::str>(curve) ? utf8(curve) : std::nullopt;
    if (!curve_name) malformed(where, "\"curve\" is not a name");
    py::object ic = member(j, "IC", where);
    // Refusing an empty list here also keeps the subtraction in the "nPublic" check from going
    // below zero.
    if (!py::isinstance<py::list>(ic) || py::len(ic) == 0)
        malformed(where, "\"IC\" is not a list of points");
    // The cast cannot fail: member has already refused anything but a dict.
    py::dict d = j.cast<py::dict>();
    if (d.contains("nPublic")) {
        py::object n = d["nPublic"];
        // "nPublic" is optional but must agree when present: three points in "IC" need 2. A bool
        // is excluded by name because Python holds True equal to 1, so it would pass for a key
        // with two points.
        if (!py::isinstance<py::int_>(n) || py::isinstance<py::bool_>(n) ||
            !n.equal(py::int_(py::len(ic) - 1)))
            malformed(where, "\"nPublic\" is not the number of points of \"IC\" less one");
    }
    std::vector<Coordinates> points;
    std::size_t i = 0;
    // The index goes into the message, so a bad third point is reported at IC[2].
    for (py::handle p : ic) points.push_back(g1_json(p, where + ": IC[" + std::to_string(i++) + "]"));
    const vek::Pairing P = vek::groth16::curve(*curve_name);
    // One statement for each point fixes the order of the checks: when several are malformed, the
    // first in this order is the one reported.
    Coordinates alpha = g1_json(member(j, "vk_alpha_1", where), where + ": vk_alpha_1");
    Coordinates beta = g2_json(member(j, "vk_beta_2", where), where + ": vk_beta_2");
    Coordinates gamma = g2_json(member(j, "vk_gamma_2", where), where + ": vk_gamma_2");
    Coordinates delta = g2_json(member(j, "vk_delta_2", where), where + ": vk_delta_2");
    try {
        return vek::groth16::VerifyingKey(P, alpha, beta, gamma, delta, points);
    } catch (const vek::Error &e) {
        // "vek: verifying key: delta: ..." as "vek: <where>: delta: ..."
        const std::string what = e.what(), key = "vek: verifying key: ";
        malformed(where, what.rfind(key, 0) == 0 ? what.substr(key.size()) : what);
    }
}

vek::groth16::Proof proof_json(py::handle j, const std::string &where) {
    groth16_protocol(j, where);
    // The braces evaluate their items from left to right, so a malformed pi_a is reported before
    // pi_b and pi_c. Only the shape and the numbers are read here; the points themselves are
    // checked when the proof is verified.
    return vek::groth16::Proof{g1_json(member(j, "pi_a", where), where + ": pi_a"),
                               g2_json(member(j, "pi_b", where), where + ": pi_b"),
                               g1_json(member(j, "pi_c", where), where + ": pi_c")};
}

// An empty list is accepted and gives no inputs. Whether the count suits a key is not known here,
// and groth16_verify answers False when it does not.
std::vector<mpz_class> public_json(py::handle j, const std::string &where) {
    std::vector<mpz_class> out;
    numbers(out, j, where);
    return out;
}

// The path as text for messages, whatever its characters (a path from
// undecodable bytes holds lone surrogates).
std::string name_of(const py::object &path) {
    return py::str(path).attr("encode")("utf-8", "backslashreplace").cast<std::string>();
}

// The parsed file; OSError when it cannot be read (IsADirectoryError for a
// directory), ValueError when it is not JSON (as Python's json module
// raises them), and vek.Error, a ValueError too, when it nests deeper than
// the interpreter's recursion limit: the json module's RecursionError says
// nothing of the file.
py::object load(const py::object &path) {
    // Reading stays outside the try block, so the errors of the file system reach the caller
    // unchanged. json.loads takes the raw bytes and works out the Unicode encoding itself.
    py::object bytes = py::module_::import("pathlib").attr("Path")(path).attr("read_bytes")();
    try {
        return py::module_::import("json").attr("loads")(bytes);
    } catch (py::error_already_set &e) {
        // Only RecursionError falls through to malformed below; every other Python error is raised
        // again as it was.
        if (!e.matches(PyExc_RecursionError)) throw;
    }
    malformed(name_of(path), "nested too deeply to be snarkjs's JSON");
}

}  // namespace

void register_groth16(py::module_ &m) {
    py::module_ g = m.def_submodule("groth16", "Groth16 keys and proofs of BN254 and BLS12-381.");
    auto key_class = py::class_<vek::groth16::VerifyingKey>(g, "VerifyingKey",
        "A verifying key, its points checked once (canonical, on the curve, in the subgroup).",
        py::custom_type_setup(vek_python::guard_new))
        .def(py::init([](const std::string &curve, const py::object &alpha, const py::object &beta,
                         const py::object &gamma, const py::object &delta, const py::object &ic) {
                 // The points of ic are read before the others and without a check of ic's own
                 // type: any iterable of points will do, and a value that cannot be iterated
                 // raises Python's TypeError.
                 std::vector<Coordinates> points;
                 for (py::handle p : ic) points.push_back(point(p, false));
                 return vek::groth16::VerifyingKey(vek::groth16::curve(curve), point(alpha, false),
                                                   point(beta, true), point(gamma, true),
                                                   point(delta, true), points);
             }),
             py::arg("curve"), py::arg("alpha"), py::arg("beta"), py::arg("gamma"), py::arg("delta"),
             py::arg("ic"),
             "curve: \"bn254\" or \"bls12_381\" (also \"bn128\", \"bls12381\"); alpha and ic's points "
             "[x, y, z] in G1, beta, gamma, delta [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]] in G2, "
             "z = 1 and O as (0, 1, 0); vek.Error names a point that fails its checks.")
        .def_property_readonly("inputs", &vek::groth16::VerifyingKey::inputs,
                               "The number of public inputs.");
    vek_python::construct_in_new(key_class);
    vek_python::refuse_pickling(key_class);
    auto proof_class = py::class_<vek::groth16::Proof>(g, "Proof",
        "A proof as received; its points are checked when verified.", py::custom_type_setup(vek_python::guard_new))
        .def(py::init([](const py::object &a, const py::object &b, const py::object &c) {
                 // Only converts the coordinates. A point off the curve still makes a Proof, and
                 // groth16_verify then answers False for it.
                 return vek::groth16::Proof{point(a, false), point(b, true), point(c, false)};
             }),
             py::arg("a"), py::arg("b"), py::arg("c"),
             "a and c [x, y, z] in G1, b [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]] in G2.");
    vek_python::construct_in_new(proof_class);
    vek_python::refuse_pickling(proof_class);

    m.def("groth16_verify", [](const vek::groth16::VerifyingKey &vk, const vek::groth16::Proof &proof,
                               const py::object &inputs) {
            // The ints must be converted while the GIL is held, so an input that is no int is a
            // TypeError and not a False. vk and proof are used by reference after the release, and
            // the call's own arguments keep their Python objects alive until it returns.
            std::vector<mpz_class> x = ints(inputs);
            py::gil_scoped_release unlocked;
            return vek::groth16_verify(vk, proof, x); },
          py::arg("vk"), py::arg("proof"), py::arg("inputs"),
          "Whether the proof verifies for the public inputs (ints): False as well for a point of the "
          "proof that fails its checks, an input outside [0, r) or the wrong number of inputs; "
          "releases the GIL.");

    py::module_ s = m.def_submodule("snarkjs", "Readers of snarkjs's Groth16 files (JSON).");
    // Each reader comes in two forms over the same parser: this one takes parsed JSON and uses a
    // fixed label in its messages, while the read_ form loads the file first and uses its path as
    // the label.
    s.def("verifying_key", [](const py::object &j) { return key_json(j, "verification key"); },
          py::arg("obj"), "The key of verification_key.json's parsed contents.")
        .def("proof", [](const py::object &j) { return proof_json(j, "proof"); }, py::arg("obj"),
             "The proof of proof.json's parsed contents.")
        .def("public_inputs", [](const py::object &j) { return to_py(public_json(j, "public inputs")); },
             py::arg("obj"), "The ints of public.json's parsed contents.")
        .def("read_verifying_key", [](const py::object &path) { return key_json(load(path), name_of(path)); },
             py::arg("path"),
             "verification_key.json: OSError when unreadable, ValueError (vek.Error) when it is not "
             "snarkjs's JSON or a point fails its checks.")
        .def("read_proof", [](const py::object &path) { return proof_json(load(path), name_of(path)); },
             py::arg("path"), "proof.json: OSError when unreadable, ValueError when it is not snarkjs's JSON.")
        .def("read_public", [](const py::object &path) { return to_py(public_json(load(path), name_of(path))); },
             py::arg("path"), "public.json as ints: OSError when unreadable, ValueError when malformed.");
}
