/*
 * Covers the figures in the Hall in two stages: who belongs in the arena roster and where each one
 * sits, then what is drawn for them. ArenaRosterTest fills a world with operators and compares the
 * entries arena_roster returns, and roster_seat is checked on its own numbers. The drawing tests
 * set a camera on a Stage, draw into its line list and inspect the texts, segment counts and pick
 * boxes. World flags such as relay_mode, in_arena and is_linkdead decide who appears, so the tests
 * set them before drawing.
 */
#include "ui/vector_world/hall_figures.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "client/world/world_fixture.hpp"
#include "figure_test_support.hpp"
#include "ui/vector_world/recording_painter.hpp"

namespace talvo {
namespace {

using figure_test::Stage;

constexpr f32 kPi = std::numbers::pi_v<f32>;

std::vector<std::string> aliases(const std::vector<ArenaRosterEntry>& roster) {
  std::vector<std::string> out;
  for (const ArenaRosterEntry& e : roster) out.push_back(e.alias);
  return out;
}

// Five remote operators, of whom two qualify for a seat: "@Bee" and "abe". The others each fail
// one condition: "ann" is linkdead, "drone" has a mobile client and "cat" is not in the arena.
class ArenaRosterTest : public ::testing::Test {
 protected:
  VectorWorld w = make_fixture_world(true);
  void SetUp() override {
    w.remote_operators.clear();
    w.target.reset();
    w.local_alias = "Me";
    w.local_operator_id.reset();
    w.camera_distance = 5.0f;
    // Each reference is finished with before the next operator is added, because a growing list
    // may move its elements.
    RemoteOperator& bee = add_remote_operator(w, "@Bee", 30.0f, 30.0f);
    bee.operator_id = "OP-B";
    bee.in_arena = true;
    add_remote_operator(w, "ann", 30.0f, 30.0f).in_arena = true;
    // The last element is "ann", added on the line before.
    w.remote_operators.back().is_linkdead = true;
    RemoteOperator& drone = add_remote_operator(w, "drone", 30.0f, 30.0f);
    drone.in_arena = true;
    // Mixed case here and lower case in the Hall test further down, so the client kind has to
    // match whatever its case.
    drone.client_kind = "COMMS_Mobile";
    add_remote_operator(w, "cat", 30.0f, 30.0f);  // not in the arena
    RemoteOperator& abe = add_remote_operator(w, "abe", 30.0f, 30.0f);
    abe.operator_id = "op-a";
    abe.in_arena = true;
    abe.is_afk = true;
  }
};

TEST_F(ArenaRosterTest, WhoSitsInTheRosterAndInWhatOrder) {
  struct Case {
    bool relay, local_in_arena;
    f32 camera_distance;
    std::vector<std::string> expected;
  };
  // "abe" comes before "@Bee" although added last, because the keys sort as "op-a:abe" and
  // "op-b:@bee". With relay off the remote operators drop out and the local one alone can remain.
  const Case cases[] = {
      {true, false, 5.0f, {"abe", "@Bee"}},
      // No local id: its key begins "0000-local-operator" and sorts first.
      {true, true, 5.0f, {"Me", "abe", "@Bee"}},
      {true, true, 0.99f, {"abe", "@Bee"}},  // first person: not in the roster
      {false, true, 5.0f, {"Me"}},
      {false, false, 5.0f, {}},
  };
  for (const Case& c : cases) {
    w.relay_mode = c.relay;
    w.in_arena = c.local_in_arena;
    w.camera_distance = c.camera_distance;
    EXPECT_EQ(aliases(arena_roster(w, ViewportPalette::Tactical)), c.expected)
        << c.relay << c.local_in_arena << c.camera_distance;
  }
}

TEST_F(ArenaRosterTest, KeysColoursAndTargets) {
  w.in_arena = true;
  // With an id of its own the local operator sorts by "zz-9:me" and moves from first place to
  // last.
  w.local_operator_id = "ZZ-9";
  // Two at-signs and capitals still find "abe": a target is matched without them, whereas the key
  // of "@Bee" keeps its at-sign.
  w.target = target::Operator{"@@ABE"};
  const std::vector<ArenaRosterEntry> r = arena_roster(w, ViewportPalette::Electric);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].key, "op-a:abe");
  EXPECT_TRUE(r[0].afk);
  EXPECT_TRUE(r[0].targeted);
  EXPECT_EQ(r[1].key, "op-b:@bee");
  EXPECT_FALSE(r[1].targeted);
  EXPECT_EQ(r[1].colour, (Rgba{255, 72, 164, 255}));
  EXPECT_EQ(r[2].key, "zz-9:me");
  EXPECT_TRUE(r[2].is_local);
  EXPECT_FALSE(r[2].targeted);
  EXPECT_EQ(r[2].colour, (Rgba{0, 240, 255, 255}));
  // The local entry is targeted through SelfOperator rather than by its alias.
  w.target = target::SelfOperator{};
  EXPECT_TRUE(arena_roster(w, ViewportPalette::Electric)[2].targeted);
}

