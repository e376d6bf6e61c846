/*
 * Judges a run by the texts it printed and the way it stopped. Output passes through observe(),
 * which updates the watches and tells the caller when to stop; verdict() then reads the same
 * watches together with the stop information. A failing text outranks every other outcome, so it
 * is looked for first in both places.
 */
#include "session/Expectations.h"

#include <algorithm>

#include "session/ExitCodes.h"

namespace vb {
namespace {

std::vector<TextWatch> watches(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// "label: message", unless the machine's diagnostic already starts with the label.
std::string labelled(const std::string& label, std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // Trailing newlines are gone by now, so a message of newlines alone yields just the label.
  if (message.empty()) return label;
  return message.starts_with(label) ? message : label + ": " + message;
}

}  // namespace

Expectations::Expectations(const std::vector<std::string>& expect, const std::vector<std::string>& fail,
                           std::optional<int> expect_exit)
    : expect_(watches(expect)), fail_(watches(fail)), expect_exit_(expect_exit) {}

bool Expectations::observe(const std::string& text, size_t first_new) {
  for (TextWatch& watch : expect_) watch.update(text, first_new);
  for (TextWatch& watch : fail_) watch.update(text, first_new);
  // A failing text settles the run even while an exit status is still awaited.
  if (failure_seen()) return true;
  // With an expected exit status the run goes on until the program exits.
  return !expect_.empty() && !expect_exit_ && all_expected_seen();
}

size_t Expectations::longest_text() const {
  size_t longest = 0;
  for (const std::vector<TextWatch>* watches : {&expect_, &fail_})
    for (const TextWatch& watch : *watches) longest = std::max(longest, watch.wanted().size());
  return longest;
}

bool Expectations::all_expected_seen() const {
  return std::all_of(expect_.begin(), expect_.end(), [](const TextWatch& w) { return w.seen(); });
}

// Gives the first seen text in the order they were listed, or null. The pointer refers into fail_,
// which is filled only by the constructor.
const TextWatch* Expectations::failure_seen() const {
  const auto found = std::find_if(fail_.begin(), fail_.end(), [](const TextWatch& w) { return w.seen(); });
  return found == fail_.end() ? nullptr : &*found;
}

std::string Expectations::missing_texts() const {
  std::string missing;
  for (const TextWatch& watch : expect_)
    if (!watch.seen()) missing += (missing.empty() ? "\"" : ", \"") + watch.wanted() + "\"";
  return missing;
}

Verdict Expectations::verdict(const StopInfo& stop) const {
  if (const TextWatch* failure = failure_seen())
    return {exit_code::kExpectationFailed, "failed: printed \"" + failure->wanted() + "\""};
  switch (stop.reason) {
    case Stop::Requested: return on_request();
    case Stop::Exit: return on_exit(stop.exit_status, stop.message);
    case Stop::Limit: return on_limit();
    case Stop::Lockup: return {exit_code::kFault, labelled("lockup", stop.message)};
    case Stop::Unmapped: return {exit_code::kUnmapped, labelled("unmapped", stop.message)};
    default: return {exit_code::kFault, labelled("unexpected stop", stop.message)};
  }
}

Verdict Expectations::on_request() const {
  // This is the condition on which observe() asks for a stop, so such a stop counts as a pass.
  // With an exit status expected, a requested stop is an interruption even if every text was seen.
  if (!expect_.empty() && !expect_exit_ && all_expected_seen())
    return {exit_code::kPassed, "passed: printed every expected text"};
  return {exit_code::kInterrupted, "interrupted"};
}

Verdict Expectations::on_exit(int status, const std::string& why) const {
  const std::string exited = why.empty() ? "program exited with status " + std::to_string(status) : why;
  // Failing texts do not count in any(): a run given only those still ends with the program's own
  // status.
  if (!any()) {
    const int code = exit_code::from_program_status(status);
    // Status 5 stays 5 with no note; status 200 becomes 63 and the message gains "(exit code 63)".
    const bool remapped = code != status;
    return {code, exited + (remapped ? " (exit code " + std::to_string(code) + ")" : "")};
  }
  // Missing texts are reported ahead of a wrong status, so a run with both faults names only the
  // texts.
  const std::string missing = missing_texts();
  if (!missing.empty()) return {exit_code::kExpectationFailed, "failed: " + exited + " before printing " + missing};
  if (expect_exit_ && status != *expect_exit_)
    return {exit_code::kExpectationFailed, "failed: " + exited + ", expected status " + std::to_string(*expect_exit_)};
  // When only texts were expected, any exit status passes once they are all seen: a program that
  // exits with 5 still gives kPassed.
  return {exit_code::kPassed, "passed: " + exited + " as expected"};
}

Verdict Expectations::on_limit() const {
  if (!any()) return {exit_code::kTimeLimit, "time limit reached"};
  const std::string missing = missing_texts();
  if (!missing.empty()) return {exit_code::kExpectationFailed, "failed: time limit reached before printing " + missing};
  return {exit_code::kExpectationFailed,
          "failed: time limit reached before the program exited with status " + std::to_string(*expect_exit_)};
}

}  // namespace vb
