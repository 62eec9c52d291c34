# Runs one page of docs/ as a cram test: every "    $ command" line is run
# in one shell, in a scratch directory, and its output must be the indented
# lines below it ("(glob)" and "(re)" lines match patterns).
#   cmake -DCRAM=cram3 -DPAGE=docs/x.md -DWORK=dir -P docs_check.cmake
# The page is copied to WORK first, so that cram's .err file stays out of
# the source tree. A page whose tools are missing exits 80: skipped.
get_filename_component(name ${PAGE} NAME)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
configure_file(${PAGE} ${WORK}/${name} COPYONLY)
execute_process(COMMAND ${CRAM} --indent=4 ${WORK}/${name}
                RESULT_VARIABLE result)
if(result EQUAL 80)
  message("SKIPPED: ${name} needs a tool this machine lacks")
  return()
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name}: its transcripts do not match this build (${result})")
endif()
