#pragma once
// Failures raised by the numeric platform. Every error ends the callback in progress; the
// two kinds differ in cause: a call made wrongly (argument counts, malformed arguments) or a
// computation that could not be completed (missing record file, singular matrix, solver
// breakdown). The message is the text the user sees.
#include <stdexcept>
#include <string>

namespace platform {

// What the error window of both programs says when an entry fails its check. The batch
// runners refuse the same entries with the same words.
inline constexpr const char* invalid_entry_message = "Please Select Correctly or Specify Valid Numbers";

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caller broke a function's contract: wrong number or shape of arguments.
class UsageError : public Error {
public:
    using Error::Error;
};

// The numbers or the data did not allow the computation to finish.
class NumericError : public Error {
public:
    using Error::Error;
};

}  // namespace platform
