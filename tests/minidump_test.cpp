// The minidump reader that the Windows tests read Wine's dump of faultdemo
// with, on a small dump laid out here by the format's rules: what it reads,
// and that a truncated or corrupt file is a clear failure, never a crash.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "arguments.h"
#include "byte_reader.h"
#include "minidump.h"

namespace {

// Writes the low size bytes of value at offset at, least significant first, as the format stores
// its numbers: 0x504d444d comes out as 4d 44 4d 50. The string grows with zero bytes where needed,
// so a field that is never written reads as zero. A size above 8 would shift beyond the value's 64
// bits.
void put(std::string& data, std::size_t at, std::uint64_t value,
         unsigned size) {
  if (data.size() < at + size) {
    data.resize(at + size);
  }
  for (unsigned i = 0; i < size; ++i) {
    data[at + i] = static_cast<char>(value >> 8 * i & 0xff);
  }
}

// Where the pieces of the dump below lie.
constexpr std::size_t directory = 32;
// Each offset is the one before plus the size of that piece, so a change in one moves those after
// it: 32 for the directory, then 68, 216, 328, 496, 532 and 570. Both lists start with a 4-byte
// count.
constexpr std::size_t threads = directory + 3 * 12;
constexpr std::size_t modules = threads + 4 + 3 * 48;
constexpr std::size_t exception = modules + 4 + 108;
constexpr std::size_t name = exception + 168;
constexpr char module_name[] = "C:\\faultdemo.exe";
// A 4-byte length, then 16 characters of two bytes each, without a terminator; sizeof counts one,
// hence the - 1.
constexpr std::size_t codeview = name + 4 + 2 * (sizeof module_name - 1);
constexpr std::size_t context = codeview + 24 + 14;

// A dump of an access violation: three threads, one module with a CodeView
// record, the exception with its thread's context (16 bytes, where Windows
// has a whole CONTEXT). Every byte of it is part of what the reader reads.
std::string small_dump() {
  std::string data;
  put(data, 0, 0x504d444d, 4);  // "MDMP"
  put(data, 4, 0xa793, 4);
  put(data, 8, 3, 4);
  put(data, 12, directory, 4);
  // Type, size and offset of each stream, in the order a directory entry stores them.
  const std::uint64_t streams[3][3] = {
      {3, 4 + 3 * 48, threads}, {4, 4 + 108, modules}, {6, 168, exception}};
  for (unsigned i = 0; i < 3; ++i) {
    for (unsigned field = 0; field < 3; ++field) {
      put(data, directory + 12 * i + 4 * field, streams[i][field], 4);
    }
  }
  put(data, threads, 3, 4);
  for (unsigned i = 0; i < 3; ++i) {
    // Only the ID is set; the stack's and context's sizes and offsets stay zero, which the reader
    // must accept.
    put(data, threads + 4 + 48 * i, 0x100 + i, 4);
  }
  put(data, modules, 1, 4);
  put(data, modules + 4, 0x140000000, 8);
  put(data, modules + 12, 0x134000, 4);
  put(data, modules + 16, 0x24a3be, 4);
  put(data, modules + 20, 0x6b287590, 4);
  put(data, modules + 24, name, 4);
  put(data, modules + 80, 24 + 14, 4);
  put(data, modules + 84, codeview, 4);
  put(data, exception, 0x101, 4);
  put(data, exception + 8, 0xc0000005, 4);
  put(data, exception + 24, 0x140001694, 8);
  // Two parameters of 8 bytes each, at 40 and 48: 1 for a write, and the address 0 it went to.
  put(data, exception + 32, 2, 4);
  put(data, exception + 40, 1, 8);
  put(data, exception + 48, 0, 8);
  put(data, exception + 160, 16, 4);
  put(data, exception + 164, context, 4);
  put(data, name, 2 * (sizeof module_name - 1), 4);
  // From here the pieces are appended, not placed, so the string has to end exactly where the next
  // one starts: at 500 here, and at 500 + 32 = 532 after the name.
  data.resize(name + 4);
  for (const char* c = module_name; *c != '\0'; ++c) {
    data += *c;
    data += '\0';
  }
  data.resize(codeview);
  data += "RSDS";
  data += std::string(20, '\x01');
  // The explicit length takes in the zero after the 13 characters, which brings the record to the
  // 24 + 14 bytes its size field states.
  data += std::string("faultdemo.pdb", 14);
  data += std::string(16, '\x02');
  return data;
}

TEST(MinidumpReader, ReadsTheExceptionThreadsAndModules) {
  const minidump::Dump dump =
      minidump::read(bytes::Reader(small_dump(), "small.dmp"));
  ASSERT_TRUE(dump.exception.has_value());
  EXPECT_EQ(dump.exception->thread_id, 0x101u);
  EXPECT_EQ(dump.exception->code, 0xc0000005u);
  EXPECT_EQ(dump.exception->address, 0x140001694u);
  EXPECT_EQ(dump.exception->parameters, (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(dump.exception->context, std::string(16, '\x02'));
  EXPECT_EQ(dump.thread_ids, (std::vector<std::uint32_t>{0x100, 0x101, 0x102}));
  // The dump stores a full path in lower case, so this lookup has to ignore both the folder and
  // the case.
  const minidump::Module* module = minidump::find_module(dump, "FaultDemo.EXE");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->name, module_name);
  EXPECT_EQ(module->base, 0x140000000u);
  EXPECT_EQ(module->size_of_image, 0x134000u);
  EXPECT_EQ(module->checksum, 0x24a3beu);
  EXPECT_EQ(module->time_date_stamp, 0x6b287590u);
  EXPECT_EQ(module->codeview.substr(0, 4), "RSDS");
  EXPECT_EQ(module->codeview.size(), 24u + 14u);
}

// Cut anywhere, even by a byte: the reader says which field is missing.
TEST(MinidumpReader, TruncatedFileIsAClearFailure) {
  const std::string whole = small_dump();
  // Tries each length from 0 to 585 of the 586 bytes. If small_dump ended in bytes that no field
  // covers, the longest cuts would read without an error and fail this test.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE("truncated to " + std::to_string(size) + " of " +
                 std::to_string(whole.size()) + " bytes");
    EXPECT_THAT(
        [&] {
          minidump::read(bytes::Reader(whole.substr(0, size), "cut.dmp"));
        },
        testing::ThrowsMessage<bytes::Corrupt>(
            testing::AllOf(testing::HasSubstr("cut.dmp: "),
                           testing::HasSubstr("past the end"))))
        << "a dump cut at " << size << " bytes";
  }
}

