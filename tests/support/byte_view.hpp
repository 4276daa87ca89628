#pragma once
// The bytes of a string, for the hash, hex and signing helpers that take spans.
#include <span>
#include <string_view>

#include "base/types.hpp"

namespace talvo::testing {

inline std::span<const u8> bytes_of(std::string_view s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

}  // namespace talvo::testing
