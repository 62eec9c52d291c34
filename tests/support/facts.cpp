/*
 * Picks build facts out of JSON text with searches and regular expressions, not a parser. Each
 * lookup starts afresh: it finds "build", then the object's name after it, then the key inside
 * that object. A missing fact adds a test failure and gives an empty string, which turns into 0
 * where a number is wanted, so the reading goes on.
 */
#include "facts.h"

#include <regex>

#include <gtest/gtest.h>

#include "system.h"

namespace support {

namespace {

// The value of "key" inside the object "object" of the file's "build".
std::string fact(const std::string& json, const std::string& object,
                 const std::string& key) {
  std::smatch found;
  // The character before the quote must not be a backslash, so an escaped "build" inside a string
  // value does not count.
  const bool has_build =
      std::regex_search(json, found, std::regex(R"re((^|[^\\])"build"\s*:)re"));
  const std::size_t build = has_build
                                ? static_cast<std::size_t>(found.position(0))
                                : std::string::npos;
  const std::size_t at = json.find("\"" + object + "\"", build);
  if (!has_build || at == std::string::npos) {
    ADD_FAILURE() << "no build." << object << " in the contract";
    return "";
  }
  // The object, up to its first closing brace outside a string.
  std::size_t end = at;
  // Starts on the opening quote of the object's name, which sets quoted at once. From there a '}'
  // inside a string value is passed over.
  for (bool quoted = false; end < json.size(); ++end) {
    if (json[end] == '"' && json[end - 1] != '\\') {
      quoted = !quoted;
    } else if (json[end] == '}' && !quoted) {
      break;
    }
  }
  const std::string rest = json.substr(at, end - at);
  std::smatch m;
  if (!std::regex_search(
          rest, m,
          std::regex("\"" + key + "\"\\s*:\\s*(\"([^\"]*)\"|[^,}\\s]*)"))) {
    ADD_FAILURE() << "no build." << object << "." << key;
    return "";
  }
  // Group 2 is the text between quotes; a bare value such as 29 matches only group 1.
  return m[2].matched ? m[2] : m[1];
}

// Base 0 takes the base from the prefix: "0x1d" and "29" both give 29.
std::uint64_t number(const std::string& text) {
  return text.empty() ? 0 : std::stoull(text, nullptr, 0);
}

}  // namespace

BuildFacts read_build_facts(const std::string& path) {
  const std::string json = read_file(path);
  BuildFacts facts;
  facts.fault_offset = number(fact(json, "fault_instruction", "offset"));
  facts.fault_length = number(fact(json, "fault_instruction", "length"));
  facts.fault_bytes = fact(json, "fault_instruction", "bytes");
  facts.function_start = number(fact(json, "fault_at_zero", "start"));
  facts.function_end = number(fact(json, "fault_at_zero", "end"));
  // Looked for first because fact would fail the test of a build that has no such object.
  if (std::regex_search(json, std::regex(R"("codeview"\s*:\s*\{)"))) {
    facts.codeview_guid = fact(json, "codeview", "guid");
    facts.codeview_age =
        static_cast<std::uint32_t>(number(fact(json, "codeview", "age")));
  }
  return facts;
}

}  // namespace support
