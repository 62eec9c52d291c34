# faultdemo for 64-bit Arm Linux: cross-built inside this build tree with
# cmake/aarch64-linux-gnu.cmake, its machine code examined, and run under
# qemu-user, plainly and under gdb-multiarch on qemu's gdb stub. What cannot
# run for a missing tool is one skipped test that names the tool and its
# package.
option(FAULTDEMO_TEST_AARCH64
  "Cross-build faultdemo for AArch64 and test it under qemu-user" OFF)
if(NOT FAULTDEMO_TEST_AARCH64)
  return()
endif()

function(aarch64_skipped name reason)
  add_test(NAME aarch64.${name}.skipped
    COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(aarch64.${name}.skipped PROPERTIES
    SKIP_REGULAR_EXPRESSION "skipped:")
endfunction()

find_program(AARCH64_CXX aarch64-linux-gnu-g++)
find_program(AARCH64_OBJDUMP aarch64-linux-gnu-objdump)
if(NOT AARCH64_CXX OR NOT AARCH64_OBJDUMP)
  aarch64_skipped(all "the AArch64 tests need aarch64-linux-gnu-g++ and aarch64-linux-gnu-objdump (packages g++-aarch64-linux-gnu and binutils-aarch64-linux-gnu)")
  return()
endif()

include(${PROJECT_SOURCE_DIR}/cmake/cross_build.cmake)
faultdemo_cross_build(aarch64 ${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake)

# The toolchain's emulator, with its program found on this machine.
list(POP_FRONT aarch64_EMULATOR qemu_name)
find_program(QEMU_AARCH64 ${qemu_name})
find_program(GDB_MULTIARCH gdb-multiarch)
set(filter "AArch64Binary.*")
if(QEMU_AARCH64)
  string(APPEND filter ":*/AArch64PlainRun.*")
  if(GDB_MULTIARCH)
    string(APPEND filter ":*/AArch64Debugger.*")
  else()
    aarch64_skipped(debugger "the AArch64 debugger tests need gdb-multiarch (package gdb-multiarch)")
  endif()
else()
  aarch64_skipped(qemu "the AArch64 run and debugger tests need ${qemu_name} (package qemu-user)")
endif()

# The emulator as an initializer list of C strings.
list(PREPEND aarch64_EMULATOR ${QEMU_AARCH64})
list(JOIN aarch64_EMULATOR "\",\"" emulator_words)

add_executable(faultdemo_aarch64_tests aarch64_test.cpp)
target_link_libraries(faultdemo_aarch64_tests PRIVATE faultdemo_checks
                                                      GTest::gtest_main)
target_link_libraries(faultdemo_aarch64_tests PRIVATE faultdemo_warnings)
target_compile_definitions(faultdemo_aarch64_tests PRIVATE
  AARCH64_EXE="${aarch64_EXE}"
  AARCH64_OBJDUMP="${AARCH64_OBJDUMP}"
  AARCH64_EMULATOR="${emulator_words}"
  AARCH64_SYSROOT="${aarch64_SYSROOT}"
  GDB_MULTIARCH="${GDB_MULTIARCH}"
  GDB_DRIVER="${CMAKE_CURRENT_SOURCE_DIR}/gdb_driver.py")
add_dependencies(faultdemo_aarch64_tests aarch64)
gtest_discover_tests(faultdemo_aarch64_tests TEST_PREFIX aarch64.
  TEST_FILTER "${filter}" NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
