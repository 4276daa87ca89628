#pragma once
// The operator's class as one byte. Any byte can arrive from outside, so
// rules taking a ClassId give a defined answer for values not listed here.
#include "base/types.hpp"

namespace talvo {

enum class ClassId : u8 { Guardian = 0, Conduit = 1, Explorer = 2, None = 255 };

}  // namespace talvo
