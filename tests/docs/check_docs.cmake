# cmake -DCHECK=readme_report|ci_command|versions -DSOURCE_DIR=... -DTOOL=...
#       -DWORK_DIR=... -DVERSION=... -P check_docs.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE_DIR}/README.md readme)

# The two commands at the top of the README: its first two lines indented by
# four blanks.
string(REGEX MATCHALL "\n    [^\n]+" indented "${readme}")
list(GET indented 0 run_command)
list(GET indented 1 test_command)
string(STRIP "${run_command}" run_command)
string(STRIP "${test_command}" test_command)

function(fail)
  string(JOIN "" text ${ARGV})
  message(FATAL_ERROR "${text}")
endfunction()

if(CHECK STREQUAL "readme_report")
  # The tool's part of the first command, run on a copy of the example in a
  # folder of the build, so that the names in the report are the same.
  if(NOT run_command MATCHES "&& build/release/optcomb ([^&]+)$")
    fail("the README's first command does not end by running build/release/optcomb: ${run_command}")
  endif()
  separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR}/examples)
  file(COPY ${SOURCE_DIR}/examples/capture.txt DESTINATION ${WORK_DIR}/examples)
  execute_process(COMMAND ${TOOL} ${args} WORKING_DIRECTORY ${WORK_DIR}
                  OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    fail("optcomb ${args} ended with ${status}: ${errors}")
  endif()
  string(REPLACE "\r\n" "\n" printed "${printed}")

  # The first ```text block of the README.
  string(FIND "${readme}" "\n```text\n" start)
  if(start EQUAL -1)
    fail("the README has no ```text block")
  endif()
  math(EXPR start "${start} + 9")
  string(SUBSTRING "${readme}" ${start} -1 rest)
  string(FIND "${rest}" "```\n" end)
  string(SUBSTRING "${rest}" 0 ${end} shown)
  if(NOT shown STREQUAL printed)
    file(WRITE ${WORK_DIR}/readme_report.txt "${shown}")
    file(WRITE ${WORK_DIR}/printed_report.txt "${printed}")
    fail("the README's sample report differs from what optcomb prints, compare\n"
         "  ${WORK_DIR}/readme_report.txt\n  ${WORK_DIR}/printed_report.txt")
  endif()
elseif(CHECK STREQUAL "ci_command")
  file(STRINGS ${SOURCE_DIR}/.ci/run ci_lines)
  list(FILTER ci_lines EXCLUDE REGEX "^(#|set |cd |$)")
  if(NOT ci_lines STREQUAL test_command)
    fail(".ci/run runs\n  ${ci_lines}\nbut the README's test command is\n  ${test_command}")
  endif()
elseif(CHECK STREQUAL "versions")
  file(STRINGS ${SOURCE_DIR}/packaging/changelog top LIMIT_COUNT 1)
  if(NOT top MATCHES "^optcomb \\(${VERSION}\\) ")
    fail("packaging/changelog starts with \"${top}\", not with version ${VERSION}")
  endif()
  foreach(page man/optcomb.1 companions/optcomb-prep.1 companions/optcomb-plot.1)
    file(STRINGS ${SOURCE_DIR}/${page} header REGEX "^\\.TH " LIMIT_COUNT 1)
    if(NOT header MATCHES "\"optcomb ${VERSION}\"")
      fail("${page} names another version than ${VERSION}: ${header}")
    endif()
  endforeach()
else()
  fail("unknown check ${CHECK}")
endif()
