/*
 * Claims a unique name under the temporary folder in the constructor and removes it in the
 * destructor. A constructor that fails throws with errno's text.
 */
#include "temp.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "system.h"

namespace support {

namespace {

std::string template_for(const std::string& stem) {
  return (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
}

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

TempFile::TempFile(const std::string& stem) : path_(template_for(stem)) {
  // mkstemp writes the chosen name over the six X's in place, so path_ is the real path from here
  // on.
  const int fd = mkstemp(path_.data());
  if (fd < 0) {
    fail("mkstemp");
  }
  close(fd);
}

TempFile::~TempFile() {
  // The error code keeps remove from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::string TempFile::text() const { return read_file(path_); }

TempDir::TempDir(const std::string& stem) : path_(template_for(stem)) {
  if (mkdtemp(path_.data()) == nullptr) {
    fail("mkdtemp");
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace support
