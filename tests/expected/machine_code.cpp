#include "machine_code.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace machine_code {

namespace {

// An objdump -d listing, function by function.
Functions parse_listing(const std::string& listing) {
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

std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

Functions disassemble(const support::Tool& objdump, const std::string& exe) {
  return parse_listing(
      support::output_of(objdump, {"-d", "-C", "--no-show-raw-insn", exe}));
}

Functions disassemble(const support::Tool& objdump, const std::string& exe,
                      const std::vector<Symbol>& symbols) {
  std::map<std::string, std::string> names;  // "0x140001730": "<name>"
  for (const Symbol& symbol : symbols) {
    names[hex(symbol.address)] = "<" + symbol.name + ">";
  }
  const std::regex target(R"(^((call|jmp)\S*\s+)(0x[0-9a-f]+)$)");
  Functions functions;
  for (const Symbol& symbol : symbols) {
    const Functions range = parse_listing(support::output_of(
        objdump, {"-d", "-C", "--no-show-raw-insn",
                  "--start-address=" + hex(symbol.address),
                  "--stop-address=" + hex(symbol.address + symbol.size), exe}));
    std::vector<Instruction>& code = functions[symbol.name];
    for (const auto& [label, instructions] : range) {
      code.insert(code.end(), instructions.begin(), instructions.end());
    }
    for (Instruction& insn : code) {
      std::smatch m;
      if (std::regex_match(insn.text, m, target) && names.count(m[3])) {
        insn.text += " " + names[m[3]];
      }
    }
  }
  return functions;
}

std::uint64_t expect_one_store_of_zero(const Functions& functions,
                                       const Isa& isa) {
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
    if (std::regex_match(insn.text, isa.store_zero_through_register)) {
      stores.push_back(insn.address);
    }
    EXPECT_FALSE(std::regex_search(insn.text, isa.trap))
        << "a trap: " << insn.text;
    returned = std::regex_search(insn.text, isa.ret);
  }
  SCOPED_TRACE(listing);
  EXPECT_EQ(stores.size(), 1u);
  EXPECT_TRUE(returned);
  return stores.size() == 1 ? stores[0] : 0;
}

void expect_workers_call_fault_at_zero(const Functions& functions,
                                       const Isa& isa) {
  for (const char* worker : {"thread1_proc(void*)", "thread2_proc(void*)"}) {
    const auto found = functions.find(worker);
    if (found == functions.end()) {
      ADD_FAILURE() << "no " << worker;
      continue;
    }
    std::size_t calls = 0;
    for (const Instruction& insn : found->second) {
      if (insn.text.find("<fault_at_zero()>") != std::string::npos) {
        EXPECT_EQ(insn.text.rfind(isa.call, 0), 0u)
            << worker << ": " << insn.text;
        ++calls;
      }
    }
    EXPECT_EQ(calls, 1u) << worker;
  }
}

#if MACHINE_CODE_KNOWN

std::uint64_t expect_one_store_of_zero(const Functions& functions) {
  return expect_one_store_of_zero(functions, native);
}

void expect_workers_call_fault_at_zero(const Functions& functions) {
  expect_workers_call_fault_at_zero(functions, native);
}

#endif

}  // namespace machine_code
