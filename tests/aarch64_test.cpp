// faultdemo cross-built for 64-bit Arm Linux: what the compiler made of the
// fault, and how the program runs under qemu-user, plainly and under
// gdb-multiarch on qemu's gdb stub.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arguments.h"
#include "child.h"
#include "expected_faults.h"
#include "gdb_client.h"
#include "machine_code.h"
#include "output.h"
#include "tools.h"

namespace {

using expected::Arguments;
using gdb::Action;
using support::tools::aarch64_linux_gnu_g__;
using support::tools::aarch64_linux_gnu_objdump;
using support::tools::gdb_multiarch;
using support::tools::qemu_aarch64;

const std::string exe = AARCH64_EXE;

// The toolchain's emulator: qemu-aarch64 with its arguments (-L and the
// sysroot where the target's dynamic loader and libraries are).
std::vector<std::string> emulator() {
  std::vector<std::string> argv = {qemu_aarch64.path};
  argv.insert(argv.end(), support::facts::aarch64_emulator_args.begin(),
              support::facts::aarch64_emulator_args.end());
  return argv;
}

machine_code::Functions disassembly() {
  const machine_code::Functions functions =
      machine_code::disassemble(aarch64_linux_gnu_objdump, exe);
  EXPECT_EQ(functions.file_format, "elf64-littleaarch64");
  return functions;
}

class AArch64Binary : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(aarch64_linux_gnu_g__, aarch64_linux_gnu_objdump);
  }
};

TEST_F(AArch64Binary, FaultAtZeroIsOneThirtyTwoBitStoreOfZeroThroughARegister) {
  machine_code::expect_one_store_of_zero(disassembly());
}

// bl leaves the return address in x30: the worker's frame stays below
// fault_at_zero's.
TEST_F(AArch64Binary, BothWorkersCallFaultAtZeroWithBl) {
  machine_code::expect_workers_call_fault_at_zero(disassembly());
}

// GCC leaves out the frame record of a leaf function on AArch64 even with
// -fno-omit-frame-pointer; -mno-omit-leaf-frame-pointer keeps
// stp x29, x30 in fault_at_zero, so a frame-pointer unwinder starts its walk
// at the store.
TEST_F(AArch64Binary, FaultAtZeroAndBothWorkersBuildFrameRecords) {
  machine_code::expect_frame_records(disassembly());
}

// qemu-user's own word on a guest ended by a signal, and its only line on
// standard error. It says "core dumped" whether or not the core size limit
// let it write the guest's core.
const std::string qemu_reports_sigsegv =
    "qemu: uncaught target signal 11 (Segmentation fault) - core dumped\n";

// Under qemu-user the first line comes once the emulator has translated the
// dynamic loader and the C library's start-up: 35 to 140 ms measured here
// beside a test suite at -j8 and 16 busy loops.
constexpr double qemu_startup_max = 2000;

class AArch64PlainRun : public testing::TestWithParam<Arguments> {
 protected:
  void SetUp() override { SKIP_WITHOUT(aarch64_linux_gnu_g__, qemu_aarch64); }
};

// As on x86-64: the arguments are never read, and an armed Thread 2 is still
// asleep when Thread 1's fault ends the process. qemu then reports the
// guest's signal and ends itself by the same signal.
TEST_P(AArch64PlainRun, ShowsTheMainThreadAndThread1ThenEndsByItsFault) {
  child::Options options;
  options.argv = emulator();
  options.argv.push_back(exe);
  options.argv.insert(options.argv.end(), GetParam().args.begin(),
                      GetParam().args.end());
  options.timeout_ms = 30000;
  const child::Run run = child::run(options);
  SCOPED_TRACE(run.describe());
  expected::expect_ended_by_sigsegv(run);
  EXPECT_EQ(run.err, qemu_reports_sigsegv);
  expected::expect_plain_run_output(run, qemu_startup_max);
}

INSTANTIATE_TEST_SUITE_P(Arguments, AArch64PlainRun,
                         testing::ValuesIn(expected::arguments(
                             {"NoArguments", "OneEmptyArgument", "OneArgument",
                              "SeveralArguments", "ThousandsOfArguments"})),
                         expected::row_name);

// qemu-user's gdb stub reports the stop's signal but cannot read the
// signal's details ($_siginfo: "Unable to read siginfo"), so neither the code
// nor the fault address is checked; the instruction, a store through a
// register, is. Nor does it give gdb the threads' names.
using debuggers::emulator_stub;

gdb::Emulated under_qemu() {
  return {gdb_multiarch, emulator(), AARCH64_SYSROOT};
}

class AArch64Debugger : public testing::TestWithParam<Arguments> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(aarch64_linux_gnu_g__, qemu_aarch64, gdb_multiarch);
  }
};

// Moved past each store, the faulting thread goes on, as on x86-64. Between
// two stops at a fault gdb and the stub trade the thread list, registers and
// frames, which took up to 40 ms here under load: the windows are those of
// x86-64.
TEST_P(AArch64Debugger, PastEveryStoreTheOtherThreadsGoOn) {
  const gdb::Session s = gdb::debug(under_qemu(), exe, GetParam().args,
                                    {Action::resume, Action::resume}, 6000);
  SCOPED_TRACE(s.transcript);
  debuggers::expect_resumed_past_every_store(
      s, GetParam().faults, &machine_code::aarch64(), emulator_stub);
}

TEST_P(AArch64Debugger, DeliveredTheFirstFaultEndsTheProcess) {
  const gdb::Session s =
      gdb::debug(under_qemu(), exe, GetParam().args, {Action::pass}, 0);
  SCOPED_TRACE(s.transcript);
  debuggers::expect_first_fault_ends_the_process(s, &machine_code::aarch64(),
                                                 emulator_stub);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, AArch64Debugger,
    testing::ValuesIn(expected::arguments({"NoArguments", "OneArgument",
                                           "SeveralArguments"})),
    expected::row_name);

}  // namespace
