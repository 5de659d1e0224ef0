// The submodule vek.kzg: KZG commitments for Ethereum's blobs and cells over
// bytes, on vek::kzg::Settings. Bad input raises vek.Error (a ValueError).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <vek/vek.hpp>

#include "guard.h"

namespace py = pybind11;

namespace {

vek::Bytes in(const py::bytes &b) {
    std::string_view v = b;
    return vek::Bytes(v.begin(), v.end());
}

std::vector<vek::Bytes> in_list(const std::vector<py::bytes> &l) {
    std::vector<vek::Bytes> out;
    out.reserve(l.size());
    for (const py::bytes &b : l) out.push_back(in(b));
    return out;
}

py::bytes out(const vek::Bytes &b) { return py::bytes(reinterpret_cast<const char *>(b.data()), b.size()); }

py::list out_list(const std::vector<vek::Bytes> &l) {
    py::list r;
    for (const vek::Bytes &b : l) r.append(out(b));
    return r;
}

// Cell indices from Python ints: a negative or huge one is bad input
// (ValueError), as an index of 128 or more is.
std::vector<std::uint64_t> indices(const py::sequence &l) {
    std::vector<std::uint64_t> out;
    for (const py::handle &h : l) {
        if (!py::isinstance<py::int_>(h)) throw py::type_error("a cell index is an int");
        try {
            out.push_back(h.cast<std::uint64_t>());
        } catch (const py::cast_error &) {
            throw py::value_error("cell index out of range");
        }
    }
    return out;
}

using S = vek::kzg::Settings;

// Refuses a batch with an item of the wrong length, or lists of different
// counts, as the C function would, before the items are copied: a refused
// batch must not take memory in proportion to it. Items of the right length
// are left for the C function to check.
void need_lengths(const char *op, std::initializer_list<std::pair<const std::vector<py::bytes> *, size_t>> lists) {
    const size_t n = lists.begin()->first->size();
    for (const auto &[list, len] : lists) {
        bool fits = list->size() == n;
        for (size_t i = 0; fits && i < list->size(); i++) fits = static_cast<size_t>(py::len((*list)[i])) == len;
        if (!fits) throw vek::Error(std::string(op) + ": " + vek::kzg_error_text(vek::KZG_ERR_LENGTH));
    }
}

}  // namespace

