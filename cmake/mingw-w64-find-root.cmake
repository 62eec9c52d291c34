# Libraries and headers of the MinGW-w64 target ${faultdemo_triple}, programs of the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${faultdemo_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
