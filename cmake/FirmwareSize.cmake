# Post-link budget check of a firmware ELF (run with cmake -P).
#   -DELF=<file> -DSIZE_TOOL=<arm-none-eabi-size> -DFLASH_BUDGET=<bytes> -DRAM_BUDGET=<bytes>
#
# Figures from `size` in Berkeley form: text covers every read-only section
# in flash (vectors, code, constants, constructor tables), data is the
# initialised data (in SRAM, with its initial image in flash), bss the
# zero-initialised data plus the main-stack reservation.
#   flash = text + data      RAM = data + bss
# On overflow the ELF is removed so that the next build links it again.

execute_process(COMMAND "${SIZE_TOOL}" -B -d "${ELF}"
                OUTPUT_VARIABLE report RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "size failed on ${ELF}")
endif()

string(REGEX MATCH "\n *([0-9]+)[ \t]+([0-9]+)[ \t]+([0-9]+)" row "${report}")
if(NOT row)
  message(FATAL_ERROR "cannot read the size report of ${ELF}:\n${report}")
endif()
math(EXPR flash "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
math(EXPR ram "${CMAKE_MATCH_2} + ${CMAKE_MATCH_3}")

function(usage_line label used budget out)
  math(EXPR tenths "(${used} * 1000 + ${budget} / 2) / ${budget}")
  math(EXPR whole "${tenths} / 10")
  math(EXPR fraction "${tenths} % 10")
  set(${out} "${label} ${used} of ${budget} bytes (${whole}.${fraction}%)" PARENT_SCOPE)
endfunction()

get_filename_component(program "${ELF}" NAME)
usage_line("flash" ${flash} ${FLASH_BUDGET} flash_line)
usage_line("RAM" ${ram} ${RAM_BUDGET} ram_line)
message("${program}: ${flash_line}, ${ram_line}")

if(flash GREATER FLASH_BUDGET OR ram GREATER RAM_BUDGET)
  file(REMOVE "${ELF}")
  message(FATAL_ERROR "${program} does not fit the MSPM0G3507 (flash ${FLASH_BUDGET}, RAM ${RAM_BUDGET} bytes)")
endif()
