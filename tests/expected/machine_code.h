// faultdemo's machine code as objdump and gdb show it (both AT&T syntax on
// x86-64), and the checks that the fault survived the compiler.
#pragma once

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tools.h"

namespace machine_code {

#if defined(__x86_64__)
inline const std::regex store_zero_through_register(
    R"(^movl\s+\$0x0,\(%r[a-z0-9]+\)$)");
inline const std::regex trap(R"(^(ud2|int3|hlt)\b)");
inline const std::regex ret(R"(^ret)");
inline const std::string call = "call";
#define MACHINE_CODE_KNOWN 1
#elif defined(__aarch64__)
inline const std::regex store_zero_through_register(
    R"(^str\s+w(zr|[0-9]+), \[x[0-9]+\]$)");
inline const std::regex trap(R"(^(brk|udf|hlt)\b)");
inline const std::regex ret(R"(^ret\b)");
inline const std::string call = "bl";
#define MACHINE_CODE_KNOWN 1
#else
#define MACHINE_CODE_KNOWN 0
#endif

struct Instruction {
  std::uint64_t address;
  std::string text;
};

// Each function's instructions, by demangled name ("fault_at_zero()").
using Functions = std::map<std::string, std::vector<Instruction>>;

// The executable's functions as objdump disassembles them.
Functions disassemble(const support::Tool& objdump, const std::string& exe);

// Checks, with gtest, that fault_at_zero is exactly one 32-bit store of 0
// through a register, with no trap before its return, and gives the store's
// address (0 if there is not exactly one).
std::uint64_t expect_one_store_of_zero(const Functions& functions);

// Checks, with gtest, that each worker body calls fault_at_zero once, with a
// call and not a jump, so that its frame stays below fault_at_zero's.
void expect_workers_call_fault_at_zero(const Functions& functions);

}  // namespace machine_code
