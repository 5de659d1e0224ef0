// Every instance of the module's classes holds a live C++ value. pybind11
// answers Python's __new__ with storage that was never constructed (every
// method then reads garbage), and pickling below protocol 2 calls its base
// type, which stops the process. Here __new__ builds the whole value (from
// a pickled state, or from the constructor's arguments) or refuses, and
// pickling goes through __new__ at every protocol. Internal to python/.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace vek_python {

namespace py = pybind11;

// How __new__ of a class builds its value: through the restorer of a
// pickled state (pybind11's in-place constructor that py::pickle made,
// given the one state argument), or through the class's constructor (given
// every argument).
struct Builder {
    py::object fn;
    bool from_state;
};
void set_builder(py::handle cls, py::object fn, bool from_state);

// For py::custom_type_setup of every class: its __new__ builds or refuses.
void guard_new(PyHeapTypeObject *heap);

// pybind11's common base type refuses to be made without a C++ type behind
// it (where it would stop the process); every other use is left as it was.
void guard_base_new();

// After py::pickle: its constructor becomes the class's builder, out of
// Python's reach (pybind11 ignores a second construction of a live value,
// so __setstate__ would change nothing); __setstate__ raises, and pickling
// at every protocol reduces to (copyreg.__newobj__, (cls, state)).
template <class C>
void restore_through_new(C &cls) {
    set_builder(cls, cls.attr("__setstate__"), true);
    // Named otherwise, so that pybind11 does not take it for a constructor.
    cls.attr("__setstate__") = py::cpp_function(
        [](py::handle, py::handle) -> py::none {
            throw py::type_error("vek values do not change in place: __setstate__ is refused");
        },
        py::name("refused_setstate"), py::is_method(cls));
    auto reduce = [](py::handle self) {
        return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"),
                              py::make_tuple(py::type::handle_of(self), self.attr("__getstate__")()));
    };
    cls.def("__reduce__", reduce);
    cls.def("__reduce_ex__", [reduce](py::handle self, int) { return reduce(self); });
}

// The __init__ of a class built in __new__: it passes the call that
// cls(...) makes right after __new__ and refuses any other (pybind11 would
// ignore it, and return None as if the value had changed).
void refuse_second_init(py::handle cls);

// A class built by py::init: __new__ runs the constructor with its
// arguments, so that cls(...) works as before and cls.__new__(cls) alone
// is refused by the constructor's own argument check; a second __init__ on
// a live value is refused.
template <class C>
void construct_in_new(C &cls) {
    set_builder(cls, cls.attr("__init__"), false);
    refuse_second_init(cls);
}

// A class without a pickled form refuses pickling at every protocol.
template <class C>
void refuse_pickling(C &cls) {
    auto refuse = [](py::handle self) -> py::none {
        throw py::type_error("cannot pickle '" +
                             std::string(py::str(py::type::handle_of(self).attr("__name__"))) + "' object");
    };
    cls.def("__reduce__", refuse);
    cls.def("__reduce_ex__", [refuse](py::handle self, int) { return refuse(self); });
}

}  // namespace vek_python
