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

// What the fault, a trap, a return and a call look like in one instruction
// set, as objdump and gdb write it.
struct Isa {
  std::regex store_zero_through_register;
  std::regex trap;
  std::regex ret;
  std::string call;
};

inline const Isa x86_64{std::regex(R"(^movl\s+\$0x0,\(%r[a-z0-9]+\)$)"),
                        std::regex(R"(^(ud2|int3|hlt)\b)"),
                        std::regex(R"(^ret)"), "call"};
// 32-bit x86, for the i686 Windows build: the store goes through %eXX.
inline const Isa i386{std::regex(R"(^movl\s+\$0x0,\(%e[a-z]+\)$)"), x86_64.trap,
                      x86_64.ret, "call"};
inline const Isa aarch64{std::regex(R"(^str\s+w(zr|[0-9]+), \[x[0-9]+\]$)"),
                         std::regex(R"(^(brk|udf|hlt)\b)"),
                         std::regex(R"(^ret\b)"), "bl"};

// The instruction set of the machine the tests run on.
#if defined(__x86_64__)
inline const Isa& native = x86_64;
#define MACHINE_CODE_KNOWN 1
#elif defined(__aarch64__)
inline const Isa& native = aarch64;
#define MACHINE_CODE_KNOWN 1
#else
#define MACHINE_CODE_KNOWN 0
#endif
#if MACHINE_CODE_KNOWN
inline const std::regex& store_zero_through_register =
    native.store_zero_through_register;
#endif

struct Instruction {
  std::uint64_t address;
  std::string text;
};

// Each function's instructions, by demangled name ("fault_at_zero()").
using Functions = std::map<std::string, std::vector<Instruction>>;

// The executable's functions as objdump disassembles them.
Functions disassemble(const support::Tool& objdump, const std::string& exe);

// Where a function lies, for an executable without a symbol table (lld
// leaves a MinGW build's symbols in its PDB only).
struct Symbol {
  std::string name;  // as disassemble gives it: "fault_at_zero()"
  std::uint64_t address;
  std::uint64_t size;
};

// Those functions, each disassembled by its address range; a call to one of
// them says so as objdump says it with symbols ("call 0x... <name>").
Functions disassemble(const support::Tool& objdump, const std::string& exe,
                      const std::vector<Symbol>& symbols);

// Checks, with gtest, that fault_at_zero is exactly one 32-bit store of 0
// through a register, with no trap before its return, and gives the store's
// address (0 if there is not exactly one). The code is the tests' own
// machine's unless another instruction set is given.
std::uint64_t expect_one_store_of_zero(const Functions& functions);
std::uint64_t expect_one_store_of_zero(const Functions& functions,
                                       const Isa& isa);

// Checks, with gtest, that each worker body calls fault_at_zero once, with a
// call and not a jump, so that its frame stays below fault_at_zero's.
void expect_workers_call_fault_at_zero(const Functions& functions);
void expect_workers_call_fault_at_zero(const Functions& functions,
                                       const Isa& isa);

}  // namespace machine_code
