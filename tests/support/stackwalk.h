// What Breakpad's minidump_stackwalk says of a minidump, read from its
// report as a user reads it: the crash, the crashed thread's frames and the
// loaded modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stackwalk {

struct Frame {
  // As the report gives it after the frame's number:
  // "faultdemo!fault_at_zero() [workers.cpp : 14 + 0x0]" with symbols,
  // "faultdemo.exe + 0x1634" without.
  std::string text;
  std::string module;
  std::string function;           // "fault_at_zero()"; empty without symbols
  std::uint64_t instruction = 0;  // the frame's rip, eip or pc
};

struct Module {
  std::string name;
  std::uint64_t base = 0;
  std::uint64_t last = 0;  // its last byte
};

struct Walk {
  std::string crash_reason;   // "SIGSEGV /SEGV_MAPERR"
  std::string crash_address;  // "0x0"
  int crashed_thread = -1;    // the thread's index in the dump's thread list
  std::vector<Frame> frames;  // the crashed thread's, innermost first
  std::vector<Module> modules;

  // The module of that name, or nullptr.
  const Module* module(const std::string& name) const;
};

// Reads minidump_stackwalk's report (its default output, not -m).
Walk read(const std::string& report);

}  // namespace stackwalk
