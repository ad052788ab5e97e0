# Parses a completion file with its own shell (bash -n, zsh -n, fish --no-execute), where that shell is installed;
# says "skipped" otherwise, which CTest counts as a skip.
#
#   cmake -DSHELL_NAME=bash|zsh|fish -DFILE=path -P completion_parse_check.cmake

find_program(shell ${SHELL_NAME})
if(NOT shell)
  message(STATUS "skipped: ${SHELL_NAME} is not installed")
  return()
endif()
if(SHELL_NAME STREQUAL "fish")
  set(check --no-execute)
else()
  set(check -n)
endif()
execute_process(COMMAND ${shell} ${check} ${FILE} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SHELL_NAME} does not parse ${FILE}:\n${errors}")
endif()
message(STATUS "${SHELL_NAME} parses ${FILE}")
