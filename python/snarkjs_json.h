// The readers of snarkjs's JSON as Python's json module gives it, shared by
// the Groth16 readers (groth16_python.cpp, where they are defined) and the
// PLONK and fflonk ones (plonk_python.cpp): one reader of points and
// numbers for every scheme.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include <vek/vek.hpp>

namespace vek_python {
namespace snarkjs_json {

// vek::Error "vek: <where>: <what>".
[[noreturn]] void malformed(const std::string &where, const std::string &what);
// j[key] of a dict, or vek::Error naming the key.
pybind11::object member(pybind11::handle j, const char *key, const std::string &where);
// The UTF-8 text of a str, or vek::Error naming where (a lone surrogate).
std::string text(pybind11::handle s, const std::string &where);
// A list of decimal strings.
std::vector<mpz_class> numbers(pybind11::handle j, const std::string &where);
// [x, y, z] exactly.
std::vector<mpz_class> g1(pybind11::handle j, const std::string &where);
// [[x.c0, x.c1], [y.c0, y.c1], [z.c0, z.c1]] exactly, flattened.
std::vector<mpz_class> g2(pybind11::handle j, const std::string &where);
// The parsed file: OSError when unreadable, ValueError when it is not JSON
// or nests too deeply.
pybind11::object load(const pybind11::object &path);
// The path as text for messages.
std::string name_of(const pybind11::object &path);
// Python ints from integers, and integers from a sequence of Python ints
// (TypeError for anything else).
pybind11::list to_py(const std::vector<mpz_class> &v);
std::vector<mpz_class> ints(pybind11::handle seq);

}  // namespace snarkjs_json
}  // namespace vek_python
