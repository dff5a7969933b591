# cmake -DOBJECTS=<objects of optcomb_input> -DNM=<nm> -DOBJDUMP=<objdump> -P wide_symbols.cmake
#
# The record loops compiled for AVX2 must not hand the linker a copy of any
# function, compiled for AVX2, that a file compiled for the baseline
# instructions may also hold: the linker keeps one copy of each, and a
# baseline caller could then run AVX2 instructions on a processor without
# them.  So every function that the object of record_loops_wide.cpp shares
# with other files (a global or weak text symbol), but its entries
# read_records_wide and read_slice_records_wide, holds no instruction of AVX, AVX2, BMI1 or POPCNT.
cmake_minimum_required(VERSION 3.25)

foreach(object IN LISTS OBJECTS)
  if(object MATCHES "record_loops_wide\\.cpp\\.o$")
    set(wide ${object})
  endif()
endforeach()
if(NOT wide)
  message(FATAL_ERROR "no object of record_loops_wide.cpp among: ${OBJECTS}")
endif()

execute_process(COMMAND ${NM} --defined-only --extern-only ${wide}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${wide}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
# The option that disassembles one symbol: GNU's, or LLVM's.
set(one_symbol --disassemble)
if(OBJDUMP MATCHES "llvm")
  set(one_symbol --disassemble-symbols)
endif()
set(entry FALSE)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-f]+ ([TWi]) (.+)$")
    continue()
  endif()
  set(name ${CMAKE_MATCH_2})
  if(name MATCHES "read_(slice_)?records_wide")
    set(entry TRUE)
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${one_symbol}=${name} ${wide}
                  OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${name} of ${wide}")
  endif()
  if(code MATCHES "\t(v[a-z0-9]+|andn[lq]?|blsr[lq]?|blsi[lq]?|blsmsk[lq]?|bextr[lq]?|popcnt[lq]?)[ \t][^\n]*|%ymm")
    message(FATAL_ERROR "the AVX2 record loops share ${name}, compiled for AVX2 "
                        "(${CMAKE_MATCH_0}): make it a template of the instruction set "
                        "(record_loop.h)")
  endif()
endforeach()
if(NOT entry)
  message(FATAL_ERROR "read_records_wide is not defined in ${wide}:\n${symbols}")
endif()
