// The guard of the module's classes: see guard.h.
#include "guard.h"

#include <map>
#include <string>

namespace vek_python {
namespace {

// Never released: the classes live until the process ends.
std::map<PyTypeObject *, Builder> &builders() {
    // Held through a pointer so that no destructor runs at exit, when dropping references to the
    // stored Python functions could come after the interpreter has shut down.
    static auto *all = new std::map<PyTypeObject *, Builder>;
    return *all;
}

// The value guarded_new built last on this thread for a class with a
// constructor, until its __init__ (which type.__call__ makes next) passes.
// Compared, never dereferenced.
thread_local PyObject *awaiting_init = nullptr;

// The builder of the module's class that type is or derives from.
const Builder *builder_of(PyTypeObject *type) {
    // The order starts with type itself, so a class's own builder wins over a base's, and a Python
    // subclass finds the one of the class it extends.
    PyObject *mro = type->tp_mro;
    for (Py_ssize_t i = 0; mro && i < PyTuple_GET_SIZE(mro); i++) {
        auto it = builders().find(reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(mro, i)));
        if (it != builders().end()) return &it->second;
    }
    return nullptr;
}

extern "C" PyObject *guarded_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    const Builder *b = builder_of(type);
    const bool no_kwargs = !kwargs || PyDict_GET_SIZE(kwargs) == 0;
    const bool fits = b && (!b->from_state || (args && PyTuple_GET_SIZE(args) == 1 && no_kwargs));
    if (!fits) {
        PyErr_Format(PyExc_TypeError, "%s values come from the module's functions, not from __new__",
                     type->tp_name);
        return nullptr;
    }
    PyObject *self = py::detail::make_new_instance(type);
    if (!self) return nullptr;
    try {
        if (b->from_state) {
            b->fn(py::handle(self), py::handle(PyTuple_GET_ITEM(args, 0)));
        } else {
            py::tuple all(1 + (args ? PyTuple_GET_SIZE(args) : 0));
            all[0] = py::handle(self);
            for (Py_ssize_t i = 0; args && i < PyTuple_GET_SIZE(args); i++)
                all[static_cast<size_t>(i + 1)] = py::handle(PyTuple_GET_ITEM(args, i));
            if (no_kwargs) b->fn(*all);
            else b->fn(*all, **py::reinterpret_borrow<py::dict>(kwargs));
        }
    } catch (py::error_already_set &e) {
        e.restore();
        Py_DECREF(self);
        return nullptr;
    }
    if (!b->from_state) awaiting_init = self;
    return self;
}

extern "C" PyObject *guarded_base_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    // An empty list means that no base of type wraps a C++ class.
    if (py::detail::all_type_info(type).empty()) {
        PyErr_Format(PyExc_TypeError, "%s holds no C++ value and cannot be instantiated", type->tp_name);
        return nullptr;
    }
    return py::detail::pybind11_object_new(type, args, kwargs);
}

}  // namespace

void set_builder(py::handle cls, py::object fn, bool from_state) {
    builders()[reinterpret_cast<PyTypeObject *>(cls.ptr())] = Builder{std::move(fn), from_state};
}

void refuse_second_init(py::handle cls) {
    // The constructor's docstring stays the class's __init__'s.
    py::object old_doc = cls.attr("__init__").attr("__doc__");
    const std::string doc = old_doc.is_none() ? std::string() : old_doc.cast<std::string>();
    cls.attr("__init__") = py::cpp_function(
        [](py::handle self, py::args, py::kwargs) {
            if (self.ptr() == awaiting_init) {
                awaiting_init = nullptr;
                return;
            }
            throw py::type_error(std::string(Py_TYPE(self.ptr())->tp_name) +
                                 " values do not change in place: a second __init__ is refused");
        },
        // Named otherwise, so that pybind11 does not take it for a
        // constructor and skip it on a live value.
        py::name("init_once"), py::is_method(cls), py::doc(doc.c_str()));
}

void guard_new(PyHeapTypeObject *heap) { heap->ht_type.tp_new = guarded_new; }

void guard_base_new() {
    auto *base = reinterpret_cast<PyTypeObject *>(py::detail::get_internals().instance_base);
    // Replaced only while still the stock function, so calling this twice changes nothing.
    if (base->tp_new == py::detail::pybind11_object_new) base->tp_new = guarded_base_new;
}

}  // namespace vek_python
