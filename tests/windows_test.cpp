// faultdemo.exe, cross-built for Windows three ways: what each is made of;
// how the 64-bit ones run under Wine, with no crash debugger, with winedbg's
// crash report and with winedbg's minidump; and the clang build's PDB.
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "binary.h"
#include "byte_reader.h"
#include "child.h"
#include "contract.h"
#include "facts.h"
#include "machine_code.h"
#include "matchers.h"
#include "minidump.h"
#include "output.h"
#include "pdb.h"
#include "pe_image.h"
#include "stackwalk.h"
#include "system.h"
#include "temp.h"
#include "tools.h"

namespace {

using expected::Arguments;
using support::HasMatch;
using support::lines_of;
using support::MatchesWhole;
using support::output_of;
// Whether the build writes faultdemo.pdb.
using PdbFile = support::facts::Pdb;
using support::facts::UnderWine;
using support::tools::gdb;
using support::tools::icotool;
using support::tools::llvm_pdbutil;
using support::tools::minidump_stackwalk;
using support::tools::wine64;
using support::tools::wrestool;
using testing::HasSubstr;

// One way of building faultdemo.exe, as tests/CMakeLists.txt says from its
// toolchain file.
using Build = support::facts::WindowsBuild;

bool is_64_bit(const Build& build) {
  return std::string(build.processor) == "x86_64";
}

// What objdump must find.
const machine_code::Architecture& isa_of(const Build& build) {
  return is_64_bit(build) ? machine_code::x86_64() : machine_code::i386();
}

std::uint16_t machine_of(const Build& build) {
  return is_64_bit(build) ? pe::machine_amd64 : pe::machine_i386;
}

std::vector<Build> builds_that(bool (*pick)(const Build&)) {
  std::vector<Build> picked;
  for (const Build& build : support::facts::windows_builds) {
    if (pick(build)) {
      picked.push_back(build);
    }
  }
  return picked;
}

// Skips the test where this machine cannot make or look into the build.
#define SKIP_WITHOUT_BUILD(build)                                    \
  do {                                                               \
    const std::string why_ = support::missing((build).needs);        \
    if (!why_.empty()) GTEST_SKIP() << (build).name << ": " << why_; \
  } while (false)

// The file as `read` (pe::read, minidump::read) reads it; one it cannot
// read fails the test, and gives nothing.
template <typename Read>
auto read_or_fail(Read read, const std::string& path)
    -> std::optional<decltype(read(bytes::read_file(path)))> {
  try {
    return read(bytes::read_file(path));
  } catch (const bytes::Corrupt& corrupt) {
    ADD_FAILURE() << corrupt.what();
    return std::nullopt;
  }
}

// The executable's headers; a file that is no PE image fails the test.
pe::Image image_of(const Build& build) {
  return read_or_fail(pe::read, build.exe()).value_or(pe::Image{});
}

// Our functions in the executable, as objdump disassembles them. lld writes
// no symbol table beside a PDB: there, the PDB says where they are.
machine_code::Functions functions_of(const Build& build) {
  if (build.pdb == PdbFile::none) {
    return support::disassemble(build.objdump, build.exe());
  }
  const pe::Image image = image_of(build);
  std::vector<support::FunctionRange> ours;
  for (const pdb::Procedure& procedure : pdb::procedures(build.pdb_path())) {
    const bool named =
        std::any_of(std::begin(contract::symbols), std::end(contract::symbols),
                    [&](const contract::Symbol& symbol) {
                      return procedure.name == symbol.plain;
                    });
    if (named && procedure.parameters && procedure.section >= 1 &&
        procedure.section <= image.section_addresses.size()) {
      ours.push_back({procedure.name + "(" + *procedure.parameters + ")",
                      image.image_base +
                          image.section_addresses[procedure.section - 1] +
                          procedure.offset,
                      procedure.size});
    }
  }
  return support::disassemble(build.objdump, build.exe(), ours);
}

class WindowsExe : public testing::TestWithParam<Build> {
 protected:
  void SetUp() override { SKIP_WITHOUT_BUILD(GetParam()); }
  const Build& build = GetParam();
  const std::string exe = build.exe();
};

// PE32+ for x86-64, PE32 for 32-bit x86.
TEST_P(WindowsExe, IsAnImageForItsMachine) {
  const pe::Image image = image_of(build);
  EXPECT_EQ(image.machine, machine_of(build));
  EXPECT_EQ(image.pe32_plus, is_64_bit(build));
}

// A clean Windows has these; libgcc, libstdc++ and winpthreads must be
// inside the executable.
TEST_P(WindowsExe, ImportsSystemDllsOnly) {
  const std::string headers = output_of(build.objdump, {"-p", exe});
  const std::regex dll_name(R"(^\s*DLL Name: (\S+)$)");
  const std::set<std::string> system = {
      "kernel32.dll", "msvcrt.dll",   "ntdll.dll",   "user32.dll",
      "advapi32.dll", "ucrtbase.dll", "shell32.dll", "ws2_32.dll"};
  std::vector<std::string> dlls;
  for (const std::string& line : lines_of(headers)) {
    std::smatch m;
    if (std::regex_match(line, m, dll_name)) {
      dlls.push_back(support::lower(m[1]));
    }
  }
  SCOPED_TRACE(testing::PrintToString(dlls));
  EXPECT_NE(std::find(dlls.begin(), dlls.end(), "kernel32.dll"), dlls.end());
  for (const std::string& dll : dlls) {
    EXPECT_TRUE(system.count(dll) || dll.rfind("api-ms-win-", 0) == 0)
        << dll << " is not part of Windows";
  }
}

TEST_P(WindowsExe, FaultIsOneStoreInAFrameOfItsOwn) {
  const machine_code::Functions functions = functions_of(build);
  EXPECT_EQ(functions.architecture, &isa_of(build)) << functions.file_format;
  machine_code::expect_one_store_of_zero(functions);
  machine_code::expect_workers_call_fault_at_zero(functions);
}

// Icon group 101 with its one image, and the manifest (type 24, id 1):
// nothing more, nothing less.
TEST_P(WindowsExe, ResourcesAreTheIconAndAnEmptyManifest) {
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
    EXPECT_THAT(images[0], HasSubstr(property));
  }

