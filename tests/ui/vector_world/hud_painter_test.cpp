// The heads-up stack over a recording painter: where the panels sit on wide
// and narrow viewports, the bar colours of each palette, the party panel's
// rules, the target frames, the casting bar and the chip on top; the whole
// overlay (status lines, effect column, prompt) and one real ImGui frame.
#include "ui/vector_world/hud_painter.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>

#include "base/clock.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/hud_colours.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/recording_painter.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/viewport_hud.hpp"

namespace talvo {
namespace {

// Most expected numbers below come from this size: the vitals panel is 230 wide and starts at (800
// - 230) / 2 = 285, with its top at 600 - 62 = 538.
constexpr ViewportRect kWide{0.0f, 0.0f, 800.0f, 600.0f};

using Rect = RecordingPainter::Rect;

// Keeps paint order, so of two rectangles in one place the earlier entry lies underneath.
std::vector<Rect> rects_of(const RecordingPainter& p) {
  std::vector<Rect> out;
  for (const auto& c : p.calls)
    if (const Rect* r = std::get_if<Rect>(&c)) out.push_back(*r);
  return out;
}

// Finds the first text equal to the whole string, or null. The result points into the painter's
// list and is lost at the next paint.
const RecordingPainter::Text* find_text(const RecordingPainter& p, std::string_view s) {
  for (const auto& t : p.texts)
    if (t.text == s) return &t;
  return nullptr;
}

// The filled rectangle whose top-left corner is at (x, y), if any.
std::optional<Rect> fill_at(const RecordingPainter& p, f32 x, f32 y) {
  // Corners are compared exactly, so an expected coordinate must be the very float the painter
  // computes. If several fills share a corner, the one painted first is returned.
  for (const Rect& r : rects_of(p))
    if (r.filled && r.min.x == x && r.min.y == y) return r;
  return std::nullopt;
}

class HudPainterTest : public ::testing::Test {
 protected:
  // Declared before the world, so time is already pinned at 0 when the fixture is built; members
  // are initialised in this order.
  ScopedWorldTime time_{0.0};
  VectorWorld w = make_fixture_world(true);
  OperatorFrameStats stats;
  RecordingPainter p;

  void SetUp() override {
    // Away from the oasis, on dry ground, nothing targeted or cast.
    w.avatar_x = 200.0f;
    w.avatar_z = 100.0f;
    w.endurance = 100.0f;
    w.cast_kind = NO_CAST;
    stats.level = 5;
    stats.hp = 80;
    stats.max_hp = 100;
    stats.src = 20;
    stats.max_src = 50;
  }

  // Returns the y of the top of the stack. With just the vitals that is 538 on the wide viewport,
  // and whatever is stacked above makes it smaller.
  f32 paint(const ViewportRect& v = kWide, u8 palette = 0, std::optional<ScreenPoint> hover = std::nullopt) {
    p.clear();
    return paint_viewport_hud(w, p, v, stats, palette, false, hover);
  }

