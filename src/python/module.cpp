// The compiled half of the zelkarion package: one submodule per public module, each a thin
// layer over the libraries the runners call. The public names, docstrings and argument
// handling live in the package's Python modules.
#include "convert.hpp"

PYBIND11_MODULE(_core, module) {
    namespace zp = zelkarion_python;
    module.doc() = "Compiled computations of the zelkarion package; use the public modules instead.";
    zp::register_errors(module);
    auto records = module.def_submodule("records");
    auto spectra = module.def_submodule("spectra");
    auto building = module.def_submodule("building");
    auto riccati = module.def_submodule("riccati");
    zp::bind_records(records);
    zp::bind_spectra(spectra);
    zp::bind_building(building);
    zp::bind_riccati(riccati);
}
