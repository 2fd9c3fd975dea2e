# SPDX-License-Identifier: MIT
# The resources a Windows program carries: its version information, its manifest and, for the
# window, its icon.
#   kalvoro_windows_resources(TARGET DESCRIPTION [ICON FILE])
function(kalvoro_windows_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "ICON" "")
  set(KALVORO_PROGRAM ${target})
  set(KALVORO_PROGRAM_DESCRIPTION "${description}")
  set(KALVORO_PROGRAM_ICON "")
  if(ARG_ICON)
    set(KALVORO_PROGRAM_ICON "IDI_ICON1 ICON \"${ARG_ICON}\"")
  endif()
  set(KALVORO_PROGRAM_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.manifest.in ${KALVORO_PROGRAM_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
