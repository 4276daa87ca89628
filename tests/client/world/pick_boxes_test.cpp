/*
 * Checks how the client finds what is under the pointer, how far away it is, and how a clicked
 * entity becomes the target. The first test passes lists of screen boxes straight to the picker.
 * The others build a fixture world, set the avatar and objects in it, and compare the returned
 * distance or pick with hand-computed values. Table-driven tests put the case name in a scoped
 * trace, so a failure names its row. An empty optional stands for "nothing there" throughout.
 */
#include "client/world/pick_boxes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"

namespace talvo {
namespace {

// The tag is stored as the box's target, which lets a case tell which of two identical rectangles
// won.
PickBox box(f32 x0, f32 y0, f32 x1, f32 y1, f32 depth, u8 tag) { return PickBox{tag, x0, y0, x1, y1, depth}; }

TEST(FrontBoxAtPoint, NearestHolderWinsEarlierOnTies) {
  struct Case {
    const char* what;
    std::vector<PickBox> boxes;
    f32 x, y;
    std::optional<u8> tag;
  };
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // In the last row 0.0f and -0.0f compare equal under a plain less-than, which would leave tag 1
  // the winner as on other ties; expecting 2 demands an ordering that looks at the sign. A NaN
  // coordinate fails every range comparison, so no box may claim it.
  const Case cases[] = {
      {"nearer second", {box(0, 0, 10, 10, 12.0f, 1), box(0, 0, 10, 10, 9.5f, 2)}, 5, 5, 2},
      {"nearer first", {box(0, 0, 10, 10, 9.5f, 1), box(0, 0, 10, 10, 12.0f, 2)}, 5, 5, 1},
      {"equal depths: the earlier", {box(0, 0, 10, 10, 7.0f, 1), box(0, 0, 10, 10, 7.0f, 2)}, 5, 5, 1},
      {"edge counts as inside", {box(0, 0, 10, 10, 7.0f, 3)}, 10, 0, 3},
      {"nearer box not under the point", {box(0, 0, 10, 10, 9.0f, 1), box(20, 0, 30, 10, 1.0f, 2)}, 5, 5, 1},
      {"outside every box", {box(0, 0, 10, 10, 7.0f, 1)}, 10.01f, 5, std::nullopt},
      {"empty list", {}, 5, 5, std::nullopt},
      {"NaN point", {box(0, 0, 10, 10, 7.0f, 1)}, nan, 5, std::nullopt},
      {"negative zero is nearer than zero", {box(0, 0, 10, 10, 0.0f, 1), box(0, 0, 10, 10, -0.0f, 2)}, 5, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PickBox> got = front_box_at_point(c.boxes, c.x, c.y);
    // This has to be an ASSERT: both optionals are dereferenced below, and a mismatch would read
    // an empty one.
    ASSERT_EQ(got.has_value(), c.tag.has_value());
    if (got) {
      EXPECT_EQ(got->target, *c.tag);
    }
  }
}

TEST(InteractableDistance, ByTarget) {
  VectorWorld w = make_fixture_world(false);
  // From (11.5, -11) the offsets to Kraa'Vek are 3 and 4, hence 5. The first corpse is 3 away and
  // its duplicate 11, so an answer of 11 would mean the later entry was taken.
  w.avatar_x = 11.5f;
  w.avatar_z = -11.0f;
  add_corpse(w, 7, "a_desert_snake", 11.5f, -8.0f);
  add_corpse(w, 7, "second with the same id", 11.5f, 0.0f);
  add_ground_item(w, 9, "scrap", 15.5f, -11.0f);
  struct Case {
    const char* what;
    std::optional<WorldTarget> target;
    std::optional<f32> expected;
  };
  const Case cases[] = {
      {"Kraa'Vek at (8.5, -15)", target::KraaVek{}, 5.0f},
      {"first corpse with the id", target::Corpse{7}, 3.0f},
      {"missing corpse", target::Corpse{8}, std::nullopt},
      {"ground item", target::GroundItem{9}, 4.0f},
      {"missing ground item", target::GroundItem{10}, std::nullopt},
      {"relay mob: none however near", target::Mob{1}, std::nullopt},
      {"sandbox snake slot", target::SandboxDesertSnake{0}, std::nullopt},
      {"sandbox large snake slot", target::SandboxLargeSnake{0}, std::nullopt},
      {"sandbox scorpion", target::SandboxScorpion{0}, std::nullopt},
      {"an operator", target::Operator{"someone"}, std::nullopt},
      {"self", target::SelfOperator{}, std::nullopt},
      {"skiff", target::Skiff{0}, std::nullopt},
      {"no target", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<f32> got = interactable_distance(w, c.target);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-4f);
    }
  }
}

TEST(InteractableDistance, CreatureCountsHeightAndLife) {
  VectorWorld w = make_fixture_world(false);
  w.avatar_x = 300.0f;
  w.avatar_z = 400.0f;
  w.sandbox_creatures.resize(1);
  // The reference is taken after the resize, because growing the vector would leave it dangling.
  SandboxCreature& c = w.sandbox_creatures[0];
  c.x = 304.0f;
  c.z = 400.0f;
  c.hp = 5;
  // The creature stands 4 to the side on x, giving the 16 below; the height term runs from the
  // ground under the creature to the avatar's height.
  const f32 dy = ground_height(c.x, c.z) - avatar_height(w);
  const f32 expected = std::sqrt(16.0f + dy * dy);
  EXPECT_NEAR(*interactable_distance(w, target::Creature{0}), expected, 1e-4f);
  // Either sign of death is enough alone: here hp is still 5 while the respawn timer runs, and
  // next the timer is zero while hp is 0. Index 1 then lies past the single slot.
  c.respawn_timer = 2.0f;
  EXPECT_FALSE(interactable_distance(w, target::Creature{0}));
  c.respawn_timer = 0.0f;
  c.hp = 0;
  EXPECT_FALSE(interactable_distance(w, target::Creature{0}));
  EXPECT_FALSE(interactable_distance(w, target::Creature{1}));
}

TEST(SetTargetByEntityId, SelfAndOthers) {
  struct Case {
    const char* what;
    std::string id;
    f32 distance;
    WorldTarget expected;
    f32 expected_distance;
  };
  const Case cases[] = {
      {"the local figure: distance 0", "__SELF_PLAYER__", 7.5f, target::SelfOperator{}, 0.0f},
      {"another operator keeps its distance", "op-42", 7.5f, target::Operator{"op-42"}, 7.5f},
      {"empty id", "", 3.0f, target::Operator{""}, 3.0f},
      {"near-miss of the reserved id", "__self_player__", 3.0f, target::Operator{"__self_player__"}, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with auto-attack on and another target set, so the checks cannot pass on
    // untouched state.
    VectorWorld w = make_fixture_world(true);
    w.auto_attack = true;
    w.target = target::Mob{4};
    const EntityTargetPick got = set_target_by_entity_id(w, c.id, c.distance);
    EXPECT_EQ(got.target, c.expected);
    EXPECT_EQ(got.distance, c.expected_distance);
    EXPECT_EQ(w.target, c.expected);
    EXPECT_FALSE(w.auto_attack);
  }
}

}  // namespace
}  // namespace talvo