void register_kzg(py::module_ &m) {
    py::module_ k = m.def_submodule("kzg", "KZG commitments on BLS12-381 for Ethereum's blobs (EIP-4844) "
                                           "and cells (EIP-7594), over bytes.");
    auto settings_class = py::class_<S>(k, "Settings", "A loaded trusted setup; the functions are its methods.",
                                        py::custom_type_setup(vek_python::guard_new))
        .def_static("load", [](const std::string &path) {
            py::gil_scoped_release unlocked;
            return S::load(path); }, py::arg("path"),
            "The setup from its standard text form in a file; ValueError if malformed.")
        .def_static("from_bytes", [](const py::bytes &data) {
            vek::Bytes d = in(data);
            py::gil_scoped_release unlocked;
            return S::from_bytes(d); }, py::arg("data"),
            "The setup from the bytes of its text form (or its raw points).")
        .def("blob_to_kzg_commitment", [](const S &s, const py::bytes &blob) {
            vek::Bytes b = in(blob), r;
            { py::gil_scoped_release unlocked; r = s.blob_to_kzg_commitment(b); }
            return out(r); }, py::arg("blob"))
        .def("compute_kzg_proof", [](const S &s, const py::bytes &blob, const py::bytes &z) {
            vek::Bytes b = in(blob), zz = in(z);
            std::pair<vek::Bytes, vek::Bytes> r;
            { py::gil_scoped_release unlocked; r = s.compute_kzg_proof(b, zz); }
            return py::make_tuple(out(r.first), out(r.second)); }, py::arg("blob"), py::arg("z"),
            "(proof, y) with y the blob's polynomial at z.")
        .def("compute_blob_kzg_proof", [](const S &s, const py::bytes &blob, const py::bytes &commitment) {
            vek::Bytes b = in(blob), c = in(commitment), r;
            { py::gil_scoped_release unlocked; r = s.compute_blob_kzg_proof(b, c); }
            return out(r); }, py::arg("blob"), py::arg("commitment"))
        .def("verify_kzg_proof", [](const S &s, const py::bytes &commitment, const py::bytes &z, const py::bytes &y,
                                    const py::bytes &proof) {
            vek::Bytes c = in(commitment), zz = in(z), yy = in(y), p = in(proof);
            py::gil_scoped_release unlocked;
            return s.verify_kzg_proof(c, zz, yy, p); },
            py::arg("commitment"), py::arg("z"), py::arg("y"), py::arg("proof"))
        .def("verify_blob_kzg_proof", [](const S &s, const py::bytes &blob, const py::bytes &commitment,
                                         const py::bytes &proof) {
            vek::Bytes b = in(blob), c = in(commitment), p = in(proof);
            py::gil_scoped_release unlocked;
            return s.verify_blob_kzg_proof(b, c, p); },
            py::arg("blob"), py::arg("commitment"), py::arg("proof"))
        .def("verify_blob_kzg_proof_batch", [](const S &s, const std::vector<py::bytes> &blobs,
                                               const std::vector<py::bytes> &commitments,
                                               const std::vector<py::bytes> &proofs) {
            need_lengths("verify_blob_kzg_proof_batch", {{&blobs, vek::KZG_BYTES_PER_BLOB},
                                                         {&commitments, vek::KZG_BYTES_PER_COMMITMENT},
                                                         {&proofs, vek::KZG_BYTES_PER_PROOF}});
            auto b = in_list(blobs), c = in_list(commitments), p = in_list(proofs);
            py::gil_scoped_release unlocked;
            return s.verify_blob_kzg_proof_batch(b, c, p); },
            py::arg("blobs"), py::arg("commitments"), py::arg("proofs"))
        .def("compute_cells", [](const S &s, const py::bytes &blob) {
            vek::Bytes b = in(blob);
            vek::kzg::Cells r;
            { py::gil_scoped_release unlocked; r = s.compute_cells(b); }
            return out_list(r); }, py::arg("blob"), "The 128 cells of the extended blob.")
        .def("compute_cells_and_kzg_proofs", [](const S &s, const py::bytes &blob) {
            vek::Bytes b = in(blob);
            std::pair<vek::kzg::Cells, vek::kzg::Proofs> r;
            { py::gil_scoped_release unlocked; r = s.compute_cells_and_kzg_proofs(b); }
            return py::make_tuple(out_list(r.first), out_list(r.second)); }, py::arg("blob"),
            "(cells, proofs), 128 of each.")
        .def("recover_cells_and_kzg_proofs", [](const S &s, const py::sequence &cell_index_list,
                                                const std::vector<py::bytes> &cells) {
            auto cell_indices = indices(cell_index_list);
            auto c = in_list(cells);
            std::pair<vek::kzg::Cells, vek::kzg::Proofs> r;
            { py::gil_scoped_release unlocked; r = s.recover_cells_and_kzg_proofs(cell_indices, c); }
            return py::make_tuple(out_list(r.first), out_list(r.second)); },
            py::arg("cell_indices"), py::arg("cells"),
            "(cells, proofs) of the whole extended blob from at least half its cells, indices ascending.")
        .def("verify_cell_kzg_proof_batch", [](const S &s, const std::vector<py::bytes> &commitments,
                                               const py::sequence &cell_index_list,
                                               const std::vector<py::bytes> &cells,
                                               const std::vector<py::bytes> &proofs) {
            auto cell_indices = indices(cell_index_list);
            need_lengths("verify_cell_kzg_proof_batch", {{&cells, vek::KZG_BYTES_PER_CELL},
                                                         {&commitments, vek::KZG_BYTES_PER_COMMITMENT},
                                                         {&proofs, vek::KZG_BYTES_PER_PROOF}});
            auto c = in_list(commitments), ce = in_list(cells), p = in_list(proofs);
            py::gil_scoped_release unlocked;
            return s.verify_cell_kzg_proof_batch(c, cell_indices, ce, p); },
            py::arg("commitments"), py::arg("cell_indices"), py::arg("cells"), py::arg("proofs"));
    vek_python::refuse_pickling(settings_class);
}
