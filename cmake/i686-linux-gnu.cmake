# Cross-builds faultdemo for 32-bit x86 Linux with Debian's i686-linux-gnu
# toolchain. What it builds runs natively on an x86-64 kernel, with the
# 32-bit C library of libc6-i386 (/lib/ld-linux.so.2); the tests run it so.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(faultdemo_triple i686-linux-gnu)
# Where no 32-bit kernel support is at hand, qemu-user runs it. The guest's
# loader would follow the host's ld.so.cache to /lib32 and mix two builds of
# the C library (it hangs at full load, printing nothing): the library path
# keeps it in the sysroot.
set(faultdemo_qemu qemu-i386)
set(faultdemo_qemu_args -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
