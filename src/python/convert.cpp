#include "convert.hpp"

#include "platform/core/errors.hpp"
#include "records/import.hpp"
#include "riccati/riccati.hpp"
#include "spectrum/suite.hpp"

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <Python.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace zelkarion_python {

namespace {

// numpy's view of any real array as float64, converted only where it is not already.
py::array_t<double> as_doubles(const py::handle& values, const std::string& name) {
    const py::array given = py::array::ensure(values);
    if (!given) throw py::value_error(name + " must be an array of real numbers.");
    const char kind = given.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::value_error(name + " must hold real numbers; it holds dtype " + std::string(py::str(given.dtype())) + ".");
    return py::array_t<double>::ensure(given);
}

void require_finite(const double* first, std::size_t count, const std::string& name) {
    const double* bad = std::find_if(first, first + count, [](double x) { return !std::isfinite(x); });
    if (bad != first + count)
        throw py::value_error(name + " holds a value that is not a finite number at index " + std::to_string(bad - first) + ".");
}

template <class Matrix>
py::capsule owner_of(Matrix* held) {
    return py::capsule(held, [](void* p) { std::unique_ptr<Matrix>(static_cast<Matrix*>(p)); });
}

}  // namespace

arma::vec column(const py::handle& values, const std::string& name, bool finite) {
    const py::array_t<double> a = as_doubles(values, name);
    if (a.ndim() != 1) throw py::value_error(name + " must be one-dimensional; it has " + std::to_string(a.ndim()) + " dimensions.");
    if (a.shape(0) == 0) throw py::value_error(name + " is empty.");
    arma::vec v(static_cast<arma::uword>(a.shape(0)));
    const auto view = a.unchecked<1>();
    for (py::ssize_t i = 0; i < a.shape(0); ++i) v(static_cast<arma::uword>(i)) = view(i);
    if (finite) require_finite(v.memptr(), v.n_elem, name);
    return v;
}

arma::mat matrix(const py::handle& values, const std::string& name) {
    const py::array_t<double> a = as_doubles(values, name);
    if (a.ndim() != 2) throw py::value_error(name + " must be two-dimensional; it has " + std::to_string(a.ndim()) + " dimensions.");
    arma::mat m(static_cast<arma::uword>(a.shape(0)), static_cast<arma::uword>(a.shape(1)));
    const auto view = a.unchecked<2>();
    for (py::ssize_t c = 0; c < a.shape(1); ++c)
        for (py::ssize_t r = 0; r < a.shape(0); ++r) m(static_cast<arma::uword>(r), static_cast<arma::uword>(c)) = view(r, c);
    require_finite(m.memptr(), m.n_elem, name);
    return m;
}

py::array owned(arma::mat&& values) {
    auto held = std::make_unique<arma::mat>(std::move(values));
    const auto rows = static_cast<py::ssize_t>(held->n_rows), cols = static_cast<py::ssize_t>(held->n_cols);
    const auto item = static_cast<py::ssize_t>(sizeof(double));
    double* data = held->memptr();
    py::capsule owner = owner_of(held.release());
    return py::array_t<double>({rows, cols}, {item, item * rows}, data, owner);
}

py::array owned_flat(arma::mat&& values) {
    auto held = std::make_unique<arma::mat>(std::move(values));
    const auto n = static_cast<py::ssize_t>(held->n_elem);
    double* data = held->memptr();
    py::capsule owner = owner_of(held.release());
    return py::array_t<double>({n}, {static_cast<py::ssize_t>(sizeof(double))}, data, owner);
}

py::array owned_complex(arma::cx_vec&& values) {
    auto held = std::make_unique<arma::cx_vec>(std::move(values));
    const auto n = static_cast<py::ssize_t>(held->n_elem);
    std::complex<double>* data = held->memptr();
    py::capsule owner = owner_of(held.release());
    return py::array_t<std::complex<double>>({n}, {static_cast<py::ssize_t>(sizeof(std::complex<double>))}, data, owner);
}

void raise_warnings(const std::vector<std::string>& console, const std::string& prefix) {
    static const std::string mark = "Warning: ";
    py::object category;
    for (const std::string& line : console) {
        if (line.rfind(mark, 0) != 0) continue;
        if (!category) category = py::module_::import("zelkarion._errors").attr("ZelkarionWarning");
        const std::string message = prefix + line.substr(mark.size());
        if (PyErr_WarnEx(category.ptr(), message.c_str(), 2) != 0) throw py::error_already_set();
    }
}

void for_each_item(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& compute) {
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(count, 1)));
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0, finished = 0;
    bool stop = false;
    std::exception_ptr failure;
    const auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                const std::lock_guard lock(mutex);
                if (stop || next >= count) return;
                i = next++;
            }
            try {
                compute(i);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure) failure = std::current_exception();
                stop = true;
            }
            {
                const std::lock_guard lock(mutex);
                ++finished;
            }
            changed.notify_all();
        }
    };
    bool interrupted = false;
    {
        py::gil_scoped_release unlocked;
        std::vector<std::jthread> workers;
        for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);
        std::unique_lock lock(mutex);
        while (finished < count && !stop) {
            changed.wait_for(lock, std::chrono::milliseconds(50));
            if (finished >= count || stop) break;
            lock.unlock();
            bool signalled;
            {
                py::gil_scoped_acquire locked;
                signalled = PyErr_CheckSignals() != 0;
                // The pending exception (KeyboardInterrupt) is fetched and restored once the
                // workers are joined, so nothing else runs Python code while it is set.
                if (signalled) interrupted = true;
            }
            lock.lock();
            if (signalled) stop = true;
        }
        stop = true;
        lock.unlock();
        workers.clear();  // joins: the items started finish
    }
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
}

void register_errors(py::module_& module) {
    py::register_exception_translator([](std::exception_ptr thrown) {
        if (!thrown) return;
        const auto raise = [](const char* name, const std::string& message, const char* failure = nullptr) {
            const py::object kind = py::module_::import("zelkarion._errors").attr(name);
            const py::object error = kind(message);
            if (failure) error.attr("failure") = failure;
            PyErr_SetObject(kind.ptr(), error.ptr());
        };
        try {
            std::rethrow_exception(thrown);
        } catch (const records::ImportError& e) {
            raise("RecordError", e.what());
        } catch (const riccati::SolveError& e) {
            raise("ComputationError", e.what(), riccati::failure_text(e.failure()));
        } catch (const platform::UsageError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const suite::SuiteError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const platform::Error& e) {
            raise("ComputationError", e.what());
        }
    });
}

}  // namespace zelkarion_python
