/* Memory layout of the MSPM0G3507: the vector table and code in flash, data
 * in SRAM, the 512-byte main stack at the top of SRAM. Every section that
 * ends up in flash is marked read-only so that `size` counts it as text, and
 * the stack is a section of its own so that it counts as RAM use. */

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 128K
  SRAM  (rwx) : ORIGIN = 0x20200000, LENGTH = 32K
}

ENTRY(Reset_Handler)

__main_stack_size = 0x200;
__stack_top = ABSOLUTE(ORIGIN(SRAM) + LENGTH(SRAM));

SECTIONS
{
  .text :
  {
    KEEP(*(.vectors))
    ASSERT(. == 48 * 4, "the vector table must be 48 words at flash address 0");
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.extab :
  {
    *(.ARM.extab* .gnu.linkonce.armextab.*)
  } > FLASH

  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH

  .preinit_array (READONLY) : ALIGN(4)
  {
    __preinit_array_start = .;
    KEEP(*(.preinit_array))
    __preinit_array_end = .;
  } > FLASH

  .init_array (READONLY) : ALIGN(4)
  {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } > FLASH

  .fini_array (READONLY) : ALIGN(4)
  {
    __fini_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*)))
    KEEP(*(.fini_array))
    __fini_array_end = .;
  } > FLASH

  /* Initialised data: runs in SRAM, its initial image follows the code in
   * flash and is copied by the reset code word by word. */
  .data : ALIGN(4)
  {
    __data_start__ = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end__ = .;
  } > SRAM AT> FLASH
  __data_load__ = LOADADDR(.data);

  .bss (NOLOAD) : ALIGN(8)
  {
    __bss_start__ = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(8);
    __bss_end__ = .;
  } > SRAM

  /* Start of the free SRAM between .bss and the main stack (newlib's heap). */
  end = __bss_end__;
  __end__ = __bss_end__;

  .main_stack (__stack_top - __main_stack_size) (NOLOAD) :
  {
    __main_stack_bottom = .;
    . += __main_stack_size;
  } > SRAM

  ASSERT(__bss_end__ <= __main_stack_bottom, "RAM overflow: .data and .bss run into the main stack")
  ASSERT(__stack_top == 0x20208000, "the initial MSP in the vector table is 0x20208000")

  /* Debug information and attributes are kept as the tools place them. */
  .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
}
