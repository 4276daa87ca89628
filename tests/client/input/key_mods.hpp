#pragma once
// The modifier patterns the input tests press keys with.
#include "client/input/input_frame.hpp"

namespace talvo {

inline constexpr KeyMods kShift{.shift = true};
inline constexpr KeyMods kCtrl{.ctrl = true, .command = true};
inline constexpr KeyMods kCtrlShift{.ctrl = true, .shift = true, .command = true};
inline constexpr KeyMods kAlt{.alt = true};

}  // namespace talvo
