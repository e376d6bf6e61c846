// Everything the program prints (semihosting now, later also the console UART),
// kept in order so tests and expectations can see it, and optionally echoed to
// the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Listeners.h"

namespace vb {

enum class OutputStream { Stdout, Stderr };

class OutputSink {
 public:
  // Called after each write with all text so far and the offset of the new bytes.
  using Listener = Listeners<const std::string&, size_t>::Listener;

  void write(OutputStream stream, std::string_view bytes);
  const std::string& text() const { return text_; }  // both streams, in order
  const std::string& text(OutputStream stream) const {
    return stream == OutputStream::Stdout ? stdout_ : stderr_;
  }

  // Echo writes to the host's stdout / stderr (off by default).
  void set_passthrough(bool on) { passthrough_ = on; }

  int add_listener(Listener listener) { return listeners_.add(std::move(listener)); }
  void remove_listener(int id) { listeners_.remove(id); }

 private:
  std::string text_, stdout_, stderr_;
  bool passthrough_ = false;
  Listeners<const std::string&, size_t> listeners_;
};

// Watches a growing text for one string, scanning each byte only once.
class TextWatch {
 public:
  explicit TextWatch(std::string wanted) : wanted_(std::move(wanted)) {}
  // True once `wanted` has appeared at or after the watch's starting point.
  bool update(const std::string& text, size_t first_new);
  bool seen() const { return seen_; }
  const std::string& wanted() const { return wanted_; }
  // Ignore everything before `offset` (text printed before the watch began).
  void start_at(size_t offset) { start_ = offset; }

 private:
  std::string wanted_;
  size_t start_ = 0;
  bool seen_ = false;
};

}  // namespace vb
