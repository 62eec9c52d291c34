// What a test needs to know of files and of the machine it runs on.
#pragma once

#include <string>
#include <vector>

namespace support {

// The whole file, or "" where it cannot be read.
std::string read_file(const std::string& path);

// The text's lines, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// The names in a folder, sorted; none where it cannot be read.
std::vector<std::string> files_in(const std::string& dir);

// Why a child's core would not land in its working directory ("" if it
// would): core_pattern pipes cores to a handler or names a folder.
std::string cores_elsewhere();

}  // namespace support
