// The state sync as the frame runs it: the move rate limit and heartbeat,
// the change thresholds, the skiff seat, the arena flag and the sheet, with
// a recording queue and a manual clock.
#include <cmath>

#include "client/world/vector_world.hpp"
#include "commands_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo::test {
namespace {

constexpr f64 kFrame = 1.0 / 60.0;

class StateSyncTest : public CommandsTest {
 protected:
  // Runs `frames` frames of kFrame, calling `step` before each sync; returns
  // the moves sent.
  std::vector<client_msg::Move> run_frames(int frames, const std::function<void(VectorWorld&)>& step = {}) {
    std::vector<client_msg::Move> moves;
    for (int i = 0; i < frames; ++i) {
      clock_.advance(kFrame);
      if (step) step(state_->world);
      run_relay_state_sync(*state_);
      for (client_msg::Move& m : of_kind<client_msg::Move>(sent())) moves.push_back(m);
    }
    return moves;
  }
  void settle(ClientState& s) {
    run_relay_state_sync(s);  // the first move goes out at once
    (void)sent();
  }
};

TEST_F(StateSyncTest, FirstMoveAfterTheWelcomeGoesOutAtOnce) {
  ClientState& s = online_state();
  s.world->avatar_x = 12.5f;
  run_relay_state_sync(s);
  const auto moves = of_kind<client_msg::Move>(sent());
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].x, 12.5f);
  EXPECT_FLOAT_EQ(moves[0].y, avatar_height(s.world));
  EXPECT_EQ(moves[0].skiff_id, std::nullopt);
}

TEST_F(StateSyncTest, RatesWalkingStandingAndStopping) {
  ClientState& s = online_state();
  settle(s);
  // Walking for one second at 60 frames a second: at most 20 moves.
  const auto walking = run_frames(60, [](VectorWorld& w) {
    w.avatar_vx = 4.0f;
    w.avatar_x += 4.0f * static_cast<f32>(kFrame);
  });
  EXPECT_LE(walking.size(), 20u);
  EXPECT_GE(walking.size(), 15u);  // every third or fourth frame, as the clock rounds

  // The first frame at rest still sends (the last move had speed), then
  // only the heartbeat: two a second.
  clock_.advance(0.05);
  s.world->avatar_vx = 0.0f;
  run_relay_state_sync(s);
  const auto stop = of_kind<client_msg::Move>(sent());
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0].vx, 0.0f);
  const auto standing = run_frames(125);  // a little over two seconds
  EXPECT_EQ(standing.size(), 4u);
  for (const client_msg::Move& m : standing) EXPECT_EQ(m.x, stop[0].x);
}

TEST_F(StateSyncTest, SmallChangesWaitForTheHeartbeat) {
  struct Case {
    const char* what;
    f32 yaw_from, yaw_to;
    f32 dx;
    bool urgent;
  };
  const Case cases[] = {
      {"turn 0.005", 1.0f, 1.005f, 0.0f, false},
      {"turn 6.28 -> 0.001 wraps to about 0.004", 6.28f, 0.001f, 0.0f, false},
      {"turn 0.001 -> 6.28 the other way", 0.001f, 6.28f, 0.0f, false},
      {"turn 0.02", 1.0f, 1.02f, 0.0f, true},
      {"turn across zero by 0.02", 6.275f, 0.012f, 0.0f, true},
      {"step 0.007", 1.0f, 1.0f, 0.007f, false},
      {"step 0.009", 1.0f, 1.0f, 0.009f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientState& s = online_state();
    s.world->avatar_x = 100.0f;
    s.world->avatar_yaw = c.yaw_from;
    settle(s);
    s.world->avatar_yaw = c.yaw_to;
    s.world->avatar_x += c.dx;
    clock_.advance(0.06);
    run_relay_state_sync(s);
    EXPECT_EQ(of_kind<client_msg::Move>(sent()).size(), c.urgent ? 1u : 0u);
    clock_.advance(0.45);  // 0.51 since the last move: the heartbeat carries it
    run_relay_state_sync(s);
    const auto later = of_kind<client_msg::Move>(sent());
    EXPECT_EQ(later.size(), c.urgent ? 0u : 1u);
  }
}

TEST_F(StateSyncTest, YawChangeWrapsIntoHalfTurns) {
  EXPECT_NEAR(yaw_change(6.28f, 0.001f), 0.0041853f, 1e-5f);
  EXPECT_NEAR(yaw_change(0.001f, 6.28f), -0.0041853f, 1e-5f);
  EXPECT_NEAR(yaw_change(0.0f, 3.0f), 3.0f, 1e-5f);
  EXPECT_NEAR(yaw_change(0.0f, 3.3f), 3.3f - 2.0f * std::numbers::pi_v<f32>, 1e-5f);
}

TEST_F(StateSyncTest, ForcedMoveAndSeatChangesWithin50ms) {
  ClientState& s = online_state();
  s.world->piloting = true;
  s.world->seat_skiff = 1;
  settle(s);
  clock_.advance(0.02);
  s.world->piloting = false;
  s.world->seat_skiff.reset();
  run_relay_state_sync(s);
  EXPECT_TRUE(sent().empty());  // 20 ms: too soon
  clock_.advance(0.03);
  run_relay_state_sync(s);
  const auto moves = of_kind<client_msg::Move>(sent());
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].skiff_id, std::nullopt);

  clock_.advance(0.05);
  s.relay.link.move_stale = true;  // a sit, a placement: counts as a change
  run_relay_state_sync(s);
  EXPECT_EQ(of_kind<client_msg::Move>(sent()).size(), 1u);
  EXPECT_FALSE(s.relay.link.move_stale);
}

