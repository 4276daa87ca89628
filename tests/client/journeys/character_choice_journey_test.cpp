// An account with two characters: the select screen holds the relay session
// back, and the chosen character's world is that character's, whether it is
// entered after sign-in, after a restored session or after /camp.
#include "journey_fixture.hpp"

#include "client/sheet/sheet_json.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

const CharacterRecord kConduit{"c1", 0, "Wexel", "conduit", 9, 555,
                               R"([null,{"count":3,"id_key":"snake_scales"}])",
                               R"({"items":[{"id_key":"tattered_cloak"}]})"};
const CharacterRecord kGuardian{"c2", 1, "Brann", "guardian", 7, 0, "[]",
                                R"({"items":[{"id_key":"tattered_tunic"}]})"};

bool wears(const OperatorSheet& sheet, std::string_view key) {
  return std::ranges::any_of(sheet.worn, [&](const InventoryItem& i) { return i.id_key == key; });
}

class CharacterChoiceJourney : public JourneyTest {
 protected:
  void list_both() {
    relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(kConduit), slot_of(kGuardian)})));
  }

  // What the window shows of the guardian, and what its first state sync
  // tells the relay on its own connection.
  void expect_guardian_world(std::size_t conn) {
    const ClientState& s = *state_;
    EXPECT_EQ(s.sheet.class_id, ClassId::Guardian);
    EXPECT_EQ(s.sheet.level, 7);
    EXPECT_EQ(s.sheet.coins, 0);
    EXPECT_EQ(s.sheet.ability_bar, class_ability_bar(ClassId::Guardian));
    EXPECT_TRUE(wears(s.sheet, "tattered_tunic"));
    EXPECT_FALSE(wears(s.sheet, "tattered_cloak"));
    const SheetInventoryJson inventory = sheet_inventory_json(s.sheet);
    EXPECT_EQ(inventory.bags.dump().find("snake_scales"), std::string::npos) << inventory.bags.dump();
    EXPECT_EQ(s.sheet.alias, "Brann");  // the paperdoll's caption
    EXPECT_TRUE(log_shows("TALVO RELAY ONLINE // Brann // 3 CONNECTED // E2EE TELL ACTIVE"));

    // The inventory changes: the next sync carries the guardian's items.
    state_->sheet.sync_needed = true;
    frame();
    ASSERT_TRUE(relay_.wait_for_ws_frames(conn, texts(conn).size() + 1, testing::kEventWait));
    ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "sync_oasis_state").empty(); }));
    const std::string sync = frames_of(conn, "sync_oasis_state").front();
    EXPECT_EQ(sync.find("snake_scales"), std::string::npos) << sync;
    EXPECT_NE(sync.find("tattered_tunic"), std::string::npos) << sync;
    EXPECT_NE(sync.find(R"("level":7)"), std::string::npos) << sync;
    // Nothing but the guardian's own session went out on its connection.
    for (const std::string& type : types(conn))
      EXPECT_TRUE(type == "register_dm_key" || type == "move" || type == "sync_oasis_state") << type;
    EXPECT_EQ(types(conn).front(), "register_dm_key");
  }

  // The held session: closed without a word, nothing of the default
  // character applied or logged.
  void expect_select_screen_holds_the_session() {
    ASSERT_TRUE(frames_until([&] { return character_select_shown(*state_); }));
    EXPECT_FALSE(state_->relay_session.has_value());
    for (std::size_t i = 0; i < relay_.ws_connection_count(); ++i) {
      EXPECT_TRUE(relay_.wait_for_ws_end(i, testing::kEventWait));
      EXPECT_TRUE(texts(i).empty()) << "connection " << i << " carried " << texts(i).front();
    }
    EXPECT_EQ(log_mentions("TALVO RELAY ONLINE"), std::nullopt);
    // Frames under the select screen send nothing.
    for (int i = 0; i < 5; ++i) {
      clock_.advance(1.0);
      frame();
    }
    for (std::size_t i = 0; i < relay_.ws_connection_count(); ++i) EXPECT_TRUE(texts(i).empty());
  }
};