  // Sits the avatar with its feet at height h over (x, z).
  void sit_at(f32 x, f32 z, f32 h) {
    // Feet height is ground plus jump height, so the jump is set to the difference. The terrain
    // under (x, z) then does not matter, and h may lie below it.
    w.avatar_x = x;
    w.avatar_z = z;
    w.sit_blend = 1.0f;
    w.jump_height = h - ground_height(x, z);
  }
};

// [SECTION] Layout

TEST_F(HudPainterTest, VitalsPanelCentresOrKeepsToTheLeftOnANarrowViewport) {
  struct Case {
    ViewportRect v;
    f32 left;
  };
  // The left edge is the centred position, but at least 8 inside the viewport. For a width of 246
  // both rules give 58; for 150 wide, centring would give 50 - 40 = 10 and the margin wins with
  // 58.
  const Case cases[] = {{kWide, 285.0f}, {{50, 0, 296, 400}, 58.0f}, {{50, 0, 200, 400}, 58.0f}, {{0, 0, 150, 300}, 8.0f}};
  for (const Case& c : cases) {
    const f32 top = paint(c.v);
    const std::optional<Rect> panel = fill_at(p, c.left, c.v.bottom - 62.0f);
    ASSERT_TRUE(panel) << c.v.right;
    EXPECT_EQ(panel->max.x, c.left + 230.0f);
    EXPECT_EQ(panel->max.y, c.v.bottom - 10.0f);
    EXPECT_EQ(panel->colour, kBlack);
    EXPECT_EQ(top, c.v.bottom - 62.0f);  // nothing above the vitals
    // Below 246 = 230 + 2 x 8 the panel keeps its full width and runs past the right margin rather
    // than shrinking.
    if (c.v.width() < 246.0f) {
      EXPECT_GT(panel->max.x, c.v.right - 8.0f);
    }
  }
}

// [SECTION] Bars

TEST_F(HudPainterTest, BarFillsTakeEachPalettesColours) {
  for (u8 palette = 0; palette < 4; ++palette) {
    const HudPalette& pal = hud_palette(palette);
    paint(kWide, palette);
    // Rows are 14.5 apart. A bar starts 39 from the panel's left edge, and its fill is set in by 1
    // at the top.
    const f32 t = 538.0f + 4.5f;  // first row's top
    const std::optional<Rect> hp = fill_at(p, 285.0f + 39.0f, t + 1.0f);
    ASSERT_TRUE(hp) << int(palette);
    // Fills are painted at 0.72 of the palette colour, while the labels and values below use
    // theirs unscaled.
    EXPECT_EQ(hp->colour, scale_colour(pal.hp_fill, 0.72f)) << int(palette);
    const std::optional<Rect> src = fill_at(p, 285.0f + 39.0f, t + 14.5f + 1.0f);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->colour, scale_colour(pal.src_base, 0.72f)) << int(palette);
    const std::optional<Rect> oxy = fill_at(p, 285.0f + 39.0f, t + 29.0f + 1.0f);
    ASSERT_TRUE(oxy);
    EXPECT_EQ(oxy->colour, scale_colour(pal.accent, 0.72f)) << int(palette);  // dry: the bright colour
    EXPECT_EQ(find_text(p, "HP")->colour, pal.title);
    EXPECT_EQ(find_text(p, "80/100")->colour, pal.value_text);
  }
}

TEST_F(HudPainterTest, BarFractionsAndValueTexts) {
  struct Case {
    const char* what;
    i32 hp, max_hp;
    std::optional<f32> fill_width;  // none: no fill painted
    Rgba colour;
    const char* text;
  };
  // The inside of a bar is 230 - 44 - 2 = 184 wide, so 80 of 100 paints 147.2. One point of 1000
  // would be 0.184 wide, under the quarter point that is needed to paint at all.
  const f32 inner = 230.0f - 44.0f - 2.0f;
  const Rgba normal = scale_colour(hud_palette(0).hp_fill, 0.72f);
  const Rgba low = scale_colour(kHudLowHp, 0.72f);
  // The low colour starts strictly below 35 percent. With a maximum of 0 the fraction is 5 / 1,
  // clamped to a full bar, though the text still shows the raw 5/0.
  const Case cases[] = {
      {"healthy", 80, 100, 0.8f * inner, normal, "80/100"},
      {"just low", 34, 100, 0.34f * inner, low, "34/100"},
      {"at the threshold", 35, 100, 0.35f * inner, normal, "35/100"},
      {"no maximum: against 1", 5, 0, inner, normal, "5/0"},
      {"negative: empty", -4, 100, std::nullopt, low, "-4/100"},
      {"a sliver below a quarter point is not painted", 1, 1000, std::nullopt, low, "1/1000"},
  };
  for (const Case& c : cases) {
    stats.hp = c.hp;
    stats.max_hp = c.max_hp;
    paint();
    // The corner is 285 + 39 across and 538 + 4.5 + 1 down: the HP fill in the first row.
    const std::optional<Rect> fill = fill_at(p, 324.0f, 543.5f);
    ASSERT_EQ(fill.has_value(), c.fill_width.has_value()) << c.what;
    if (fill) {
      EXPECT_NEAR(fill->max.x - fill->min.x, *c.fill_width, 1e-3f) << c.what;
      EXPECT_EQ(fill->colour, c.colour) << c.what;
    }
    EXPECT_TRUE(find_text(p, c.text)) << c.what;
  }
}

TEST_F(HudPainterTest, SourceFallsBackToTheSecondPairAndWardMarksHp) {
  stats.src = 7;
  // A maximum of 0 in the first pair is what brings in the second one. Its own value, 7, is
  // ignored.
  stats.max_src = 0;
  stats.second_src = 30;
  stats.second_max_src = 40;
  stats.phase_ward_secs = 12;
  paint();
  EXPECT_TRUE(find_text(p, "30/40"));
  EXPECT_TRUE(find_text(p, "80/100 +W"));
  // The second pair is still set, but with a maximum of its own the first pair is used again.
  stats.max_src = 50;
  stats.src = 80;  // clamped to the maximum
  paint();
  EXPECT_TRUE(find_text(p, "50/50"));
}

TEST_F(HudPainterTest, OxygenUnderWaterTurnsRedBelow26) {
  sit_at(0.0f, 2600.0f, -6.0f);  // deep in the sea
  // Makes sure that the chosen spot really puts the head under water; otherwise the bar would take
  // its dry colour and the cases would test nothing.
  ASSERT_TRUE(is_head_underwater(w.avatar_x, avatar_height(w), w.avatar_z, true, false));
  struct Case {
    f32 meter;
    const char* text;
    Rgba colour;
  };
  // The meter is rounded before it is compared with 26. So 25.5 shows as 26% and is good, while
  // 25.4 shows as 25% and is low.
  const Case cases[] = {{25.4f, "25%", kHudOxygenLow}, {26.0f, "26%", kHudOxygenGood}, {25.5f, "26%", kHudOxygenGood}};
  for (const Case& c : cases) {
    w.endurance = c.meter;
    paint();
    ASSERT_TRUE(find_text(p, c.text)) << c.meter;
    EXPECT_EQ(find_text(p, "OXY")->colour, c.colour) << c.meter;
    EXPECT_EQ(fill_at(p, 324.0f, 538.0f + 4.5f + 29.0f + 1.0f)->colour, scale_colour(c.colour, 0.72f)) << c.meter;
  }
}

TEST_F(HudPainterTest, SourcePulsesByTheOasisAndAttunesWithin28) {
  struct Case {
    const char* what;
    f32 x;
    bool pulsing, attuned;
  };
  // The pulse reaches further out than attunement: at x 30 the bar pulses without the label, and
  // at 13 it does both.
  const Case cases[] = {{"by the oasis", 13.0f, true, true},
                        {"30 out: pulse only", 30.0f, true, false},
                        {"far away", 200.0f, false, false}};
  // sin(1.65) is about 0.997, so a pulsing colour is clearly apart from the resting one. At a zero
  // of the sine the two could match.
  w.world_clock = 1.0f;  // sin(1.65) near its peak
  for (const Case& c : cases) {
    w.avatar_x = c.x;
    w.avatar_z = 0.0f;
    paint();
    // The SRC fill is in the second row, 14.5 below the HP fill.
    const Rgba fill = fill_at(p, 324.0f, 538.0f + 4.5f + 14.5f + 1.0f)->colour;
    EXPECT_EQ(fill != scale_colour(hud_palette(0).src_base, 0.72f), c.pulsing) << c.what;
    EXPECT_EQ(find_text(p, "SRC // ATTUNED") != nullptr, c.attuned) << c.what;
    // The plain SRC label takes the title colour when not attuned and another one when attuned.
    EXPECT_EQ(find_text(p, "SRC")->colour == hud_palette(0).title, !c.attuned) << c.what;
  }
}

// [SECTION] Party panel

TEST_F(HudPainterTest, PartyPanelListsOnlyTheOthers) {
  w.local_operator_id = "op-local";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;  // id, alias
    std::size_t rows;
  };
  // Members are told apart by id, not alias. The second case has another name under the local id
  // and still yields no row.
  const Case cases[] = {
      {"alone in the list", {{"op-local", "local_op"}}, 0},
      {"the other entry is the local operator again", {{"op-local", "local_op"}, {"op-local", "other"}}, 0},
      {"one other", {{"op-local", "local_op"}, {"op-2", "Rhea"}}, 1},
      {"two others", {{"op-local", "local_op"}, {"op-2", "Rhea"}, {"op-3", "Ilo"}}, 2},
  };
  for (const Case& c : cases) {
    w.party_members.clear();
    for (const auto& [id, alias] : c.members) add_party_member(w, id, alias).hp = 10;
    const f32 top = paint();
    // A panel is 17 per row plus 6, with a gap of 6 under it. One row puts the top at 538 - 6 - 23
    // = 509 and two rows at 492; with none there is no panel and no gap.
    const f32 expected = c.rows == 0 ? 538.0f : 538.0f - 6.0f - (17.0f * static_cast<f32>(c.rows) + 6.0f);
    EXPECT_EQ(top, expected) << c.what;
    EXPECT_EQ(fill_at(p, 285.0f, expected).has_value(), true) << c.what;
  }
}

