// What `vboard run` is asked to see: texts to expect, texts that fail the run,
// an exit status to expect. It watches the program's output, says when the run
// can stop, and turns the way the run stopped into an exit code and a message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "program/OutputSink.h"

namespace vb {

struct Verdict {
  int exit_code = 0;
  std::string message;  // one line for the user, without the "vboard:" prefix
};

class Expectations {
 public:
  Expectations(const std::vector<std::string>& expect, const std::vector<std::string>& fail,
               std::optional<int> expect_exit);

  // Feeds new output (as an OutputSink listener would); true when the outcome
  // is settled and the run should stop now.
  bool observe(const std::string& text, size_t first_new);
  Verdict verdict(const StopInfo& stop) const;
  // The longest text watched for: the output must keep at least that much to find it.
  size_t longest_text() const;

 private:
  bool any() const { return !expect_.empty() || expect_exit_.has_value(); }
  bool all_expected_seen() const;
  const TextWatch* failure_seen() const;
  std::string missing_texts() const;
  Verdict on_request() const;
  Verdict on_exit(int status, const std::string& why) const;
  Verdict on_limit() const;

  std::vector<TextWatch> expect_;
  std::vector<TextWatch> fail_;
  std::optional<int> expect_exit_;
};

}  // namespace vb
