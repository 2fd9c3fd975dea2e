# SPDX-License-Identifier: MIT
# What a Windows operator downloads: the installed files as a portable zip, and an NSIS installer
# with a Start-menu entry and an uninstaller.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME kalvoro-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kalvoro)
set(CPACK_PACKAGE_EXECUTABLES kalvoro "Kalvoro HTTP")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# A 64-bit installer for 64-bit programs: it installs where they belong, and runs where they run.
# FileFunc.nsh measures the installed size for Add/Remove Programs. The installer and its uninstaller
# are signed as NSIS writes them, when scripts/windows-sign has a certificate. The name and version
# stand at the foot of every page (CPack's own branding option asks for a trimming that makensis
# refuses on Linux). Once CPack's uninstaller has removed its key, the vendor's goes too if empty.
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!include FileFunc.nsh
!finalize '\"${PROJECT_SOURCE_DIR}/scripts/windows-sign\" \"%1\"' = 0
!uninstfinalize '\"${PROJECT_SOURCE_DIR}/scripts/windows-sign\" \"%1\"' = 0
BrandingText \"Kalvoro HTTP ${PROJECT_VERSION}\"
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX \"Software\\${KALVORO_VENDOR}\"
FunctionEnd")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Kalvoro HTTP ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Kalvoro HTTP")
set(CPACK_NSIS_INSTALLED_ICON_NAME kalvoro.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/kalvoro.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/kalvoro.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

# The project's licence on the installer's licence page, its name and version at the foot of every
# page, its own pictures, and the program offered to start on the last page.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_WELCOME_TITLE "Welcome to the setup of Kalvoro HTTP ${PROJECT_VERSION}")
set(CPACK_NSIS_FINISH_TITLE "Kalvoro HTTP ${PROJECT_VERSION} is installed")
set(CPACK_NSIS_MUI_HEADERIMAGE ${PROJECT_SOURCE_DIR}/resources/windows/installer-header.bmp)
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${PROJECT_SOURCE_DIR}/resources/windows/installer-side.bmp)
set(CPACK_NSIS_MUI_UNWELCOMEFINISHPAGE_BITMAP ${PROJECT_SOURCE_DIR}/resources/windows/installer-side.bmp)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN kalvoro.exe)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")

# What Add/Remove Programs shows and uses beyond CPack's own entries, with Windows' types. The values
# reach NSIS as written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kalvoro)
set(uninstall_key "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegDWORD SHCTX '${uninstall_key}' 'NoModify' 1
  WriteRegDWORD SHCTX '${uninstall_key}' 'NoRepair' 1
  WriteRegStr SHCTX '${uninstall_key}' 'InstallLocation' '$INSTDIR'
  WriteRegStr SHCTX '${uninstall_key}' 'QuietUninstallString' '$\\\"$INSTDIR\\Uninstall.exe$\\\" /S'
  \${GetSize} '$INSTDIR' '/S=0K' $0 $1 $2
  WriteRegDWORD SHCTX '${uninstall_key}' 'EstimatedSize' $0
")

# The licence notices of everything shipped, gathered by scripts/windows from the sources it built.
set(KALVORO_LICENSES_DIR "" CACHE PATH "Folder of the licence notices that the Windows downloads carry")
if(KALVORO_LICENSES_DIR)
  install(DIRECTORY ${KALVORO_LICENSES_DIR}/ DESTINATION LICENSES)
endif()

# The files keep the time of the last commit (SOURCE_DATE_EPOCH), so that one commit gives one zip.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/windows-package-times.cmake)
