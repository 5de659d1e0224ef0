// The submodules vek.ecdsa and vek.schnorr: ECDSA on secp256k1 and P-256 and
// BIP-340 Schnorr signatures over bytes, on the C++ layer's vek::ecdsa and
// vek::schnorr. Every bytes argument takes any contiguous bytes-like object
// (bytes, bytearray, memoryview, ...). Bad keys and lengths where a caller
// controls them raise vek.Error (a ValueError); verify returns False for any
// bytes that are not a valid signature.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>

#include <vek/vek.hpp>

namespace py = pybind11;

namespace {

// The bytes of a contiguous buffer; TypeError for an object with none.
vek::Bytes in(const py::object &o) {
    Py_buffer view;
    // PyBUF_SIMPLE asks for one plain run of bytes, so a memoryview with a step fails here just as
    // an int does. The pending Python error is cleared because the type_error thrown below takes
    // its place.
    if (PyObject_GetBuffer(o.ptr(), &view, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        throw py::type_error(std::string("a bytes-like object is required, not '") +
                             Py_TYPE(o.ptr())->tp_name + "'");
    }
    const auto *p = static_cast<const std::uint8_t *>(view.buf);
    // The copy cuts the tie to the Python object. The functions below can then release the GIL and
    // work on it while another thread changes or frees a bytearray. An empty buffer gives an empty
    // vector; its length is judged later.
    vek::Bytes out(p, p + view.len);
    PyBuffer_Release(&view);
    return out;
}

// Makes a Python object, so the GIL must be held: callers that release it take it back before they
// come here.
py::bytes out(const vek::Bytes &b) { return py::bytes(reinterpret_cast<const char *>(b.data()), b.size()); }

vek::ecdsa_curve curve_of(const std::string &name) { return vek::ecdsa::curve_named(name); }

}  // namespace

void register_ecdsa(py::module_ &m) {
    py::module_ e = m.def_submodule(
        "ecdsa", "ECDSA on secp256k1 and P-256 over bytes: deterministic signing (RFC 6979) in constant "
                 "time, verification, public-key recovery on secp256k1. curve is \"secp256k1\" or "
                 "\"P-256\"; digests are 32 bytes, hashed by the caller (hashlib.sha256, Keccak-256).");
    // Runs with the GIL held throughout, as there is no argument to copy and no release around the
    // call.
    e.def("keygen", [](const std::string &curve) { return out(vek::ecdsa::keygen(curve_of(curve))); },
          py::arg("curve"), "A 32-byte secret key of curve from the operating system's entropy.");
    e.def("public_key", [](const std::string &curve, const py::object &sk, bool compressed) {
            // The key is read before the curve name is looked up, so a secret_key that is not
            // bytes-like is a TypeError whatever curve says.
            vek::Bytes k = in(sk);
            vek::ecdsa_curve c = curve_of(curve);
            py::gil_scoped_release unlocked;
            vek::Bytes pub = vek::ecdsa::public_key(c, k, compressed);
            // The GIL is taken back for out. At the end of the lambda locked is destroyed first
            // and unlocked second, so the inner guard lets go of the GIL before the outer one
            // restores it for pybind11.
            py::gil_scoped_acquire locked;
            return out(pub); },
          py::arg("curve"), py::arg("secret_key"), py::arg("compressed") = false,
          "The SEC1 public key of secret_key (33 bytes compressed, else 65). Raises vek.Error for a "
          "key that is not 32 bytes in [1, n - 1].");
    e.def("sign", [](const std::string &curve, const py::object &sk, const py::object &digest, bool low_s) {
            vek::Bytes k = in(sk), d = in(digest);
            vek::ecdsa_curve c = curve_of(curve);
            // Declared outside the inner block so that the signature outlives it. The block's end
            // restores the GIL, and only then does out build the bytes object.
            vek::Bytes sig;
            {
                // Should sign throw, leaving this scope takes the GIL back during unwinding,
                // before pybind11 turns the C++ exception into a Python one.
                py::gil_scoped_release unlocked;
                sig = vek::ecdsa::sign(c, k, d, low_s);
            }
            return out(sig); },
          py::arg("curve"), py::arg("secret_key"), py::arg("digest"), py::arg("low_s") = false,
          "The 64-byte signature r || s of the 32-byte digest by secret_key, with RFC 6979's nonce; "
          "low_s=True gives n - s when s > n/2. Constant time in the key. Raises vek.Error for a key "
          "out of range or wrong lengths.");
    e.def("sign_recoverable", [](const py::object &sk, const py::object &digest) {
            // Both buffers are copied while the GIL is held. There is no curve argument here or in
            // recover: both work on secp256k1 alone.
            vek::Bytes k = in(sk), d = in(digest);
            std::pair<vek::Bytes, int> r;
            {
                py::gil_scoped_release unlocked;
                r = vek::ecdsa::sign_recoverable(k, d);
            }
            return py::make_tuple(out(r.first), r.second); },
          py::arg("secret_key"), py::arg("digest"),
          "(signature, recovery_id): the low-s secp256k1 signature and the id that recover needs.");
    e.def("verify", [](const std::string &curve, const py::object &pub, const py::object &digest,
                       const py::object &sig, bool der, bool low_s) {
            vek::Bytes p = in(pub), d = in(digest), s = in(sig);
            vek::ecdsa_curve c = curve_of(curve);
            // No inner block is needed because the result is a plain bool. The guard restores the
            // GIL as the lambda returns, before pybind11 makes a Python bool of it. False covers
            // malformed bytes only: an argument that is not bytes-like has already raised
            // TypeError in in().
            py::gil_scoped_release unlocked;
            return vek::ecdsa::verify(c, p, d, s, der, low_s); },
          py::arg("curve"), py::arg("public_key"), py::arg("digest"), py::arg("signature"),
          py::arg("der") = false, py::arg("low_s") = false,
          "Whether signature (64 bytes r || s, or strict DER with der=True) signs the 32-byte digest "
          "under the SEC1 public_key; low_s=True refuses s > n/2. False for any malformed input.");
    e.def("recover", [](const py::object &digest, const py::object &sig, int recovery_id) {
            vek::Bytes d = in(digest), s = in(sig);
            std::optional<vek::Bytes> pub;
            {
                py::gil_scoped_release unlocked;
                pub = vek::ecdsa::recover(d, s, recovery_id);
            }
            // Thrown after the block above has ended, so the GIL is held again. A missing key
            // becomes an exception here, and the Python caller never sees None.
            if (!pub) throw vek::Error("no secp256k1 key has this signature and recovery id");
            return out(*pub); },
          py::arg("digest"), py::arg("signature"), py::arg("recovery_id"),
          "The 65-byte uncompressed secp256k1 key that signed the 32-byte digest with the 64-byte "
          "signature r || s and recovery_id (0..3). Raises vek.Error when there is none.");
    e.def("to_der", [](const py::object &sig) { return out(vek::ecdsa::to_der(in(sig))); },
          py::arg("signature"), "The DER form of a 64-byte signature r || s.");
    e.def("from_der", [](const py::object &der) {
            // The empty optional is turned into vek.Error, where verify with der=True answers
            // False for the same malformed bytes.
            std::optional<vek::Bytes> s = vek::ecdsa::from_der(in(der));
            if (!s) throw vek::Error("not a strict DER signature");
            return out(*s); },
          py::arg("der"), "r || s (64 bytes) from a strict DER signature; raises vek.Error otherwise.");

    py::module_ s = m.def_submodule(
        "schnorr", "BIP-340 Schnorr signatures on secp256k1 over bytes: 32-byte x-only keys, 64-byte "
                   "signatures, messages of any length.");
    // Unlike the ECDSA public_key, this one keeps the GIL for the whole computation, so other
    // Python threads wait for it.
    s.def("public_key", [](const py::object &sk) { return out(vek::schnorr::public_key(in(sk))); },
          py::arg("secret_key"), "The 32-byte x-only public key of a 32-byte secret key.");
    s.def("sign", [](const py::object &sk, const py::object &msg, const py::object &aux) {
            // All three are copied before the GIL is released, the whole message included, so a
            // long message is briefly held twice in memory. An empty aux_rand is passed on as an
            // empty vector.
            vek::Bytes k = in(sk), m = in(msg), a = in(aux);
            vek::Bytes sig;
            {
                py::gil_scoped_release unlocked;
                sig = vek::schnorr::sign(k, m, a);
            }
            return out(sig); },
          py::arg("secret_key"), py::arg("message"), py::arg("aux_rand"),
          "The 64-byte BIP-340 signature of message by secret_key with the 32 bytes aux_rand (b\"\" "
          "draws them from the operating system). Constant time in the key. Raises vek.Error for a key "
          "out of range or wrong lengths.");
    s.def("verify", [](const py::object &pk, const py::object &msg, const py::object &sig) {
            vek::Bytes p = in(pk), m = in(msg), g = in(sig);
            // As in the ECDSA verify, the bool can be returned while the GIL is still released.
            py::gil_scoped_release unlocked;
            return vek::schnorr::verify(p, m, g); },
          py::arg("public_key_x"), py::arg("message"), py::arg("signature"),
          "Whether signature is a valid BIP-340 signature of message under the 32-byte x-only key; "
          "False for any malformed input.");
}