TEST_F(HudPainterTest, PartyNamesLoseTheirAtSignsAndStopAt12) {
  // The local operator is in the list as well, so the row tested is that of the other member.
  add_party_member(w, "op-local", "local_op");
  PartyMemberState& m = add_party_member(w, "op-2", "@@ABCDEFGHIJKLMNOP");
  m.hp = 10;
  m.max_hp = 40;
  // The target carries the full 16 letters. The match must use the whole alias and not the 12 that
  // are painted.
  w.target = target::Operator{"abcdefghijklmnop"};  // case and at-signs ignored
  paint();
  const RecordingPainter::Text* name = find_text(p, "ABCDEFGHIJKL");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->colour, hud_palette(0).accent);
  EXPECT_EQ(name->size, 8.9f);
  // A quarter full: the low colour, scaled by 0.8.
  const std::optional<Rect> bar = fill_at(p, 285.0f + 99.0f, 538.0f - 6.0f - 23.0f + 3.0f + 3.5f);
  ASSERT_TRUE(bar);
  // Ten of 40 is a quarter, below the low mark. Party bars are scaled by 0.8 and not by the 0.72
  // of the vitals.
  EXPECT_EQ(bar->colour, (Rgba{188, 38, 44, 255}));
}

TEST_F(HudPainterTest, WardBadgeTooltipsShowMinutesFrom60) {
  add_party_member(w, "op-local", "local_op");
  // The party record says 0 seconds, so a badge can come only from the remote operator's record
  // with the same id.
  add_party_member(w, "op-2", "Rhea").phase_ward_secs = 0;
  RemoteOperator& r = add_remote_operator(w, "Rhea", 210.0f, 100.0f);
  r.operator_id = "op-2";
  struct Case {
    u32 secs;
    const char* tip;
  };
  const Case cases[] = {{75, "Phase Ward (1:15) — Increases AC and Maximum HP"},
                        {5, "Phase Ward (5s) — Increases AC and Maximum HP"}};
  const f32 row_top = 538.0f - 6.0f - 23.0f + 3.0f;
  for (const Case& c : cases) {
    r.phase_ward_secs = c.secs;  // the party record has none: the remote record's counts
    // The badge lies outside the panel, whose right edge is 285 + 230 = 515. The pointer is placed
    // 11 to the right of that edge and 7 below the row's top.
    const f32 top = paint(kWide, 0, ScreenPoint{515.0f + 4.0f + 7.0f, row_top + 7.0f});
    const RecordingPainter::Text* tip = find_text(p, c.tip);
    ASSERT_TRUE(tip) << c.secs;
    EXPECT_EQ(tip->size, 9.0f);
    EXPECT_LT(top, row_top - 3.0f);  // the chip is the new top
  }
  // Twenty to the right of the panel, the pointer has left the badge again.
  paint(kWide, 0, ScreenPoint{515.0f + 20.0f, row_top + 7.0f});  // beside the badge
  EXPECT_FALSE(find_text(p, cases[0].tip));
}

