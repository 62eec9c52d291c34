// faultdemo as Breakpad, the crash reporter, sees it: Breakpad's Linux
// client, preloaded into the unchanged executable, writes a minidump of
// Thread 1's fault and lets the process end by SIGSEGV; Breakpad's own tools
// read the dump: dump_syms makes symbols from faultdemo's debug info,
// minidump_stackwalk walks the crashed thread with them, and minidump_dump
// shows the streams as they are.
#include <sys/types.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "child.h"
#include "contract.h"
#include "expected_faults.h"
#include "facts.h"
#include "machine_code.h"
#include "output.h"
#include "stackwalk.h"
#include "system.h"
#include "temp.h"
#include "tools.h"

namespace {

using support::output_of;
using support::tools::dump_syms;
using support::tools::minidump_dump;
using support::tools::minidump_stackwalk;
using support::tools::objdump;
using support::tools::readelf;

const support::Tool breakpad_reporter{"Breakpad's preloadable client",
                                      BREAKPAD_MISSING, BREAKPAD_REPORTER_LIB};

// The id of the thread that calls itself `name`, seen in /proc while the
// process runs; "" where none does.
std::string thread_named(pid_t pid, const std::string& name) {
  for (const support::Task& task : support::tasks_of(pid)) {
    if (task.name == name) {
      return task.tid;
    }
  }
  return "";
}

// dump_syms' symbols of the executable, laid out as minidump_stackwalk looks
// for them: DIR/faultdemo/ID/faultdemo.sym, ID and name from its MODULE line.
void write_symbols(const std::string& exe, const support::TempDir& dir) {
  const std::string symbols = output_of(dump_syms, {exe});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      symbols, m, std::regex(R"(^MODULE Linux \S+ ([0-9A-F]+) (\S+)\n)")))
      << symbols.substr(0, 200);
  const std::string folder = dir / (m[2].str() + "/" + m[1].str());
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/" + m[2].str() + ".sym") << symbols;
}

// Where the executable's first loadable segment starts: a module's offsets
// count from there.
std::uint64_t first_segment(const std::string& exe) {
  std::smatch m;
  const std::string headers = output_of(readelf, {"-lW", exe});
  if (!std::regex_search(
          headers, m, std::regex(R"(\n\s*LOAD\s+0x[0-9a-f]+ (0x[0-9a-f]+))"))) {
    ADD_FAILURE() << "no loadable segment: " << headers;
    return 0;
  }
  return std::stoull(m[1], nullptr, 16) & ~std::uint64_t{0xfff};
}

// The thread ids of minidump_dump's report: the exception stream's, and
// the thread list's in its order.
struct DumpedThreads {
  std::string faulting;
  std::vector<std::string> listed;
};

// minidump_dump exits with status 1 where a stream is missing that Linux
// dumps never have (misc info, memory info list): what it printed is read.
DumpedThreads threads_of(const std::string& dump) {
  const child::Run run = support::run_tool(minidump_dump, {dump});
  EXPECT_TRUE(WIFEXITED(run.status)) << run.describe();
  const std::string report = run.out_text();
  const std::regex thread_id(
      R"((MDRawThread|MDException)\n  thread_id += 0x([0-9a-f]+)\n)");
  DumpedThreads threads;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), thread_id);
       it != std::sregex_iterator(); ++it) {
    const std::string id = std::to_string(std::stoul((*it)[2], nullptr, 16));
    if ((*it)[1] == "MDException") {
      threads.faulting = id;
    } else {
      threads.listed.push_back(id);
    }
  }
  return threads;
}

class BreakpadClient : public testing::TestWithParam<expected::Arguments> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(breakpad_reporter, dump_syms, minidump_stackwalk,
                 minidump_dump, objdump, readelf);
  }
};

// Thread 1 faults first whether or not Thread 2 is armed: the minidump is of
// its fault, a 32-bit store to address 0 at fault_at_zero's store, called
// from thread1_proc, in the thread that calls itself Thread 1.
TEST_P(BreakpadClient, MinidumpWalkedWithSymbolsShowsThread1sFault) {
  const debuggers::Faulting& thread1 = debuggers::thread1_faults;
  const support::TempDir dumps("faultdemo-breakpad");
  std::string thread1_id;
  child::Options options;
  options.argv = {FAULTDEMO_EXE};
  options.argv.insert(options.argv.end(), GetParam().args.begin(),
                      GetParam().args.end());
  options.environment = {std::string("LD_PRELOAD=") + BREAKPAD_REPORTER_LIB,
                         "BREAKPAD_DUMP_DIR=" + dumps.path()};
  options.on_first_line = [&](pid_t pid) {
    thread1_id = thread_named(pid, thread1.name);
  };
  const child::Run run = child::run(options);
  SCOPED_TRACE(run.describe());
  expected::expect_ended_by_sigsegv(run);
  EXPECT_EQ(expected::parse(run).count(thread1.announcement), 1u);
  ASSERT_NE(thread1_id, "") << "no thread called " << thread1.name;

  const std::vector<std::string> files = support::files_in(dumps.path());
  ASSERT_EQ(files.size(), 1u) << "one minidump in " << dumps.path();
  const std::string dump = dumps / files[0];
  EXPECT_THAT(run.err, testing::HasSubstr("minidump written to " + dump));

  const support::TempDir symbols("faultdemo-breakpad-symbols");
  ASSERT_NO_FATAL_FAILURE(write_symbols(FAULTDEMO_EXE, symbols));
  const std::string report =
      output_of(minidump_stackwalk, {dump, symbols.path()});
  SCOPED_TRACE(report);
  const stackwalk::Walk walk = stackwalk::read(report);
  EXPECT_EQ(walk.crash_reason, "SIGSEGV /SEGV_MAPERR");
  EXPECT_EQ(walk.crash_address, "0x0");
  ASSERT_GE(walk.frames.size(), 2u);
  const std::string functions[] = {contract::fault_function, thread1.worker};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(walk.frames[i].module, "faultdemo") << walk.frames[i].text;
    EXPECT_EQ(
        walk.frames[i].function.substr(0, walk.frames[i].function.find('(')),
        functions[i])
        << "frame " << i << ": " << walk.frames[i].text;
  }

  // Frame 0's offset in faultdemo is where fault_at_zero's store lies in the
  // executable, as its disassembly and the build's facts (contract.json) say.
  const std::uint64_t store = machine_code::expect_one_store_of_zero(
      support::disassemble(objdump, FAULTDEMO_EXE));
  EXPECT_EQ(support::read_build_facts(BUILD_FACTS).fault_offset, store);
  const stackwalk::Module* module = walk.module("faultdemo");
  ASSERT_NE(module, nullptr) << "faultdemo is not among the loaded modules";
  EXPECT_EQ(walk.frames[0].instruction - module->base,
            store - first_segment(FAULTDEMO_EXE));

  // The crashed thread, the exception's and the walk's, is Thread 1.
  const DumpedThreads threads = threads_of(dump);
  EXPECT_EQ(threads.faulting, thread1_id);
  ASSERT_GE(walk.crashed_thread, 0);
  ASSERT_LT(static_cast<std::size_t>(walk.crashed_thread),
            threads.listed.size());
  EXPECT_EQ(threads.listed[static_cast<std::size_t>(walk.crashed_thread)],
            thread1_id);
  EXPECT_EQ(threads.listed.size(), thread1.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BreakpadClient,
    testing::ValuesIn(expected::arguments({"NoArguments", "OneArgument"})),
    expected::row_name);

}  // namespace
