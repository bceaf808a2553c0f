# Makes the driver package folder OUT from a build: the generated driver folder with the model
# file, the plug-ins and every library of ours they need (found through their DT_NEEDED entries),
# each finding the others beside it ($ORIGIN), and the port monitor modules; then the manifest.
#   cmake -DDRIVER_DATA=... -DPACKAGER=... -DREADELF=... -DMODEL=... -DPLUGINS=a;b
#         -DLIBRARIES=x;y -DMONITOR=... -DMONITOR_UI=... -DSTAGE=dir -DOUT=dir -P make_package.cmake
cmake_minimum_required(VERSION 3.25)

foreach(v DRIVER_DATA PACKAGER READELF MODEL PLUGINS MONITOR MONITOR_UI STAGE OUT)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "make_package: ${v} is not given")
  endif()
endforeach()

file(REMOVE_RECURSE ${STAGE} ${OUT})
file(MAKE_DIRECTORY ${STAGE})

execute_process(COMMAND ${DRIVER_DATA} --model ${MODEL} ${STAGE} OUTPUT_QUIET
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_package: hvq9-driver-data failed (${rc})")
endif()

# The libraries an ELF file names as needed.
function(needed_of file out)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "make_package: cannot read ${file}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" lines "${text}")
  set(names "")
  foreach(l ${lines})
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" n "${l}")
    list(APPEND names ${n})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Our libraries by file name.
foreach(lib ${LIBRARIES})
  get_filename_component(name ${lib} NAME)
  set(ours_${name} ${lib})
endforeach()

set(queue ${PLUGINS})
set(taken "")
while(queue)
  list(POP_FRONT queue file)
  get_filename_component(name ${file} NAME)
  if(name IN_LIST taken)
    continue()
  endif()
  list(APPEND taken ${name})
  file(COPY_FILE ${file} ${STAGE}/${name})
  needed_of(${file} needed)
  foreach(n ${needed})
    if(DEFINED ours_${n})
      list(APPEND queue ${ours_${n}})
    endif()
  endforeach()
  # The driver folder lies under the root, not the prefix: the copies find each other there.
  execute_process(COMMAND ${READELF} -d ${STAGE}/${name} OUTPUT_VARIABLE text)
  if(text MATCHES "\\((RUNPATH|RPATH)\\)")
    file(RPATH_SET FILE ${STAGE}/${name} NEW_RPATH "$ORIGIN")
  endif()
endwhile()

execute_process(COMMAND ${PACKAGER} ${OUT} --driver-folder ${STAGE} --port-monitor ${MONITOR}
                        --port-ui ${MONITOR_UI}
                OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_package: hvq9-driver-package failed (${rc})")
endif()
file(REMOVE_RECURSE ${STAGE})
