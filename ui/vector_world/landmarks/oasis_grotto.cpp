#include "ui/vector_world/landmarks/oasis_grotto.hpp"

namespace talvo {

bool grotto_interior_in_view(Vec3f) { return false; }
f32 grotto_pool_depth(f32, f32) { return 0.0f; }
void draw_oasis_grotto(const VectorWorld&, ViewportLineList&, const ViewportScreen&, ViewportPalette,
                       const ViewportCamera&) {}

}  // namespace talvo
