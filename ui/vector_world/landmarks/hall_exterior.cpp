/*
 * Draws a box-shaped building as a grid of outlined panels, leaving out the faces that point away
 * from the eye. The entry call culls by distance, works out the visible faces once and then walks
 * the grid for each of them. The south face is special: a cell table gives it a doorway, and an
 * animated diamond behind the opening is clipped to the doorway's screen rectangle. Panel outlines
 * take their brightness from a shared fog curve with a floor, while the diamond and the sign have
 * their own limits.
 */
#include "ui/vector_world/landmarks/hall_exterior.hpp"

#include <array>
#include <cmath>

#include "client/world/world_view.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

// The building's grid: columns west to east, heights bottom to top, and z
// rows south to north.
constexpr std::array<f32, 7> kColumns = {42.0f, 45.4f, 48.8f, 52.0f, 55.2f, 58.6f, 62.0f};
constexpr std::array<f32, 5> kHeights = {22.0f, 25.25f, 28.5f, 31.0f, 33.5f};
constexpr std::array<f32, 10> kRows = {137.0f, 141.0f, 145.0f, 149.0f, 153.0f, 157.0f, 161.0f, 165.0f, 169.0f, 173.0f};
constexpr f32 kSouth = 137.0f, kNorth = 173.0f, kWest = 42.0f, kEast = 62.0f, kRoof = 33.5f;
// These repeat grid values: columns 2 and 4 and height 2. The cell table picks the door by index,
// so the grid, these limits and the table must change together.
constexpr f32 kDoorWest = 48.8f, kDoorEast = 55.2f, kLintel = 28.5f;
constexpr f32 kDoorDepth = 137.45f;  // the dark opening stands this far out

constexpr f32 kGateX = 52.0f, kGateZ = 155.0f, kGateRadius = 290.0f;

struct FacadeColours {
  Rgba lower, upper, trim;
};
constexpr std::array<FacadeColours, 4> kFacade = {{
    {{145, 28, 36, 255}, {176, 38, 44, 255}, {225, 28, 40, 255}},
    {{145, 28, 36, 255}, {168, 24, 34, 255}, {225, 28, 40, 255}},
    {{255, 42, 133, 255}, {206, 48, 158, 255}, {255, 42, 133, 255}},
    {{200, 155, 60, 255}, {178, 132, 58, 255}, {208, 162, 64, 255}},
}};
constexpr Rgba kPortalGlowRed{225, 28, 40, 255};

// Fog and the near fade shared by the panels and the glimpse.
f32 fog_with_fade(f32 d) {
  // At d = 100 the divisor is 1 + 1.15 + 0.85, so the fog is about 0.33. A smoothstep from 175 to
  // 215 then takes it to zero: at 195 the fog of about 0.154 is halved to 0.077.
  const f32 fog = 1.0f / (1.0f + 0.0115f * d + 0.000085f * d * d);
  const f32 a = clamp((d - 175.0f) / 40.0f, 0.0f, 1.0f);
  const f32 s = a * a * (3.0f - 2.0f * a);
  return clamp(fog * (1.0f - s), 0.0f, 1.0f);
}

// A south-face cell's look: wall colour and width, or part of the doorway.
enum class Cell : u8 { Lower, Upper, Trim, Door };
// Indexed by row, then column. Row 0 is the ground row, so the table reads upside down compared
// with the building.
constexpr std::array<std::array<Cell, 6>, 4> kSouthCells = {{
    {Cell::Lower, Cell::Trim, Cell::Door, Cell::Door, Cell::Trim, Cell::Lower},
    {Cell::Lower, Cell::Trim, Cell::Door, Cell::Door, Cell::Trim, Cell::Lower},
    {Cell::Upper, Cell::Trim, Cell::Trim, Cell::Trim, Cell::Trim, Cell::Upper},
    {Cell::Upper, Cell::Trim, Cell::Upper, Cell::Upper, Cell::Trim, Cell::Upper},
}};

// Holds references only, so it must not outlive the draw call that builds it.
struct Exterior {
  ViewportLineList& list;
  const ViewportScreen& screen;
  const ViewportCamera& camera;
  FacadeColours colours;

  // A black panel outlined in `base`, faded by its depth.
  void panel(const std::array<Vec3f, 4>& quad, Rgba base, f32 width) const {
    const std::optional<ProjectedQuad> q = project_quad(quad, screen, camera);
    // A quad without a projection is dropped whole.
    if (!q) return;
    list.push_polygon(q->depth, q->points(), width, scale_colour(base, hall_panel_brightness(q->depth)), kBlack);
  }
  // Rows 0 and 1 lie below the lintel height of 28.5 and take the lower colour.
  Rgba wall(int row) const { return row < 2 ? colours.lower : colours.upper; }
};

