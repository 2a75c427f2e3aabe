#include "engine/run_memory.hpp"

#include "engine/loads.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/memory.hpp"
#include "platform/core/text.hpp"
#include "records/catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {
namespace {

// Values per time step besides the state history: time, the harmonic factor, the response
// rows of the peak nodes and the dampers, the modal coordinates, the figures' copies of all
// of them and the batch runner's JSON of those. Calibrated on whole runs of the batch runner
// (growth of the peak resident memory from 100 000 to 400 000 steps): about 142 values per
// step in the modal formulation, which shows the modal coordinates, 15 in the conventional
// one, and 29 more per control force; rounded up here.
constexpr double modal_values = 145;
constexpr double conventional_values = 20;
constexpr double values_per_force = 30;

bool on(double flag) { return flag == 1; }

double count(double value) { return std::isfinite(value) && value >= 0 ? std::round(value) : 0; }

// The steps a run takes: numsteps, or fewer when an earthquake record is shorter.
double run_steps(const RunInputs& in) {
    double steps = count(in.numsteps);
    if (!on(in.quake)) return steps;
    const double record = in.Earthquake;
    if (!(record >= 1) || record + 1 > static_cast<double>(in.EQ_data.n_rows) ||
        records::catalogue_column::points >= in.EQ_data.n_cols)
        return steps;
    const arma::mat points =
        platform::str2num(in.EQ_data(static_cast<arma::uword>(record), records::catalogue_column::points));
    if (points.n_elem == 1 && points(0) >= 1) steps = capped_steps(steps, points(0));
    return steps;
}

}  // namespace

double run_memory_need(const RunInputs& in) {
    if (!on(in.typ2) || !(on(in.quake) || on(in.periodic) || on(in.freevib))) return 0;
    const double n = count(in.ndof) + (on(in.tmdamp) ? count(in.numtmd) : 0);
    const double modes = on(in.typ1) ? std::min(count(in.nummode), n) : 0;
    const double nst = on(in.modal) ? modes : n;
    const double forces =
        on(in.control) ? (on(in.singl) ? count(in.numsingle) : 0) + (on(in.equ) ? count(in.selfeq) : 0) : 0;
    const double values = 2 * nst + values_per_force * forces + (on(in.modal) ? modal_values : conventional_values);
    return (run_steps(in) + 1) * values * sizeof(double);
}

void check_run_memory(const RunInputs& in) {
    const double need = run_memory_need(in);
    const auto limit = static_cast<double>(platform::memory_limit());
    if (need <= limit) return;
    throw platform::NumericError("numsteps = " + platform::num2str(in.numsteps) + ": a run of " +
                                 platform::num2str(run_steps(in)) + " time steps needs about " +
                                 platform::memory_text(need) + " of memory for its histories and figures, more than the " +
                                 platform::memory_text(limit) + " there is.");
}

}  // namespace engine