// [SECTION] Target frame and casting bar

TEST_F(HudPainterTest, TargetFramesNameWhatIsTargeted) {
  // Skiff 2 has a pilot and skiff 0 is left as the fixture made it, which gives the PILOTED and
  // STANDBY labels.
  place_skiff(w, 2, 220.0f, 100.0f, 0.0f).pilot_id = "op-9";
  add_relay_mob(w, 7, MobKind::LargeRat, 5, 205.0f, 100.0f).hp = 30;
  RelayMob& dead = add_relay_mob(w, 8, MobKind::GiantRat, 9, 205.0f, 104.0f);
  // The dead mob stays in the list, so it is its hp of 0 that suppresses the frame.
  dead.hp = 0;
  struct Case {
    const char* what;
    WorldTarget target;
    std::optional<std::string_view> name, label;
    Rgba frame;
  };
  const Rgba bright = hud_palette(0).accent;
  const Case cases[] = {
      {"tandem, piloted", target::Skiff{2}, "SAND_SKIFF // MK-II TANDEM", "SKIFF · PILOTED", bright},
      {"single seat, free", target::Skiff{0}, "SAND_SKIFF // MK-I", "SKIFF · STANDBY", bright},
      {"Kael'Zir", target::KaelZir{}, "Kael'Zir", "LV35 · NOMAD TRADER", Rgba{232, 184, 88}},
      {"self", target::SelfOperator{}, "local_op", "LV5 · SELF", bright},
      {"a mob at the own level", target::Mob{7}, "a_large_rat", "LV5", Rgba{234, 239, 247}},
      {"a dead mob: no frame", target::Mob{8}, std::nullopt, std::nullopt, bright},
      {"a mob not in the list", target::Mob{99}, std::nullopt, std::nullopt, bright},
  };
  for (const Case& c : cases) {
    w.target = c.target;
    const f32 top = paint();
    // A target that cannot be shown takes no room: the top stays at that of the vitals.
    if (!c.name) {
      EXPECT_EQ(top, 538.0f) << c.what;
      continue;
    }
    // Frame and gap together take 36, so the frame starts at 502 and its name is inset by 6 from
    // the panel's left edge.
    EXPECT_EQ(top, 538.0f - 36.0f) << c.what;
    const RecordingPainter::Text* name = find_text(p, *c.name);
    ASSERT_TRUE(name) << c.what;
    EXPECT_EQ(name->colour, c.frame) << c.what;
    EXPECT_EQ(name->anchor, (PaintPoint{291.0f, 502.0f + 8.5f})) << c.what;
    ASSERT_TRUE(find_text(p, *c.label)) << c.what;
    EXPECT_EQ(find_text(p, *c.label)->horizontal, TextAlign::End) << c.what;
  }
}

