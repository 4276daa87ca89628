#pragma once
// Ability ids as the bytes the macro and Field Book code keep them as.
#include "base/types.hpp"
#include "wire/ids.hpp"

namespace talvo {

constexpr u8 id(AbilityId a) { return static_cast<u8>(a); }

}  // namespace talvo
