# SPDX-License-Identifier: MIT
# What a Windows operator downloads: the installed files as a portable zip, and an NSIS installer
# with a Start-menu entry and an uninstaller.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME kalvoro-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kalvoro)
set(CPACK_PACKAGE_EXECUTABLES kalvoro "Kalvoro HTTP")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# A 64-bit installer for 64-bit programs: it installs where they belong, and runs where they run.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Kalvoro HTTP ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Kalvoro HTTP")
set(CPACK_NSIS_INSTALLED_ICON_NAME kalvoro.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/kalvoro.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/kalvoro.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
