#pragma once
// The program-wide variables of TARSKEL (one struct, named as the program names them), the
// defaults its main window function assigns, the parameter file "tarskel_gui.mat" and the
// computation driven from them. Qt-free: the windows, the batch runner and the tests share it.
#include "platform/core/matfile.hpp"
#include "platform/core/value.hpp"
#include "spectrum/spectra.hpp"

#include <armadillo>
#include <functional>
#include <string>
#include <vector>

namespace tarskel {

// The 45 program-wide variables. Numbers are arrays (empty until assigned), as a parameter
// file may put any matrix in; texts shown as lists are text matrices (n-by-1 cells of
// blank-padded rows).
struct Tarskel {
    // Choices of the option windows.
    arma::mat option;
    arma::mat RECORD, SCALE1, numdamp, damp;      // option 1
    arma::mat numquakes, EQ, SCALE2, DAMP;        // option 2
    // The record catalogue and the display values derived from it.
    platform::TextCell EQ_data;    // 22 x 8
    arma::mat EQ_l;                // its row count
    platform::TextCell EQ_1;       // padded Num column (22 x 1)
    platform::TextCell EQ_3;       // padded Short name column (22 x 1)
    platform::TextCell EQ_string;  // 1 x 22 display lines
    arma::mat EQ_SC;               // last scale factor per record number (22 x 1)
    platform::TextCell EQ_charl;   // list labels of the scale factors window
    platform::Value EQ_2;          // may come from the parameter file; used nowhere
    arma::mat err;                 // 1 while an error window is pending
    arma::mat mat0;                // colour map, only the parameter file supplies it
    // Results of the last computation.
    arma::mat PERIOD, SD, SV, PSV, SA, TIME, ACCEL;
    // Handles of the input controls of the open option window.
    arma::mat h_edit, h_list, h_scale;
    // Result figures, -1 while not open.
    double fig_acc1 = -1, fig_sd1 = -1, fig_psv1 = -1, fig_sv1 = -1, fig_sa1 = -1;
    double fig_acc2 = -1, fig_sd2 = -1, fig_psv2 = -1, fig_sv2 = -1, fig_sa2 = -1;
    // Legend and title texts of the result figures.
    platform::TextCell leg_num, leg_label, LEGEND1, LEGEND2;
    std::string TITLE1, TITLE2;
};

// The main window function's steps before the banner: option defaults, the catalogue with
// its derived values (EQ_l, EQ_1, EQ_3, EQ_string, EQ_SC).
void assign_defaults(Tarskel& t);

// The console banner, one text per line.
std::vector<std::string> banner();

// The variables "tarskel_gui.mat" may replace, in the listed order.
std::vector<platform::matfile::Binding> parameter_file_bindings(Tarskel& t);

// The conditional load of "tarskel_gui.mat" beside the program; a missing file changes nothing.
platform::matfile::ConditionalLoadReport load_parameter_file(Tarskel& t);

// What a display of the computation is told: `started` once the work proper begins (option 1:
// after its record has been read; option 2: before the first record), `progress` i/(N+1)
// before row i.
struct ComputeObserver {
    std::function<void()> started;
    Progress progress;
};

// Runs the computation of the current `option` (1: RECORD, SCALE1, numdamp, damp; any other
// value: numquakes, EQ, SCALE2, DAMP), reading the records beside the program. Throws platform::UsageError when the option variables cannot
// describe a computation (a record number outside the catalogue, fewer damping ratios or
// scale factors than counted, a count or factor that is not one number) and
// platform::NumericError when a record file cannot be read.
// `read`, when given, stands for the record files: the scaled samples of record `number`
// (catalogue_record is what stands there when it is not given).
using RecordReader = std::function<arma::vec(int number, double scale)>;
Spectra compute(const Tarskel& t, const ComputeObserver& observer = {}, const RecordReader& read = {});

// Every sample of the catalogue's record `number` (a row of EQ_data, from 0) times `scale`, read
// from its file beside the program; its own length decides how far option 1 steps.
arma::vec catalogue_record(const Tarskel& t, int number, double scale);

// Stores a computation's results in PERIOD, SD, SV, PSV, SA, TIME and ACCEL.
void store_results(Tarskel& t, Spectra s);

}  // namespace tarskel
