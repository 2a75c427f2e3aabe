// records.read, spectra.response, spectra.suite and the target spectra: the record importer
// and the suite computation of the spectrum layer, item by item as the suite runner does them.
#include "convert.hpp"

#include "platform/core/text.hpp"
#include "records/import.hpp"
#include "spectrum/suite.hpp"

#include <pybind11/stl.h>

#include <cmath>
#include <optional>

namespace zelkarion_python {

namespace {

// A record's time step, refused as the importer refuses one.
double time_step(double dt) {
    if (!std::isfinite(dt) || dt <= 0) throw py::value_error("dt must be a positive time step in s; it is " + platform::num2str(dt) + ".");
    if (const std::string fault = records::time_step_fault(dt); !fault.empty()) throw py::value_error("dt: " + fault + ".");
    return dt;
}

arma::rowvec period_row(const py::handle& periods) { return column(periods, "periods").t(); }

arma::vec damping_column(const py::handle& damping) { return column(damping, "damping"); }

py::dict read(const std::string& path, std::optional<std::string> unit, std::optional<double> dt) {
    records::ImportOptions options;
    if (unit) {
        options.unit = records::unit_named(*unit);
        if (!options.unit) throw py::value_error("unit \"" + platform::excerpt(*unit) + "\" is not known: give g, m/s2, gal or mm/s2.");
    }
    if (dt) options.time_step = time_step(*dt);
    records::ImportedRecord r;
    {
        py::gil_scoped_release unlocked;
        r = records::read_record_file(path, options);
    }
    py::dict out;
    out["acc"] = owned_flat(std::move(r.acceleration));
    out["dt"] = r.file_time_step;
    out["unit"] = records::unit_text(r.unit);
    out["format"] = r.format;
    out["description"] = r.description;
    out["points"] = r.file_points;
    out["peak"] = r.file_peak;
    return out;
}

py::dict response(const py::handle& acc, double dt, const py::handle& periods, const py::handle& damping) {
    const arma::vec a = column(acc, "acc");
    const arma::rowvec T = period_row(periods);
    const arma::vec zeta = damping_column(damping);
    time_step(dt);
    suite::ResponseSpectra s;
    {
        py::gil_scoped_release unlocked;
        s = suite::response_spectra(a, dt, T, zeta);
    }
    py::dict out;
    out["SD"] = owned(std::move(s.SD));
    out["SV"] = owned(std::move(s.SV));
    out["PSV"] = owned(std::move(s.PSV));
    out["PSA"] = owned(std::move(s.PSA));
    return out;
}

// Row-major (count, D, P) blocks that the items fill, each its own slice.
struct Block {
    py::array_t<double> array;
    double* data;
    std::size_t slice;
    Block(std::size_t count, std::size_t rows, std::size_t cols)
        : array(std::vector<py::ssize_t>{static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)}), data(array.mutable_data()), slice(rows * cols) {}
    void put(std::size_t index, const arma::mat& m) const {
        double* at = data + index * slice;
        for (arma::uword r = 0; r < m.n_rows; ++r)
            for (arma::uword c = 0; c < m.n_cols; ++c) *at++ = m(r, c);
    }
};

struct Vector {
    py::array_t<double> array;
    double* data;
    explicit Vector(std::size_t count) : array(static_cast<py::ssize_t>(count)), data(array.mutable_data()) {}
};

py::dict suite_spectra(const py::list& given, const py::handle& periods, const py::handle& damping, bool pairs,
                       const py::object& target, const std::optional<std::pair<double, double>>& match, unsigned jobs) {
    // Every argument is checked before anything is computed, so the suite either runs whole or
    // is refused.
    const arma::rowvec T = period_row(periods);
    const arma::vec zeta = damping_column(damping);
    const std::size_t count = given.size(), D = zeta.n_elem, P = T.n_elem;
    if (count == 0) throw py::value_error("the suite holds no record.");
    if (pairs && count % 2)
        throw py::value_error("pairs=True takes the records two by two; the suite holds " + std::to_string(count) + ".");
    std::vector<arma::vec> acc(count);
    std::vector<double> dt(count);
    for (std::size_t i = 0; i < count; ++i) {
        const py::tuple record = given[i].cast<py::tuple>();
        acc[i] = column(record[0], "the acceleration of record " + std::to_string(i + 1));
        dt[i] = time_step(record[1].cast<double>());
    }
    const std::size_t width = pairs ? 2 : 1, items = count / width;
    if (pairs)
        for (std::size_t k = 0; k < items; ++k)
            if (std::fabs(dt[2 * k] - dt[2 * k + 1]) > 1e-9 * dt[2 * k])
                throw py::value_error("pair " + std::to_string(k + 1) + ": the components of a pair must share one time step (" +
                                      platform::num2str(dt[2 * k]) + " s and " + platform::num2str(dt[2 * k + 1]) + " s).");
    arma::mat target_rows;
    if (!target.is_none()) {
        target_rows = matrix(target, "target");
        if (target_rows.n_rows != D || target_rows.n_cols != P)
            throw py::value_error("target must have one row per damping ratio and one column per period.");
    }
    if (match) {
        if (target_rows.is_empty()) throw py::value_error("match=(Ta, Tb) needs a target.");
        if (!(match->first > 0) || !(match->second >= match->first))
            throw py::value_error("match=(Ta, Tb) needs 0 < Ta <= Tb in s.");
        if (!arma::any(T >= match->first && T <= match->second))
            throw py::value_error("match=(Ta, Tb): no period of the grid lies in the range.");
    }

    const Block SD(count, D, P), SV(count, D, P), PSV(count, D, P), PSA(count, D, P);
    Vector PGA(count), PGV(count), PGD(count), Arias(count), D5_95(count), CAV(count), scale(items);
    std::optional<Block> RotD50, RotD100;
    if (pairs) {
        RotD50.emplace(items, D, P);
        RotD100.emplace(items, D, P);
    }
    std::vector<arma::mat> ordinate(items);
    for_each_item(items, jobs, [&](std::size_t k) {
        for (std::size_t i = k * width; i < (k + 1) * width; ++i) {
            const suite::IntensityMeasures m = suite::intensity_measures(acc[i], dt[i]);
            PGA.data[i] = m.PGA, PGV.data[i] = m.PGV, PGD.data[i] = m.PGD;
            Arias.data[i] = m.Arias, D5_95.data[i] = m.D5_95, CAV.data[i] = m.CAV;
            suite::ResponseSpectra s = suite::response_spectra(acc[i], dt[i], T, zeta);
            SD.put(i, s.SD), SV.put(i, s.SV), PSV.put(i, s.PSV), PSA.put(i, s.PSA);
            if (!pairs) ordinate[k] = std::move(s.PSA);
        }
        if (pairs) {
            suite::RotatedSpectra r = suite::rotd_spectra(acc[2 * k], acc[2 * k + 1], dt[2 * k], T, zeta);
            RotD50->put(k, r.RotD50), RotD100->put(k, r.RotD100);
            ordinate[k] = std::move(r.RotD50);
        }
        scale.data[k] = match ? suite::match_scale(ordinate[k].row(0), target_rows.row(0), T, match->first, match->second)
                              : std::nan("");
    });

    // The suite's statistics, per damping ratio, of the ordinates in record order.
    arma::mat median(D, P), logstd(D, P), scaled_median, scaled_logstd;
    {
        py::gil_scoped_release unlocked;
        const arma::vec factor(scale.data, items);
        if (match) scaled_median.set_size(D, P), scaled_logstd.set_size(D, P);
        for (arma::uword d = 0; d < D; ++d) {
            arma::mat rows(items, P);
            for (std::size_t k = 0; k < items; ++k) rows.row(k) = ordinate[k].row(d);
            const suite::SuiteStatistics s = suite::suite_statistics(rows, P);
            median.row(d) = s.median;
            logstd.row(d) = s.logstd;
            if (match) {
                const suite::SuiteStatistics t = suite::suite_statistics(rows.each_col() % factor, P);
                scaled_median.row(d) = t.median;
                scaled_logstd.row(d) = t.logstd;
            }
        }
    }
    py::dict out;
    using Named = std::pair<const char*, const py::array_t<double>*>;
    for (const auto& [name, array] : {Named{"SD", &SD.array}, Named{"SV", &SV.array}, Named{"PSV", &PSV.array},
                                      Named{"PSA", &PSA.array}, Named{"PGA", &PGA.array}, Named{"PGV", &PGV.array},
                                      Named{"PGD", &PGD.array}, Named{"Arias", &Arias.array}, Named{"D5_95", &D5_95.array},
                                      Named{"CAV", &CAV.array}})
        out[name] = *array;
    if (pairs) {
        out["RotD50"] = RotD50->array;
        out["RotD100"] = RotD100->array;
    }
    out["median"] = owned(std::move(median));
    out["logstd"] = owned(std::move(logstd));
    if (match) {
        out["scale"] = scale.array;
        out["scaled_median"] = owned(std::move(scaled_median));
        out["scaled_logstd"] = owned(std::move(scaled_logstd));
    }
    return out;
}

}  // namespace

