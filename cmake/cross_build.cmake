# faultdemo cross-built for another system inside the test build tree, by a
# test that the tests of that executable require as a fixture.
#
#   include(cross_build)
#   faultdemo_cross_build(NAME TOOLCHAIN)
#
# adds the test NAME.build, which configures afresh (a toolchain file's flags
# are read only when a build tree is first configured) and builds faultdemo in
# ${CMAKE_BINARY_DIR}/NAME with the toolchain file, RelWithDebInfo and
# warnings as errors, and no tests of its own, but with the contract and the
# build's facts (contract.json) beside the binary. It sets NAME_dir to that
# folder in the caller's scope and names the fixture NAME_exe. It also gives
# what the toolchain file says of the build (faultdemo_toolchain_facts).
#
#   faultdemo_sanitizer_build(NAME SANITIZER FIXTURE)
#
# does the same for a native build with the test build's compiler and
# FAULTDEMO_SANITIZE set to SANITIZER, its test setting up FIXTURE.
#
# Run as a script (cmake -DSOURCE=... -DBINARY=... and -DTOOLCHAIN=..., or
# -DCOMPILER=... -DSANITIZE=..., -P cross_build.cmake), it is that test.

if(CMAKE_SCRIPT_MODE_FILE)
  if(TOOLCHAIN)
    set(how --toolchain ${TOOLCHAIN})
  else()
    set(how -DCMAKE_CXX_COMPILER=${COMPILER} -DFAULTDEMO_SANITIZE=${SANITIZE})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} --fresh -S ${SOURCE} -B ${BINARY} -G Ninja
            ${how} -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=OFF
            -DFAULTDEMO_CONTRACT_FACTS=ON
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

# What a toolchain file says of the builds it makes, each as PREFIX_WHAT in
# the caller's scope: PREFIX_processor (CMAKE_SYSTEM_PROCESSOR), PREFIX_triple
# (the target triple its tools are named by), PREFIX_pdb (whether the build
# writes faultdemo.pdb), and, for a target that runs here
# only under an emulator, PREFIX_emulator (CMAKE_CROSSCOMPILING_EMULATOR, a
# list: program, then its arguments) and PREFIX_sysroot (its
# CMAKE_FIND_ROOT_PATH, where the target's libraries are). A toolchain file
# only sets variables: read in a function, they stay there.
function(faultdemo_toolchain_facts toolchain prefix)
  include(${toolchain})
  set(${prefix}_processor "${CMAKE_SYSTEM_PROCESSOR}" PARENT_SCOPE)
  set(${prefix}_triple "${faultdemo_triple}" PARENT_SCOPE)
  if(FAULTDEMO_PDB)
    set(${prefix}_pdb true PARENT_SCOPE)
  else()
    set(${prefix}_pdb false PARENT_SCOPE)
  endif()
  set(${prefix}_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}" PARENT_SCOPE)
  set(${prefix}_sysroot "${CMAKE_FIND_ROOT_PATH}" PARENT_SCOPE)
endfunction()

# The test TEST that runs this file as a script with these -D arguments,
# making DIR, and sets up the fixture FIXTURE:
#   faultdemo_build_test(TEST DIR FIXTURE -DSOURCE=... ...)
function(faultdemo_build_test test dir fixture)
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -DBINARY=${dir} ${ARGN}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(${test} PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 300)
endfunction()

function(faultdemo_cross_build name toolchain)
  set(dir ${CMAKE_BINARY_DIR}/${name})
  faultdemo_build_test(${name}.build ${dir} ${name}_exe
    -DSOURCE=${PROJECT_SOURCE_DIR} -DTOOLCHAIN=${toolchain})
  set(${name}_dir ${dir} PARENT_SCOPE)
  faultdemo_toolchain_facts(${toolchain} facts)
  foreach(fact processor triple pdb emulator sysroot)
    set(${name}_${fact} "${facts_${fact}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(faultdemo_sanitizer_build name sanitizer fixture)
  set(dir ${CMAKE_BINARY_DIR}/${name})
  faultdemo_build_test(${name}.build ${dir} ${fixture}
    -DSOURCE=${PROJECT_SOURCE_DIR} -DCOMPILER=${CMAKE_CXX_COMPILER}
    -DSANITIZE=${sanitizer})
  set(${name}_dir ${dir} PARENT_SCOPE)
endfunction()
