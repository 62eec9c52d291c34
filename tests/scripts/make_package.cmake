# Makes one package of a build directory into a fresh folder:
#   cmake -DBUILD=DIR -DGENERATOR=DEB|ZIP -DOUT=DIR -P make_package.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(
  COMMAND ${CMAKE_CPACK_COMMAND} -G ${GENERATOR} -B ${OUT}
          --config ${BUILD}/CPackConfig.cmake
  WORKING_DIRECTORY ${BUILD}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G ${GENERATOR} failed: ${result}")
endif()
