// Byte arguments of the module: any object of the buffer protocol (bytes,
// bytearray, memoryview, array.array, numpy arrays) is read as its bytes; a
// wrong type gives a short TypeError that names the argument ("blob:
// expected a bytes-like object, got str"), never pybind11's listing of the
// value. Lengths are checked by the C++ layer, whose messages name the
// argument too. Internal to python/.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include <vek/vek.hpp>

namespace vek_python {

namespace py = pybind11;

// The bytes of a bytes-like obj; name is the argument's, for the message.
vek::Bytes bytes_arg(py::handle obj, const std::string &name);
// The byte count of a bytes-like obj, read without a copy.
size_t bytes_len(py::handle obj, const std::string &name);
// The items of a list argument (refused as bytes_list_arg refuses), without
// a copy of their bytes.
std::vector<py::object> list_items(py::handle obj, const std::string &name);
// The same as text, for messages and domain separation tags.
std::string text_arg(py::handle obj, const std::string &name);
// A list (or any iterable but a bytes-like or str) of bytes-like items;
// a bad item is named by its index: "blobs[3]: expected ...".
std::vector<vek::Bytes> bytes_list_arg(py::handle obj, const std::string &name);
std::vector<std::string> text_list_arg(py::handle obj, const std::string &name);

// bytes of b.
py::bytes to_bytes(const vek::Bytes &b);

}  // namespace vek_python
