# Installs the build into a scratch prefix and checks that it puts exactly the
# expected files there, the first of them an executable:
#   cmake -DBUILD=DIR -DPREFIX=DIR [-DEXPECTED=bin/a,bin/b] -P install_check.cmake
# EXPECTED is what a Linux build installs unless given: faultdemo, its
# manual page, its README, its license and its contract.
if(NOT DEFINED EXPECTED)
  set(EXPECTED bin/faultdemo share/doc/faultdemo/README.md
               share/doc/faultdemo/LICENSE
               share/faultdemo/contract.json share/man/man1/faultdemo.1.gz)
endif()
string(REPLACE "," ";" EXPECTED "${EXPECTED}")
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file IN LISTS EXPECTED)
  if(NOT EXISTS ${PREFIX}/${file} OR IS_DIRECTORY ${PREFIX}/${file})
    message(FATAL_ERROR "no ${PREFIX}/${file}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected_sorted ${EXPECTED})
list(SORT expected_sorted)
if(NOT installed STREQUAL expected_sorted)
  message(FATAL_ERROR "installed ${installed}, not ${EXPECTED}")
endif()
list(GET EXPECTED 0 program)
execute_process(COMMAND test -x ${PREFIX}/${program} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PREFIX}/${program} is not executable")
endif()
file(REMOVE_RECURSE ${PREFIX})
