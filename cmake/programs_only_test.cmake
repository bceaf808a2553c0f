# Configures a partial build with HVQ9_TESTS off and checks that its default target builds the
# folders' programs but not their tests or test plug-ins: -DSOURCE=<project>
# -DBINARY=<scratch folder>.
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DHVQ9_TESTS=OFF
                        "-DHVQ9_DIRS=platform/registry;platform/com"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring failed:\n${out}")
endif()
execute_process(COMMAND ninja -C ${BINARY} -t commands all RESULT_VARIABLE rc OUTPUT_VARIABLE all
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ninja -t commands failed: ${err}")
endif()
if(NOT all MATCHES "-o platform/registry/hvq9-registry ")
  message(FATAL_ERROR "the default target does not build hvq9-registry:\n${all}")
endif()
if(all MATCHES "platform_registry_tests|testmain|com_test_server")
  message(FATAL_ERROR "the default target builds tests:\n${all}")
endif()
file(REMOVE_RECURSE ${BINARY})
