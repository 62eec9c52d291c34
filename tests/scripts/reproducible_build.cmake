# Builds faultdemo from two copies of its source, in two folders of different
# names and lengths, with this build's compiler and flags, and checks that the
# two executables are the same bytes and name neither folder.
#
#   cmake -DSOURCE=... -DOUT=... -DCACHE=-DVAR=VALUE;... -P reproducible_build.cmake

set(trees ${OUT}/tree-q7 ${OUT}/another-tree-q7x)
file(REMOVE_RECURSE ${OUT})
set(built "")
foreach(tree IN LISTS trees)
  file(COPY ${SOURCE}/CMakeLists.txt ${SOURCE}/README.md ${SOURCE}/LICENSE
            ${SOURCE}/src ${SOURCE}/cmake
       DESTINATION ${tree})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build -G Ninja
            -DBUILD_TESTING=OFF ${CACHE}
    OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring ${tree} failed: ${result}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree}/build --target faultdemo
                  OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building ${tree} failed: ${result}")
  endif()
  list(APPEND built ${tree}/build/faultdemo)
endforeach()

list(GET built 0 first)
list(GET built 1 second)
file(SHA256 ${first} first_sum)
file(SHA256 ${second} second_sum)
if(NOT first_sum STREQUAL second_sum)
  message(FATAL_ERROR "${first} and ${second} differ")
endif()

# Neither folder's name, nor the scratch folder they are in, is in the binary.
file(READ ${first} bytes HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
foreach(path IN LISTS trees OUT)
  get_filename_component(name ${path} NAME)
  foreach(text IN ITEMS ${name} ${path})
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
    string(FIND "${bytes}" "${hex}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${first} names the folder it was built in: ${text}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${OUT})
