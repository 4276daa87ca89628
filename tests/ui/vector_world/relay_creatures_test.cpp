// The relay's creatures (cull, sight, level colour, ring, body by kind),
// the two rats, and the sandbox's sidewinders and sandworm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/clock.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/figures/mobs.hpp"
#include "ui/vector_world/figures/rat_body.hpp"
#include "ui/vector_world/figures/sidewinders.hpp"
#include "ui/vector_world/render_colour.hpp"

#include "figure_test_support.hpp"

namespace talvo {
namespace {

using figure_test::Stage;

using figure_test::kBlue;
using figure_test::kGreen;
using figure_test::kRed;
using figure_test::kWhite;
using figure_test::kYellow;

// Checks what is drawn and what can be picked for the relay's creatures, the rats, the sidewinders
// and the sandbox worm. Each test puts state into the stage's world, starts a new pass, draws, and
// then counts segments, reads name tags or looks at the picks. Segment counts serve as
// fingerprints: a target ring adds 8, so most checks compare a count with and without it. The
// fixture starts in relay mode, and tests of sandbox creatures have to switch that off before
// drawing.
class CreatureTest : public ::testing::Test {
 protected:
  Stage stage;
  // World time is held at 0 for the whole test, the same time at which the dry ground is looked
  // up.
  ScopedWorldTime time{0.0};
  // x = 0 means that no dry spot has been found. The search starts at 120, so a real result can't
  // be mistaken for it, and the assertion in SetUp keeps the test body from running without one.
  f32 x = 0.0f, z = -60.0f;
  void SetUp() override {
    for (f32 cx = 120.0f; cx < 400.0f; cx += 10.0f)
      if (figure_test::dry_around(cx, z, 0.0)) {
        x = cx;
        break;
      }
    ASSERT_NE(x, 0.0f);
    stage.look_at(x, z, 6.0f, 1.6f, -0.1f);
    stage.world.relay_mode = true;
  }
  RelayMob mob(u32 id, MobKind kind, f32 dx = 0.0f, f32 dz = 0.0f) const {
    RelayMob m;
    m.mob_id = id;
    m.kind = kind;
    m.hp = m.max_hp = 10;
    m.level = 10;
    m.x = x + dx;
    m.z = z + dz;
    m.yaw = 1.2f;
    return m;
  }
  // Starts a new pass and a new pick list each time, so counts taken afterwards belong to the last
  // drawing only.
  FigurePicks draw_all() {
    stage.lines.begin_pass(4096);
    FigurePicks picks;
    draw_mobs(stage.scene(), picks);
    return picks;
  }
};

// [SECTION] Level colour and the relay list

TEST(ConsiderColour, LocalLevelsAgainstTheCreature) {
  // The blue band widens with the local level: a lead of 5 is green at level 10 but still blue at
  // 15, and at 90 a lead of 30 is blue. Upwards the bounds are fixed here at 2 for yellow and 3
  // for red. Level 1 against a creature of level 0 is white, as for equal levels.
  struct Case {
    i32 local, creature;
    Rgba want;
  } cases[] = {
      {10, 6, kBlue},   {10, 5, kGreen},  {15, 10, kBlue},   {15, 9, kGreen},  {1, 0, kWhite},
      {57, 60, kRed},   {58, 60, kYellow}, {59, 60, kYellow}, {60, 60, kWhite}, {61, 60, kBlue},
      {90, 60, kBlue},  {95, 60, kGreen},
  };
  for (const Case& c : cases) EXPECT_EQ(level_colour(c.local, c.creature), c.want) << c.local << " vs " << c.creature;
}

TEST_F(CreatureTest, DeadAndDistantCreaturesDrawNothing) {
  stage.world.relay_mobs = {mob(1, MobKind::DesertScorpion), mob(2, MobKind::DesertScorpion, 0.5f, 1.0f)};
  // The dead creature is also the target, which must not bring it back into the drawing or the
  // picks.
  stage.world.relay_mobs[0].hp = 0;
  stage.world.target = target::Mob{1};
  FigurePicks picks = draw_all();
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].target, WorldTarget(target::Mob{2}));

  // Exactly 185 from the eye in the plane is drawn, 185.01 is not.
  const f32 ex = stage.camera.eye().x, ez = stage.camera.eye().z;
  // The creature shares the eye's x, so its distance in the plane is exactly d. The limit itself
  // is included.
  for (auto [d, drawn] : {std::pair{185.0f, true}, {185.01f, false}}) {
    RelayMob far = mob(3, MobKind::DesertScorpion);
    far.x = ex;
    far.z = ez + d;
    stage.world.relay_mobs = {far};
    draw_all();
    EXPECT_EQ(stage.segments() > 0, drawn) << d;
  }
}

