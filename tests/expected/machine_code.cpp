/*
 * Checks on disassembled text that the compiler kept the intended store, the calls leading to it
 * and the frame records around it. Each architecture has one lazily built table of patterns, and a
 * Functions object picks its table from the disassembly's file format, so a cross-built binary is
 * judged by its own instruction set. The checks look a function up by name, walk its instructions
 * in order and report through gtest; a missing table or function becomes a test failure, not a
 * crash.
 */
#include "machine_code.h"

#include <elf.h>

#include <fstream>
#include <utility>

#include <gtest/gtest.h>

#include "contract.h"

namespace machine_code {

const Architecture& x86_64() {
  // The store and frame patterns are applied with regex_match and must cover the whole instruction
  // text; trap and ret are used with regex_search, so their leading ^ is what ties them to the
  // mnemonic.
  static const Architecture known{
      // objdump and gdb write no space after an operand's comma, lldb one.
      std::regex(R"(^movl\s+\$0x0, ?\(%r[a-z0-9]+\)$)"),
      std::regex(R"(^(ud2|int3|hlt)\b)"),
      std::regex(R"(^ret)"),
      "call",
      std::regex(R"(^push\s+%rbp$)"),
      std::regex(R"(^mov\s+%rsp,%rbp$)")};
  return known;
}

const Architecture& i386() {
  static const Architecture known{std::regex(R"(^movl\s+\$0x0,\(%e[a-z]+\)$)"),
                                  x86_64().trap,
                                  x86_64().ret,
                                  "call",
                                  std::regex(R"(^push\s+%ebp$)"),
                                  std::regex(R"(^mov\s+%esp,%ebp$)")};
  return known;
}

const Architecture& aarch64() {
  static const Architecture known{
      std::regex(R"(^str\s+w(zr|[0-9]+), \[x[0-9]+\]$)"),
      std::regex(R"(^(brk|udf|hlt)\b)"),
      std::regex(R"(^ret\b)"),
      "bl",
      std::regex(R"(^stp\s+x29, x30, \[sp, #-[0-9]+\]!$)"),
      std::regex(R"(^mov\s+x29, sp$)")};
  return known;
}

const Architecture& arm() {
  static const Architecture known{
      // str r3, [r2] (Thumb-2 would write [r2, #0]); not a store into the
      // frame, whose base is fp or sp.
      std::regex(R"(^str\s+r[0-9]+, \[r[0-9]+(, #0)?\]$)"),
      std::regex(R"(^(udf|bkpt)\b)"),
      std::regex(R"(^(bx\s+lr|pop\s+\{.*pc\}|ldm.*\bpc\b))"),
      "bl",
      std::regex(R"(^push\s+\{(.*, )?fp, lr\}$)"),
      std::regex(R"(^add\s+fp, sp, #[0-9]+$)")};
  return known;
}

const Architecture& riscv64() {
  static const Architecture known{
      std::regex(R"(^sw\s+zero,0\([a-z0-9]+\)$)"),
      std::regex(R"(^(c\.)?(ebreak|unimp)\b)"), std::regex(R"(^ret\b)"), "jal",
      // The return address saved beside the frame pointer, then s0 set.
      std::regex(R"(^sd\s+ra,[0-9]+\(sp\)$)"),
      std::regex(R"(^addi?\s+s0,sp,[0-9]+$)")};
  return known;
}

const Architecture* host() {
#if defined(__x86_64__)
  return &x86_64();
#elif defined(__aarch64__)
  return &aarch64();
#else
  return nullptr;
#endif
}

const Architecture* of_executable(const std::string& exe) {
  std::ifstream file(exe, std::ios::binary);
  // The 52 bytes of the 32-bit header are enough for either class: e_machine follows 16 bytes of
  // e_ident and 2 of e_type in both. A file that is missing or shorter gives nullptr.
  Elf32_Ehdr header{};  // e_machine lies where it does in Elf64_Ehdr too
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) {
    return nullptr;
  }
  switch (header.e_machine) {
    case EM_X86_64:
      return &x86_64();
    case EM_386:
      return &i386();
    case EM_AARCH64:
      return &aarch64();
    case EM_ARM:
      return &arm();
    case EM_RISCV:
      return &riscv64();
    default:
      return nullptr;
  }
}

