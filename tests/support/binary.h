// What binutils show of an executable, read into values: objdump's
// disassembly, function by function, and the function symbols readelf lists.
// Any architecture's: objdump and readelf are the ones given, or the
// machine's own, which read every ELF file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools.h"

namespace support {

struct Instruction {
  std::uint64_t address;
  std::string text;  // as objdump writes it, without the raw bytes
};

struct Disassembly {
  std::string file_format;  // as objdump names it ("elf64-x86-64")
  // Each function's instructions, by demangled name ("fault_at_zero()").
  std::map<std::string, std::vector<Instruction>> by_name;
};

// objdump -d of the executable.
Disassembly disassemble(const Tool& objdump, const std::string& exe);

// Where a function lies, for an executable without a symbol table (lld
// leaves a MinGW build's symbols in its PDB only).
struct FunctionRange {
  std::string name;  // as disassemble gives it: "fault_at_zero()"
  std::uint64_t address;
  std::uint64_t size;
};

// Those functions, each disassembled by its address range; a call to one of
// them says so as objdump says it with symbols ("call 0x... <name>").
Disassembly disassemble(const Tool& objdump, const std::string& exe,
                        const std::vector<FunctionRange>& functions);

// The executable's functions from its symbol table (readelf -sW -C), each
// named without its parameters ("fault_at_zero").
std::vector<FunctionRange> function_symbols(const std::string& exe);

}  // namespace support
