// What faultdemo is expected to print, and when: its four texts, the timing
// windows, its output read back as lines, and the picture of a plain run.
#pragma once

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "child.h"
#include "contract.h"

namespace expected {

// faultdemo's four progress lines, as the contract gives them.
inline const std::string& main_heartbeat = contract::main_heartbeat;
inline const std::string& thread1_announces = contract::thread1_announces;
inline const std::string& thread2_announces = contract::thread2_announces;
inline const std::string& thread2_heartbeat = contract::thread2_heartbeat;
inline const std::vector<std::string> messages = {
    main_heartbeat, thread1_announces, thread2_announces, thread2_heartbeat};

// "At once": nothing in faultdemo waits less than a second.
constexpr double at_once_max = contract::at_once_max_ms;

// "About n ms" on a shared and noisy machine: from 80% of it to a second
// more (about 1 s is 800 to 2000 ms), as the contract's windows say.
inline auto AboutMs(double ms) {
  return testing::AllOf(testing::Ge(contract::about_low_factor * ms),
                        testing::Le(ms + contract::about_extra_ms));
}
inline auto AtOnce() {
  return testing::AllOf(testing::Ge(0.0), testing::Le(at_once_max));
}

// Each pair of neighbours about a second apart.
void expect_about_every_second(const std::vector<double>& times,
                               const std::string& what);

// One progress line as the output shows it.
struct Line {
  std::string text;
  double ms;  // when its newline had arrived
};

// faultdemo's output read back as lines. Each line goes out whole, its text
// and its newline together, whichever threads print at the same moment: every
// line of the output must be exactly one of the four texts, newline included.
struct Lines {
  std::vector<Line> lines;  // in the order they arrived
  std::string error;        // the first line that is not one of the texts, and
                            // where; empty if there is none

  // Arrival of every line with this text, in order.
  std::vector<double> times(const std::string& text) const;
  std::size_t count(const std::string& text) const;
  // Arrival of the n-th (from 0) line with this text, or -1.
  double at(const std::string& text, std::size_t n = 0) const;
};

Lines parse(const child::Run& run);

// Started and left alone, faultdemo prints the Main Thread's heartbeat at
// once (within startup_max of its start); at about 1 s Thread 1's
// announcement, and maybe the Main Thread's second heartbeat, which races
// it; then Thread 1's fault ends the process. Thread 2 is still asleep then,
// armed or not, so it never prints. Checks that with gtest; how the process
// ended is for the caller to check.
void expect_plain_run_output(const child::Run& run, double startup_max);

// Checks, with gtest, that the run ended by SIGSEGV, before its timeout. What
// it wrote to standard error is for the caller to check.
void expect_ended_by_sigsegv(const child::Run& run);

// A plain run of a native build, all of it: ended by SIGSEGV with nothing on
// standard error, and the plain-run output with its first line at once.
void expect_plain_run(const child::Run& run);

}  // namespace expected
