// faultdemo as a debugger sees it: the picture at each fault, what the
// program does when a thread is moved past its store, and its core.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_dump.h"
#include "machine_code.h"
#include "watch.h"

namespace {

using watch::about_1s_max;
using watch::about_1s_min;
using watch::at_once_max;

// One stop at a SIGSEGV, as the driver wrote it down.
struct Fault {
  double ms = 0;  // since the watcher started gdb
  std::size_t threads = 0;
  std::string lwp;
  int signo = 0;
  int code = 0;
  std::string address;
  std::string instruction;
  std::vector<std::string> frames;               // of the faulting thread
  std::vector<std::vector<std::string>> others;  // frames of the others
};

struct Session {
  watch::Run run;  // gdb's run; its output is faultdemo's
  watch::Lines lines;
  std::vector<Fault> faults;
  std::string end;  // "signal", "exited" or "killed" (the watch ran out)
  int end_value = -1;
  int threads_when_watch_ended = -1;
  std::string transcript;  // for failure messages
};

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

void read_report(const std::string& text, Session& session) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = split_tabs(line);
    const auto ms = [&](const std::string& stamp) {
      return std::stod(stamp) - session.run.start_ms;
    };
    if (f[0] == "fault" && f.size() >= 9) {
      Fault fault;
      fault.ms = ms(f[1]);
      fault.threads = std::stoul(f[2]);
      fault.lwp = f[3];
      fault.signo = std::stoi(f[4]);
      fault.code = std::stoi(f[5]);
      fault.address = f[6];
      fault.instruction = f[8];
      fault.frames.assign(f.begin() + 9, f.end());
      session.faults.push_back(fault);
    } else if (f[0] == "other" && !session.faults.empty()) {
      session.faults.back().others.emplace_back(f.begin() + 2, f.end());
    } else if (f[0] == "threads" && f.size() == 3) {
      session.threads_when_watch_ended = std::stoi(f[2]);
    } else if (f[0] == "end" && f.size() == 4) {
      session.end = f[2];
      session.end_value = std::stoi(f[3]);
    }
  }
}

std::string python_list(const std::vector<std::string>& words) {
  std::string list = "[";
  for (const std::string& word : words) {
    list += (list.size() > 1 ? ", '" : "'") + word + "'";
  }
  return list + "]";
}

// Runs gdb with the driver and reads back what it saw.
Session under_gdb(const std::string& driver_call,
                  const std::vector<std::string>& gdb_tail, double timeout_ms) {
  char report_template[] = "/tmp/faultdemo-gdb-XXXXXX";
  const int fd = mkstemp(report_template);
  close(fd);
  const std::string report = report_template;

  std::string call = driver_call;
  call.replace(call.find("REPORT"), 6, report);
  watch::Options options;
  options.argv = {watch::find_on_path("gdb"),
                  "-q",
                  "-batch",
                  "-nx",
                  "-x",
                  GDB_DRIVER,
                  "-ex",
                  "python " + call};
  options.argv.insert(options.argv.end(), gdb_tail.begin(), gdb_tail.end());
  options.out_fd = 9;
  options.timeout_ms = timeout_ms;

  Session session;
  session.run = watch::run(options);
  session.lines = watch::parse(session.run);
  const std::string text = watch::read_file(report);
  read_report(text, session);
  session.transcript = session.run.describe() + "report:\n" + text +
                       "gdb log:\n" + watch::read_file(report + ".log");
  unlink(report.c_str());
  unlink((report + ".log").c_str());
  return session;
}

// faultdemo started under gdb, each fault met by the next of the actions
// ("resume": move the thread past its store; "pass": deliver the signal),
// watched for watch_ms at most.
Session debug(const std::vector<std::string>& args,
              const std::vector<std::string>& actions, int watch_ms) {
  std::vector<std::string> tail = {"--args", FAULTDEMO_EXE};
  tail.insert(tail.end(), args.begin(), args.end());
  return under_gdb("drive('REPORT', " + python_list(actions) + ", " +
                       std::to_string(watch_ms) + ")",
                   tail, watch_ms + 20000.0);
}

