# cmake -DOBJECTS=<objects of optcomb_input> -DNM=<nm> -P wide_symbols.cmake
#
# The record loops compiled for AVX2 must not hand the linker a copy of any
# function that a file compiled for the baseline instructions may also hold:
# the linker keeps one copy of each, and a baseline caller could then run
# AVX2 instructions on a processor without them.  So the object of
# record_loops_wide.cpp defines no code for others to share (a global or weak
# text symbol) but its entry, read_records_wide; shared data (constant tables)
# is the same for every instruction set.
cmake_minimum_required(VERSION 3.25)

foreach(object IN LISTS OBJECTS)
  if(object MATCHES "record_loops_wide\\.cpp\\.o$")
    set(wide ${object})
  endif()
endforeach()
if(NOT wide)
  message(FATAL_ERROR "no object of record_loops_wide.cpp among: ${OBJECTS}")
endif()

execute_process(COMMAND ${NM} --defined-only --extern-only --demangle ${wide}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${wide}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(entry FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES " T optcomb::detail::read_records_wide\\(")
    set(entry TRUE)
  elseif(line MATCHES " [TWi] " AND NOT line MATCHES " [TWi] __(asan|ubsan|sancov)")
    message(FATAL_ERROR "the AVX2 record loops share a symbol with other files: ${line}")
  endif()
endforeach()
if(NOT entry)
  message(FATAL_ERROR "read_records_wide is not defined in ${wide}:\n${symbols}")
endif()
