#include "devices/UartPins.h"

namespace vb {

namespace {

// Copies each frame put on `from` to `to` while `passes()` says the pin lets
// it through. Nothing listens on `from` itself, so its history is dropped.
template <typename Passes>
void relay(SerialLine& from, SerialLine& to, Passes passes) {
  from.on_frame([&from, &to, passes](Picos t0, const BitTiming& timing, uint16_t data, const FrameFormat& format) {
    if (passes()) to.send_frame(t0, timing, data, format);
    from.forget_before(t0);
  });
}

}  // namespace

UartPins::UartPins(const Pads& pads, Uart& uart, Pin tx, Pin rx, uint8_t function) {
  relay(uart.tx_line(), to_device_, [&pads, tx, function] { return pads.routes_output(tx, function); });
  relay(from_device_, uart.rx_line(), [&pads, rx, function] { return pads.routes_input(rx, function); });
}

}  // namespace vb
