# Finds Breakpad where cmake/breakpad.sh puts it (.ci/run does, once per run,
# into build/breakpad of the source tree):
#
#   include(breakpad)
#
# sets FAULTDEMO_BREAKPAD_TOOLS, the folder of the prebuilt minidump_stackwalk,
# minidump_dump and dump_syms; BREAKPAD_CLIENT_LIBRARY, Breakpad's Linux
# client library; and BREAKPAD_INCLUDE_DIRS, what its headers include. Each
# is empty or NOTFOUND where it is not there; BREAKPAD_MISSING then says how
# to make it.
set(FAULTDEMO_BREAKPAD_DIR ${PROJECT_SOURCE_DIR}/build/breakpad CACHE PATH
    "Where cmake/breakpad.sh put Breakpad (the npm package minidump and the client library)")
set(breakpad_package ${FAULTDEMO_BREAKPAD_DIR}/node_modules/minidump)
set(FAULTDEMO_BREAKPAD_TOOLS ${breakpad_package}/bin/linux-x64)
set(BREAKPAD_MISSING
    "npm package minidump 0.26.0 and its client library: sh cmake/breakpad.sh ${FAULTDEMO_BREAKPAD_DIR}")
find_library(BREAKPAD_CLIENT_LIBRARY breakpad_client
  PATHS ${FAULTDEMO_BREAKPAD_DIR}/client/src/client/linux NO_DEFAULT_PATH)
find_path(BREAKPAD_INCLUDE_DIR client/linux/handler/exception_handler.h
  PATHS ${breakpad_package}/deps/breakpad/src NO_DEFAULT_PATH)
# Breakpad's Linux headers take the Linux syscall header from beside it.
find_path(BREAKPAD_LSS_DIR third_party/lss/linux_syscall_support.h
  PATHS ${breakpad_package}/deps NO_DEFAULT_PATH)
set(BREAKPAD_INCLUDE_DIRS "")
if(BREAKPAD_INCLUDE_DIR AND BREAKPAD_LSS_DIR)
  set(BREAKPAD_INCLUDE_DIRS ${BREAKPAD_INCLUDE_DIR} ${BREAKPAD_LSS_DIR})
endif()
