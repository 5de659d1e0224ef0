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

#include "../internal/length_message.h"
#include "bytes_arg.h"
#include "guard.h"

namespace py = pybind11;
using vek_python::bytes_arg;
using vek_python::bytes_list_arg;

namespace {

// Binds vek::kzg::Settings to Python as the class Settings of a kzg submodule, with instances made
// by its static methods load and from_bytes. A method turns its Python arguments into C++ values
// while it holds the GIL, drops the GIL for the computation, and has it back before it builds
// Python results through out and out_list. The two batch verifiers also run need_lengths over
// their lists before converting them, so counts and item sizes are settled first. The steps have
// to stay in that order, because no Python object may be touched while the GIL is released.
py::bytes out(const vek::Bytes &b) { return vek_python::to_bytes(b); }

// Keeps the order of l, so item i of the Python list is cell or proof i. It creates Python
// objects, so callers reach it only after the block that released the GIL has closed.
py::list out_list(const std::vector<vek::Bytes> &l) {
    py::list r;
    for (const vek::Bytes &b : l) r.append(out(b));
    return r;
}

// Cell indices from Python ints: a negative or huge one is bad input
// (ValueError), as an index of 128 or more is.
std::vector<std::uint64_t> indices(const py::handle &l) {
    // A str is a sequence too, so it is excluded by name: "12" would otherwise be walked character
    // by character and fail on its first item with a message about an index, not about the
    // argument.
    if (!py::isinstance<py::sequence>(l) || py::isinstance<py::str>(l))
        throw py::type_error("cell_indices: expected a list of int, got " +
                             std::string(py::str(py::type::handle_of(l).attr("__name__"))));
    // Hides the function out within this body; no bytes are built here.
    std::vector<std::uint64_t> out;
    for (const py::handle &h : l) {
        // bool derives from int in Python, so True and False get through as 1 and 0. A float or a
        // numeric string stops here, before the cast below could try to convert it.
        if (!py::isinstance<py::int_>(h)) throw py::type_error("a cell index is an int");
        try {
            // The cast throws cast_error for a value that does not fit 64 unsigned bits, such as
            // -1 or 2**64, and the handler turns that into ValueError. 128 does fit, so it passes
            // here and is left to the settings' own check.
            out.push_back(h.cast<std::uint64_t>());
        } catch (const py::cast_error &) {
            throw py::value_error("cell index out of range");
        }
    }
    return out;
}

using S = vek::kzg::Settings;

// The sign is tested before the cast, since -1 would wrap to the largest unsigned value and ask
// for billions of threads. 0 is passed on as it is; what it means is decided by the function that
// receives it.
unsigned thread_count(int threads) {
    if (threads < 0) throw py::value_error("threads: expected 0 or more, got " + std::to_string(threads));
    return static_cast<unsigned>(threads);
}

// One column of a batch: the Python list, the name that error messages use for it, and the byte
// length each of its items must have. The handle owns no reference, so the caller's argument has
// to outlive the check, as it does when the List is built within the call to need_lengths.
struct List {
    py::handle list;
    const char *name;
    size_t len;  // of each item
};

// The lists' counts (against the first's) and their items' lengths, checked
// before any item is copied, so that a refused batch takes no memory in
// proportion to it; the messages are the C++ layer's ("commitments: 1 item,
// expected 2 (one per blob)", "blobs[3]: 0 bytes, expected 131072").
void need_lengths(const char *per, std::initializer_list<List> lists) {
    // One inner vector for each List, in the same order, which is why k can count along with both
    // loops below. The py::object items hold references, so they stay alive until the checks are
    // done.
    std::vector<std::vector<py::object>> items;
    for (const List &l : lists) items.push_back(vek_python::list_items(l.list, l.name));
    // The first list sets the count for the others, so the caller puts first the one that per
    // names. If it is empty, n is 0: the other lists must be empty as well, the length loop does
    // nothing, and the batch passes. The braced list itself must not be empty, as items[0] is read
    // unconditionally.
    const size_t n = items[0].size();
    size_t k = 0;
    for (const List &l : lists) {
        // The counts of all lists are compared before any length is read. That gives a wrong count
        // precedence over a wrong length in the messages, and it keeps items[k][i] in range in the
        // loop below, where i runs up to the first list's count.
        if (items[k].size() != n) throw vek::Error(vek::count_message(l.name, items[k].size(), n, per));
        k++;
    }
    k = 0;
    for (const List &l : lists) {
        for (size_t i = 0; i < n; i++) {
            const std::string item = vek::item_name(l.name, i);
            // Only the length is asked for here. For the second list and i = 3 the name is that of
            // commitments[3]; a length of 47 where l.len is 48 ends the whole check at that item,
            // and later items are not looked at.
            const size_t got = vek_python::bytes_len(items[k][i], item);
            if (got != l.len) throw vek::Error(vek::length_message(item, got, l.len));
        }
        k++;
    }
}

}  // namespace