namespace {

const Architecture* architecture_of(const std::string& file_format) {
  // Names are compared whole, so a big-endian variant of a listed architecture gets nullptr and
  // fails later in function().
  if (file_format == "elf64-x86-64" || file_format == "pei-x86-64") {
    return &x86_64();
  }
  if (file_format == "elf32-i386" || file_format == "pei-i386") {
    return &i386();
  }
  if (file_format == "elf64-littleaarch64") {
    return &aarch64();
  }
  if (file_format == "elf32-littlearm") {
    return &arm();
  }
  if (file_format == "elf64-littleriscv") {
    return &riscv64();
  }
  return nullptr;
}

// The function's instructions with its name, or a failure and nullptr.
const std::vector<Instruction>* function(const Functions& functions,
                                         const std::string& name) {
  if (functions.architecture == nullptr) {
    ADD_FAILURE() << "no patterns for the machine code of "
                  << functions.file_format;
    return nullptr;
  }
  const auto found = functions.by_name.find(name);
  if (found == functions.by_name.end()) {
    ADD_FAILURE() << name << " is not a function of its own";
    return nullptr;
  }
  return &found->second;
}

std::string listing_of(const std::vector<Instruction>& instructions) {
  std::string listing;
  for (const Instruction& insn : instructions) {
    listing += insn.text + "\n";
  }
  return listing;
}

}  // namespace

// The base is initialised before the member, so file_format here is the inherited field already
// filled by the move, not the moved-from parameter's.
Functions::Functions(support::Disassembly disassembly)
    : support::Disassembly(std::move(disassembly)),
      architecture(architecture_of(file_format)) {}

std::uint64_t expect_one_store_of_zero(const Functions& functions) {
  const std::vector<Instruction>* found =
      function(functions, contract::fault_at_zero_symbol.demangled);
  if (found == nullptr) {
    return 0;
  }
  const Architecture& arch = *functions.architecture;
  SCOPED_TRACE(listing_of(*found));
  std::vector<std::uint64_t> stores;
  bool returned = false;
  for (const Instruction& insn : *found) {
    // A return seen on an earlier instruction ends the function for this check: in store, ret, udf
    // the udf is ignored, while store, udf, ret fails.
    if (returned) {
      continue;  // padding after the function's end
    }
    if (std::regex_match(insn.text, arch.store_zero_through_register)) {
      stores.push_back(insn.address);
    }
    EXPECT_FALSE(std::regex_search(insn.text, arch.trap))
        << "a trap: " << insn.text;
    returned = std::regex_search(insn.text, arch.ret);
  }
  EXPECT_EQ(stores.size(), 1u);
  EXPECT_TRUE(returned);
  return stores.size() == 1 ? stores[0] : 0;
}

void expect_workers_call_fault_at_zero(const Functions& functions) {
  const std::string call =
      std::string("<") + contract::fault_at_zero_symbol.demangled + ">";
  for (const char* worker : {contract::thread1_proc_symbol.demangled,
                             contract::thread2_proc_symbol.demangled}) {
    const std::vector<Instruction>* found = function(functions, worker);
    if (found == nullptr) {
      continue;
    }
    std::size_t calls = 0;
    for (const Instruction& insn : *found) {
      // The operand must name the function's very start, since a target printed with an offset,
      // such as <name+0x4>, lacks the closing bracket right after the name. A tail jump does
      // match, is counted, and then fails the mnemonic check, which says more than a wrong count
      // would.
      if (insn.text.find(call) != std::string::npos) {
        // rfind from position 0 is a prefix test, so "call" also accepts callq.
        EXPECT_EQ(insn.text.rfind(functions.architecture->call, 0), 0u)
            << worker << ": " << insn.text;
        ++calls;
      }
    }
    EXPECT_EQ(calls, 1u) << worker;
  }
}

const std::vector<std::string> workers = {
    contract::thread1_proc_symbol.demangled,
    contract::thread2_proc_symbol.demangled};
const std::vector<std::string> leaf_and_workers = {
    contract::fault_at_zero_symbol.demangled,
    contract::thread1_proc_symbol.demangled,
    contract::thread2_proc_symbol.demangled};

void expect_frame_records(const Functions& functions,
                          const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::vector<Instruction>* found = function(functions, name);
    if (found == nullptr) {
      continue;
    }
    const Architecture& arch = *functions.architecture;
    SCOPED_TRACE(name + ":\n" + listing_of(*found));
    bool saved = false;
    bool set = false;
    for (const Instruction& insn : *found) {
      // The record has to exist before control can leave or fault, so the scan stops at the first
      // call, store through a register or return; anything set up later does not count.
      if (insn.text.rfind(arch.call, 0) == 0 ||
          std::regex_match(insn.text, arch.store_zero_through_register) ||
          std::regex_search(insn.text, arch.ret)) {
        break;
      }
      saved = saved || std::regex_match(insn.text, arch.frame_saved);
      // The save must come first: push %rbp then mov %rsp,%rbp passes, even with other
      // instructions between, but the reverse order leaves set false.
      set = set || (saved && std::regex_match(insn.text, arch.frame_set));
    }
    EXPECT_TRUE(saved && set) << "no frame record in " << name;
  }
}

}  // namespace machine_code
