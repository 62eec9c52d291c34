# Cross-builds faultdemo.exe (PE32) for 32-bit Windows with Debian's
# MinGW-w64 g++.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gcc.cmake)