TEST_F(HudPainterTest, SandboxAndCorpseFramesFollowTheirRecords) {
  // Replacing the world also discards the avatar position from SetUp, so it is set again to stay
  // clear of the oasis.
  w = make_fixture_world(false);
  w.avatar_x = 200.0f;
  w.avatar_z = 100.0f;
  // Scorpion targets count from creature slot 6, so this slot, 13 + 6 = 19, is number 13. Number
  // 14 falls past the end and gives no frame.
  CreatureSlot& scorpion = w.creature_slots[19];
  scorpion = {};
  scorpion.hp = 10;
  scorpion.max_hp = 40;
  scorpion.level = 5;
  scorpion.aggro = true;
  SidewinderSlot& snake = w.sidewinders[2];
  snake.hp = 3;
  snake.max_hp = 3;
  // The snake has full hp, so the running timer alone hides it.
  snake.respawn_timer = 4.0f;  // waiting to respawn
  add_corpse(w, 5, "a_giant_rat", 205.0f, 100.0f);
  WorldCorpse& player = add_corpse(w, 6, "Rhea", 205.0f, 102.0f);
  player.is_player_corpse = true;
  struct Case {
    const char* what;
    WorldTarget target;
    std::optional<std::string_view> name, label;
    Rgba frame;
  };
  const HudPalette& pal = hud_palette(0);
  const Case cases[] = {
      {"last scorpion slot", target::SandboxScorpion{13}, "a_desert_scorpion", "LV5 · AGGRO", Rgba{234, 239, 247}},
      {"past the scorpion slots", target::SandboxScorpion{14}, std::nullopt, std::nullopt, {}},
      {"respawning snake", target::SandboxDesertSnake{2}, std::nullopt, std::nullopt, {}},
      {"creature corpse", target::Corpse{5}, "a_giant_rat", "CORPSE", pal.title},
      {"player corpse", target::Corpse{6}, "Rhea", "PLAYER CORPSE", pal.src_base},
  };
  for (const Case& c : cases) {
    w.target = c.target;
    const f32 top = paint();
    // 502 is 538 less the 36 of a frame; without a frame the stack is the vitals alone.
    EXPECT_EQ(top, c.name ? 502.0f : 538.0f) << c.what;
    if (!c.name) continue;
    ASSERT_TRUE(find_text(p, *c.name)) << c.what;
    EXPECT_EQ(find_text(p, *c.name)->colour, c.frame) << c.what;
    EXPECT_TRUE(find_text(p, *c.label)) << c.what;
  }
  // A corpse's bar stays empty.
  w.target = target::Corpse{5};
  paint();
  // This is where the frame's bar would start its fill, 7 in from the panel's left edge.
  EXPECT_FALSE(fill_at(p, 292.0f, 523.0f));
}

