// UART0 and UART2 against the vendor facts: power keys and reset, frame timing
// from the divisor, FIFO depth, level-crossing interrupts, the receive
// time-out, IIDX order, overrun, and what a peer with other settings sees on
// the wire. ULPCLK is set to 40 MHz, the firmware's setting, where IBRD 21,
// FBRD 45 and ×16 oversampling give 115191 baud (a bit lasts 8681.25 ns).
#include "ChipFixture.h"

namespace chiptest {
namespace {

constexpr uint32_t kUart0 = 0x40108000u, kUart2 = 0x40102000u;
constexpr uint32_t kClkdiv = 0x1000, kClksel = 0x1008, kIidx = 0x1020, kImask = 0x1028, kRis = 0x1030,
                   kIclr = 0x1048, kCtl0 = 0x1100, kLcrh = 0x1104, kStat = 0x1108, kIfls = 0x110C, kIbrd = 0x1110,
                   kFbrd = 0x1114, kTxdata = 0x1120, kRxdata = 0x1124;
constexpr uint32_t kRtout = 1u << 0, kFrmerr = 1u << 1, kParerr = 1u << 2, kOvrerr = 1u << 4, kRxint = 1u << 10,
                   kTxint = 1u << 11, kEot = 1u << 12;
constexpr uint32_t kBusy = 1u << 0, kRxfe = 1u << 2, kRxff = 1u << 3, kTxfe = 1u << 6, kTxff = 1u << 7;
constexpr uint32_t kRxeTxeFen = 0x00020018u, kLcrh8N1 = 0x30;
constexpr uint32_t kPincmTx = 0x82, kPincmRx = 0x00040082;
constexpr Picos kBit = 8'681'250;  // at 115191 baud
constexpr Picos kFrame = 10 * kBit;

class UartTest : public ChipTest {
 protected:
  UartTest() { chip.clocks().set({32'000'000, 80'000'000, 40'000'000, 0}); }

