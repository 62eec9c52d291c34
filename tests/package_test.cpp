// faultdemo as Debian users install it: the package CPack makes of this
// build, with its manual page.
#include <sys/wait.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "binary.h"
#include "child.h"
#include "contract.h"
#include "facts.h"
#include "machine_code.h"
#include "matchers.h"
#include "output.h"
#include "system.h"
#include "temp.h"
#include "tools.h"

namespace {

using support::HasMatch;
using support::lines_of;
using support::MatchesWhole;
using support::output_of;
using support::tools::dpkg_deb;
using support::tools::dpkg_shlibdeps;
using support::tools::file;
using support::tools::groff;
using support::tools::lintian;
using support::tools::man;
using support::tools::nm;
using support::tools::objdump;
using testing::HasSubstr;

// Made by the package.deb test with CPack, which needs dpkg-shlibdeps and
// file; dpkg-deb opens it.
const std::string deb = DEB_FILE;

// The package unpacked as dpkg would install it, under a scratch folder.
class Unpacked {
 public:
  Unpacked() { output_of(dpkg_deb, {"--extract", deb, root_.path()}); }
  std::string operator/(const std::string& path) const { return root_ / path; }

 private:
  support::TempDir root_{"faultdemo-deb"};
};

std::string control_field(const std::string& field) {
  std::string value = output_of(dpkg_deb, {"--field", deb, field});
  while (!value.empty() && value.back() == '\n') {
    value.pop_back();
  }
  return value;
}

// Regular files only: the folders follow from them.
TEST(DebianPackage, HoldsTheProgramItsManualPageAndItsDebianFiles) {
  SKIP_WITHOUT(dpkg_deb, dpkg_shlibdeps, file);
  const std::regex entry(R"(^-\S+ \S+ +\d+ \S+ \S+ \./(\S+)$)");
  std::set<std::string> files;
  for (const std::string& line :
       lines_of(output_of(dpkg_deb, {"--contents", deb}))) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      files.insert(m[1]);
    }
  }
  const std::set<std::string> expected = {
      "usr/bin/faultdemo",
      "usr/share/man/man1/faultdemo.1.gz",
      "usr/share/doc/faultdemo/copyright",
      "usr/share/doc/faultdemo/LICENSE",
      "usr/share/doc/faultdemo/changelog.gz",
      "usr/share/doc/faultdemo/README.md.gz",
      "usr/share/lintian/overrides/faultdemo",
      "usr/share/faultdemo/contract.json",
  };
  EXPECT_EQ(files, expected);
}

TEST(DebianPackage, NamesItsVersionAndArchitecture) {
  SKIP_WITHOUT(dpkg_deb, dpkg_shlibdeps, file);
  EXPECT_EQ(control_field("Package"), "faultdemo");
  EXPECT_EQ(control_field("Version"), PROJECT_VERSION);
  EXPECT_EQ(control_field("Architecture"), DEB_ARCH);
}

// Found by dpkg-shlibdeps from what the binary links: the C library alone.
TEST(DebianPackage, DependsOnTheCLibraryAlone) {
  SKIP_WITHOUT(dpkg_deb, dpkg_shlibdeps, file);
  const std::string depends = control_field("Depends");
  EXPECT_THAT(depends, MatchesWhole(R"(libc6 \(>= [0-9.]+\))"));
}

TEST(DebianPackage, LintianFindsNoErrors) {
  SKIP_WITHOUT(dpkg_deb, dpkg_shlibdeps, file, lintian);
  // Every tag is shown, the overridden ones too; an error among them is for
  // the test to find, so lintian itself fails on none.
  const child::Run run = support::run_tool(
      lintian, {"--show-overrides", "--fail-on", "none", deb}, 120000);
  const std::string report = run.out_text();
  SCOPED_TRACE(report);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << run.describe();
  for (const std::string& line : lines_of(report)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  }
  // The symbols stay in the binary on purpose, and the override says so.
  EXPECT_THAT(report, HasSubstr("O: faultdemo: unstripped-binary-or-object "
                                "[usr/bin/faultdemo]"));
}

// Installed, the binary still names its own frames, and runs the plain run.
TEST(DebianPackage, ExtractedBinaryKeepsItsSymbolsAndRunsPlain) {
  SKIP_WITHOUT(dpkg_deb, dpkg_shlibdeps, file, nm);
  const Unpacked unpacked;
  const std::string binary = unpacked / "usr/bin/faultdemo";

  const std::string symbols = output_of(nm, {"--defined-only", binary});
  for (const char* name : {contract::fault_at_zero_symbol.mangled,
                           contract::thread1_proc_symbol.mangled,
                           contract::thread2_proc_symbol.mangled, "main"}) {
    EXPECT_THAT(symbols, HasMatch(std::string(" [Tt] ") + name + "\n"))
        << name << " is not among the symbols";
  }

  child::Options options;
  options.argv = {binary};
  expected::expect_plain_run(child::run(options));
}

// The package's contract names the packaged binary's own fault instruction:
// a reporter's test without symbols finds the store at that offset.
TEST(DebianPackage, ContractGivesThePackagedBinarysStore) {
  SKIP_WITHOUT(dpkg_deb, dpkg_shlibdeps, file, objdump);
  const Unpacked unpacked;
  const support::BuildFacts facts =
      support::read_build_facts(unpacked / "usr/share/faultdemo/contract.json");
  const machine_code::Functions functions =
      support::disassemble(objdump, unpacked / "usr/bin/faultdemo");
  EXPECT_EQ(machine_code::expect_one_store_of_zero(functions),
            facts.fault_offset);
  const auto function =
      functions.by_name.find(contract::fault_at_zero_symbol.demangled);
  ASSERT_NE(function, functions.by_name.end());
  EXPECT_EQ(function->second.front().address, facts.function_start);
  EXPECT_EQ(facts.fault_bytes.size(), 3 * facts.fault_length - 1);
}

// groff checks the source and man shows the page the package installs:
// neither gives one warning.
TEST(ManualPage, SourceHasNoWarningsFromGroff) {
  SKIP_WITHOUT(groff);
  const child::Run run =
      support::run_tool(groff, {"-man", "-ww", "-z", MAN_SOURCE});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << run.describe();
  EXPECT_EQ(run.err, "");
}

TEST(ManualPage, InstalledPageShowsEverySectionWithoutWarnings) {
  SKIP_WITHOUT(dpkg_deb, dpkg_shlibdeps, file, man);
  const Unpacked unpacked;
  child::Options options;
  options.argv = {man.path, "--warnings", "-l",
                  unpacked / "usr/share/man/man1/faultdemo.1.gz"};
  options.environment = {"LC_ALL=C.UTF-8", "MANWIDTH=80",
                         "MANOPT=", "MANPAGER=cat"};
  const child::Run run = child::run(options);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << run.describe();
  EXPECT_EQ(run.err, "");

  const std::string text = run.out_text();
  SCOPED_TRACE(text);
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS",
                              "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_THAT(text, HasSubstr(std::string("\n") + heading + "\n"));
  }
  EXPECT_THAT(text,
              HasSubstr(contract::process_name + " [any-argument ...]\n"));
  for (const std::string& message : expected::messages) {
    EXPECT_THAT(text, HasSubstr("       " + message + "\n"));
  }
  EXPECT_THAT(text, HasSubstr("gdb(1), lldb(1), core(5)"));
}

}  // namespace
