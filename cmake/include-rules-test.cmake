# SPDX-License-Identifier: MIT
# The include check against trees of one file each, made in the build folder, and against the source
# tree itself:
#   cmake -DSOURCE_DIR=<source root> -DWORK_DIR=<empty folder> -P cmake/include-rules-test.cmake
cmake_policy(VERSION 3.25)

# A file, one line of it, and what the check says of it: nothing, or the end of its complaint.
set(cases
  "window/form1.cpp|#include \"link/scan.h\"|"
  "window/form1.h|  #  include \"window/layout.h\"|"
  "tests/scan_test.cpp|#include \"tests/fuzz/round_trip.h\"|"
  "tests/accessibility_test.cpp|#include \"accessibility_test.moc\"|"
  "bench/client_bench.cpp|#include <window/form1.h>|"
  "link/scan.cpp|#include <QString>|"
  "link/scan.cpp|// #include \"window/form1.h\"|"
  "window/form1.cpp|#include \"sim/simulator.h\"|: window may include window, link"
  "window/form1.cpp|#include <sim/simulator.h>|: window may include window, link"
  "link/scan.cpp|#include \"window/layout.h\"|: link may include link"
  "sim/module.cpp|#include \"link/channels.h\"|: sim may include sim"
  "tests/fuzz/scan_fuzzer.cpp|#include \"window/form1.h\"|: tests/fuzz may include tests/fuzz, link, sim"
  "tests/fuzz/scan_fuzzer.cpp|#include \"tests/documents.h\"|: tests/fuzz may include tests/fuzz, link, sim"
  "window/form1.cpp|#include \"../sim/simulator.h\"|: write it from the source root"
  "window/form1.cpp|#include \"./labels.h\"|: write it from the source root"
  "window/form1.cpp|#include \"extras/labels.h\"|: it names no room"
  "tests/digests.inc|#include \"bench/bench_support.h\"|: tests may include tests, tests/fuzz, window, link, sim"
)

set(failures)
set(index 0)
foreach(case IN LISTS cases)
  math(EXPR index "${index} + 1")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  list(LENGTH fields count)
  set(complaint)
  if(count GREATER 2)
    list(GET fields 2 complaint)
  endif()
  set(tree ${WORK_DIR}/${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "// A file of the include check's test.\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CMAKE_CURRENT_LIST_DIR}/include-rules.cmake
    RESULT_VARIABLE result ERROR_VARIABLE said)
  string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
  string(STRIP "${line}" included)
  if(complaint)
    string(FIND "${said}" "${file}: ${included}${complaint}" found)
    if(result EQUAL 0 OR found EQUAL -1)
      list(APPEND failures "${file} with ${line}: expected \"${complaint}\", got status ${result}: ${said}")
    endif()
  elseif(NOT result EQUAL 0)
    list(APPEND failures "${file} with ${line}: expected no complaint, got ${said}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/include-rules.cmake
  RESULT_VARIABLE result ERROR_VARIABLE said)
if(NOT result EQUAL 0)
  list(APPEND failures "the source tree: ${said}")
endif()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
