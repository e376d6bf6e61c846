// The MSPM0G3507's registers as the firmware uses them: one overlay struct per
// block under hw/, each offset checked at compile time, and one constant
// accessor object per instance so that code reads `UART0->CPU_INT.IIDX`,
// `TIMG7->COUNTERREGS.LOAD`, `IOMUX->SECCFG.PINCM[n]`, `NVIC->IP[5]`.
#pragma once

#include "hw/adc.h"
#include "hw/core.h"
#include "hw/core_ops.h"
#include "hw/factory.h"
#include "hw/gpio.h"
#include "hw/iomux.h"
#include "hw/memory_map.h"
#include "hw/spi.h"
#include "hw/sysctl.h"
#include "hw/timg.h"
#include "hw/uart.h"
#include "hw/vref.h"