  const std::string manifest =
      output_of(wrestool, {"-x", "--raw", "--type=24", "--name=1", exe});
  const std::string empty_assembly =
      R"(^\s*(<\?xml[^>]*\?>)?\s*<assembly\b[^>]*(/>|>\s*</assembly>)\s*$)";
  EXPECT_THAT(manifest, MatchesWhole(empty_assembly));
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsExe,
                         testing::ValuesIn(support::facts::windows_builds),
                         expected::row_name);

// fault_at_zero's store and the function's first and last instruction, at
// the addresses the executable gives them (where Wine loads it).
struct FaultAt {
  std::uint64_t store = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

const FaultAt& fault_at(const Build& build) {
  static std::map<std::string, FaultAt> known;
  auto found = known.find(build.name);
  if (found == known.end()) {
    const machine_code::Functions functions = functions_of(build);
    FaultAt at;
    at.store = machine_code::expect_one_store_of_zero(functions);
    const auto function =
        functions.by_name.find(contract::fault_at_zero_symbol.demangled);
    if (function != functions.by_name.end() && !function->second.empty()) {
      at.first = function->second.front().address;
      at.last = function->second.back().address;
    }
    found = known.emplace(build.name, at).first;
  }
  return found->second;
}

// The prefix made with this crash debugger (see scripts/wine_prefix.sh).
std::string prefix(const char* debugger) {
  return std::string(WINE_PREFIXES "/") + debugger;
}

child::Run run_under_wine(const Build& build, const char* debugger,
                          const std::vector<std::string>& args,
                          child::Stdout out,
                          std::vector<std::string> environment = {}) {
  child::Options options;
  options.argv = {wine64.path, build.exe()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.out = out;
  environment.push_back("WINEPREFIX=" + prefix(debugger));
  environment.push_back("WINEDEBUG=-all");
  options.environment = environment;
  options.timeout_ms = 60000;
  return child::run(options);
}

std::vector<Build> runnable() {
  return builds_that(
      [](const Build& build) { return build.wine == UnderWine::runs; });
}

// Skips the test where the build cannot be made or Wine cannot run it.
#define SKIP_WITHOUT_WINE(build) \
  SKIP_WITHOUT_BUILD(build);     \
  SKIP_WITHOUT(wine64)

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

class Wine : public testing::TestWithParam<std::tuple<Build, Arguments>> {
 protected:
  void SetUp() override { SKIP_WITHOUT_WINE(build); }
  void expect_plain_run(child::Stdout out);
  const Build& build = std::get<0>(GetParam());
  const Arguments& arguments = std::get<1>(GetParam());
};
class WineToAFile : public Wine {};

// As on Linux, with CR LF line ends. Thread 1's access violation is
// unhandled: Wine says so on standard error, naming the write to address 0
// and the instruction's address, which is fault_at_zero's store, and ends the
// process with the exception code, 0xC0000005, of which a POSIX parent sees
// the low byte as exit status 5.
void Wine::expect_plain_run(child::Stdout out) {
  const std::uint64_t store = fault_at(build).store;
  const child::Run run = run_under_wine(build, "none", arguments.args, out);
  SCOPED_TRACE(run.describe());
  EXPECT_FALSE(run.timed_out);
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(run.status), 0xC0000005u & 0xFF);

  const std::regex report(
      R"(wine: Unhandled page fault on write access to 0{16} at address )"
      R"(([0-9a-fA-F]{16}) \(thread [0-9a-fA-F]+\))");
  std::vector<std::uint64_t> reported;
  for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), report);
       it != std::sregex_iterator(); ++it) {
    reported.push_back(std::stoull((*it)[1], nullptr, 16));
  }
  ASSERT_EQ(reported.size(), 1u) << "one unhandled fault on standard error";
  EXPECT_EQ(support::hex(reported[0]), support::hex(store))
      << "the fault is not " << contract::fault_function << "'s store";

  expected::expect_plain_run_output(with_unix_line_ends(run), wine_startup_max);
}

