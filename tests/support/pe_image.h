// What the tests need from a Windows executable's headers (PE32 and PE32+),
// and the CodeView record by which an executable names its PDB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_reader.h"

namespace pe {

// An RSDS record: the PDB's GUID and age, which a debugger matches against
// the PDB's own, and the path the linker wrote it to.
struct CodeView {
  std::string guid;  // "{00112233-4455-6677-8899-AABBCCDDEEFF}"
  std::uint32_t age = 0;
  std::string pdb_path;
};

// Reads an RSDS record; throws bytes::Corrupt for anything else.
CodeView read_codeview(const bytes::Reader& record);

constexpr std::uint16_t machine_i386 = 0x14c;
constexpr std::uint16_t machine_amd64 = 0x8664;

struct Image {
  std::uint16_t machine = 0;
  bool pe32_plus = false;  // else PE32
  std::uint64_t image_base = 0;
  std::uint32_t time_date_stamp = 0;
  std::uint32_t size_of_image = 0;
  std::uint32_t checksum = 0;
  // Each section's address relative to the image base, section 1 first.
  std::vector<std::uint32_t> section_addresses;
  std::optional<CodeView> codeview;  // from the debug directory
};

// Throws bytes::Corrupt where the file is not a PE image or does not hold
// what its headers say.
Image read(const bytes::Reader& file);

}  // namespace pe
