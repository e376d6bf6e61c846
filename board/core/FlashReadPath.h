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

  static uint32_t line_of(uint32_t address) { return address >> 3; }

  void configure(const FlashReadPath& path) {
    path_ = path;
    invalidate();
  }
  const FlashReadPath& path() const { return path_; }
  // The buffers' state, for host code that tests and updates it in place.
  const uint32_t* cached_lines() const { return cache_.data(); }
  const uint8_t* resident_lines() const { return resident_.data(); }
  const uint32_t* prefetched_line() const { return &prefetched_; }
  const unsigned* next_victim() const { return &victim_; }
  void invalidate() {
    for (unsigned i = 0; i < kCacheLines; ++i) cache_[i] = kLines + i;
    resident_.fill(0);
    victim_ = 0;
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
    resident_[cache_[victim_]] = 0;
    cache_[victim_] = line;
    resident_[line] = 1;
    victim_ = (victim_ + 1) % kCacheLines;
  }

  FlashReadPath path_;
  // Lines in the cache; a slot that holds none holds a line number past the
  // flash's, its own, so that no read matches it.
  std::array<uint32_t, kCacheLines> cache_{kLines, kLines + 1, kLines + 2, kLines + 3};
  // Whether each line is in the cache (one flag per line; the empty slots' too).
  std::array<uint8_t, kLines + kCacheLines> resident_{};
  unsigned victim_ = 0;
  uint32_t prefetched_ = kNoLine;
};

}  // namespace vb