TEST_F(CharacterChoiceJourney, SignInHoldsTheSessionAndTheChosenCharacterIsShownAndSynced) {
  list_both();
  start_client();
  // The conduit played last on this machine: its sheet is what the window held.
  state_->sheet.class_id = ClassId::Conduit;
  state_->sheet.level = 9;
  state_->sheet.coins = 555;
  sign_in("op-A", "acct-quorra", "tok-A");
  expect_select_screen_holds_the_session();

  choose(kGuardian);
  const std::optional<std::size_t> conn = connection_for("c2");
  ASSERT_TRUE(conn);
  welcome(*conn, "op-A", kGuardian);
  expect_guardian_world(*conn);
}

TEST_F(CharacterChoiceJourney, ARestoredSessionHoldsTheSessionToo) {
  list_both();
  relay_.reply("GET", "/v1/auth/me", testing::RelayReply::json(200, login_json("op-A", "acct-quorra", "tok-A")));
  store_session(dir_.path(), "op-A", "tok-A");
  start_client();
  ASSERT_TRUE(frames_until([&] { return state_->account.signed_in; }));
  expect_select_screen_holds_the_session();

  choose(kGuardian);
  const std::optional<std::size_t> conn = connection_for("c2");
  ASSERT_TRUE(conn);
  welcome(*conn, "op-A", kGuardian);
  expect_guardian_world(*conn);
}

TEST_F(CharacterChoiceJourney, CampWithOneCharacterThenEnterWithTheOther) {
  list_both();
  start_client();
  sign_in("op-A", "acct-quorra", "tok-A");
  ASSERT_TRUE(frames_until([&] { return character_select_shown(*state_); }));
  choose(kConduit);
  const std::optional<std::size_t> first = connection_for("c1");
  ASSERT_TRUE(first);
  welcome(*first, "op-A", kConduit);
  ASSERT_EQ(state_->sheet.class_id, ClassId::Conduit);
  ASSERT_EQ(state_->sheet.coins, 555);

  // The conduit's world: a party with an invitation, the merchant, the
  // arena prompt, an inspected operator, the book, the ledger and the pals.
  ClientState& s = *state_;
  s.world.party_members.push_back(PartyMemberState{});
  s.pending_party_invite = "Ora";
  s.world_actions.resurrection_offer = ResurrectionOffer{};
  s.sheet.merchant_open = true;
  s.world_actions.arena_portal_prompt = true;
  s.inspect_view = InspectView{};
  s.inspect_window_open = true;
  s.sheet.character_window_open = true;
  s.field_book.open = true;
  s.world_actions.ledger.open = true;
  s.pals.drawer_open = true;

  camp_out();
  EXPECT_TRUE(log_shows(std::string(kCampedOutLine)));
  // The relay heard the last pose and the logout, then the session closed.
  EXPECT_TRUE(relay_.wait_for_ws_end(*first, testing::kEventWait));
  const std::vector<std::string> sent = types(*first);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "move");
  EXPECT_EQ(sent.back(), "camp_logout");
  ASSERT_TRUE(frames_until([&] { return character_select_shown(s) && !s.characters.busy; }));

  EXPECT_TRUE(s.world.party_members.empty());
  EXPECT_FALSE(s.pending_party_invite);
  EXPECT_FALSE(s.world_actions.resurrection_offer);
  EXPECT_FALSE(s.sheet.merchant_open);
  EXPECT_FALSE(s.world_actions.arena_portal_prompt);
  EXPECT_FALSE(s.inspect_view || s.inspect_window_open);
  EXPECT_FALSE(s.sheet.character_window_open);
  EXPECT_FALSE(s.field_book.open);
  EXPECT_FALSE(s.world_actions.ledger.open);
  EXPECT_FALSE(s.pals.drawer_open);

  choose(kGuardian);
  const std::optional<std::size_t> second = connection_for("c2");
  ASSERT_TRUE(second);
  welcome(*second, "op-A", kGuardian);
  expect_guardian_world(*second);
  EXPECT_EQ(types(*first).back(), "camp_logout");  // nothing more went to the conduit's session
}

}  // namespace
}  // namespace talvo::test
