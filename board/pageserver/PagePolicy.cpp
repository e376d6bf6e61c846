/*
 * Builds the security headers for the server's answers and the nonce that ties a page's text to
 * its policy. One nonce must go to both page_policy() and with_nonce() for the same answer, or the
 * browser rejects the marked styles.
 */
#include "pageserver/PagePolicy.h"

#include <cstdio>
#include <random>

namespace vb::web {
// Hex digits are base64 digits too, as a CSP nonce must be written.
std::string page_nonce() {
  std::random_device random;
  std::string nonce;
  for (int word = 0; word < 4; ++word) {
    char digits[9];
    // Zero padding keeps each word at eight digits, so the nonce has 32.
    std::snprintf(digits, sizeof digits, "%08x", unsigned(random()));
    nonce += digits;
  }
  return nonce;
}

std::string page_policy(const std::string& host, const std::string& nonce) {
  return "default-src 'none'; script-src 'self'; style-src 'self' 'nonce-" + nonce +
         "'; img-src 'self'; connect-src ws://" + host +
         "/ws; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

std::string other_answers_headers() {
  return "X-Content-Type-Options: nosniff\r\n"
         "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"
         "Referrer-Policy: no-referrer";
}

std::string with_nonce(std::string page, const std::string& nonce) {
  static constexpr std::string_view kMark = "{{nonce}}";
  // The search resumes after the inserted nonce, so inserted text is not scanned again.
  for (size_t at = page.find(kMark); at != std::string::npos; at = page.find(kMark, at + nonce.size()))
    page.replace(at, kMark.size(), nonce);
  return page;
}

}  // namespace vb::web