TEST(RosterSeat, AloneInTheCentreElseOnARingFacingIn) {
  struct Case {
    std::size_t i, n;
    f32 x, z, yaw;
  };
  // Seat i of n stands at angle a = 2 pi i / n on a ring of radius 1.15 around (52, 169.5), at x +
  // 1.15 sin a and z + 1.15 cos a, with yaw a + pi. For seat 1 of 4, a is pi / 2, giving x 53.15
  // and yaw 1.5 pi. For seat 1 of 2 the yaw would be 2 pi and wraps to 0.
  const Case cases[] = {
      {0, 1, 52.0f, 169.5f, kPi},
      {0, 2, 52.0f, 170.65f, kPi},
      {1, 2, 52.0f, 168.35f, 0.0f},
      {1, 4, 53.15f, 169.5f, 1.5f * kPi},
      {3, 4, 50.85f, 169.5f, 0.5f * kPi},
  };
  for (const Case& c : cases) {
    const RosterSeat s = roster_seat(c.i, c.n, 0.0f);
    EXPECT_NEAR(s.x, c.x, 1e-4f) << c.i << "/" << c.n;
    EXPECT_NEAR(s.z, c.z, 1e-4f) << c.i << "/" << c.n;
    EXPECT_NEAR(s.yaw, c.yaw, 1e-4f) << c.i << "/" << c.n;
    // The height bobs by 0.08 around 22.85, and 0.85 of phase per seat keeps neighbours from
    // moving together.
    EXPECT_NEAR(s.y, 22.85f + 0.08f * std::sin(0.85f * static_cast<f32>(c.i)), 1e-5f);
  }
  EXPECT_NEAR(roster_seat(0, 1, 1.0f).y, 22.85f + 0.08f * std::sin(1.45f), 1e-5f);
}

// One operator in the arena, seen from inside the Hall.
class RosterDrawingTest : public ::testing::Test {
 protected:
  Stage stage;
  RecordingPainter layout;
  FigurePicks picks;
  std::vector<SpeechEntry> speech;

  void SetUp() override {
    VectorWorld& w = stage.world;
    w.relay_mode = true;
    w.remote_operators.clear();
    add_remote_operator(w, "@Bee", 40.0f, 40.0f).in_arena = true;
    look_from(162.0f);
  }
  // The eye is stored twice, in the camera and in the world. Both must move together, or the
  // drawing would work from two viewpoints.
  void look_from(f32 z) {
    stage.camera = ViewportCamera({52.0f, 24.5f, z}, 0.0f, 0.0f);
    stage.world.camera_eye = {52.0f, 24.5f, z};
  }
  void draw() {
    // A new pass and an empty pick list let a test draw repeatedly and count the last drawing
    // alone.
    stage.lines.begin_pass(512);
    picks.clear();
    draw_arena_roster(stage.scene(), layout, speech, picks);
  }
  std::vector<std::string> bubbles() const {
    std::vector<std::string> out;
    for (const ViewportLine& l : stage.lines.items())
      if (const auto* b = std::get_if<shape::BoxedLabel>(&l.shape)) out.emplace_back(stage.lines.text(b->text.text));
    return out;
  }
};

