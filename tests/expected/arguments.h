// The argument lists faultdemo is started with, one table for every test
// that runs it. Only the number of arguments counts: any argument at all
// arms Thread 2's fault, and its content is never read.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace expected {

struct Arguments {
  const char* name;  // the test row's name
  std::vector<std::string> args;
  // What faultdemo must make of them: one fault (Thread 1's) or two
  // (Thread 1's, then Thread 2's), for as long as the process outlives them.
  std::size_t faults;
};

// Every row: none, an empty one, one, the options a user might try, several
// with shell characters in them, thousands.
const std::vector<Arguments>& argument_table();

// The rows with these names, in this order; an unknown name throws.
std::vector<Arguments> arguments(std::initializer_list<const char*> names);

// The row's name, for INSTANTIATE_TEST_SUITE_P: of any table whose rows have
// a name.
struct RowName {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};
inline constexpr RowName row_name{};

}  // namespace expected
