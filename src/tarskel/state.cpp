#include "tarskel/state.hpp"

#include "records/catalogue.hpp"
#include "records/record.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/text.hpp"

#include <cmath>

namespace tarskel {

namespace {

using platform::held_number;

arma::uword whole_count(const arma::mat& value, const char* name) {
    if (auto n = platform::count_of(platform::held_number(value, name), platform::Counting::exact)) return *n;
    throw platform::UsageError(std::string(name) + " must be a whole number.");
}

int record_number(double value) {
    if (value != std::floor(value) || !(std::fabs(value) < 1e6))
        throw platform::UsageError("A record number must be a whole number.");
    return static_cast<int>(value);
}

// Every sample of the file, scaled: the record's own length decides how far option 1 steps.
arma::vec scaled_record(const Tarskel& t, double number, double scale, const RecordReader& read) {
    return read ? read(record_number(number), scale) : catalogue_record(t, record_number(number), scale);
}

}  // namespace

arma::vec catalogue_record(const Tarskel& t, int number, double scale) {
    records::Record r = records::read_record(t.EQ_data, number, scale, records::RecordLength::file);
    return r.acceleration.head(r.points);
}

void assign_defaults(Tarskel& t) {
    t.RECORD = {1};
    t.SCALE1 = {1};
    t.numdamp = {5};
    t.damp = arma::mat{{0.02, 0.05, 0.1, 0.15, 0.2}};
    t.numquakes = {3};
    t.EQ = arma::mat{{1, 5, 10}};
    t.SCALE2 = arma::mat{{1, 2, 1}};
    t.DAMP = {0.02};
    t.EQ_data = records::with_imported_records(records::eq_data_tarskel());
    t.EQ_l = {records::eq_l(t.EQ_data)};
    t.EQ_1 = records::eq_1(t.EQ_data);
    t.EQ_3 = records::eq_3(t.EQ_data);
    t.EQ_string = records::eq_string_tarskel(t.EQ_data);
    t.EQ_SC = records::eq_sc(t.EQ, t.SCALE2, t.numquakes(0), t.EQ_data.n_rows);
}

std::vector<std::string> banner() {
    return {"TARSKEL",
            "Version as of January, 2001",
            "Earthquake response spectra of a single-degree-of-freedom oscillator:",
            "spectral displacement, velocity, pseudo velocity and acceleration",
            "for one record and up to nine damping ratios, or up to nine records.",
            " ",
            "Closing this window will terminate the program.",
            std::string(51, '-'),
            " "};
}

std::vector<platform::matfile::Binding> parameter_file_bindings(Tarskel& t) {
    return {{"DAMP", &t.DAMP},         {"EQ", &t.EQ},           {"EQ_1", &t.EQ_1},
            {"EQ_2", &t.EQ_2},         {"EQ_3", &t.EQ_3},       {"EQ_SC", &t.EQ_SC},
            {"EQ_charl", &t.EQ_charl}, {"EQ_data", &t.EQ_data}, {"EQ_l", &t.EQ_l},
            {"EQ_string", &t.EQ_string}, {"RECORD", &t.RECORD}, {"SCALE1", &t.SCALE1},
            {"SCALE2", &t.SCALE2},     {"damp", &t.damp},       {"err", &t.err},
            {"mat0", &t.mat0},         {"numdamp", &t.numdamp}, {"numquakes", &t.numquakes},
            {"option", &t.option}};
}

platform::matfile::ConditionalLoadReport load_parameter_file(Tarskel& t) {
    return platform::matfile::load_conditional(platform::beside_program("tarskel_gui.mat"), parameter_file_bindings(t));
}

Spectra compute(const Tarskel& t, const ComputeObserver& observer, const RecordReader& read) {
    const bool option1 = t.option.n_elem == 1 && t.option(0) == 1;
    if (option1) {
        const arma::uword n = whole_count(t.numdamp, "numdamp");
        if (t.damp.n_elem < n) throw platform::UsageError("damp must hold numdamp damping ratios.");
        const arma::vec damp = arma::vec(arma::vectorise(t.damp)).head(n);
        const arma::vec a = scaled_record(t, held_number(t.RECORD, "RECORD"), held_number(t.SCALE1, "SCALE1"), read);
        if (observer.started) observer.started();
        return spectra_option1(a, damp, observer.progress);
    }
    const arma::uword n = whole_count(t.numquakes, "numquakes");
    if (t.EQ.n_elem < n || t.SCALE2.n_elem < n)
        throw platform::UsageError("EQ and SCALE2 must hold numquakes entries.");
    const double zeta = held_number(t.DAMP, "DAMP");
    if (observer.started) observer.started();
    return spectra_option2(
        n, [&](arma::uword i) { return scaled_record(t, t.EQ(i - 1), t.SCALE2(i - 1), read); }, zeta, observer.progress);
}

void store_results(Tarskel& t, Spectra s) {
    t.PERIOD = std::move(s.PERIOD);
    t.SD = std::move(s.SD);
    t.SV = std::move(s.SV);
    t.PSV = std::move(s.PSV);
    t.SA = std::move(s.SA);
    t.TIME = std::move(s.TIME);
    t.ACCEL = std::move(s.ACCEL);
}

}  // namespace tarskel
