// What a test needs to know of files and of the machine it runs on.
#pragma once

#include <sys/types.h>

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

// One thread of a running process, as the system shows it from outside.
struct Task {
  std::string tid;
  std::string name;  // its /proc/PID/task/TID/comm, without the newline
};

// The process's threads, the main thread first.
std::vector<Task> tasks_of(pid_t pid);

// Why a child's core would not land in its working directory ("" if it
// would): core_pattern pipes cores to a handler or names a folder.
std::string cores_elsewhere();

}  // namespace support