TEST_F(CreatureTest, PicksInListOrderAndRingOnlyOnTheTarget) {
  stage.world.relay_mobs = {mob(7, MobKind::LargeRat, -1.0f), mob(8, MobKind::GiantRat, 1.5f, 2.0f),
                            mob(9, MobKind::CrystalSpider, 0.0f, 1.0f)};
  const FigurePicks picks = draw_all();
  ASSERT_EQ(picks.size(), 3u);
  EXPECT_EQ(picks[0].target, WorldTarget(target::Mob{7}));
  EXPECT_EQ(picks[1].target, WorldTarget(target::Mob{8}));
  EXPECT_EQ(picks[2].target, WorldTarget(target::Mob{9}));
  // The count without a target is the base; the ring's 8 segments are measured against it.
  const std::size_t plain = stage.segments();
  stage.world.target = target::Mob{8};
  draw_all();
  EXPECT_EQ(stage.segments(), plain + 8);
  // Tags follow list order, so index 1 is mob 8, and the target's name is set between arrows.
  EXPECT_EQ(stage.texts()[1], ">> a_giant_rat <<");
}

TEST_F(CreatureTest, TargetedSandwormRingsOnlyAboveGround) {
  stage.look_at(x, z, 40.0f, 8.0f, 0.1f);
  RelayMob worm = mob(4, MobKind::AncientSandworm);
  worm.sandworm_phase = SandwormPhase::ApexLoom;
  worm.sandworm_phase_t = 0.5f;
  worm.sandworm_exposure = 1.0f;
  worm.level = 60;
  stage.world.relay_mobs = {worm};
  draw_all();
  // The worm's own segments can differ between phases, so each phase is compared with itself: ring
  // against no ring above ground, then target against no target while submerged.
  const std::size_t bare = stage.segments();
  stage.world.target = target::Mob{4};
  draw_all();
  EXPECT_EQ(stage.segments(), bare + 8);
  stage.world.relay_mobs[0].sandworm_phase = SandwormPhase::SubmergedStalk;
  stage.world.relay_mobs[0].sandworm_exposure = 0.0f;
  draw_all();
  const std::size_t stalking = stage.segments();
  stage.world.target.reset();
  draw_all();
  EXPECT_EQ(stage.segments(), stalking);
}

// [SECTION] Rats

TEST_F(CreatureTest, RatSegmentsTagsAndPicks) {
  // The counts belong to the whole figure without a ring. Adding or removing any line of a rat's
  // body changes them.
  struct Case {
    MobKind kind;
    std::size_t segments;
    const char* name;
    f32 size;
  } cases[] = {{MobKind::LargeRat, 64, "a_large_rat", 9.2f}, {MobKind::GiantRat, 87, "a_giant_rat", 9.6f}};
  for (const Case& c : cases) {
    stage.lines.begin_pass(1024);
    const RelayMob m = mob(5, c.kind);
    const std::optional<FigurePick> pick = draw_rat(stage.frame(), m, false, kYellow);
    ASSERT_TRUE(pick);
    EXPECT_EQ(stage.segments(), c.segments) << c.name;
    EXPECT_EQ(stage.texts(), std::vector<std::string>{c.name});
    EXPECT_EQ(stage.first_text()->size, c.size);
    EXPECT_EQ(pick->target, WorldTarget(target::Mob{5}));
    // The rank stays around 6, the distance passed to look_at in SetUp.
    EXPECT_GT(pick->rank, 4.0f);
    EXPECT_LT(pick->rank, 8.0f);
  }
}

TEST_F(CreatureTest, RatTagsFadeOutByDepthUnlessTargeted) {
  // Each pair of rows brackets a limit. Untargeted, the tag goes between 31 and 33 for the large
  // rat and between 47 and 49 for the giant one. Being the target extends the range, for the giant
  // rat to between 94 and 96, but does not remove the limit.
  struct Case {
    MobKind kind;
    f32 back;
    bool targeted, tag;
  } cases[] = {{MobKind::LargeRat, 31.0f, false, true},  {MobKind::LargeRat, 33.0f, false, false},
               {MobKind::LargeRat, 33.0f, true, true},   {MobKind::LargeRat, 66.0f, true, false},
               {MobKind::GiantRat, 47.0f, false, true},  {MobKind::GiantRat, 49.0f, false, false},
               {MobKind::GiantRat, 94.0f, true, true},   {MobKind::GiantRat, 96.0f, true, false}};
  for (const Case& c : cases) {
    const f32 h = c.kind == MobKind::GiantRat ? 1.78f : 0.88f;
    // With the same x and no yaw or pitch, everything above the rat's position has view depth
    // c.back, whatever its height.
    stage.camera = ViewportCamera({x, ground_height(x, z) + h, z - c.back}, 0.0f, 0.0f);
    stage.lines.begin_pass(1024);
    draw_rat(stage.frame(), mob(5, c.kind), c.targeted, kWhite);
    EXPECT_EQ(!stage.texts().empty(), c.tag) << c.back << (c.targeted ? " targeted" : "");
  }
}

