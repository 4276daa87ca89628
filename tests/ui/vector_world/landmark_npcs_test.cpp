// The NPC figures the world view draws itself: the two in the Hall and the
// two nomads on the coast; their bodies, facing, culls, labels and picks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/landmarks/hall_npcs.hpp"
#include "ui/vector_world/landmarks/nomad_npcs.hpp"
#include "ui/vector_world/landmarks/npc_figures.hpp"

#include "figure_test_support.hpp"

namespace talvo {
namespace {

using figure_test::Stage;

constexpr f32 kHalfTurn = 3.14159265f;
// The two Hall figures stand on this fixed height while the nomads take theirs from the terrain,
// so `floor_of` has to ask which pair an NPC belongs to.
constexpr f32 kHallFloor = 22.0f;

using Drawer = void (*)(const FigureScene&, FigurePicks&);

// The id's enum value is the index into `NPC_POSITIONS`, so the table has to keep the order of
// `NpcId`.
PlanarPoint home(NpcId id) { return NPC_POSITIONS[static_cast<std::size_t>(id)]; }
f32 floor_of(NpcId id) {
  const PlanarPoint p = home(id);
  return id == NpcId::EmissaryVaelKor || id == NpcId::AsceticVaelThun ? kHallFloor : ground_height(p.x, p.z);
}
// A drawer takes no id and handles both NPCs of its pair, so a test about one of them must keep
// the partner out of view or filter it out of the results.
Drawer drawer_of(NpcId id) {
  return id == NpcId::EmissaryVaelKor || id == NpcId::AsceticVaelThun ? draw_hall_npcs : draw_nomad_npcs;
}
// `KraaVek` leaves the switch and reaches the return below it, which also gives a value to an id
// that matches no case.
WorldTarget target_of(NpcId id) {
  switch (id) {
    case NpcId::EmissaryVaelKor: return target::EmissaryVaelKor{};
    case NpcId::AsceticVaelThun: return target::AsceticVaelThun{};
    case NpcId::KaelZir: return target::KaelZir{};
    case NpcId::SuraVel: return target::SuraVel{};
    case NpcId::KraaVek: break;
  }
  return target::KraaVek{};
}

// A side view of one NPC, 6 units off along x at head height, with its
// partner (who stands on the other side along x) behind the camera.
void side_view(Stage& stage, NpcId id) {
  const PlanarPoint p = home(id);
  const PlanarPoint other = home(id == NpcId::EmissaryVaelKor   ? NpcId::AsceticVaelThun
                                 : id == NpcId::AsceticVaelThun ? NpcId::EmissaryVaelKor
                                 : id == NpcId::KaelZir         ? NpcId::SuraVel
                                                                : NpcId::KaelZir);
  const f32 side = other.x > p.x ? 1.0f : -1.0f;  // the camera stands toward the partner
  const Vec3f eye{p.x + side * 6.0f, floor_of(id) + 1.6f, p.z};
  // Yaw zero looks along +z and a positive quarter turn along +x. With the partner at greater x
  // the camera stands 6 units toward it and turns by minus a quarter turn, so it looks back along
  // -x at the NPC.
  stage.camera = ViewportCamera(eye, side > 0.0f ? -kHalfTurn / 2.0f : kHalfTurn / 2.0f, 0.0f);
  // The world holds an eye position besides the camera's own, so both have to be moved to the same
  // point.
  stage.world.camera_eye = {eye.x, eye.y, eye.z};
}

// Targets are compared whole, so a partner's pick from the same draw is left out. The picks come
// back as copies in the order they were pushed.
std::vector<FigurePick> picks_of(const FigurePicks& picks, const WorldTarget& target) {
  std::vector<FigurePick> out;
  for (const FigurePick& p : picks)
    if (p.target == target) out.push_back(p);
  return out;
}

// Whether some segment of the list ends within 0.5 px of `p`.
bool segment_ends_at(const ViewportLineList& lines, PaintPoint p) {
  // Both ends are tried, so a test need not know in which direction the drawer pushes a segment.
  // Other shapes, clipped segments among them, are passed over.
  for (const ViewportLine& l : lines.items())
    if (const auto* s = std::get_if<shape::Segment>(&l.shape))
      for (PaintPoint q : {s->p0, s->p1})
        if (std::hypot(q.x - p.x, q.y - p.y) < 0.5f) return true;
  return false;
}

// A figure's local point (side, up, forward) in the world.
Vec3f local_point(NpcId id, f32 yaw, f32 a, f32 u, f32 b) {
  // The yaw turns the local axes about the vertical. At yaw 0 side is +x and forward is +z; at a
  // quarter turn forward becomes +x and side becomes -z. Height is added to the NPC's own floor
  // and is not affected by the yaw.
  const PlanarPoint p = home(id);
  return {p.x + a * std::cos(yaw) + b * std::sin(yaw), floor_of(id) + u, p.z - a * std::sin(yaw) + b * std::cos(yaw)};
}

// [SECTION] Bodies

TEST(NpcFigures, SegmentCountsPlainAndTargeted) {
  struct Case {
    NpcId id;
    // Being the target adds eight segments to each of the four figures, for example 86 to 94 for
    // the first.
    std::size_t plain, targeted;
  } cases[] = {
      {NpcId::EmissaryVaelKor, 86, 94},
      {NpcId::AsceticVaelThun, 72, 80},
      {NpcId::KaelZir, 33, 41},
      {NpcId::SuraVel, 65, 73},
  };
  for (const Case& c : cases) {
    for (bool targeted : {false, true}) {
      Stage stage;
      stage.world.world_clock = 3.7f;
      side_view(stage, c.id);
      if (targeted) stage.world.target = target_of(c.id);
      FigurePicks picks;
      drawer_of(c.id)(stage.scene(), picks);
      EXPECT_EQ(stage.segments(), targeted ? c.targeted : c.plain) << static_cast<int>(c.id) << " " << targeted;
      // The partner is behind the camera, so the one pick and the two texts, name and role, belong
      // to the NPC under test.
      EXPECT_EQ(picks.size(), 1u) << static_cast<int>(c.id);
      EXPECT_EQ(stage.texts().size(), 2u) << static_cast<int>(c.id);
    }
  }
}

TEST(NpcFigures, FacingFromTheFirstMatchingRecordElseTheDefault) {
  VectorWorld world = make_vector_world(0.0);
  // With each record given to `KraaVek`, a search for `KaelZir` finds nothing and must return the
  // caller's default. The third value of a record is its yaw.
  for (WorldNpcState& n : world.npcs) n = {NpcId::KraaVek, 0.0f, 0.25f, 0.0f};
  EXPECT_FLOAT_EQ(npc_facing_yaw(world, NpcId::KaelZir, 0.42f), 0.42f);
  world.npcs[3] = {NpcId::KaelZir, 0.0f, 1.5f, 0.0f};
  // The second `KaelZir` record differs only in yaw, so a search that went on to the last match
  // would return 2.5 instead of 1.5.
  world.npcs[4] = {NpcId::KaelZir, 0.0f, 2.5f, 0.0f};
  EXPECT_FLOAT_EQ(npc_facing_yaw(world, NpcId::KaelZir, 0.42f), 1.5f);
  // A record that exists wins over the default: the 9.0 passed here must not come back.
  EXPECT_FLOAT_EQ(npc_facing_yaw(world, NpcId::KraaVek, 9.0f), 0.25f);
}

TEST(NpcFigures, DefaultFacingTurnsTheBody) {
  // Without its record each NPC faces its own default yaw: its eye band
  // (a side-to-side segment in front of the face) lies where that yaw puts it.
  struct Case {
    NpcId id;
    f32 default_yaw;
    f32 half_width, up, forward;  // the eye band's right end, local
  } cases[] = {
      {NpcId::EmissaryVaelKor, 3.58f, 0.11f, 1.88f, 0.14f},
      {NpcId::AsceticVaelThun, 1.18f, 0.08f, 1.76f, 0.13f},
      {NpcId::KaelZir, 0.42f, 0.11f, 1.78f, 0.14f},
      {NpcId::SuraVel, -0.48f, 0.10f, 1.76f, 0.13f},
  };
  for (const Case& c : cases) {
    Stage stage;
    stage.world.world_clock = 0.0f;  // no breathing offset at t = 0 except Sura'Vel's phase
    // Renaming the NPC's own records makes the drawer's lookup fail, so it has to fall back on its
    // built-in yaw. The position is not affected, since `home` reads it from the table.
    for (WorldNpcState& n : stage.world.npcs)
      if (n.npc_id == c.id) n.npc_id = NpcId::KraaVek;
    side_view(stage, c.id);
    FigurePicks picks;
    drawer_of(c.id)(stage.scene(), picks);
    // The offset is 0.014 * sin(0.8), about 0.010 units. At 600 pixels per unit over a depth near
    // 6 that is about one pixel, more than the half pixel `segment_ends_at` allows, so it cannot
    // be left out.
    const f32 breath = c.id == NpcId::SuraVel ? 0.014f * std::sin(0.8f) : 0.0f;
    const Vec3f end = local_point(c.id, c.default_yaw, c.half_width, c.up + breath, c.forward);
    EXPECT_TRUE(segment_ends_at(stage.lines, project_point(figure_test::kScreen, stage.camera, end).screen))
        << static_cast<int>(c.id);
  }
}

TEST(NpcFigures, EmissaryRingAndEmblemAtHalfASecond) {
  Stage stage;
  stage.world.world_clock = 0.5f;
  stage.world.target = target::EmissaryVaelKor{};
  side_view(stage, NpcId::EmissaryVaelKor);
  // The expected points use the same lookup as the drawer, so the test holds whether or not the
  // fresh world has a record for this NPC.
  const f32 yaw = npc_facing_yaw(stage.world, NpcId::EmissaryVaelKor, 3.58f);
  FigurePicks picks;
  draw_hall_npcs(stage.scene(), picks);
  const PlanarPoint p = home(NpcId::EmissaryVaelKor);
  // The ring point is placed straight in world axes, 0.8797 from the NPC at angle 0.675, so it
  // does not turn with the body. The emblem tip below goes through `local_point` and does.
  const Vec3f ring{p.x + 0.8797f * std::cos(0.675f), kHallFloor + 0.045f, p.z + 0.8797f * std::sin(0.675f)};
  EXPECT_TRUE(segment_ends_at(stage.lines, project_point(figure_test::kScreen, stage.camera, ring).screen));
  const Vec3f tip = local_point(NpcId::EmissaryVaelKor, yaw, 0.807f, 2.153f, 0.216f);
  EXPECT_TRUE(segment_ends_at(stage.lines, project_point(figure_test::kScreen, stage.camera, tip).screen));
}

TEST(NpcFigures, AsceticBreathesAtItsDeepestBreath) {
  Stage stage;
  stage.world.world_clock = kHalfTurn / 2.0f / 1.4f;  // sin(1.4 t) = 1
  side_view(stage, NpcId::AsceticVaelThun);
  const f32 yaw = npc_facing_yaw(stage.world, NpcId::AsceticVaelThun, 1.18f);
  FigurePicks picks;
  draw_hall_npcs(stage.scene(), picks);
  // The first two points mirror each other across the body at one height and the third lies on its
  // middle line, so both sides and the front are checked at the same moment of the breath.
  for (const Vec3f& local : {Vec3f{-0.33f, 1.474f, -0.02f}, Vec3f{0.33f, 1.474f, -0.02f}, Vec3f{0.0f, 0.926f, 0.21f}}) {
    const Vec3f w = local_point(NpcId::AsceticVaelThun, yaw, local.x, local.y, local.z);
    EXPECT_TRUE(segment_ends_at(stage.lines, project_point(figure_test::kScreen, stage.camera, w).screen)) << local.y;
  }
}

// [SECTION] Culls

TEST(NpcFigures, CulledOnlyBeyondTheRadius) {
  struct Case {
    NpcId id;
    f32 radius;
    f32 away;  // direction along x, away from the partner
    std::size_t segments;
  } cases[] = {
      {NpcId::EmissaryVaelKor, 135.0f, 1.0f, 86},
      {NpcId::AsceticVaelThun, 135.0f, -1.0f, 72},
      {NpcId::KaelZir, 145.0f, -1.0f, 33},
      {NpcId::SuraVel, 145.0f, 1.0f, 65},
  };
  for (const Case& c : cases) {
    for (f32 extra : {-0.001f, 0.01f}) {
      Stage stage;
      side_view(stage, c.id);
      // The scene is a copy whose eye can be moved without the camera. The camera stays 6 units
      // from the figure, so missing segments can only come from the distance cull and not from
      // projection.
      FigureScene scene = stage.scene();
      // The eye moves away from the partner, which is therefore farther off still and stays beyond
      // the radius. For the first case 134.999 units must give all 86 segments and 135.01 must
      // give none.
      scene.eye_x = home(c.id).x + c.away * (c.radius + extra);
      scene.eye_z = home(c.id).z;
      FigurePicks picks;
      drawer_of(c.id)(scene, picks);
      EXPECT_EQ(stage.segments(), extra < 0.0f ? c.segments : 0u) << static_cast<int>(c.id) << " " << extra;
      EXPECT_EQ(picks.size(), extra < 0.0f ? 1u : 0u) << static_cast<int>(c.id);
    }
  }
}

// [SECTION] Labels and picks

struct TagCase {
  const char* name;
  NpcId id;
  f32 back;    // camera this far south of the NPC (negative: north)
  f32 lift;    // camera height above the NPC's top point
  f32 pitch;
  bool targeted;
  // No value means that the NPC must yield no pick at all, which differs from a pick with an empty
  // box.
  std::optional<std::array<f32, 5>> pick;  // x0, y0, x1, y1, rank
  std::vector<std::string> texts;          // of this NPC
};

TEST(NpcFigures, LabelsAndPickFromTheCamera) {
  // Boxes follow from 600 pixels per unit over the depth and a screen centre of (640, 360). For
  // Kael'Zir at 10 one unit is 60 pixels: the top is 360 - 14 = 346, the base 360 + 2.34 * 60 + 8
  // = 508.4, and the half width 0.62 * 60 = 37.2. At 70 that width would be 5.3, so the minimum of
  // 16 holds.
  const std::vector<TagCase> cases = {
      // Level with the top point 10 units away: the box spans the top and
      // the base, padded; both labels show.
      {"Kael'Zir at 10", NpcId::KaelZir, 10.0f, 0.0f, 0.0f, false,
       std::array<f32, 5>{602.8f, 346.0f, 677.2f, 508.4f, 10.0f}, {"Kael'Zir", "Nomad Coastal Trader"}},
      {"Kael'Zir targeted", NpcId::KaelZir, 10.0f, 0.0f, 0.0f, true,
       std::array<f32, 5>{602.8f, 346.0f, 677.2f, 508.4f, 10.0f}, {">> Kael'Zir <<", "Nomad Coastal Trader"}},
      {"Vael'Kor at 10", NpcId::EmissaryVaelKor, 10.0f, 0.0f, 0.0f, false,
       std::array<f32, 5>{601.6f, 344.0f, 678.4f, 525.2f, 10.0f}, {"Emissary Vael'Kor", "Veskar Empire Legate"}},
      {"Vael'Thun targeted", NpcId::AsceticVaelThun, 10.0f, 0.0f, 0.0f, true,
       std::array<f32, 5>{602.8f, 344.0f, 677.2f, 516.8f, 10.0f}, {">> Ascetic Vael'Thun <<", "Veskar Empire Monk"}},
      // Far: the narrowest box, no labels.
      {"Kael'Zir at 70", NpcId::KaelZir, 70.0f, 0.0f, 0.0f, false,
       std::array<f32, 5>{624.0f, 346.0f, 656.0f, 388.05714f, 70.0f}, {}},
      {"Vael'Kor at 60", NpcId::EmissaryVaelKor, 60.0f, 0.0f, 0.0f, false,
       std::array<f32, 5>{624.0f, 344.0f, 656.0f, 394.2f, 60.0f}, {}},
      // At the far limit of the depth window.
      {"Kael'Zir at 80", NpcId::KaelZir, 80.0f, 0.0f, 0.0f, false, std::nullopt, {}},
      {"Vael'Kor at 72", NpcId::EmissaryVaelKor, 72.0f, 0.0f, 0.0f, false, std::nullopt, {}},
      // Close: the widest box.
      {"Sura'Vel at 1.5", NpcId::SuraVel, 1.5f, 0.0f, 0.0f, false,
       std::array<f32, 5>{548.0f, 346.0f, 732.0f, 1304.0f, 1.5f}, {"Sura'Vel", "Nomad Shell-Shaper"}},
      // Behind the camera.
      {"Kael'Zir behind", NpcId::KaelZir, -2.0f, 0.0f, 0.0f, false, std::nullopt, {}},
      // Looking up from just in front of the base: the base is behind the
      // near limit, so no pick, but the labels show.
      {"Sura'Vel from below", NpcId::SuraVel, 0.6f, -1.34f, 1.0f, false, std::nullopt,
       {"Sura'Vel", "Nomad Shell-Shaper"}},
  };
  for (const TagCase& c : cases) {
    Stage stage;
    const PlanarPoint p = home(c.id);
    // The top point is a fixed height above the floor for each figure, and the two nomads share
    // one. With `lift` at zero the eye is level with it, so it projects to the middle row of the
    // screen.
    const f32 top = floor_of(c.id) + (c.id == NpcId::EmissaryVaelKor   ? 2.62f
                                      : c.id == NpcId::AsceticVaelThun ? 2.48f
                                                                        : 2.34f);
    // The camera looks along +z, so a positive `back` puts the NPC ahead of it. A `back` of -2
    // puts the camera past the NPC, looking away from it.
    const Vec3f eye{p.x, top + c.lift, p.z - c.back};
    stage.camera = ViewportCamera(eye, 0.0f, c.pitch);
    stage.world.camera_eye = {eye.x, eye.y, eye.z};
    if (c.targeted) stage.world.target = target_of(c.id);
    FigurePicks picks;
    drawer_of(c.id)(stage.scene(), picks);
    // The partner can be in view here, unlike in the side views, so only picks that carry this
    // NPC's target are counted.
    const std::vector<FigurePick> own = picks_of(picks, target_of(c.id));
    ASSERT_EQ(own.size(), c.pick ? 1u : 0u) << c.name;
    if (c.pick) {
      const auto& want = *c.pick;
      EXPECT_NEAR(own[0].x0, want[0], 2e-3f) << c.name;
      EXPECT_NEAR(own[0].y0, want[1], 2e-3f) << c.name;
      EXPECT_NEAR(own[0].x1, want[2], 2e-3f) << c.name;
      // The lower edge gets a wider tolerance than the others. At 1.5 units one world unit covers
      // 400 pixels, so a rounding error in the floor height is enlarged by the same factor.
      EXPECT_NEAR(own[0].y1, want[3], 2e-2f) << c.name;
      EXPECT_NEAR(own[0].rank, want[4], 1e-4f) << c.name;
    }
    std::vector<std::string> texts;
    for (const std::string& t : stage.texts())
      if (t.find("Vael") != std::string::npos || t.find("Zir") != std::string::npos ||
          t.find("Sura") != std::string::npos || t.find("Nomad") != std::string::npos ||
          t.find("Veskar") != std::string::npos)
        texts.push_back(t);
    // Only this NPC's labels: its partner's carry other words.
    std::vector<std::string> own_texts;
    for (const std::string& t : texts)
      if (std::find(c.texts.begin(), c.texts.end(), t) != c.texts.end()) own_texts.push_back(t);
    EXPECT_EQ(own_texts, c.texts) << c.name;
  }
}

TEST(NpcFigures, LabelColoursAnchorsAndDepths) {
  Stage stage;
  stage.palette = ViewportPalette::Electric;
  const PlanarPoint p = home(NpcId::KaelZir);
  const f32 top = floor_of(NpcId::KaelZir) + 2.34f;
  const Vec3f eye{p.x, top, p.z - 10.0f};
  stage.camera = ViewportCamera(eye, 0.0f, 0.0f);
  FigurePicks picks;
  draw_nomad_npcs(stage.scene(), picks);
  std::vector<const ViewportLine*> labels;
  // The camera looks straight at Kael'Zir, so its labels are centred on column 640. Filtering on
  // that column keeps the partner's labels out of the list.
  for (const ViewportLine& l : stage.lines.items())
    if (const auto* t = std::get_if<shape::TextLabel>(&l.shape))
      if (std::abs(t->anchor.x - 640.0f) < 0.01f) labels.push_back(&l);
  ASSERT_EQ(labels.size(), 2u);
  const auto& name = std::get<shape::TextLabel>(labels[0]->shape);
  const auto& role = std::get<shape::TextLabel>(labels[1]->shape);
  EXPECT_EQ(stage.lines.text(name.text), "Kael'Zir");
  EXPECT_NEAR(name.anchor.y, 349.0f, 1e-3f);
  EXPECT_FLOAT_EQ(name.size, 9.8f);
  // Channels are cut rather than rounded: 174 / 1.13 is 153.98 and gives 153.
  EXPECT_EQ(name.colour, (Rgba{198, 153, 77, 255}));  // (224, 174, 88) / 1.13
  // The labels lie 0.05 and 0.06 nearer than the figure's depth of 10. In a far-to-near sort the
  // role is therefore painted after the name.
  EXPECT_NEAR(labels[0]->depth, 9.95f, 1e-4f);
  EXPECT_NEAR(role.anchor.y, 360.0f, 1e-3f);
  EXPECT_FLOAT_EQ(role.size, 8.5f);
  EXPECT_EQ(role.colour, (Rgba{158, 45, 99, 255}));  // (182, 52, 114) / 1.15
  EXPECT_NEAR(labels[1]->depth, 9.94f, 1e-4f);
  for (const auto* t : {&name, &role}) {
    EXPECT_EQ(t->family, FontFamily::Monospace);
    EXPECT_EQ(t->horizontal, TextAlign::Centre);
    EXPECT_EQ(t->vertical, TextAlign::End);
  }
  EXPECT_LT(labels[0]->sequence, labels[1]->sequence);

  // Targeted: the palette's signal colour.
  stage.lines.begin_pass(1024);
  // `labels`, `name` and `role` refer to items of the pass that was just discarded, so they must
  // not be read from here on.
  stage.world.target = target::KaelZir{};
  draw_nomad_npcs(stage.scene(), picks);
  for (const ViewportLine& l : stage.lines.items())
    if (const auto* t = std::get_if<shape::TextLabel>(&l.shape))
      if (stage.lines.text(t->text) == ">> Kael'Zir <<") {
        // This is the signal colour (0, 240, 255) dimmed like the plain name: 240 / 1.13 gives 212
        // and 255 / 1.13 gives 225.
        EXPECT_EQ(t->colour, (Rgba{0, 212, 225, 255}));
      }
}

}  // namespace
}  // namespace talvo
