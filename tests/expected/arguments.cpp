/*
 * Keeps one table of argument lists, built on first use, and hands tests copies of the rows they
 * ask for by name.
 */
#include "arguments.h"

#include <cstring>
#include <stdexcept>

namespace expected {

namespace {

std::vector<std::string> many_arguments(int n) {
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) {
    args.push_back("argument-" + std::to_string(i));
  }
  return args;
}

}  // namespace

const std::vector<Arguments>& argument_table() {
  // An empty string still counts as an argument, so OneEmptyArgument expects 2 faults where
  // NoArguments expects 1.
  static const std::vector<Arguments> table = {
      {"NoArguments", {}, 1},
      {"OneEmptyArgument", {""}, 2},
      {"OneArgument", {"x"}, 2},
      {"Help", {"--help"}, 2},
      {"Version", {"--version"}, 2},
      {"SeveralArguments", {"-v", "a b", "--", "it's", "$HOME", "/?", "x"}, 2},
      {"ThousandsOfArguments", many_arguments(5000), 2},
  };
  return table;
}

std::vector<Arguments> arguments(std::initializer_list<const char*> names) {
  std::vector<Arguments> rows;
  for (const char* name : names) {
    bool found = false;
    for (const Arguments& row : argument_table()) {
      if (std::strcmp(row.name, name) == 0) {
        rows.push_back(row);
        found = true;
      }
    }
    // A misspelt name throws, since skipping it would silently run fewer cases than the test
    // lists.
    if (!found) {
      throw std::invalid_argument(std::string("no argument row ") + name);
    }
  }
  return rows;
}

}  // namespace expected
