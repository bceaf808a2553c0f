# Runs the preview table generator into OUT and compares its file with the committed copy.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${GENERATOR} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/preview_tables.cpp
                        ${COMMITTED}/preview_tables.cpp RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR
          "viewer/core/tables/preview_tables.cpp differs from the generator's output. The tables "
          "are fitted to charts printed through the engine with the driver data: when either "
          "changes, regenerate them (hvq9_preview_tables viewer/core/tables) and commit them in "
          "the same commit.")
endif()
