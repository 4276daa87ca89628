#pragma once
// The frame's drawing step: one of two passes, chosen by where the avatar
// stands. Inside the Hall the outdoor world is drawn as seen through it and
// flushed, then the Hall's interior is painted over it with the figures in
// it; everywhere else the outdoor pass adds the sandworm's camera shake, the
// under-water view, the caverns, the coast NPCs and the Hall from outside.
// The scenery and figure drawers are called in one fixed order; the click
// rectangles they return are gathered for the targeting step that follows.
//
// Paints only through the Painter, so tests record the frame and the
// viewport host paints it into the ImGui draw list.
#include <optional>
#include <span>
#include <vector>

#include "base/types.hpp"
#include "client/social/ledger_view.hpp"
#include "client/world/camera_tremor.hpp"
#include "client/world/pick_boxes.hpp"
#include "ui/vector_world/figures/figure_common.hpp"
#include "ui/vector_world/figures/operators.hpp"
#include "ui/vector_world/figures/sentinels.hpp"
#include "ui/vector_world/figures/skiffs.hpp"
#include "ui/vector_world/line_list.hpp"
#include "ui/vector_world/painter.hpp"
#include "ui/vector_world/projection.hpp"

namespace talvo {

struct VectorWorld;

// Room of the lists the Hall pass fills after the interior.
inline constexpr std::size_t kHallFiguresRoom = 512;
inline constexpr std::size_t kLocalBodyRoom = 64;

// Cull radii of the world view's own landmark groups (plane distance from
// the eye, bound included), and their centres.
inline constexpr f32 kAbyssCull = 165.0f;
inline constexpr f32 kGrottoCull = 195.0f;
inline constexpr f32 kHallExteriorCull = 290.0f;
inline constexpr f32 kCoastNpcCull = 145.0f;

// What the frame hands the drawing step besides the world.
struct WorldDrawingInput {
  ViewportRect viewport;
  // The camera of the frame as placed (no shake).
  Vec3f eye;
  f32 yaw = 0.0f;
  f32 pitch = 0.0f;
  ViewportPalette palette = ViewportPalette::Tactical;
  i32 operator_level = 1;
  LocalGearKeys gear;
  std::span<const SpeechEntry> speech;
  std::span<const HmgLedgerRow> ledger_rows;
};

enum class DrawingPass : u8 { Hall, Outdoor };

// The world view's own landmark groups that an outdoor frame draws, by the
// placed eye (the abyss) or the shaken one (the rest).
struct LandmarkGroups {
  bool abyss = false, grotto = false, kael_zir = false, sura_vel = false, hall_exterior = false;
  friend bool operator==(const LandmarkGroups&, const LandmarkGroups&) = default;
};
LandmarkGroups landmark_groups(Vec3f placed_eye, Vec3f eye);

// The frame's results for the steps after the drawing: flags and picks.
struct WorldDrawing {
  DrawingPass pass = DrawingPass::Outdoor;
  InteriorArea area = InteriorArea::outdoors;
  bool in_cavern_area = false;
  bool camera_under_water = false;
  bool deep_underground = false;
  f32 sky_brightness = 1.0f;
  bool sky_drawn = false;
  CameraTremor tremor;
  LandmarkGroups landmarks;  // outdoors; none in the Hall pass
  // Creatures, corpses, ground items, guards and NPCs, in drawing order.
  FigurePicks screen_picks;
  // Operators (an Operator target holding the alias, or the reserved
  // local name).
  FigurePicks operator_picks;
  std::vector<PickBox> skiff_boxes;  // tag: the skiff slot
  // Hall pass only: the ledger monuments and the one within reach.
  std::vector<PickBox> monument_boxes;  // tag: the monument id
  std::optional<u8> nearest_monument;

  void clear();
};

// Keeps the lists of the passes from frame to frame so a normal frame
// allocates nothing; nothing else survives a frame.
class WorldDrawer {
 public:
  WorldDrawer();
  // Draws the frame into `painter` and fills `out`. Writes the frame's
  // camera eye (shaken outdoors) and camera_under_water into `world`.
  void draw(VectorWorld& world, Painter& painter, const WorldDrawingInput& in, WorldDrawing& out);

 private:
  void hall_pass(VectorWorld& world, Painter& painter, const WorldDrawingInput& in, const ViewportScreen& screen,
                 WorldDrawing& out);
  void outdoor_pass(VectorWorld& world, Painter& painter, const WorldDrawingInput& in, const ViewportScreen& screen,
                    WorldDrawing& out);

  ViewportLineList scene_;
  ViewportLineList figures_;
  ViewportLineList local_;
  std::vector<SkiffPick> skiff_scratch_;
};

// The first-person melee streak of a swing at swing_anim `swing`: drawn
// while 0.1 <= 1 - swing <= 0.78.
void paint_swing_streak(Painter& painter, const ViewportRect& viewport, f32 swing, ViewportPalette palette);

}  // namespace talvo
