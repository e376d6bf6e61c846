/*
 * Builds the chip's models, maps their registers into the machine and carries their interrupt
 * levels to the core. Construction follows the member order in the header, which puts the clocks,
 * pads and VREF before the models that take them and the ADC before its alias page. Mapping and
 * wiring are done once, in the constructor; reset() returns the same objects to their initial
 * state and repeats neither.
 */
#include "chip/Chip.h"

namespace vb {

Chip::Chip(Machine& machine)
    : machine_(machine),
      clocks_(machine),
      cpuss_(machine),
      sysctl_(machine, clocks_),
      pads_(machine),
      iomux_(machine, pads_),
      gpioa_(machine, Port::A, pads_),
      gpiob_(machine, Port::B, pads_),
      timg7_(machine, clocks_, kTimg7),
      timg8_(machine, clocks_, kTimg8),
      timg12_(machine, clocks_, kTimg12),
      vref_(machine),
      adc_(machine, clocks_, vref_),
      adc_alias_(machine, adc_),
      uart0_(machine, clocks_, kUart0),
      uart2_(machine, clocks_, kUart2),
      spi1_(machine, clocks_) {
  map_models();
  wire_interrupts();
}

void Chip::map_models() {
  machine_.map(Sysctl::kBase, Sysctl::kSize, sysctl_);
  machine_.map(Cpuss::kBase, Cpuss::kSize, cpuss_);
  machine_.map(Iomux::kBase, Iomux::kSize, iomux_);
  machine_.map(Gpio::kBaseA, Gpio::kSize, gpioa_);
  machine_.map(Gpio::kBaseB, Gpio::kSize, gpiob_);
  for (Timg* timer : {&timg7_, &timg8_, &timg12_}) machine_.map(timer->base(), Timg::kSize, *timer);
  machine_.map(Vref::kBase, Vref::kSize, vref_);
  machine_.map(Adc::kBase, Adc::kSize, adc_);
  machine_.map(AdcResultAlias::kBase, AdcResultAlias::kSize, adc_alias_);
  for (Uart* uart : {&uart0_, &uart2_}) machine_.map(uart->base(), Uart::kSize, *uart);
  machine_.map(Spi::kBase, Spi::kSize, spi1_);
}

// GROUP1 is the OR of both ports' lines.
void Chip::wire_interrupts() {
  // The level passed in covers one port, so it is ignored and both are read: when port A drops
  // while port B is still pending, the shared line must stay high.
  auto group1 = [this](bool) {
    machine_.set_irq_line(kIrqGroup1, gpioa_.interrupts().line() || gpiob_.interrupts().line());
  };
  gpioa_.interrupts().on_line_change(group1);
  gpiob_.interrupts().on_line_change(group1);
  // Makes a handler for one IRQ number, captured by value because the handler outlives this
  // function.
  auto line = [this](unsigned irq) { return [this, irq](bool level) { machine_.set_irq_line(irq, level); }; };
  timg8_.interrupts().on_line_change(line(kIrqTimg8));
  timg7_.interrupts().on_line_change(line(kIrqTimg7));
  timg12_.interrupts().on_line_change(line(kIrqTimg12));
  adc_.interrupts().on_line_change(line(kIrqAdc0));
  uart0_.interrupts().on_line_change(line(kIrqUart0));
  uart2_.interrupts().on_line_change(line(kIrqUart2));
  spi1_.interrupts().on_line_change(line(kIrqSpi1));
}

// The blocks behind a GPRCM come back unpowered, so firmware has to power them again. The ADC
// alias is absent because it forwards to the ADC and keeps no results itself.
void Chip::reset() {
  cpuss_.reset();
  sysctl_.reset();
  iomux_.reset();
  for (ChipPeripheral* block : std::initializer_list<ChipPeripheral*>{&gpioa_, &gpiob_, &timg7_, &timg8_, &timg12_,
                                                                      &vref_, &adc_, &uart0_, &uart2_, &spi1_})
    block->power_on_reset();
}

}  // namespace vb
