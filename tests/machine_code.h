// How the fault's instruction and its neighbours read in objdump's and gdb's
// disassembly (both AT&T syntax on x86-64).
#pragma once

#include <regex>
#include <string>

namespace machine_code {

#if defined(__x86_64__)
inline const std::regex store_zero_through_register(
    R"(^movl\s+\$0x0,\(%r[a-z0-9]+\)$)");
inline const std::regex trap(R"(^(ud2|int3|hlt)\b)");
inline const std::regex ret(R"(^ret)");
inline const std::string call = "call";
#define MACHINE_CODE_KNOWN 1
#elif defined(__aarch64__)
inline const std::regex store_zero_through_register(
    R"(^str\s+w(zr|[0-9]+), \[x[0-9]+\]$)");
inline const std::regex trap(R"(^(brk|udf|hlt)\b)");
inline const std::regex ret(R"(^ret\b)");
inline const std::string call = "bl";
#define MACHINE_CODE_KNOWN 1
#else
#define MACHINE_CODE_KNOWN 0
#endif

}  // namespace machine_code
