// The facts of one build that contract.json gives beside the contract
// (cmake/contract_facts.cmake writes them from the built binary): where the
// fault instruction and fault_at_zero lie, counted as the format counts
// (ELF: addresses as the symbols give them; PE: RVAs), and a PE build's
// CodeView identity.
#pragma once

#include <cstdint>
#include <string>

namespace support {

struct BuildFacts {
  std::uint64_t fault_offset = 0;
  std::uint64_t fault_length = 0;
  std::string fault_bytes;  // hex, a space between bytes
  std::uint64_t function_start = 0;
  std::uint64_t function_end = 0;
  // The CodeView record's (PE only): "{GUID}" and age; "" and 0 for ELF.
  std::string codeview_guid;
  std::uint32_t codeview_age = 0;
};

// Reads the "build" object of that contract.json; fails the test (and gives
// zeros) where the file or a fact is missing.
BuildFacts read_build_facts(const std::string& path);

}  // namespace support
