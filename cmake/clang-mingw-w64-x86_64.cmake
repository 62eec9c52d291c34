# Cross-builds faultdemo.exe for 64-bit Windows with clang++ and lld, against
# Debian's MinGW-w64 headers and libraries, with its symbols in a PDB,
# faultdemo.pdb, beside the executable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(faultdemo_triple x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${faultdemo_triple})
set(CMAKE_RC_COMPILER ${faultdemo_triple}-windres)

# clang does not find the C++ library of the MinGW-w64 GCC by itself: it
# takes GCC's headers and libraries (libstdc++, libgcc) from the newest GCC
# of the win32 thread model, the one that x86_64-w64-mingw32-g++ is.
file(GLOB faultdemo_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${faultdemo_triple}/*-win32)
if(NOT faultdemo_gcc_dirs)
  message(FATAL_ERROR "no /usr/lib/gcc/${faultdemo_triple}/*-win32: the clang build takes "
                      "its C++ library from MinGW-w64 g++ (package g++-mingw-w64-x86-64)")
endif()
list(SORT faultdemo_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET faultdemo_gcc_dirs 0 faultdemo_gcc_dir)
# Besides the CodeView for the PDB, DWARF 4 in the executable, the newest that
# winedbg reads, for gdb and MinGW's addr2line, which read no PDB.
set(CMAKE_CXX_FLAGS_INIT
    "-gdwarf-4 -isystem ${faultdemo_gcc_dir}/include/c++ -isystem ${faultdemo_gcc_dir}/include/c++/${faultdemo_triple}")
# As with g++, libgcc and libstdc++ go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fuse-ld=lld -L${faultdemo_gcc_dir}")
# Asks faultdemo's build for CodeView symbols in a PDB, and to install it.
set(FAULTDEMO_PDB ON)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-find-root.cmake)
