# Cross-builds faultdemo.exe for 64-bit Windows with Debian's MinGW-w64 g++.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gcc.cmake)