TEST_P(Wine, PlainRunEndsByThread1sUnhandledAccessViolation) {
  expect_plain_run(child::Stdout::pipe);
}

TEST_P(WineToAFile, PlainRunEndsByThread1sUnhandledAccessViolation) {
  expect_plain_run(child::Stdout::file);
}

std::string build_and_arguments(
    const testing::TestParamInfo<std::tuple<Build, Arguments>>& row) {
  return std::string(std::get<0>(row.param).name) + "_" +
         std::get<1>(row.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Wine,
    testing::Combine(testing::ValuesIn(runnable()),
                     testing::ValuesIn(expected::arguments(
                         {"NoArguments", "OneEmptyArgument", "OneArgument",
                          "SeveralArguments"}))),
    build_and_arguments);
INSTANTIATE_TEST_SUITE_P(Arguments, WineToAFile,
                         testing::Combine(testing::ValuesIn(runnable()),
                                          testing::ValuesIn(expected::arguments(
                                              {"NoArguments", "OneArgument"}))),
                         build_and_arguments);

// A plain run under a crash debugger: the one a user meets first.
class WineCrashDebugger : public testing::TestWithParam<Build> {
 protected:
  void SetUp() override { SKIP_WITHOUT_WINE(build); }
  const Build& build = GetParam();
};

struct ReportedThread {
  std::string id;
  bool faulted;  // marked "<=="
  std::string name;
};

// winedbg --auto, Wine's own crash debugger, prints its report: the
// backtrace of the faulting thread, symbolized from the executable's
// DWARF or its PDB, and every process's threads, by name, with the faulting
// one marked. Thread 1 faults in fault_at_zero, called from thread1_proc.
TEST_P(WineCrashDebugger, ReportNamesTheFaultingFramesAndThreads) {
  const child::Run run =
      run_under_wine(build, "winedbg", {}, child::Stdout::pipe);
  SCOPED_TRACE(run.describe());
  EXPECT_FALSE(run.timed_out);

  const std::regex frame(R"(^(=>| +)(\d+) 0x[0-9a-f]+ (.*))");
  const std::regex named(R"(^([^ (]+)\+0x[0-9a-f]+\(.* in faultdemo \(.*)");
  const std::regex process(R"(^[0-9a-f]{8} \(D\) .*\\faultdemo\.exe$)");
  const std::regex thread(R"(^\t([0-9a-f]{8}) +-?\d+ (<==|   ) ?(.*)$)");
  std::map<int, std::string> frames;  // frame number: what winedbg says
  std::vector<ReportedThread> threads;
  bool in_process = false;
  for (const std::string& line : lines_of(run.out_text())) {
    std::smatch m;
    if (std::regex_match(line, m, frame)) {
      frames.emplace(std::stoi(m[2]), m[3]);
    } else if (std::regex_match(line, process)) {
      in_process = true;
    } else if (in_process && std::regex_match(line, m, thread)) {
      threads.push_back({m[1], m[2] == "<==", m[3]});
    } else {
      in_process = false;
    }
  }
  const std::string expected_frames[] = {contract::fault_function,
                                         contract::thread1_body};
  for (int i = 0; i < 2; ++i) {
    std::smatch m;
    ASSERT_TRUE(frames.count(i)) << "no frame " << i;
    EXPECT_TRUE(std::regex_match(frames[i], m, named) &&
                m[1] == expected_frames[i])
        << "frame " << i << " is not " << expected_frames[i] << ": "
        << frames[i];
  }

  std::vector<std::string> names;
  std::vector<std::string> faulted;
  for (const ReportedThread& reported : threads) {
    names.push_back(reported.name);
    if (reported.faulted) {
      faulted.push_back(reported.name);
    }
  }
  EXPECT_THAT(names, testing::IsSupersetOf({contract::main_thread,
                                            contract::thread1_name,
                                            contract::thread2_name}));
  EXPECT_THAT(faulted, testing::ElementsAre(contract::thread1_name));

  // The thread that Wine says faulted is the one marked.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      run.err, m,
      std::regex(R"(Unhandled page fault .* \(thread ([0-9a-f]+)\))")));
  for (const ReportedThread& reported : threads) {
    if (reported.faulted) {
      EXPECT_EQ(std::stoul(reported.id, nullptr, 16),
                std::stoul(m[1], nullptr, 16));
    }
  }
}

