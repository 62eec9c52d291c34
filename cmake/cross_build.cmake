# Cross-builds faultdemo inside the test build tree, so that the tests run on
# this machine can examine, emulate and debug the program built for another.
#
#   faultdemo_cross_build(NAME TOOLCHAIN)
#
# builds faultdemo with the toolchain file TOOLCHAIN in <build>/cross/NAME,
# with this build's type, its flags and its warnings-as-errors, whenever the
# tests are built. It defines the target NAME (build it before the tests that
# use the executable) and, in the caller's scope:
#   NAME_EXE       the cross-built faultdemo
#   NAME_EMULATOR  the toolchain's CMAKE_CROSSCOMPILING_EMULATOR, a list
#   NAME_SYSROOT   the toolchain's CMAKE_FIND_ROOT_PATH, where the target's
#                  libraries are
include(ExternalProject)

# A toolchain file only sets variables: read in a function, they stay there.
function(faultdemo_toolchain_settings toolchain emulator_var sysroot_var)
  include(${toolchain})
  set(${emulator_var} "${CMAKE_CROSSCOMPILING_EMULATOR}" PARENT_SCOPE)
  set(${sysroot_var} "${CMAKE_FIND_ROOT_PATH}" PARENT_SCOPE)
endfunction()

function(faultdemo_cross_build name toolchain)
  set(dir ${CMAKE_BINARY_DIR}/cross/${name})
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      --toolchain ${toolchain}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      "-DCMAKE_CXX_FLAGS_${config}=${CMAKE_CXX_FLAGS_${config}}"
      -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=${CMAKE_INTERPROCEDURAL_OPTIMIZATION}
      -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${dir}/faultdemo
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  faultdemo_toolchain_settings(${toolchain} emulator sysroot)
  set(${name}_EXE ${dir}/faultdemo PARENT_SCOPE)
  set(${name}_EMULATOR "${emulator}" PARENT_SCOPE)
  set(${name}_SYSROOT "${sysroot}" PARENT_SCOPE)
endfunction()
