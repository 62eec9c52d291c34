# What `cmake --install` puts where beside bin/faultdemo, and the packages
# CPack makes of it:
#   Linux:    cpack -G DEB  ->  faultdemo_<version>_<arch>.deb
#   Windows:  cpack -G ZIP  ->  faultdemo-<version>-win64.zip

set(CPACK_PACKAGE_NAME faultdemo)
set(CPACK_PACKAGE_VENDOR "faultdemo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "multi-threaded process that faults on a fixed schedule")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The zip holds what `cmake --install` puts in bin/ (the executable, and
  # its PDB where the toolchain writes one), with the README and the license
  # beside bin/.
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  endif()
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# man and Debian want pages and large documents gzipped at the highest level,
# with no name or time stamp in the header, so that every build makes the
# same bytes. They are compressed when installed or packaged, and gzip is
# looked for only then: building faultdemo needs no gzip.
#   faultdemo_install_gzipped(SOURCE NAME DESTINATION dir [COMPONENT name
#                             [EXCLUDE_FROM_ALL]])
# installs SOURCE compressed, as NAME.gz.
function(faultdemo_install_gzipped source name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "EXCLUDE_FROM_ALL" "DESTINATION;COMPONENT" "")
  set(where "")
  if(arg_COMPONENT)
    list(APPEND where COMPONENT ${arg_COMPONENT})
  endif()
  if(arg_EXCLUDE_FROM_ALL)
    list(APPEND where EXCLUDE_FROM_ALL)
  endif()
  # Compressed where it is installed: installs and packages made at the
  # same time share no file.
  install(CODE "
    find_program(FAULTDEMO_GZIP gzip REQUIRED)
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}\")
    message(STATUS \"Installing: \${dir}/${name}.gz\")
    file(MAKE_DIRECTORY \${dir})
    file(COPY_FILE [[${source}]] \${dir}/${name})
    execute_process(COMMAND \${FAULTDEMO_GZIP} -9nf \${dir}/${name}
                    COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${dir}/${name}.gz)" ${where})
endfunction()
faultdemo_install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/src/faultdemo.1 faultdemo.1
                          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT readme)
# The license, in the install and in the package, beside the copyright file
# that names it.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What only the Debian package carries: its copyright file, its changelog,
# its lintian override, and the README compressed as Debian wants documents
# over 4 kB. `cmake --install` leaves them out.
install(FILES cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
foreach(document cmake/debian/changelog README.md)
  get_filename_component(name ${document} NAME)
  faultdemo_install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/${document} ${name}
                            DESTINATION ${CMAKE_INSTALL_DOCDIR}
                            COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()
install(FILES cmake/debian/lintian-overrides
        DESTINATION share/lintian/overrides RENAME faultdemo
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package of the program and the Debian files together; the plain
# README is for `cmake --install` alone.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(FAULTDEMO_PACKAGE_CONTACT
  "faultdemo developers <faultdemo@users.noreply.example>"
  CACHE STRING "Maintainer of the Debian package: name <address>")
set(CPACK_PACKAGE_CONTACT ${FAULTDEMO_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
  "faultdemo is a fixture for crash reporters, debuggers and core-dump
pipelines. Its Main Thread prints a heartbeat once a second; after one
second Thread 1 announces an access violation and commits it, a write to
address 0 that nothing in the process handles. Started with any argument,
Thread 2 does the same one second later. The binary keeps its symbols, so
that watchers name its frames.")
include(CPack)
