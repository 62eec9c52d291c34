/*
 * Walks a PE file from the MZ header to the PE header, the optional header, the section table and
 * the debug directory, then decodes the CodeView record found there. The layout of PE32 and PE32+
 * differs, so the magic number is checked before any offset that depends on it. An image without a
 * debug directory is still returned, with no codeview; malformed data throws through the Reader.
 */
#include "pe_image.h"

#include <cstdio>

namespace pe {

namespace {

constexpr std::uint32_t rsds = 0x53445352;  // "RSDS"
constexpr std::uint32_t debug_type_codeview = 2;
constexpr unsigned debug_directory = 6;  // index among the data directories

// The file offset of an address relative to the image base, through the
// section that holds it.
std::uint64_t file_offset(const bytes::Reader& file, std::uint64_t sections,
                          unsigned count, std::uint32_t rva,
                          const std::string& field) {
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t section = sections + 40ull * i;
    const std::uint32_t start = file.u32(section + 12, "section address");
    const std::uint32_t size = file.u32(section + 16, "section raw size");
    // Comparing the distance avoids start + size, which could wrap in 32 bits. For a section at
    // 0x2000 with raw size 0x400 and file offset 0x1200, RVA 0x2010 gives 0x1210. The raw size is
    // used because only those bytes are in the file.
    if (rva >= start && rva - start < size) {
      return file.u32(section + 20, "section file offset") +
             std::uint64_t{rva - start};
    }
  }
  file.fail(field + " at RVA " + std::to_string(rva) + " is in no section");
}

}  // namespace

CodeView read_codeview(const bytes::Reader& record) {
  if (record.u32(0, "CodeView signature") != rsds) {
    record.fail("the CodeView record is not RSDS");
  }
  char guid[64];
  // The first three parts of a GUID are stored as little-endian numbers: the bytes 33 22 11 00
  // print as 00112233.
  std::snprintf(guid, sizeof guid, "{%08X-%04X-%04X-", record.u32(4, "GUID"),
                record.u16(8, "GUID"), record.u16(10, "GUID"));
  CodeView codeview;
  codeview.guid = guid;
  // The last eight bytes print in file order, with a dash before the third: 8899-AABBCCDDEEFF.
  for (unsigned i = 0; i < 8; ++i) {
    // Without the step through unsigned char, a byte such as 0x99 could be sign-extended and print
    // as FFFFFF99.
    std::snprintf(guid, sizeof guid, i == 2 ? "-%02X" : "%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(
                      record.raw(12 + i, 1, "GUID")[0])));
    codeview.guid += guid;
  }
  codeview.guid += "}";
  codeview.age = record.u32(20, "CodeView age");
  // The subtraction cannot wrap: reading the age has already proved that the record has 24 bytes.
  const std::string path = record.raw(24, record.size() - 24, "PDB path");
  const std::size_t end = path.find('\0');
  if (end == std::string::npos) {
    record.fail("the PDB path has no terminating NUL");
  }
  codeview.pdb_path = path.substr(0, end);
  return codeview;
}

Image read(const bytes::Reader& file) {
  if (file.raw(0, 2, "DOS signature") != "MZ") {
    file.fail("no MZ signature");
  }
  const std::uint64_t pe = file.u32(0x3c, "PE header offset");
  // The length is given because the literal holds NULs; without it the string would stop after
  // "PE".
  if (file.raw(pe, 4, "PE signature") != std::string("PE\0\0", 4)) {
    file.fail("no PE signature");
  }
  Image image;
  image.machine = file.u16(pe + 4, "Machine");
  const unsigned sections_count = file.u16(pe + 6, "NumberOfSections");
  image.time_date_stamp = file.u32(pe + 8, "TimeDateStamp");
  // The signature takes 4 bytes and the file header 20.
  const std::uint64_t optional = pe + 24;
  // The section table follows the optional header, whose length is taken from the file because it
  // varies.
  const std::uint64_t sections =
      optional + file.u16(pe + 20, "SizeOfOptionalHeader");
  const std::uint16_t magic = file.u16(optional, "optional header magic");
  if (magic != 0x10b && magic != 0x20b) {
    file.fail("optional header magic " + std::to_string(magic) +
              " is neither PE32 nor PE32+");
  }
  image.pe32_plus = magic == 0x20b;
  // PE32 has one more 4-byte field before a 4-byte base, PE32+ an 8-byte base. Both end at 32, so
  // the offsets 56 and 64 below serve both.
  image.image_base = image.pe32_plus ? file.u64(optional + 24, "ImageBase")
                                     : file.u32(optional + 28, "ImageBase");
  image.size_of_image = file.u32(optional + 56, "SizeOfImage");
  image.checksum = file.u32(optional + 64, "CheckSum");
  for (unsigned i = 0; i < sections_count; ++i) {
    image.section_addresses.push_back(
        file.u32(sections + 40ull * i + 12, "section address"));
  }
  // Four stack and heap sizes are 8 bytes each in PE32+ and 4 in PE32, which makes the difference
  // of 16. The directory count is the 4 bytes just before.
  const std::uint64_t directories = optional + (image.pe32_plus ? 112 : 96);
  const std::uint32_t directories_count =
      file.u32(optional + (image.pe32_plus ? 108 : 92), "NumberOfRvaAndSizes");
  // With 6 directories the last index is 5, so there is no debug entry to read.
  if (directories_count <= debug_directory) {
    return image;
  }
  const std::uint32_t debug_rva =
      file.u32(directories + 8 * debug_directory, "debug directory RVA");
  const std::uint32_t debug_size =
      file.u32(directories + 8 * debug_directory + 4, "debug directory size");
  if (debug_rva == 0 || debug_size == 0) {
    return image;
  }
  const std::uint64_t debug =
      file_offset(file, sections, sections_count, debug_rva, "debug directory");
  // Entries are 28 bytes; a remainder too short for one is ignored. With several CodeView entries
  // the last one stands.
  for (std::uint32_t entry = 0; entry + 28 <= debug_size; entry += 28) {
    if (file.u32(debug + entry + 12, "debug entry type") !=
        debug_type_codeview) {
      continue;
    }
    const std::uint32_t size = file.u32(debug + entry + 16, "CodeView size");
    // Already an offset in the file, so it needs no lookup through the sections, unlike the
    // directory's own RVA.
    const std::uint32_t offset =
        file.u32(debug + entry + 24, "CodeView file offset");
    image.codeview = read_codeview(bytes::Reader(
        file.raw(offset, size, "CodeView record"), file.what() + " CodeView"));
  }
  return image;
}

}  // namespace pe
