/*
 * Converts bytes to hex text and back, high digit first: 0x2f becomes "2f".
 */
#include "base/hex.hpp"

namespace talvo {

std::string hex_encode(std::span<const u8> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

std::optional<std::vector<u8>> hex_decode(std::string_view text) {
  // Empty text passes and decodes to an empty vector, not nullopt.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<u8> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_digit_value(text[2 * i]);
    const int lo = hex_digit_value(text[2 * i + 1]);
    // A non-digit yields -1, so this check must precede the shift.
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<u8>(hi << 4 | lo);
  }
  return out;
}

}  // namespace talvo