TEST_F(HudPainterTest, ConsiderColoursByLevelGap) {
  struct Case {
    u8 mob_level;
    Rgba colour;
  };
  // Own level 5: more than 4 below is trivial.
  const Case cases[] = {{8, {255, 42, 60}}, {7, {245, 209, 52}}, {6, {245, 209, 52}}, {5, {234, 239, 247}},
                        {1, {62, 166, 255}},  {0, {62, 166, 255}}};
  stats.level = 10;
  const Case at_ten[] = {{13, {255, 42, 60}}, {12, {245, 209, 52}}, {10, {234, 239, 247}}, {6, {62, 166, 255}},
                         {5, {36, 216, 100}}};
  for (const auto& [level, table] : {std::pair{5, std::span<const Case>(cases)}, std::pair{10, std::span<const Case>(at_ten)}}) {
    stats.level = level;
    for (const Case& c : table) {
      // The mob of the previous case is removed, since each case uses id 1 again and the target
      // must find the new one.
      w.relay_mobs.clear();
      add_relay_mob(w, 1, MobKind::DesertSnake, c.mob_level, 205.0f, 100.0f).hp = 5;
      w.target = target::Mob{1};
      paint();
      ASSERT_TRUE(find_text(p, "a_desert_snake")) << level << " vs " << int(c.mob_level);
      EXPECT_EQ(find_text(p, "a_desert_snake")->colour, c.colour) << level << " vs " << int(c.mob_level);
    }
  }
}

TEST_F(HudPainterTest, CastingBarSitsOnWhatIsBelowIt) {
  w.cast_kind = 3;  // Phase Ward
  w.cast_elapsed = 0.5f;
  w.cast_duration = 2.0f;
  w.target = target::Mob{404};  // gone: no frame, the bar sits on the vitals
  const f32 top = paint();
  // The bar and its gap take 26, so it begins at 512, and its fill is inset by 1 to (286, 513).
  EXPECT_EQ(top, 538.0f - 26.0f);
  ASSERT_TRUE(find_text(p, "CASTING PHASE WARD"));
  EXPECT_EQ(find_text(p, "CASTING PHASE WARD")->colour, kHudWard);
  // The text counts down, 2.0 - 0.5 = 1.5 seconds left, while the fill counts up, 0.5 / 2.0 = a
  // quarter of 228.
  EXPECT_TRUE(find_text(p, "1.5s"));
  const std::optional<Rect> fill = fill_at(p, 286.0f, 513.0f);
  ASSERT_TRUE(fill);
  EXPECT_NEAR(fill->max.x - fill->min.x, 0.25f * 228.0f, 1e-3f);
  EXPECT_EQ(fill->colour, kHudCastFill);
}

