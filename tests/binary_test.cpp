// What the compiler made of faultdemo: the fault must be a real store at run
// time at every optimisation level, in a frame of its own.
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine_code.h"

namespace {

std::string command_output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, n);
    }
    pclose(pipe);
  }
  return output;
}

// Instructions of each function, as objdump disassembles them.
std::map<std::string, std::vector<std::string>> disassemble() {
  const std::string listing = command_output(
      std::string("objdump -d -C --no-show-raw-insn '") + FAULTDEMO_EXE + "'");
  std::map<std::string, std::vector<std::string>> functions;
  const std::regex header(R"(^[0-9a-f]+ <(.*)>:$)");
  const std::regex instruction(R"(^\s+[0-9a-f]+:\s+(.*\S)\s*$)");
  std::vector<std::string>* current = nullptr;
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
      current->push_back(m[1]);
    }
  }
  return functions;
}

#if MACHINE_CODE_KNOWN

using machine_code::call;
using machine_code::ret;
using machine_code::store_zero_through_register;
using machine_code::trap;

TEST(Binary, FaultAtZeroIsOneThirtyTwoBitStoreOfZeroThroughARegister) {
  const auto functions = disassemble();
  ASSERT_EQ(functions.count("fault_at_zero()"), 1u)
      << "fault_at_zero is not a function of its own";
  const std::vector<std::string>& body = functions.at("fault_at_zero()");
  std::string listing;
  std::size_t stores = 0;
  bool returned = false;
  for (const std::string& insn : body) {
    listing += insn + "\n";
    if (returned) {
      continue;  // padding after the function's end
    }
    stores += std::regex_match(insn, store_zero_through_register);
    EXPECT_FALSE(std::regex_search(insn, trap)) << "a trap: " << insn;
    returned = std::regex_search(insn, ret);
  }
  SCOPED_TRACE(listing);
  EXPECT_EQ(stores, 1u);
  EXPECT_TRUE(returned);
}

// A call, not a jump: the worker's frame stays below fault_at_zero's, so a
// backtrace at the fault names the thread that faulted.
TEST(Binary, BothWorkersCallFaultAtZero) {
  const auto functions = disassemble();
  for (const char* worker : {"thread1_proc(void*)", "thread2_proc(void*)"}) {
    ASSERT_EQ(functions.count(worker), 1u) << worker;
    std::size_t calls = 0;
    for (const std::string& insn : functions.at(worker)) {
      if (insn.find("<fault_at_zero()>") != std::string::npos) {
        EXPECT_EQ(insn.rfind(call, 0), 0u) << worker << ": " << insn;
        ++calls;
      }
    }
    EXPECT_EQ(calls, 1u) << worker;
  }
}

#endif

TEST(Binary, CarriesDebugInfoAndFunctionNames) {
  const std::string sections =
      command_output(std::string("objdump -h '") + FAULTDEMO_EXE + "'");
  EXPECT_NE(sections.find(".debug_info"), std::string::npos) << sections;
  EXPECT_NE(sections.find(".debug_line"), std::string::npos) << sections;
  const std::string symbols =
      command_output(std::string("nm -C '") + FAULTDEMO_EXE + "'");
  // The frames a backtrace at a fault goes through; print_line may well be
  // inlined.
  for (const char* name :
       {"fault_at_zero()", "thread1_proc(void*)", "thread2_proc(void*)"}) {
    EXPECT_NE(symbols.find(name), std::string::npos) << name;
  }
}

}  // namespace
