// Scratch files and folders for a test, gone with the object that made them,
// also when the test fails or throws half-way.
#pragma once

#include <filesystem>
#include <string>

namespace support {

// A new, empty file of its own under the system's temporary folder.
class TempFile {
 public:
  explicit TempFile(const std::string& stem = "faultdemo");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  // What the file holds now.
  std::string text() const;

 private:
  std::string path_;
};

// A new, empty folder of its own; removed with all it holds.
class TempDir {
 public:
  explicit TempDir(const std::string& stem = "faultdemo");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
  }

 private:
  std::string path_;
};

}  // namespace support
