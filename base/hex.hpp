#pragma once
// Lower-case hexadecimal text, the form keys, signatures and hashes travel in.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace talvo {

std::string hex_encode(std::span<const u8> bytes);

// Strict: an even number of hex digits (either case). nullopt otherwise.
std::optional<std::vector<u8>> hex_decode(std::string_view text);

// Strict decode into exactly N bytes.
template <std::size_t N>
std::optional<std::array<u8, N>> hex_decode_array(std::string_view text) {
  if (text.size() != 2 * N) return std::nullopt;
  auto bytes = hex_decode(text);
  if (!bytes) return std::nullopt;
  std::array<u8, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = (*bytes)[i];
  return out;
}

// Value of one hex digit, or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace talvo
