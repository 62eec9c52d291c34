// faultdemo cross-built for a Linux architecture that runs here only under
// qemu-user: what the compiler made of the fault, how the program runs under
// the emulator, plainly, under an in-process unwinder and under
// gdb-multiarch on qemu's gdb stub. One source for every such architecture;
// each test binary is built for one of them (EMULATED_ARCH), and the table
// below says how they differ.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arguments.h"
#include "child.h"
#include "contract.h"
#include "expected_faults.h"
#include "facts.h"
#include "gdb_client.h"
#include "machine_code.h"
#include "output.h"
#include "tools.h"
#include "unwinding.h"

namespace {

using expected::Arguments;
using gdb::Action;
using support::Tool;
namespace tools = support::tools;

struct Target {
  const char* name;      // as the test prefix and the build folder have it
  const char* platform;  // its row in the contract
  Tool compiler;
  Tool objdump;
  Tool qemu;
  const machine_code::Architecture& (*architecture)();
  // Whose frame records the build promises (see the root CMakeLists.txt).
  const std::vector<std::string>& frame_records;
};

const Target targets[] = {
    {"aarch64", "linux-aarch64", tools::aarch64_linux_gnu_g__,
     tools::aarch64_linux_gnu_objdump, tools::qemu_aarch64,
     machine_code::aarch64, machine_code::leaf_and_workers},
    {"armhf", "linux-armhf", tools::arm_linux_gnueabihf_g__,
     tools::arm_linux_gnueabihf_objdump, tools::qemu_arm, machine_code::arm,
     machine_code::workers},
    {"riscv64", "linux-riscv64", tools::riscv64_linux_gnu_g__,
     tools::riscv64_linux_gnu_objdump, tools::qemu_riscv64,
     machine_code::riscv64, machine_code::workers},
};

const Target& target() {
  for (const Target& t : targets) {
    if (t.name == std::string(EMULATED_ARCH)) {
      return t;
    }
  }
  throw std::logic_error("no row for " EMULATED_ARCH);
}

const contract::Platform& platform() {
  const contract::Platform* row = contract::platform(target().platform);
  if (row == nullptr) {
    throw std::logic_error(std::string("no platform ") + target().platform +
                           " in the contract");
  }
  return *row;
}

// qemu-user's own word on a guest ended by a signal, its only line on
// standard error where it writes one (the contract's emulator_says). It says
// "core dumped" whether or not the core size limit let it write the guest's
// core; the runner's children have a limit of 0, and with a limit above 0
// qemu writes no line at all.
std::string qemu_stderr() {
  const std::string says = platform().emulator_says;
  return says.empty() ? says : says + "\n";
}

const std::string exe = EMULATED_EXE;
const std::string unwind_reporter_lib = UNWIND_REPORTER_LIB;

// The toolchain's emulator: qemu with its arguments (-L and the sysroot
// where the target's dynamic loader and libraries are).
std::vector<std::string> emulator() {
  std::vector<std::string> argv = {target().qemu.path};
  const std::vector<std::string>& args =
      support::facts::emulator_args.at(EMULATED_ARCH);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

machine_code::Functions disassembly() {
  const machine_code::Functions functions =
      support::disassemble(target().objdump, exe);
  EXPECT_EQ(functions.architecture, &target().architecture())
      << functions.file_format;
  return functions;
}

class EmulatedBinary : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT(target().compiler, target().objdump); }
};

TEST_F(EmulatedBinary,
       FaultAtZeroIsOneThirtyTwoBitStoreOfZeroThroughARegister) {
  machine_code::expect_one_store_of_zero(disassembly());
}

// The facts installed with the build (contract.json beside it) name that
// store, with the length the contract gives for the platform.
TEST_F(EmulatedBinary, ItsFactsNameTheStoreWithThePlatformsLength) {
  const std::uint64_t store =
      machine_code::expect_one_store_of_zero(disassembly());
  const support::BuildFacts facts = support::read_build_facts(EMULATED_FACTS);
  EXPECT_EQ(facts.fault_offset, store);
  EXPECT_EQ(facts.fault_length,
            static_cast<std::uint64_t>(platform().store_length));
  EXPECT_LE(facts.function_start, store);
  EXPECT_LT(store, facts.function_end);
}

// bl/jal leave the return address in a register: the worker's frame stays
// below fault_at_zero's.
TEST_F(EmulatedBinary, BothWorkersCallFaultAtZeroWithALinkingCall) {
  machine_code::expect_workers_call_fault_at_zero(disassembly());
}

