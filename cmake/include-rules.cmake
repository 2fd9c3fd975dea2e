# SPDX-License-Identifier: MIT
# Which rooms of the source tree a room's files may include, and the check that holds every file to it.
# Every target sees the whole source root (includes are written from it, as `link/scan.h`), so it is
# this check, not the include path, that keeps the window out of the simulator (Qt stays out of the
# link because the link does not link it).
#
# Included by the build, it gives kalvoro_room_sources(); run as a script,
#   cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P cmake/include-rules.cmake
# it checks every source file of <tree> and fails naming each include that breaks a rule.
cmake_policy(VERSION 3.25)

# A room is a folder; a file belongs to the deepest room that holds it, and so does what it includes.
# The link is the program's core and stands alone, without Qt; the simulator stands for the module,
# so it takes nothing from the client it is there to answer.
set(KALVORO_ROOM_RULES
  "link: link"
  "sim: sim"
  "window: window link"
  "bench: bench window link sim"
  "tests: tests tests/fuzz window link sim"
  "tests/fuzz: tests/fuzz link sim"
  "tests/uia: tests/uia"
)
set(KALVORO_ROOM_SOURCE_PATTERNS *.cpp *.h *.inc)

set(KALVORO_ROOMS)
foreach(rule IN LISTS KALVORO_ROOM_RULES)
  string(REGEX MATCH "^([^:]+): (.+)$" matched "${rule}")
  list(APPEND KALVORO_ROOMS ${CMAKE_MATCH_1})
  string(REPLACE " " ";" KALVORO_ROOM_MAY_INCLUDE_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

# The source files of every room under `root`, relative to it; with CONFIGURE_DEPENDS a file added or
# removed configures the build again.
function(kalvoro_room_sources out root)
  set(patterns)
  foreach(room IN LISTS KALVORO_ROOMS)
    foreach(pattern IN LISTS KALVORO_ROOM_SOURCE_PATTERNS)
      list(APPEND patterns ${root}/${room}/${pattern})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources ${ARGN} LIST_DIRECTORIES false RELATIVE ${root} ${patterns})
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The deepest room whose folder holds `path`, or nothing.
function(kalvoro_room_of out path)
  set(found)
  foreach(room IN LISTS KALVORO_ROOMS)
    string(LENGTH "${room}" length)
    string(LENGTH "${found}" found_length)
    if(path MATCHES "^${room}/" AND length GREATER found_length)
      set(found ${room})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The fault, if any, of `file` (a path from the root) including `included`, as written between the
# quotes or the angle brackets.
function(kalvoro_include_fault out file included quoted)
  set(fault)
  kalvoro_room_of(room ${file})
  kalvoro_room_of(included_room "${included}")
  string(REPLACE ";" ", " rule "${KALVORO_ROOM_MAY_INCLUDE_${room}}")
  if(included MATCHES "(^|/)\\.\\.?/")
    set(fault "write it from the source root, as `room/file.h`")
  elseif(included_room)
    if(NOT included_room IN_LIST KALVORO_ROOM_MAY_INCLUDE_${room})
      set(fault "${room} may include ${rule}")
    endif()
  elseif(quoted AND included MATCHES "/")
    set(fault "it names no room (${room} may include ${rule})")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

function(kalvoro_check_includes root)
  kalvoro_room_sources(sources ${root})
  set(faults)
  foreach(file IN LISTS sources)
    file(STRINGS ${root}/${file} lines ENCODING UTF-8 REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(line MATCHES "include[ \t]*\"([^\"]+)\"")
        set(written "\"${CMAKE_MATCH_1}\"")
        kalvoro_include_fault(fault ${file} "${CMAKE_MATCH_1}" TRUE)
      elseif(line MATCHES "include[ \t]*<([^>]+)>")
        set(written "<${CMAKE_MATCH_1}>")
        kalvoro_include_fault(fault ${file} "${CMAKE_MATCH_1}" FALSE)
      else()
        continue()
      endif()
      if(fault)
        list(APPEND faults "  ${file}: #include ${written}: ${fault}")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n" faults)
    message(FATAL_ERROR "Includes that cross the rooms' boundaries:\n${faults}\n"
      "(the rooms and what each may include: cmake/include-rules.cmake)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kalvoro_check_includes(${SOURCE_DIR})
  if(STAMP)
    file(TOUCH ${STAMP})
  endif()
endif()