// Adds the constants, then the class, then the refusal to pickle. No builder is set for Settings,
// so guarded_new finds none and answers Settings() or Settings.__new__ with TypeError; that leaves
// load and from_bytes as the ways to get a value.
void register_kzg(py::module_ &m) {
    // The docstrings below open with their own signatures, in Python's
    // terms (bytes-like arguments), in place of pybind11's (object).
    py::options own_signatures;
    // The options object restores the previous setting when it is destroyed at the end of this
    // function, so modules registered afterwards keep their generated signatures.
    own_signatures.disable_function_signatures();
    py::module_ k = m.def_submodule("kzg", "KZG commitments on BLS12-381 for Ethereum's blobs (EIP-4844) "
                                           "and cells (EIP-7594), over bytes.\n\n"
                                           "Byte arguments take any bytes-like object (bytes, bytearray, "
                                           "memoryview). A wrong type raises TypeError naming the argument; "
                                           "a wrong length, a field element at or above r, a point that does "
                                           "not decode or a bad cell index raise vek.Error (a ValueError), "
                                           "e.g. \"blob: 126976 bytes, expected 131072\".");
    // These attributes are plain Python ints made from the C++ constants. Rebinding one from
    // Python changes no check, since need_lengths is given the C++ constants directly.
    k.attr("BYTES_PER_BLOB") = py::int_(static_cast<size_t>(vek::KZG_BYTES_PER_BLOB));
    k.attr("BYTES_PER_COMMITMENT") = py::int_(static_cast<size_t>(vek::KZG_BYTES_PER_COMMITMENT));
    k.attr("BYTES_PER_PROOF") = py::int_(static_cast<size_t>(vek::KZG_BYTES_PER_PROOF));
    k.attr("BYTES_PER_FIELD_ELEMENT") = py::int_(static_cast<size_t>(vek::KZG_BYTES_PER_FIELD_ELEMENT));
    k.attr("BYTES_PER_CELL") = py::int_(static_cast<size_t>(vek::KZG_BYTES_PER_CELL));
    k.attr("CELLS_PER_EXT_BLOB") = py::int_(static_cast<size_t>(vek::KZG_CELLS_PER_EXT_BLOB));
    // Kept in a variable because refuse_pickling needs the finished class after the chain of
    // definitions.
    auto settings_class = py::class_<S>(k, "Settings",
        "A loaded trusted setup; the functions are its methods. Safe to share between threads; "
        "every method releases the GIL while it computes.",
        py::custom_type_setup(vek_python::guard_new))
        .def_static("load", [](const py::object &path, int threads) {
            // Checked before the path is looked at, so a negative count raises without any file
            // being opened.
            const unsigned t = thread_count(threads);
            // None selects the built-in setup. The result is built while the GIL is released, and
            // the guard takes the GIL back as the lambda returns, before pybind11 wraps the value.
            if (path.is_none()) {
                py::gil_scoped_release unlocked;
                return S::ethereum(t);
            }
            // Runs ahead of os.fspath, which would accept a bytes path; bytes has no __fspath__
            // and is refused here, with a message that names the argument.
            if (!py::isinstance<py::str>(path) && !py::hasattr(path, "__fspath__"))
                throw py::type_error("path: expected str or os.PathLike, got " +
                                     std::string(py::str(py::type::handle_of(path).attr("__name__"))));
            // Returns a str unchanged and calls __fspath__ on anything else. Such a method may
            // itself return bytes, hence the second type check on the next line.
            py::object fs = py::module_::import("os").attr("fspath")(path);
            if (!py::isinstance<py::str>(fs)) throw py::type_error("path: expected a str path");
            const std::string p = fs.cast<std::string>();
            // Declared after fs, so it is destroyed first: the GIL is held again by the time fs
            // gives up its reference. The load uses only p and t, which are C++ values.
            py::gil_scoped_release unlocked;
            return S::load(p, t); }, py::arg("path") = py::none(), py::arg("threads") = 0,
            "load(path=None, threads=0) -> Settings\n\n"
            "The setup from its standard text form in the file path, or Ethereum's trusted setup "
            "(compiled into the module) when path is None. threads: 0 loads on every CPU the process "
            "may run on and lets the methods use up to 4; n uses n for both (1: the caller's thread "
            "only). Raises vek.Error if the file cannot be read or is malformed.")
        .def_static("from_bytes", [](const py::object &data, int threads) {
            // Reads the Python object, so it comes before the GIL is released. It also precedes
            // the thread count, so when both arguments are bad the error is about data; load
            // checks them the other way round.
            vek::Bytes d = bytes_arg(data, "data");
            const unsigned t = thread_count(threads);
            py::gil_scoped_release unlocked;
            return S::from_bytes(d, t); }, py::arg("data"), py::arg("threads") = 0,
            "from_bytes(data, threads=0) -> Settings\n\n"
            "The setup from the bytes of its text form, or its raw points (4096 * 48 + 65 * 96 + "
            "4096 * 48 bytes). threads as for load. Raises vek.Error if malformed.")
        .def_property("threads", &S::threads, [](S &s, int threads) { s.set_threads(thread_count(threads)); },
            "The threads the methods use (1: the caller's thread only; 0 counts as 1). Setting it is "
            "not safe while another thread calls a method of the same settings.")
        .def("blob_to_kzg_commitment", [](const S &s, const py::object &blob) {
            // r is declared outside the inner block so that it survives it. The closing brace
            // there takes the GIL back, and out(r) below needs it to create the bytes object.
            vek::Bytes b = bytes_arg(blob, "blob"), r;
            { py::gil_scoped_release unlocked; r = s.blob_to_kzg_commitment(b); }
            return out(r); }, py::arg("blob"),
            "blob_to_kzg_commitment(blob) -> bytes\n\n"
            "The 48-byte commitment to the blob (131072 bytes: 4096 field elements of 32 bytes "
            "big-endian, each below r). Raises vek.Error on a wrong length or an element at or above r.")
        .def("compute_kzg_proof", [](const S &s, const py::object &blob, const py::object &z) {
            vek::Bytes b = bytes_arg(blob, "blob"), zz = bytes_arg(z, "z");
            // Filled without the GIL: first is the proof and second is y, the order of the tuple
            // returned to Python.
            std::pair<vek::Bytes, vek::Bytes> r;
            { py::gil_scoped_release unlocked; r = s.compute_kzg_proof(b, zz); }
            return py::make_tuple(out(r.first), out(r.second)); }, py::arg("blob"), py::arg("z"),
            "compute_kzg_proof(blob, z) -> (proof, y)\n\n"
            "The 48-byte proof that the blob's polynomial takes the value y (32 bytes) at z (32 bytes, "
            "below r). Raises vek.Error on bad input.")
        .def("compute_blob_kzg_proof", [](const S &s, const py::object &blob, const py::object &commitment) {
            vek::Bytes b = bytes_arg(blob, "blob"), c = bytes_arg(commitment, "commitment"), r;
            { py::gil_scoped_release unlocked; r = s.compute_blob_kzg_proof(b, c); }
            return out(r); }, py::arg("blob"), py::arg("commitment"),
            "compute_blob_kzg_proof(blob, commitment) -> bytes\n\n"
            "The 48-byte proof at the blob's Fiat-Shamir challenge for the commitment (which is "
            "decoded, not checked against the blob). Raises vek.Error on bad input.")
        .def("verify_kzg_proof", [](const S &s, const py::object &commitment, const py::object &z,
                                    const py::object &y, const py::object &proof) {
            vek::Bytes c = bytes_arg(commitment, "commitment"), zz = bytes_arg(z, "z"), yy = bytes_arg(y, "y"),
                       p = bytes_arg(proof, "proof");
            // No inner block is needed here: the result is a plain bool, and nothing touches a
            // Python object between this line and the return that ends the release.
            py::gil_scoped_release unlocked;
            return s.verify_kzg_proof(c, zz, yy, p); },
            py::arg("commitment"), py::arg("z"), py::arg("y"), py::arg("proof"),
            "verify_kzg_proof(commitment, z, y, proof) -> bool\n\n"
            "Whether proof shows that the committed polynomial takes y at z. False only for a "
            "well-formed statement that does not hold; bad bytes raise vek.Error.")
        .def("verify_blob_kzg_proof", [](const S &s, const py::object &blob, const py::object &commitment,
                                         const py::object &proof) {
            vek::Bytes b = bytes_arg(blob, "blob"), c = bytes_arg(commitment, "commitment"),
                       p = bytes_arg(proof, "proof");
            py::gil_scoped_release unlocked;
            return s.verify_blob_kzg_proof(b, c, p); },
            py::arg("blob"), py::arg("commitment"), py::arg("proof"),
            "verify_blob_kzg_proof(blob, commitment, proof) -> bool\n\n"
            "Whether proof shows that commitment is the blob's. Bad bytes raise vek.Error.")
        .def("verify_blob_kzg_proof_batch", [](const S &s, const py::object &blobs,
                                               const py::object &commitments, const py::object &proofs) {
            // blobs comes first and so sets the count. Six blobs hold 6 * 131072 = 786432 bytes,
            // and one short proof among them is found here before the conversions below take that
            // memory.
            need_lengths("blob", {{blobs, "blobs", vek::KZG_BYTES_PER_BLOB},
                                  {commitments, "commitments", vek::KZG_BYTES_PER_COMMITMENT},
                                  {proofs, "proofs", vek::KZG_BYTES_PER_PROOF}});
            auto b = bytes_list_arg(blobs, "blobs"), c = bytes_list_arg(commitments, "commitments"),
                 p = bytes_list_arg(proofs, "proofs");
            py::gil_scoped_release unlocked;
            return s.verify_blob_kzg_proof_batch(b, c, p); },
            py::arg("blobs"), py::arg("commitments"), py::arg("proofs"),
            "verify_blob_kzg_proof_batch(blobs, commitments, proofs) -> bool\n\n"
            "verify_blob_kzg_proof on lists of equal length with one pairing product; an empty batch "
            "holds. Lists of different lengths or bad bytes raise vek.Error.")
        .def("compute_cells", [](const S &s, const py::object &blob) {
            // Converted under the GIL; the 128 cells are computed without it and become Python
            // objects only in out_list.
            vek::Bytes b = bytes_arg(blob, "blob");
            vek::kzg::Cells r;
            { py::gil_scoped_release unlocked; r = s.compute_cells(b); }
            return out_list(r); }, py::arg("blob"),
            "compute_cells(blob) -> list[bytes]\n\n"
            "The 128 cells (2048 bytes each) of the extended blob. Raises vek.Error on a bad blob.")
        .def("compute_cells_and_kzg_proofs", [](const S &s, const py::object &blob) {
            vek::Bytes b = bytes_arg(blob, "blob");
            std::pair<vek::kzg::Cells, vek::kzg::Proofs> r;
            { py::gil_scoped_release unlocked; r = s.compute_cells_and_kzg_proofs(b); }
            return py::make_tuple(out_list(r.first), out_list(r.second)); }, py::arg("blob"),
            "compute_cells_and_kzg_proofs(blob) -> (cells, proofs)\n\n"
            "The 128 cells and their 128 proofs (48 bytes each), in cell order.")
        .def("recover_cells_and_kzg_proofs", [](const S &s, const py::object &cell_index_list,
                                                const py::object &cells) {
            // The indices are converted first, so a bad one raises before the cells are read.
            // There is no need_lengths in this method: the number of cells, their match with the
            // indices and the ascending order are left to the library call.
            auto cell_indices = indices(cell_index_list);
            auto c = bytes_list_arg(cells, "cells");
            std::pair<vek::kzg::Cells, vek::kzg::Proofs> r;
            { py::gil_scoped_release unlocked; r = s.recover_cells_and_kzg_proofs(cell_indices, c); }
            return py::make_tuple(out_list(r.first), out_list(r.second)); },
            py::arg("cell_indices"), py::arg("cells"),
            "recover_cells_and_kzg_proofs(cell_indices, cells) -> (cells, proofs)\n\n"
            "Every cell and proof of the extended blob from at least 64 distinct cells, "
            "cell_indices[i] naming cells[i], in ascending order. Raises vek.Error on too few cells, "
            "a repeated, unsorted or out-of-range index, or bad bytes.")
        .def("verify_cell_kzg_proof_batch", [](const S &s, const py::object &commitments,
                                               const py::object &cell_index_list, const py::object &cells,
                                               const py::object &proofs) {
            auto cell_indices = indices(cell_index_list);
            // cells is listed first although commitments is the first Python argument, so that the
            // counts are measured per cell. With 128 cells of one blob, a single commitment is
            // refused: it has to be repeated 128 times. The indices are not bytes and have no
            // place in this check; their count goes to the library call as it is.
            need_lengths("cell", {{cells, "cells", vek::KZG_BYTES_PER_CELL},
                                  {commitments, "commitments", vek::KZG_BYTES_PER_COMMITMENT},
                                  {proofs, "proofs", vek::KZG_BYTES_PER_PROOF}});
            auto c = bytes_list_arg(commitments, "commitments"), ce = bytes_list_arg(cells, "cells"),
                 p = bytes_list_arg(proofs, "proofs");
            py::gil_scoped_release unlocked;
            return s.verify_cell_kzg_proof_batch(c, cell_indices, ce, p); },
            py::arg("commitments"), py::arg("cell_indices"), py::arg("cells"), py::arg("proofs"),
            "verify_cell_kzg_proof_batch(commitments, cell_indices, cells, proofs) -> bool\n\n"
            "Whether every cells[i] is the evaluation over the coset cell_indices[i] of the polynomial "
            "committed to in commitments[i], as proofs[i] proves. The four lists have one length; "
            "commitments may repeat; an empty batch holds. Bad input raises vek.Error.");
    // Defines __reduce__ and __reduce_ex__ to raise TypeError, which stops copy.copy and
    // copy.deepcopy as well as pickle, since copy falls back on the same methods.
    vek_python::refuse_pickling(settings_class);
}
