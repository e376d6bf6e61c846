// The read path between the core and the flash: reads are whole 64-bit flash
// words ("lines"); a read that misses costs the wait states; a one-line
// prefetch buffer fetches the line after the last instruction line; a 4-line
// instruction cache keeps lines used, literals too when LITEN allows it.
// Hits cost nothing. Replacement is round-robin. Everything here is exact and
// deterministic; board/core/README.md lists which details are assumptions.
#pragma once

#include <array>
#include <cstdint>

namespace vb {

struct FlashReadPath {
  unsigned wait_states = 0;  // extra cycles of a read that the buffers miss
  bool prefetch = true;      // CPUSS.CTL.PREFETCH
  bool icache = true;        // CPUSS.CTL.ICACHE
  bool literals = true;      // CPUSS.CTL.LITEN: data reads use the cache and prefetch too
  bool operator==(const FlashReadPath&) const = default;
};

class FlashLines {
 public:
  static constexpr unsigned kCacheLines = 4;
  static constexpr uint32_t kNoLine = UINT32_MAX;
  static constexpr uint32_t kLines = 128 * 1024 / 8;  // of the flash (Core.h checks)
  // The cache's lines in the order they came in, 16 bits each, the newest in
  // the low bits: a line enters by a shift, and the one shifted out is the
  // slot that round-robin replacement reuses. An empty slot holds kLines.
  static constexpr uint64_t kEmptyCache = uint64_t(kLines) * 0x0001000100010001u;

  static uint32_t line_of(uint32_t address) { return address >> 3; }
  static uint64_t with_line(uint64_t lines, uint32_t line) { return lines << 16 | line; }
  static bool holds(uint64_t lines, uint32_t line) {
    const uint64_t x = lines ^ uint64_t(line) * 0x0001000100010001u;  // a slot of 0 where it is
    return ((x - 0x0001000100010001u) & ~x & 0x8000800080008000u) != 0;
  }
  static uint32_t slot(uint64_t lines, unsigned i) { return uint32_t(lines >> (16 * i)) & 0xFFFF; }

  void configure(const FlashReadPath& path) {
    path_ = path;
    invalidate();
  }
  const FlashReadPath& path() const { return path_; }
  // The buffers' state, for host code that tests and updates it in place.
  const uint64_t* cache_lines() const { return &lines_; }
  const uint8_t* resident_lines() const { return resident_.data(); }
  const uint32_t* prefetched_line() const { return &prefetched_; }
  void invalidate() {
    lines_ = kEmptyCache;
    resident_.fill(0);
    prefetched_ = kNoLine;
  }

  // Extra cycles of an instruction fetch from `line`.
  unsigned fetch(uint32_t line) {
    const bool in_cache = cached(line);
    const bool hit = int(in_cache) | int(line == prefetched_);
    if (path_.icache && !in_cache) insert(line);
    if (path_.prefetch) prefetched_ = line + 1;
    return hit ? 0 : path_.wait_states;
  }

  // Extra cycles of a data read (a literal, a table, a vector) from `line`.
  unsigned read_data(uint32_t line) {
    if (!path_.literals || !(path_.icache || path_.prefetch)) return path_.wait_states;
    if (held(line)) return 0;
    if (path_.icache) insert(line);
    return path_.wait_states;
  }

 private:
  bool cached(uint32_t line) const { return resident_[line]; }
  bool held(uint32_t line) const { return int(line == prefetched_) | int(cached(line)); }
  void insert(uint32_t line) {
    resident_[slot(lines_, kCacheLines - 1)] = 0;
    lines_ = with_line(lines_, line);
    resident_[line] = 1;
  }

  FlashReadPath path_;
  uint64_t lines_ = kEmptyCache;
  // Whether each line is in the cache (one flag per line, and one for the
  // empty slots' kLines).
  std::array<uint8_t, kLines + 1> resident_{};
  uint32_t prefetched_ = kNoLine;
};

}  // namespace vb
