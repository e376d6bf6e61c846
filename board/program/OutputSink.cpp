/*
 * Appends program output to a combined text and to its stream's own, then tells listeners where
 * the new bytes begin; the watch uses that offset to look for one string without rescanning.
 */
#include "program/OutputSink.h"

#include <algorithm>
#include <cstdio>

namespace vb {

void OutputSink::write(OutputStream stream, std::string_view bytes) {
  if (bytes.empty()) return;
  const size_t first_new = text_.size();
  text_.append(bytes);
  (stream == OutputStream::Stdout ? stdout_ : stderr_).append(bytes);
  if (passthrough_) {
    FILE* host = stream == OutputStream::Stdout ? stdout : stderr;
    std::fwrite(bytes.data(), 1, bytes.size(), host);
    std::fflush(host);
  }
  listeners_.notify(text_, first_new);
}

bool TextWatch::update(const std::string& text, size_t first_new) {
  if (seen_) return true;
  // The wanted text may straddle the previous write and this one.
  const size_t overlap = wanted_.empty() ? 0 : wanted_.size() - 1;
  // For a four-letter text and new bytes at 10, the search starts at 7; the comparison keeps the
  // unsigned subtraction from wrapping near the beginning.
  const size_t from = std::max(start_, first_new > overlap ? first_new - overlap : 0);
  seen_ = text.find(wanted_, from) != std::string::npos;
  return seen_;
}

}  // namespace vb
