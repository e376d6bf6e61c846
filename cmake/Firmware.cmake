# Building programs for the MSPM0G3507 in the cross tree.
#
#   firmware_executable(<name> SOURCES <src>... [LIBRARIES <lib>...]
#                       [WHOLE_LIBRARIES <lib>...] [NEWLIB_SEMIHOSTING])
#
# Creates <name>.elf in the current binary directory from the given sources,
# the shared start-up (firmware_startup: vector table, reset entry, fault
# handlers) and the linker script, plus <name>.hex, <name>.bin and <name>.map.
# After each link it prints flash and RAM use against 128 KB and 32 KB and
# fails the build (and removes the ELF) if either is exceeded; the main stack
# counts as RAM.
#
# C library: our start-up replaces newlib's (-nostartfiles) and runs the
# static constructors itself. By default newlib-nano is linked for the string
# functions; stdio and other system calls do not link. With NEWLIB_SEMIHOSTING
# the full newlib and its semihosting back end (rdimon) are linked so printf
# and exit work through BKPT 0xAB; such a program calls
# initialise_monitor_handles() itself before its first output.
#
# LIBRARIES are linked as ordinary archives: a member is pulled in only when
# something refers to it. WHOLE_LIBRARIES are linked whole, each once, in the
# order given, which must name every library before those it builds on (the
# firmware's layers highest first): a library member whose only job is to
# define an interrupt handler is referred to by nothing but the weak default
# in the vector table, so only a whole archive replaces that default.
#
# Included from firmware/CMakeLists.txt, which makes the firmware's layers
# (cmake/FirmwareLayers.cmake), firmware_startup among them, and from any
# later cross-tree directory that builds on-board programs; each include
# re-sets the variables for the including directory, the targets are created
# once.

set(FIRMWARE_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../firmware")
cmake_path(NORMAL_PATH FIRMWARE_SOURCE_DIR)
set(FIRMWARE_LINKER_SCRIPT "${FIRMWARE_SOURCE_DIR}/startup/mspm0g3507.ld")
set(FIRMWARE_FLASH_BUDGET 131072)
set(FIRMWARE_RAM_BUDGET 32768)
set(FIRMWARE_SIZE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/FirmwareSize.cmake")

# The generic embedded platform defines no whole-archive link feature.
if(NOT DEFINED CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE)
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE
      "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endif()

if(NOT TARGET firmware_options)
  # Flags every firmware translation unit uses. Include paths come with the
  # layers each unit uses (cmake/FirmwareLayers.cmake).
  add_library(firmware_options INTERFACE)
  target_compile_features(firmware_options INTERFACE cxx_std_20)
  target_compile_options(firmware_options INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-O2 -g -Wall -Wextra>
    $<$<COMPILE_LANGUAGE:ASM>:-g>)
endif()

function(firmware_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 FW "NEWLIB_SEMIHOSTING" "" "SOURCES;LIBRARIES;WHOLE_LIBRARIES")
  if(NOT FW_SOURCES)
    message(FATAL_ERROR "firmware_executable(${name}): SOURCES is required")
  endif()
  if(FW_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "firmware_executable(${name}): unknown arguments ${FW_UNPARSED_ARGUMENTS}")
  endif()

  add_executable(${name} ${FW_SOURCES})
  set_target_properties(${name} PROPERTIES
    SUFFIX ".elf"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    LINK_DEPENDS "${FIRMWARE_LINKER_SCRIPT}")
  target_link_libraries(${name} PRIVATE firmware_startup firmware_options ${FW_LIBRARIES})
  if(FW_WHOLE_LIBRARIES)
    # Behind the start-up, since it links board support as an ordinary
    # archive, which must follow it. The override keeps each library one
    # whole archive where another library links it as an ordinary one.
    list(JOIN FW_WHOLE_LIBRARIES "," whole)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${whole}>")
    foreach(lib IN LISTS FW_WHOLE_LIBRARIES)
      set_property(TARGET ${name} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    endforeach()
  endif()

  if(FW_NEWLIB_SEMIHOSTING)
    set(c_library --specs=rdimon.specs)
  else()
    set(c_library --specs=nano.specs)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  target_link_options(${name} PRIVATE
    -nostartfiles ${c_library}
    "-T${FIRMWARE_LINKER_SCRIPT}"
    "LINKER:-Map=${out}.map")

  find_program(FIRMWARE_OBJCOPY NAMES ${CMAKE_OBJCOPY} arm-none-eabi-objcopy REQUIRED)
  find_program(FIRMWARE_SIZE NAMES ${CMAKE_SIZE} arm-none-eabi-size REQUIRED)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            "-DELF=${out}.elf" "-DSIZE_TOOL=${FIRMWARE_SIZE}"
            "-DFLASH_BUDGET=${FIRMWARE_FLASH_BUDGET}" "-DRAM_BUDGET=${FIRMWARE_RAM_BUDGET}"
            -P "${FIRMWARE_SIZE_SCRIPT}"
    COMMAND "${FIRMWARE_OBJCOPY}" -O ihex "${out}.elf" "${out}.hex"
    COMMAND "${FIRMWARE_OBJCOPY}" -O binary "${out}.elf" "${out}.bin"
    BYPRODUCTS "${out}.hex" "${out}.bin" "${out}.map"
    VERBATIM)
endfunction()
