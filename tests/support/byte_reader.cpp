/*
 * Does the checked reads behind Reader: number calls need before it touches a byte, and failures
 * leave through fail as Corrupt, with the file's name in front.
 */
#include "byte_reader.h"

#include <sstream>

#include "system.h"

namespace bytes {

void Reader::need(std::uint64_t offset, std::uint64_t size,
                  const std::string& field) const {
  // Subtracting only once offset is known to be inside avoids offset + size, which could wrap.
  if (offset > data_.size() || size > data_.size() - offset) {
    std::ostringstream message;
    message << field << ": " << size << " bytes at offset " << offset
            << " go past the end, at " << data_.size();
    fail(message.str());
  }
}

void Reader::fail(const std::string& why) const {
  throw Corrupt(what_ + ": " + why);
}

std::uint64_t Reader::number(std::uint64_t offset, unsigned size,
                             const std::string& field) const {
  need(offset, size, field);
  std::uint64_t value = 0;
  // Highest byte first: the bytes 34 12 give 0x12, then 0x1234.
  for (unsigned i = size; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(data_[offset + i]);
  }
  return value;
}

Reader read_file(const std::string& path) {
  return Reader(support::read_file(path), path);
}

}  // namespace bytes
