// The relay refuses the token in the middle of a session (401 on the
// reconnect), then another account signs in: nothing of the first account
// is left to see.
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "journey_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

const CharacterRecord kWexel{"c1", 0, "Wexel", "conduit", 9, 555, R"([null,{"count":3,"id_key":"snake_scales"}])"};
const CharacterRecord kKestrel{"k1", 0, "Kestrel", "explorer", 4, 20};

class RejectedTokenJourney : public JourneyTest {};

TEST_F(RejectedTokenJourney, NothingOfTheFirstAccountStaysForTheNext) {
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(kWexel)})));
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(kKestrel)})));
  start_client();
  sign_in("op-A", "acct-quorra", "tok-A");
  // The client's own Connected names the connection: the newest one the
  // relay accepted.
  ASSERT_TRUE(frames_until([&] { return state_->relay.link.connected; }));
  ASSERT_GE(relay_.ws_connection_count(), 1u);
  const std::size_t first = relay_.ws_connection_count() - 1;
  EXPECT_NE(relay_.ws_upgrade(first).target.find("token=tok-A"), std::string::npos);
  welcome(first, "op-A", kWexel);
  ASSERT_EQ(state_->sheet->coins, 555);

  // What the first account's session gathered.
  ClientState& s = *state_;
  s.build_manifest = BuildManifest{};
  s.install_scan = InstallScan{};
  replace_pal_state(s.pals, {PalEntryWire{"Ora", true}}, {"Dax"}, {});
  s.chat_deck->pals.insert("ora");
  s.chat_deck->pending_pal_request = "Dax";
  s.pending_party_invite = "Ora";
  s.world->party_members.push_back(PartyMemberState{});
  s.world_actions.resurrection_offer = ResurrectionOffer{"Ora"};
  s.inspect_view = InspectView{"Ora"};
  s.inspect_window_open = true;
  s.world_actions.arena_portal_prompt = true;
  s.sheet->merchant_open = true;

  // The sign-in's character list was asked for with the first token; wait
  // until the relay has that request, so a slow one is not counted as sent
  // after the rejection.
  ASSERT_TRUE(frames_until([&] {
    for (const testing::RecordedRequest& r : relay_.requests())
      if (r.target.starts_with("/v1/characters")) return true;
    return false;
  }));

  // The relay drops the link and refuses the token on the reconnect.
  relay_.ws_settings({.reject_token = "tok-A"});
  relay_.ws_drop(first);
  ASSERT_TRUE(frames_until([&] { return !s.account.signed_in; }));
  EXPECT_TRUE(log_shows(kSessionExpiredLine));
  EXPECT_FALSE(s.relay_session.has_value());
  EXPECT_FALSE(s.build_manifest || s.install_scan);
  EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  EXPECT_TRUE(s.pals.pals.empty() && s.pals.incoming.empty() && s.chat_deck->pals.empty());
  EXPECT_FALSE(s.chat_deck->pending_pal_request);
  EXPECT_FALSE(s.pending_party_invite);
  EXPECT_TRUE(s.world->party_members.empty());
  EXPECT_FALSE(s.world_actions.resurrection_offer);
  EXPECT_FALSE(s.inspect_view || s.inspect_window_open);
  EXPECT_FALSE(s.world_actions.arena_portal_prompt);
  EXPECT_FALSE(s.sheet->merchant_open);
  const std::size_t first_connections = relay_.ws_connection_count();
  const std::size_t requests_at_rejection = relay_.request_count();

  // The next account.
  relay_.ws_settings({});
  sign_in("op-B", "acct-dax", "tok-B");
  ASSERT_TRUE(frames_until([&] { return state_->relay.link.connected; }));
  ASSERT_GT(relay_.ws_connection_count(), first_connections);
  const std::size_t conn = relay_.ws_connection_count() - 1;
  EXPECT_NE(relay_.ws_upgrade(conn).target.find("token=tok-B"), std::string::npos);
  welcome(conn, "op-B", kKestrel);
  EXPECT_EQ(s.sheet->class_id, ClassId::Explorer);
  EXPECT_EQ(s.sheet->coins, 20);
  EXPECT_EQ(s.sheet->alias, "Kestrel");
  EXPECT_FALSE(s.pending_party_invite || s.world_actions.resurrection_offer || s.inspect_view);
  EXPECT_TRUE(s.pals.pals.empty());
  EXPECT_FALSE(s.world_actions.arena_portal_prompt);
  // The new session registered its own key, for the new operator only.
  ASSERT_TRUE(relay_.wait_for_ws_frames(conn, 1, testing::kEventWait));
  EXPECT_EQ(types(conn).front(), "register_dm_key");
  for (const std::string& text : texts(conn)) EXPECT_EQ(text.find("op-A"), std::string::npos) << text;
  // Nothing after the rejection carried the refused token.
  const std::vector<testing::RecordedRequest> all = relay_.requests();
  for (std::size_t i = requests_at_rejection; i < all.size(); ++i) {
    EXPECT_EQ(all[i].target.find("tok-A"), std::string::npos) << all[i].target;
    EXPECT_NE(all[i].header("authorization"), std::optional<std::string>("Bearer tok-A")) << all[i].target;
  }
}

}  // namespace
}  // namespace talvo::test
