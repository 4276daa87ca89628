#include "ui/vector_world/landmarks/abyss_cavern.hpp"

namespace talvo {

void draw_abyss_cavern(const VectorWorld&, ViewportLineList&, const ViewportScreen&, f32, f32, ViewportPalette,
                       const ViewportCamera&) {}

}  // namespace talvo
