#pragma once
// The operator's class as one byte. Any byte can arrive from outside, so
// rules taking a ClassId give a defined answer for values not listed here.
#include <array>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

enum class ClassId : u8 { Guardian = 0, Conduit = 1, Explorer = 2, None = 255 };

// The class words the relay sends and takes, by class byte 0 to 2.
inline constexpr std::array<std::string_view, 3> kClassWords = {"guardian", "conduit", "explorer"};

// The word of a listed class; the empty text for any other byte.
constexpr std::string_view class_word(ClassId c) {
  const auto i = static_cast<u8>(c);
  return i < kClassWords.size() ? kClassWords[i] : std::string_view{};
}

}  // namespace talvo
