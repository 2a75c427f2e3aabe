// building.run and building.study: the headless run of zelk_batch, from its words, with the
// figures as numpy arrays and the peaks of the run's result.
#include "convert.hpp"

#include "batch/zelk_batch.hpp"
#include "engine/figures.hpp"
#include "engine/run.hpp"
#include "platform/core/blas_threads.hpp"
#include "platform/core/console.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/paths.hpp"

#include <pybind11/stl.h>

#include <exception>
#include <memory>
#include <new>

namespace zelkarion_python {

namespace {

// What one run gives, held until Python takes it.
struct Outcome {
    std::string status = "ok";  // "ok", "refused" (bad arguments), "failed" (the run could not finish)
    std::string message;
    std::vector<std::string> console;
    std::vector<engine::FigureDescription> figures;
    std::vector<std::pair<const char*, arma::vec>> peaks;
};

// The run the words describe, as zelk_batch reads and runs them. Throws as the runner's stages
// throw: platform::Error for arguments refused, anything else for a run that failed.
void perform(const std::vector<std::string>& words, Outcome& out, bool& arguments_read) {
    platform::ThreadConsoleCapture console;
    arguments_read = false;
    const batch::Arguments arguments = batch::parse_arguments(words);
    const engine::RunInputs inputs = batch::checked_inputs(arguments);
    arguments_read = true;
    engine::RunResult r = batch::run_result(arguments, engine::plan_run(inputs));
    out.figures = engine::result_figures(r);
    out.console = console.lines();
    out.peaks = {{"x_max", std::move(r.x_max)},   {"v_max", std::move(r.v_max)},   {"a_max", std::move(r.a_max)},
                 {"xt_max", std::move(r.xt_max)}, {"d_el", std::move(r.d_el)},     {"dv_el", std::move(r.dv_el)},
                 {"F_el", std::move(r.F_el)},     {"F_vis", std::move(r.F_vis)},   {"d_tmd", std::move(r.d_tmd)},
                 {"dv_tmd", std::move(r.dv_tmd)}, {"F_tmd", std::move(r.F_tmd)},   {"Fv_tmd", std::move(r.Fv_tmd)},
                 {"u_max", std::move(r.u_max)}};
}

// The same for a run of a study: a failure is the run's status and message, as the study
// runner reports it, so one bad run never stops the others.
void perform_in_study(const std::vector<std::string>& words, Outcome& out) {
    bool arguments_read = false;
    try {
        perform(words, out, arguments_read);
    } catch (const std::bad_alloc&) {
        out.status = "failed";
        out.message = arguments_read ? "there is not enough memory for the run." : "there is not enough memory to read the arguments.";
    } catch (const platform::Error& e) {
        out.status = arguments_read ? "failed" : "refused";
        out.message = e.what();
    } catch (const std::exception& e) {
        out.status = "failed";
        out.message = e.what();
    }
}

py::object text_or_none(const std::optional<std::string>& text) { return text ? py::object(py::str(*text)) : py::object(py::none()); }

py::object ticks(arma::rowvec& row) { return row.is_empty() ? py::object(py::none()) : py::object(owned_flat(std::move(row))); }

// The outcome as the dict the Python side wraps; arrays are handed over, not copied.
py::dict as_dict(Outcome&& o) {
    py::dict d;
    d["status"] = o.status;
    d["message"] = o.message;
    d["console"] = o.console;
    py::list figures;
    for (engine::FigureDescription& f : o.figures) {
        py::dict fig;
        fig["number"] = f.number;
        fig["name"] = text_or_none(f.name);
        fig["title"] = f.title;
        fig["xlabel"] = f.xlabel;
        fig["ylabel"] = f.ylabel;
        fig["xscale"] = f.xscale;
        fig["yscale"] = f.yscale;
        fig["xtick"] = ticks(f.xtick);
        fig["ytick"] = ticks(f.ytick);
        py::list series;
        for (engine::Series& s : f.series) {
            py::dict one;
            one["x"] = owned_flat(std::move(s.x));
            one["y"] = owned_flat(std::move(s.y));
            one["style"] = s.style;
            series.append(one);
        }
        fig["series"] = series;
        if (f.legend) {
            py::dict legend;
            legend["labels"] = f.legend->labels;
            legend["location"] = f.legend->location;
            fig["legend"] = legend;
        } else {
            fig["legend"] = py::none();
        }
        figures.append(fig);
    }
    d["figures"] = figures;
    py::dict peaks;
    for (auto& [name, values] : o.peaks) peaks[name] = owned_flat(std::move(values));
    d["peaks"] = peaks;
    return d;
}

py::dict run(const std::vector<std::string>& words) {
    Outcome o;
    {
        py::gil_scoped_release unlocked;
        bool arguments_read = false;
        perform(words, o, arguments_read);
    }
    raise_warnings(o.console);
    return as_dict(std::move(o));
}

py::list study(const std::vector<std::vector<std::string>>& runs, unsigned jobs, bool figures) {
    std::vector<Outcome> outcomes(runs.size());
    {
        // As the study runner: every run on one BLAS thread and its stages one after another,
        // the cores going to runs; the results are those of the same runs one at a time.
        const platform::SideBySideBlas one_blas_thread;
        platform::set_side_by_side(false);
        struct Restore {
            ~Restore() { platform::set_side_by_side(std::nullopt); }
        } restore;
        for_each_item(runs.size(), jobs, [&](std::size_t i) {
            perform_in_study(runs[i], outcomes[i]);
            // Without figures a run keeps its peaks and console lines only, as the study
            // runner's summary does, so that a long study's memory stays small.
            if (!figures) std::vector<engine::FigureDescription>().swap(outcomes[i].figures);
        });
    }
    py::list out;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        raise_warnings(outcomes[i].console, "run " + std::to_string(i + 1) + ": ");
        out.append(as_dict(std::move(outcomes[i])));
    }
    return out;
}

// Where the catalogue's records and the other shipped files are: the package names the folder
// once, on import, for as long as the module lives; the user's own records folder stays the
// one the programs use.
struct DataFolders {
    platform::UserRecordsDirOverride user;
    platform::ProgramDirOverride program;
    DataFolders(std::filesystem::path user_dir, std::filesystem::path program_dir)
        : user(std::move(user_dir)), program(std::move(program_dir)) {}
};

}  // namespace

void bind_building(py::module_& m) {
    m.def("run", &run, py::arg("words"));
    m.def("study", &study, py::arg("runs"), py::arg("jobs"), py::arg("figures"));
    m.def("set_data_folder", [m](const std::string& folder) mutable {
        m.attr("_data_folders") = py::none();  // the previous overrides end first
        auto held = std::make_unique<DataFolders>(platform::user_records_dir(), folder);
        m.attr("_data_folders") = py::capsule(held.release(), [](void* p) { std::unique_ptr<DataFolders>(static_cast<DataFolders*>(p)); });
    }, py::arg("folder"));
}

}  // namespace zelkarion_python
