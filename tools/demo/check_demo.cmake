# Runs hvq9-demo --small into a fresh folder and checks its exit status and every output file;
# the job it printed is read record by record with hvq9-check-printdata.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${DEMO} --small ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hvq9-demo exited with ${rc}")
endif()

foreach(f page.prn preview.png status.json print.log root/system/spool/drivers/x64/3)
  if(NOT EXISTS ${OUT}/${f})
    message(FATAL_ERROR "missing ${f}")
  endif()
endforeach()

file(SIZE ${OUT}/page.prn prn_size)
if(NOT out MATCHES "received all ${prn_size} bytes")
  message(FATAL_ERROR "page.prn (${prn_size} bytes) is not what the printer was said to receive")
endif()
execute_process(COMMAND ${CHECKER} ${OUT}/page.prn RESULT_VARIABLE rc OUTPUT_VARIABLE checked
                ERROR_VARIABLE checked)
message("${checked}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "page.prn is not consistent print data (hvq9-check-printdata exited with ${rc})")
endif()
# The small form prints on its own platen: the job's platen name record names it.
file(READ ${OUT}/page.prn head LIMIT 4096 HEX)
string(HEX "demo small" platen)
if(NOT head MATCHES "${platen}")
  message(FATAL_ERROR "page.prn does not name the platen \"demo small\"")
endif()
file(READ ${OUT}/preview.png sig LIMIT 8 HEX)
if(NOT sig STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "preview.png is not a PNG: ${sig}")
endif()
# The print log holds what hvq9-print said on both outputs: the line naming what it printed.
file(READ ${OUT}/print.log log)
if(NOT log MATCHES "printed \"[^\n]*sample.png\" on \"")
  message(FATAL_ERROR "print.log does not say what was printed:\n${log}")
endif()
file(READ ${OUT}/status.json status)
string(JSON machine ERROR_VARIABLE bad GET "${status}" machine_type)
if(bad OR NOT machine EQUAL 1)
  message(FATAL_ERROR "status.json is not the printer's status: ${status}")
endif()

# The printer comes from the driver package: its model file names the settings plug-in, which is
# there, so the printer's preferences open.
set(drivers ${OUT}/root/system/spool/drivers/x64/3)
file(READ "${drivers}/Orvanta HVQ-9.model" model)
if(NOT model MATCHES "\nui-plugin HVQ9Ui.so\n" OR NOT EXISTS ${drivers}/HVQ9Ui.so
   OR NOT EXISTS ${drivers}/HVQ9AdUi.so)
  message(FATAL_ERROR "the demo's driver is not the package's:\n${model}")
endif()