// [SECTION] The chip on top

TEST_F(HudPainterTest, HoverTooltipWinsOverTheSoakNotice) {
  // The spot has to put the seated avatar into the spring's water. Both paints keep it there, so
  // the notice disappears in the second because of the pointer alone.
  sit_at(-103.0f, 1722.0f, -7.0f);  // soaking in the crystal spring
  f32 top = paint();
  ASSERT_TRUE(find_text(p, "CRYSTAL SPRING SOAK · +6 HP / +4 SRC"));
  EXPECT_EQ(find_text(p, "CRYSTAL SPRING SOAK · +6 HP / +4 SRC")->colour, kHudSoakText);
  EXPECT_LT(top, 538.0f - 4.0f);
  // The pointer's y is 563, inside the second row of the vitals.
  top = paint(kWide, 0, ScreenPoint{400.0f, 538.0f + 4.5f + 14.5f + 6.0f});  // over the SRC row
  EXPECT_FALSE(find_text(p, "CRYSTAL SPRING SOAK · +6 HP / +4 SRC"));
  const RecordingPainter::Text* tip = find_text(p, "SRC // SOURCE");
  ASSERT_TRUE(tip);
  // The box is the text plus (12, 6), its bottom 4 above the vitals.
  const f32 h = 9.0f + 6.0f;
  // The chip is 15 high and ends at 534, so it starts at 519 and its text at 522. Notice and
  // tooltip share this place, which is why one must give way.
  EXPECT_EQ(top, 538.0f - 4.0f - h);
  EXPECT_EQ(tip->anchor.y, top + 3.0f);
}

// [SECTION] The overlay

TEST_F(HudPainterTest, OverlayPlacesTheLinesTheEffectsAndThePrompt) {
  // Seventy-five seconds are written as 1:15, while the 59 of poison stay below a minute and are
  // written as 59s.
  stats.phase_ward_secs = 75;
  w.poison_secs = 59;
  w.auto_attack = true;
  HudOverlayInput in;
  in.palette = 2;
  in.prompt = HudPrompt{"E / RMB: LOOT CORPSE", hud_palette(2).accent};
  const ViewportRect v{0.0f, 0.0f, 800.0f, 210.0f};  // the effect column ends at the bottom
  const HudOverlayResult r = paint_hud_overlay(w, p, v, stats, in);
  const HudPalette& pal = hud_palette(2);

  const RecordingPainter::Text* line1 = nullptr;
  // Only the start of the line is matched, as the rest is not under test here.
  for (const auto& t : p.texts)
    if (t.text.starts_with("TALVO VIEWPORT")) line1 = &t;
  ASSERT_TRUE(line1);
  EXPECT_EQ(line1->anchor, (PaintPoint{12.0f, 10.0f}));
  EXPECT_EQ(line1->colour, pal.title);
  EXPECT_EQ(find_text(p, "AUTO-ATK (Q): ON")->anchor, (PaintPoint{12.0f, 24.0f}));

  // Effects: ward, poison, then two empty frames.
  EXPECT_TRUE(find_text(p, "1:15"));
  EXPECT_EQ(find_text(p, "59s")->colour, kHudVenomDrop);
  // The effect column is 186 high and ends at the viewport's bottom, so it begins at 210 - 186 =
  // 24.
  const f32 y0 = 210.0f - 186.0f;
  const std::optional<Rect> panel = fill_at(p, 740.0f, y0);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->max.y, 210.0f);
  std::size_t empty_frames = 0;
  // Empty slots are outlines in the dim colour at 0.42. Filled rectangles are passed over, so the
  // panel itself is not counted.
  for (const Rect& rect : rects_of(p))
    if (!rect.filled && rect.colour == scale_colour(pal.dim, 0.42f)) ++empty_frames;
  EXPECT_EQ(empty_frames, 2u);

  // The prompt: centred, 8 above the stack, in the accent colour.
  ASSERT_TRUE(r.prompt);
  // The prompt is placed from the finished stack, so it rises when frames or bars are added below
  // it.
  EXPECT_EQ(r.prompt->bottom, r.hud_top - 8.0f);
  EXPECT_FLOAT_EQ((r.prompt->left + r.prompt->right) * 0.5f, 400.0f);
  const RecordingPainter::Text* prompt = find_text(p, "E / RMB: LOOT CORPSE");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->colour, pal.accent);
  EXPECT_EQ(prompt->size, 10.5f);
}

