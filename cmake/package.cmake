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
  # its PDB where the toolchain writes one), with the README beside bin/.
  install(FILES README.md DESTINATION .)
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
# same bytes.
find_program(GZIP gzip REQUIRED)
function(faultdemo_gzip source output)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${GZIP} -9nf ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
endfunction()
set(faultdemo_man ${CMAKE_CURRENT_BINARY_DIR}/faultdemo.1.gz)
faultdemo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/src/faultdemo.1 ${faultdemo_man})
install(FILES ${faultdemo_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT readme)

# What only the Debian package carries: its copyright file, its changelog,
# its lintian override, and the README compressed as Debian wants documents
# over 4 kB. `cmake --install` leaves them out.
set(faultdemo_changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
faultdemo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog
               ${faultdemo_changelog})
set(faultdemo_readme ${CMAKE_CURRENT_BINARY_DIR}/debian/README.md.gz)
faultdemo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/README.md ${faultdemo_readme})
add_custom_target(faultdemo_docs ALL DEPENDS ${faultdemo_man}
  ${faultdemo_changelog} ${faultdemo_readme})
install(FILES cmake/debian/copyright ${faultdemo_changelog} ${faultdemo_readme}
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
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
