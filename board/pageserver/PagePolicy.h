// What the server tells the browser about its answers. The page runs only its
// own files: scripts from the server alone, styles from the server or marked
// with the nonce of the page's own answer (the terminal makes its styles at
// run time), its one socket, and nothing inline; no other site may frame it.
// Every other answer (scripts, styles, errors) may run nothing at all.
#pragma once

#include <string>

namespace vb::web {

// A fresh nonce for one answer of the page: 128 random bits, in hex.
std::string page_nonce();
// The page's policy, for the page served under `host` (its Host header, already checked).
std::string page_policy(const std::string& host, const std::string& nonce);
// The header lines of every other answer, one per line, without the last line end.
std::string other_answers_headers();
// The page's text with every "{{nonce}}" in it replaced by `nonce`.
std::string with_nonce(std::string page, const std::string& nonce);

}  // namespace vb::web