void bind_records(py::module_& m) {
    m.def("read", &read, py::arg("path"), py::arg("unit") = py::none(), py::arg("dt") = py::none());
}

void bind_spectra(py::module_& m) {
    m.def("response", &response, py::arg("acc"), py::arg("dt"), py::arg("periods"), py::arg("damping"));
    m.def("suite", &suite_spectra, py::arg("records"), py::arg("periods"), py::arg("damping"), py::arg("pairs"),
          py::arg("target"), py::arg("match"), py::arg("jobs"));
    m.def("log_periods", [](arma::uword count, double first, double last) { return owned_flat(suite::log_periods(count, first, last)); },
          py::arg("count"), py::arg("first"), py::arg("last"));
    m.def("eurocode", [](const py::handle& periods, double ag, char ground, int type, double zeta) {
              return owned_flat(suite::eurocode_spectrum(period_row(periods), ag, ground, type, zeta));
          }, py::arg("periods"), py::arg("ag"), py::arg("ground"), py::arg("spectrum_type"), py::arg("damping"));
    m.def("two_period", [](const py::handle& periods, double SDS, double SD1, double TL) {
              return owned_flat(suite::two_period_spectrum(period_row(periods), SDS, SD1, TL));
          }, py::arg("periods"), py::arg("SDS"), py::arg("SD1"), py::arg("TL"));
    m.def("points", [](const py::handle& given_periods, const py::handle& psa, const py::handle& periods) {
              return owned_flat(suite::loglog_interpolate(column(given_periods, "points' periods"), column(psa, "points' PSA"),
                                                          period_row(periods)));
          }, py::arg("given_periods"), py::arg("given_psa"), py::arg("periods"));
}

}  // namespace zelkarion_python
