#pragma once
// What the option windows of TARSKEL admit as an entry, shared by the windows and the batch
// runner so that both refuse the same values (with the error window's message).
#include "platform/core/value.hpp"

#include <optional>
#include <string_view>

namespace tarskel {

// Option 1 takes up to nine damping ratios, option 2 up to nine records.
inline constexpr double max_damping_ratios = 9;
inline constexpr double max_records = 9;

// A box's text read as exactly one finite number. Several numbers, none, or an overflow are
// refused rather than stored, so the computation always receives one value per entry. A scale
// factor is any such number.
std::optional<double> finite_number(std::string_view text);

// A damping ratio: from 0 to 1.
std::optional<double> damping_ratio(double value);

// The number of damping ratios: rounded to the nearest whole number (halves away from zero),
// then 1 to max_damping_ratios.
std::optional<double> damping_ratio_count(double value);

// A record the lists offer: row r + 1 of the catalogue `eq_data` (row 1 is its heading).
bool is_record(double r, const platform::TextCell& eq_data);

}  // namespace tarskel