Session inspect_core(const std::string& core) {
  return under_gdb("inspect_core('REPORT', '" + core + "')", {FAULTDEMO_EXE},
                   30000);
}

class Debugger : public testing::Test {
 protected:
  void SetUp() override {
    if (watch::find_on_path("gdb").empty()) {
      GTEST_SKIP() << "gdb is not installed";
    }
  }
};

bool contains(const std::vector<std::string>& frames, const std::string& part) {
  for (const std::string& frame : frames) {
    if (frame.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// What every fault of faultdemo looks like: one 32-bit store of 0 through a
// register, to address 0, in fault_at_zero, called from the worker's body.
void expect_fault_picture(const Fault& fault, const std::string& worker,
                          std::size_t threads) {
  SCOPED_TRACE("fault in " + worker);
  EXPECT_EQ(fault.threads, threads);
  EXPECT_EQ(fault.others.size() + 1, fault.threads);
  EXPECT_EQ(fault.signo, SIGSEGV);
  EXPECT_EQ(fault.code, SEGV_MAPERR);
  EXPECT_EQ(fault.address, "0x0");
#if MACHINE_CODE_KNOWN
  EXPECT_TRUE(std::regex_match(fault.instruction,
                               machine_code::store_zero_through_register))
      << fault.instruction;
#endif
  ASSERT_GE(fault.frames.size(), 2u);
  EXPECT_EQ(fault.frames[0], "fault_at_zero");
  EXPECT_EQ(fault.frames[1], worker);
}

void expect_about_every_second(const std::vector<double>& times,
                               const std::string& what) {
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double gap = times[i] - times[i - 1];
    EXPECT_GE(gap, about_1s_min) << what << " " << i;
    EXPECT_LE(gap, about_1s_max) << what << " " << i;
  }
}

struct ArgumentList {
  const char* name;
  std::vector<std::string> args;
};

const ArgumentList argument_lists[] = {
    {"NoArguments", {}},
    {"OneEmptyArgument", {""}},
    {"OneArgument", {"x"}},
    {"Help", {"--help"}},
    {"SeveralArguments", {"-v", "a b", "it's", "$HOME", "x"}},
};

class Resumed : public Debugger,
                public testing::WithParamInterface<ArgumentList> {};

// Moved past each store, the faulting thread goes on: Thread 1 ends, and
// Thread 2, armed or not, ends up printing its heartbeat once a second
// beside the Main Thread's.
TEST_P(Resumed, PastEveryStoreTheOtherThreadsGoOn) {
  const bool armed = !GetParam().args.empty();
  const Session s = debug(GetParam().args, {"resume", "resume"}, 5500);
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.lines.error, "");
  ASSERT_FALSE(s.lines.lines.empty());
  EXPECT_EQ(s.lines.lines.front().text, watch::main_heartbeat);
  EXPECT_EQ(s.end, "killed") << "did not live to the end of the watch";
  EXPECT_EQ(s.threads_when_watch_ended, 2) << "Thread 1 has not ended";
  const double first = s.lines.lines.front().ms;

  const std::vector<double> main_beats = s.lines.times(watch::main_heartbeat);
  EXPECT_GE(main_beats.size(), 4u);
  expect_about_every_second(main_beats, "Main Thread's heartbeat");

  ASSERT_EQ(s.lines.count(watch::thread1_announces), 1u);
  const double announced = s.lines.at(watch::thread1_announces) - first;
  EXPECT_GE(announced, about_1s_min);
  EXPECT_LE(announced, about_1s_max);
  ASSERT_GE(s.faults.size(), 1u);
  expect_fault_picture(s.faults[0], "thread1_proc", 3);
  // The driver's clock and the watcher's reading of the pipe are two
  // observers: the fault comes with the announcement, give or take.
  EXPECT_NEAR(s.faults[0].ms - first, announced, at_once_max);

  const std::vector<double> beats = s.lines.times(watch::thread2_heartbeat);
  ASSERT_GE(beats.size(), 2u);
  expect_about_every_second(beats, "Thread 2's heartbeat");
  if (!armed) {
    EXPECT_EQ(s.faults.size(), 1u) << "a second fault";
    EXPECT_EQ(s.lines.count(watch::thread2_announces), 0u);
    EXPECT_GE(beats[0] - first, 2 * about_1s_min);
    EXPECT_LE(beats[0] - first, 2 * about_1s_max - about_1s_min);
    return;
  }
  ASSERT_EQ(s.faults.size(), 2u);
  ASSERT_EQ(s.lines.count(watch::thread2_announces), 1u);
  const double announced2 = s.lines.at(watch::thread2_announces) - first;
  EXPECT_GE(announced2, 2 * about_1s_min);
  EXPECT_LE(announced2, 2 * about_1s_max - about_1s_min);
  // Thread 1 was moved on and has ended by Thread 2's fault.
  expect_fault_picture(s.faults[1], "thread2_proc", 2);
  EXPECT_NE(s.faults[1].lwp, s.faults[0].lwp);
  EXPECT_NEAR(s.faults[1].ms - first, announced2, at_once_max);
  EXPECT_GE(beats[0], s.faults[1].ms);
  EXPECT_LE(beats[0] - s.faults[1].ms, at_once_max)
      << "Thread 2's heartbeat did not follow its fault at once";
}

class PassedOn : public Debugger,
                 public testing::WithParamInterface<ArgumentList> {};

// Delivered, Thread 1's SIGSEGV ends the whole process there and then: an
// armed Thread 2 never gets to announce its own.
TEST_P(PassedOn, TheFirstFaultEndsTheProcess) {
  const Session s = debug(GetParam().args, {"pass"}, 0);
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.faults.size(), 1u);
  expect_fault_picture(s.faults[0], "thread1_proc", 3);
  EXPECT_EQ(s.end, "signal");
  EXPECT_EQ(s.end_value, SIGSEGV);
  ASSERT_EQ(s.lines.error, "");
  EXPECT_EQ(s.lines.count(watch::thread1_announces), 1u);
  EXPECT_EQ(s.lines.count(watch::thread2_announces), 0u);
  EXPECT_EQ(s.lines.count(watch::thread2_heartbeat), 0u);
}

