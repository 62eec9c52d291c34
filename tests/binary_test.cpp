// What the compiler made of faultdemo: the fault must be a real store at run
// time at every optimisation level, in a frame of its own.
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contract.h"
#include "machine_code.h"
#include "tools.h"

namespace {

using support::tools::ldd;
using support::tools::nm;
using support::tools::objdump;
using support::tools::readelf;
using testing::AnyOf;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

TEST(Binary, FaultAtZeroIsOneThirtyTwoBitStoreOfZeroThroughARegister) {
  SKIP_WITHOUT(objdump);
  machine_code::expect_one_store_of_zero(
      support::disassemble(objdump, FAULTDEMO_EXE));
}

// A call, not a jump: the worker's frame stays below fault_at_zero's, so a
// backtrace at the fault names the thread that faulted.
TEST(Binary, BothWorkersCallFaultAtZero) {
  SKIP_WITHOUT(objdump);
  machine_code::expect_workers_call_fault_at_zero(
      support::disassemble(objdump, FAULTDEMO_EXE));
}

// Leaf functions included: a frame-pointer unwinder (perf, eBPF profilers,
// a crash reporter in a hurry) walks from the store through the worker.
TEST(Binary, FaultAtZeroAndBothWorkersBuildFrameRecords) {
  SKIP_WITHOUT(objdump);
  machine_code::expect_frame_records(
      support::disassemble(objdump, FAULTDEMO_EXE));
}

// Every match of the pattern's first group, in order.
std::vector<std::string> all_of(const std::string& text,
                                const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto m = std::sregex_iterator(text.begin(), text.end(), re);
       m != std::sregex_iterator(); ++m) {
    found.push_back((*m)[1]);
  }
  return found;
}

// Users copy faultdemo into containers that have glibc and nothing else: it
// needs no C++ runtime, not even linked in, and no glibc newer than 2.34.
// The C library stays dynamic, so that a crash reporter can be preloaded.
TEST(Binary, NeedsOnlyTheCLibrary) {
  SKIP_WITHOUT(readelf, ldd, objdump, nm);
  const std::string dynamic =
      support::output_of(readelf, {"-d", FAULTDEMO_EXE});
  EXPECT_THAT(all_of(dynamic, R"(\(NEEDED\)\s+Shared library: \[(.*)\])"),
              ElementsAre("libc.so.6"))
      << dynamic;
  EXPECT_THAT(support::output_of(readelf, {"-l", FAULTDEMO_EXE}),
              HasSubstr("Requesting program interpreter"));

  // The loader's view: the C library, the loader itself and the kernel's
  // vDSO (linux-gate.so.1 for a 32-bit x86 build).
  const std::string loaded = support::output_of(ldd, {FAULTDEMO_EXE});
  EXPECT_THAT(all_of(loaded, R"((?:^|\n)\s*(\S+))"),
              Each(AnyOf("linux-vdso.so.1", "linux-gate.so.1", "libc.so.6",
                         testing::MatchesRegex(
                             ".*/ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+"))))
      << loaded;
  EXPECT_THAT(loaded, HasSubstr("libc.so.6 => "));

  const std::string imports =
      support::output_of(objdump, {"-T", FAULTDEMO_EXE});
  const std::vector<std::string> versions =
      all_of(imports, R"(\(([A-Z][A-Za-z0-9_.]*)\)\s+\S+)");
  EXPECT_THAT(versions, Not(IsEmpty())) << imports;
  for (const std::string& version : versions) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(version, m, std::regex(R"(GLIBC_2\.(\d+).*)")))
        << version << " is not the C library's:\n"
        << imports;
    EXPECT_LE(std::stoi(m[1]), 34) << version << ":\n" << imports;
  }
  // Nothing of libstdc++ linked in statically either: no iostream start-up.
  const std::string symbols = support::output_of(nm, {"-C", FAULTDEMO_EXE});
  EXPECT_THAT(symbols, Not(HasSubstr("std::")));
}

// Hardened as Debian builds its packages: a position-independent executable
// whose relocations are all made at start-up (BIND_NOW), then made read-only
// (RELRO).
TEST(Binary, IsAPieWithItsRelocationsReadOnly) {
  SKIP_WITHOUT(readelf);
  EXPECT_THAT(support::output_of(readelf, {"-h", FAULTDEMO_EXE}),
              testing::ContainsRegex(R"(Type:\s+DYN )"));
  EXPECT_THAT(support::output_of(readelf, {"-l", FAULTDEMO_EXE}),
              HasSubstr("GNU_RELRO"));
  const std::string dynamic =
      support::output_of(readelf, {"-d", FAULTDEMO_EXE});
  EXPECT_THAT(dynamic, testing::ContainsRegex(R"(\(FLAGS\).*\bBIND_NOW\b)"))
      << dynamic;
  EXPECT_THAT(dynamic,
              testing::ContainsRegex(R"(\(FLAGS_1\).*\bNOW\b.*\bPIE\b)"))
      << dynamic;
}

TEST(Binary, CarriesDebugInfoAndFunctionNames) {
  SKIP_WITHOUT(objdump, nm);
  const std::string sections =
      support::output_of(objdump, {"-h", FAULTDEMO_EXE});
  EXPECT_THAT(sections, HasSubstr(".debug_info"));
  EXPECT_THAT(sections, HasSubstr(".debug_line"));
  // The frames a backtrace at a fault goes through.
  const std::string symbols = support::output_of(nm, {"-C", FAULTDEMO_EXE});
  for (const contract::Symbol& symbol : contract::symbols) {
    EXPECT_THAT(symbols, HasSubstr(symbol.demangled));
  }
}

}  // namespace
