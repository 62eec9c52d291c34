/*
 * Turns the unwinder's text into one function name per frame, then checks the names nearest the
 * fault. unwound_functions parses the lines and looks addresses up in the symbol ranges;
 * expect_unwound_through judges its result. A frame that resolves to nothing keeps its place as an
 * empty string, so neighbours in the vector are neighbours on the stack.
 */
#include "unwinding.h"

#include <algorithm>
#include <cstdint>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "system.h"

namespace expected {

namespace {

std::string base_name(const std::string& path) {
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0: the whole path is kept.
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::vector<std::string> unwound_functions(
    const std::string& err, const std::string& exe,
    const std::vector<support::FunctionRange>& functions) {
  const std::regex frame(R"(^unwind: #\d+ 0x([0-9a-f]+) (.*)$)");
  std::vector<std::string> names;
  bool ended = false;
  for (const std::string& line : support::lines_of(err)) {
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
    for (const support::FunctionRange& function : functions) {
      // The end is exclusive, so an address where two adjoining functions meet belongs to the
      // second.
      if (address >= function.address &&
          address < function.address + function.size) {
        name = function.name;
      }
    }
  }
  EXPECT_TRUE(ended) << "the unwinder did not finish its walk";
  return names;
}

void expect_unwound_through(
    const std::string& err, const std::string& exe,
    const std::vector<support::FunctionRange>& functions,
    const std::string& faulting_function, const std::string& worker) {
  const std::vector<std::string> names = unwound_functions(err, exe, functions);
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
