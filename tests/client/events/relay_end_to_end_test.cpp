// End to end: the test relay sends a welcome, a world snapshot and a fight
// over the WebSocket to a real relay session; the client state those frames
// make equals the state the same frames make when applied directly.
#include <fmt/format.h>

#include "client/session/relay_session_support.hpp"
#include "events_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// The frames build on each other: the snapshot brings in mob 7 with 30 hp and the local operator
// with 80, and the fights then change them. The mob goes to 18 after a hit of 12 and to -2 after
// one of 20; the bite of 6 takes the operator to 74. The checks at the end of the test rest on
// these numbers.
std::vector<std::string> scripted_frames() {
  return {
      fmt::format(
          R"({{"type":"welcome","operator_id":"{0}","zvid":"ZVID-1","alias":"{1}","server_unix_ms":1700000000000,)"
          R"("online_count":4,"pos_x":12.5,"pos_z":-30,"yaw":1,"oasis_state":{{"level":5,"xp":1200,"fishing_skill":3,)"
          R"("vepp_balance":0,"equipped_json":{{"items":[]}},"bags_json":[null,null],"last_x":10.0,"last_z":-20.0}},)"
          R"("recent_chat":[{{"channel":"#say","from_alias":"Ora","text":"hi","ts_unix_ms":1700000000000}}],)"
          R"("hmg_top":[{{"category":"level_2","operator":"Kai","clear_time":"01:02","phys_hash":"h","recorded_date":"2026-01-01","rank":1}}]}})",
          LOCAL_ID, LOCAL_ALIAS),
      fmt::format(
          R"({{"type":"world_snapshot","operators":[{{"operator_id":"{}","alias":"{}","client_kind":"desktop","x":12.5,)"
          R"("y":0,"z":-30,"yaw":1,"hp":80,"max_hp":100,"level":5,"mana":20,"max_mana":40}},)"
          R"({{"operator_id":"op-ora","alias":"Ora","client_kind":"desktop","x":20,"y":0,"z":-25,"yaw":0.5,"level":7,"attack_seq":3}}],)"
          R"("mobs":[{{"mob_id":7,"kind":"large_rat","level":3,"x":15,"z":-28,"yaw":0,"hp":30,"max_hp":30,"aggro":true}}]}})",
          LOCAL_ID, LOCAL_ALIAS),
      fmt::format(
          R"({{"type":"combat_event","attacker_alias":"{}","target_name":"rat","damage":12,"missed":false,)"
          R"("target_hp":18,"target_max_hp":30,"killed":false,"mob_id":7}})",
          LOCAL_ALIAS),
      fmt::format(
          R"({{"type":"combat_event","attacker_alias":"rat","target_name":"{}","damage":6,"missed":false,"verb":"bite",)"
          R"("target_hp":74,"target_max_hp":100,"killed":false,"mob_id":7,"target_operator_id":"{}"}})",
          LOCAL_ALIAS, LOCAL_ID),
      fmt::format(
          R"({{"type":"combat_event","attacker_alias":"{}","target_name":"rat","damage":20,"missed":false,)"
          R"("target_hp":-2,"target_max_hp":30,"killed":true,"mob_id":7}})",
          LOCAL_ALIAS),
  };
}

// Reduces the log to text and sender, so two logs that differ only in another field of a line,
// such as its kind, still compare equal.
std::vector<std::pair<std::string, std::optional<std::string>>> log_of(const ClientState& s) {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (const ChatLine& l : s.chat_deck.lines) out.emplace_back(l.text, l.sender);
  return out;
}

class RelayEndToEndTest : public EventsTest {};

TEST_F(RelayEndToEndTest, FramesOverTheWebSocketMakeTheSameStateAsAppliedDirectly) {
  const std::vector<std::string> frames = scripted_frames();

  StandaloneEvents direct;
  // Both states run on the same time, so a value taken from the clock cannot make them differ.
  direct.clock.set_unix(clock.unix_seconds());
  for (const std::string& f : frames) direct.apply(f);

  talvo::testing::TestRelay relay;
  talvo::testing::SessionHarness session(relay);
  session.start(session.config());
  // The frames go to connection 0, which must exist before the first send.
  ASSERT_TRUE(relay.wait_for_ws_connections(1, testing::kEventWait));
  for (const std::string& f : frames) relay.ws_send_text(0, f);
  // One event more than the frames is expected. The loop below applies only bodies that hold a
  // ServerWsMsg and passes over the rest.
  const std::vector<NetEvent>& events = session.wait_events(1 + frames.size(), testing::kEventWait);
  // The count is exact, so a lost frame stops the test here instead of showing up as a puzzling
  // state difference below.
  ASSERT_EQ(events.size(), 1 + frames.size());
  for (const NetEvent& ev : events) {
    if (const auto* msg = std::get_if<ServerWsMsg>(&ev.body)) apply_server_ws_msg(state, *msg);
  }

  EXPECT_EQ(state.sheet, direct.state.sheet);
  EXPECT_EQ(log_of(state), log_of(direct.state));
  ASSERT_EQ(state.world.relay_mobs.size(), 1u);
  // The killing blow carries target_hp -2, yet the mob stays listed with 0. The fixed value
  // matters: two equally wrong states would pass the comparison on its own.
  EXPECT_EQ(state.world.relay_mobs[0].hp, 0);
  EXPECT_EQ(state.world.relay_mobs[0].hp, direct.state.world.relay_mobs[0].hp);
  ASSERT_EQ(state.world.remote_operators.size(), direct.state.world.remote_operators.size());
  EXPECT_EQ(state.world.remote_operators[0].entity_key, direct.state.world.remote_operators[0].entity_key);
  EXPECT_FLOAT_EQ(state.world.remote_operators[0].x, direct.state.world.remote_operators[0].x);
  // The welcome gives both pos_x 12.5 and last_x 10.0. This checks that both routes settle on the
  // same place, not which one it is.
  EXPECT_FLOAT_EQ(state.world.avatar_x, direct.state.world.avatar_x);
  EXPECT_FLOAT_EQ(state.world.avatar_z, direct.state.world.avatar_z);
  // 80 from the snapshot less the bite of 6.
  EXPECT_EQ(state.sheet.hp, 74);
  EXPECT_EQ(sound_kinds(), direct.sound_kinds());
}

}  // namespace
}  // namespace talvo::test
