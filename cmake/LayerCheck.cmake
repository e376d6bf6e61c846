# Fails the build on an include that runs up the layers.
#
#   add_layer_check(<root> <property>)
#
# <property> is a global property listing the layers' targets, each built from
# one folder under <root> (the root itself for one of them). A layer may
# include headers of its own folder and of the layers it links: directly, or
# through their public links. The check (CheckLayerIncludes.cmake) reads that
# from the link graph, so declaring a layer's links declares its includes, and
# it runs before any layer is compiled, again whenever a source changes.
include_guard(GLOBAL)

# The folder of `target` under `root`, "." for the root itself.
function(_layer_folder out root target)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder ${root} ${dir})
  if(folder STREQUAL "")
    set(folder ".")
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# The layers among `links` and everything they link publicly (a private link
# of a static library shows as $<LINK_ONLY:...> and is skipped).
function(_layers_reached out layers)
  set(reached)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue link)
    if(link IN_LIST layers AND NOT link IN_LIST reached)
      list(APPEND reached ${link})
      get_target_property(public ${link} INTERFACE_LINK_LIBRARIES)
      if(public)
        list(APPEND queue ${public})
      endif()
    endif()
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

function(add_layer_check root property)
  get_property(layers GLOBAL PROPERTY ${property})
  set(table "")
  set(sources)
  foreach(layer IN LISTS layers)
    get_target_property(links ${layer} LINK_LIBRARIES)
    if(NOT links)
      set(links)
    endif()
    _layers_reached(below "${layers}" ${links})
    _layer_folder(row ${root} ${layer})
    foreach(lower IN LISTS below)
      _layer_folder(folder ${root} ${lower})
      string(APPEND row " ${folder}")
    endforeach()
    string(APPEND table "${row}\n")
    get_target_property(layer_sources ${layer} SOURCES)
    list(APPEND sources ${layer_sources})
  endforeach()

  set(table_file ${CMAKE_CURRENT_BINARY_DIR}/layers.txt)
  # Rewritten only when it changes, so that a configure alone runs no check.
  file(CONFIGURE OUTPUT ${table_file} CONTENT "${table}" @ONLY)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layers.checked)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckLayerIncludes.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DTABLE=${table_file} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${script} ${table_file} ${sources}
    COMMENT "Checking that no include runs up the layers of ${root}" VERBATIM)
  add_custom_target(layer_check DEPENDS ${stamp})
  foreach(layer IN LISTS layers)
    add_dependencies(${layer} layer_check)
  endforeach()
endfunction()
