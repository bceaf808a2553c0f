# The include check of a folder's units: the folder as it is passes, and a copy with one include
# back up (the sheet including the application above it) stops with the circle named:
# -DSOURCE=<project> -DBINARY=<scratch folder>.
set(check ${CMAKE_CURRENT_LIST_DIR}/include_layers.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -DDIR=${SOURCE}/maintenance -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the units of maintenance include in a circle:\n${out}")
endif()
file(REMOVE_RECURSE ${BINARY})
file(GLOB sources ${SOURCE}/maintenance/*.h ${SOURCE}/maintenance/*.cpp)
file(COPY ${sources} DESTINATION ${BINARY}/maintenance)
file(APPEND ${BINARY}/maintenance/maintenance_sheet.cpp "#include \"app.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DDIR=${BINARY}/maintenance -P ${check}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${BINARY})
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed the sheet including the application")
endif()
if(NOT out MATCHES "include in a circle"
   OR NOT out MATCHES "maintenance_sheet -> app: maintenance_sheet.cpp includes app.h"
   OR NOT out MATCHES "app -> maintenance_sheet: app.cpp includes maintenance_sheet.h")
  message(FATAL_ERROR "the check failed without naming the circle:\n${out}")
endif()
