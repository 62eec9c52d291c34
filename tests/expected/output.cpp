/*
 * Turns the bytes a run printed into timed lines and judges them against the expected sequence and
 * pace of a plain run. Parsing maps each byte back to the chunk that brought it, so a line carries
 * the arrival time of its newline; the checks then look up times by text and compare differences
 * against tolerant windows.
 */
#include "output.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace expected {

using testing::Ge;

void expect_about_every_second(const std::vector<double>& times,
                               const std::string& what) {
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_THAT(times[i] - times[i - 1], AboutMs(1000)) << what << " " << i;
  }
}

std::vector<double> Lines::times(const std::string& text) const {
  std::vector<double> found;
  for (const Line& line : lines) {
    if (line.text == text) {
      found.push_back(line.ms);
    }
  }
  return found;
}

std::size_t Lines::count(const std::string& text) const {
  return times(text).size();
}

double Lines::at(const std::string& text, std::size_t n) const {
  const std::vector<double> found = times(text);
  return n < found.size() ? found[n] : -1;
}

Lines parse(const child::Run& run) {
  Lines result;
  std::string text;
  std::vector<double> arrival;  // of each byte
  for (const child::Chunk& chunk : run.out) {
    text += chunk.bytes;
    // Only the new bytes take this chunk's time: "ab" at 5 ms and "c\n" at 9 ms give 5, 5, 9, 9,
    // and the line is stamped 9.
    arrival.resize(text.size(), chunk.ms);
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    // Without a newline end is npos, and substr clamps the huge length to the rest of the text.
    const std::string line = text.substr(pos, end - pos);
    const bool known =
        std::find(messages.begin(), messages.end(), line) != messages.end();
    if (end == std::string::npos || !known) {
      result.error = std::string(end == std::string::npos
                                     ? "a line without its newline"
                                     : "not one of faultdemo's lines") +
                     " at byte " + std::to_string(pos) + ": \"" +
                     line.substr(0, 120) + "\"";
      return result;
    }
    result.lines.push_back({line, arrival[end]});
    pos = end + 1;
  }
  return result;
}

void expect_plain_run_output(const child::Run& run, double startup_max) {
  const Lines got = parse(run);
  ASSERT_EQ(got.error, "");
  ASSERT_FALSE(got.lines.empty()) << "no output at all";
  EXPECT_EQ(got.lines.front().text, main_heartbeat);
  // Later times are measured from this first line, which keeps process or emulator start-up out of
  // the windows below.
  const double first = got.lines.front().ms;
  EXPECT_LT(first, startup_max);

  ASSERT_EQ(got.count(thread1_announces), 1u);
  const double announced = got.at(thread1_announces) - first;
  EXPECT_THAT(announced, AboutMs(1000));

  const std::vector<double> heartbeats = got.times(main_heartbeat);
  EXPECT_THAT(heartbeats.size(), testing::AllOf(Ge(1u), testing::Le(2u)));
  expect_about_every_second(heartbeats, "Main Thread's heartbeat");
  // With Thread 1's single announcement, 2 heartbeats make 3 lines; anything more is one of Thread
  // 2's texts.
  EXPECT_EQ(got.lines.size(), heartbeats.size() + 1) << "a line from Thread 2";

  const double ended = run.end_ms - first;
  EXPECT_THAT(ended - announced, AtOnce())
      << "ended before Thread 1 announced its fault, or outlived it";
}

void expect_ended_by_sigsegv(const child::Run& run) {
  EXPECT_FALSE(run.timed_out);
  // WTERMSIG means something only for a signalled process, so a failure here returns before it is
  // read.
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "not ended by a signal";
  EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);
}

void expect_plain_run(const child::Run& run) {
  SCOPED_TRACE(run.describe());
  expect_ended_by_sigsegv(run);
  EXPECT_EQ(run.err, "") << "faultdemo writes nothing to standard error";
  expect_plain_run_output(run, at_once_max);
}

}  // namespace expected
