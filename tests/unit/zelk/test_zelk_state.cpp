/*
 * Exercises the state object behind the windows and the free functions that work on it. A Zelk
 * begins empty, assign_defaults fills its inputs, rebuild_derived_rows then sizes the per-storey
 * and per-pair matrices from the counts, run_values lays the fields out by position, and
 * parameter_file_bindings ties file names to addresses. Each test builds its own Zelk, so no state
 * passes between tests. Tables of pointers to members let one loop check many fields, and matrix
 * values are compared with zero tolerance.
 */
#include "records/catalogue.hpp"
#include "zelk/state.hpp"
#include "zelk/parameters.hpp"
#include "platform/core/errors.hpp"
#include "tolerance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using zelk::Zelk;
using Field = arma::mat Zelk::*;

// Scalars in the state are 1 by 1 matrices, so a single number has to be wrapped before it is
// assigned to a field.
arma::mat one(double x) { return arma::mat(1, 1, arma::fill::value(x)); }

// One row of the defaults table. The name serves only to label a failure.
struct Expected {
    const char* name;
    // A pointer to member belongs to no particular object; it is applied to the Zelk under test
    // with z.*field.
    Field field;
    // The shape counts as well as the numbers: a flat list such as {1, 2} makes a 1 by 2 row,
    // while nested lists make one row each, so the default Eselfeq is 3 by 2.
    arma::mat value;
};

// Looks at a sample of the matrix fields, the two catalogue members and two plain numbers.
TEST(ZelkState, EveryVariableStartsEmpty) {
    const Zelk z;
    for (Field f : {&Zelk::ndof, &Zelk::m, &Zelk::Eselfeq, &Zelk::delay, &Zelk::err, &Zelk::mat0, &Zelk::h_ndof,
                    &Zelk::fig_modes, &Zelk::h_guictrl})
        EXPECT_TRUE((z.*f).is_empty());
    EXPECT_TRUE(z.EQ_data.empty());
    EXPECT_TRUE(z.EQ_string.empty());
    // These two are plain floating-point numbers with no empty form, so NaN marks them as unset.
    // NaN differs even from itself, hence isnan and not a comparison.
    EXPECT_TRUE(std::isnan(z.h_prop1));
    EXPECT_TRUE(std::isnan(z.h_delay_unit));
}