  // The firmware's order: reset and power, clock, CTL0 with ENABLE clear,
  // divisor, format, then ENABLE.
  void configure(uint32_t base, uint32_t ctl0 = kRxeTxeFen, uint32_t lcrh = kLcrh8N1, uint32_t ibrd = 21,
                 uint32_t clkdiv = 0, uint32_t fbrd = 45) {
    route_pins(base);
    power_up(base);
    wr(base + kClksel, 0x8);
    wr(base + kClkdiv, clkdiv);
    wr(base + kCtl0, ctl0);
    wr(base + kIbrd, ibrd);
    wr(base + kFbrd, fbrd);
    wr(base + kLcrh, lcrh);
    wr(base + kCtl0, ctl0 | 1);
  }
  // The board's pins of the UART given to it as the firmware gives them:
  // function 2 with the connection bit, RX with its input buffer on.
  void route_pins(uint32_t base, uint32_t tx = kPincmTx, uint32_t rx = kPincmRx) {
    wr(Iomux::kBase + 4 * (base == kUart0 ? 21 : 43), tx);  // PA10 or PB17
    wr(Iomux::kBase + 4 * (base == kUart0 ? 22 : 44), rx);  // PA11 or PB18
  }
  // Writes bytes to TXDATA; returns when the first write happened.
  Picos send(uint32_t base, std::string_view bytes) {
    Picos first = m.now();
    for (char c : bytes) wr(base + kTxdata, uint8_t(c));
    return first;
  }
  // The peer starts sending now; returns when.
  Picos peer_send(std::string_view bytes) {
    launchpad.console().send(bytes);
    return m.now();
  }
  // RIS & mask at exactly t (a run overshoots its limit by up to an instruction).
  bool ris_at(uint32_t base, uint32_t mask, Picos t) {
    bool seen = false;
    m.schedule_at(t, [&] { seen = peek(base + kRis) & mask; });
    run_until(t);
    return seen;
  }
  std::string drain_rx(uint32_t base) {
    std::string text;
    while (!(rd(base + kStat) & kRxfe)) text.push_back(char(rd(base + kRxdata)));
    return text;
  }
};

TEST_F(UartTest, UnpoweredIgnoresWritesAndReadsZeroUntilTheKeyedPowerUp) {
  wr(kUart0 + kIbrd, 21);
  EXPECT_EQ(peek(kUart0 + kIbrd), 0u);
  EXPECT_EQ(peek(kUart0 + kCtl0), 0u);
  wr(kUart0 + 0x800, 0x25000001u);  // wrong key
  EXPECT_EQ(peek(kUart0 + 0x800), 0u);
  wr(kUart0 + 0x800, 0x26000001u);
  EXPECT_EQ(peek(kUart0 + kCtl0), 0x38u) << "reset value";
  EXPECT_EQ(peek(kUart0 + kIfls), 0x22u) << "reset value";
  EXPECT_EQ(peek(kUart0 + kStat), kRxfe | kTxfe);
}

TEST_F(UartTest, ResetEmptiesTheFifosAndRestoresRegisters) {
  configure(kUart0, kRxeTxeFen, kLcrh8N1, 0);  // IBRD 0: nothing moves
  send(kUart0, "abcd");
  EXPECT_EQ(peek(kUart0 + kStat), kBusy | kRxfe | kTxff);
  wr(kUart0 + 0x804, 0xB1000001u);
  EXPECT_EQ(peek(kUart0 + kStat), kRxfe | kTxfe);
  EXPECT_EQ(peek(kUart0 + kCtl0), 0x38u);
  EXPECT_EQ(peek(kUart0 + 0x814), 1u << 16) << "RESETSTKY";
}

TEST_F(UartTest, ZeroDivisorMovesNothingUntilItIsSet) {
  configure(kUart0, kRxeTxeFen, kLcrh8N1, 0);
  send(kUart0, "k");
  run_for(kMs);
  EXPECT_EQ(launchpad.console().received(), "");
  wr(kUart0 + kIbrd, 21);
  run_for(2 * kFrame);
  EXPECT_EQ(launchpad.console().received(), "k");
}

struct FrameCase {
  const char* name;
  uint32_t ctl0, lcrh, ibrd, fbrd, clkdiv;
  uint32_t peer_baud;
  FrameFormat format;
  Picos frame_time;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class UartFrameTest : public UartTest, public ::testing::WithParamInterface<FrameCase> {};

// EOT marks the end of the last stop bit; the peer, set up the same way,
// decodes the byte; BUSY covers the frame.
TEST_P(UartFrameTest, FrameLastsItsBitsAndArrivesIntact) {
  const FrameCase& c = GetParam();
  launchpad.console().set_settings({c.peer_baud, c.format});
  configure(kUart0, c.ctl0, c.lcrh, c.ibrd, c.clkdiv, c.fbrd);
  Picos t0 = send(kUart0, "\x15");
  EXPECT_TRUE(peek(kUart0 + kStat) & kBusy);
  EXPECT_FALSE(ris_at(kUart0, kEot, t0 + c.frame_time - 1));
  EXPECT_TRUE(ris_at(kUart0, kEot, t0 + c.frame_time + 1));
  EXPECT_FALSE(peek(kUart0 + kStat) & kBusy);
  ASSERT_EQ(launchpad.console().frames().size(), 1u);
  EXPECT_EQ(launchpad.console().received(), "\x15");
  EXPECT_FALSE(launchpad.console().frames()[0].any_error());
}

constexpr FrameFormat k8N1{8, Parity::None, 1}, k7E2{7, Parity::Even, 2}, k8O1{8, Parity::Odd, 1},
    k5N1{5, Parity::None, 1};

INSTANTIATE_TEST_SUITE_P(
    Formats, UartFrameTest,
    ::testing::Values(FrameCase{"8N1_x16", kRxeTxeFen, kLcrh8N1, 21, 45, 0, 115200, k8N1, kFrame},
                      FrameCase{"7E2", kRxeTxeFen, 0x2E, 21, 45, 0, 115200, k7E2, 11 * kBit},
                      FrameCase{"8O1", kRxeTxeFen, 0x32, 21, 45, 0, 115200, k8O1, 11 * kBit},
                      FrameCase{"5N1", kRxeTxeFen, 0x00, 21, 45, 0, 115200, k5N1, 7 * kBit},
                      // 8 x 43.40625 / 40 MHz: the same 8681.25 ns bit.
                      FrameCase{"x8_oversampling", kRxeTxeFen | (1u << 15), kLcrh8N1, 43, 26, 0, 115200, k8N1, kFrame},
                      // 16 x 43.40625 / 40 MHz = 17362.5 ns.
                      FrameCase{"57600", kRxeTxeFen, kLcrh8N1, 43, 26, 0, 57600, k8N1, 10 * 17'362'500},
                      // 16 x 10.84375 / (40 MHz / 2) = 8675 ns.
                      FrameCase{"divided_clock", kRxeTxeFen, kLcrh8N1, 10, 54, 1, 115200, k8N1, 10 * 8'675'000}),
    [](const auto& info) { return std::string(info.param.name); });

// A character in flight keeps its timing; the next one starts at the new rate.
TEST_F(UartTest, ClockIsReadWhenEachCharacterStarts) {
  configure(kUart0);
  Picos t0 = send(kUart0, "ab");
  run_until(t0 + kFrame / 2);
  chip.clocks().set({32'000'000, 80'000'000, 20'000'000, 0});
  EXPECT_FALSE(ris_at(kUart0, kTxint | kEot, t0 + kFrame - 1));
  Picos end = t0 + kFrame + 2 * kFrame;
  EXPECT_FALSE(ris_at(kUart0, kEot, end - 1));
  EXPECT_TRUE(ris_at(kUart0, kEot, end + 1));
}

TEST_F(UartTest, TransmitFifoHoldsFourBehindTheShifterAndLosesWritesWhenFull) {
  configure(kUart0);
  send(kUart0, "ABCD");
  EXPECT_FALSE(peek(kUart0 + kStat) & kTxff) << "the shifter took A";
  send(kUart0, "E");
  EXPECT_TRUE(peek(kUart0 + kStat) & kTxff);
  send(kUart0, "F");  // lost
  run_for(7 * kFrame);
  EXPECT_EQ(launchpad.console().received(), "ABCDE");
  EXPECT_EQ(peek(kUart0 + kStat), kRxfe | kTxfe);
}

TEST_F(UartTest, WithoutFifosTheHoldingRegisterKeepsOneByte) {
  configure(kUart0, 0x18);
  send(kUart0, "AB");
  EXPECT_TRUE(peek(kUart0 + kStat) & kTxff);
  send(kUart0, "C");  // lost
  run_for(4 * kFrame);
  EXPECT_EQ(launchpad.console().received(), "AB");
}

TEST_F(UartTest, SingleByteIntoAnEmptyFifoRaisesNoTxint) {
  configure(kUart0);
  Picos t0 = send(kUart0, "x");
  EXPECT_FALSE(ris_at(kUart0, kTxint, t0 + 3 * kFrame));
  EXPECT_TRUE(peek(kUart0 + kRis) & kEot);
}

struct TxLevelCase {
  uint32_t code;
  unsigned frames_until_txint;  // frames that end before the fill reaches the level
};

class UartTxLevelTest : public UartTest, public ::testing::WithParamInterface<TxLevelCase> {};

// Five bytes: the shifter takes one at once, so the FIFO holds 4 and each
// frame's end drops the fill by one: 4 → 3 → 2 → 1 → 0.
TEST_P(UartTxLevelTest, TxintWhenTheFillFallsToTheLevel) {
  configure(kUart0);
  wr(kUart0 + kIfls, 0x20 | GetParam().code);
  Picos t0 = send(kUart0, "12345");
  wr(kUart0 + kIclr, kTxint);  // "empty" already crossed as the shifter took the first byte
  Picos crossing = t0 + GetParam().frames_until_txint * kFrame;
  EXPECT_FALSE(ris_at(kUart0, kTxint, crossing - kBit));
  EXPECT_TRUE(ris_at(kUart0, kTxint, crossing + kBit));
}

template <typename Case>
std::string code_name(const ::testing::TestParamInfo<Case>& info) {
  return "code_" + std::to_string(info.param.code);
}

INSTANTIATE_TEST_SUITE_P(IflsCodes, UartTxLevelTest,
                         ::testing::Values(TxLevelCase{3, 1}, TxLevelCase{2, 2}, TxLevelCase{0, 2},
                                           TxLevelCase{1, 3}, TxLevelCase{5, 4}),
                         code_name<TxLevelCase>);

struct RxLevelCase {
  uint32_t code;
  unsigned bytes_for_rxint;
};

class UartRxLevelTest : public UartTest, public ::testing::WithParamInterface<RxLevelCase> {};

TEST_P(UartRxLevelTest, RxintWhenTheFillRisesToTheLevel) {
  configure(kUart0);
  wr(kUart0 + kIfls, (GetParam().code << 4) | 2);
  Picos t0 = peer_send("abcd");
  unsigned n = GetParam().bytes_for_rxint;
  EXPECT_FALSE(ris_at(kUart0, kRxint, t0 + (n - 1) * kFrame + kFrame / 2));
  EXPECT_TRUE(ris_at(kUart0, kRxint, t0 + n * kFrame));
}

INSTANTIATE_TEST_SUITE_P(IflsCodes, UartRxLevelTest,
                         ::testing::Values(RxLevelCase{1, 1}, RxLevelCase{2, 2}, RxLevelCase{3, 3},
                                           RxLevelCase{5, 4}),
                         code_name<RxLevelCase>);

TEST_F(UartTest, RxintIsACrossingNotALevel) {
  configure(kUart0);
  Picos t0 = peer_send("ab");
  run_until(t0 + 2 * kFrame + kBit);
  wr(kUart0 + kIclr, kRxint);
  peer_send("c");  // fill 2 → 3: no new crossing
  run_for(2 * kFrame);
  EXPECT_FALSE(peek(kUart0 + kRis) & kRxint);
  EXPECT_EQ(drain_rx(kUart0), "abc");
}

TEST_F(UartTest, ReceiveTimeoutAfterRxtoselBitTimesWithDataWaiting) {
  configure(kUart0);
  wr(kUart0 + kIfls, 0x422);  // 4 bit times
  Picos t0 = peer_send("a");
  Picos frame_end = t0 + kFrame;  // at the UART's bit timing
  EXPECT_FALSE(ris_at(kUart0, kRtout, frame_end + 4 * kBit - 1));
  EXPECT_TRUE(ris_at(kUart0, kRtout, frame_end + 4 * kBit + 1));
  EXPECT_FALSE(peek(kUart0 + kRis) & kRxint) << "one byte is below the level";
}

TEST_F(UartTest, NoReceiveTimeoutOnceTheFifoIsEmptiedOrWhenOff) {
  configure(kUart0);
  wr(kUart0 + kIfls, 0x422);
  Picos t0 = peer_send("a");
  run_until(t0 + kFrame);
  EXPECT_EQ(rd(kUart0 + kRxdata), uint32_t('a'));
  EXPECT_FALSE(ris_at(kUart0, kRtout, t0 + 3 * kFrame));
  wr(kUart0 + kIfls, 0x022);  // time-out off
  peer_send("b");
  EXPECT_FALSE(ris_at(kUart0, kRtout, m.now() + 3 * kFrame));
}

// RTOUT (1) before RXINT (11) before TXINT (12); each IIDX read clears what it
// reports, and the line into the NVIC follows MIS.
TEST_F(UartTest, IidxReportsInPriorityOrderAndReadClears) {
  configure(kUart0);
  wr(kUart0 + kIfls, 0x422);
  wr(kUart0 + kImask, kRtout | kRxint | kTxint);
  send(kUart0, "12345");
  Picos t0 = peer_send("ab");
  run_until(t0 + 4 * kFrame);
  EXPECT_EQ(peek(kUart0 + kRis) & (kRtout | kRxint | kTxint), kRtout | kRxint | kTxint);
  EXPECT_TRUE(irq_line(kIrqUart0));
  EXPECT_EQ(rd(kUart0 + kIidx), 0x01u);
  EXPECT_EQ(rd(kUart0 + kIidx), 0x0Bu);
  EXPECT_TRUE(irq_line(kIrqUart0));
  EXPECT_EQ(rd(kUart0 + kIidx), 0x0Cu);
  EXPECT_EQ(rd(kUart0 + kIidx), 0u);
  EXPECT_FALSE(irq_line(kIrqUart0));
}

TEST_F(UartTest, Uart2DrivesItsOwnInterruptLine) {
  configure(kUart2);
  wr(kUart2 + kImask, kEot);
  Picos t0 = send(kUart2, "z");
  run_until(t0 + kFrame + kBit);
  EXPECT_TRUE(irq_line(kIrqUart2));
  EXPECT_FALSE(irq_line(kIrqUart0));
  EXPECT_EQ(launchpad.uart2_peer().received(), "z");
}

TEST_F(UartTest, OverrunKeepsFourAndLosesTheNewByte) {
  configure(kUart0);
  Picos t0 = peer_send("abcdef");
  run_until(t0 + 4 * kFrame);
  EXPECT_EQ(peek(kUart0 + kStat) & (kRxff | kRxfe), kRxff);
  EXPECT_FALSE(peek(kUart0 + kRis) & kOvrerr);
  run_until(t0 + 7 * kFrame);
  EXPECT_TRUE(peek(kUart0 + kRis) & kOvrerr);
  EXPECT_EQ(drain_rx(kUart0), "abcd");
  EXPECT_EQ(rd(kUart0 + kRxdata), 0u) << "empty FIFO reads 0";
}

TEST_F(UartTest, PeerAtAnotherBaudRateDeliversGarbageWithFramingErrors) {
  configure(kUart0);
  launchpad.console().set_settings({9600, k8N1});
  peer_send("A");
  run_for(2 * kMs);
  EXPECT_TRUE(peek(kUart0 + kRis) & kFrmerr);
  std::vector<uint32_t> entries;
  while (!(rd(kUart0 + kStat) & kRxfe)) entries.push_back(rd(kUart0 + kRxdata));
  ASSERT_FALSE(entries.empty());
  for (uint32_t entry : entries) {
    EXPECT_NE(entry & 0xFF, uint32_t('A'));
    EXPECT_TRUE(entry & (1u << 8)) << "FRMERR in RXDATA";
  }
}

TEST_F(UartTest, UartAtAnotherBaudRateIsGarbageToThePeer) {
  configure(kUart0, kRxeTxeFen, kLcrh8N1, 2);  // about 926 kbaud
  launchpad.console().set_settings({115200, k8N1});
  send(kUart0, "hello");
  run_for(2 * kMs);
  EXPECT_NE(launchpad.console().received(), "hello");
  // A 115191-baud zero byte is over before a 9600-baud peer samples its
  // first data bit: the peer sees a start bit and then an idle line.
  launchpad.console().clear();
  launchpad.console().set_settings({9600, k8N1});
  configure(kUart0);
  send(kUart0, std::string(1, '\0'));
  run_for(3 * kMs);
  EXPECT_EQ(launchpad.console().received(), "\xFF");
}

TEST_F(UartTest, ParityMismatchFlagsTheFrame) {
  configure(kUart0, kRxeTxeFen, 0x32);  // 8O1
  launchpad.console().set_settings({115200, {8, Parity::Even, 1}});
  peer_send("A");
  run_for(2 * kFrame);
  EXPECT_TRUE(peek(kUart0 + kRis) & kParerr);
  EXPECT_EQ(rd(kUart0 + kRxdata), uint32_t('A') | (1u << 9));
}

// A pin set up wrongly cuts the device off: each case spoils one pin of one
// UART, and only what depends on that pin stops getting through.
struct PinCase {
  const char* name;
  uint32_t base;
  uint32_t tx, rx;  // PINCM values of the TX and RX pins
  bool tx_reaches_peer, rx_reaches_uart;
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class UartPinTest : public UartTest, public ::testing::WithParamInterface<PinCase> {};

TEST_P(UartPinTest, FramesPassOnlyThroughPinsGivenToTheUart) {
  const PinCase& c = GetParam();
  configure(c.base);
  route_pins(c.base, c.tx, c.rx);
  SerialPeer& peer = c.base == kUart0 ? launchpad.console() : launchpad.uart2_peer();
  send(c.base, "T");
  peer.send("R");
  run_for(3 * kFrame);
  EXPECT_EQ(peer.received(), c.tx_reaches_peer ? "T" : "");
  EXPECT_EQ(drain_rx(c.base), c.rx_reaches_uart ? "R" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Pins, UartPinTest,
    ::testing::Values(PinCase{"Uart0Routed", kUart0, kPincmTx, kPincmRx, true, true},
                      PinCase{"Uart0TxAsGpio", kUart0, 0x81, kPincmRx, false, true},
                      PinCase{"Uart0TxUnconnected", kUart0, 0x02, kPincmRx, false, true},
                      PinCase{"Uart0TxWrongFunction", kUart0, 0x83, kPincmRx, false, true},
                      PinCase{"Uart0RxWithoutInputBuffer", kUart0, kPincmTx, 0x82, true, false},
                      PinCase{"Uart0RxAsGpio", kUart0, kPincmTx, 0x00040081, true, false},
                      PinCase{"Uart2Routed", kUart2, kPincmTx, kPincmRx, true, true},
                      PinCase{"Uart2TxAsGpio", kUart2, 0x81, kPincmRx, false, true},
                      PinCase{"Uart2RxWithoutInputBuffer", kUart2, kPincmTx, 0x82, true, false},
                      PinCase{"Uart2RxUnconnected", kUart2, kPincmTx, 0x00040002, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UartTest, TheOtherUartsPinsDoNotCarryUart0) {
  configure(kUart0);
  route_pins(kUart0, 0, 0);
  route_pins(kUart2);  // UART2's pins routed, UART0's not
  send(kUart0, "x");
  run_for(2 * kFrame);
  EXPECT_EQ(launchpad.console().received(), "");
  EXPECT_EQ(launchpad.uart2_peer().received(), "");
}

}  // namespace
}  // namespace chiptest
