// faultdemo as Windows users get it: the zip CPack makes of each Windows
// build.
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system.h"
#include "tools.h"

namespace {

using support::facts::Zip;

class WindowsZip : public testing::TestWithParam<Zip> {};

// Unpacked anywhere, the zip gives one folder with the README, the license,
// the contract and bin/, which holds the executable and, where the build
// writes a PDB, its debug info.
TEST_P(WindowsZip, HoldsTheExecutableTheReadmeAndTheLicense) {
  const Zip& zip = GetParam();
  const support::Tool cmake{"cmake", "cmake", CMAKE_COMMAND};
  const std::vector<std::string> listing = support::lines_of(
      support::output_of(cmake, {"-E", "tar", "tf", zip.path}));
  const std::string folder = std::string(zip.folder) + "/";
  std::set<std::string> expected = {folder + "bin/faultdemo.exe",
                                    folder + "README.md", folder + "LICENSE",
                                    folder + "share/faultdemo/contract.json"};
  if (zip.pdb == support::facts::Pdb::beside_exe) {
    expected.insert(folder + "bin/faultdemo.pdb");
  }
  std::set<std::string> files;
  for (const std::string& entry : listing) {
    if (entry.back() != '/') {  // folders follow from the files
      files.insert(entry);
    }
  }
  EXPECT_EQ(files, expected);
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsZip,
                         testing::ValuesIn(support::facts::zips),
                         [](const testing::TestParamInfo<Zip>& param) {
                           std::string name = param.param.build;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