TEST_F(HudPainterTest, EffectTooltipSitsLeftOfTheColumn) {
  w.poison_secs = 30;
  HudOverlayInput in;
  const EffectColumn col = effect_column(kWide);
  // The slot's position is taken from effect_column, the pointer being 10 below the top of the
  // first slot.
  in.pointer = ScreenPoint{col.centre_x(), col.slot_top(0) + 10.0f};
  paint_hud_overlay(w, p, kWide, stats, in);
  const RecordingPainter::Text* tip = find_text(p, "Poison — Scorpion venom courses through your veins");
  ASSERT_TRUE(tip);
  // Measured with the same painter and font size as the tooltip, so the box can be worked out from
  // the text.
  const PaintPoint size = p.text_size(FontFamily::Monospace, 9.0f, tip->text);
  // Leftwards from the column come a gap of 6, the text and a padding of 6 on its right.
  EXPECT_FLOAT_EQ(tip->anchor.x, col.left - 6.0f - size.x - 6.0f);
  // 93 is half of the column's 186, so the tooltip is centred on the column and not on the slot
  // under the pointer.
  EXPECT_FLOAT_EQ(tip->anchor.y, col.top + 93.0f - (size.y + 6.0f) * 0.5f + 3.0f);
}

// [SECTION] A real ImGui frame

TEST_F(HudPainterTest, PaintsIntoAnImGuiDrawList) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Without a file name ImGui neither reads nor writes its settings file, so the test leaves
  // nothing behind.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* px = nullptr;
  int tw = 0, th = 0;
  // With no renderer backend to do it, asking for the pixels builds the font atlas, which has to
  // exist before NewFrame. The pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&px, &tw, &th);
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const UiFonts fonts{};
  DrawListPainter painter(dl, fonts);
  stats.phase_ward_secs = 20;
  w.target = target::SelfOperator{};
  // The depth of the clip stack is noted so that the check after painting can show that pushes and
  // pops were balanced.
  const int clips = dl->_ClipRectStack.Size;
  const HudOverlayResult r = paint_hud_overlay(w, painter, kWide, stats, {});
  EXPECT_EQ(dl->_ClipRectStack.Size, clips);
  // Targeting oneself adds one frame of 36, the same layout as with the recording painter.
  EXPECT_EQ(r.hud_top, 538.0f - 36.0f);
  // The HP fill's colour reaches the vertices inside its bar.
  const Rgba hp = scale_colour(hud_palette(0).hp_fill, 0.72f);
  // Packed the way ImGui stores vertex colours, so it can be compared with them directly.
  const ImU32 want = IM_COL32(hp.r, hp.g, hp.b, hp.a);
  // Colour alone could match something else, so a vertex must also lie inside the HP bar, with a
  // small allowance around its edges.
  bool found = false;
  for (const ImDrawVert& v : dl->VtxBuffer)
    found = found || (v.col == want && v.pos.x >= 324.0f && v.pos.x <= 509.0f && v.pos.y >= 543.0f && v.pos.y <= 553.5f);
  EXPECT_TRUE(found);
  // The frame is closed before the context is destroyed; the draw list belongs to the context and
  // must not be read after that.
  ImGui::Render();
  ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace talvo