// A run under winedbg --minidump; gives the path of the dump it wrote,
// named for the build and `use`.
std::string wine_minidump(const Build& build, const std::string& use) {
  const std::string dump_name =
      std::string("faultdemo-") + build.name + "-" + use + ".mdmp";
  const std::string dump_path = prefix("minidump") + "/drive_c/" + dump_name;
  std::filesystem::remove(dump_path);
  const child::Run run =
      run_under_wine(build, "minidump", {}, child::Stdout::pipe,
                     {"FAULTDEMO_MINIDUMP=C:\\" + dump_name});
  EXPECT_FALSE(run.timed_out) << run.describe();
  return dump_path;
}

// winedbg --minidump writes a minidump of the crash, which Windows crash
// reporters read: the exception (a write to address 0 at fault_at_zero's
// store), the process's threads and its modules. The module row of
// faultdemo.exe identifies the executable by its PE header, and through the
// executable's CodeView record, the PDB: Wine 8 leaves the dump's own CodeView
// records empty, and where one is there it must be the executable's.
TEST_P(WineCrashDebugger, MinidumpHoldsTheFaultTheThreadsAndTheModule) {
  const std::string dump_path = wine_minidump(build, "read");

  const std::optional<minidump::Dump> read =
      read_or_fail(minidump::read, dump_path);
  ASSERT_TRUE(read.has_value()) << "the minidump cannot be read";
  const minidump::Dump& dump = *read;
  const pe::Image image = image_of(build);
  const minidump::Module* module = minidump::find_module(dump, "faultdemo.exe");
  ASSERT_NE(module, nullptr) << "no faultdemo.exe among the dump's modules";
  EXPECT_EQ(module->size_of_image, image.size_of_image);
  EXPECT_EQ(module->checksum, image.checksum);
  EXPECT_EQ(module->time_date_stamp, image.time_date_stamp);

  ASSERT_TRUE(dump.exception.has_value()) << "no exception stream";
  const minidump::Exception& exception = *dump.exception;
  EXPECT_EQ(exception.code, 0xC0000005u);
  ASSERT_GE(exception.parameters.size(), 2u);
  EXPECT_EQ(exception.parameters[0], 1u) << "not a write";
  EXPECT_EQ(exception.parameters[1], 0u) << "not at address 0";
  // Where the executable would put it, as objdump shows it.
  const std::uint64_t address =
      exception.address - module->base + image.image_base;
  const FaultAt& fault = fault_at(build);
  EXPECT_GE(address, fault.first) << "before " << contract::fault_function;
  EXPECT_LE(address, fault.last) << "after " << contract::fault_function;
  EXPECT_EQ(address, fault.store)
      << "not " << contract::fault_function << "'s store";
  // The build's facts give the store's RVA: a reporter without symbols
  // checks the dump against it.
  const support::BuildFacts facts =
      support::read_build_facts(std::string(build.dir) + "/contract.json");
  EXPECT_EQ(exception.address - module->base, facts.fault_offset)
      << "not the fault instruction's RVA in the build's facts";
  // The registers of the thread at its fault: an x86-64 CONTEXT has Rip at
  // 0xF8.
  ASSERT_GE(exception.context.size(), 0x100u);
  const bytes::Reader context(exception.context, dump_path + " context");
  EXPECT_EQ(context.u64(0xF8, "Rip"), exception.address);

  EXPECT_THAT(dump.thread_ids, testing::Contains(exception.thread_id));
  EXPECT_GE(dump.thread_ids.size(), 3u)
      << contract::main_thread << ", " << contract::thread1_name << ", "
      << contract::thread2_name;

  if (!module->codeview.empty()) {
    const pe::CodeView codeview = pe::read_codeview(
        bytes::Reader(module->codeview, dump_path + " CodeView record"));
    ASSERT_TRUE(image.codeview.has_value())
        << "the dump names a PDB that the executable does not";
    EXPECT_EQ(codeview.guid, image.codeview->guid);
    EXPECT_EQ(codeview.age, image.codeview->age);
    if (build.pdb == PdbFile::beside_exe && *llvm_pdbutil.path != '\0') {
      EXPECT_EQ((pdb::Identity{codeview.guid, codeview.age}),
                pdb::identity(build.pdb_path()));
    }
  }
}

