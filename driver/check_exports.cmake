# cmake -DNM=nm -DCHECKS="file=Export1,Export2|file=Export" [-DPROGRAMS="program|..."]
#       -P check_exports.cmake
# Each shared object exports exactly the functions named for it (nm's defined dynamic T and W
# symbols); the first object that exports more or less fails the run with what it exports. A
# program exports none of its functions (no T symbol; the linker still exports the inline copies
# a shared library refers to).
string(REPLACE "|" ";" CHECKS "${CHECKS}")
foreach(check ${CHECKS})
  string(REPLACE "=" ";" parts "${check}")
  list(GET parts 0 file)
  list(GET parts 1 expected)
  string(REPLACE "," ";" expected "${expected}")
  list(SORT expected)
  execute_process(COMMAND ${NM} -D --defined-only ${file} OUTPUT_VARIABLE out
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm ${file}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  set(found "")
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-fA-F]+ [TtWw] (.+)$")
      list(APPEND found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(SORT found)
  if(NOT found STREQUAL expected)
    list(LENGTH found n)
    message(FATAL_ERROR "${file} exports ${n} functions, expected ${expected}: ${found}")
  endif()
  message(STATUS "${file}: ${found}")
endforeach()

string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${NM} -D --defined-only ${program} OUTPUT_VARIABLE out
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm ${program}: ${err}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ T [^\n]+" strong "${out}")
  list(LENGTH strong n)
  if(n GREATER 0)
    list(SUBLIST strong 0 5 some)
    message(FATAL_ERROR "${program} exports ${n} functions, such as ${some}")
  endif()
  message(STATUS "${program}: no function exported")
endforeach()
