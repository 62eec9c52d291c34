// faultdemo's machine code as objdump, gdb and lldb show it (AT&T syntax on
// x86-64), and the checks that the fault survived the compiler, made on what
// support::disassemble gives. The patterns
// are those of the executable's own architecture, whatever this machine is.
#pragma once

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "binary.h"

namespace machine_code {

// What one architecture's instructions look like in a disassembly.
struct Architecture {
  std::regex store_zero_through_register;  // a 32-bit store of 0
  std::regex trap;
  std::regex ret;
  std::string call;  // the mnemonic of a call that leaves a return address
  // A frame record: the caller's frame pointer saved (with the return
  // address, where the call left it in a register), then the frame pointer
  // set to the new frame.
  std::regex frame_saved;
  std::regex frame_set;
};

const Architecture& x86_64();
const Architecture& i386();  // 32-bit x86: the i686 Windows build
const Architecture& aarch64();
const Architecture& arm();  // 32-bit Arm, in the Arm instruction set
const Architecture& riscv64();
// The architecture these tests were built for, or nullptr where none of
// the above.
const Architecture* host();
// The architecture an ELF executable is built for, read from its header, or
// nullptr where none of the above.
const Architecture* of_executable(const std::string& exe);

using support::Instruction;

// A disassembly with the architecture its file format names.
struct Functions : support::Disassembly {
  Functions() = default;
  // From support::disassemble.
  Functions(support::Disassembly disassembly);  // NOLINT: implicit
  const Architecture* architecture = nullptr;   // nullptr: not one we know
};

// Checks, with gtest, that fault_at_zero is exactly one 32-bit store of 0
// through a register, with no trap before its return, and gives the store's
// address (0 if there is not exactly one).
std::uint64_t expect_one_store_of_zero(const Functions& functions);

// Checks, with gtest, that each worker body calls fault_at_zero once, with a
// call and not a jump, so that its frame stays below fault_at_zero's.
void expect_workers_call_fault_at_zero(const Functions& functions);

// The functions whose frame records are checked: fault_at_zero, a leaf,
// and both worker bodies.
extern const std::vector<std::string> leaf_and_workers;
extern const std::vector<std::string> workers;

// Checks, with gtest, that each of the named functions builds a frame record
// before its first call or store through a register, so that a
// frame-pointer unwinder walks from the fault through the worker.
void expect_frame_records(
    const Functions& functions,
    const std::vector<std::string>& names = leaf_and_workers);

}  // namespace machine_code