void draw_south_face(const Exterior& ex, Vec3f eye, f32 t, const HallFacesInView& faces) {
  for (int c = 0; c < 6; ++c) {
    const f32 x0 = kColumns[c], x1 = kColumns[c + 1];
    for (int r = 0; r < 4; ++r) {
      const f32 y0 = kHeights[r], y1 = kHeights[r + 1];
      const Cell cell = kSouthCells[r][c];
      // Door cells are set 0.45 behind the face, with fill and outline both black, so the opening
      // shows no grid lines and needs no fog.
      if (cell == Cell::Door) {
        const std::array<Vec3f, 4> quad = {{{x0, y0, kDoorDepth}, {x1, y0, kDoorDepth}, {x1, y1, kDoorDepth}, {x0, y1, kDoorDepth}}};
        if (const std::optional<ProjectedQuad> q = project_quad(quad, ex.screen, ex.camera))
          ex.list.push_polygon(q->depth, q->points(), 0.5f, kBlack, kBlack);
        continue;
      }
      const Rgba colour = cell == Cell::Lower ? ex.colours.lower : cell == Cell::Upper ? ex.colours.upper : ex.colours.trim;
      const f32 width = cell == Cell::Lower ? 1.0f : cell == Cell::Upper ? 1.05f : 1.15f;
      ex.panel({{{x0, y0, kSouth}, {x1, y0, kSouth}, {x1, y1, kSouth}, {x0, y1, kSouth}}}, colour, width);
    }
  }

  // The jambs' inner faces and the lintel's underside.
  auto jamb = [&](f32 x) {
    // Only the two rows below the lintel, from 22 to 28.5, border the opening.
    for (int r = 0; r < 2; ++r) {
      const f32 y0 = kHeights[r], y1 = kHeights[r + 1];
      ex.panel({{{x, y0, kSouth}, {x, y0, kDoorDepth}, {x, y1, kDoorDepth}, {x, y1, kSouth}}}, ex.colours.trim, 1.1f);
    }
  };
  if (faces.west_jamb) jamb(kDoorWest);
  if (faces.east_jamb) jamb(kDoorEast);
  if (faces.soffit)
    for (const auto& [x0, x1] : {std::pair{kDoorWest, 52.0f}, std::pair{52.0f, kDoorEast}})
      ex.panel({{{x0, kLintel, kSouth}, {x1, kLintel, kSouth}, {x1, kLintel, kDoorDepth}, {x0, kLintel, kDoorDepth}}},
               ex.colours.trim, 1.1f);

  // The portal's diamond at the back of the Hall, seen only through the door.
  const std::optional<ProjectedQuad> door = project_quad(
      {{{kDoorWest, 22.0f, kSouth}, {kDoorEast, 22.0f, kSouth}, {kDoorEast, kLintel, kSouth}, {kDoorWest, kLintel, kSouth}}},
      ex.screen, ex.camera);
  if (!door) return;
  // Starting inverted lets the first corner set both ends. The box is then cut to the screen, so
  // the diamond can't spill past the doorway or the viewport.
  PaintPoint lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
  for (const PaintPoint& p : door->points()) {
    lo = {nan_min(lo.x, p.x), nan_min(lo.y, p.y)};
    hi = {nan_max(hi.x, p.x), nan_max(hi.y, p.y)};
  }
  lo = {nan_max(lo.x, ex.screen.left), nan_max(lo.y, ex.screen.top)};
  hi = {nan_min(hi.x, ex.screen.right), nan_min(hi.y, ex.screen.bottom)};
  // An opening of two pixels or less in either direction is skipped, and the negated test also
  // refuses NaN.
  if (!(hi.x - lo.x > 2.0f && hi.y - lo.y > 2.0f)) return;

  // Measured to a point in the doorway, not to the diamond some 32 units further in. The same
  // value serves as the depth given to the list, because the dark door panels stand between the
  // eye and the diamond.
  const f32 d = nan_max(length(eye - Vec3f{52.0f, 25.2f, 137.3f}), 0.5f);
  // The floor of 0.24 and the pulse from 0.68 to 1 keep the glow at about 0.16 or more.
  const f32 g = nan_max(0.24f, fog_with_fade(d));
  const f32 p = 0.68f + 0.32f * std::fabs(std::sin(2.3f * t));
  const Rgba colour = scale_colour(kPortalGlowRed, nan_min(1.0f, g * p));
  const f32 y0 = 26.1f + 0.25f * std::cos(1.9f * t);
  const std::array<Vec3f, 4> diamond = {{{52.0f, y0 + 2.1f, 169.5f}, {53.5f, y0, 169.5f}, {52.0f, y0 - 1.9f, 169.5f},
                                         {50.5f, y0, 169.5f}}};
  for (int i = 0; i < 4; ++i) {
    // Edges are cut at the near plane in view space, before the perspective division; an edge with
    // nothing left is skipped and the others are still drawn.
    const std::optional<ViewSegment> s =
        clip_segment_near(ex.camera.to_view(diamond[i]), ex.camera.to_view(diamond[(i + 1) % 4]));
    if (!s) continue;
    ex.list.push_clipped_segment(d, lo, hi, perspective(ex.screen, s->a), perspective(ex.screen, s->b), 1.15f, colour);
  }
}

