// A core's threads as elfutils' eu-stack lists them.
#pragma once

#include <string>
#include <vector>

namespace eu_stack {

// eu-stack on the core of the executable: each thread's frames, innermost
// first, as eu-stack writes them ("#0  0x... fault_at_zero()\n#1 ..."), in
// the order it lists the threads; with the whole listing, for messages.
struct Stacks {
  std::vector<std::string> threads;
  std::string listing;
};

Stacks of_core(const std::string& core, const std::string& exe);

}  // namespace eu_stack
