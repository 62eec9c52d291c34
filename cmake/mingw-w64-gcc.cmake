# What the MinGW-w64 g++ toolchain files share; they set CMAKE_SYSTEM_PROCESSOR
# (x86_64 or i686) and include this.
set(CMAKE_SYSTEM_NAME Windows)
set(faultdemo_triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_CXX_COMPILER ${faultdemo_triple}-g++)
set(CMAKE_RC_COMPILER ${faultdemo_triple}-windres)

# libgcc, libstdc++ and winpthreads go into the executable, so that it runs
# on a Windows with nothing but its own system DLLs. --pdb= gives the
# executable a CodeView (RSDS) record in its debug directory, a GUID and age
# by which symbol stores and crash reporters match it; ld writes the PDB it
# names beside the executable, and the DWARF stays in the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--pdb=")

# winedbg, Wine's crash debugger, reads DWARF up to version 4 only: with GCC
# 12's default, version 5, its crash report names none of our functions.
set(CMAKE_CXX_FLAGS_INIT "-gdwarf-4")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-find-root.cmake)
