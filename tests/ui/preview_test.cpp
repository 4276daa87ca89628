// The held weapons and the preview figure, checked on a recording painter.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/account/char_preview.hpp"
#include "ui/vector_world/held_weapon.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace talvo {
namespace {

std::vector<HeldWeaponSegment> segs(std::string_view key, Vec3f hand, f32 a, f32 b, f32 t) {
  HeldWeaponModel m = paint_held_weapon(key, hand, a, b, t);
  return {m.begin(), m.end()};
}

void expect_near(Vec3f p, Vec3f q) {
  EXPECT_NEAR(p.x, q.x, 1e-6f);
  EXPECT_NEAR(p.y, q.y, 1e-6f);
  EXPECT_NEAR(p.z, q.z, 1e-6f);
}

TEST(HeldWeapon, ModelsByExactKey) {
  EXPECT_EQ(segs("starter_resonance_baton", {1, 2, 3}, 0.6f, 0.8f, 0), segs("chitin_ward_mace", {1, 2, 3}, 0.6f, 0.8f, 0));
  EXPECT_EQ(segs("cracked_staff", {}, 0, 1, 0).size(), 4u);
  EXPECT_EQ(segs("chitin_ward_mace", {}, 0, 1, 0).size(), 5u);
  EXPECT_EQ(segs("dune_fang_scimitar", {}, 0, 1, 0).size(), 6u);
  EXPECT_EQ(segs("lockjaw_fang_sabre", {}, 0, 1, 0).size(), 7u);
  EXPECT_EQ(segs("starter_energy_lash", {}, 0, 1, 0).size(), 5u);
  // One byte off a listed key of the same length: the lash.
  EXPECT_EQ(segs("cracked_stafF", {}, 0, 1, 0), segs("anything", {}, 0, 1, 0));
}

TEST(HeldWeapon, ShortBladeTipFollowsTheForwardDirection) {
  expect_near(segs("dune_fang_scimitar", {}, 0, 1, 0)[3].b, Vec3f{0, 0.34f, 0.84f});
  expect_near(segs("dune_fang_scimitar", {}, 1, 0, 0)[3].b, Vec3f{0.84f, 0.34f, 0});
  // Right is (b, -a): with forward +z the guard spans x.
  expect_near(segs("dune_fang_scimitar", {}, 0, 1, 0)[1].a, Vec3f{-0.10f, 0.02f, 0.08f});
}

TEST(HeldWeapon, OnlyTheLashSwingsWithTime) {
  EXPECT_NE(segs("starter_energy_lash", {}, 0, 1, 0.0f), segs("starter_energy_lash", {}, 0, 1, 0.5f));
  EXPECT_EQ(segs("lockjaw_fang_sabre", {}, 0, 1, 0.0f), segs("lockjaw_fang_sabre", {}, 0, 1, 0.5f));
}

TEST(PreviewGear, WeaponAndChestFromEquippedJson) {
  CharacterSelectState s;
  CharacterRoster roster;
  roster.slots.push_back(CharacterSlotSummary{"c", 0, "a", ClassId::Guardian, 1, "", nullptr});
  struct Case {
    const char* json;
    const char* weapon;
    std::optional<std::string> chest;
  };
  const Case cases[] = {
      {R"({"items":[{"slot":17,"id_key":"cracked_staff"}],"17":{"id_key":"chitin_ward_mace"}})", "cracked_staff", {}},
      {R"({"items":[{"slot":17.0,"id_key":"cracked_staff"}],"17":{"id_key":"chitin_ward_mace"}})", "chitin_ward_mace", {}},
      {R"({"items":[{"slot":9,"id_key":"prismatic_carapace_cuirass"}]})", "starter_energy_lash",
       "prismatic_carapace_cuirass"},
      {R"([1,2])", "starter_energy_lash", {}},
      {R"({"17":{"id_key":""}})", "starter_energy_lash", {}},
  };
  for (const Case& c : cases) {
    roster.slots[0].equipped_json = JsonValue::parse(c.json);
    PreviewGear g = resolve_preview_gear(s, roster);
    EXPECT_EQ(g.weapon_key, c.weapon) << c.json;
    EXPECT_EQ(g.chest_key, c.chest) << c.json;
  }
  s.create_open = true;
  s.create_class = ClassId::Conduit;
  EXPECT_EQ(resolve_preview_gear(s, roster).weapon_key, "starter_resonance_baton");
  EXPECT_EQ(resolve_preview_gear(s, roster).class_id, ClassId::Conduit);
}

// The weapon is the first slot-17 element that names an item: elements of
// that slot without a key, with an empty key or with a key that is not text
// are passed over, and the "17" member only answers when no element does.
TEST(PreviewGear, TheWeaponIsTheFirstSlotElementWithAKey) {
  struct Case {
    const char* json;
    std::optional<std::string> weapon;
  };
  const Case cases[] = {
      {R"({"items":[{"slot":17,"id_key":""},{"slot":17,"id_key":"cracked_staff"}]})", "cracked_staff"},
      {R"({"items":[{"slot":17},{"slot":17,"id_key":"cracked_staff"}]})", "cracked_staff"},
      {R"({"items":[{"slot":17,"id_key":null},{"slot":17,"id_key":7},{"slot":17,"id_key":"cracked_staff"}]})",
       "cracked_staff"},
      {R"({"items":[{"slot":17,"id_key":"lockjaw_fang_sabre"},{"slot":17,"id_key":"cracked_staff"}]})",
       "lockjaw_fang_sabre"},
      {R"({"items":[[17,"cracked_staff"],{"slot":17,"id_key":"lockjaw_fang_sabre"}]})", "lockjaw_fang_sabre"},
      {R"({"items":[{"slot":17,"id_key":""}],"17":{"id_key":"chitin_ward_mace"}})", "chitin_ward_mace"},
      {R"({"items":[{"slot":-17,"id_key":"cracked_staff"},{"slot":"17","id_key":"cracked_staff"}]})", std::nullopt},
      {R"({"items":[{"slot":17,"id_key":""}]})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(equipped_item_key(JsonValue::parse(c.json), 17), c.weapon) << c.json;
}

// The box of the select screen at L = T = 0: (264, 46) to (436, 260).
RecordingPainter draw(f32 theta, PreviewGear gear, u8 palette = 0) {
  RecordingPainter p;
  draw_operator_preview(p, PaintPoint{264, 46}, PaintPoint{436, 260}, theta, gear, palette);
  return p;
}

TEST(PreviewFigure, GoldenSegmentsAtTwoAngles) {
  const PreviewGear gear{ClassId::Guardian, "dune_fang_scimitar", std::nullopt};
  // Base (350, 232), scale 85.6; f = 3.6 / (3.6 - 0.34 Z).
  struct Golden {
    f32 theta;
    std::size_t index;
    PaintPoint a, b;
  };
  const Golden golden[] = {
      // Ground mark, first segment: (0, .02, .46) -> (.46, .02, 0).
      {0.0f, 0, {350.0f, 230.210245f}, {389.376f, 230.288f}},
      // Visor (index 30): (-.11, 1.75, .13) -> (.11, 1.75, .13); at 0 it faces the viewer.
      {0.0f, 30, {340.466955f, 80.337927f}, {359.533045f, 80.337927f}},
      // At a quarter turn the ground mark's front point is on the viewer's right.
      {std::numbers::pi_v<f32> / 2, 0, {389.376f, 230.288f}, {350.0f, 230.359280f}},
      {std::numbers::pi_v<f32> / 2, 30, {361.244821f, 80.627407f}, {361.013581f, 83.740254f}},
  };
  for (const Golden& g : golden) {
    RecordingPainter p = draw(g.theta, gear);
    ASSERT_EQ(p.lines.size(), 31u + 6u);
    const RecordingPainter::Line& l = p.lines[g.index];
    EXPECT_NEAR(l.a.x, g.a.x, 1e-3f) << g.theta << " " << g.index;
    EXPECT_NEAR(l.a.y, g.a.y, 1e-3f) << g.theta << " " << g.index;
    EXPECT_NEAR(l.b.x, g.b.x, 1e-3f) << g.theta << " " << g.index;
    EXPECT_NEAR(l.b.y, g.b.y, 1e-3f) << g.theta << " " << g.index;
  }
  // The weapon arm: at 0 on the viewer's right; at a quarter turn farther away.
  RecordingPainter front = draw(0.0f, gear);
  EXPECT_GT(front.lines[21].b.x, 350.0f);
  RecordingPainter side = draw(std::numbers::pi_v<f32> / 2, gear);
  EXPECT_NEAR(side.lines[21].b.x, 350.0f + 85.6f * (3.6f / (3.6f + 0.34f * 0.36f)) * 0.1f, 1e-3f);
}

TEST(PreviewFigure, ColoursAndPlates) {
  RecordingPainter oasis = draw(0.3f, PreviewGear{ClassId::Guardian, "starter_energy_lash", std::nullopt}, 3);
  EXPECT_EQ(oasis.lines[4].colour, (Rgba{72, 228, 172, 255}));  // body
  EXPECT_EQ(oasis.lines[0].colour, (Rgba{41, 132, 99, 255}));   // ground mark, dim
  EXPECT_EQ(oasis.lines[30].colour, (Rgba{136, 237, 201, 255}));  // visor
  EXPECT_EQ(oasis.lines[31].colour, (Rgba{127, 236, 197, 255}));  // weapon
  ASSERT_EQ(oasis.texts.size(), 1u);
  EXPECT_EQ(oasis.texts[0].text, "GUARDIAN");

  EXPECT_EQ(draw(0.3f, PreviewGear{ClassId::Guardian, "x", "carapace_cuirass"}).lines.size(), 31u + 5u);
  RecordingPainter plated = draw(0.0f, PreviewGear{ClassId::Guardian, "x", "prismatic_carapace_cuirass"});
  ASSERT_EQ(plated.lines.size(), 31u + 38u + 5u);
  EXPECT_EQ(plated.lines[20].colour, (Rgba{75, 195, 209, 255}));  // P1 at 82 %
  RecordingPainter bright =
      draw(std::numbers::pi_v<f32> / 4.8f, PreviewGear{ClassId::Guardian, "x", "prismatic_carapace_cuirass"});
  EXPECT_GE(bright.lines[20].colour.g, 237);  // P1 near full pulse
  EXPECT_EQ(bright.lines[22].colour, (Rgba{64, 198, 224, 255}));  // P3 does not pulse
}

}  // namespace
}  // namespace talvo
