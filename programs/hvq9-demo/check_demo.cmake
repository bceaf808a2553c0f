# Runs hvq9-demo and hvq9-demo --small into fresh folders and checks their exit status and every
# output file; the jobs they printed are read record by record with hvq9-check-printdata and
# opened with the viewer's reader (hvq9-demo-open).
file(REMOVE_RECURSE ${OUT})
foreach(run normal small)
  set(dir ${OUT}/${run})
  set(flags)
  if(run STREQUAL "small")
    set(flags --small)
  endif()
  execute_process(COMMAND ${DEMO} ${flags} ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "hvq9-demo ${flags} exited with ${rc}")
  endif()

  foreach(f page.prn preview.png status.json print.log root/system/spool/drivers/x64/3)
    if(NOT EXISTS ${dir}/${f})
      message(FATAL_ERROR "hvq9-demo ${flags}: missing ${f}")
    endif()
  endforeach()

  # Every folder of the root, whichever program made it, is the user's alone.
  execute_process(COMMAND find ${dir}/root -type d -perm /077 OUTPUT_VARIABLE open_folders)
  if(NOT open_folders STREQUAL "")
    message(FATAL_ERROR "hvq9-demo ${flags}: folders of the root others may enter:\n${open_folders}")
  endif()

  file(SIZE ${dir}/page.prn prn_size)
  if(NOT out MATCHES "received all ${prn_size} bytes")
    message(FATAL_ERROR "page.prn (${prn_size} bytes) is not what the printer was said to receive")
  endif()
  # The checker reads it record by record; the viewer's reader opens it.
  foreach(reader ${CHECKER} ${OPEN})
    execute_process(COMMAND ${reader} ${dir}/page.prn RESULT_VARIABLE rc OUTPUT_VARIABLE said
                    ERROR_VARIABLE said)
    message("${said}")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${reader} refuses the job of hvq9-demo ${flags} (exit ${rc})")
    endif()
  endforeach()
  set(opened "${said}")
  # Both print on a platen of the model: the job's platen name record names "7 x 8".
  file(READ ${dir}/page.prn head LIMIT 4096 HEX)
  string(HEX "7 x 8" platen)
  if(NOT head MATCHES "${platen}")
    message(FATAL_ERROR "page.prn of hvq9-demo ${flags} does not name the platen \"7 x 8\"")
  endif()
  file(READ ${dir}/preview.png sig LIMIT 8 HEX)
  if(NOT sig STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "preview.png is not a PNG: ${sig}")
  endif()
  # The print log holds what hvq9-print said on both outputs: the line naming what it printed.
  file(READ ${dir}/print.log log)
  if(NOT log MATCHES "printed \"[^\n]*sample[_a-z]*.png\" on \"")
    message(FATAL_ERROR "print.log of hvq9-demo ${flags} does not say what was printed:\n${log}")
  endif()
  file(READ ${dir}/status.json status)
  string(JSON machine ERROR_VARIABLE bad GET "${status}" machine_type)
  if(bad OR NOT machine EQUAL 1)
    message(FATAL_ERROR "status.json is not the printer's status: ${status}")
  endif()
  if(run STREQUAL "small" AND NOT opened MATCHES "1200 x 600 dpi")
    message(FATAL_ERROR "hvq9-demo --small did not print at 1200 x 600 dpi")
  endif()
endforeach()

# The printer comes from the driver package: its model file names the settings plug-in, which is
# there, so the printer's preferences open.
set(drivers ${OUT}/small/root/system/spool/drivers/x64/3)
file(READ "${drivers}/Orvanta HVQ-9.model" model)
if(NOT model MATCHES "\nui-plugin HVQ9Ui.so\n" OR NOT EXISTS ${drivers}/HVQ9Ui.so
   OR NOT EXISTS ${drivers}/HVQ9AdUi.so)
  message(FATAL_ERROR "the demo's driver is not the package's:\n${model}")
endif()