// Runs assign_defaults on a fresh state and checks three things: the assigned fields, the fields
// that must still be empty, and the earthquake catalogue.
TEST(ZelkState, DefaultsRightAfterStartUp) {
    Zelk z;
    zelk::assign_defaults(z);
    const Expected defaults[] = {
        {"ndof", &Zelk::ndof, {20}},
        {"prop", &Zelk::prop, {2}},
        {"constiff", &Zelk::constiff, {3400000}},
        {"condamp", &Zelk::condamp, {10000}},
        {"conmass", &Zelk::conmass, {1000}},
        {"kbase", &Zelk::kbase, {3400000}},
        {"alpha", &Zelk::alpha, {0.017}},
        {"tmdamp", &Zelk::tmdamp, {0}},
        {"numtmd", &Zelk::numtmd, {1}},
        {"nodloc", &Zelk::nodloc, {20}},
        {"md", &Zelk::md, {1}},
        {"kd", &Zelk::kd, {1}},
        {"cd", &Zelk::cd, {1}},
        {"typ1", &Zelk::typ1, {1}},
        {"typ2", &Zelk::typ2, {1}},
        {"modal", &Zelk::modal, {1}},
        {"nummode", &Zelk::nummode, {4}},
        {"quake", &Zelk::quake, {1}},
        {"Earthquake", &Zelk::Earthquake, {4}},
        {"scale", &Zelk::scale, {1}},
        {"periodic", &Zelk::periodic, {0}},
        {"numfreq", &Zelk::numfreq, {2}},
        {"Tf", &Zelk::Tf, {1, 2}},
        {"pmax", &Zelk::pmax, {1000, 1000}},
        {"phase", &Zelk::phase, {0, 0}},
        {"lddistr", &Zelk::lddistr, {3}},
        {"nod_con", &Zelk::nod_con, {20}},
        {"freevib", &Zelk::freevib, {0}},
        {"control", &Zelk::control, {0}},
        {"Riccati", &Zelk::Riccati, {1}},
        {"numsingle", &Zelk::numsingle, {1}},
        {"selfeq", &Zelk::selfeq, {3}},
        {"maxF", &Zelk::maxF, {10000}},
        {"singl", &Zelk::singl, {0}},
        {"equ", &Zelk::equ, {1}},
        {"Esingle", &Zelk::Esingle, {20}},
        {"Eselfeq", &Zelk::Eselfeq, {{20, 19}, {19, 18}, {18, 17}}},
        {"wsingle", &Zelk::wsingle, {1}},
        {"weq", &Zelk::weq, {1, 1, 1}},
        {"wr", &Zelk::wr, {1, 1, 1}},
        {"defweight", &Zelk::defweight, {0}},
        {"numdefm", &Zelk::numdefm, {3}},
        {"eldefm", &Zelk::eldefm, {20, 19, 18}},
        {"weight", &Zelk::weight, {1, 1, 1}},
        {"scale_el", &Zelk::scale_el, {0.02}},
        {"wmod", &Zelk::wmod, {0, 1, 3, 5}},
        {"scale_v", &Zelk::scale_v, {0.02}},
        {"scale_vel", &Zelk::scale_vel, {5000000000}},
        {"it", &Zelk::it, {1}},
        {"iter", &Zelk::iter, {1}},
        {"desmm", &Zelk::desmm, {0.0125}},
        {"dtime", &Zelk::dtime, {0.02}},
        {"numsteps", &Zelk::numsteps, {4500}},
        {"delay", &Zelk::delay, {0}},
    };
    // The name is streamed into each check because the loop would otherwise not show which field
    // failed.
    for (const auto& d : defaults) {
        const arma::mat& got = z.*(d.field);
        // The shape is asserted before the values, since an element by element comparison only
        // makes sense between equal shapes. A mismatch ends the whole test, so later rows are then
        // not reached.
        ASSERT_EQ(got.n_rows, d.value.n_rows) << d.name;
        ASSERT_EQ(got.n_cols, d.value.n_cols) << d.name;
        EXPECT_NEAR_TOL(got, d.value, {0, 0}) << d.name;
    }
    // Not assigned until the welcome window is confirmed or the parameter file supplies them.
    for (Field f : {&Zelk::m, &Zelk::k, &Zelk::c, &Zelk::err, &Zelk::mat0, &Zelk::h_ndof, &Zelk::fig_modes,
                    &Zelk::h_guictrl})
        EXPECT_TRUE((z.*f).is_empty());
    // The expected texts are built from the same catalogue data, so a change to the catalogue
    // needs no edit here.
    EXPECT_EQ(z.EQ_data, records::eq_data_zelk());
    EXPECT_EQ(z.EQ_string, records::eq_string_zelk(records::eq_data_zelk()));
}

// Gives values to fields outside the defaults first, then shows that assign_defaults overwrites
// only its own fields and does not reset the whole object.
TEST(ZelkState, DefaultsLeaveWhatTheyDoNotAssign) {
    Zelk z;
    z.err = one(1);
    z.mat0 = arma::mat(64, 3, arma::fill::value(0.5));
    z.h_ndof = one(7);
    // A stored zero is a 1 by 1 matrix, not an empty one, so it too has to survive.
    z.fig_ground = one(0);
    zelk::assign_defaults(z);
    EXPECT_EQ(z.err(0), 1.0);
    EXPECT_EQ(z.mat0.n_rows, 64u);
    EXPECT_EQ(z.h_ndof(0), 7.0);
    EXPECT_EQ(z.fig_ground(0), 0.0);
}

// One storey count with the results expected from it. The other counts keep their defaults: one
// Esingle entry, three Eselfeq pairs and three eldefm entries.
struct RebuildCase {
    const char* name;
    double ndof;
    double nummode_before;
    double numtmd;
    // Each row is the pair ndof, ndof - 1, repeated selfeq times; with 5 storeys and the default
    // selfeq of 3 that is {5, 4} three times.
    arma::mat Eselfeq;
    // The smaller of nummode_before and ndof: 4 drops to 3 for 3 storeys, but stays 4 for 20
    // storeys.
    double nummode;
};

