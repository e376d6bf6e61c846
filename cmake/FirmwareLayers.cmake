# The firmware's layers, one library per directory of firmware/:
#
#   firmware_layer(<name> <directory> [OBJECT] [HEADERS_AT_ROOT]
#                  [USES <layer>...] [EXCLUDE <file>...] [ONLY <file>...])
#
# Creates firmware_<name> from every .cpp, .S, .s and .h under
# firmware/<directory> but the EXCLUDE ones (or from the ONLY ones: a layer
# may take a few files of a directory whose others form a lower layer, as the
# kernel's initialisation does, which brings up drivers that build on the
# kernel): a static library, or with OBJECT an object library
# (then firmware_<name>_headers carries its headers alone, for libraries that
# include them without taking its objects). Its sources, and whoever links
# it, include its headers as "<directory>/X.h", or with HEADERS_AT_ROOT as
# "X.h" (board support: "Clock.h", "hw/uart.h").
#
# The layers are made lowest first, and a layer USES only layers made before
# it, linked privately: an upward dependency stops the configuration, and an
# upward include does not compile ("No such file"), since a layer's sources
# see no headers but its own and those of the layers it uses (a path relative
# to the including file, "../drivers/X.h", would still reach one; the
# firmware writes none). Each header directory in the build tree holds a
# link to each of its layer's headers alone: the layers' directories sit side
# by side in firmware/, so firmware/ itself cannot be an include directory.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Firmware.cmake)

function(firmware_layer name directory)
  cmake_parse_arguments(PARSE_ARGV 2 FL "OBJECT;HEADERS_AT_ROOT" "" "USES;EXCLUDE;ONLY")
  if(FL_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "firmware_layer(${name}): unknown arguments ${FL_UNPARSED_ARGUMENTS}")
  endif()
  set(target firmware_${name})
  set(source_dir "${FIRMWARE_SOURCE_DIR}/${directory}")

  get_property(made GLOBAL PROPERTY FIRMWARE_LAYERS)
  set(lower_layers)
  foreach(lower IN LISTS FL_USES)
    if(NOT lower IN_LIST made)
      message(FATAL_ERROR "firmware_layer(${name}): ${lower} is not a layer below ${name}")
    endif()
    list(APPEND lower_layers firmware_${lower})
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${source_dir}/*.cpp" "${source_dir}/*.S" "${source_dir}/*.s")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${source_dir}" "${source_dir}/*.h")
  if(FL_ONLY)
    set(sources)
    set(headers)
    foreach(file IN LISTS FL_ONLY)
      if(file MATCHES "\\.h$")
        list(APPEND headers "${file}")
      else()
        list(APPEND sources "${source_dir}/${file}")
      endif()
    endforeach()
  endif()
  if(FL_EXCLUDE)
    list(REMOVE_ITEM headers ${FL_EXCLUDE})
    list(TRANSFORM FL_EXCLUDE PREPEND "${source_dir}/")
    list(REMOVE_ITEM sources ${FL_EXCLUDE})
  endif()

  if(FL_HEADERS_AT_ROOT)
    set(header_root "${source_dir}")
  else()
    set(header_root "${CMAKE_BINARY_DIR}/firmware_headers/${name}")
    file(REMOVE_RECURSE "${header_root}")
    foreach(header IN LISTS headers)
      get_filename_component(parent "${header_root}/${directory}/${header}" DIRECTORY)
      file(MAKE_DIRECTORY "${parent}")
      file(CREATE_LINK "${source_dir}/${header}" "${header_root}/${directory}/${header}" SYMBOLIC)
    endforeach()
  endif()

  if(FL_OBJECT)
    add_library(${target} OBJECT ${sources})
    add_library(${target}_headers INTERFACE)
    target_include_directories(${target}_headers INTERFACE "${header_root}")
    target_link_libraries(${target} PUBLIC ${target}_headers)
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${header_root}")
  endif()
  target_link_libraries(${target} PUBLIC firmware_options PRIVATE ${lower_layers})

  # For the check that upward includes are refused: the layers in order, and
  # the headers of each as its users include them.
  if(NOT FL_HEADERS_AT_ROOT)
    list(TRANSFORM headers PREPEND "${directory}/")
  endif()
  set_property(GLOBAL APPEND PROPERTY FIRMWARE_LAYERS ${name})
  set_property(GLOBAL PROPERTY FIRMWARE_LAYER_HEADERS_${name} ${headers})
endfunction()
