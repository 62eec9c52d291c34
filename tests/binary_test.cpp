// What the compiler made of faultdemo: the fault must be a real store at run
// time at every optimisation level, in a frame of its own.
#include <string>

#include <gtest/gtest.h>

#include "machine_code.h"

namespace {

using machine_code::command_output;

#if MACHINE_CODE_KNOWN

TEST(Binary, FaultAtZeroIsOneThirtyTwoBitStoreOfZeroThroughARegister) {
  machine_code::expect_one_store_of_zero(
      machine_code::disassemble("objdump", FAULTDEMO_EXE));
}

// A call, not a jump: the worker's frame stays below fault_at_zero's, so a
// backtrace at the fault names the thread that faulted.
TEST(Binary, BothWorkersCallFaultAtZero) {
  machine_code::expect_workers_call_fault_at_zero(
      machine_code::disassemble("objdump", FAULTDEMO_EXE));
}

#endif

TEST(Binary, CarriesDebugInfoAndFunctionNames) {
  const std::string sections =
      command_output(std::string("objdump -h '") + FAULTDEMO_EXE + "'");
  EXPECT_NE(sections.find(".debug_info"), std::string::npos) << sections;
  EXPECT_NE(sections.find(".debug_line"), std::string::npos) << sections;
  const std::string symbols =
      command_output(std::string("nm -C '") + FAULTDEMO_EXE + "'");
  // The frames a backtrace at a fault goes through; print_line may well be
  // inlined.
  for (const char* name :
       {"fault_at_zero()", "thread1_proc(void*)", "thread2_proc(void*)"}) {
    EXPECT_NE(symbols.find(name), std::string::npos) << name;
  }
}

}  // namespace
