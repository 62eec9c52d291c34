#include "unwinding.h"

#include <algorithm>
#include <cstdint>
#include <regex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools.h"

namespace expected {

namespace {

struct Function {
  std::string name;
  std::uint64_t start;
  std::uint64_t size;
};

// exe's functions from its symbol table; readelf reads any architecture's.
std::vector<Function> functions_of(const std::string& exe) {
  std::vector<Function> functions;
  const std::regex symbol(
      R"(^\s*\d+:\s+([0-9a-f]+)\s+(\d+)\s+FUNC\s+\S+\s+\S+\s+\S+\s+([^(@\s]+))");
  std::istringstream table(
      support::output_of(support::tools::readelf, {"-sW", "-C", exe}));
  std::string line;
  while (std::getline(table, line)) {
    std::smatch m;
    if (std::regex_search(line, m, symbol)) {
      functions.push_back(
          {m[3], std::stoull(m[1], nullptr, 16), std::stoull(m[2])});
    }
  }
  return functions;
}

std::string base_name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::vector<std::string> unwound_functions(const std::string& err,
                                           const std::string& exe) {
  const std::vector<Function> functions = functions_of(exe);
  const std::regex frame(R"(^unwind: #\d+ 0x([0-9a-f]+) (.*)$)");
  std::vector<std::string> names;
  bool ended = false;
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    ended = ended || line == "unwind: end";
    if (!std::regex_match(line, m, frame)) {
      continue;
    }
    std::string& name = names.emplace_back();
    if (base_name(m[2]) != base_name(exe)) {
      continue;
    }
    const std::uint64_t address = std::stoull(m[1], nullptr, 16);
    for (const Function& function : functions) {
      if (address >= function.start &&
          address < function.start + function.size) {
        name = function.name;
      }
    }
  }
  EXPECT_TRUE(ended) << "the unwinder did not finish its walk";
  return names;
}

void expect_unwound_through(const std::string& err, const std::string& exe,
                            const std::string& faulting_function,
                            const std::string& worker) {
  const std::vector<std::string> names = unwound_functions(err, exe);
  SCOPED_TRACE(testing::PrintToString(names));
  const auto first =
      std::find_if(names.begin(), names.end(),
                   [](const std::string& n) { return !n.empty(); });
  ASSERT_NE(first, names.end()) << "no frame in " << exe;
  EXPECT_EQ(*first, faulting_function);
  ASSERT_NE(first + 1, names.end()) << "the walk ended at the fault";
  EXPECT_EQ(first[1], worker);
}

}  // namespace expected