// Breakpad's stack walker on Wine's minidump: an access violation writing
// to address 0, frame 0 at fault_at_zero's store, as an offset into
// faultdemo.exe. Wine writes no CodeView record into the dump, so Breakpad
// cannot fetch symbols for it: the frame stays an offset.
TEST_P(WineCrashDebugger, BreakpadWalksTheMinidumpToTheStore) {
  SKIP_WITHOUT(minidump_stackwalk);
  const std::string dump_path = wine_minidump(build, "walked");
  const std::string report = output_of(minidump_stackwalk, {dump_path});
  SCOPED_TRACE(report);
  const stackwalk::Walk walk = stackwalk::read(report);
  EXPECT_EQ(walk.crash_reason, "EXCEPTION_ACCESS_VIOLATION_WRITE");
  EXPECT_EQ(walk.crash_address, "0x0");
  ASSERT_FALSE(walk.frames.empty()) << "no crashed thread";
  EXPECT_EQ(walk.frames[0].text,
            "faultdemo.exe + " + support::hex(fault_at(build).store -
                                              image_of(build).image_base));
  const stackwalk::Module* module = walk.module("faultdemo.exe");
  ASSERT_NE(module, nullptr) << "faultdemo.exe is not among the modules";
  EXPECT_EQ(
      walk.frames[0].instruction - module->base + image_of(build).image_base,
      fault_at(build).store);
}

