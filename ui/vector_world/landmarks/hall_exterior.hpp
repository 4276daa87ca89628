#pragma once
// The Hall of Morrowgale seen from outside: black panels outlined in the
// palette's facade colours (only the faces turned to the eye), the dark
// doorway with its jambs and soffit, the red diamond glimpsed through it,
// and the sign over the entrance.
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// The outline brightness of a panel at depth q: fog with a floor of 0.22 out
// to 250 units, then down to 0 at 290.
f32 hall_panel_brightness(f32 q);

// Which parts of the building an eye point sees.
struct HallFacesInView {
  bool south = false, west_jamb = false, east_jamb = false, soffit = false;
  bool west = false, east = false, north = false, roof = false;
  friend bool operator==(const HallFacesInView&, const HallFacesInView&) = default;
};
HallFacesInView hall_faces_in_view(Vec3f eye);

// Nothing when the camera's eye lies more than 290 units from the Hall.
void draw_hall_exterior(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                        ViewportPalette palette, const ViewportCamera& camera);

}  // namespace talvo
