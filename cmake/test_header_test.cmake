# Configures the project with each of the test-header check's decoys and checks that the
# configure stops, naming the product target and the includes that reach the test header:
# -DSOURCE=<project> -DBINARY=<scratch folder>.
foreach(decoy framework helper)
  file(REMOVE_RECURSE ${BINARY})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
                          -DHVQ9_TEST_HEADER_DECOY=${decoy}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE_RECURSE ${BINARY})
  if(rc EQUAL 0)
    message(FATAL_ERROR "the configure with the ${decoy} decoy passed:\n${out}")
  endif()
  if(decoy STREQUAL "framework")
    set(chain "cmake/decoy/framework_decoy.cpp -> framework_decoy.h -> <gtest/gtest.h>")
  else()
    set(chain "cmake/decoy/helper_decoy.cpp -> <band/page_runner_testing.h>")
  endif()
  string(FIND "${out}" "${chain}" at)
  if(NOT out MATCHES "product target hvq9_znp \\(printformat\\) includes a test header"
     OR at EQUAL -1)
    message(FATAL_ERROR "the ${decoy} decoy failed the configure without naming it:\n${out}")
  endif()
endforeach()
