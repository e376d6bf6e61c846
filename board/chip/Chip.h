// The MSPM0G3507: every peripheral model mapped at its base address with its
// interrupt line wired, the clock tree, and the pads, where the chip ends. What
// sits on the pins is the board's business (board/LaunchPad). One Chip per
// Machine; the Machine must outlive it.
#pragma once

#include <memory>

#include "chip/Adc.h"
#include "chip/ClockTree.h"
#include "chip/Cpuss.h"
#include "chip/Gpio.h"
#include "chip/Iomux.h"
#include "chip/Pads.h"
#include "chip/Spi.h"
#include "chip/Sysctl.h"
#include "chip/Timg.h"
#include "chip/Uart.h"
#include "chip/Vref.h"

namespace vb {

// NVIC interrupt numbers of the modelled blocks.
constexpr unsigned kIrqGroup1 = 1, kIrqTimg8 = 2, kIrqAdc0 = 4, kIrqSpi1 = 10, kIrqUart2 = 14, kIrqUart0 = 15, kIrqTimg7 = 20,
                   kIrqTimg12 = 21;

class Chip {
 public:
  explicit Chip(Machine& machine);
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  // Every model back to its power-on state (a system reset).
  void reset();

  // --- Models ---
  ClockTree& clocks() { return clocks_; }
  Sysctl& sysctl() { return sysctl_; }
  Cpuss& cpuss() { return cpuss_; }
  Pads& pads() { return pads_; }
  Iomux& iomux() { return iomux_; }
  Gpio& gpio(Port port) { return port == Port::A ? gpioa_ : gpiob_; }
  Timg& timg7() { return timg7_; }
  Timg& timg8() { return timg8_; }
  Timg& timg12() { return timg12_; }
  Adc& adc() { return adc_; }
  Vref& vref() { return vref_; }
  Uart& uart0() { return uart0_; }
  Uart& uart2() { return uart2_; }
  Spi& spi1() { return spi1_; }

 private:
  void map_models();
  void wire_interrupts();

  Machine& machine_;
  ClockTree clocks_;
  Cpuss cpuss_;
  Sysctl sysctl_;
  Pads pads_;
  Iomux iomux_;
  Gpio gpioa_, gpiob_;
  Timg timg7_, timg8_, timg12_;
  Vref vref_;
  Adc adc_;
  AdcResultAlias adc_alias_;
  Uart uart0_, uart2_;
  Spi spi1_;
};

}  // namespace vb
