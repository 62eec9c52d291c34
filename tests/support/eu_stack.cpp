/*
 * Runs eu-stack on a core and cuts its listing into one string per thread. A "TID n:" line opens
 * an entry and is itself left out; lines before the first one stay in the listing only.
 */
#include "eu_stack.h"

#include <regex>

#include "system.h"
#include "tools.h"

namespace eu_stack {

Stacks of_core(const std::string& core, const std::string& exe) {
  Stacks stacks;
  stacks.listing = support::output_of(
      support::tools::eu_stack, {"--core=" + core, "--executable=" + exe});
  const std::regex tid(R"(^TID \d+:$)");
  for (const std::string& line : support::lines_of(stacks.listing)) {
    if (std::regex_match(line, tid)) {
      stacks.threads.emplace_back();
    } else if (!stacks.threads.empty()) {
      stacks.threads.back() += line + "\n";
    }
  }
  return stacks;
}

}  // namespace eu_stack