// The cases include the limits of the rule: one storey, where the lower end of the pair becomes 0,
// and nummode equal to ndof, which must not be lowered.
TEST(ZelkState, ConfirmingTheStoreysRebuildsTheRows) {
    const RebuildCase cases[] = {
        {"5 storeys", 5, 4, 1, {{5, 4}, {5, 4}, {5, 4}}, 4},
        {"3 storeys lower nummode", 3, 4, 1, {{3, 2}, {3, 2}, {3, 2}}, 3},
        {"nummode equal to ndof stays", 4, 4, 1, {{4, 3}, {4, 3}, {4, 3}}, 4},
        {"20 storeys, unlike the default pairs", 20, 4, 1, {{20, 19}, {20, 19}, {20, 19}}, 4},
        {"1 storey pairs with the base", 1, 4, 1, {{1, 0}, {1, 0}, {1, 0}}, 1},
        {"999 storeys, two dampers", 999, 4, 2, {{999, 998}, {999, 998}, {999, 998}}, 4},
    };
    for (const auto& c : cases) {
        Zelk z;
        zelk::assign_defaults(z);
        z.m = arma::mat{1, 2, 3};  // arbitrary masses entered earlier are discarded
        z.ndof = one(c.ndof);
        z.nummode = one(c.nummode_before);
        z.numtmd = one(c.numtmd);
        // Has to follow the assignments above, because it reads the counts at the moment of the
        // call.
        zelk::rebuild_derived_rows(z);
        const auto n = static_cast<arma::uword>(c.ndof);
        const auto dampers = static_cast<arma::uword>(c.numtmd);
        // m, k and c become rows of n entries filled with the defaults of conmass, constiff and
        // condamp, so 5 storeys give five masses of 1000.
        EXPECT_NEAR_TOL(z.m, arma::mat(1, n, arma::fill::value(1000)), {0, 0}) << c.name;
        EXPECT_NEAR_TOL(z.k, arma::mat(1, n, arma::fill::value(3400000)), {0, 0}) << c.name;
        EXPECT_NEAR_TOL(z.c, arma::mat(1, n, arma::fill::value(10000)), {0, 0}) << c.name;
        // One entry per damper, each at the top storey: 999 storeys with two dampers give {999,
        // 999}.
        EXPECT_NEAR_TOL(z.nodloc, arma::mat(1, dampers, arma::fill::value(c.ndof)), {0, 0}) << c.name;
        EXPECT_NEAR_TOL(z.Esingle, arma::mat{c.ndof}, {0, 0}) << c.name;
        EXPECT_NEAR_TOL(z.eldefm, arma::mat{c.ndof, c.ndof, c.ndof}, {0, 0}) << c.name;
        EXPECT_NEAR_TOL(z.Eselfeq, c.Eselfeq, {0, 0}) << c.name;
        EXPECT_NEAR_TOL(z.nod_con, arma::mat{c.ndof}, {0, 0}) << c.name;
        EXPECT_NEAR_TOL(z.nummode, arma::mat{c.nummode}, {0, 0}) << c.name;
    }
}

// Changes the counts and the mass from their defaults, which proves that row lengths and fill
// values are read from the state and are not fixed: numsingle 2 gives Esingle {6, 6}, and selfeq 1
// leaves a single pair {6, 5}.
TEST(ZelkState, RebuildFollowsTheCountsAndValuesEnteredSince) {
    Zelk z;
    zelk::assign_defaults(z);
    z.ndof = one(6);
    z.conmass = one(250);
    z.numsingle = one(2);
    z.selfeq = one(1);
    z.numdefm = one(4);
    zelk::rebuild_derived_rows(z);
    EXPECT_NEAR_TOL(z.m, arma::mat(1, 6, arma::fill::value(250)), {0, 0});
    EXPECT_NEAR_TOL(z.Esingle, arma::mat{6, 6}, {0, 0});
    EXPECT_NEAR_TOL(z.Eselfeq, arma::mat{{6, 5}}, {0, 0});
    EXPECT_NEAR_TOL(z.eldefm, arma::mat{6, 6, 6, 6}, {0, 0});
}

