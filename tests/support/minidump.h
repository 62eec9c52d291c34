// A reader for the parts of a Windows minidump (.dmp, .mdmp) that a crash
// reporter looks at first: the exception, the threads and the modules.
// A truncated or corrupt file throws bytes::Corrupt, naming the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_reader.h"

namespace minidump {

struct Exception {
  std::uint32_t thread_id = 0;
  std::uint32_t code = 0;
  std::uint32_t flags = 0;
  std::uint64_t address = 0;
  std::vector<std::uint64_t> parameters;
  std::string context;  // the faulting thread's registers, a CONTEXT
};

struct Module {
  std::uint64_t base = 0;
  std::uint32_t size_of_image = 0;
  std::uint32_t checksum = 0;
  std::uint32_t time_date_stamp = 0;
  std::string name;      // as the dump has it, a Windows path
  std::string codeview;  // the raw CodeView record, empty where none
};

struct Dump {
  std::optional<Exception> exception;
  std::vector<std::uint32_t> thread_ids;
  std::vector<Module> modules;
};

// Reads the exception, thread and module lists, and checks that every
// thread's stack and registers, and every module's name and CodeView record,
// lie inside the file.
Dump read(const bytes::Reader& file);

// The module whose file name (after the last '\') is `file_name`, compared
// without regard to case, or nullptr.
const Module* find_module(const Dump& dump, const std::string& file_name);

}  // namespace minidump
