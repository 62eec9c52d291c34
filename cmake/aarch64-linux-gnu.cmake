# Cross-builds faultdemo for 64-bit Arm Linux with Debian's aarch64-linux-gnu
# toolchain; what it builds runs here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(faultdemo_triple aarch64-linux-gnu)
set(faultdemo_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
