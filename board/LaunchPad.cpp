/*
 * Initialisation order does the wiring: pin adapters come before the serial peers that use their
 * lines, and the lidar follows the UART2 peer it is given.
 */
#include "LaunchPad.h"

namespace vb {

LaunchPad::LaunchPad(Machine& machine, Chip& chip)
    : devices_(machine, chip.pads(), chip.adc()),
      console_pins_(chip.pads(), chip.uart0(), kConsoleTx, kConsoleRx, kUartFunction),
      lidar_pins_(chip.pads(), chip.uart2(), kLidarTx, kLidarRx, kUartFunction),
      console_(machine, console_pins_.to_device(), console_pins_.from_device()),
      uart2_peer_(machine, lidar_pins_.to_device(), lidar_pins_.from_device()),
      lcd_(machine, chip.pads(), chip.spi1()),
      lidar_(machine, uart2_peer_) {}

}  // namespace vb
