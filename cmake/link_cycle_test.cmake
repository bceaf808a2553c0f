# Configures the project with the link check's decoy on and checks that the configure stops,
# naming the circle with one link for each of its edges: -DSOURCE=<project>
# -DBINARY=<scratch folder>.
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
                        -DHVQ9_LINK_CYCLE_DECOY=ON
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${BINARY})
if(rc EQUAL 0)
  message(FATAL_ERROR "the configure with a back-link passed:\n${out}")
endif()
if(NOT out MATCHES "link in a circle"
   OR NOT out MATCHES "printformat -> driver: hvq9_znp links hvq9_drvcommon")
  message(FATAL_ERROR "the configure failed without naming the circle:\n${out}")
endif()
