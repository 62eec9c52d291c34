// The programs the tests watch faultdemo with, and what CMake knows of the
// builds they look at. CMake finds each tool once and writes them, and the
// facts, into build_facts.h; a test that needs a tool it did not find is
// skipped, naming the tool and its package.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"

namespace support {

struct Tool {
  const char* name;
  const char* package;  // the Debian package that has it
  const char* path;     // "" where CMake did not find it
};

// Why a test that needs these tools cannot run, or "" when all are there.
std::string missing(std::initializer_list<Tool> tools);
std::string missing(const std::vector<Tool>& tools);

// Runs a tool on an argument vector (no shell in between) with its standard
// output on a pipe, and gives how it went.
child::Run run_tool(const Tool& tool, const std::vector<std::string>& args,
                    double timeout_ms = 60000);

// The tool's standard output. A tool that does not exit with status 0 fails
// the test, with its standard error.
std::string output_of(const Tool& tool, const std::vector<std::string>& args);

namespace facts {

// Whether a Windows build writes faultdemo.pdb beside faultdemo.exe.
enum class Pdb { none, beside_exe };
// Whether a Windows build runs under wine64, which runs 64-bit executables
// only.
enum class UnderWine { runs, not_run };

// One way of building faultdemo.exe, as tests/CMakeLists.txt builds it, with
// what follows from its toolchain file.
struct WindowsBuild {
  const char* name;       // the test row's name
  const char* dir;        // in the test build tree
  const char* processor;  // "x86_64" or "i686"; "" where it is not made
  const char* system;     // win64 or win32
  Pdb pdb;
  UnderWine wine;
  Tool objdump;             // the toolchain's
  std::vector<Tool> needs;  // to make it and look into it

  std::string exe() const { return std::string(dir) + "/faultdemo.exe"; }
  std::string pdb_path() const { return std::string(dir) + "/faultdemo.pdb"; }
};
inline void PrintTo(const WindowsBuild& build, std::ostream* out) {
  *out << build.name;
}

// The zip CPack makes of a Windows build.
struct Zip {
  const char* build;   // the cross-build it is made of
  const char* path;    // made by the build's .zip test
  const char* folder;  // the one folder it unpacks to
  Pdb pdb;
};
inline void PrintTo(const Zip& zip, std::ostream* out) { *out << zip.path; }

}  // namespace facts

}  // namespace support

// Skips the current test, saying why, unless every tool given is there.
#define SKIP_WITHOUT(...)                                               \
  do {                                                                  \
    const std::string skip_reason_ = ::support::missing({__VA_ARGS__}); \
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;            \
  } while (false)

#include "build_facts.h"