void draw_sign(const Exterior& ex, Vec3f eye) {
  const f32 distance = length(eye - Vec3f{52.0f, 29.5f, 137.0f});
  // The sign needs an eye in front of the building or barely inside the door line, and no more
  // than 44 units away.
  if (!(eye.z < 138.5f && distance <= 44.0f)) return;
  const ViewPoint anchor = ex.camera.to_view({52.0f, 29.65f, 136.92f});
  if (!(anchor.z > kNearDepth)) return;
  const PaintPoint at = perspective(ex.screen, anchor);
  const ViewportScreen& s = ex.screen;
  if (!(at.x >= s.left && at.x <= s.right && at.y >= s.top && at.y <= s.bottom)) return;
  // With the distance capped at 44, this runs from 1 down to about 0.54.
  const f32 m = nan_min(1.0f, nan_max(0.35f, 1.0f - distance / 96.0f));
  // The anchor stands 0.08 in front of the wall, and the depth is cut by a further 0.05, to keep
  // the text ahead of the panels it hangs on.
  ex.list.push_text(length(anchor) - 0.05f, FontFamily::Monospace, 11.0f, "HALL OF MORROWGALE", at, TextAlign::Centre,
                    TextAlign::Centre, scale_colour(ex.colours.trim, m));
}

}  // namespace

f32 hall_panel_brightness(f32 q) {
  // A negative depth counts as zero. At q = 270 the fog has already faded out, so the 0.22 floor
  // applies, and the far fade halves it to 0.11.
  const f32 d = nan_max(q, 0.0f);
  const f32 far = clamp((q - 250.0f) / 40.0f, 0.0f, 1.0f);
  return clamp(nan_max(0.22f, fog_with_fade(d)) * (1.0f - far), 0.0f, 1.0f);
}

HallFacesInView hall_faces_in_view(Vec3f eye) {
  HallFacesInView v;
  // Tested against the recessed door plane, not the face at 137, so an eye standing in the door
  // recess still sees the jambs and the soffit.
  v.south = eye.z < kDoorDepth;
  // Each face shows from just behind its own plane, so an eye in the plane
  // still sees it.
  v.west_jamb = v.south && eye.x > 48.75f;
  // The jambs face each other, so an eye at x = 52 sees both, while one at x = 40 sees only the
  // east one.
  v.east_jamb = v.south && eye.x < 55.25f;
  v.soffit = v.south && eye.y < 28.55f;
  v.west = eye.x < 42.05f;
  v.east = eye.x > 61.95f;
  v.north = eye.z > 172.95f;
  v.roof = eye.y > 33.45f;
  return v;
}

void draw_hall_exterior(const VectorWorld& world, ViewportLineList& list, const ViewportScreen& screen,
                        ViewportPalette palette, const ViewportCamera& camera) {
  const Vec3f eye = camera.eye();
  const f32 gx = eye.x - kGateX, gz = eye.z - kGateZ;
  // Compares squares to avoid a root. Height plays no part, so an eye far above the building still
  // counts as near.
  if (gx * gx + gz * gz > kGateRadius * kGateRadius) return;
  const Exterior ex{list, screen, camera, kFacade[palette_index(palette)]};
  const HallFacesInView faces = hall_faces_in_view(eye);

  if (faces.south) draw_south_face(ex, eye, view_of(world).world_clock, faces);
  if (faces.west || faces.east)
    for (std::size_t k = 0; k + 1 < kRows.size(); ++k)
      for (int r = 0; r < 4; ++r) {
        const f32 z0 = kRows[k], z1 = kRows[k + 1], y0 = kHeights[r], y1 = kHeights[r + 1];
        for (const f32 x : {kWest, kEast}) {
          // The two walls share one loop. An eye can't be west of 42.05 and east of 61.95 at once,
          // so at most one wall is drawn.
          if (x == kWest ? !faces.west : !faces.east) continue;
          ex.panel({{{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}}}, ex.wall(r), 1.0f);
        }
      }
  if (faces.north)
    for (int c = 0; c < 6; ++c)
      for (int r = 0; r < 4; ++r) {
        const f32 x0 = kColumns[c], x1 = kColumns[c + 1], y0 = kHeights[r], y1 = kHeights[r + 1];
        ex.panel({{{x0, y0, kNorth}, {x1, y0, kNorth}, {x1, y1, kNorth}, {x0, y1, kNorth}}}, ex.wall(r), 1.0f);
      }
  if (faces.roof)
    for (int c = 0; c < 6; ++c)
      for (std::size_t k = 0; k + 1 < kRows.size(); ++k) {
        const f32 x0 = kColumns[c], x1 = kColumns[c + 1], z0 = kRows[k], z1 = kRows[k + 1];
        ex.panel({{{x0, kRoof, z0}, {x1, kRoof, z0}, {x1, kRoof, z1}, {x0, kRoof, z1}}}, ex.colours.upper, 1.0f);
      }
  draw_sign(ex, eye);
}

}  // namespace talvo
