/*
 * Runs llvm-pdbutil with a different dump option for each question and reads the answer out of its
 * text. Procedures are searched for in the text as a whole, because one record spans several
 * lines; line blocks are read line by line, under the file named last. Missing procedures or
 * identity fields fail the test without ending it.
 */
#include "pdb.h"

#include <ostream>
#include <regex>

#include <gtest/gtest.h>

#include "system.h"
#include "tools.h"

namespace pdb {

namespace {

std::string dump(const std::string& what, const std::string& pdb) {
  return support::output_of(support::tools::llvm_pdbutil, {"dump", what, pdb});
}

}  // namespace

std::vector<Procedure> procedures(const std::string& pdb) {
  const std::string symbols = dump("-symbols", pdb);
  // The last part, the type, is optional, so a record without a parameter list that fits still
  // counts. Section and offset are decimal here: "0001:1840" is section 1, offset 1840.
  const std::regex procedure(
      R"(S_([GL])PROC32 \[size = \d+\] `([^`]+)`\s+parent = \d+, end = \d+, )"
      R"(addr = (\d+):(\d+), code size = (\d+))"
      R"((\s+type = `0x[0-9A-F]+ \(.*? \(([^()]*)\)\)`)?)");
  std::vector<Procedure> found;
  for (auto it =
           std::sregex_iterator(symbols.begin(), symbols.end(), procedure);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    found.push_back(
        {m[1] == "G", m[2], static_cast<unsigned>(std::stoul(m[3])),
         std::stoull(m[4]), std::stoull(m[5]),
         m[6].matched ? std::optional<std::string>(m[7]) : std::nullopt});
  }
  EXPECT_FALSE(found.empty()) << "no procedures in " << symbols;
  return found;
}

std::vector<LineBlock> line_blocks(const std::string& pdb) {
  const std::regex file(R"(^(\S.*) \((MD5|SHA1|SHA256|None)\b.*)");
  const std::regex block(
      R"(^\s+([0-9A-F]{4}):([0-9A-F]{8})-[0-9A-F]{8}, line/addr entries = (\d+)$)");
  std::vector<LineBlock> blocks;
  // Carried from a file's line to the blocks below it.
  std::string in_file;
  for (const std::string& line : support::lines_of(dump("-l", pdb))) {
    std::smatch m;
    if (std::regex_match(line, m, file)) {
      in_file = m[1];
    } else if (std::regex_match(line, m, block)) {
      // Unlike in the symbol dump, section and offset are hexadecimal; the entry count is decimal.
      blocks.push_back({in_file,
                        static_cast<unsigned>(std::stoul(m[1], nullptr, 16)),
                        std::stoull(m[2], nullptr, 16),
                        static_cast<unsigned>(std::stoul(m[3]))});
    }
  }
  return blocks;
}

// GoogleTest finds this through the argument's namespace and uses it to show an Identity in a
// failed comparison.
void PrintTo(const Identity& identity, std::ostream* out) {
  *out << identity.guid << " age " << identity.age;
}

Identity identity(const std::string& pdb) {
  const std::string summary = dump("-summary", pdb);
  std::smatch guid;
  std::smatch age;
  EXPECT_TRUE(std::regex_search(summary, guid,
                                std::regex(R"(GUID: (\{[0-9A-F-]{36}\}))")))
      << summary;
  EXPECT_TRUE(std::regex_search(summary, age, std::regex(R"(\bAge: (\d+))")))
      << summary;
  // The checks above let the function go on, so a failed match has to be handled here: std::stoul
  // would throw on an empty string.
  return {guid.empty() ? "" : guid.str(1),
          age.empty() ? 0u : static_cast<std::uint32_t>(std::stoul(age[1]))};
}

}  // namespace pdb
