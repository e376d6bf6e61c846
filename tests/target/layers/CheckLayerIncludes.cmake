# For each firmware layer, lowest first, with the include directories of the
# layer's sources: every header of the layer compiles, and no header of a
# higher layer is found. Fails naming each header that does otherwise.
# Usage: cmake -DVIEWS=<layer_views.cmake> -DCOMPILER=<c++> "-DFLAGS=<flags>"
#              -DWORK_DIR=<dir> -P CheckLayerIncludes.cmake
include("${VIEWS}")
separate_arguments(FLAGS UNIX_COMMAND "${FLAGS}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Compiles `#include "<header>"` with the include directories `view`.
function(compile_include view header out_status out_errors)
  set(probe "${WORK_DIR}/probe.cpp")
  file(WRITE "${probe}" "#include \"${header}\"\n")
  set(includes ${view})
  list(TRANSFORM includes PREPEND -I)
  execute_process(COMMAND "${COMPILER}" ${FLAGS} ${includes} -fsyntax-only "${probe}"
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_errors} "${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
set(higher ${LAYERS})
foreach(layer IN LISTS LAYERS)
  list(REMOVE_AT higher 0)
  foreach(header IN LISTS HEADERS_${layer})
    compile_include("${VIEW_${layer}}" "${header}" status errors)
    if(NOT status EQUAL 0)
      string(APPEND failures "${layer}: its own ${header} does not compile:\n${errors}")
    endif()
  endforeach()
  set(refused "")
  foreach(above IN LISTS higher)
    list(GET HEADERS_${above} 0 header)
    compile_include("${VIEW_${layer}}" "${header}" status errors)
    string(FIND "${errors}" "${header}: No such file or directory" missing)
    if(status EQUAL 0 OR missing EQUAL -1)
      string(APPEND failures "${layer} sees ${header} of ${above}, a higher layer\n")
    else()
      list(APPEND refused ${header})
    endif()
  endforeach()
  list(LENGTH HEADERS_${layer} own)
  list(JOIN refused " " refused)
  message(STATUS "${layer}: its ${own} headers compile; refused: ${refused}")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