TEST_F(RosterDrawingTest, TagsPickAndTheBubbleOfARecentLine) {
  // A line of 56 characters is shown whole. One of 57 keeps its first 53 and gains three dots,
  // which makes 56 again; the z's show where it was cut.
  const std::string line56(56, 'x');
  const std::string line57 = std::string(53, 'y') + "zzzz";
  struct Case {
    std::string line;
    f32 alpha;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {line56, 1.0f, {"\"" + line56 + "\""}},
      {line57, 0.5f, {"\"" + std::string(53, 'y') + "...\""}},
      {"hi", 0.02f, {}},  // faded out
  };
  for (const Case& c : cases) {
    // The speaker "bee" is matched to the operator "@Bee", so case and at-sign do not count.
    speech = {{"bee", c.line, c.alpha}};
    draw();
    EXPECT_EQ(bubbles(), c.expected) << c.line.size();
    EXPECT_EQ(stage.texts(), (std::vector<std::string>{"Bee", "ARENA"}));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].target, WorldTarget{target::Operator{"@Bee"}});
    // Camera and seat share x 52, so the pick box must straddle the middle column.
    EXPECT_LT(picks[0].x0, 640.0f);
    EXPECT_GT(picks[0].x1, 640.0f);
    EXPECT_GT(stage.segments(), 30u);
  }
}

TEST_F(RosterDrawingTest, TooDeepForTagsOrAPick) {
  look_from(169.5f - 56.0f);  // the anchor 56 deep
  draw();
  // The figure is still drawn at this depth; its tags and pick go first, somewhere between 54 and
  // 56.
  EXPECT_GT(stage.segments(), 0u);
  EXPECT_TRUE(stage.texts().empty());
  EXPECT_TRUE(picks.empty());
  look_from(169.5f - 54.0f);
  draw();
  EXPECT_EQ(picks.size(), 1u);
}

TEST_F(RosterDrawingTest, TargetedFigureIsRingedAndMarked) {
  draw();
  // Counted before targeting, so the difference below is the ring alone: eight segments.
  const std::size_t plain = stage.segments();
  stage.world.remote_operators[0].alias = "Bee";
  stage.world.target = target::Operator{"@bee"};
  speech.clear();
  draw();
  EXPECT_EQ(stage.segments(), plain + 8);
  EXPECT_EQ(stage.texts(), (std::vector<std::string>{">> Bee <<", "ARENA"}));
}

TEST(HallOperators, OnlyThoseInsideTheHallAndNotSeatedInTheArena) {
  Stage stage;
  VectorWorld& w = stage.world;
  w.relay_mode = true;
  w.remote_operators.clear();
  // Just outside the Hall's southern edge, while the others stand at z 148 or beyond.
  add_remote_operator(w, "doorway", 52.0f, 136.9f);
  add_remote_operator(w, "inside", 52.0f, 150.0f);
  RemoteOperator& lost = add_remote_operator(w, "lost", 49.0f, 152.0f);
  lost.in_arena = true;
  lost.is_linkdead = true;  // shown where it stands
  add_remote_operator(w, "seated", 55.0f, 152.0f).in_arena = true;
  add_remote_operator(w, "drone", 50.0f, 148.0f).client_kind = "comms_mobile";
  stage.camera = ViewportCamera({52.0f, 24.0f, 141.0f}, 0.0f, 0.0f);
  stage.world.camera_eye = {52.0f, 24.0f, 141.0f};
  RecordingPainter layout;
  FigurePicks picks;
  draw_hall_operators(stage.scene(), layout, {}, picks);
  std::vector<std::string> ids;
  for (const FigurePick& p : picks) ids.push_back(std::get<target::Operator>(p.target).alias);
  EXPECT_EQ(ids, (std::vector<std::string>{"inside", "lost"}));
  // Without relay the same operators give no picks.
  w.relay_mode = false;
  picks.clear();
  draw_hall_operators(stage.scene(), layout, {}, picks);
  EXPECT_TRUE(picks.empty());
}

}  // namespace
}  // namespace talvo