TEST_F(CreatureTest, HitWhitensTheHideAndKeepsTheEyes) {
  RelayMob m = mob(5, MobKind::LargeRat);
  m.hit_flash = 0.1f;
  stage.lines.begin_pass(1024);
  draw_rat(stage.frame(), m, false, kWhite);
  // The first segment is the spine in the hide colour, the eyes come last
  // before the legs: none of them is near-white there.
  const auto& first = std::get<shape::Segment>(stage.lines.items()[0].shape);
  EXPECT_GT(first.colour.b, 200);
  // The eye is found by its look, not by its index: width 1.25, strong red, little green. Had the
  // flash whitened it too, its green would be too high to match.
  bool reddish_eye = false;
  for (const ViewportLine& l : stage.lines.items())
    if (const auto* s = std::get_if<shape::Segment>(&l.shape); s && s->width == 1.25f && s->colour.r > 150 &&
                                                               s->colour.g < 80)
      reddish_eye = true;
  EXPECT_TRUE(reddish_eye);
}

// [SECTION] Sidewinders

TEST_F(CreatureTest, SidewinderAliveDyingHiddenMatrix) {
  stage.world.relay_mode = false;
  // A snake is alive only with hp left and no respawn time running; leftover fade then changes
  // nothing. Otherwise the fade decides: above 0 it is drawn as dying with 11 segments, at 0 not
  // at all. Only a live one can be picked.
  struct Case {
    const char* what;
    i32 hp;
    f32 respawn, fade;
    bool aggro;
    std::size_t segments;
    bool pick;
  } cases[] = {
      {"alive", 18, 0.0f, 0.0f, false, 23, true},
      {"alive with fade left", 18, 0.0f, 0.5f, false, 23, true},
      {"alive and aggro: five ticks, tongue out", 18, 0.0f, 0.0f, true, 24, true},
      {"dying: dashed, no tongue, no pick", 0, 25.0f, 0.5f, false, 11, false},
      {"respawning with fade left is dying", 18, 5.0f, 0.3f, false, 11, false},
      {"dead and faded", 0, 20.0f, 0.0f, false, 0, false},
      {"respawning, faded", 18, 5.0f, 0.0f, false, 0, false},
  };
  // The other slots stay empty and draw nothing, so the counts belong to slot 0.
  for (SidewinderSlot& s : stage.world.sidewinders) s = {};
  for (const Case& c : cases) {
    SidewinderSlot& s = stage.world.sidewinders[0];
    // Clears what the previous row left behind.
    s = {};
    s.hp = c.hp;
    s.respawn_timer = c.respawn;
    s.death_fade = c.fade;
    s.aggro = c.aggro;
    s.x = x;
    s.z = z;
    s.yaw = 1.0f;
    stage.world.avatar_x = x + 50.0f;  // out of strike reach
    stage.lines.begin_pass(1024);
    FigurePicks picks;
    draw_sidewinders(stage.scene(), picks);
    EXPECT_EQ(stage.segments(), c.segments) << c.what;
    EXPECT_EQ(picks.size(), c.pick ? 1u : 0u) << c.what;
    if (c.pick) {
      EXPECT_EQ(picks[0].target, WorldTarget(target::SandboxDesertSnake{0}));
    }
  }
}

