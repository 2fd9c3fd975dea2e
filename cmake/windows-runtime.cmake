# SPDX-License-Identifier: MIT
# The DLLs and Qt plugins that the programs built with mingw-w64 load: copied beside them in the
# build tree, so that they run there (the tests under Wine), and installed beside them, for the zip
# and the installer.
set(KALVORO_QT_LIBRARIES Qt6::Core Qt6::Gui Qt6::Widgets)
set(KALVORO_QT_PLUGINS platforms/Qt6::QWindowsIntegrationPlugin styles/Qt6::QModernWindowsStylePlugin)
set(KALVORO_TEST_LIBRARIES)
if(KALVORO_BUILD_TESTS)
  # The window's tests run offscreen, with QTest.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  list(APPEND KALVORO_TEST_LIBRARIES Qt6::Test)
  list(APPEND KALVORO_QT_PLUGINS platforms/Qt6::QOffscreenIntegrationPlugin)
endif()

set(KALVORO_COMPILER_RUNTIME)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND KALVORO_COMPILER_RUNTIME "${path}")
endforeach()

# Stripped on the way: Debian's DLLs carry their symbol tables, which a user has no use for.
set(copies)
set(runtime ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
foreach(library ${KALVORO_QT_LIBRARIES} ${KALVORO_TEST_LIBRARIES})
  list(APPEND copies COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${runtime}/$<TARGET_FILE_NAME:${library}>
    $<TARGET_FILE:${library}>)
endforeach()
foreach(library ${KALVORO_QT_LIBRARIES})
  install(FILES ${runtime}/$<TARGET_FILE_NAME:${library}> DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
foreach(dll ${KALVORO_COMPILER_RUNTIME})
  get_filename_component(name ${dll} NAME)
  list(APPEND copies COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${runtime}/${name} ${dll})
  install(FILES ${runtime}/${name} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
foreach(plugin ${KALVORO_QT_PLUGINS})
  get_filename_component(folder ${plugin} DIRECTORY)
  get_filename_component(target ${plugin} NAME)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${runtime}/${folder}
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${runtime}/${folder}/$<TARGET_FILE_NAME:${target}> $<TARGET_FILE:${target}>)
  if(NOT target STREQUAL "Qt6::QOffscreenIntegrationPlugin")
    # Written as CMake would read it ("platforms", not "./platforms").
    set(destination ${CMAKE_INSTALL_BINDIR}/${folder})
    cmake_path(NORMAL_PATH destination)
    install(FILES ${runtime}/${folder}/$<TARGET_FILE_NAME:${target}> DESTINATION ${destination})
  endif()
endforeach()
add_custom_target(kalvoro_runtime ALL ${copies} VERBATIM)
