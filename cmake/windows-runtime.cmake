# SPDX-License-Identifier: MIT
# The DLLs and Qt plugins that the Windows programs load: copied beside them in the build tree, so
# that they run there (the tests under Wine), and installed beside them, for the zip and the installer.
set(KALVORO_QT_LIBRARIES Qt6::Core Qt6::Gui Qt6::Widgets)
set(KALVORO_QT_PLUGINS platforms/Qt6::QWindowsIntegrationPlugin styles/Qt6::QWindowsVistaStylePlugin)
set(KALVORO_TEST_LIBRARIES)
if(KALVORO_BUILD_TESTS)
  # The window's tests run offscreen, with QTest.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  list(APPEND KALVORO_TEST_LIBRARIES Qt6::Test)
  list(APPEND KALVORO_QT_PLUGINS platforms/Qt6::QOffscreenIntegrationPlugin)
endif()

set(KALVORO_COMPILER_RUNTIME)
if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    file(REAL_PATH "${path}" path)
    list(APPEND KALVORO_COMPILER_RUNTIME "${path}")
  endforeach()
endif()

set(copies)
foreach(library ${KALVORO_QT_LIBRARIES} ${KALVORO_TEST_LIBRARIES})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${library}> ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
foreach(dll ${KALVORO_COMPILER_RUNTIME})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
foreach(plugin ${KALVORO_QT_PLUGINS})
  get_filename_component(folder ${plugin} DIRECTORY)
  get_filename_component(target ${plugin} NAME)
  list(APPEND copies
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder})
  if(NOT target STREQUAL "Qt6::QOffscreenIntegrationPlugin")
    install(FILES $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
  endif()
endforeach()
add_custom_target(kalvoro_runtime ALL ${copies} VERBATIM)

install(FILES ${KALVORO_COMPILER_RUNTIME} DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(library ${KALVORO_QT_LIBRARIES})
  install(FILES $<TARGET_FILE:${library}> DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