TEST_F(StateSyncTest, NothingGoesOutBeforeTheWelcome) {
  for (int gate = 0; gate < 3; ++gate) {
    SCOPED_TRACE(gate);
    ClientState& s = online_state();
    s.sheet->sync_needed = true;
    s.world->in_arena = true;
    if (gate == 0) s.relay.link.connected = false;
    if (gate == 1) s.relay.op.welcomed = false;
    if (gate == 2) s.relay.link.world_synced = false;
    run_relay_state_sync(s);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(s.sheet->sync_needed);  // waits for the session
  }
}

TEST_F(StateSyncTest, ArenaFlagClearsOnceWhenWalkingAway) {
  ClientState& s = online_state();
  s.world->in_arena = true;
  run_relay_state_sync(s);
  EXPECT_EQ(of_kind<client_msg::SetArenaState>(sent()), (std::vector<client_msg::SetArenaState>{{true}}));
  s.world->moving = true;
  clock_.advance(0.1);
  run_relay_state_sync(s);
  clock_.advance(0.1);
  run_relay_state_sync(s);
  EXPECT_FALSE(s.world->in_arena);
  EXPECT_EQ(of_kind<client_msg::SetArenaState>(sent()), (std::vector<client_msg::SetArenaState>{{false}}));

  // While the arena game runs, walking keeps the flag.
  s.world->in_arena = true;
  s.launcher_phase = PhaseGameRunning{};
  clock_.advance(0.1);
  run_relay_state_sync(s);
  EXPECT_TRUE(s.world->in_arena);
}

TEST_F(StateSyncTest, SheetSyncCarriesTheSheetAndIsReArmedWhenRefused) {
  ClientState& s = online_state();
  s.sheet->level = 9;
  s.sheet->xp = 1234;
  s.sheet->fishing_skill = 17;
  s.world->avatar_x = 3.0f;
  s.world->avatar_z = -4.0f;
  s.world->avatar_yaw = 1.25f;
  s.sheet->sync_needed = true;
  run_relay_state_sync(s);
  const std::vector<ClientWsMsg> msgs = sent();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<client_msg::Move>(msgs[0]));  // arena, move, sheet
  const auto& sync = std::get<client_msg::SyncOasisState>(msgs[1]);
  EXPECT_EQ(sync.level, 9);
  EXPECT_EQ(sync.xp, 1234);
  EXPECT_EQ(sync.fishing_skill, 17);
  EXPECT_EQ(sync.last_x, 3.0f);
  EXPECT_EQ(sync.last_z, -4.0f);
  EXPECT_EQ(sync.yaw, 1.25f);
  EXPECT_EQ(sync.pos_y, avatar_height(s.world));
  ASSERT_TRUE(sync.skills_json.has_value());
  EXPECT_FALSE(sync.cursor_item.has_value());
  EXPECT_TRUE(sync.cursor_contents.empty());
  EXPECT_FALSE(s.sheet->sync_needed);

  // The session ended under us: the change must not be lost.
  s.sheet->sync_needed = true;
  s.relay_session->queue.close();
  run_relay_state_sync(s);
  EXPECT_TRUE(s.sheet->sync_needed);
}

}  // namespace
}  // namespace talvo::test
