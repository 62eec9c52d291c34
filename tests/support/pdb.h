// A PDB as llvm-pdbutil dumps it, read into values: its procedures, its line
// blocks by source file, and its identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pdb {

// One S_GPROC32 (global) or S_LPROC32 (file-local) record:
//   72 | S_GPROC32 [size = 56] `fault_at_zero`
//        parent = 0, end = 196, addr = 0001:1840, code size = 29
//        type = `0x1046 (void ())`, debug start = 0, ...
struct Procedure {
  bool global;
  std::string name;
  unsigned section;  // counted from 1
  std::uint64_t offset;
  std::uint64_t size;
  // The parameter list of its type ("void*"), where the record gives one.
  std::optional<std::string> parameters;
};

// llvm-pdbutil dump -symbols.
std::vector<Procedure> procedures(const std::string& pdb);

// A block of lines, from llvm-pdbutil dump -l: where it starts, and how many
// line and address entries it has.
struct LineBlock {
  std::string file;  // as the PDB names the source file
  unsigned section;
  std::uint64_t offset;
  unsigned entries;
};

std::vector<LineBlock> line_blocks(const std::string& pdb);

// What a debugger matches a PDB to its executable by.
struct Identity {
  std::string guid;  // "{...}", as pe::CodeView gives it
  std::uint32_t age = 0;
  bool operator==(const Identity& other) const {
    return guid == other.guid && age == other.age;
  }
};
void PrintTo(const Identity& identity, std::ostream* out);

// llvm-pdbutil dump -summary; a summary without them fails the test.
Identity identity(const std::string& pdb);

}  // namespace pdb
