// Everything the program prints (semihosting now, later also the console UART),
// in order, optionally echoed to the terminal, and handed to listeners write by
// write. Only the last part is kept, so that memory stays bounded whatever the
// program writes: before each write at least the last kRetained bytes (or more,
// if a watch asks for it) are still there, and at most twice that plus the
// write itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/Listeners.h"

namespace vb {

enum class OutputStream { Stdout, Stderr };

class OutputSink {
 public:
  // More than one command-line argument can hold (128 KiB on Linux), so any
  // --expect or --fail text fits, and ample for a failing program's last words.
  static constexpr size_t kRetained = 1024 * 1024;

  // Called after each write with the kept text, which ends with the new bytes,
  // and the offset in it of the new bytes.
  using Listener = Listeners<const std::string&, size_t>::Listener;

  void write(OutputStream stream, std::string_view bytes);
  // The kept text of both streams, in order: all of it while it is short.
  // Each stream alone is kept the same way.
  const std::string& text() const { return both_.text; }
  const std::string& text(OutputStream stream) const {
    return (stream == OutputStream::Stdout ? stdout_ : stderr_).text;
  }
  // Keeps at least `bytes` before each write from now on, for a watch that
  // looks for a text that long.
  void retain_at_least(size_t bytes) { retained_ = std::max(retained_, bytes); }

  // Echo writes to the host's stdout / stderr (off by default).
  void set_passthrough(bool on) { passthrough_ = on; }

  int add_listener(Listener listener) { return listeners_.add(std::move(listener)); }
  void remove_listener(int id) { listeners_.remove(id); }

 private:
  // The last part of one text. Cutting only once it holds twice what must be
  // kept moves each byte at most once more.
  struct Tail {
    std::string text;
    void append(std::string_view bytes, size_t keep);
  };

  Tail both_, stdout_, stderr_;
  size_t retained_ = kRetained;
  bool passthrough_ = false;
  Listeners<const std::string&, size_t> listeners_;
};

// Watches a growing text for one string, scanning each byte only once. Only
// what the watch is fed counts: text written before its first update is never
// part of a match.
class TextWatch {
 public:
  explicit TextWatch(std::string wanted) : wanted_(std::move(wanted)) {}
  // Feeds one write as a listener gets it. True once `wanted` has appeared.
  bool update(const std::string& text, size_t first_new);
  bool seen() const { return seen_; }
  const std::string& wanted() const { return wanted_; }

 private:
  std::string wanted_;
  size_t fed_ = 0;  // bytes fed so far: how far back before a write a match may start
  bool seen_ = false;
};

}  // namespace vb
