#include "engine/run_inputs.hpp"

#include "platform/core/errors.hpp"

#include <array>
#include <string>

namespace engine {
namespace {

constexpr std::array<const char*, run_input_count> names = {
    "ndof", "prop", "constiff", "condamp", "conmass", "kbase", "alpha", "c", "k", "m",
    "tmdamp", "numtmd", "nodloc", "md", "kd", "cd", "typ1", "typ2", "modal", "nummode",
    "quake", "Earthquake", "scale", "periodic", "numfreq", "Tf", "pmax", "phase", "lddistr",
    "nod_con", "freevib", "control", "Riccati", "numsingle", "selfeq", "maxF", "singl", "equ",
    "Esingle", "Eselfeq", "wsingle", "weq", "wr", "defweight", "numdefm", "eldefm", "weight",
    "scale_el", "wmod", "scale_v", "scale_vel", "it", "iter", "desmm", "dtime", "numsteps",
    "delay", "EQ_data", "fig_modes", "fig_stiff", "fig_modal", "fig_resp", "fig_spare1",
    "fig_modcoord", "fig_force", "fig_ground", "fig_spare2", "fig_damper", "h_guictrl"};

[[noreturn]] void bad_input(std::size_t index, const char* what) {
    throw platform::UsageError(std::string("zelk_gui08: input ") + std::to_string(index + 1) + " (" +
                               names[index] + ") " + what);
}

const arma::mat& real_matrix(const std::vector<platform::Value>& values, std::size_t index) {
    const auto* matrix = std::get_if<arma::mat>(&values[index]);
    if (matrix == nullptr) bad_input(index, "must be a real matrix");
    return *matrix;
}

// Reads the inputs in order; each call consumes the next position.
class Reader {
public:
    explicit Reader(const std::vector<platform::Value>& values) : values_(values) {}

    void scalar(double& field) {
        const arma::mat& matrix = real_matrix(values_, next_);
        if (matrix.is_empty()) bad_input(next_, "must not be empty");
        field = matrix(0);
        ++next_;
    }
    void row(arma::rowvec& field) {
        const arma::mat& matrix = real_matrix(values_, next_);
        field = arma::rowvec(matrix.memptr(), matrix.n_elem);
        ++next_;
    }
    void matrix(arma::mat& field) {
        field = real_matrix(values_, next_);
        ++next_;
    }
    void table(platform::TextCell& field) {
        const auto* cell = std::get_if<platform::TextCell>(&values_[next_]);
        if (cell == nullptr) bad_input(next_, "must be a cell of texts");
        field = *cell;
        ++next_;
    }

private:
    const std::vector<platform::Value>& values_;
    std::size_t next_ = 0;
};

}  // namespace

const char* run_input_name(std::size_t position) {
    if (position < 1 || position > run_input_count) return "";
    return names[position - 1];
}

RunInputs from_values(const std::vector<platform::Value>& values) {
    if (values.size() != run_input_count) {
        throw platform::UsageError("zelk_gui08: expected 69 inputs, got " + std::to_string(values.size()));
    }
    RunInputs in;
    Reader r(values);
    r.scalar(in.ndof); r.scalar(in.prop); r.scalar(in.constiff); r.scalar(in.condamp);
    r.scalar(in.conmass); r.scalar(in.kbase); r.scalar(in.alpha);
    r.row(in.c); r.row(in.k); r.row(in.m);
    r.scalar(in.tmdamp); r.scalar(in.numtmd);
    r.row(in.nodloc); r.row(in.md); r.row(in.kd); r.row(in.cd);
    r.scalar(in.typ1); r.scalar(in.typ2); r.scalar(in.modal); r.scalar(in.nummode);
    r.scalar(in.quake); r.scalar(in.Earthquake); r.scalar(in.scale); r.scalar(in.periodic);
    r.scalar(in.numfreq);
    r.row(in.Tf); r.row(in.pmax); r.row(in.phase);
    r.scalar(in.lddistr); r.scalar(in.nod_con); r.scalar(in.freevib); r.scalar(in.control);
    r.scalar(in.Riccati); r.scalar(in.numsingle); r.scalar(in.selfeq); r.scalar(in.maxF);
    r.scalar(in.singl); r.scalar(in.equ);
    r.row(in.Esingle); r.matrix(in.Eselfeq);
    r.row(in.wsingle); r.row(in.weq); r.row(in.wr);
    r.scalar(in.defweight); r.scalar(in.numdefm);
    r.row(in.eldefm); r.row(in.weight);
    r.scalar(in.scale_el); r.row(in.wmod); r.scalar(in.scale_v); r.scalar(in.scale_vel);
    r.scalar(in.it); r.scalar(in.iter); r.scalar(in.desmm); r.scalar(in.dtime);
    r.scalar(in.numsteps); r.scalar(in.delay);
    r.table(in.EQ_data);
    r.scalar(in.fig_modes); r.scalar(in.fig_stiff); r.scalar(in.fig_modal); r.scalar(in.fig_resp);
    r.scalar(in.fig_spare1); r.scalar(in.fig_modcoord); r.scalar(in.fig_force);
    r.scalar(in.fig_ground); r.scalar(in.fig_spare2); r.scalar(in.fig_damper);
    r.scalar(in.h_guictrl);
    return in;
}

}  // namespace engine