INSTANTIATE_TEST_SUITE_P(Builds, WineCrashDebugger,
                         testing::ValuesIn(runnable()), expected::row_name);

class Pdb : public testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_BUILD(build);
    SKIP_WITHOUT(llvm_pdbutil);
  }
  const Build& build = GetParam();
};

// The functions a crash report shows, each with its lines in workers.cpp.
TEST_P(Pdb, ListsTheFaultAndTheWorkersWithTheirLines) {
  const std::string pdb = build.pdb_path();
  // Line blocks (section, start) in workers.cpp.
  std::set<std::pair<unsigned, std::uint64_t>> in_workers;
  for (const pdb::LineBlock& block : pdb::line_blocks(pdb)) {
    if (std::filesystem::path(block.file).filename() == "workers.cpp" &&
        block.entries > 0) {
      in_workers.insert({block.section, block.offset});
    }
  }
  const std::vector<pdb::Procedure> procedures = pdb::procedures(pdb);
  for (const contract::Symbol& symbol : contract::symbols) {
    const std::string function = symbol.plain;
    const auto found =
        std::find_if(procedures.begin(), procedures.end(),
                     [&](const pdb::Procedure& procedure) {
                       return procedure.global && procedure.name == function;
                     });
    ASSERT_NE(found, procedures.end())
        << function << " is not in the PDB's symbols";
    EXPECT_GT(found->size, 0u) << function;
    EXPECT_TRUE(in_workers.count({found->section, found->offset}))
        << function << " has no lines in workers.cpp";
  }
}

// A debugger takes a PDB only with the GUID and age the executable names.
TEST_P(Pdb, IsTheOneItsExeNames) {
  const pe::Image image = image_of(build);
  ASSERT_TRUE(image.codeview.has_value()) << "the executable names no PDB";
  EXPECT_EQ(std::filesystem::path(image.codeview->pdb_path).filename(),
            "faultdemo.pdb");
  EXPECT_EQ((pdb::Identity{image.codeview->guid, image.codeview->age}),
            pdb::identity(build.pdb_path()));
}

// Symbol stores and crash reporters match an executable by the CodeView
// record in its debug directory: every build has one, naming faultdemo.pdb
// by GUID and age; the PDB its linker wrote beside it, and the contract.json
// written with the build, have that identity.
TEST_P(WindowsExe, NamesItsPdbByGuidAndAge) {
  const pe::Image image = image_of(build);
  ASSERT_TRUE(image.codeview.has_value()) << "no CodeView record";
  EXPECT_NE(image.codeview->guid, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_GE(image.codeview->age, 1u);
  EXPECT_EQ(std::filesystem::path(image.codeview->pdb_path).filename(),
            "faultdemo.pdb");
  const support::BuildFacts facts =
      support::read_build_facts(std::string(build.dir) + "/contract.json");
  EXPECT_EQ((pdb::Identity{facts.codeview_guid, facts.codeview_age}),
            (pdb::Identity{image.codeview->guid, image.codeview->age}))
      << "the build's contract.json names another CodeView identity";
  if (*llvm_pdbutil.path != '\0') {
    EXPECT_EQ((pdb::Identity{image.codeview->guid, image.codeview->age}),
              pdb::identity(build.pdb_path()));
  }
}

// The executable's DWARF 4, which winedbg reads, gives gdb fault_at_zero's
// line in workers.cpp; in the clang build too, beside its CodeView.
TEST_P(WindowsExe, GdbFindsTheFaultsLine) {
  SKIP_WITHOUT(gdb);
  const std::string said = output_of(
      gdb,
      {"-batch", "-nx", "-ex", "info line " + contract::fault_function, exe});
  EXPECT_THAT(said,
              HasMatch(R"(^Line \d+ of ".*workers\.cpp" starts at address )"));
}

INSTANTIATE_TEST_SUITE_P(Builds, Pdb,
                         testing::ValuesIn(builds_that([](const Build& build) {
                           return build.pdb == PdbFile::beside_exe;
                         })),
                         expected::row_name);

}  // namespace
