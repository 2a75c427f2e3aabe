#pragma once
// What every part of the compiled module shares: arrays between numpy and the libraries,
// the libraries' errors and warnings as Python's, and work spread over threads that Ctrl-C
// can stop between items.
#include <armadillo>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zelkarion_python {

namespace py = pybind11;

// A one-dimensional array of any real dtype and memory order as a column of doubles (copied
// once, converted where it is not float64). Raises ValueError naming `name` for another number
// of dimensions, an empty array, or (when `finite`) a NaN or infinity.
arma::vec column(const py::handle& values, const std::string& name, bool finite = true);

// The same for a two-dimensional array: ValueError for another shape or a non-finite value.
arma::mat matrix(const py::handle& values, const std::string& name);

// Hands an array to numpy without copying its elements: the numpy array owns it from here.
py::array owned(arma::mat&& values);              // shape (rows, columns)
py::array owned_flat(arma::mat&& values);         // shape (elements,): a row or a column
py::array owned_complex(arma::cx_vec&& values);   // shape (elements,)

// Lines the computation wrote that are warnings ("Warning: ..."), raised as ZelkarionWarning
// in the calling Python thread; `prefix` goes before each message. Needs the GIL.
void raise_warnings(const std::vector<std::string>& console, const std::string& prefix = "");

// Runs compute(i) for i = 0..count-1 on `jobs` threads (0: every core) without the GIL.
// The caller's thread waits and, every so often, takes the GIL to let Python handle signals:
// Ctrl-C lets the items already started finish, starts no more, and raises KeyboardInterrupt.
// An exception from compute ends the work the same way and is rethrown. Call with the GIL.
void for_each_item(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& compute);

// Registers the translation of the libraries' errors into Python's exceptions.
void register_errors(py::module_& module);

void bind_records(py::module_& module);
void bind_spectra(py::module_& module);
void bind_building(py::module_& module);
void bind_riccati(py::module_& module);

}  // namespace zelkarion_python
