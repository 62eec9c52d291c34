// Little-endian fields read out of a file held in memory, for the readers of
// Windows file formats. Every read is checked against the end of the data:
// a field past it throws Corrupt, which names the file, the field and where
// it was looked for.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace bytes {

struct Corrupt : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  // what: the file, as failure messages name it.
  Reader(std::string data, std::string what)
      : data_(std::move(data)), what_(std::move(what)) {}

  std::uint64_t size() const { return data_.size(); }
  const std::string& what() const { return what_; }

  // Throws Corrupt unless `size` bytes at `offset` are all inside the data.
  void need(std::uint64_t offset, std::uint64_t size,
            const std::string& field) const;

  std::uint16_t u16(std::uint64_t offset, const std::string& field) const {
    return static_cast<std::uint16_t>(number(offset, 2, field));
  }
  std::uint32_t u32(std::uint64_t offset, const std::string& field) const {
    return static_cast<std::uint32_t>(number(offset, 4, field));
  }
  std::uint64_t u64(std::uint64_t offset, const std::string& field) const {
    return number(offset, 8, field);
  }
  std::string raw(std::uint64_t offset, std::uint64_t size,
                  const std::string& field) const {
    need(offset, size, field);
    return data_.substr(offset, size);
  }

  [[noreturn]] void fail(const std::string& why) const;

 private:
  std::uint64_t number(std::uint64_t offset, unsigned size,
                       const std::string& field) const;

  std::string data_;
  std::string what_;
};

// The whole file (support::read_file: one that cannot be opened fails the
// test, and its first field then throws Corrupt).
Reader read_file(const std::string& path);

}  // namespace bytes