std::string row_name(const testing::TestParamInfo<ArgumentList>& row) {
  return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Arguments, Resumed, testing::ValuesIn(argument_lists),
                         row_name);
INSTANTIATE_TEST_SUITE_P(Arguments, PassedOn, testing::ValuesIn(argument_lists),
                         row_name);

// The core of a plain run holds all three threads: Thread 1 at its store,
// Thread 2 asleep, and the Main Thread asleep or, when its second heartbeat
// raced the fault, still printing it.
TEST_F(Debugger, CoreOfAPlainRunShowsThread1AtItsStore) {
  const std::string elsewhere = watch::cores_elsewhere();
  if (!elsewhere.empty()) {
    GTEST_SKIP() << elsewhere;
  }
  const CoreDump dump({FAULTDEMO_EXE});
  ASSERT_TRUE(WIFSIGNALED(dump.run().status)) << dump.run().describe();
  ASSERT_TRUE(WCOREDUMP(dump.run().status)) << dump.run().describe();
  ASSERT_NE(dump.core_path(), "");

  const Session s = inspect_core(dump.core_path());
  SCOPED_TRACE(s.transcript);
  ASSERT_EQ(s.faults.size(), 1u);
  const Fault& fault = s.faults[0];
  expect_fault_picture(fault, "thread1_proc", 3);
  ASSERT_EQ(fault.others.size(), 2u);
  for (const std::vector<std::string>& frames : fault.others) {
    SCOPED_TRACE(testing::PrintToString(frames));
    ASSERT_FALSE(frames.empty());
    if (frames.back() == "main") {
      EXPECT_TRUE(contains(frames, "nanosleep") ||
                  contains(frames, "print_line"));
    } else {
      EXPECT_TRUE(contains(frames, "thread2_proc"));
      EXPECT_TRUE(contains(frames, "nanosleep"));
    }
  }
}

}  // namespace
