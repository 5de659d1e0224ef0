// The submodule vek.evm: Ethereum's precompiles over bytes. A failing call
// raises vek.evm.Error, a subclass of vek.Error and so of ValueError.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <utility>

#include <vek/vek.hpp>

#include "bytes_arg.h"

namespace py = pybind11;

namespace {

// Any bytes-like data, as the rest of the module takes it.
vek::Bytes in(py::handle b) { return vek_python::bytes_arg(b, "data"); }

// Makes a Python object, so the callers below run it only once the GIL is back.
py::bytes out(const vek::Bytes &b) { return py::bytes(reinterpret_cast<const char *>(b.data()), b.size()); }

// An address as a Python int; one no precompile can have is EVM_ERR_ADDRESS.
unsigned address_of(const py::int_ &a) {
    long long v = 0;
    try {
        // An int too large for long long, such as 2**64, fails the cast and is reported as a bad
        // address. A small negative one such as -1 passes the cast and is caught by the range
        // check below.
        v = a.cast<long long>();
    } catch (const py::cast_error &) {
        throw vek::evm::Error(vek::EVM_ERR_ADDRESS);
    }
    // The upper bound keeps the narrowing below exact: with a 32-bit unsigned, 0x100000001 would
    // otherwise become 1 and run ecrecover.
    if (v < 0 || v > 0xffffffffll) throw vek::evm::Error(vek::EVM_ERR_ADDRESS);
    return static_cast<unsigned>(v);
}

using named_fn = vek::Bytes (*)(const vek::Bytes &);

}  // namespace

void register_evm(py::module_ &m) {
    py::module_ e = m.def_submodule("evm", "Ethereum's precompiled contracts (Osaka) over bytes: outputs, "
                                           "gas and failures.");
    // m must already have its Error attribute when this runs, since the new exception class takes
    // it as its base.
    auto &error = py::register_exception<vek::evm::Error>(e, "Error", m.attr("Error"));
    error.attr("__doc__") = "A precompile refused its input (bad length, encoding, point or address); "
                            "a subclass of vek.Error and so of ValueError.";
    e.def("run", [](const py::int_ &address, py::object data) {
            // The address is checked before data is read, so a bad address is reported first when
            // both are wrong.
            const unsigned a = address_of(address);
            vek::Bytes d = in(data);
            // Filled without the GIL and declared outside that block, so its output can be turned
            // into bytes once the GIL is back.
            vek::evm::Result r;
            {
                py::gil_scoped_release unlocked;
                r = vek::evm::run(a, d);
            }
            return std::make_pair(out(r.output), r.gas); },
          py::arg("address"), py::arg("data"),
          "(output, gas) of the precompile at address on data; vek.evm.Error if the call fails or no "
          "precompile is there. ECRECOVER and P256VERIFY answer an invalid signature with b''.");
    e.def("gas", [](const py::int_ &address, py::object data) {
            // The data is copied as for run, but the GIL is kept during the computation.
            return vek::evm::gas(address_of(address), in(data)); },
          py::arg("address"), py::arg("data"),
          "The gas a call to address with data costs (the EIPs' formulas); vek.evm.Error for an address "
          "with no precompile.");
    e.def("set_kzg_settings", &vek::evm::set_kzg_settings, py::arg("settings"),
          "Makes a vek.kzg.Settings the trusted setup of the point evaluation (0x0a).");
    e.def("clear_kzg_settings", &vek::evm::clear_kzg_settings,
          "Forgets the setup: point evaluations then fail.");
    // Each row becomes one Python function in the loop below, and its C++ function must take bytes
    // and return bytes. ADDRESSES, further down, is written out separately: a new row needs an
    // entry there under the same name.
    const std::pair<const char *, named_fn> named[] = {
        {"ecrecover", vek::evm::ecrecover},
        {"sha256", vek::evm::sha256},
        {"ripemd160", vek::evm::ripemd160},
        {"identity", vek::evm::identity},
        {"modexp", vek::evm::modexp},
        {"blake2f", vek::evm::blake2f},
        {"bn254_add", vek::evm::bn254_add},
        {"bn254_mul", vek::evm::bn254_mul},
        {"bn254_pairing", vek::evm::bn254_pairing},
        {"point_evaluation", vek::evm::point_evaluation},
        {"bls12_g1add", vek::evm::bls12_g1add},
        {"bls12_g1msm", vek::evm::bls12_g1msm},
        {"bls12_g2add", vek::evm::bls12_g2add},
        {"bls12_g2msm", vek::evm::bls12_g2msm},
        {"bls12_pairing_check", vek::evm::bls12_pairing_check},
        {"bls12_map_fp_to_g1", vek::evm::bls12_map_fp_to_g1},
        {"bls12_map_fp2_to_g2", vek::evm::bls12_map_fp2_to_g2},
        {"p256verify", vek::evm::p256verify},
    };
    for (const auto &[name, fn] : named) {
        // fn is captured by value because the table is gone once register_evm returns, while the
        // Python function lives on. The docstring built below is a temporary, which is enough
        // because pybind11 keeps its own copy.
        e.def(name, [fn](py::object data) {
                vek::Bytes d = in(data), r;
                {
                    py::gil_scoped_release unlocked;
                    r = fn(d);
                }
                return out(r); },
              py::arg("data"), (std::string("The output of the ") + name +
                                " precompile on data; vek.evm.Error if it fails.").c_str());
    }
    // The keys are the function names of the table above, so run(ADDRESSES["sha256"], data)
    // reaches the same precompile as sha256(data). The addresses cannot be derived from a
    // position: they jump from 0x11 to 0x100.
    e.attr("ADDRESSES") = py::dict(
        py::arg("ecrecover") = 0x01, py::arg("sha256") = 0x02, py::arg("ripemd160") = 0x03,
        py::arg("identity") = 0x04, py::arg("modexp") = 0x05, py::arg("blake2f") = 0x09, py::arg("bn254_add") = 0x06, py::arg("bn254_mul") = 0x07,
        py::arg("bn254_pairing") = 0x08, py::arg("point_evaluation") = 0x0a,
        py::arg("bls12_g1add") = 0x0b, py::arg("bls12_g1msm") = 0x0c, py::arg("bls12_g2add") = 0x0d,
        py::arg("bls12_g2msm") = 0x0e, py::arg("bls12_pairing_check") = 0x0f,
        py::arg("bls12_map_fp_to_g1") = 0x10, py::arg("bls12_map_fp2_to_g2") = 0x11,
        py::arg("p256verify") = 0x100);
}