// Tries each of four inputs once empty and once with two elements. The checks on the inputs must
// come before the first write, or a refused call would leave the rows half rebuilt.
TEST(ZelkState, RebuildRefusesValuesThatAreNotSingleNumbersAndChangesNothing) {
    for (Field bad : {&Zelk::ndof, &Zelk::conmass, &Zelk::numtmd, &Zelk::selfeq}) {
        for (const arma::mat& value : {arma::mat(), arma::mat{1, 2}}) {
            Zelk z;
            zelk::assign_defaults(z);
            z.*bad = value;
            EXPECT_THROW(zelk::rebuild_derived_rows(z), platform::UsageError);
            // assign_defaults leaves m empty, so a filled m here would mean that the rebuild had
            // begun before it threw.
            EXPECT_TRUE(z.m.is_empty());
            // The default pairs step down from 20 to 17, whereas a rebuild would repeat {20, 19},
            // so the two outcomes cannot be confused.
            EXPECT_NEAR_TOL(z.Eselfeq, arma::mat{{20, 19}, {19, 18}, {18, 17}}, {0, 0});
        }
    }
}

// The run takes its inputs by position, so the order of run_values is a contract; a new or moved
// field must keep this table in step.
TEST(ZelkState, RunInputsInTheirPositions) {
    // Positions count from 1. Number 58 is left out because it holds the catalogue, which is text
    // and not a matrix, and is checked separately below.
    const std::vector<std::pair<int, Field>> positions = {
        {1, &Zelk::ndof},       {2, &Zelk::prop},       {3, &Zelk::constiff},  {4, &Zelk::condamp},
        {5, &Zelk::conmass},    {6, &Zelk::kbase},      {7, &Zelk::alpha},     {8, &Zelk::c},
        {9, &Zelk::k},          {10, &Zelk::m},         {11, &Zelk::tmdamp},   {12, &Zelk::numtmd},
        {13, &Zelk::nodloc},    {14, &Zelk::md},        {15, &Zelk::kd},       {16, &Zelk::cd},
        {17, &Zelk::typ1},      {18, &Zelk::typ2},      {19, &Zelk::modal},    {20, &Zelk::nummode},
        {21, &Zelk::quake},     {22, &Zelk::Earthquake}, {23, &Zelk::scale},   {24, &Zelk::periodic},
        {25, &Zelk::numfreq},   {26, &Zelk::Tf},        {27, &Zelk::pmax},     {28, &Zelk::phase},
        {29, &Zelk::lddistr},   {30, &Zelk::nod_con},   {31, &Zelk::freevib},  {32, &Zelk::control},
        {33, &Zelk::Riccati},   {34, &Zelk::numsingle}, {35, &Zelk::selfeq},   {36, &Zelk::maxF},
        {37, &Zelk::singl},     {38, &Zelk::equ},       {39, &Zelk::Esingle},  {40, &Zelk::Eselfeq},
        {41, &Zelk::wsingle},   {42, &Zelk::weq},       {43, &Zelk::wr},       {44, &Zelk::defweight},
        {45, &Zelk::numdefm},   {46, &Zelk::eldefm},    {47, &Zelk::weight},   {48, &Zelk::scale_el},
        {49, &Zelk::wmod},      {50, &Zelk::scale_v},   {51, &Zelk::scale_vel}, {52, &Zelk::it},
        {53, &Zelk::iter},      {54, &Zelk::desmm},     {55, &Zelk::dtime},    {56, &Zelk::numsteps},
        {57, &Zelk::delay},     {59, &Zelk::fig_modes}, {60, &Zelk::fig_stiff}, {61, &Zelk::fig_modal},
        {62, &Zelk::fig_resp},  {63, &Zelk::fig_spare1}, {64, &Zelk::fig_modcoord}, {65, &Zelk::fig_force},
        {66, &Zelk::fig_ground}, {67, &Zelk::fig_spare2}, {68, &Zelk::fig_damper}, {69, &Zelk::h_guictrl},
    };
    Zelk z;
    // Each variable holds its own position, so any shift or swap shows.
    for (const auto& [position, field] : positions) z.*field = one(position);
    z.EQ_data = records::eq_data_zelk();
    const std::vector<platform::Value> inputs = zelk::run_values(z);
    ASSERT_EQ(inputs.size(), 69u);
    for (const auto& [position, field] : positions) {
        // Position p sits at index p - 1. get_if gives null when the value holds another type, and
        // the assertion stops the test before that pointer is used.
        const auto* value = std::get_if<arma::mat>(&inputs[position - 1]);
        ASSERT_NE(value, nullptr) << "position " << position;
        ASSERT_EQ(value->n_elem, 1u) << "position " << position;
        EXPECT_EQ((*value)(0), position) << "position " << position;
    }
    // Index 57 is position 58, the one missing from the table.
    const auto* catalogue = std::get_if<platform::TextCell>(&inputs[57]);
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(*catalogue, records::eq_data_zelk());

    // Copies: what the run does to them does not reach the state.
    std::get<arma::mat>(zelk::run_values(z)[0])(0) = 99;
    // ndof was given 1, its own position, so reading 99 here would mean that the returned values
    // share storage with the state.
    EXPECT_EQ(z.ndof(0), 1.0);
}

