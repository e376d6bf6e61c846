/*
 * Gathers the program's output into one joint text and one per stream, then notifies listeners,
 * whose arguments are what TextWatch::update takes.
 */
#include "program/OutputSink.h"

#include <algorithm>
#include <cstdio>

namespace vb {

void OutputSink::Tail::append(std::string_view bytes, size_t keep) {
  // Cutting before the append leaves the new bytes whole at the end, where the listeners' offset
  // expects them.
  if (text.size() > 2 * keep) text.erase(0, text.size() - keep);
  text.append(bytes);
}

void OutputSink::write(OutputStream stream, std::string_view bytes) {
  if (bytes.empty()) return;
  both_.append(bytes, retained_);
  (stream == OutputStream::Stdout ? stdout_ : stderr_).append(bytes, retained_);
  if (passthrough_) {
    FILE* host = stream == OutputStream::Stdout ? stdout : stderr;
    std::fwrite(bytes.data(), 1, bytes.size(), host);
    std::fflush(host);
  }
  listeners_.notify(both_.text, both_.text.size() - bytes.size());
}

bool TextWatch::update(const std::string& text, size_t first_new) {
  if (seen_) return true;
  // The wanted text may straddle earlier writes and this one.
  const size_t overlap = std::min(fed_, wanted_.empty() ? 0 : wanted_.size() - 1);
  fed_ += text.size() - first_new;
  // For a wanted text of 4 bytes, with 10 fed and first_new at 100, the search starts at 97.
  const size_t from = first_new > overlap ? first_new - overlap : 0;
  seen_ = text.find(wanted_, from) != std::string::npos;
  return seen_;
}

}  // namespace vb
