/*
 * Reads a stack walker's text report into a Walk, one line at a time. A flag remembers whether the
 * current line belongs to the crashed thread, and only that thread's frames are kept. The module
 * list is matched last, after the other kinds of line have been ruled out.
 */
#include "stackwalk.h"

#include <regex>

#include "system.h"

namespace stackwalk {

// Gives a pointer into modules, good only while that list is unchanged.
const Module* Walk::module(const std::string& name) const {
  for (const Module& m : modules) {
    if (m.name == name) {
      return &m;
    }
  }
  return nullptr;
}

Walk read(const std::string& report) {
  const std::regex crash_reason(R"(^Crash reason: +(.*)$)");
  const std::regex crash_address(R"(^Crash address: +(\S+)$)");
  const std::regex thread(R"(^Thread (\d+)( \(crashed\))?$)");
  //  0  faultdemo!fault_at_zero() [workers.cpp : 14 + 0x0]
  //  3  libc.so.6 + 0x891f5
  const std::regex frame(
      R"(^ *\d+  ((\S+?)(?:!(.*?))?(?: \[.*\])?(?: \+ 0x[0-9a-f]+)?)$)");
  const std::regex instruction(R"(\b(?:rip|eip|pc) = (0x[0-9a-f]+)\b)");
  // 0x565187b0f000 - 0x565187b10fff  faultdemo  ???  (main)
  const std::regex module(R"(^(0x[0-9a-f]+) - (0x[0-9a-f]+)  (\S+) )");
  Walk walk;
  bool in_crashed = false;
  for (const std::string& line : support::lines_of(report)) {
    std::smatch m;
    if (std::regex_match(line, m, crash_reason)) {
      walk.crash_reason = m[1];
    } else if (std::regex_match(line, m, crash_address)) {
      walk.crash_address = m[1];
    } else if (std::regex_match(line, m, thread)) {
      in_crashed = m[2].matched;
      if (in_crashed) {
        walk.crashed_thread = std::stoi(m[1]);
      }
    } else if (line.empty()) {
      // A blank line ends the thread, so later lines cannot add to its frames.
      in_crashed = false;
    } else if (in_crashed && std::regex_match(line, m, frame)) {
      // "libc.so.6 + 0x891f5" has no '!', so its third group is empty. The 0 stands until a
      // register line gives the address.
      walk.frames.push_back({m[1], m[2], m[3], 0});
    } else if (in_crashed && !walk.frames.empty() &&
               std::regex_search(line, m, instruction)) {
      // Registers are printed below their frame, so the value belongs to the frame added last.
      walk.frames.back().instruction = std::stoull(m[1], nullptr, 16);
    } else if (std::regex_search(line, m, module)) {
      walk.modules.push_back({m[3], std::stoull(m[1], nullptr, 16),
                              std::stoull(m[2], nullptr, 16)});
    }
  }
  return walk;
}

}  // namespace stackwalk
