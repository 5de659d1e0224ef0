// Byte arguments of the module: see bytes_arg.h.
#include "bytes_arg.h"

#include "../internal/length_message.h"

namespace vek_python {
namespace {

std::string type_name(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

[[noreturn]] void refuse(py::handle obj, const std::string &name, const char *expected) {
    throw py::type_error(name + ": expected " + expected + ", got " + type_name(obj));
}

// The buffer of obj, released on every path.
struct Buffer {
    Py_buffer view{};
    bool held = false;
    Buffer(py::handle obj, const std::string &name) {
        if (!PyObject_CheckBuffer(obj.ptr())) refuse(obj, name, "a bytes-like object");
        // A memoryview sliced as [::2] has a buffer but is refused here, since data() and size()
        // describe one unbroken run. The Python error is cleared because refuse raises its own
        // TypeError in its place.
        if (PyObject_GetBuffer(obj.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) {
            PyErr_Clear();
            refuse(obj, name, "a contiguous bytes-like object");
        }
        held = true;
    }
    ~Buffer() {
        if (held) PyBuffer_Release(&view);
    }
    // A copied Buffer would release the same view a second time.
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    const unsigned char *data() const { return static_cast<const unsigned char *>(view.buf); }
    // len counts bytes, not elements: a numpy array of three uint32 gives 12.
    size_t size() const { return static_cast<size_t>(view.len); }
};

// bytes and str are iterable too. Without this check b"ab" would be walked as the ints 97 and 98,
// and the message would name item 0 instead of the argument itself.
void refuse_non_list(py::handle obj, const std::string &name) {
    if (PyObject_CheckBuffer(obj.ptr()) || py::isinstance<py::str>(obj) || !py::hasattr(obj, "__iter__"))
        refuse(obj, name, "a list of bytes-like objects");
}

template <class Out, class One>
std::vector<Out> list_of(py::handle obj, const std::string &name, One one) {
    refuse_non_list(obj, name);
    std::vector<Out> out;
    size_t i = 0;
    for (py::handle item : obj) out.push_back(one(item, vek::item_name(name, i++)));
    return out;
}

}  // namespace

size_t bytes_len(py::handle obj, const std::string &name) { return Buffer(obj, name).size(); }

std::vector<py::object> list_items(py::handle obj, const std::string &name) {
    refuse_non_list(obj, name);
    std::vector<py::object> out;
    // The new reference keeps an item alive after the loop moves on, which matters for a generator
    // that holds none of its own.
    for (py::handle item : obj) out.push_back(py::reinterpret_borrow<py::object>(item));
    return out;
}

vek::Bytes bytes_arg(py::handle obj, const std::string &name) {
    Buffer b(obj, name);
    return vek::Bytes(b.data(), b.data() + b.size());
}

std::string text_arg(py::handle obj, const std::string &name) {
    Buffer b(obj, name);
    // The explicit length keeps zero bytes: b"a\0b" gives three characters.
    return std::string(reinterpret_cast<const char *>(b.data()), b.size());
}

std::vector<vek::Bytes> bytes_list_arg(py::handle obj, const std::string &name) {
    return list_of<vek::Bytes>(obj, name, bytes_arg);
}

std::vector<std::string> text_list_arg(py::handle obj, const std::string &name) {
    return list_of<std::string>(obj, name, text_arg);
}

py::bytes to_bytes(const vek::Bytes &b) { return py::bytes(reinterpret_cast<const char *>(b.data()), b.size()); }

}  // namespace vek_python
