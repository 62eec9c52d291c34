# Cross-builds faultdemo for 32-bit Arm Linux (ARMv7, hard float) with
# Debian's arm-linux-gnueabihf toolchain; what it builds runs here under
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(faultdemo_triple arm-linux-gnueabihf)
set(faultdemo_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
