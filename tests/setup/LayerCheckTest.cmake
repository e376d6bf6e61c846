# The layer check (cmake/CheckLayerIncludes.cmake) against the board's own
# layers: a copy of board/ with one header planted in one layer for each case.
# Includes that stay in a layer or run down must pass; those that run up, across
# to another front end, or into a folder that is no layer must be refused,
# named with the planted file and the include.
# Usage: cmake -DBOARD=<board sources> -DTABLE=<the host tree's board/layers.txt>
#              -DSCRATCH=<dir> -P LayerCheckTest.cmake
cmake_minimum_required(VERSION 3.25)  # a script gets no policies otherwise
set(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckLayerIncludes.cmake)
set(tree ${SCRATCH}/board)
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${BOARD} DESTINATION ${SCRATCH} FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
file(WRITE ${tree}/stray/Stray.h "")

# layer | include | "passes", or what the refusal says after the include
set(cases
  "chip|core/Machine.h|passes"
  "devices|TfLuna.h|passes"
  "cli|pageserver/WebServer.h|passes"
  "pageserver|kernel/osasm_layout.h|passes"
  "core|chip/Chip.h|is in board/chip/, which board/core/ does not build on (it builds on nothing)"
  "core|../chip/Chip.h|is in board/chip/, which board/core/"
  "chip|Board.h|is in board/, which board/chip/"
  "program|devices/TfLuna.h|is in board/devices/, which board/program/"
  "session|console/ConsoleSession.h|is in board/console/, which board/session/"
  "gdb|pageserver/WebServer.h|is in board/pageserver/, which board/gdb/"
  "devices|stray/Stray.h|is in board/stray/, which is no layer")

set(failures)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 include)
  list(GET fields 2 expected)
  set(planted ${tree}/${layer}/Planted.h)
  file(WRITE ${planted} "#pragma once\n\n#include \"${include}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -DTABLE=${TABLE} -P ${check}
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  file(REMOVE ${planted})
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
  if(expected STREQUAL "passes")
    if(NOT status EQUAL 0)
      list(APPEND failures "${layer} including \"${include}\" was refused: ${said}")
    endif()
  else()
    string(FIND "${said}" "board/${layer}/Planted.h: \"${include}\" ${expected}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${layer} including \"${include}\" was not refused as it should be: ${said}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " listed)
  message(FATAL_ERROR "the layer check erred:\n  ${listed}")
endif()