TEST_F(CreatureTest, SidewinderRingOnlyForTheLiveTargetedSlotAndCullAt88) {
  stage.world.relay_mode = false;
  for (SidewinderSlot& s : stage.world.sidewinders) s = {};
  // A reference into the world, so later changes to s show up in the next call of segments().
  SidewinderSlot& s = stage.world.sidewinders[3];
  s = {};
  s.hp = 18;
  s.x = x;
  s.z = z;
  stage.world.avatar_x = x + 50.0f;
  auto segments = [&] {
    stage.lines.begin_pass(1024);
    FigurePicks picks;
    draw_sidewinders(stage.scene(), picks);
    return stage.segments();
  };
  const std::size_t plain = segments();
  stage.world.target = target::SandboxDesertSnake{3};
  EXPECT_EQ(segments(), plain + 8);
  // Slot 2 is empty. Targeting it must not put a ring on the snake in slot 3.
  stage.world.target = target::SandboxDesertSnake{2};
  EXPECT_EQ(segments(), plain);
  s.hp = 0;
  s.death_fade = 0.4f;
  stage.world.target = target::SandboxDesertSnake{3};
  // Just the 11 segments of a dying snake: the ring is gone although the slot is still targeted.
  EXPECT_EQ(segments(), 11u);
  s.hp = 18;
  s.death_fade = 0.0f;
  const f32 ex = stage.camera.eye().x, ez = stage.camera.eye().z;
  // Straight ahead of the eye in z, so the distance in the plane is exactly the number added. The
  // slot is still the target, so at 88.01 the ring has to vanish as well.
  s.x = ex;
  s.z = ez + 88.0f;
  EXPECT_GT(segments(), 0u);
  s.z = ez + 88.01f;
  EXPECT_EQ(segments(), 0u);
}

// [SECTION] Sandbox sandworm

TEST(SandboxWormProgress, PhaseTable) {
  // Stalking reads the stalk value and ignores the timer: 0.425 of 0.85 gives 0.5. The other
  // phases use the timer, with lengths of 0.45 for breaching (0.225 / 0.45), 6.5 for surfaced and
  // 1.8 for submerging. Progress stops at 1, as with 13 of 6.5. Exposure is full while surfaced
  // and falls as 1 - progress while submerging.
  struct Case {
    WormPhase phase;
    f32 timer, stalk, progress, exposure;
  } cases[] = {
      {WormPhase::Roaming, 3.0f, 3.0f, 0.0f, 0.0f},        {WormPhase::Stalking, 9.0f, 0.425f, 0.5f, 0.0f},
      {WormPhase::Breaching, 0.225f, 0.0f, 0.5f, 0.5f},    {WormPhase::Surfaced, 13.0f, 0.0f, 1.0f, 1.0f},
      {WormPhase::Surfaced, 3.25f, 0.0f, 0.5f, 1.0f},      {WormPhase::Submerging, 0.9f, 0.0f, 0.5f, 0.5f},
      {WormPhase::Submerging, 5.0f, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const WormProgress p = sandbox_worm_progress(c.phase, c.timer, c.stalk);
    EXPECT_NEAR(p.progress, c.progress, 1e-6f) << static_cast<int>(c.phase);
    EXPECT_NEAR(p.exposure, c.exposure, 1e-6f) << static_cast<int>(c.phase);
  }
}

TEST_F(CreatureTest, SandboxWormDrawnUpTo260AndColouredAsLevel60) {
  stage.world.relay_mode = false;
  stage.world.worm_hp = 100;
  stage.world.worm_phase = WormPhase::Surfaced;
  stage.world.worm_phase_timer = 1.0f;
  stage.look_at(x, z, 60.0f, 10.0f, 0.1f);
  const f32 ex = stage.camera.eye().x, ez = stage.camera.eye().z;
  stage.world.worm_x = x;
  stage.world.worm_z = z;
  // Two levels below the worm's 60, which is yellow in the level table above; 57 would be red.
  stage.level = 58;
  stage.lines.begin_pass(4096);
  ASSERT_TRUE(draw_sandbox_sandworm(stage.scene()));
  const shape::TextLabel* tag = stage.first_text();
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->colour, kYellow);
  // Beyond 260 in z alone, so the worm is out of range whatever its offset in x.
  stage.world.worm_z = ez + 260.01f;
  stage.lines.begin_pass(4096);
  EXPECT_FALSE(draw_sandbox_sandworm(stage.scene()));
  EXPECT_EQ(stage.lines.size(), 0u);
  // For the exact limit the offset in x has to be 0, or the distance would come out above 260.
  stage.world.worm_x = ex;
  stage.world.worm_z = ez + 260.0f;
  stage.lines.begin_pass(4096);
  draw_sandbox_sandworm(stage.scene());
  EXPECT_GT(stage.lines.size(), 0u);
  // Still within range, so only the missing hp can stop the drawing.
  stage.world.worm_hp = 0;
  EXPECT_FALSE(draw_sandbox_sandworm(stage.scene()));
}

}  // namespace
}  // namespace talvo
