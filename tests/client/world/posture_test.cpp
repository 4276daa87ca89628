// /loc's shelter distance, /afk online and offline, /sit and /stand.
#include "client/world/posture.hpp"

#include "action_test_support.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo::test {
namespace {

TEST(ShelterDistance, DoorwayOctagonAndBeyond) {
  struct Case {
    f32 x, z, d;
  };
  const Case cases[] = {
      {235.5f, -191.0f, 0.0f},   // the doorway
      {236.2f, -191.0f, 0.0f},   // the doorway is 1.2 either side
      {236.3f, -191.0f, 4.205948f},  // just beside it: outside
      {235.0f, -195.0f, 0.0f},   // the centre
      {238.8f, -195.0f, 0.0f},   // inside the octagon's flat side
      {239.0f, -195.0f, 4.0f},   // just past it
      {245.0f, -195.0f, 10.0f},
      {237.8f, -192.2f, 3.9597979f},  // the diagonal face cuts the square's corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
    EXPECT_NEAR(shelter_distance(c.x, c.z), c.d, 1e-4f);
  }
}

TEST(LocationCommand, PostsTheReport) {
  ActionRig rig;
  rig.world.avatar_x = 245.0f;
  rig.world.avatar_z = -195.0f;
  WorldActionContext ctx = rig.ctx();
  location_command(ctx);
  ASSERT_EQ(rig.deck.lines.size(), 1u);
  EXPECT_TRUE(rig.last_line().starts_with("Your Location is ")) << rig.last_line();
  EXPECT_EQ(rig.deck.lines.back().kind.tag, ChatLineTag::System);
}

TEST(AfkCommand, OfflineTogglesOnlineAsks) {
  ActionRig offline;
  WorldActionContext ctx = offline.ctx();
  afk_command(ctx);
  EXPECT_TRUE(offline.world.local_afk && offline.deck.afk);
  afk_command(ctx);
  EXPECT_FALSE(offline.world.local_afk || offline.deck.afk);
  EXPECT_EQ(offline.lines(), (std::vector<std::string>{std::string(kAfkOnLine), std::string(kAfkOffLine)}));

  ActionRig online(Link::Online);
  WorldActionContext octx = online.ctx();
  afk_command(octx);
  ASSERT_EQ(online.relay.sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<client_msg::ToggleAfk>(online.relay.sent[0]));
  EXPECT_FALSE(online.world.local_afk);  // the relay's snapshot decides
  EXPECT_TRUE(online.deck.lines.empty());

  online.relay.closed = true;  // no line for a message that could not go
  afk_command(octx);
  EXPECT_TRUE(online.deck.lines.empty());
}

TEST(PostureCommand, SitLeavesSeatsStandEndsCamp) {
  ActionRig rig;
  int move_syncs = 0;
  bool camping = true;
  WorldActionContext ctx = rig.ctx();
  ctx.hooks.force_move_sync = [&] { ++move_syncs; };
  ctx.hooks.abandon_camp = [&] { return std::exchange(camping, false); };

  place_skiff(rig.world, TANDEM_SLOT, rig.world.avatar_x, rig.world.avatar_z, 0.0f);
  take_aft_seat(rig.world, 0.0);
  ASSERT_TRUE(rig.world.riding_aft);
  rig.world.auto_run = true;
  rig.world.auto_run_mode = 2;
  posture_command(ctx, true);
  EXPECT_FALSE(rig.world.riding_aft);
  EXPECT_TRUE(rig.world.sitting);
  EXPECT_FALSE(rig.world.auto_run);
  EXPECT_EQ(rig.world.auto_run_mode, 0);
  EXPECT_EQ(move_syncs, 1);
  EXPECT_TRUE(camping);  // sitting keeps a countdown
  EXPECT_TRUE(rig.deck.lines.empty());

  posture_command(ctx, false);
  EXPECT_FALSE(rig.world.sitting);
  EXPECT_EQ(move_syncs, 2);
  EXPECT_FALSE(camping);
  EXPECT_EQ(rig.last_line(), kCampAbandonedLine);

  posture_command(ctx, false);  // no countdown: no line
  EXPECT_EQ(rig.deck.lines.size(), 1u);
}

}  // namespace
}  // namespace talvo::test
