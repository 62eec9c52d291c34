/*
 * Turns the text that objdump and readelf print into values, matching it line by line against
 * regular expressions. One parser reads every objdump listing. The disassemble overloads differ in
 * what they ask for: the whole executable in one run, or one run for each given address range,
 * filed under the given name, with call and jump targets named here afterwards.
 */
#include "binary.h"

#include <regex>

#include "system.h"

namespace support {

namespace {

// An objdump -d listing, function by function, with the file's format.
Disassembly parse_listing(const std::string& listing) {
  Disassembly disassembly;
  const std::regex format(R"(:\s+file format (\S+)$)");
  const std::regex header(R"(^[0-9a-f]+ <(.*)>:$)");
  const std::regex instruction(R"(^\s+([0-9a-f]+):\s+(.*\S)\s*$)");
  // Null until the first function header, so lines before it that look like instructions are
  // dropped.
  std::vector<Instruction>* current = nullptr;
  for (const std::string& line : lines_of(listing)) {
    std::smatch m;
    if (disassembly.file_format.empty() && std::regex_search(line, m, format)) {
      disassembly.file_format = m[1];
    } else if (std::regex_match(line, m, header)) {
      // Stays valid as functions are added, since std::map does not move its values. A name that
      // comes up twice goes on filling the same list.
      current = &disassembly.by_name[m[1]];
    } else if (current && std::regex_match(line, m, instruction)) {
      current->push_back({std::stoull(m[1], nullptr, 16), m[2]});
    }
  }
  return disassembly;
}

}  // namespace

Disassembly disassemble(const Tool& objdump, const std::string& exe) {
  return parse_listing(
      output_of(objdump, {"-d", "-C", "--no-show-raw-insn", exe}));
}

Disassembly disassemble(const Tool& objdump, const std::string& exe,
                        const std::vector<FunctionRange>& functions) {
  std::map<std::string, std::string> names;  // "0x140001730": "<name>"
  for (const FunctionRange& function : functions) {
    names[hex(function.address)] = "<" + function.name + ">";
  }
  // The address must end the line, so a target that objdump has already named is left alone. "call
  // 0x140001730" gains " <name>" when that address starts one of the given functions.
  const std::regex target(R"(^((call|jmp)\S*\s+)(0x[0-9a-f]+)$)");
  Disassembly disassembly;
  for (const FunctionRange& function : functions) {
    const Disassembly range = parse_listing(output_of(
        objdump,
        {"-d", "-C", "--no-show-raw-insn",
         "--start-address=" + hex(function.address),
         "--stop-address=" + hex(function.address + function.size), exe}));
    disassembly.file_format = range.file_format;
    std::vector<Instruction>& code = disassembly.by_name[function.name];
    // Whatever labels objdump puts over the range, their instructions go under the one given name.
    for (const auto& [label, instructions] : range.by_name) {
      code.insert(code.end(), instructions.begin(), instructions.end());
    }
    for (Instruction& insn : code) {
      std::smatch m;
      if (std::regex_match(insn.text, m, target) && names.count(m[3])) {
        insn.text += " " + names[m[3]];
      }
    }
  }
  return disassembly;
}

std::vector<FunctionRange> function_symbols(const std::string& exe) {
  std::vector<FunctionRange> functions;
  // The name stops at a parenthesis, an '@' or a space, which cuts off parameters and symbol
  // versions. The address is read as hexadecimal, the size as decimal.
  const std::regex symbol(
      R"(^\s*\d+:\s+([0-9a-f]+)\s+(\d+)\s+FUNC\s+\S+\s+\S+\s+\S+\s+([^(@\s]+))");
  for (const std::string& line :
       lines_of(output_of(tools::readelf, {"-sW", "-C", exe}))) {
    std::smatch m;
    if (std::regex_search(line, m, symbol)) {
      functions.push_back(
          {m[3], std::stoull(m[1], nullptr, 16), std::stoull(m[2])});
    }
  }
  return functions;
}

}  // namespace support
