// What an in-process unwinder preloaded into faultdemo saw: the frames that
// tests/reporters/unwind_reporter.cpp writes to standard error at the fault,
// each named by the executable's own symbol table (support::function_symbols).
#pragma once

#include <string>
#include <vector>

#include "binary.h"

namespace expected {

// The reporter's frames, innermost first, as the names of the executable's
// functions they lie in ("fault_at_zero", without parameters), or "" for a
// frame outside the executable (the handler, the signal's return, the C
// library). Where the reporter never finished its walk ("unwind: end"), the
// test fails.
std::vector<std::string> unwound_functions(
    const std::string& err, const std::string& exe,
    const std::vector<support::FunctionRange>& functions);

// Checks, with gtest, that the first of those frames in the executable is
// the faulting function's, and the frame right after it the worker's that
// called it.
void expect_unwound_through(
    const std::string& err, const std::string& exe,
    const std::vector<support::FunctionRange>& functions,
    const std::string& faulting_function, const std::string& worker);

}  // namespace expected
