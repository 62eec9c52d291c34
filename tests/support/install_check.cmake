# Installs the build into a scratch prefix and checks what lands where:
# faultdemo in bin/ as an executable, its manual page and its README.
#   cmake -DBUILD=DIR -DPREFIX=DIR -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
if(NOT EXISTS ${PREFIX}/bin/faultdemo OR IS_DIRECTORY ${PREFIX}/bin/faultdemo)
  message(FATAL_ERROR "no ${PREFIX}/bin/faultdemo")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected bin/faultdemo share/doc/faultdemo/README.md
             share/man/man1/faultdemo.1.gz)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed ${installed}, not ${expected}")
endif()
execute_process(COMMAND test -x ${PREFIX}/bin/faultdemo RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PREFIX}/bin/faultdemo is not executable")
endif()
file(REMOVE_RECURSE ${PREFIX})
