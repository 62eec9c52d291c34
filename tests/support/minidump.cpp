/*
 * Reads a minidump by following offsets: the header leads to the stream directory, the directory
 * to each stream, and the thread, module and exception streams are decoded into one Dump. Other
 * stream types are passed over. RVAs here are offsets from the start of the file, so they go
 * straight to bytes::Reader, which throws when one leads past the end; the caller then gets no
 * partial Dump.
 */
#include "minidump.h"

#include "system.h"

namespace minidump {

namespace {

constexpr std::uint32_t signature = 0x504d444d;  // "MDMP"
constexpr std::uint32_t thread_list_stream = 3;
constexpr std::uint32_t module_list_stream = 4;
constexpr std::uint32_t exception_stream = 6;
// Entry sizes as they are in the file, written out so that decoding does not depend on how a
// compiler would pad a struct.
constexpr std::uint64_t thread_size = 48;
constexpr std::uint64_t module_size = 108;
constexpr std::uint32_t most_parameters = 15;

struct Stream {
  std::uint32_t size;
  std::uint32_t rva;
};

// A counted list: its count at rva, then `count` entries of `entry` bytes,
// all inside both the stream and the file. Gives the first entry's offset.
std::uint64_t list(const bytes::Reader& file, const Stream& stream,
                   std::uint64_t entry, const std::string& what,
                   std::uint32_t* count) {
  file.need(stream.rva, stream.size, what + " stream");
  *count = file.u32(stream.rva, what + " count");
  // The count takes 4 bytes and the entries share the rest: a thread list of 100 bytes has room
  // for (100 - 4) / 48 = 2 threads, so a count of 3 fails.
  if ((stream.size - 4ull) / entry < *count) {
    file.fail(what + ": " + std::to_string(*count) +
              " entries do not fit in a stream of " +
              std::to_string(stream.size) + " bytes");
  }
  return stream.rva + 4ull;
}

// A MINIDUMP_STRING, UTF-16: characters outside ASCII become '?'.
std::string name_at(const bytes::Reader& file, std::uint64_t rva) {
  // The length counts bytes, not characters, and leaves out the terminating NUL.
  const std::uint32_t length = file.u32(rva, "module name length");
  const std::string utf16 = file.raw(rva + 4, length, "module name");
  std::string name;
  // Two bytes make one unit, low byte first: 41 00 gives 'A' and E9 00 gives '?'. A character
  // stored as a surrogate pair gives two '?', and an odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    const unsigned low = static_cast<unsigned char>(utf16[i]);
    const unsigned high = static_cast<unsigned char>(utf16[i + 1]);
    const unsigned c = low | high << 8;
    name += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return name;
}

}  // namespace

Dump read(const bytes::Reader& file) {
  if (file.u32(0, "signature") != signature) {
    file.fail("not a minidump (no MDMP signature)");
  }
  const std::uint32_t streams = file.u32(8, "NumberOfStreams");
  const std::uint64_t directory = file.u32(12, "StreamDirectoryRva");
  // Multiplied in 64 bits, so a large count cannot wrap. Checking the whole directory here stops a
  // bad count before the loop begins to collect entries.
  file.need(directory, streams * 12ull, "stream directory");
  std::vector<std::pair<std::uint32_t, Stream>> found;
  for (std::uint32_t i = 0; i < streams; ++i) {
    const std::uint64_t at = directory + 12ull * i;
    found.push_back(
        {file.u32(at, "stream type"),
         {file.u32(at + 4, "stream size"), file.u32(at + 8, "stream RVA")}});
  }

  Dump dump;
  // Should a type occur more than once, threads and modules add up, while the last exception
  // replaces those before it.
  for (const auto& [type, stream] : found) {
    std::uint32_t count = 0;
    if (type == thread_list_stream) {
      std::uint64_t at = list(file, stream, thread_size, "thread list", &count);
      for (std::uint32_t i = 0; i < count; ++i, at += thread_size) {
        dump.thread_ids.push_back(file.u32(at, "thread id"));
        // The stack and the registers are only checked, not kept. The size comes before the RVA in
        // the entry, but need takes the offset first, hence 36 before 32 and 44 before 40.
        file.need(file.u32(at + 36, "thread stack RVA"),
                  file.u32(at + 32, "thread stack size"), "thread stack");
        file.need(file.u32(at + 44, "thread context RVA"),
                  file.u32(at + 40, "thread context size"), "thread context");
      }
    } else if (type == module_list_stream) {
      std::uint64_t at = list(file, stream, module_size, "module list", &count);
      for (std::uint32_t i = 0; i < count; ++i, at += module_size) {
        Module module;
        module.base = file.u64(at, "BaseOfImage");
        module.size_of_image = file.u32(at + 8, "SizeOfImage");
        module.checksum = file.u32(at + 12, "CheckSum");
        module.time_date_stamp = file.u32(at + 16, "TimeDateStamp");
        module.name = name_at(file, file.u32(at + 20, "ModuleNameRva"));
        // After the 52 bytes of VS_FIXEDFILEINFO: the CodeView record's
        // location.
        const std::uint32_t cv_size = file.u32(at + 76, "CvRecord size");
        const std::uint32_t cv_rva = file.u32(at + 80, "CvRecord RVA");
        // A size of 0 gives an empty record, as long as its RVA is not past the end of the file.
        module.codeview = file.raw(cv_rva, cv_size, "CvRecord");
        dump.modules.push_back(module);
      }
    } else if (type == exception_stream) {
      file.need(stream.rva, stream.size, "exception stream");
      // 168 is 8 bytes for the thread id and its padding, 152 for the exception record and 8 for
      // the context's size and RVA.
      if (stream.size < 168) {
        file.fail("the exception stream is " + std::to_string(stream.size) +
                  " bytes, not 168");
      }
      const std::uint64_t at = stream.rva;
      Exception exception;
      exception.thread_id = file.u32(at, "exception thread id");
      exception.code = file.u32(at + 8, "ExceptionCode");
      exception.flags = file.u32(at + 12, "ExceptionFlags");
      exception.address = file.u64(at + 24, "ExceptionAddress");
      const std::uint32_t parameters = file.u32(at + 32, "NumberParameters");
      // Fifteen parameters of 8 bytes from offset 40 end at 160, where the context's size begins;
      // a sixteenth would be read from there.
      if (parameters > most_parameters) {
        file.fail(std::to_string(parameters) + " exception parameters, not " +
                  "at most 15");
      }
      for (std::uint32_t i = 0; i < parameters; ++i) {
        exception.parameters.push_back(
            file.u64(at + 40 + 8ull * i, "ExceptionInformation"));
      }
      exception.context = file.raw(file.u32(at + 164, "exception context RVA"),
                                   file.u32(at + 160, "exception context size"),
                                   "exception context");
      dump.exception = exception;
    }
  }
  return dump;
}

// The first match wins. The result points into dump.modules, so it is good only while the dump
// lives and that list is unchanged.
const Module* find_module(const Dump& dump, const std::string& file_name) {
  for (const Module& module : dump.modules) {
    // "C:\x\demo.exe" is compared as "demo.exe"; a name without a backslash is compared whole.
    const std::size_t slash = module.name.find_last_of('\\');
    const std::string name = slash == std::string::npos
                                 ? module.name
                                 : module.name.substr(slash + 1);
    if (support::lower(name) == support::lower(file_name)) {
      return &module;
    }
  }
  return nullptr;
}

}  // namespace minidump
