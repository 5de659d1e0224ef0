// The compiled part of the Python package `vek`, the extension vek._vek
// (vek/__init__.py names its contents vek.*), over the C++ value layer.
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <vek/vek.hpp>

#include "bytes_arg.h"
#include "guard.h"

namespace py = pybind11;
using vek_python::guard_base_new;
using vek_python::guard_new;
using vek_python::refuse_pickling;
using vek_python::restore_through_new;

namespace {

// Python ints of any size to and from GMP integers, through hexadecimal.
mpz_class to_mpz(const py::int_ &v) {
    // Python's format with "x" gives plain hexadecimal digits with no 0x prefix and a leading
    // minus for a negative value, which is the form GMP's base-16 constructor reads: 255 becomes
    // "ff" and -255 becomes "-ff". A power-of-two base also stays clear of the digit limit that
    // CPython puts on long decimal conversions.
    std::string hex = py::str(py::module_::import("builtins").attr("format")(v, "x"));
    return mpz_class(hex, 16);
}

// The inverse of to_mpz, through the same signed hexadecimal text: -255 leaves GMP as "-ff" and
// int("-ff", 16) reads it back. It creates Python objects, so it must run with the GIL held, as
// must to_mpz.
py::int_ to_py(const mpz_class &z) {
    return py::int_(py::module_::import("builtins").attr("int")(z.get_str(16), 16));
}

// The length is passed explicitly, so zero bytes inside an encoding survive; a constructor from a
// C string would stop at the first one. The Python object gets its own copy, independent of b's
// lifetime.
py::bytes to_py(const vek::Bytes &b) {
    return py::bytes(reinterpret_cast<const char *>(b.data()), b.size());
}

// A bytes-like argument (bytes_arg.h); name is the argument's, for the
// messages.
vek::Bytes from_py(const py::object &b, const char *name = "data") { return vek_python::bytes_arg(b, name); }

// Whatever operator<< prints for the value; the __repr__ methods of elements, points and the
// pairing values use it.
template <class T>
std::string text(const T &v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// Unwraps the result of a decoder or raises ValueError with the reason it gave. what completes the
// sentence "cannot decode ...", so callers pass a group name such as "G1" or a phrase such as "a
// point". Without the test, *d.value would be read when there is no value.
template <class T>
T decoded(vek::Decoded<T> d, const char *what) {
    if (!d) throw py::value_error(std::string("cannot decode ") + what + ": " + vek::vek_decode_reason(d.reason));
    return *d.value;
}

// Hashes of values: their canonical bytes.
template <class T>
py::int_ hash_of(const T &v) {
    // Values that compare equal must hash equally, which holds as long as equal values have the
    // same bytes. Python salts the hash of bytes per process by default, so the result must not be
    // stored or compared between runs.
    return py::hash(to_py(v.to_bytes()));
}

// A scalar argument: a Python int or a prime-field element.
mpz_class scalar(const py::object &n) {
    // No range check or reduction happens here: a negative int or one above the group order goes
    // on unchanged to the multiplication or power that asked for it. A Python bool counts as an
    // int, so True is 1; a float or a str ends in the TypeError below.
    if (py::isinstance<vek::Element>(n)) return n.cast<const vek::Element &>().to_mpz();
    if (py::isinstance<py::int_>(n)) return to_mpz(n.cast<py::int_>());
    throw py::type_error("a scalar is an int or an element of a prime field");
}

// Keeps the order, so out[i] still belongs to points[i], and leaves a difference in length to the
// callee. It reads Python objects, so the multi_mul methods call it before they release the GIL.
// One bad entry raises TypeError for the whole list.
std::vector<mpz_class> scalar_list(const std::vector<py::object> &v) {
    std::vector<mpz_class> out;
    for (const auto &n : v) out.push_back(scalar(n));
    return out;
}

// Turns the two option strings into the C++ enums by exact, case-sensitive match, and raises
// ValueError for any other text. Callers that need one half pass a valid filler for the other: key
// operations pass "pop" as scheme, and scheme_of further down passes "min_pk" as variant.
vek::bls::Options options(const std::string &variant, const std::string &scheme) {
    vek::bls::Options o;
    if (variant == "min_pk") o.variant = vek::BLS_MIN_PK;
    else if (variant == "min_sig") o.variant = vek::BLS_MIN_SIG;
    else throw py::value_error("variant is \"min_pk\" or \"min_sig\"");
    if (scheme == "basic") o.scheme = vek::BLS_BASIC;
    else if (scheme == "aug") o.scheme = vek::BLS_AUG;
    else if (scheme == "pop") o.scheme = vek::BLS_POP;
    else throw py::value_error("scheme is \"basic\", \"aug\" or \"pop\"");
    return o;
}

// The byte strings of a Python list, for keys and signatures; name is the argument's name as the
// caller wrote it, for the messages. The conversion is done up front so that the verifiers can
// then work without the GIL.
std::vector<vek::Bytes> byte_list(const py::handle &v, const char *name) {
    return vek_python::bytes_list_arg(v, name);
}

// Like byte_list but giving std::string, the type in which the BLS layer takes messages.
std::vector<std::string> str_list(const py::handle &v, const char *name) {
    return vek_python::text_list_arg(v, name);
}

// A single message or separation tag as std::string. The string serves as a byte container, not as
// decoded text.
std::string text_of(const py::handle &v, const char *name) { return vek_python::text_arg(v, name); }

// How a pairing was made, so that its values can be pickled. A Python
// program sees one handle per setup for its whole run (as the C++ layer
// shares one record per setup), so values of two calls compare and mix.
struct PairingHandle {
    // The C++ pairing itself. P.name() is its display name, such as "BLS12-381", which the
    // mismatch messages use.
    vek::Pairing P;
    // The setup's key, "bls12_381", "bn254" or "supersingular", which make_pairing takes and
    // pickles store. It is not the display name that P.name() returns, so the two must not be
    // swapped: state_handle refuses "BLS12-381".
    std::string name;
    // The sizes asked of the supersingular constructor, kept so that a pickle can ask for the same
    // setup again. The static constructors of the two named curves pass 0 and 0.
    int qbits = 0, rbits = 0;
};
using Handle = std::shared_ptr<PairingHandle>;

// The handles, and which handle a Zr field belongs to. Never released: the
// pairings live until the process ends (their records' own statics may be
// gone by the time a static map would be destroyed).
std::map<std::string, Handle> &handles() {
    static auto *all = new std::map<std::string, Handle>;
    return *all;
}
// Finds the pairing of a scalar by the address of its field record. An Element carries no handle,
// unlike PyG1 and its siblings, so this lookup is how its pickling code learns that it is a Zr
// value of a known pairing.
std::map<const vek::field *, Handle> &by_scalars() {
    static auto *all = new std::map<const vek::field *, Handle>;
    return *all;
}

// Returns the handle for a setup, building the pairing on the first request. The key joins the
// three arguments, for example "supersingular:512:160", so a repeated request gets the same
// pointer. The same-pairing checks compare those pointers, so without this lookup two calls of
// Pairing.bls12_381() would give points that refuse to be added. Any name other than the two
// curves selects the supersingular setup, so a name from outside has to be checked first, as
// state_handle does. The maps have no lock of their own; callers hold the GIL.
Handle make_pairing(const std::string &name, int qbits, int rbits) {
    const std::string key = name + ":" + std::to_string(qbits) + ":" + std::to_string(rbits);
    auto it = handles().find(key);
    if (it != handles().end()) return it->second;
    vek::Pairing P = name == "bls12_381" ? vek::Pairing::bls12_381()
                     : name == "bn254"   ? vek::Pairing::bn254()
                                         : vek::Pairing::supersingular(qbits, rbits);
    // Recorded after construction has succeeded: if the pairing's constructor throws, neither map
    // is touched and a later call tries again.
    auto h = std::make_shared<PairingHandle>(PairingHandle{P, name, qbits, rbits});
    handles()[key] = h;
    // The second index must be filled together with the first, or scalars of this pairing would
    // pickle as plain prime-field elements and come back without their link to the pairing.
    by_scalars()[h->P.raw()->Zr] = h;
    return h;
}

// Pairing values carry their handle so that pickling knows the pairing.
struct PyG1 { vek::G1 v; Handle h; };
struct PyG2 { vek::G2 v; Handle h; };
struct PyGT { vek::GT v; Handle h; };
// A type of its own rather than a PyGT, because the final exponentiation is still to come. Keeping
// them apart stops an unfinished value from being compared or multiplied with elements of GT;
// final_exp is the step from one to the other.
struct PyMiller { vek::MillerValue v; Handle h; };

// A group of a pairing, as the class-like object P.G1, P.G2, P.GT or P.Zr.
struct Group {
    // Shares ownership of the setup, so a Group stays usable after the Pairing object it came from
    // is dropped.
    Handle h;
    // One of "G1", "G2", "GT" or "Zr", set by the four properties of Pairing. The methods of Group
    // branch on this text, and some treat whatever is not one of the first three as Zr, so a new
    // kind of group would need a look at each of them.
    std::string which;
};

// Guards the operators on two values. It compares handle pointers, not curve parameters, which
// works because make_pairing gives one handle per setup. It is a template over two types so that a
// G1 point can be checked against a G2 point as well as against another G1 point.
template <class W, class T>
void check_same_pairing(const W &a, const T &b) {
    if (a.h != b.h)
        throw vek::Error("vek: the operands belong to different pairings (" + a.h->P.name() + " and " +
                         b.h->P.name() + ")");
}

// Elements of a prime field from a Python int or decimal or 0x text,
// refusing values outside [0, p); or an element of the field as it is.
vek::Element checked_in(const vek::Field &k, const py::object &v) {
    // An Element skips the range check, being reduced already, and is passed on unchanged. The int
    // and str branches go through checked, which refuses what the field's call operator would
    // reduce: in the field of 7 elements, F(8) is 1 while F.checked(8) raises ValueError.
    if (py::isinstance<vek::Element>(v)) return v.cast<vek::Element>();
    if (py::isinstance<py::int_>(v)) return k.checked(to_mpz(v.cast<py::int_>()));
    if (py::isinstance<py::str>(v)) return k.checked(v.cast<std::string>());
    throw py::type_error("a coordinate or scalar is an int, a str or a field element");
}

// A coordinate of G2: an element of its field, or the pair (c0, c1) of
// c0 + c1*u.
vek::Element g2_coordinate(const vek::Pairing &P, const py::object &v) {
    // When G2's coordinate field is itself a prime field there is no pair to build, so the degree
    // test comes first and a plain int or str is enough. In an extension, a ready Element takes
    // the same shortcut.
    vek::Field k = P.g2_field();
    if (k.degree() == 1 || py::isinstance<vek::Element>(v)) return checked_in(k, v);
    // A str is a sequence to Python, so without its own test the text "12" would pass as the pair
    // ("1", "2"). A pair of any length other than two is refused before it is indexed.
    if (!py::isinstance<py::sequence>(v) || py::isinstance<py::str>(v) || py::len(v) != 2)
        throw py::type_error("a coordinate of G2 is a pair (c0, c1) or an element of F_p^2");
    py::sequence pair = v.cast<py::sequence>();
    vek::Field fp = P.g1_field();
    // The constant coefficient comes first, then the one of u, and both must lie in [0, p). This
    // order is the interface's; formats that put c1 first have to be swapped by the caller.
    return k.from_coefficients({checked_in(fp, pair[0]), checked_in(fp, pair[1])});
}

// The other pairing named, for mismatch messages.
template <class W>
void check_of(const Handle &h, const W &a, const char *what) {
    // Like check_same_pairing, but for a method called on a pairing or a group: what names that
    // method, so the message reads "pair takes points of the BLS12-381 pairing, not of the BN254
    // pairing".
    if (a.h != h)
        throw vek::Error(std::string("vek: ") + what + " takes points of the " + h->P.name() +
                         " pairing, not of the " + a.h->P.name() + " pairing");
}

// What a pickled pairing value keeps: the setup and the standard bytes.
template <class W>
py::tuple pairing_state(const W &w) {
    // Four fields, which state_handle and the __setstate__ lambdas read by position: name, qbits,
    // rbits, bytes. A G1 point of BLS12-381 gives ("bls12_381", 0, 0, its bytes). Changing the
    // order or the number makes existing pickles unreadable.
    return py::make_tuple(w.h->name, w.h->qbits, w.h->rbits, to_py(w.v.to_bytes()));
}

// Finds or builds the pairing of a pickled value, so unpickling works in a process that has not
// made that pairing yet. The name is compared with the three known ones because make_pairing would
// take an unknown one for a supersingular setup. The bytes in t[3] are left to the caller, which
// knows which group's decoder they need.
Handle state_handle(const py::tuple &t) {
    if (t.size() != 4) throw py::value_error("vek: not a pickled pairing value");
    const auto name = t[0].cast<std::string>();
    if (name != "bls12_381" && name != "bn254" && name != "supersingular")
        throw py::value_error("vek: not a pickled pairing value");
    return make_pairing(name, t[1].cast<int>(), t[2].cast<int>());
}

// The standard encoding of an element of g.
py::object group_from_bytes(const Group &g, const py::handle &b) {
    // Shared by P.G1(bytes) and P.G1.from_bytes(bytes) and their siblings. The group's name picks
    // the decoder, and a failure surfaces as ValueError through decoded. The points and GT values
    // are wrapped with the group's handle; a scalar is returned as a bare Element, which has no
    // place for one.
    vek::Bytes bytes = vek_python::bytes_arg(b, "data");
    const vek::Pairing &P = g.h->P;
    if (g.which == "G1") return py::cast(PyG1{decoded(P.decode_g1(bytes), "G1"), g.h});
    if (g.which == "G2") return py::cast(PyG2{decoded(P.decode_g2(bytes), "G2"), g.h});
    if (g.which == "GT") return py::cast(PyGT{decoded(P.decode_gt(bytes), "GT"), g.h});
    return py::cast(decoded(P.decode_zr(bytes), "Zr"));
}

// A Miller value from bytes; its decoder's NOT_IN_SUBGROUP means zero.
vek::MillerValue miller_from(const Handle &h, const py::object &b) {
    // The reason is looked at before decoded gets the value, because the general text for
    // NOT_IN_SUBGROUP would mislead here: a Miller value is not expected to lie in the subgroup
    // yet, and zero is what the code stands for. Other reasons keep their usual message.
    vek::Decoded<vek::MillerValue> d = h->P.decode_miller(from_py(b));
    if (d.reason == vek::VEK_DECODE_NOT_IN_SUBGROUP) throw py::value_error("cannot decode a Miller value: zero");
    return decoded(std::move(d), "a Miller value");
}

}  // namespace

// vek.groth16, vek.groth16_verify and vek.snarkjs (groth16_python.cpp).
void register_groth16(py::module_ &m);
// The submodule vek.kzg (kzg_python.cpp).
void register_kzg(py::module_ &m);
// The submodules vek.ecdsa and vek.schnorr (ecdsa_python.cpp).
void register_ecdsa(py::module_ &m);
// The submodule vek.evm (evm_python.cpp).
void register_evm(py::module_ &m);
// vek.plonk, vek.fflonk and their verifiers and readers (plonk_python.cpp).
void register_plonk(py::module_ &m);

// Builds the module in an order that matters. The module's name is replaced first, since pybind11
// copies it into each class as it is created; then come the exception type and the first
// submodules, then the class objects with their methods, then bls, and last the Groth16 and PLONK
// parts. The original name is put back at the end. Classes defined here either support pickling,
// through py::pickle and restore_through_new, or are handed to refuse_pickling; a new class should
// get one of the two.
PYBIND11_MODULE(_vek, m) {
    // Built under the package's name, so that classes, submodules, messages
    // and pickles say vek.G1 and vek.bls, as they did before the package.
    py::object own_name = m.attr("__name__");
    m.attr("__name__") = "vek";
    m.doc() = "Pairing-based cryptography: prime fields, extensions, curves, BLS12-381, BN254, "
              "RFC 9380 hashing and BLS signatures.";
    // Programming errors of the layer are ValueErrors of their own type.
    py::register_exception<vek::Error>(m, "Error", PyExc_ValueError);
    guard_base_new();
    register_kzg(m);
    register_ecdsa(m);
    register_evm(m);

    // Every class is named before any method, so that signatures name
    // Python types (vek.Element, not vek::Element).
    auto element_class = py::class_<vek::Element>(m, "Element", "An element of a Field (also the scalars Zr of a pairing).",
                                                  py::custom_type_setup(guard_new));
    auto point_class = py::class_<vek::Point>(m, "Point", "A point of a Curve.", py::custom_type_setup(guard_new));
    auto field_class = py::class_<vek::Field>(m, "Field", "A finite field: F_p or an extension.",
                                              py::custom_type_setup(guard_new))
        .def_static("prime", [](const py::int_ &p, const std::string &impl) {
            return vek::Field::prime(to_mpz(p), impl); }, py::arg("p"), py::arg("impl") = "",
            "F_p for a prime p; impl picks an implementation (\"mont\", \"naive\", \"fast\", \"faster\", \"tiny\").")
        .def_static("fi", &vek::Field::fi, py::arg("base"), "base(i), i^2 = -1.")
        .def_static("quadratic", &vek::Field::quadratic, py::arg("base"), py::arg("nqr"),
                    "base(sqrt(nqr)) for a non-square nqr.")
        .def_static("cubic", &vek::Field::cubic, py::arg("base"), py::arg("xi"),
                    "base[v]/(v^3 - xi) for a non-cube xi.")
        .def("__call__", [](const vek::Field &F, const py::int_ &v) { return F(to_mpz(v)); },
             "The element an integer stands for, reduced mod p.")
        .def("__call__", [](const vek::Field &F, const std::string &v) { return F(v); },
             "The element of decimal or 0x-hexadecimal text, reduced mod p.")
        .def("checked", [](const vek::Field &F, const py::object &v) { return checked_in(F, v); },
             py::arg("v"), "The element of an int or text in [0, p); ValueError otherwise.")
        .def("gen", &vek::Field::gen, "The element an extension adjoins: i, sqrt(nqr) or v.")
        .def("from_coefficients", &vek::Field::from_coefficients, py::arg("coefficients"),
             "a0 + a1*g + ... for elements a_i of the field below, g = gen().")
        .def("zero", &vek::Field::zero, "The field's zero.")
        .def("one", &vek::Field::one, "The field's one.")
        .def("random", [](const vek::Field &F) { return F.random(); },
             "A uniform element from the operating system's entropy.")
        .def("from_bytes", [](const vek::Field &F, const py::object &b) {
            // This decoder returns an optional without a reason, unlike those that go through
            // decoded, so the message has to name both possible causes.
            auto e = F.from_bytes(from_py(b));
            if (!e) throw py::value_error("cannot decode a field element: not canonical or wrong length");
            return *e; }, py::arg("b"),
            "The element of its canonical bytes (big-endian, the coefficients of an extension in order); "
            "ValueError for a wrong length or a value not below p. b is any bytes-like object.")
        .def_property_readonly("order", [](const vek::Field &F) { return to_py(F.order()); },
                               "The number of elements (p for F_p).")
        .def("__eq__", [](const vek::Field &a, const vek::Field &b) { return a == b; }, py::is_operator())
        .def("__hash__", [](const vek::Field &F) { return std::hash<const void *>()(F.raw()); });
    // A Field hashes by the address of its C++ record, which means nothing in another process.
    // Prime-field elements that are pickled therefore store the order and rebuild the field from
    // it.
    refuse_pickling(field_class);

    // An int operand is first taken into the element's own field, reduced, and then the field
    // operation runs. The reflected forms keep the operand order, which matters for - and /: in
    // the field of 7 elements, 10 - F(5) is 3 - 5 = 5, while F(5) - 10 is 5 - 3 = 2.
    // py::is_operator makes an unsupported operand yield NotImplemented, so Python can try the
    // other side before it raises TypeError.
    element_class
        .def(py::self + py::self).def(py::self - py::self).def(py::self * py::self)
        .def(py::self / py::self).def(-py::self)
        .def("__add__", [](const vek::Element &a, const py::int_ &b) { return a + a.field()(to_mpz(b)); }, py::is_operator())
        .def("__radd__", [](const vek::Element &a, const py::int_ &b) { return a.field()(to_mpz(b)) + a; }, py::is_operator())
        .def("__sub__", [](const vek::Element &a, const py::int_ &b) { return a - a.field()(to_mpz(b)); }, py::is_operator())
        .def("__rsub__", [](const vek::Element &a, const py::int_ &b) { return a.field()(to_mpz(b)) - a; }, py::is_operator())
        .def("__mul__", [](const vek::Element &a, const py::int_ &b) { return a * a.field()(to_mpz(b)); }, py::is_operator())
        .def("__rmul__", [](const vek::Element &a, const py::int_ &b) { return a.field()(to_mpz(b)) * a; }, py::is_operator())
        .def("__truediv__", [](const vek::Element &a, const py::int_ &b) { return a / a.field()(to_mpz(b)); }, py::is_operator())
        .def("__rtruediv__", [](const vek::Element &a, const py::int_ &b) { return a.field()(to_mpz(b)) / a; }, py::is_operator())
        .def("__eq__", [](const vek::Element &a, const vek::Element &b) {
            // The fields are compared first, so elements of different fields are simply unequal
            // and the value comparison runs on elements of one field. An int is not converted
            // here, unlike in the arithmetic: F(5) == 5 is False, and F(5) == F(5) is the way to
            // ask.
            return a.field() == b.field() && a == b; }, py::is_operator())
        .def("__pow__", [](const vek::Element &a, const py::object &n) { return a.pow(scalar(n)); })
        .def("__int__", [](const vek::Element &a) {
            // An extension element has several coefficients and no single integer, so it is
            // refused before to_mpz is reached.
            if (a.field().degree() != 1) throw py::type_error("int() needs an element of a prime field");
            return to_py(a.to_mpz()); })
        .def("__bytes__", [](const vek::Element &a) { return to_py(a.to_bytes()); })
        .def("__hash__", [](const vek::Element &a) { return hash_of(a); })
        .def("__repr__", [](const vek::Element &a) { return text(a); })
        .def(py::pickle(
            [](const vek::Element &a) -> py::tuple {
                // Pickling has two forms, told apart by length. A scalar of a known pairing
                // becomes the same four fields as the pairing values, so that it returns to that
                // pairing's own Zr. Another prime-field element becomes two ints: F(5) in the
                // field of 7 elements gives (7, 5).
                auto it = by_scalars().find(a.raw_field());
                if (it != by_scalars().end())
                    return py::make_tuple(it->second->name, it->second->qbits, it->second->rbits,
                                          to_py(a.to_bytes()));
                // An extension is defined by its base field and the element it adjoins, and
                // neither fits in the two-int form, so its elements are refused.
                if (a.field().degree() != 1)
                    throw py::type_error("only prime-field elements and pairing values pickle");
                // The implementation chosen by Field.prime's impl is not part of this state;
                // unpickling builds the field with the default one.
                return py::make_tuple(to_py(a.field().order()), to_py(a.to_mpz()));
            },
            [](const py::tuple &t) {
                // Two entries are the order and the value. Any other length goes to state_handle,
                // which accepts exactly four and raises ValueError for the rest.
                if (t.size() == 2) return vek::Field::prime(to_mpz(t[0]))(to_mpz(t[1]));
                return decoded(state_handle(t)->P.decode_zr(from_py(t[3])), "Zr");
            }))
        .def("inverse", &vek::Element::inverse, "1/self; vek.Error for zero.")
        .def("sqrt", [](const vek::Element &a) -> py::object {
            // A non-square is an ordinary answer, not an error, so the empty optional becomes
            // None. Callers have to test for None, since a root may itself be the field's zero.
            auto r = a.sqrt();
            return r ? py::cast(*r) : py::none(); }, "A square root, or None.")
        .def("is_square", &vek::Element::is_square, "Whether self has a square root in its field.")
        .def("coefficients", &vek::Element::coefficients,
             "The coefficients over the field below an extension ([self] over a prime field).")
        .def_property_readonly("field", &vek::Element::field, "The Field the element belongs to.");
    restore_through_new(element_class);

    auto curve_class = py::class_<vek::Curve>(m, "Curve", "An elliptic curve group of prime order.",
                                              py::custom_type_setup(guard_new))
        .def_static("p256", &vek::Curve::p256)
        .def_static("secp256k1", &vek::Curve::secp256k1)
        .def_static("short_weierstrass", [](const vek::Element &a, const vek::Element &b, const py::int_ &order,
                                            const py::int_ &cofactor) {
            // The field is taken from the coefficients, so a and b should be elements of one
            // field. The order is that of the subgroup and the cofactor is the number by which the
            // whole curve group exceeds it: a curve with 4*q points used in its subgroup of order
            // q takes order q and cofactor 4.
            return vek::Curve::short_weierstrass(a, b, to_mpz(order), to_mpz(cofactor)); },
            py::arg("a"), py::arg("b"), py::arg("order"), py::arg("cofactor") = 1,
            "y^2 = x^3 + a*x + b over the field of a, as its subgroup of the given order.")
        .def("generator", &vek::Curve::generator, "The curve's standard generator.")
        .def("infinity", &vek::Curve::infinity, "The point at infinity O.")
        .def("point", &vek::Curve::point, py::arg("x"), py::arg("y"),
             "The point (x, y) from field elements; vek.Error unless it lies on the curve and in the group.")
        .def("random", [](const vek::Curve &C) { return C.random(); },
             "A uniform point of the group, from the operating system's entropy.")
        .def("from_bytes", [](const vek::Curve &C, const py::object &b) {
            return decoded(C.decode(from_py(b)), "a point"); }, "SEC1 bytes to a point.")
        .def("hash", [](const vek::Curve &C, const py::object &msg, const py::object &dst) {
            // Both arguments pass through text_of, so a wrong type is reported under the name msg
            // or dst. The tag separates uses: the same message under two tags gives unrelated
            // points.
            return C.hash(text_of(msg, "msg"), text_of(dst, "dst")); }, py::arg("msg"), py::arg("dst"),
            "RFC 9380 hash_to_curve (the _RO_ suite).")
        .def_property_readonly("order", [](const vek::Curve &C) { return to_py(C.order()); },
                               "The group's prime order.")
        .def_property_readonly("field", &vek::Curve::coordinate_field, "The Field of the coordinates.");
    refuse_pickling(curve_class);

    // Multiplication takes any object and leaves the type check to scalar, so n * P and P * n
    // accept the same ints and prime-field elements. bytes(P) and the hash both use the compressed
    // form, which keeps the hash in step with to_bytes() and its default.
    point_class
        .def(py::self + py::self).def(py::self - py::self).def(-py::self)
        .def("__mul__", [](const vek::Point &p, const py::object &n) { return p * scalar(n); })
        .def("__rmul__", [](const vek::Point &p, const py::object &n) { return p * scalar(n); })
        .def("__eq__", [](const vek::Point &a, const vek::Point &b) { return a == b; }, py::is_operator())
        .def("__bytes__", [](const vek::Point &p) { return to_py(p.to_bytes(true)); })
        .def("to_bytes", [](const vek::Point &p, bool c) { return to_py(p.to_bytes(c)); },
             py::arg("compressed") = true, "SEC1 bytes: compressed (0x02/0x03 || x) or uncompressed (0x04 || x || y); 0x00 for O.")
        .def("__hash__", [](const vek::Point &p) { return py::hash(to_py(p.to_bytes(true))); })
        .def("__repr__", [](const vek::Point &p) { return text(p); })
        .def_static("multi_mul", [](const std::vector<vek::Point> &points, const std::vector<py::object> &scalars,
                                    int threads) {
            // The scalars are Python objects and must become GMP integers while the GIL is held;
            // the points are already C++ values in the vector that pybind11 filled. The result is
            // a C++ value too: it turns into a Python object after unlocked is destroyed and the
            // GIL is held again.
            std::vector<mpz_class> n = scalar_list(scalars);
            py::gil_scoped_release unlocked;
            return vek::Point::multi_mul(points, n, threads); },
            py::arg("points"), py::arg("scalars"), py::arg("threads") = 1,
            "The sum of scalars[i] * points[i] (Pippenger's buckets); releases the GIL.")
        .def("is_infinity", &vek::Point::is_infinity, "Whether the point is O.")
        .def_property_readonly("x", &vek::Point::x, "The affine x coordinate; vek.Error for O.")
        .def_property_readonly("y", &vek::Point::y, "The affine y coordinate; vek.Error for O.");
    refuse_pickling(point_class);

// The methods common to G1 and G2. W is the wrapper type, G the lower-case name pasted into the
// decoder's name (decode_g1), and NAME a string literal, since it is joined to the docstrings at
// compile time. The text ends without a semicolon, so that a use is an expression that initialises
// a variable. Adding points of two pairings raises an error, while comparing them gives False. The
// static multi_mul takes its pairing from points[0], which is why an empty list is refused here
// and left to P.G1.multi_mul, which knows its group.
#define VEK_POINT_CLASS(W, G, NAME)                                                                  \
    py::class_<W>(m, NAME, "A point of a pairing's " NAME ", written additively.",               \
                  py::custom_type_setup(guard_new))                                                \
        .def("__add__", [](const W &a, const W &b) { check_same_pairing(a, b); return W{a.v + b.v, a.h}; }) \
        .def("__sub__", [](const W &a, const W &b) { check_same_pairing(a, b); return W{a.v - b.v, a.h}; }) \
        .def("__neg__", [](const W &a) { return W{-a.v, a.h}; })                                  \
        .def("__mul__", [](const W &a, const py::object &n) { return W{a.v * scalar(n), a.h}; })  \
        .def("__rmul__", [](const W &a, const py::object &n) { return W{a.v * scalar(n), a.h}; }) \
        .def("__eq__", [](const W &a, const W &b) { return a.h == b.h && a.v == b.v; }, py::is_operator()) \
        .def("__bytes__", [](const W &a) { return to_py(a.v.to_bytes()); })                      \
        .def("to_bytes", [](const W &a, bool c) { return to_py(a.v.to_bytes(c)); },              \
             py::arg("compressed") = true,                                                        \
             "The ZCash form for BLS12-381 (flags in the top bits), compressed or not.")          \
        .def("to_eip2537", [](const W &a) { return to_py(a.v.to_eip2537()); },                   \
             "EIP-2537's uncompressed form (BLS12-381 only).")                                    \
        .def("__hash__", [](const W &a) { return hash_of(a.v); })                                 \
        .def("__repr__", [](const W &a) { return text(a.v); })                                    \
        .def(py::pickle([](const W &a) { return pairing_state(a); },                              \
                        [](const py::tuple &t) {                                                   \
                            Handle h = state_handle(t);                                            \
                            return W{decoded(h->P.decode_##G(from_py(t[3])), NAME), h}; }))       \
        .def_static("multi_mul", [](const std::vector<W> &points, const std::vector<py::object> &scalars, \
                                    int threads) {                                                 \
            if (points.empty())                                                                    \
                throw vek::Error("vek: multi_mul of no points: use P." NAME ".multi_mul for O");  \
            std::vector<decltype(W::v)> v;                                                         \
            for (const W &w : points) { check_same_pairing(points[0], w); v.push_back(w.v); }     \
            std::vector<mpz_class> n = scalar_list(scalars);                                       \
            py::gil_scoped_release unlocked;                                                       \
            return W{decltype(W::v)::multi_mul(v, n, threads), points[0].h}; },                   \
            py::arg("points"), py::arg("scalars"), py::arg("threads") = 1,                         \
            "The sum of scalars[i] * points[i] (Pippenger's buckets); releases the GIL.")        \
        .def("is_infinity", [](const W &a) { return a.v.is_infinity(); }, "Whether the point is O.") \
        .def_property_readonly("x", [](const W &a) { return a.v.x(); },                           \
                               "The affine x coordinate; vek.Error for O.")                       \
        .def_property_readonly("y", [](const W &a) { return a.v.y(); },                           \
                               "The affine y coordinate; vek.Error for O.")
    // The class objects are kept because restore_through_new needs them once their pickling
    // methods are in place.
    auto g1_class = VEK_POINT_CLASS(PyG1, g1, "G1");
    auto g2_class = VEK_POINT_CLASS(PyG2, g2, "G2");
    restore_through_new(g1_class);
    restore_through_new(g2_class);
#undef VEK_POINT_CLASS

    // The group is written with * and /, so ** plays the part that scalar multiplication has for
    // points: P.pair(a * 3, b) equals P.pair(a, b) ** 3. The exponent may be an int or an element
    // of Zr.
    auto gt_class = py::class_<PyGT>(m, "GT", "An element of the target group, written multiplicatively.",
                                     py::custom_type_setup(guard_new))
        .def("__mul__", [](const PyGT &a, const PyGT &b) { check_same_pairing(a, b); return PyGT{a.v * b.v, a.h}; })
        .def("__truediv__", [](const PyGT &a, const PyGT &b) { check_same_pairing(a, b); return PyGT{a.v / b.v, a.h}; })
        .def("__pow__", [](const PyGT &a, const py::object &n) { return PyGT{a.v.pow(scalar(n)), a.h}; })
        .def("__eq__", [](const PyGT &a, const PyGT &b) { return a.h == b.h && a.v == b.v; }, py::is_operator())
        .def("__bytes__", [](const PyGT &a) { return to_py(a.v.to_bytes()); })
        .def("__hash__", [](const PyGT &a) { return hash_of(a.v); })
        .def("__repr__", [](const PyGT &a) { return text(a.v); })
        .def(py::pickle([](const PyGT &a) { return pairing_state(a); },
                        [](const py::tuple &t) {
                            // The handle comes first, because the decoder for the bytes belongs to
                            // the pairing. Decoding here means that a damaged pickle raises
                            // ValueError instead of giving an element outside GT.
                            Handle h = state_handle(t);
                            return PyGT{decoded(h->P.decode_gt(from_py(t[3])), "GT"), h}; }))
        .def("inverse", [](const PyGT &a) { return PyGT{a.v.inverse(), a.h}; }, "1/self.")
        .def("is_one", [](const PyGT &a) { return a.v.is_one(); }, "Whether self is GT's one.");
    restore_through_new(gt_class);

    // Equality and hash compare the values as they stand. Two Miller values can differ and still
    // give the same element of GT, as the final exponentiation removes factors that do not count,
    // so a comparison of pairings has to be made after final_exp.
    auto miller_class = py::class_<PyMiller>(m, "MillerValue",
        "A value of the target field before the final exponentiation (P.miller_loop); values of one "
        "pairing multiply, and P.final_exp(a * b) is the pairing product of a's and b's pairs.",
        py::custom_type_setup(guard_new))
        .def("__mul__", [](const PyMiller &a, const PyMiller &b) {
            // Checked before the product, because coefficients from two pairings belong to
            // different fields.
            check_same_pairing(a, b);
            return PyMiller{a.v * b.v, a.h}; })
        .def("__eq__", [](const PyMiller &a, const PyMiller &b) { return a.h == b.h && a.v == b.v; },
             py::is_operator())
        .def("__bytes__", [](const PyMiller &a) { return to_py(a.v.to_bytes()); },
             "GT's layout: the target field's coefficients, big-endian, in the tower's order.")
        .def("__hash__", [](const PyMiller &a) { return hash_of(a.v); })
        .def("__repr__", [](const PyMiller &a) { return text(a.v); })
        .def(py::pickle([](const PyMiller &a) { return pairing_state(a); },
                        [](const py::tuple &t) {
                            // Same path as for GT, but through miller_from, so zero is refused
                            // here with the same message as in miller_from_bytes.
                            Handle h = state_handle(t);
                            return PyMiller{miller_from(h, t[3].cast<py::bytes>()), h}; }))
        .def("is_one", [](const PyMiller &a) { return a.v.is_one(); }, "Whether self is 1, the Miller value of no pairs.");
    restore_through_new(miller_class);

    auto group_class = py::class_<Group>(m, "Group", "A group of a pairing: P.G1, P.G2, P.GT or P.Zr.",
                                         py::custom_type_setup(guard_new))
        .def("__call__", [](const Group &g, const py::args &args) -> py::object {
            // Chooses by the kind of argument first and by the group after that. One bytes-like
            // argument decodes for whichever group this is, so that test must come before the
            // others. After it, the group's name and the number of arguments decide; combinations
            // that match nothing, such as P.GT(1) or P.G1 with three values, reach the TypeError
            // at the end.
            const vek::Pairing &P = g.h->P;
            if (args.size() == 1 && PyObject_CheckBuffer(args[0].ptr()))
                return group_from_bytes(g, args[0]);
            if (g.which == "G1" && args.size() == 2)
                return py::cast(PyG1{P.g1(checked_in(P.g1_field(), args[0]), checked_in(P.g1_field(), args[1])), g.h});
            if (g.which == "G2" && args.size() == 2)
                return py::cast(PyG2{P.g2(g2_coordinate(P, args[0]), g2_coordinate(P, args[1])), g.h});
            // The flat form of the two pairs: P.G2(x0, x1, y0, y1) is P.G2((x0, x1), (y0, y1)).
            // The values are put back into tuples so that the same range and type checks apply.
            if (g.which == "G2" && args.size() == 4)
                return py::cast(PyG2{P.g2(g2_coordinate(P, py::make_tuple(args[0], args[1])),
                                          g2_coordinate(P, py::make_tuple(args[2], args[3]))), g.h});
            if (g.which == "GT" && args.size() == 0) return py::cast(PyGT{P.gt_one(), g.h});
            // A scalar is reduced here: P.Zr(r + 2) equals P.Zr(2). P.Zr.checked is the form for
            // input that has to be in range already.
            if (g.which == "Zr" && args.size() == 1 && py::isinstance<py::int_>(args[0]))
                return py::cast(P.zr(to_mpz(args[0].cast<py::int_>())));
            if (g.which == "Zr" && args.size() == 1 && py::isinstance<py::str>(args[0]))
                return py::cast(P.zr(args[0].cast<std::string>()));
            throw py::type_error("P.G1(x, y), P.G2(x, y) with x, y pairs (c0, c1) or P.G2(x0, x1, y0, y1), "
                                 "P.GT(), P.Zr(int or str); any of them (bytes) to decode");
            }, "An element: a point from coordinates (checked for the curve and the subgroup), GT's one, "
               "a scalar reduced mod r, or any of them from bytes.")
        .def("identity", [](const Group &g) -> py::object {
            // The neutral element of the group's own operation: O for the additive groups, one for
            // GT and zero for Zr, which is the fall-through case.
            if (g.which == "G1") return py::cast(PyG1{g.h->P.g1_identity(), g.h});
            if (g.which == "G2") return py::cast(PyG2{g.h->P.g2_identity(), g.h});
            if (g.which == "GT") return py::cast(PyGT{g.h->P.gt_one(), g.h});
            return py::cast(g.h->P.zr(0)); }, "O of G1 or G2, one of GT, zero of Zr.")
        .def("checked", [](const Group &g, const py::object &v) {
            // The other groups have no integers to check, so the method is tied to Zr, although it
            // is visible on each Group.
            if (g.which != "Zr") throw py::type_error("checked makes scalars: P.Zr.checked(v)");
            return checked_in(g.h->P.scalars(), v); }, py::arg("v"),
            "The scalar of an int or text in [0, r); ValueError otherwise.")
        .def("multi_mul", [](const Group &g, const py::list &points, const std::vector<py::object> &scalars,
                             int threads) -> py::object {
            // The scalars are converted once for both groups, before the branch and before the GIL
            // is released. A G1 or G2 group with an empty list goes through to the C++ sum with no
            // terms.
            std::vector<mpz_class> n = scalar_list(scalars);
            if (g.which == "G1") {
                std::vector<vek::G1> v;
                // The list is cast entry by entry, so an entry of another type raises at its
                // place, and each point's pairing is compared with this group's. The values are
                // copied into v, which the sum can then read without touching a Python object.
                for (const auto &p : points) { const PyG1 &w = p.cast<const PyG1 &>(); check_of(g.h, w, "multi_mul"); v.push_back(w.v); }
                // Declared outside the inner block so that it outlives it: the block's end takes
                // the GIL back, and the cast after it needs the GIL.
                vek::G1 sum;
                { py::gil_scoped_release unlocked; sum = g.h->P.multi_mul(v, n, threads); }
                return py::cast(PyG1{sum, g.h});  // a Python object: with the GIL
            }
            if (g.which == "G2") {
                std::vector<vek::G2> v;
                for (const auto &p : points) { const PyG2 &w = p.cast<const PyG2 &>(); check_of(g.h, w, "multi_mul"); v.push_back(w.v); }
                // Same pattern as for G1: the block limits how long the GIL is released, and sum
                // carries the result out of it.
                vek::G2 sum;
                { py::gil_scoped_release unlocked; sum = g.h->P.multi_mul(v, n, threads); }
                return py::cast(PyG2{sum, g.h});
            }
            throw py::type_error("multi_mul is of G1 or G2"); },
            py::arg("points"), py::arg("scalars"), py::arg("threads") = 1,
            "The sum of scalars[i] * points[i]; O for no points; releases the GIL.")
        .def("from_eip2537", [](const Group &g, const py::object &b) -> py::object {
            if (g.which == "G1") return py::cast(PyG1{decoded(g.h->P.decode_g1_eip2537(from_py(b)), "G1"), g.h});
            if (g.which == "G2") return py::cast(PyG2{decoded(g.h->P.decode_g2_eip2537(from_py(b)), "G2"), g.h});
            throw py::type_error("EIP-2537's forms are of G1 and G2"); },
            "EIP-2537's uncompressed form, checked for the curve and the subgroup (BLS12-381 only).")
        .def("from_eip2537_unchecked_subgroup", [](const Group &g, const py::object &b) -> py::object {
            // The points made here have the ordinary G1 and G2 types and carry no mark that the
            // subgroup check was left out, so it is up to the caller to keep them away from the
            // other operations.
            if (g.which == "G1")
                return py::cast(PyG1{decoded(g.h->P.decode_g1_eip2537_unchecked_subgroup(from_py(b)), "G1"), g.h});
            if (g.which == "G2")
                return py::cast(PyG2{decoded(g.h->P.decode_g2_eip2537_unchecked_subgroup(from_py(b)), "G2"), g.h});
            throw py::type_error("EIP-2537's forms are of G1 and G2"); },
            "As from_eip2537 without the subgroup check, for EIP-2537's additions only: such a point "
            "must not reach a pairing or a signature check.")
        .def("from_bytes", &group_from_bytes,
            "Decodes the standard encoding; ValueError names the reason on bad bytes.")
        .def("__repr__", [](const Group &g) { return "<" + g.h->name + " " + g.which + ">"; });
    refuse_pickling(group_class);

    // Held by shared_ptr, the same one that the handle map stores. Methods whose result carries
    // the pairing take the shared_ptr so that they can copy it into that result; those that return
    // plain numbers, fields or scalars take the bare PairingHandle. P.G1 and its siblings build a
    // small new Group on each access, so two of them share a handle but are different Python
    // objects.
    auto pairing_class = py::class_<PairingHandle, std::shared_ptr<PairingHandle>>(m, "Pairing",
        "A pairing e: G1 x G2 -> GT with its scalars Zr.", py::custom_type_setup(guard_new))
        .def_static("bls12_381", [] { return make_pairing("bls12_381", 0, 0); })
        .def_static("bn254", [] { return make_pairing("bn254", 0, 0); })
        .def_static("supersingular", [](int qbits, int rbits) { return make_pairing("supersingular", qbits, rbits); },
                    py::arg("qbits") = 512, py::arg("rbits") = 160)
        .def_property_readonly("r", [](const PairingHandle &h) { return to_py(h.P.r()); },
                               "The prime order of G1, G2, GT and the scalars Zr.")
        .def_property_readonly("p", [](const PairingHandle &h) { return to_py(h.P.p()); },
                               "The characteristic of the coordinate fields.")
        .def_property_readonly("name", [](const PairingHandle &h) { return h.P.name(); },
                               "\"BLS12-381\", \"BN254\" or \"supersingular\".")
        .def_property_readonly("g1_field", [](const PairingHandle &h) { return h.P.g1_field(); },
                               "The Field of G1's coordinates.")
        .def_property_readonly("g2_field", [](const PairingHandle &h) { return h.P.g2_field(); },
                               "The Field of G2's coordinates.")
        .def_property_readonly("G1", [](const std::shared_ptr<PairingHandle> &h) { return Group{h, "G1"}; },
                               "G1 as a Group: P.G1(x, y), P.G1(bytes), P.G1.identity(), P.G1.multi_mul(...).")
        .def_property_readonly("G2", [](const std::shared_ptr<PairingHandle> &h) { return Group{h, "G2"}; },
                               "G2 as a Group.")
        .def_property_readonly("GT", [](const std::shared_ptr<PairingHandle> &h) { return Group{h, "GT"}; },
                               "GT as a Group.")
        .def_property_readonly("Zr", [](const std::shared_ptr<PairingHandle> &h) { return Group{h, "Zr"}; },
                               "The scalars as a Group: P.Zr(int), P.Zr.checked(v), P.Zr(bytes).")
        .def("g1", [](const std::shared_ptr<PairingHandle> &h) { return PyG1{h->P.g1(), h}; })
        .def("g1", [](const std::shared_ptr<PairingHandle> &h, const py::object &x, const py::object &y) {
            // g1() without arguments returns the generator; with two, both coordinates are checked
            // for range first, and the curve and subgroup are checked when the point is built.
            return PyG1{h->P.g1(checked_in(h->P.g1_field(), x), checked_in(h->P.g1_field(), y)), h}; },
            py::arg("x"), py::arg("y"),
            "The point (x, y) from ints or text in [0, p); ValueError unless on the curve and in G1.")
        .def("g2", [](const std::shared_ptr<PairingHandle> &h) { return PyG2{h->P.g2(), h}; })
        .def("g2", [](const std::shared_ptr<PairingHandle> &h, const py::object &x, const py::object &y) {
            // g2_coordinate handles x and y separately, so a pair for one and a ready field
            // element for the other is accepted.
            return PyG2{h->P.g2(g2_coordinate(h->P, x), g2_coordinate(h->P, y)), h}; },
            py::arg("x"), py::arg("y"),
            "The point (x, y), x and y pairs (c0, c1) of c0 + c1*u; ValueError unless in G2.")
        .def("g2", [](const std::shared_ptr<PairingHandle> &h, const py::object &x0, const py::object &x1,
                      const py::object &y0, const py::object &y1) {
            // Four separate values, grouped as (x0, x1) and (y0, y1) with the constant coefficient
            // first, as in the call of the G2 group. pybind11 picks this overload by the number of
            // arguments.
            return PyG2{h->P.g2(g2_coordinate(h->P, py::make_tuple(x0, x1)), g2_coordinate(h->P, py::make_tuple(y0, y1))), h}; },
            py::arg("x0"), py::arg("x1"), py::arg("y0"), py::arg("y1"))
        .def("g1_identity", [](const std::shared_ptr<PairingHandle> &h) { return PyG1{h->P.g1_identity(), h}; },
             "O of G1.")
        .def("g2_identity", [](const std::shared_ptr<PairingHandle> &h) { return PyG2{h->P.g2_identity(), h}; },
             "O of G2.")
        .def("gt_one", [](const std::shared_ptr<PairingHandle> &h) { return PyGT{h->P.gt_one(), h}; },
             "The one of GT.")
        .def("zr", [](const PairingHandle &h, const py::int_ &v) { return h.P.zr(to_mpz(v)); },
             "The scalar an int stands for, reduced mod r.")
        .def("zr", [](const PairingHandle &h, const std::string &v) { return h.P.zr(v); })
        .def("zr_checked", [](const PairingHandle &h, const py::object &v) { return checked_in(h.P.scalars(), v); },
             py::arg("v"), "The scalar of an int or text in [0, r); ValueError otherwise.")
        .def("random_zr", [](const PairingHandle &h) { return h.P.random_zr(); },
             "A uniform scalar, from the operating system's entropy.")
        .def("random_g1", [](const std::shared_ptr<PairingHandle> &h) { return PyG1{h->P.random_g1(), h}; },
             "A uniform point of G1, from the operating system's entropy.")
        .def("random_g2", [](const std::shared_ptr<PairingHandle> &h) { return PyG2{h->P.random_g2(), h}; },
             "A uniform point of G2, from the operating system's entropy.")
        .def("pair", [](const std::shared_ptr<PairingHandle> &h, const PyG1 &a, const PyG2 &b) {
            // Both points are compared with this pairing before the GIL is released and the work
            // starts. From there on the code uses C++ values alone, and the result becomes a
            // Python object after the GIL is back.
            check_of(h, a, "pair");
            check_of(h, b, "pair");
            py::gil_scoped_release unlocked;
            return PyGT{h->P.pair(a.v, b.v), h}; }, "e(a, b); releases the GIL while it runs.")
        .def("pair_product", [](const std::shared_ptr<PairingHandle> &h, const std::vector<std::pair<PyG1, PyG2>> &ps) {
            // Collects the bare values of the pairs, so that the computation needs neither the
            // wrappers nor the GIL. One final exponentiation serves the whole list, which makes
            // this cheaper than multiplying separate results of pair. A typical use is an equation
            // test: the product for [(a, b), (-a, b)] is GT's one.
            std::vector<std::pair<vek::G1, vek::G2>> v;
            for (const auto &[a, b] : ps) {
                check_of(h, a, "pair_product");
                check_of(h, b, "pair_product");
                v.emplace_back(a.v, b.v);
            }
            py::gil_scoped_release unlocked;
            return PyGT{h->P.pair_product(v), h}; }, "The product of e(a_i, b_i), one final exponentiation.")
        .def("miller_loop", [](const std::shared_ptr<PairingHandle> &h, const std::vector<std::pair<PyG1, PyG2>> &ps) {
            // The same collection as in pair_product, but the product stops before the final
            // exponentiation. That lets a long list be split, for instance over several workers:
            // the parts are multiplied as MillerValue objects and final_exp runs once on the
            // product.
            std::vector<std::pair<vek::G1, vek::G2>> v;
            for (const auto &[a, b] : ps) {
                check_of(h, a, "miller_loop");
                check_of(h, b, "miller_loop");
                v.emplace_back(a.v, b.v);
            }
            py::gil_scoped_release unlocked;
            return PyMiller{h->P.miller_loop(v), h}; }, py::arg("pairs"),
            "The Miller values of the pairs [(a, b), ...] multiplied, before the final exponentiation "
            "(1 for none): P.final_exp(P.miller_loop(x) * P.miller_loop(y)) == P.pair_product(x + y); "
            "releases the GIL.")
        .def("final_exp", [](const std::shared_ptr<PairingHandle> &h, const PyMiller &f) {
            // The handle check also covers values that came from a pickle or from
            // miller_from_bytes, since both attach the handle of the pairing that decoded them.
            check_of(h, f, "final_exp");
            py::gil_scoped_release unlocked;
            return PyGT{h->P.final_exp(f.v), h}; }, py::arg("f"),
            "f raised to the final exponent, an element of GT; releases the GIL.")
        .def("miller_from_bytes", [](const std::shared_ptr<PairingHandle> &h, const py::object &b) {
            return PyMiller{miller_from(h, b), h}; }, py::arg("data"),
            "A Miller value from bytes(f); ValueError for another length, a coefficient at or above p, or zero.")
        .def("hash_to_g1", [](const std::shared_ptr<PairingHandle> &h, const py::object &msg, const py::object &dst) {
            return PyG1{h->P.hash_to_g1(text_of(msg, "msg"), text_of(dst, "dst")), h}; }, py::arg("msg"), py::arg("dst"),
            "hash_to_g1(msg, dst) -> G1\n\nRFC 9380's hash_to_curve into G1 (the _RO_ suite) of the bytes-like msg "
            "under the bytes-like domain separation tag dst.")
        .def("hash_to_g2", [](const std::shared_ptr<PairingHandle> &h, const py::object &msg, const py::object &dst) {
            return PyG2{h->P.hash_to_g2(text_of(msg, "msg"), text_of(dst, "dst")), h}; }, py::arg("msg"), py::arg("dst"),
            "hash_to_g2(msg, dst) -> G2\n\nRFC 9380's hash_to_curve into G2 (the _RO_ suite) of msg under dst.");
    refuse_pickling(pairing_class);

    // Measures the total time for n pairings, not the time of one; divide by n for that. The loop
    // runs in C++ with the GIL released, so the cost of calls from Python stays out of the figure.
    // With n at 0 or below the loop body does not run and the result is just the time between the
    // two clock readings.
    m.def("_pair_seconds", [](const PyG1 &a, const PyG2 &b, int n) {
            check_same_pairing(a, b);
            py::gil_scoped_release unlocked;
            // A steady clock does not jump when the system time is set, so the difference cannot
            // turn negative.
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < n; i++) {
                vek::GT e = a.h->P.pair(a.v, b.v);
                if (!e.raw()) throw vek::Error("vek: no pairing value");
            }
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); },
          "Seconds for n pairings of a and b through the C++ layer alone, for benchmarks.");

    // The BLS docstrings open with their own signatures (bytes-like
    // arguments) in place of pybind11's (object).
    std::optional<py::options> own_signatures(std::in_place);
    // This option is global to pybind11 while the object lives, not tied to the bls submodule. It
    // is held in an optional so that it can be ended by hand before the function returns; see the
    // reset after the last bls function.
    own_signatures->disable_function_signatures();
    py::module_ bls = m.def_submodule("bls", "BLS signatures on BLS12-381 over bytes "
                                              "(draft-irtf-cfrg-bls-signature-05).\n\n"
                                              "variant is \"min_pk\" (keys of 48 bytes in G1, signatures of 96 "
                                              "bytes in G2) or \"min_sig\" (the other way round); scheme is "
                                              "\"basic\", \"aug\" or \"pop\". Byte arguments take any bytes-like "
                                              "object; a wrong type raises TypeError naming the argument. The "
                                              "verifiers return False for bytes that do not decode; the signers "
                                              "raise vek.Error (a ValueError) naming the argument, e.g. "
                                              "\"sk: 31 bytes, expected 32\".");
    // Fills in the six message tags, one for each pair of variant and scheme, as module constants.
    // The loop builds DST_min_pk_pop and turns it into DST_MIN_PK_POP; the tag itself comes from
    // the C++ layer, so the constant is the one that signing uses.
    for (const char *variant : {"min_pk", "min_sig"})
        for (const char *scheme : {"basic", "aug", "pop"}) {
            std::string name = std::string("DST_") + variant + "_" + scheme;
            // toupper is undefined for negative values other than EOF, and plain char may be
            // signed, hence the step through unsigned char.
            for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            bls.attr(name.c_str()) = py::bytes(vek::bls::dst(options(variant, scheme)));
        }
    // Proofs of possession are hashed under tags of their own, one per variant, so these two do
    // not fit the loop's naming by scheme.
    bls.attr("DST_MIN_PK_POP_PROOF") = py::bytes(vek::bls::pop_dst(vek::BLS_MIN_PK));
    bls.attr("DST_MIN_SIG_POP_PROOF") = py::bytes(vek::bls::pop_dst(vek::BLS_MIN_SIG));
    // Decoded keys and signatures: checked once, then handed to the
    // verifiers' overloads (the variant is the records'). Defined before
    // the byte forms, whose arguments take any object: pybind11 tries
    // overloads in order.
    using PK = vek::bls::PublicKey;
    using SG = vek::bls::Signature;
    // The overloads on decoded values take the variant from the key and signature, so "min_pk"
    // here just fills the place and the result's variant is dropped. What remains useful is the
    // check of the scheme's name, with its ValueError.
    auto scheme_of = [](const std::string &s) { return options("min_pk", s).scheme; };
    auto var_name = [](vek::bls_variant v) { return v == vek::BLS_MIN_PK ? "min_pk" : "min_sig"; };
    auto pk_class = py::class_<PK>(bls, "PublicKey", "A public key decoded and checked once (KeyValidate), "
                                   "for a verifier that meets it often.", py::custom_type_setup(guard_new))
        .def(py::init([](const py::object &b, const std::string &v) {
            // options is used for its check of the variant's name; "pop" fills the place of the
            // scheme, which plays no part in decoding. A failed decode gives an empty optional
            // without a reason, so the message stays general. The variant must match the bytes, as
            // it decides which group they are read in.
            auto k = PK::from_bytes(from_py(b, "data"), options(v, "pop").variant);
            if (!k) throw py::value_error("not a valid public key of the variant");
            return *k; }), py::arg("data"), py::arg("variant") = "min_pk",
            "PublicKey(data, variant='min_pk')\n\n"
            "Decodes and checks the key; ValueError unless it passes KeyValidate (see bls.key_validate "
            "for a bool).")
        .def("__bytes__", [](const PK &k) { return to_py(k.to_bytes()); }, "The compressed key.")
        .def_property_readonly("variant", [var_name](const PK &k) { return var_name(k.variant()); },
                               "\"min_pk\" or \"min_sig\".");
    vek_python::construct_in_new(pk_class);
    refuse_pickling(pk_class);
    auto sig_class = py::class_<SG>(bls, "Signature", "A signature decoded and checked once (in the group of order r).",
                                    py::custom_type_setup(guard_new))
        .def(py::init([](const py::object &b, const std::string &v) {
            // As for PublicKey, with the other group: under "min_pk" a signature is a point of G2
            // with 96 bytes, under "min_sig" one of G1 with 48.
            auto g = SG::from_bytes(from_py(b, "data"), options(v, "pop").variant);
            if (!g) throw py::value_error("not a valid signature of the variant");
            return *g; }), py::arg("data"), py::arg("variant") = "min_pk",
            "Signature(data, variant='min_pk')\n\nDecodes and checks the signature; ValueError if it fails.")
        .def("__bytes__", [](const SG &g) { return to_py(g.to_bytes()); }, "The compressed signature.")
        .def_property_readonly("variant", [var_name](const SG &g) { return var_name(g.variant()); },
                               "\"min_pk\" or \"min_sig\".");
    vek_python::construct_in_new(sig_class);
    refuse_pickling(sig_class);
    // Chosen when pk and sig are the decoded types; for bytes the conversion to PK fails and
    // pybind11 moves on to the byte form registered later. A call with the keyword variant also
    // moves on, as this form has no such argument. Message and scheme are converted before the GIL
    // is released.
    bls.def("verify", [scheme_of](const PK &pk, const py::object &msg, const SG &sig, const std::string &s) {
            std::string text = text_of(msg, "msg"); auto sc = scheme_of(s);
            py::gil_scoped_release unlocked;
            return vek::bls::verify(pk, text, sig, sc); },
            py::arg("pk"), py::arg("msg"), py::arg("sig"), py::arg("scheme") = "pop",
            "verify(pk: PublicKey, msg, sig: Signature, scheme='pop') -> bool\n\n"
            "Verify on decoded values (their variant); no decoding left to do.\n")
        .def("aggregate_verify", [scheme_of](const std::vector<PK> &pks, const py::object &msgs,
                                             const SG &sig, const std::string &s) {
            // pybind11 has already copied the keys into a vector; the list matches this overload
            // when its entries are PublicKey objects and sig is a Signature. An empty key list
            // fits both forms, and then the type of sig decides.
            auto t = str_list(msgs, "msgs"); auto sc = scheme_of(s);
            py::gil_scoped_release unlocked;
            return vek::bls::aggregate_verify(pks, t, sig, sc); },
            py::arg("pks"), py::arg("msgs"), py::arg("sig"), py::arg("scheme") = "pop",
            "aggregate_verify(pks: list[PublicKey], msgs, sig: Signature, scheme='pop') -> bool\n")
        .def("fast_aggregate_verify", [](const std::vector<PK> &pks, const py::object &msg, const SG &sig) {
            // There is one message for all the keys and no scheme argument: this check belongs to
            // the proof-of-possession scheme.
            std::string t = text_of(msg, "msg");
            py::gil_scoped_release unlocked;
            return vek::bls::fast_aggregate_verify(pks, t, sig); },
            py::arg("pks"), py::arg("msg"), py::arg("sig"),
            "fast_aggregate_verify(pks: list[PublicKey], msg, sig: Signature) -> bool\n")
        .def("pop_verify", [](const PK &pk, const SG &proof) { return vek::bls::pop_verify(pk, proof); },
            py::arg("pk"), py::arg("proof"), "pop_verify(pk: PublicKey, proof: Signature) -> bool\n")
        .def("batch_verify", [scheme_of](const std::vector<PK> &pks, const py::object &msgs,
                                         const std::vector<SG> &sigs, const std::string &s) {
            // Here both pks and sigs have to be lists of decoded values; if one of them holds
            // bytes, this overload does not match and the byte form is tried.
            auto t = str_list(msgs, "msgs"); auto sc = scheme_of(s);
            py::gil_scoped_release unlocked;
            return vek::bls::batch_verify(pks, t, sigs, sc); },
            py::arg("pks"), py::arg("msgs"), py::arg("sigs"), py::arg("scheme") = "pop",
            "batch_verify(pks: list[PublicKey], msgs, sigs: list[Signature], scheme='pop') -> bool\n");

    bls.def("keygen", [](const py::object &ikm, const py::object &info) {
            vek::Bytes k = ikm.is_none() ? vek::Bytes{} : from_py(ikm, "ikm");
            return to_py(vek::bls::keygen(k, from_py(info, "info"))); },
            py::arg("ikm") = py::none(), py::arg("info") = py::bytes(""),
            "keygen(ikm=None, info=b'') -> bytes\n\n"
            "KeyGen: a 32-byte secret key from ikm (at least 32 bytes of keying material), or from the "
            "operating system's entropy when ikm is None. Raises vek.Error for a shorter ikm.")
        .def("sk_to_pk", [](const py::object &sk, const std::string &v) {
            // The public key depends on the variant alone, so "pop" is a filler that satisfies
            // options. The other functions without a scheme argument do the same.
            return to_py(vek::bls::sk_to_pk(from_py(sk, "sk"), options(v, "pop"))); },
            py::arg("sk"), py::arg("variant") = "min_pk",
            "sk_to_pk(sk, variant='min_pk') -> bytes\n\n"
            "SkToPk: the compressed public key of the 32-byte secret key sk. Raises vek.Error on a "
            "wrong length or a key not in [1, r).")
        .def("key_validate", [](const py::object &pk, const std::string &v) {
            // A wrong Python type still raises, in from_py, and so does an unknown variant; the
            // answer False is for bytes that are not a good key.
            vek::Bytes k = from_py(pk, "pk");
            return vek::bls::key_validate(k, options(v, "pop")); },
            py::arg("pk"), py::arg("variant") = "min_pk",
            "key_validate(pk, variant='min_pk') -> bool\n\n"
            "KeyValidate: whether pk is a public key of the variant (its length, canonical, on the "
            "curve, in the group of order r, not the identity). Never raises for bad bytes.")
        .def("aggregate_public_keys", [](const py::object &pks, const std::string &v) {
            // The sum has the form of a single public key of the same variant, so it can be passed
            // wherever one is taken.
            auto k = byte_list(pks, "pks");
            return to_py(vek::bls::aggregate_public_keys(k, options(v, "pop"))); },
            py::arg("pks"), py::arg("variant") = "min_pk",
            "aggregate_public_keys(pks, variant='min_pk') -> bytes\n\n"
            "The sum of the public keys, each passing KeyValidate, as a compressed key. Raises vek.Error "
            "for no keys, a key that fails KeyValidate (named by its index) or keys summing to the identity.")
        .def("sign", [](const py::object &sk, const py::object &msg, const std::string &v, const std::string &s) {
            // Runs with the GIL held, as do the other functions that take a secret key. Variant
            // and scheme both matter here: they select the group and the tag, so a signature
            // checks out under the same pair of options and not under another.
            return to_py(vek::bls::sign(from_py(sk, "sk"), text_of(msg, "msg"), options(v, s))); },
            py::arg("sk"), py::arg("msg"), py::arg("variant") = "min_pk", py::arg("scheme") = "pop",
            "sign(sk, msg, variant='min_pk', scheme='pop') -> bytes\n\n"
            "Sign: the compressed signature of msg under the 32-byte secret key sk (constant time in sk). "
            "Raises vek.Error on a wrong length or a key not in [1, r).")
        .def("verify", [](const py::object &pk, const py::object &msg, const py::object &sig, const std::string &v,
                          const std::string &s) {
            // The whole input is converted while the GIL is held, and each from_py call names its
            // argument for the error text. A wrong type or option name therefore raises, while
            // bytes that are well typed but do not decode give False.
            vek::Bytes k = from_py(pk, "pk"), g = from_py(sig, "sig");
            std::string text = text_of(msg, "msg");
            vek::bls::Options o = options(v, s);
            py::gil_scoped_release unlocked;
            return vek::bls::verify(k, text, g, o); },
            py::arg("pk"), py::arg("msg"), py::arg("sig"), py::arg("variant") = "min_pk", py::arg("scheme") = "pop",
            "verify(pk, msg, sig, variant='min_pk', scheme='pop') -> bool\n\n"
            "Verify: whether sig signs msg under pk; False also for a key or signature that does not decode "
            "or lies outside the group. Releases the GIL.")
        .def("aggregate", [](const py::object &sigs, const std::string &v) {
            // The order of the signatures does not matter, as the result is a sum. The messages
            // are not involved, so nothing is verified here; that is left to aggregate_verify or
            // fast_aggregate_verify.
            auto g = byte_list(sigs, "sigs");
            return to_py(vek::bls::aggregate(g, options(v, "pop"))); },
            py::arg("sigs"), py::arg("variant") = "min_pk",
            "aggregate(sigs, variant='min_pk') -> bytes\n\n"
            "Aggregate: the sum of the signatures. Raises vek.Error for none, a wrong length (named by its "
            "index) or one that does not decode.")
        .def("aggregate_verify", [](const py::object &pks, const py::object &msgs,
                                    const py::object &sig, const std::string &v, const std::string &s) {
            // pks[i] and msgs[i] belong together by position. The three conversions and the
            // options come before the release of the GIL because the first three read Python
            // objects.
            auto k = byte_list(pks, "pks"); auto t = str_list(msgs, "msgs"); auto g = from_py(sig, "sig");
            auto o = options(v, s);
            py::gil_scoped_release unlocked;
            return vek::bls::aggregate_verify(k, t, g, o); },
            py::arg("pks"), py::arg("msgs"), py::arg("sig"), py::arg("variant") = "min_pk", py::arg("scheme") = "pop",
            "aggregate_verify(pks, msgs, sig, variant='min_pk', scheme='pop') -> bool\n\n"
            "AggregateVerify of the pairs (pks[i], msgs[i]) against one aggregate signature; the basic "
            "scheme refuses repeated messages. False on bad bytes or lists of different lengths.")
        .def("fast_aggregate_verify", [](const py::object &pks, const py::object &msg,
                                         const py::object &sig, const std::string &v) {
            // Meant for keys whose proofs of possession have been checked with pop_verify: this
            // function receives no proofs and cannot check that. Without them, a key chosen as a
            // function of the other keys could cancel theirs in the sum.
            auto k = byte_list(pks, "pks"); std::string t = text_of(msg, "msg"); auto g = from_py(sig, "sig");
            auto o = options(v, "pop");
            py::gil_scoped_release unlocked;
            return vek::bls::fast_aggregate_verify(k, t, g, o); },
            py::arg("pks"), py::arg("msg"), py::arg("sig"), py::arg("variant") = "min_pk",
            "fast_aggregate_verify(pks, msg, sig, variant='min_pk') -> bool\n\n"
            "FastAggregateVerify of the proof-of-possession scheme: one message signed under every key.")
        .def("pop_prove", [](const py::object &sk, const std::string &v) {
            // The proof depends on the secret key and the variant; there is no message argument,
            // because what is signed is the public key itself.
            return to_py(vek::bls::pop_prove(from_py(sk, "sk"), options(v, "pop"))); },
            py::arg("sk"), py::arg("variant") = "min_pk",
            "pop_prove(sk, variant='min_pk') -> bytes\n\n"
            "PopProve: the proof of possession of sk. Raises vek.Error as sign does.")
        .def("pop_verify", [](const py::object &pk, const py::object &proof, const std::string &v) {
            // Both forms of pop_verify hold the GIL, unlike the other verifiers. Key and proof
            // must be of the same variant.
            vek::Bytes k = from_py(pk, "pk"), p = from_py(proof, "proof");
            return vek::bls::pop_verify(k, p, options(v, "pop")); },
            py::arg("pk"), py::arg("proof"), py::arg("variant") = "min_pk",
            "pop_verify(pk, proof, variant='min_pk') -> bool\n\n"
            "PopVerify: whether proof proves possession of pk's secret key.")
        .def("batch_verify", [](const py::object &pks, const py::object &msgs,
                                const py::object &sigs, const std::string &v, const std::string &s) {
            // The random weights matter: with a plain sum, two wrong signatures s1 + d and s2 - d
            // would cancel out and pass. With weights w1 and w2 an error of (w1 - w2) * d is left,
            // which vanishes if the weights agree and so is very unlikely to go unseen. The answer
            // covers the whole batch; finding the bad entry takes separate calls of verify.
            auto k = byte_list(pks, "pks"); auto t = str_list(msgs, "msgs"); auto g = byte_list(sigs, "sigs");
            auto o = options(v, s);
            py::gil_scoped_release unlocked;
            return vek::bls::batch_verify(k, t, g, o); },
            py::arg("pks"), py::arg("msgs"), py::arg("sigs"), py::arg("variant") = "min_pk", py::arg("scheme") = "pop",
            "batch_verify(pks, msgs, sigs, variant='min_pk', scheme='pop') -> bool\n\n"
            "Whether every sigs[i] signs msgs[i] under pks[i], with one pairing product over a random "
            "linear combination. False if any fails, on bad bytes or lists of different lengths.");
    // Ends the option set before the bls functions, so that the functions registered from here on
    // get pybind11's generated signatures in their docstrings again. Moving a register call above
    // this line would drop them.
    own_signatures.reset();
    register_groth16(m);
    register_plonk(m);
    // Last: whatever is defined above is named vek.*.
    m.attr("__name__") = own_name;
}
