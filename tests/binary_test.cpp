// What the compiler made of faultdemo: the fault must be a real store at run
// time at every optimisation level, in a frame of its own.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "machine_code.h"
#include "tools.h"

namespace {

using support::tools::nm;
using support::tools::objdump;
using testing::HasSubstr;

#if MACHINE_CODE_KNOWN

TEST(Binary, FaultAtZeroIsOneThirtyTwoBitStoreOfZeroThroughARegister) {
  SKIP_WITHOUT(objdump);
  machine_code::expect_one_store_of_zero(
      machine_code::disassemble(objdump, FAULTDEMO_EXE));
}

// A call, not a jump: the worker's frame stays below fault_at_zero's, so a
// backtrace at the fault names the thread that faulted.
TEST(Binary, BothWorkersCallFaultAtZero) {
  SKIP_WITHOUT(objdump);
  machine_code::expect_workers_call_fault_at_zero(
      machine_code::disassemble(objdump, FAULTDEMO_EXE));
}

#endif

TEST(Binary, CarriesDebugInfoAndFunctionNames) {
  SKIP_WITHOUT(objdump, nm);
  const std::string sections =
      support::output_of(objdump, {"-h", FAULTDEMO_EXE});
  EXPECT_THAT(sections, HasSubstr(".debug_info"));
  EXPECT_THAT(sections, HasSubstr(".debug_line"));
  // The frames a backtrace at a fault goes through; print_line may well be
  // inlined.
  const std::string symbols = support::output_of(nm, {"-C", FAULTDEMO_EXE});
  for (const char* name :
       {"fault_at_zero()", "thread1_proc(void*)", "thread2_proc(void*)"}) {
    EXPECT_THAT(symbols, HasSubstr(name));
  }
}

}  // namespace