struct Damage {
  const char* name;
  std::size_t at;
  std::uint64_t value;
  unsigned size;
  const char* said;  // in the failure's message
};

class CorruptMinidump : public testing::TestWithParam<Damage> {};

TEST_P(CorruptMinidump, IsAClearFailure) {
  std::string data = small_dump();
  // The table's offsets all lie inside the dump, so this overwrites one field and leaves the
  // length as it was.
  put(data, GetParam().at, GetParam().value, GetParam().size);
  EXPECT_THAT([&] { minidump::read(bytes::Reader(data, "bad.dmp")); },
              testing::ThrowsMessage<bytes::Corrupt>(
                  testing::HasSubstr(GetParam().said)));
}

// Some values sit just past a limit. The exception record has 160 - 40 = 120 bytes for parameters,
// room for 15, so a count of 16 is one too many. A context offset of 0xfffffff0 plus its 16 bytes
// is 0 in 32-bit arithmetic, so a bounds check that wraps would let it through. The second
// thread's context has size zero, yet its offset past the end must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Fields, CorruptMinidump,
    testing::Values(
        Damage{"Signature", 0, 0x4d5a, 4, "no MDMP signature"},
        Damage{"StreamCount", 8, 0xffffffff, 4, "stream directory"},
        Damage{"DirectoryRva", 12, 0xfffffff0, 4, "stream directory"},
        Damage{"StreamRva", directory + 8, 0x7fffffff, 4, "thread list stream"},
        Damage{"ThreadCount", threads, 0xffffffff, 4, "do not fit"},
        Damage{"ModuleNameRva", modules + 24, 0xffffffff, 4, "module name"},
        Damage{"NameLength", name, 0x7fffffff, 4, "module name"},
        Damage{"CodeViewSize", modules + 80, 0x10000, 4, "CvRecord"},
        Damage{"ExceptionStreamSize", directory + 24 + 4, 100, 4,
               "exception stream"},
        Damage{"ParameterCount", exception + 32, 16, 4, "exception parameters"},
        Damage{"ContextRva", exception + 164, 0xfffffff0, 4,
               "exception context"},
        Damage{"ThreadStackSize", threads + 4 + 32, 0x1000, 4, "thread stack"},
        Damage{"ThreadContextRva", threads + 4 + 48 + 44, 0xffffff00, 4,
               "thread context"}),
    expected::row_name);

}  // namespace
