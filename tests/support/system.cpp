/*
 * Reads files, folders and /proc for the tests and does small text work on what they hold.
 * tasks_of builds on files_in and read_file, and cores_elsewhere on read_file, so a /proc file
 * that cannot be opened fails the current test there too.
 */
#include "system.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

namespace support {

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << path << " cannot be opened";
    return "";
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string lower(std::string text) {
  // tolower needs a value that fits an unsigned char, so a negative char must be converted first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string hex(std::uint64_t value) {
  // The longest result, 0x with sixteen digits and the closing zero, takes 19 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(value));
  return text;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Task> tasks_of(pid_t pid) {
  const std::string main_tid = std::to_string(pid);
  const std::string tasks = "/proc/" + main_tid + "/task/";
  std::vector<Task> found;
  for (const std::string& tid : files_in(tasks)) {
    const std::string comm = read_file(tasks + tid + "/comm");
    const Task task{tid, comm.substr(0, comm.find('\n'))};
    // files_in sorts the ids as text, so 1000 comes before 999; the main thread, whose id equals
    // the pid, goes to the front whatever its place.
    if (tid == main_tid) {
      found.insert(found.begin(), task);
    } else {
      found.push_back(task);
    }
  }
  return found;
}

std::string cores_elsewhere() {
  const std::string pattern = read_file("/proc/sys/kernel/core_pattern");
  if (pattern.empty() || pattern[0] == '|' ||
      pattern.find('/') != std::string::npos) {
    return "this machine sends cores elsewhere: core_pattern is " + pattern;
  }
  return "";
}

}  // namespace support
