#include "pageserver/PagePolicy.h"

#include <array>
#include <cstdint>
#include <random>

namespace vb::web {
namespace {

std::string base64(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t group = uint32_t(bytes[i]) << 16 | (i + 1 < size ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < size ? bytes[i + 2] : 0);
    for (size_t digit = 0; digit < 4; ++digit)
      out += i + digit <= size ? kDigits[(group >> (18 - 6 * digit)) & 63] : '=';
  }
  return out;
}

}  // namespace

std::string page_nonce() {
  std::random_device random;
  std::array<uint8_t, 16> bytes;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t word = random();
    for (size_t j = 0; j < 4; ++j) bytes[i + j] = uint8_t(word >> (8 * j));
  }
  return base64(bytes.data(), bytes.size());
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
  for (size_t at = page.find(kMark); at != std::string::npos; at = page.find(kMark, at + nonce.size()))
    page.replace(at, kMark.size(), nonce);
  return page;
}

}  // namespace vb::web
