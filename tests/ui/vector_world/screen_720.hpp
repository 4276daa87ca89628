#pragma once
// The 1280 x 720 viewport the scenery and landmark tests draw into.
#include "ui/vector_world/projection.hpp"

namespace talvo {

inline const ViewportScreen kScreen = ViewportScreen::for_viewport({0, 0, 1280, 720});

}  // namespace talvo