// On AArch64 -mno-omit-leaf-frame-pointer keeps stp x29, x30 in
// fault_at_zero, so a frame-pointer unwinder starts its walk at the store.
// On 32-bit Arm and RISC-V GCC has no such flag: the workers' records are
// what the build promises there.
TEST_F(EmulatedBinary, BuildsTheFrameRecordsTheBuildPromises) {
  machine_code::expect_frame_records(disassembly(), target().frame_records);
}

// Under qemu-user the first line comes once the emulator has translated the
// dynamic loader and the C library's start-up: 35 to 140 ms measured here
// beside a test suite at -j8 and 16 busy loops.
constexpr double qemu_startup_max = 2000;

child::Run run_emulated(const std::vector<std::string>& qemu_options,
                        const std::vector<std::string>& args) {
  child::Options options;
  options.argv = emulator();
  options.argv.insert(options.argv.end(), qemu_options.begin(),
                      qemu_options.end());
  options.argv.push_back(exe);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.timeout_ms = 30000;
  return child::run(options);
}

class EmulatedRun : public testing::TestWithParam<Arguments> {
 protected:
  void SetUp() override { SKIP_WITHOUT(target().compiler, target().qemu); }
};

// As on x86-64: the arguments are never read, and an armed Thread 2 is still
// asleep when Thread 1's fault ends the process. qemu then ends itself by
// the guest's signal.
TEST_P(EmulatedRun, ShowsTheMainThreadAndThread1ThenEndsByItsFault) {
  const child::Run run = run_emulated({}, GetParam().args);
  SCOPED_TRACE(run.describe());
  expected::expect_ended_by_sigsegv(run);
  EXPECT_EQ(run.err, qemu_stderr());
  expected::expect_plain_run_output(run, qemu_startup_max);
}

INSTANTIATE_TEST_SUITE_P(Arguments, EmulatedRun,
                         testing::ValuesIn(expected::arguments(
                             {"NoArguments", "OneEmptyArgument", "OneArgument",
                              "SeveralArguments", "ThousandsOfArguments"})),
                         expected::row_name);

// libgcc's _Unwind_Backtrace from a SIGSEGV handler preloaded into the guest
// (qemu's -E sets the guest's environment only): the unwind tables lead it
// from the store to Thread 1's body, and the process still dies by SIGSEGV.
TEST(EmulatedUnwinder, FromTheSignalHandlerReachesThread1sBody) {
  SKIP_WITHOUT(target().compiler, target().qemu, tools::readelf);
  const child::Run run =
      run_emulated({"-E", "LD_PRELOAD=" + unwind_reporter_lib}, {});
  SCOPED_TRACE(run.describe());
  expected::expect_ended_by_sigsegv(run);
  expected::expect_plain_run_output(run, qemu_startup_max);
  expected::expect_unwound_through(run.err, exe, support::function_symbols(exe),
                                   contract::fault_function,
                                   debuggers::thread1_faults.worker);
}

// qemu-user's gdb stub reports the stop's signal but cannot read the
// signal's details ($_siginfo: "Unable to read siginfo"), so neither the code
// nor the fault address is checked; the instruction, a store through a
// register, is. Nor does it give gdb the threads' names.
using debuggers::emulator_stub;

gdb::Emulated under_qemu() {
  return {tools::gdb_multiarch, emulator(), EMULATED_SYSROOT};
}

class EmulatedDebugger : public testing::TestWithParam<Arguments> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT(target().compiler, target().qemu, tools::gdb_multiarch);
  }
};

// Moved past each store by its decoded length, the faulting thread goes on,
// as on x86-64. Between two stops at a fault gdb and the stub trade the
// thread list, registers and frames, which took up to 40 ms here under load:
// the windows are those of x86-64.
TEST_P(EmulatedDebugger, PastEveryStoreTheOtherThreadsGoOn) {
  const gdb::Session s = gdb::debug(under_qemu(), exe, GetParam().args,
                                    {Action::resume, Action::resume}, 6000);
  SCOPED_TRACE(s.transcript);
  debuggers::expect_resumed_past_every_store(
      s, GetParam().faults, &target().architecture(), emulator_stub);
}

TEST_P(EmulatedDebugger, DeliveredTheFirstFaultEndsTheProcess) {
  const gdb::Session s =
      gdb::debug(under_qemu(), exe, GetParam().args, {Action::pass}, 0);
  SCOPED_TRACE(s.transcript);
  debuggers::expect_first_fault_ends_the_process(s, &target().architecture(),
                                                 emulator_stub);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, EmulatedDebugger,
    testing::ValuesIn(expected::arguments({"NoArguments", "OneArgument",
                                           "SeveralArguments"})),
    expected::row_name);

}  // namespace
