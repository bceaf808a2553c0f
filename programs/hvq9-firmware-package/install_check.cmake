# The package writer as a user of the install gets it: this folder's install rules alone run into
# a fresh prefix, then the installed program makes a package the way the README's line does.
# -DINSTALL_SCRIPT=<the folder's cmake_install.cmake> -DWORK=<a scratch folder>
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -DCMAKE_INSTALL_PREFIX=${WORK}/prefix
                        -P ${INSTALL_SCRIPT}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed (${result}): ${out}")
endif()
set(program ${WORK}/prefix/bin/hvq9-firmware-package)
if(NOT EXISTS ${program})
  message(FATAL_ERROR "not installed: ${program}")
endif()
execute_process(COMMAND ${program} --versions 1.02.0003 ${WORK}/update.zfu
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/update.zfu)
  message(FATAL_ERROR "the installed program made no package (${result}): ${out}")
endif()
file(SIZE ${WORK}/update.zfu size)
if(size EQUAL 0)
  message(FATAL_ERROR "the installed program wrote an empty package")
endif()
