#pragma once
// The two font families of the interface, without the toolkit: the world's
// drawers name them in their text items.
#include "base/types.hpp"

namespace talvo {

enum class FontFamily : u8 { Proportional, Monospace };

}  // namespace talvo
