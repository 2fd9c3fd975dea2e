# SPDX-License-Identifier: MIT
# Run by CPack between staging the files and packing them: every staged file gets the time of
# SOURCE_DATE_EPOCH, when it is set, instead of the time of the build.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
  execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${staged} COMMAND_ERROR_IS_FATAL ANY)
endif()
