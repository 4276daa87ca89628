#pragma once
// Plain tell texts and secret key bytes that are overwritten with zeros when
// they are dropped. A moved-from SecretText is wiped too: moving a short
// string copies its bytes, which would otherwise stay behind.
#include <array>
#include <string>
#include <string_view>

#include <sodium.h>

#include "base/types.hpp"

namespace talvo {

// Zeros over the whole reserved buffer of `s`, then empties it.
inline void wipe_string(std::string& s) {
  s.resize(s.capacity());
  sodium_memzero(s.data(), s.size());
  s.clear();
}

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : text_(text) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept : text_(other.text_) { other.wipe(); }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = other.text_;
      other.wipe();
    }
    return *this;
  }
  ~SecretText() { wipe(); }

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }
  SecretText clone() const { return SecretText(text_); }
  void wipe() noexcept { wipe_string(text_); }

  // Test seam: the buffer that holds the text, to check it reads as zeros
  // after a wipe.
  const std::string& storage() const { return text_; }

 private:
  std::string text_;
};

// 32 secret bytes, wiped on drop and when moved from.
struct SecretKey32 {
  std::array<u8, 32> bytes{};
  SecretKey32() = default;
  SecretKey32(const SecretKey32&) = delete;
  SecretKey32& operator=(const SecretKey32&) = delete;
  SecretKey32(SecretKey32&& other) noexcept : bytes(other.bytes) { other.wipe(); }
  SecretKey32& operator=(SecretKey32&& other) noexcept {
    if (this != &other) {
      bytes = other.bytes;
      other.wipe();
    }
    return *this;
  }
  ~SecretKey32() { wipe(); }
  void wipe() noexcept { sodium_memzero(bytes.data(), bytes.size()); }
};

}  // namespace talvo
