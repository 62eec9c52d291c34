# faultdemo cross-built for another system inside the test build tree, by a
# test that the tests of that executable require as a fixture.
#
#   include(cross_build)
#   faultdemo_cross_build(NAME TOOLCHAIN [CACHE -DVAR=VALUE ...])
#
# adds the test NAME.build, which configures afresh (a toolchain file's flags
# are read only when a build tree is first configured) and builds faultdemo in
# ${CMAKE_BINARY_DIR}/NAME with the toolchain file, RelWithDebInfo and
# warnings as errors, and no tests of its own, but with the contract and the
# build's facts (contract.json) beside the binary. It sets NAME_dir to that
# folder in the caller's scope and names the fixture NAME_exe. For a target
# that runs here only under an emulator it also sets NAME_emulator to the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR (a list: program, then its
# arguments) and NAME_sysroot to its CMAKE_FIND_ROOT_PATH, where the target's
# libraries are.
#
# Run as a script (cmake -DSOURCE=... -DBINARY=... -DTOOLCHAIN=...
# -DCACHE=... -P cross_build.cmake), it is that test.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --fresh -S ${SOURCE} -B ${BINARY} -G Ninja
            --toolchain ${TOOLCHAIN} -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=OFF
            -DFAULTDEMO_CONTRACT_FACTS=ON ${CACHE}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${BINARY} failed: ${result}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building ${BINARY} failed: ${result}")
  endif()
  return()
endif()

# A toolchain file only sets variables: read in a function, they stay there.
function(faultdemo_toolchain_emulator toolchain emulator_var sysroot_var)
  include(${toolchain})
  set(${emulator_var} "${CMAKE_CROSSCOMPILING_EMULATOR}" PARENT_SCOPE)
  set(${sysroot_var} "${CMAKE_FIND_ROOT_PATH}" PARENT_SCOPE)
endfunction()

function(faultdemo_cross_build name toolchain)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" CACHE)
  set(dir ${CMAKE_BINARY_DIR}/${name})
  string(REPLACE ";" "\\;" cache "${arg_CACHE}")
  add_test(NAME ${name}.build
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${dir}
            -DTOOLCHAIN=${toolchain} "-DCACHE=${cache}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(${name}.build PROPERTIES
    FIXTURES_SETUP ${name}_exe TIMEOUT 300)
  set(${name}_dir ${dir} PARENT_SCOPE)
  faultdemo_toolchain_emulator(${toolchain} emulator sysroot)
  set(${name}_emulator "${emulator}" PARENT_SCOPE)
  set(${name}_sysroot "${sysroot}" PARENT_SCOPE)
endfunction()
