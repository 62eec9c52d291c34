#include "machine_code.h"

#include <gtest/gtest.h>

namespace machine_code {

Functions disassemble(const support::Tool& objdump, const std::string& exe) {
  const std::string listing =
      support::output_of(objdump, {"-d", "-C", "--no-show-raw-insn", exe});
  Functions functions;
  const std::regex header(R"(^[0-9a-f]+ <(.*)>:$)");
  const std::regex instruction(R"(^\s+([0-9a-f]+):\s+(.*\S)\s*$)");
  std::vector<Instruction>* current = nullptr;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) {
      end = listing.size();
    }
    const std::string line = listing.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (std::regex_match(line, m, header)) {
      current = &functions[m[1]];
    } else if (current && std::regex_match(line, m, instruction)) {
      current->push_back({std::stoull(m[1], nullptr, 16), m[2]});
    }
  }
  return functions;
}

#if MACHINE_CODE_KNOWN

std::uint64_t expect_one_store_of_zero(const Functions& functions) {
  const auto found = functions.find("fault_at_zero()");
  if (found == functions.end()) {
    ADD_FAILURE() << "fault_at_zero is not a function of its own";
    return 0;
  }
  std::string listing;
  std::vector<std::uint64_t> stores;
  bool returned = false;
  for (const Instruction& insn : found->second) {
    listing += insn.text + "\n";
    if (returned) {
      continue;  // padding after the function's end
    }
    if (std::regex_match(insn.text, store_zero_through_register)) {
      stores.push_back(insn.address);
    }
    EXPECT_FALSE(std::regex_search(insn.text, trap)) << "a trap: " << insn.text;
    returned = std::regex_search(insn.text, ret);
  }
  SCOPED_TRACE(listing);
  EXPECT_EQ(stores.size(), 1u);
  EXPECT_TRUE(returned);
  return stores.size() == 1 ? stores[0] : 0;
}

void expect_workers_call_fault_at_zero(const Functions& functions) {
  for (const char* worker : {"thread1_proc(void*)", "thread2_proc(void*)"}) {
    const auto found = functions.find(worker);
    if (found == functions.end()) {
      ADD_FAILURE() << "no " << worker;
      continue;
    }
    std::size_t calls = 0;
    for (const Instruction& insn : found->second) {
      if (insn.text.find("<fault_at_zero()>") != std::string::npos) {
        EXPECT_EQ(insn.text.rfind(call, 0), 0u) << worker << ": " << insn.text;
        ++calls;
      }
    }
    EXPECT_EQ(calls, 1u) << worker;
  }
}

#endif

}  // namespace machine_code
