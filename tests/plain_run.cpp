#include "plain_run.h"

#include <gtest/gtest.h>

using watch::about_1s_max;
using watch::about_1s_min;
using watch::at_once_max;

void expect_plain_run_output(const watch::Run& run, double startup_max) {
  const watch::Lines got = watch::parse(run);
  ASSERT_EQ(got.error, "");
  ASSERT_FALSE(got.lines.empty()) << "no output at all";
  EXPECT_EQ(got.lines.front().text, watch::main_heartbeat);
  const double first = got.lines.front().ms;
  EXPECT_LT(first, startup_max);

  ASSERT_EQ(got.count(watch::thread1_announces), 1u);
  const double announced = got.at(watch::thread1_announces) - first;
  EXPECT_GE(announced, about_1s_min);
  EXPECT_LE(announced, about_1s_max);

  const std::size_t heartbeats = got.count(watch::main_heartbeat);
  EXPECT_GE(heartbeats, 1u);
  EXPECT_LE(heartbeats, 2u);
  if (heartbeats == 2) {
    const double second = got.at(watch::main_heartbeat, 1) - first;
    EXPECT_GE(second, about_1s_min);
    EXPECT_LE(second, about_1s_max);
  }
  EXPECT_EQ(got.lines.size(), heartbeats + 1) << "a line from Thread 2";

  // Thread 1 flushed its newline before it faulted, and the first heartbeat
  // its own before the Main Thread slept. Only the second heartbeat can have
  // lost its newline: its text went out with another thread's flush while
  // the Main Thread was still between text and newline.
  if (got.newlines + 1 == got.lines.size()) {
    EXPECT_EQ(heartbeats, 2u) << "a line's newline is missing";
  } else {
    EXPECT_EQ(got.newlines, got.lines.size());
  }

  const double ended = run.end_ms - first;
  EXPECT_GE(ended, announced) << "ended before Thread 1 announced its fault";
  EXPECT_LE(ended, announced + at_once_max) << "outlived Thread 1's fault";
}