// Checks names and order in full, then the targets of a selection. The expected order is by
// character code: capitals come before small letters, and an underscore before small letters, so
// nod_con precedes nodloc.
TEST(ZelkState, ParameterFileNamesInTheirOrderBoundToTheirVariables) {
    Zelk z;
    // Receives ans, call, h0 and h1, which are not part of the state. The bindings hold addresses
    // into z and locals, so both must outlive them.
    zelk::WelcomeLocals locals;
    const std::vector<std::string> names = {
        "EQ_data",   "EQ_string", "Earthquake", "Eselfeq",  "Esingle",  "Riccati",   "Tf",       "alpha",
        "ans",       "c",         "call",       "cd",       "condamp",  "conmass",   "constiff", "control",
        "defweight", "delay",     "desmm",      "dtime",    "eldefm",   "equ",       "err",      "freevib",
        "h0",        "h1",        "h_ndof",     "it",       "iter",     "k",         "kbase",    "kd",
        "lddistr",   "m",         "mat0",       "maxF",     "md",       "modal",     "ndof",     "nod_con",
        "nodloc",    "numdefm",   "numfreq",    "nummode",  "numsingle", "numsteps", "numtmd",   "periodic",
        "phase",     "pmax",      "prop",       "quake",    "scale",    "scale_el",  "scale_v",  "scale_vel",
        "selfeq",    "singl",     "tmdamp",     "typ1",     "typ2",     "weight",    "weq",      "wmod",
        "wr",        "wsingle"};
    const auto bindings = zelk::parameter_file_bindings(z, locals);
    // Asserted first because the loop below indexes both lists with the same counter.
    ASSERT_EQ(bindings.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(bindings[i].name, names[i]) << "entry " << i + 1;

    // Targets: the variables of those names (spot checks across the kinds of target).
    using platform::matfile::Target;
    // The targets are addresses, so equality means the very same variable. Comparing contents
    // could not tell apart two variables that hold equal values.
    const std::vector<std::pair<std::string, Target>> targets = {
        {"EQ_data", &z.EQ_data}, {"EQ_string", &z.EQ_string}, {"ans", &locals.ans},   {"call", &locals.call},
        {"h0", &locals.h0},      {"h1", &locals.h1},          {"h_ndof", &z.h_ndof},  {"mat0", &z.mat0},
        {"err", &z.err},         {"c", &z.c},                 {"cd", &z.cd},          {"scale_v", &z.scale_v},
        {"wsingle", &z.wsingle}, {"ndof", &z.ndof},           {"nod_con", &z.nod_con}};
    for (const auto& [name, target] : targets) {
        const auto it = std::find_if(bindings.begin(), bindings.end(), [&](const auto& b) { return b.name == name; });
        // Stops the test before the iterator is dereferenced when a name is not found.
        ASSERT_NE(it, bindings.end()) << name;
        EXPECT_TRUE(it->target == target) << name;
    }
}

}  // namespace
