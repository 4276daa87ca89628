// An account camps from one character, plays a second, and the relay refuses
// its token; then the next account signs in (another one with two
// characters, or the same one again). Nothing of the first account's
// characters reaches it: it is asked to choose, it is never shown under the
// old character's name, and its macro buttons are stored under its own key.
#include "client/commands/macro_commands.hpp"
#include "client/macros/macro_profile.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "journey_fixture.hpp"

namespace talvo::test {
namespace {

const CharacterRecord kSwitchWexel{"char-wexel", 0, "Wexel", "conduit", 9, 555};
const CharacterRecord kSwitchBrann{"char-brann", 1, "Brann", "guardian", 7, 12};
const CharacterRecord kSwitchKestrel{"char-kestrel", 0, "Kestrel", "explorer", 4, 20};
const CharacterRecord kSwitchOra{"char-ora", 1, "Ora", "guardian", 3, 5};

struct NextAccount {
  const char* name;
  std::string operator_id;
  std::string alias;
  std::string token;
  CharacterRecord first;
  CharacterRecord second;
};

class AccountSwitchJourney : public JourneyTest, public ::testing::WithParamInterface<NextAccount> {
 protected:
  bool macro_file_exists(std::string_view key) const {
    const std::optional<std::filesystem::path> path = macro_profile_path(dir_.path(), sanitize_profile_key(key));
    return path && std::filesystem::exists(*path);
  }
};

TEST_P(AccountSwitchJourney, RejectedTokenAfterCampLeavesNoCharacterForTheNextSignIn) {
  const NextAccount& next = GetParam();
  const std::string list_a = list_json({slot_of(kSwitchWexel), slot_of(kSwitchBrann)});
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_a));  // the sign-in's
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_a));  // after the camp
  relay_.reply("GET", "/v1/characters",
               testing::RelayReply::json(200, list_json({slot_of(next.first), slot_of(next.second)})));
  ClientState& s = start_client();

  // Account A: the select screen, the first character, its camp.
  sign_in("op-A", "acct-quorra", "tok-A");
  ASSERT_TRUE(frames_until([&] { return character_select_shown(s); }));
  std::size_t from = relay_.ws_connection_count();
  choose(kSwitchWexel);
  std::optional<std::size_t> conn = connection_for(kSwitchWexel.char_id, from);
  ASSERT_TRUE(conn);
  welcome(*conn, "op-A", kSwitchWexel);
  camp_out();
  ASSERT_TRUE(frames_until([&] { return !s.characters.busy; }));
  ASSERT_TRUE(character_select_shown(s));

  // The second character, then the relay refuses the token on a reconnect.
  from = relay_.ws_connection_count();
  choose(kSwitchBrann);
  conn = connection_for(kSwitchBrann.char_id, from);
  ASSERT_TRUE(conn);
  welcome(*conn, "op-A", kSwitchBrann);
  ASSERT_EQ(s.sheet->alias, "Brann");
  relay_.ws_settings({.reject_token = "tok-A"});
  relay_.ws_drop(*conn);
  ASSERT_TRUE(frames_until([&] { return !s.account.signed_in; }));
  EXPECT_TRUE(log_shows(kSessionExpiredLine));
  relay_.ws_settings({});
  ASSERT_FALSE(macro_file_exists(kSwitchBrann.char_id));

  // The next account: two characters, so it is asked to choose, and no
  // session runs until it has.
  sign_in(next.operator_id, next.alias, next.token);
  ASSERT_TRUE(frames_until([&] { return !s.characters.busy; }));
  ASSERT_EQ(s.characters.slots.size(), 2u);
  EXPECT_EQ(s.characters.slots[0].alias, next.first.alias);
  EXPECT_TRUE(character_select_shown(s));
  EXPECT_FALSE(s.relay_session.has_value());
  // Shown under the account's own name, nowhere under the old character's.
  EXPECT_EQ(local_operator_identity(s), next.alias);
  EXPECT_EQ(s.local_display_name, next.alias);
  EXPECT_EQ(s.chat_deck->own_alias, next.alias);
  EXPECT_EQ(s.sheet->alias, next.alias);
  EXPECT_EQ(s.world->local_alias, next.alias);
  EXPECT_NE(local_operator_id(s), std::optional<std::string>(kSwitchBrann.char_id));
  // A macro edit on the select screen is stored under the account's key.
  drop_ability_on_slot(s, 0, 0);
  EXPECT_FALSE(macro_file_exists(kSwitchBrann.char_id));
  EXPECT_TRUE(macro_file_exists(next.operator_id));

  // The choice starts the session for the chosen character only.
  from = relay_.ws_connection_count();
  choose(next.first);
  conn = connection_for(next.first.char_id, from);
  ASSERT_TRUE(conn);
  EXPECT_NE(relay_.ws_upgrade(*conn).target.find("token=" + next.token), std::string::npos);
  welcome(*conn, next.operator_id, next.first);
  EXPECT_EQ(s.sheet->alias, next.first.alias);
  EXPECT_EQ(s.sheet->coins, next.first.coins);
  ASSERT_TRUE(relay_.wait_for_ws_frames(*conn, 1, testing::kEventWait));
  for (const std::string& text : texts(*conn)) {
    EXPECT_EQ(text.find(kSwitchBrann.char_id), std::string::npos) << text;
    EXPECT_EQ(text.find(kSwitchBrann.alias), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    NextSignIn, AccountSwitchJourney,
    ::testing::Values(NextAccount{"AnotherAccount", "op-B", "acct-dax", "tok-B", kSwitchKestrel, kSwitchOra},
                      NextAccount{"SameAccount", "op-A", "acct-quorra", "tok-A2", kSwitchWexel, kSwitchBrann}),
    [](const ::testing::TestParamInfo<NextAccount>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvo::test
