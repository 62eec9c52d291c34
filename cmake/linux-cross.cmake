# What the toolchain files of faultdemo's Linux cross-builds share, included
# by each once it has set:
#   faultdemo_triple       Debian's name of the cross toolchain
#   faultdemo_qemu         the qemu-user that runs its programs here
#   faultdemo_qemu_args    (optional) more arguments for it
# Debian's cross libraries live under /usr/TRIPLE; qemu-user finds the
# target's dynamic loader and C library there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${faultdemo_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${faultdemo_triple})
set(CMAKE_CROSSCOMPILING_EMULATOR ${faultdemo_qemu} -L /usr/${faultdemo_triple}
    ${faultdemo_qemu_args})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
