# Build helpers shared by every folder: warnings, sanitizers, tests, export maps, folder filter.

if(HVQ9_SANITIZE)
  string(REPLACE ";" "," _hvq9_san "${HVQ9_SANITIZE}")
  add_compile_options(-fsanitize=${_hvq9_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_hvq9_san})
  if("undefined" IN_LIST HVQ9_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Everything links with mold where it is installed, one thread per link since the build runs many
# links at once: on two cores it links the sanitised programs in three quarters of lld's processor
# time and the shared libraries in under two thirds of the default linker's, with the same
# exports from the same version scripts. Without mold, programs link with lld where that is
# installed (under half the default linker's time), and shared libraries and modules with the
# default linker.
# mold makes the global symbols of a program that it does not export local: a program whose
# global symbols a test reads with nm (property HVQ9_GLOBAL_SYMBOLS, hvq9_keep_global_symbols)
# links with lld, which keeps them.
find_program(HVQ9_MOLD ld.mold)
find_program(HVQ9_LLD ld.lld)
option(HVQ9_USE_MOLD "Link with mold when it is installed" ON)
option(HVQ9_USE_LLD "Link programs with lld when it is installed and mold is not used" ON)
if(HVQ9_USE_MOLD AND HVQ9_MOLD)
  if(HVQ9_LLD)
    add_link_options("-fuse-ld=$<IF:$<BOOL:$<TARGET_PROPERTY:HVQ9_GLOBAL_SYMBOLS>>,lld,mold>"
                     -Wl,--threads=1)
  else()
    add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:HVQ9_GLOBAL_SYMBOLS>>>:-fuse-ld=mold;-Wl,--threads=1>")
  endif()
elseif(HVQ9_USE_LLD AND HVQ9_LLD)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fuse-ld=lld>")
endif()

# hvq9_keep_global_symbols(target): the program keeps its global symbols global, for a test that
# reads them with nm.
function(hvq9_keep_global_symbols target)
  set_property(TARGET ${target} PROPERTY HVQ9_GLOBAL_SYMBOLS ON)
endfunction()

# Test programs' own sources may compile with other options than the code they test (the dev
# presets give -O0: a test's time goes to compiling its many small cases, not to running them, and
# the libraries under test keep their optimisation).
set(HVQ9_TEST_OPTIONS "" CACHE STRING "Extra compile options for the sources of test programs, e.g. -O0")

# The folders whose code the tests run hot (the image kernels, the print-data writer and reader,
# the generators of tables) call hvq9_hot() first, which gives every target after it
# HVQ9_HOT_OPTIONS. A CI run compiles all other code at -Og, as fast to compile as -O0 with the
# warnings that need flow analysis kept, since its tests wait on files, sockets and windows; the
# hot folders keep -O1. Test sources still take HVQ9_TEST_OPTIONS, which come later and win.
set(HVQ9_HOT_OPTIONS "" CACHE STRING "Extra compile options for the folders that call hvq9_hot(), e.g. -O1")
function(hvq9_hot)
  add_compile_options(${HVQ9_HOT_OPTIONS})
endfunction()

# Test programs' own sources leave out the pointer checks of the undefined-behaviour sanitizer
# (null, alignment, vptr, pointer-overflow): they are a quarter of a test source's compile time,
# and in a test a bad pointer crashes or is reported by AddressSanitizer all the same. The code
# under test keeps every check.
set(_hvq9_test_sanitize "")
if("undefined" IN_LIST HVQ9_SANITIZE)
  set(_hvq9_test_sanitize -fno-sanitize=null,alignment,vptr,pointer-overflow)
endif()
# They make every AddressSanitizer check a call instead of inline code: the same checks, a tenth
# less compile time, and test code is never what a test spends its time in.
if("address" IN_LIST HVQ9_SANITIZE)
  list(APPEND _hvq9_test_sanitize --param=asan-instrumentation-with-call-threshold=0)
endif()

# Window tests run their program under an Xvfb server of its own.
set(HVQ9_XVFB_RUN ${PROJECT_SOURCE_DIR}/cmake/run_under_xvfb.sh)

set(HVQ9_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(HVQ9_WERROR)
  list(APPEND HVQ9_WARNINGS -Werror)
endif()

# Warning flags for one of our own targets (never for system or generated code).
function(hvq9_warnings target)
  target_compile_options(${target} PRIVATE ${HVQ9_WARNINGS})
endfunction()

# The test framework's header, precompiled once and reused by every test program whose sources
# compile with HVQ9_TEST_OPTIONS (the holder compiles as they do, as a program: the compiler
# refuses a header precompiled with other options). Parsing it is more than two seconds of every
# test unit; reading the 90 MB image is a fraction of that. Only the framework goes in: a larger
# image (the mocking and JSON headers too) cost more to read than it saved.
option(HVQ9_PCH "Precompile the test framework's header for the test programs" ON)

function(hvq9_precompile target)
  if(NOT HVQ9_PCH)
    return()
  endif()
  if(NOT TARGET hvq9_pch_test)
    set(src ${CMAKE_BINARY_DIR}/hvq9_pch_test.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "// Holds the test programs' precompiled header.\n")
    add_library(hvq9_pch_test OBJECT ${src})
    hvq9_warnings(hvq9_pch_test)
    set_target_properties(hvq9_pch_test PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(hvq9_pch_test PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE}
                                                 ${HVQ9_TEST_OPTIONS} ${_hvq9_test_sanitize})
    target_link_libraries(hvq9_pch_test PRIVATE GTest::gtest)
    target_precompile_headers(hvq9_pch_test PRIVATE <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM hvq9_pch_test)
endfunction()

# The standard headers most of the product's units include (more than half of them each), and
# the window toolkit's, which the window tests include on top of the test framework. Reading the
# standard ones precompiled saves most of a second of every unit, the toolkit's about two seconds
# of a window test's unit; the window programs of the product include too few of the toolkit's
# headers for theirs to pay.
set(HVQ9_PCH_STD_HEADERS
    <algorithm> <array> <cstdint> <cstring> <filesystem> <functional> <iomanip> <memory>
    <optional> <span> <sstream> <stdexcept> <string> <string_view> <system_error>
    <unordered_map> <vector>)
set(HVQ9_PCH_WX_HEADERS <wx/wx.h>)
# A holder costs about four units' worth of saving: smaller groups keep parsing.
set(HVQ9_PCH_MIN_TARGETS 6)

# Everything a target's own compile options and definitions, and those its linked targets pass on,
# could change in a precompiled header: targets alike in these can read one copy. Empty when the
# target is not one of ours or not compiled.
function(_hvq9_pch_signature t out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${t} TYPE)
  if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$|^EXECUTABLE$")
    return()
  endif()
  get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(own ${t} PRECOMPILE_HEADERS)
  get_target_property(options ${t} COMPILE_OPTIONS)
  if(reuse OR own OR NOT options)
    return()
  endif()
  # Only our own targets, which carry the warnings: the compiler refuses a header precompiled
  # under other warnings.
  foreach(w ${HVQ9_WARNINGS})
    if(NOT w IN_LIST options)
      return()
    endif()
  endforeach()
  get_target_property(sources ${t} SOURCES)
  foreach(s ${sources})
    if(NOT s MATCHES "\\.(cpp|cc|cxx)$")
      if(s MATCHES "\\.(c|S|s)$")
        return()
      endif()
      continue()
    endif()
    get_source_file_property(so ${s} TARGET_DIRECTORY ${t} COMPILE_OPTIONS)
    get_source_file_property(sd ${s} TARGET_DIRECTORY ${t} COMPILE_DEFINITIONS)
    if(so OR sd)
      return()
    endif()
  endforeach()
  set(pic PIC)
  if(type STREQUAL "EXECUTABLE")
    set(pic PIE)
  endif()
  get_target_property(p ${t} POSITION_INDEPENDENT_CODE)
  if(NOT p)
    set(pic NONE)
  endif()
  # Macros of the implementation's name space (_FILE_OFFSET_BITS and the like) change what the
  # system headers declare; our own macros do not, so they are left out and do not split groups.
  set(defs "")
  get_target_property(d ${t} COMPILE_DEFINITIONS)
  if(d)
    list(APPEND defs ${d})
  endif()
  set(iface_options "")
  set(seen "")
  get_target_property(queue ${t} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue l)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
    if(NOT TARGET ${l} OR l IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${l})
    get_target_property(aliased ${l} ALIASED_TARGET)
    if(aliased)
      set(l ${aliased})
    endif()
    get_target_property(d ${l} INTERFACE_COMPILE_DEFINITIONS)
    if(d)
      list(APPEND defs ${d})
    endif()
    get_target_property(o ${l} INTERFACE_COMPILE_OPTIONS)
    if(o)
      list(APPEND iface_options ${o})
    endif()
    get_target_property(next ${l} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(system_defs "")
  foreach(d ${defs})
    if(d MATCHES "^_|^WX|^__WX")
      list(APPEND system_defs ${d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES system_defs)
  list(REMOVE_DUPLICATES iface_options)
  list(SORT system_defs)
  list(SORT iface_options)
  set(kind product)
  get_target_property(test ${t} HVQ9_TEST_TARGET)
  if(test)
    # A test program is given the test framework's header; benchmarks and fuzz harnesses,
    # which do not use it, keep parsing what they use.
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(NOT libs MATCHES "GTest::")
      return()
    endif()
    set(kind test)
  endif()
  set(wx OFF)
  if("__WXGTK__" IN_LIST system_defs AND kind STREQUAL "test")
    set(wx ON)
  endif()
  string(JOIN "|" sig ${kind} ${pic} ${wx} "${options}" "${system_defs}" "${iface_options}")
  set(${out} "${sig}" PARENT_SCOPE)
  set(${out}_kind ${kind} PARENT_SCOPE)
  set(${out}_pic ${pic} PARENT_SCOPE)
  set(${out}_wx ${wx} PARENT_SCOPE)
  set(${out}_options "${options}" PARENT_SCOPE)
  set(${out}_defs "${system_defs}" PARENT_SCOPE)
  set(${out}_iface_options "${iface_options}" PARENT_SCOPE)
endfunction()

# Run once every folder has been read: the targets not yet given a precompiled header are grouped
# by _hvq9_pch_signature, and each group of at least HVQ9_PCH_MIN_TARGETS reads the standard
# headers (a test program the test framework's header too, a window test the toolkit's) from
# one holder compiled as they are. The test programs that already reuse hvq9_pch_test are left as
# they are. Only with GCC, whose checks of a precompiled header's options are known here.
function(_hvq9_shared_pch)
  if(NOT HVQ9_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  _hvq9_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(groups "")
  foreach(t ${targets})
    _hvq9_pch_signature(${t} sig)
    if(NOT sig)
      continue()
    endif()
    string(MD5 id "${sig}")
    if(NOT id IN_LIST groups)
      list(APPEND groups ${id})
      set(kind_${id} ${sig_kind})
      set(pic_${id} ${sig_pic})
      set(wx_${id} ${sig_wx})
      set(options_${id} "${sig_options}")
      set(defs_${id} "${sig_defs}")
      set(iface_${id} "${sig_iface_options}")
      set(members_${id} "")
    endif()
    list(APPEND members_${id} ${t})
  endforeach()
  set(n 0)
  foreach(id ${groups})
    list(LENGTH members_${id} count)
    if(count LESS HVQ9_PCH_MIN_TARGETS)
      continue()
    endif()
    math(EXPR n "${n} + 1")
    set(holder hvq9_pch_${kind_${id}}_${n})
    set(src ${CMAKE_BINARY_DIR}/${holder}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "// Holds a group of targets' precompiled header.\n")
    # Built when a member is: a build that leaves the tests out leaves their holders out too.
    add_library(${holder} OBJECT EXCLUDE_FROM_ALL ${src})
    set_target_properties(${holder} PROPERTIES COMPILE_OPTIONS "${options_${id}}")
    if(pic_${id} STREQUAL "PIE")
      set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${holder} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    elseif(pic_${id} STREQUAL "NONE")
      set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    endif()
    target_compile_definitions(${holder} PRIVATE ${defs_${id}})
    target_compile_options(${holder} PRIVATE ${iface_${id}})
    set(headers ${HVQ9_PCH_STD_HEADERS})
    if(kind_${id} STREQUAL "test")
      target_link_libraries(${holder} PRIVATE GTest::gtest)
      list(PREPEND headers <gtest/gtest.h>)
    endif()
    if(wx_${id})
      # The toolkit's include folders only: a link would hold the holder back until the window
      # library is built.
      target_include_directories(
        ${holder} SYSTEM PRIVATE $<TARGET_PROPERTY:hvq9_ui_wx,INTERFACE_SYSTEM_INCLUDE_DIRECTORIES>)
      list(APPEND headers ${HVQ9_PCH_WX_HEADERS})
    endif()
    target_precompile_headers(${holder} PRIVATE ${headers})
    foreach(t ${members_${id}})
      target_precompile_headers(${t} REUSE_FROM ${holder})
    endforeach()
  endforeach()
endfunction()

# hvq9_library(name [STATIC|SHARED|OBJECT] SOURCES ... [LIBS ...] [INCLUDES ...]
#              [PRIVATE_INCLUDES ...])
# INCLUDES are the library's public header folders (an include/ folder), which every user gets;
# PRIVATE_INCLUDES are folders only its own sources read. A folder's own headers beside its
# sources are private by nature: its sources and tests reach them by a quoted include.
function(hvq9_library name)
  cmake_parse_arguments(A "STATIC;SHARED;OBJECT;INTERFACE" ""
                        "SOURCES;LIBS;INCLUDES;PRIVATE_INCLUDES" ${ARGN})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${A_INCLUDES})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  elseif(A_OBJECT)
    set(kind OBJECT)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  hvq9_warnings(${name})
  if(A_INCLUDES)
    target_include_directories(${name} PUBLIC ${A_INCLUDES})
  endif()
  if(A_PRIVATE_INCLUDES)
    target_include_directories(${name} PRIVATE ${A_PRIVATE_INCLUDES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  # Every shared object of ours carries the project's version record.
  if(A_SHARED)
    hvq9_module_version(${name})
  endif()
endfunction()

# The tests of one folder are built as one program (compiled together, linked once); each test
# keeps its own ctest entry, which runs only the tests of its own sources (see
# testing/main/test_main.cpp). Off: one program per test.
option(HVQ9_TEST_PROGRAMS_PER_FOLDER "Build the tests of one folder as one program" ON)

# Libraries that stand in for others and define the same functions: a test linking one of them
# never shares a program with tests that link another or the real one.
set(HVQ9_STAND_IN_LIBS hvq9_tooldouble hvbidi_tool hvbidi_maintenance hvbidi_firmup)

function(_hvq9_test_main)
  if(NOT TARGET hvq9_testmain)
    add_library(hvq9_testmain STATIC ${PROJECT_SOURCE_DIR}/testing/main/test_main.cpp)
    hvq9_warnings(hvq9_testmain)
    target_link_libraries(hvq9_testmain PUBLIC GTest::gtest)
    set_property(TARGET hvq9_testmain PROPERTY HVQ9_TEST_TARGET ON)
  endif()
endfunction()

# The longest test runs, with their seconds on two cores. ctest starts the tests of highest COST
# first, and a fresh build has no timings of its own: without these it starts them in the order
# they are defined, and the longest, defined late, ran on alone at the end of the run while the
# other core had nothing left to do.
set(HVQ9_TEST_COSTS
    maintenance.wx.layout=106 tools.install=85 drvinst.cli_tampered=60 programs.conventions=50
    platform.spooler=45 viewer.dlg.wx=44 viewer.dlg.wx.layout=37 driver.ui.settings.wx_layout=27
    programs.hvq9-print=25 maintenance.wx.kinds=23 driver.adui.wx_layout=22
    driver.ui.page.wx=22 maintenance.builtin_jobs=20)

# Gives a test its COST from HVQ9_TEST_COSTS when it is listed there.
function(_hvq9_test_cost name)
  foreach(entry ${HVQ9_TEST_COSTS})
    if(entry MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL name)
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_2})
    endif()
  endforeach()
endfunction()

# hvq9_test(dotted.name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [OPTIMIZED] [ALONE])
# A test registered with ctest under its dotted name. Its target (dotted name with underscores and
# _test) takes what the folder's CMakeLists gives it (definitions, include folders, libraries,
# dependencies, generated sources). It is the test's own program when the test is ALONE,
# OPTIMIZED (its loops are heavy, so its sources compile like the libraries, without
# HVQ9_TEST_OPTIONS), labelled tsan (the ThreadSanitizer stage builds only those) or defined in
# the top folder; otherwise the target only collects, and the folder's program is built from it.
function(hvq9_test name)
  cmake_parse_arguments(A "OPTIMIZED;ALONE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  string(REPLACE "." "_" exe "${name}_test")
  _hvq9_test_main()
  set(libs ${A_LIBS} GTest::gmock GTest::gtest Threads::Threads nlohmann_json::nlohmann_json)
  if(A_ALONE OR A_OPTIMIZED OR "tsan" IN_LIST A_LABELS OR NOT HVQ9_TEST_PROGRAMS_PER_FOLDER
     OR CMAKE_CURRENT_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
    add_executable(${exe} ${A_SOURCES})
    hvq9_warnings(${exe})
    if(NOT A_OPTIMIZED)
      target_compile_options(${exe} PRIVATE ${HVQ9_TEST_OPTIONS} ${_hvq9_test_sanitize})
      hvq9_precompile(${exe})
    endif()
    target_link_libraries(${exe} PRIVATE ${libs} hvq9_testmain)
    set_property(TARGET ${exe} PROPERTY HVQ9_TEST_TARGET ON)
    add_test(NAME ${name} COMMAND ${exe})
  else()
    add_library(${exe} OBJECT EXCLUDE_FROM_ALL ${A_SOURCES})
    set_property(TARGET ${exe} PROPERTY HVQ9_TEST_TARGET ON)
    target_link_libraries(${exe} PRIVATE ${libs})
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(program "${dir}_tests")
    foreach(l ${A_LIBS})
      if(l IN_LIST HVQ9_STAND_IN_LIBS)
        string(APPEND program "_with_${l}")
      endif()
    endforeach()
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" program "${program}")
    get_property(programs DIRECTORY PROPERTY HVQ9_TEST_PROGRAMS)
    if(NOT programs)
      cmake_language(DEFER CALL _hvq9_test_programs)
    endif()
    if(NOT program IN_LIST programs)
      set_property(DIRECTORY APPEND PROPERTY HVQ9_TEST_PROGRAMS ${program})
    endif()
    set_property(DIRECTORY APPEND PROPERTY HVQ9_TESTS_OF_${program} ${exe})
    set(args "")
    foreach(s ${A_SOURCES})
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
                 OUTPUT_VARIABLE abs)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
      list(APPEND args --hvq9-source=${rel})
    endforeach()
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${program}> ${args})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
  _hvq9_test_cost(${name})
endfunction()

# One run of a window test program under a server of its own (HVQ9_XVFB_RUN): the test `name`,
# the program `target`, its gtest FILTER (none: every test), TIMEOUT (default 60) and ENV (more
# of the environment). Leak checks are off, since GTK and glib keep caches for the life of the
# process; screenshots land in the calling folder's build folder unless NO_SHOTS.
function(hvq9_window_test name target)
  cmake_parse_arguments(A "NO_SHOTS" "FILTER;TIMEOUT" "ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  set(args)
  if(A_FILTER)
    set(args --gtest_filter=${A_FILTER})
  endif()
  set_property(TARGET ${target} PROPERTY HVQ9_TEST_TARGET ON)
  set(env "ASAN_OPTIONS=detect_leaks=0")
  if(NOT A_NO_SHOTS)
    list(APPEND env "HVQ9_UI_SHOTS=${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  list(APPEND env ${A_ENV})
  add_test(NAME ${name} COMMAND ${HVQ9_XVFB_RUN} $<TARGET_FILE:${target}> ${args})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
  _hvq9_test_cost(${name})
endfunction()

# hvq9_test_program(target): a test program made by hand (its own main, or a ctest command of its
# own such as a run under Xvfb) compiles its sources like those of hvq9_test. So do the fuzz
# targets' harnesses and the benchmarks: the code they drive keeps its own options, and a
# sanitised build only replays a harness's corpus and compiles a benchmark.
function(hvq9_test_program target)
  target_compile_options(${target} PRIVATE ${HVQ9_TEST_OPTIONS} ${_hvq9_test_sanitize})
  set_property(TARGET ${target} PROPERTY HVQ9_TEST_TARGET ON)
endfunction()

# hvq9_benchmark(target): a Google Benchmark program, timed from a release build only.
function(hvq9_benchmark target)
  hvq9_warnings(${target})
  hvq9_test_program(${target})
endfunction()

# Run at the end of a folder's list file: one program per test program name of the folder, from
# what its tests' targets collected. Two tests defining one macro differently cannot share it.
function(_hvq9_test_programs)
  foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES LINK_OPTIONS)
    get_property(dir_${p} DIRECTORY PROPERTY ${p})
  endforeach()
  set(collected SOURCES COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES LINK_OPTIONS
                LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
  get_property(programs DIRECTORY PROPERTY HVQ9_TEST_PROGRAMS)
  foreach(program ${programs})
    get_property(tests DIRECTORY PROPERTY HVQ9_TESTS_OF_${program})
    foreach(p ${collected})
      set(all_${p} "")
    endforeach()
    set(exports OFF)
    set(defined "")
    foreach(t ${tests})
      foreach(p ${collected})
        get_target_property(values ${t} ${p})
        if(NOT values)
          continue()
        endif()
        foreach(v ${values})
          # What the folder gives every target is the program's own already.
          if(DEFINED dir_${p} AND v IN_LIST dir_${p})
            continue()
          endif()
          if(p STREQUAL "COMPILE_DEFINITIONS" AND NOT v IN_LIST all_COMPILE_DEFINITIONS)
            string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" macro "${v}")
            if(NOT macro)
              set(macro "${v}")
            endif()
            if(macro IN_LIST defined)
              message(FATAL_ERROR "${t}: ${macro} is defined differently by another test of "
                                  "${program}; give one of them ALONE")
            endif()
            list(APPEND defined ${macro})
          endif()
          list(APPEND all_${p} "${v}")
        endforeach()
      endforeach()
      get_target_property(e ${t} ENABLE_EXPORTS)
      if(e)
        set(exports ON)
      endif()
    endforeach()
    # Libraries keep their order and repeats: the linker may need an archive twice.
    foreach(p ${collected})
      if(NOT p STREQUAL "LINK_LIBRARIES")
        list(REMOVE_DUPLICATES all_${p})
      endif()
    endforeach()
    add_executable(${program} ${all_SOURCES})
    hvq9_warnings(${program})
    set_property(TARGET ${program} PROPERTY HVQ9_TEST_TARGET ON)
    target_compile_options(${program} PRIVATE ${HVQ9_TEST_OPTIONS} ${_hvq9_test_sanitize}
                                              ${all_COMPILE_OPTIONS})
    target_compile_definitions(${program} PRIVATE ${all_COMPILE_DEFINITIONS})
    target_include_directories(${program} PRIVATE ${all_INCLUDE_DIRECTORIES})
    target_link_options(${program} PRIVATE ${all_LINK_OPTIONS})
    target_link_libraries(${program} PRIVATE ${all_LINK_LIBRARIES} hvq9_testmain)
    if(all_MANUALLY_ADDED_DEPENDENCIES)
      add_dependencies(${program} ${all_MANUALLY_ADDED_DEPENDENCIES})
    endif()
    if(exports)
      set_target_properties(${program} PROPERTIES ENABLE_EXPORTS ON)
    endif()
    hvq9_precompile(${program})
  endforeach()
endfunction()

# Exports exactly the symbols of a linker version script; nothing else is visible.
function(hvq9_export_map target map)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# hvq9_dir_kept(rel var [WHOLE]): var is ON when the folder (relative to the project) is
# configured: it lies under a path of HVQ9_DIRS or is a parent of one (every folder when HVQ9_DIRS
# is empty). With WHOLE a parent of a listed path does not count: it is read only for that path.
function(hvq9_dir_kept rel var)
  set(keep OFF)
  if(NOT HVQ9_DIRS)
    set(keep ON)
  endif()
  foreach(w ${HVQ9_DIRS})
    string(FIND "${rel}/" "${w}/" a)
    string(FIND "${w}/" "${rel}/" b)
    if(a EQUAL 0 OR (b EQUAL 0 AND NOT "WHOLE" IN_LIST ARGN))
      set(keep ON)
    endif()
  endforeach()
  set(${var} ${keep} PARENT_SCOPE)
endfunction()

# Adds the listed subfolders, filtered by HVQ9_DIRS: a folder is kept when it lies under a wanted
# path or is a parent of one. A listed folder without a CMakeLists.txt is an error, so that a
# misspelt or lost folder never drops out of the build unnoticed.
function(hvq9_add_subdirs)
  foreach(d ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      message(FATAL_ERROR "hvq9_add_subdirs: ${CMAKE_CURRENT_SOURCE_DIR}/${d} has no CMakeLists.txt")
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    hvq9_dir_kept(${rel} keep)
    if(keep)
      set_property(GLOBAL APPEND PROPERTY _HVQ9_ADDED_DIRS ${rel})
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# hvq9_requires(var what [DIRS folder...] [TARGETS target...])
# Sets var ON when the block of a list file described by `what` (such as "test imgprcs.e2e") can
# be configured: every folder of DIRS (relative to the project) is configured whole, and every
# target of TARGETS exists. Which folders are configured is known from HVQ9_DIRS before any folder
# is read, so the answer does not depend on the order in which the folders are read. Targets are
# all known only once every folder has been read: TARGETS may be named only by a function
# deferred to the end of the configure (cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} ...)).
# In a build of every folder a missing target is an error naming it; in a partial build the block
# is left out with one line saying what and why ("hvq9: skipping <what>: needs folder <folder>").
# A folder without a CMakeLists.txt is an error in every build, and so is one that is configured
# but that no hvq9_add_subdirs adds (known once every folder has been read): a misspelt, moved
# or unlisted folder never drops a block unnoticed.
function(hvq9_requires var what)
  cmake_parse_arguments(A "" "" "DIRS;TARGETS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS OR (NOT A_DIRS AND NOT A_TARGETS))
    message(FATAL_ERROR "hvq9_requires(${var} \"${what}\" ${ARGN}): expected DIRS and/or TARGETS")
  endif()
  get_property(read GLOBAL PROPERTY _HVQ9_FOLDERS_READ)
  if(A_TARGETS AND NOT read)
    message(FATAL_ERROR "hvq9_requires: ${what} names targets (${A_TARGETS}) before every folder "
                        "is read, where they depend on the folders' order: name their folders "
                        "(DIRS), or ask from a function deferred to the end of the configure")
  endif()
  set(missing "")
  set(missing_dirs "")
  foreach(d ${A_DIRS})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${d}/CMakeLists.txt)
      message(FATAL_ERROR "hvq9_requires: ${what} needs folder ${d}, which has no CMakeLists.txt")
    endif()
    hvq9_dir_kept(${d} whole WHOLE)
    if(NOT whole)
      list(APPEND missing_dirs ${d})
    elseif(read)
      _hvq9_check_added(${d} "${what}")
    else()
      set_property(GLOBAL APPEND PROPERTY _HVQ9_REQUIRED_DIRS ${d})
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
      set_property(GLOBAL APPEND PROPERTY "_HVQ9_REQUIRED_BY_${d}" "${what} (${where})")
    endif()
  endforeach()
  if(missing_dirs)
    _hvq9_names(folder "${missing_dirs}" names)
    list(APPEND missing "${names}")
  endif()
  set(missing_targets "")
  foreach(t ${A_TARGETS})
    if(NOT TARGET ${t})
      list(APPEND missing_targets ${t})
    endif()
  endforeach()
  if(missing_targets)
    _hvq9_names(target "${missing_targets}" names)
    if(NOT HVQ9_DIRS)
      message(FATAL_ERROR "hvq9_requires: ${what} needs ${names}, which no folder defines")
    endif()
    list(APPEND missing "${names}")
  endif()
  if(missing)
    list(JOIN missing ", " why)
    message(STATUS "hvq9: skipping ${what}: needs ${why}")
    set(${var} OFF PARENT_SCOPE)
  else()
    set(${var} ON PARENT_SCOPE)
  endif()
endfunction()

# "folder a" or "folders a, b".
function(_hvq9_names kind items out)
  list(LENGTH items n)
  list(JOIN items ", " names)
  if(n GREATER 1)
    string(APPEND kind "s")
  endif()
  set(${out} "${kind} ${names}" PARENT_SCOPE)
endfunction()

function(_hvq9_check_added rel what)
  get_property(added GLOBAL PROPERTY _HVQ9_ADDED_DIRS)
  if(NOT rel IN_LIST added)
    message(FATAL_ERROR "hvq9_requires: ${what} needs folder ${rel}, which no hvq9_add_subdirs adds")
  endif()
endfunction()

# Once every folder has been read: each folder a block was configured for has been added. From
# here on hvq9_requires takes TARGETS too. Deferred before any folder's own deferred calls.
function(_hvq9_folders_read)
  set_property(GLOBAL PROPERTY _HVQ9_FOLDERS_READ ON)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _hvq9_check_links ${PROJECT_SOURCE_DIR})
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _hvq9_shared_pch)
  get_property(required GLOBAL PROPERTY _HVQ9_REQUIRED_DIRS)
  list(REMOVE_DUPLICATES required)
  foreach(d ${required})
    get_property(by GLOBAL PROPERTY "_HVQ9_REQUIRED_BY_${d}")
    list(GET by 0 what)
    _hvq9_check_added(${d} "${what}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _hvq9_folders_read)

include(${CMAKE_CURRENT_LIST_DIR}/link_graph.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/include_layers.cmake)

# Run after every other deferred call: each of our targets that another of ours links exists.
# In a partial build a missing one lies in a folder left out of HVQ9_DIRS, which would otherwise
# show only as a header or library not found in the middle of the build.
function(_hvq9_check_links dir)
  _hvq9_targets_below(${dir} targets)
  foreach(t ${targets})
    get_target_property(source ${t} SOURCE_DIR)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${source}/CMakeLists.txt)
    set(missing "")
    foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${p})
      foreach(l ${libs})
        if(l MATCHES "^(hvq9|hvbidi|HVQ9)[A-Za-z0-9_]*$" AND NOT TARGET ${l})
          list(APPEND missing ${l})
        endif()
      endforeach()
    endforeach()
    if(missing)
      list(REMOVE_DUPLICATES missing)
      _hvq9_names(target "${missing}" names)
      if(HVQ9_DIRS)
        message(WARNING "hvq9: ${t} (${where}) links ${names} of no configured folder: "
                        "add the folder to HVQ9_DIRS to build ${t}")
      else()
        message(FATAL_ERROR "hvq9: ${t} (${where}) links ${names}, which no folder defines")
      endif()
    endif()
  endforeach()
  _hvq9_check_link_graph(${dir})
endfunction()

# Every target defined in a folder and the folders below it.
function(_hvq9_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    _hvq9_targets_below(${d} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# hvq9_fuzz(name SOURCES ... LIBS ... [CORPUS dir] [MUTATIONS n] [MAX_LEN bytes])
# A libFuzzer-style target (LLVMFuzzerTestOneInput). By default a ctest test that replays the
# corpus folder and a fixed number of deterministic mutations of it; with HVQ9_FUZZ_ENGINE (the
# fuzz preset) a libFuzzer program, listed for scripts/fuzz with its corpus folder.
function(hvq9_fuzz name)
  cmake_parse_arguments(A "" "CORPUS;MUTATIONS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  # Inputs as long as the reader's own largest limit needs (libFuzzer's default is 4 KiB).
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 4096)
  endif()
  if(NOT A_CORPUS)
    set(A_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  set(exe fuzz_${name})
  add_executable(${exe} ${A_SOURCES})
  hvq9_warnings(${exe})
  set_property(TARGET ${exe} PROPERTY HVQ9_TEST_TARGET ON)
  if(HVQ9_FUZZ_ENGINE)
    target_link_libraries(${exe} PRIVATE ${A_LIBS})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET fuzz_targets)
      add_custom_target(fuzz_targets)
    endif()
    add_dependencies(fuzz_targets ${exe})
    set_property(GLOBAL APPEND PROPERTY HVQ9_FUZZ_LIST "${name} $<TARGET_FILE:${exe}> ${A_CORPUS} ${A_MAX_LEN}")
    return()
  endif()
  hvq9_test_program(${exe})
  target_link_libraries(${exe} PRIVATE ${A_LIBS} hvq9_fuzzreplay)
  add_test(NAME fuzz.${name} COMMAND ${exe} ${A_CORPUS})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
  # Targets whose inputs grow into large records replay fewer mutations.
  if(A_MUTATIONS)
    set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT HVQ9_FUZZ_MUTATIONS=${A_MUTATIONS})
  endif()
endfunction()

# Writes the fuzz targets' list (name, program, corpus folder, longest input per line) once every folder is read.
function(hvq9_fuzz_list)
  get_property(list GLOBAL PROPERTY HVQ9_FUZZ_LIST)
  list(JOIN list "\n" text)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}\n")
endfunction()
if(HVQ9_FUZZ_ENGINE)
  # Every library is instrumented for coverage; only the targets link the engine's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL hvq9_fuzz_list)
endif()

# hvq9_module_version(target)
# The module carries the project's version (PROJECT_VERSION, revision from its fourth part) as
# its version record, which GetPackedFileVersion reads from the file.
function(hvq9_module_version target)
  set(major ${PROJECT_VERSION_MAJOR})
  set(minor ${PROJECT_VERSION_MINOR})
  set(build ${PROJECT_VERSION_PATCH})
  set(revision ${PROJECT_VERSION_TWEAK})
  foreach(part major minor build revision)
    if("${${part}}" STREQUAL "")
      set(${part} 0)
    endif()
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_module_version.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
       "#include \"platform/module_version.h\"\nHVQ9_MODULE_VERSION(${major}, ${minor}, ${build}, ${revision});\n")
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE hvq9_base)
endfunction()

# hvq9_program(target): a program people run; the conventions test checks its command line
# (help, version, unknown options, bad values).
function(hvq9_program target)
  set_property(GLOBAL APPEND PROPERTY HVQ9_PROGRAMS ${target})
endfunction()

# Called once at the end of the top-level list file, when every program is known.
function(hvq9_programs_test)
  get_property(programs GLOBAL PROPERTY HVQ9_PROGRAMS)
  hvq9_requires(_conventions "test programs.conventions" DIRS programs/conventions)
  if(NOT programs OR NOT _conventions)
    return()
  endif()
  set(paths "")
  foreach(p ${programs})
    list(APPEND paths "$<TARGET_FILE:${p}>")
  endforeach()
  # The scripts of the source tree answer the same options.
  list(APPEND paths ${PROJECT_SOURCE_DIR}/scripts/demo ${PROJECT_SOURCE_DIR}/scripts/test)
  add_test(NAME programs.conventions COMMAND $<TARGET_FILE:programs_conventions_test> ${paths})
  set_tests_properties(programs.conventions PROPERTIES TIMEOUT 300)
  _hvq9_test_cost(programs.conventions)
  add_dependencies(programs_conventions_test ${programs})
endfunction()

# hvq9_beside(target MACRO INSTALLED path BUILT path): the compile definition MACRO of target holds
# where a program of the target's folder finds a file it loads or starts, relative to its own
# folder: first where the install puts it (INSTALLED, under the prefix), then where the build tree
# has it (BUILT, generator expressions allowed). No absolute path goes into the program.
function(hvq9_beside target macro)
  cmake_parse_arguments(A "" "INSTALLED;BUILT" "" ${ARGN})
  file(RELATIVE_PATH installed /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${A_INSTALLED})
  set(built "$<PATH:RELATIVE_PATH,${A_BUILT},${CMAKE_CURRENT_BINARY_DIR}>")
  target_compile_definitions(${target} PRIVATE ${macro}="${installed}:${built}")
endfunction()

# With HVQ9_TESTS off the default target builds only what is installed and what that needs: the
# tests, fuzz targets, benchmarks and the development tools that regenerate committed data are
# left out of it (each can still be built by name), and so is every static library, which is
# built when a program needs it. Run once every folder has been read.
function(_hvq9_leave_out_of_all dir)
  _hvq9_targets_below(${dir} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY"
       OR (NOT type STREQUAL "INTERFACE_LIBRARY" AND t MATCHES "(^|_)test(_|$)")
       OR (type STREQUAL "EXECUTABLE"
           AND t MATCHES "(_tests?|_tests_with_.*|_probe)$|^(fuzz|bench)_|^hvq9_(preview|halftone)_tables$"))
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()
function(hvq9_leave_out_tests)
  if(NOT HVQ9_TESTS)
    _hvq9_leave_out_of_all(${PROJECT_SOURCE_DIR})
  endif()
endfunction()
