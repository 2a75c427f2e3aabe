// riccati.care and riccati.dare: the solvers the run's control design calls, with their
// warnings as Python warnings.
#include "convert.hpp"

#include "platform/core/console.hpp"
#include "riccati/riccati.hpp"

namespace zelkarion_python {

namespace {

const char* method_name(riccati::Result::Method method) {
    switch (method) {
        case riccati::Result::Method::hamiltonian: return "hamiltonian";
        case riccati::Result::Method::pencil: return "pencil";
        case riccati::Result::Method::symplectic: return "symplectic";
        case riccati::Result::Method::doubling: return "doubling";
    }
    return "pencil";
}

using Solver = riccati::Result (*)(const arma::mat&, const arma::mat&, const arma::mat&, const riccati::Options&);

py::dict solve(Solver solver, const py::handle& A, const py::handle& B, const py::handle& Q, const py::object& R,
               const py::object& S, const py::object& E) {
    const arma::mat a = matrix(A, "A"), b = matrix(B, "B"), q = matrix(Q, "Q");
    riccati::Options options;
    if (!R.is_none()) options.R = matrix(R, "R");
    if (!S.is_none()) options.S = matrix(S, "S");
    if (!E.is_none()) options.E = matrix(E, "E");
    riccati::Result r;
    std::vector<std::string> console;
    {
        py::gil_scoped_release unlocked;
        platform::ThreadConsoleCapture capture;
        r = solver(a, b, q, options);
        console = capture.lines();
    }
    raise_warnings(console);
    py::dict out;
    out["X"] = owned(std::move(r.X));
    out["G"] = owned(std::move(r.G));
    out["L"] = owned_complex(std::move(r.L));
    out["method"] = method_name(r.method);
    out["residual"] = r.RR;
    out["error_estimate"] = r.error_estimate;
    out["warned"] = r.warned;
    return out;
}

}  // namespace

void bind_riccati(py::module_& m) {
    const auto args = [](Solver solver) {
        return [solver](const py::handle& A, const py::handle& B, const py::handle& Q, const py::object& R, const py::object& S,
                        const py::object& E) { return solve(solver, A, B, Q, R, S, E); };
    };
    m.def("care", args(&riccati::care), py::arg("A"), py::arg("B"), py::arg("Q"), py::arg("R"), py::arg("S"), py::arg("E"));
    m.def("dare", args(&riccati::dare), py::arg("A"), py::arg("B"), py::arg("Q"), py::arg("R"), py::arg("S"), py::arg("E"));
}

}  // namespace zelkarion_python
