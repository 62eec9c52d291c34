// faultdemo.exe, cross-built for Windows: what it is made of, and how it runs
// under Wine.
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "child.h"
#include "machine_code.h"
#include "output.h"
#include "system.h"
#include "temp.h"
#include "tools.h"

namespace {

using expected::Arguments;
using support::lines_of;
using support::output_of;
using support::tools::icotool;
using support::tools::wine64;
using support::tools::wrestool;
using support::tools::x86_64_w64_mingw32_objdump;

const std::string exe = WINDOWS_EXE;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A clean Windows has these; libgcc, libstdc++ and winpthreads must be
// inside the executable.
TEST(WindowsExe, ImportsSystemDllsOnly) {
  const std::string headers =
      output_of(x86_64_w64_mingw32_objdump, {"-p", exe});
  const std::regex dll_name(R"(^\s*DLL Name: (\S+)$)");
  const std::set<std::string> system = {
      "kernel32.dll", "msvcrt.dll",   "ntdll.dll",   "user32.dll",
      "advapi32.dll", "ucrtbase.dll", "shell32.dll", "ws2_32.dll"};
  std::vector<std::string> dlls;
  for (const std::string& line : lines_of(headers)) {
    std::smatch m;
    if (std::regex_match(line, m, dll_name)) {
      dlls.push_back(lower(m[1]));
    }
  }
  SCOPED_TRACE(testing::PrintToString(dlls));
  EXPECT_NE(std::find(dlls.begin(), dlls.end(), "kernel32.dll"), dlls.end());
  for (const std::string& dll : dlls) {
    EXPECT_TRUE(system.count(dll) || dll.rfind("api-ms-win-", 0) == 0)
        << dll << " is not part of Windows";
  }
}

TEST(WindowsExe, FaultIsOneStoreInAFrameOfItsOwn) {
  const machine_code::Functions functions =
      machine_code::disassemble(x86_64_w64_mingw32_objdump, exe);
  machine_code::expect_one_store_of_zero(functions);
  machine_code::expect_workers_call_fault_at_zero(functions);
}

// Icon group 101 with its one image, and the manifest (type 24, id 1):
// nothing more, nothing less.
TEST(WindowsExe, ResourcesAreTheIconAndAnEmptyManifest) {
  SKIP_WITHOUT(wrestool, icotool);
  const std::regex resource(R"(^--type=(\d+) --name=(\S+) )");
  std::set<std::pair<std::string, std::string>> resources;
  const std::string listing = output_of(wrestool, {"-l", exe});
  for (const std::string& line : lines_of(listing)) {
    std::smatch m;
    if (std::regex_search(line, m, resource)) {
      resources.insert({m[1], m[2]});
    }
  }
  const std::set<std::pair<std::string, std::string>> expected = {
      {"3", "1"}, {"14", "101"}, {"24", "1"}};
  EXPECT_EQ(resources, expected) << listing;

  const support::TempFile icon("faultdemo-icon");
  output_of(wrestool,
            {"-x", "--type=14", "--name=101", "-o", icon.path(), exe});
  const std::vector<std::string> images =
      lines_of(output_of(icotool, {"-l", icon.path()}));
  ASSERT_EQ(images.size(), 1u) << testing::PrintToString(images);
  for (const char* property :
       {"--width=32 ", "--height=32 ", "--bit-depth=4 ", "--palette-size=16"}) {
    EXPECT_NE(images[0].find(property), std::string::npos)
        << property << " in " << images[0];
  }

  const std::string manifest =
      output_of(wrestool, {"-x", "--raw", "--type=24", "--name=1", exe});
  const std::regex empty_assembly(
      R"(^\s*(<\?xml[^>]*\?>)?\s*<assembly\b[^>]*(/>|>\s*</assembly>)\s*$)");
  EXPECT_TRUE(std::regex_match(manifest, empty_assembly)) << manifest;
}

// Where the disassembly puts fault_at_zero's store, as Wine would print it.
std::string store_address() {
  static const std::string address = [] {
    char text[32];
    std::snprintf(
        text, sizeof text, "%016llx",
        static_cast<unsigned long long>(machine_code::expect_one_store_of_zero(
            machine_code::disassemble(x86_64_w64_mingw32_objdump, exe))));
    return std::string(text);
  }();
  return address;
}

child::Run run_under_wine(std::vector<std::string> args, child::Stdout out) {
  child::Options options;
  options.argv = {wine64.path, exe};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.out = out;
  options.environment = {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all"};
  options.timeout_ms = 30000;
  return child::run(options);
}

// faultdemo.exe writes to a text-mode stream: every newline reaches the
// output as CR LF. Gives the output with each CR LF made "\n" again, or
// fails the test where a line end is anything else.
child::Run with_unix_line_ends(child::Run run) {
  std::string all;
  for (child::Chunk& chunk : run.out) {
    std::string bytes;
    for (char c : chunk.bytes) {
      if (c != '\r') {
        bytes += c;
      }
      all += c;
    }
    chunk.bytes = bytes;
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool bare_lf = all[i] == '\n' && (i == 0 || all[i - 1] != '\r');
    const bool bare_cr =
        all[i] == '\r' && (i + 1 == all.size() || all[i + 1] != '\n');
    if (bare_lf || bare_cr) {
      ADD_FAILURE() << "a line end that is not CR LF at byte " << i;
      break;
    }
  }
  return run;
}

// Wine starts slowly: the first line can take a few seconds to come.
constexpr double wine_startup_max = 8000;

class Wine : public testing::TestWithParam<Arguments> {
 protected:
  void expect_plain_run(child::Stdout out);
};
class WineToAFile : public Wine {};

// As on Linux, with CR LF line ends. Thread 1's access violation is
// unhandled: Wine says so on standard error, naming the write to address 0
// and the instruction's address, which is fault_at_zero's store, and ends the
// process with the exception code, 0xC0000005, of which a POSIX parent sees
// the low byte as exit status 5.
void Wine::expect_plain_run(child::Stdout out) {
  const std::string store = store_address();
  const child::Run run = run_under_wine(GetParam().args, out);
  SCOPED_TRACE(run.describe());
  EXPECT_FALSE(run.timed_out);
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(run.status), 0xC0000005u & 0xFF);

  const std::regex report(
      R"(wine: Unhandled page fault on write access to 0{16} at address )"
      R"(([0-9a-fA-F]{16}) \(thread [0-9a-fA-F]+\))");
  std::vector<std::string> reported;
  for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), report);
       it != std::sregex_iterator(); ++it) {
    reported.push_back(lower((*it)[1]));
  }
  ASSERT_EQ(reported.size(), 1u) << "one unhandled fault on standard error";
  EXPECT_EQ(reported[0], store) << "the fault is not fault_at_zero's store";

  expected::expect_plain_run_output(with_unix_line_ends(run), wine_startup_max);
}

TEST_P(Wine, PlainRunEndsByThread1sUnhandledAccessViolation) {
  expect_plain_run(child::Stdout::pipe);
}

TEST_P(WineToAFile, PlainRunEndsByThread1sUnhandledAccessViolation) {
  expect_plain_run(child::Stdout::file);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Wine,
    testing::ValuesIn(expected::arguments({"NoArguments", "OneEmptyArgument",
                                           "OneArgument", "SeveralArguments"})),
    expected::row_name);
INSTANTIATE_TEST_SUITE_P(
    Arguments, WineToAFile,
    testing::ValuesIn(expected::arguments({"NoArguments", "OneArgument"})),
    expected::row_name);

}  // namespace
