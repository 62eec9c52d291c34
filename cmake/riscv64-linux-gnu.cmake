# Cross-builds faultdemo for 64-bit RISC-V Linux (RV64GC) with Debian's
# riscv64-linux-gnu toolchain; what it builds runs here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(faultdemo_triple riscv64-linux-gnu)
set(faultdemo_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
