// What a test needs to know of files and of the machine it runs on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

// The whole file. A file that cannot be opened fails the test, naming it,
// and gives "".
std::string read_file(const std::string& path);

// The text's lines, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The text with its ASCII letters in lower case.
std::string lower(std::string text);

// The value in hexadecimal, as objdump and gdb write addresses: "0x1f".
std::string hex(std::uint64_t value);

// The names in a folder, sorted; none where it cannot be read.
std::vector<std::string> files_in(const std::string& dir);

// Why a child's core would not land in its working directory ("" if it
// would): core_pattern pipes cores to a handler or names a folder.
std::string cores_elsewhere();

}  // namespace support
