// The CharacterResult drain, headless.
#include "client/session/character_results.hpp"

#include "client/world/world_target.hpp"
#include "session_fixture.hpp"

namespace talvo::test {
namespace {

TEST_F(SessionTest, CharacterResultsUpdateTheRoster) {
  ClientState& s = make_state();
  ListArrival arrival;
  UiNotices notices;
  CharacterSlotSummary x{"x", 2, "Xan", ClassId::Conduit, 1, "", nullptr};
  CharacterSlotSummary y{"y", 1, "Yor", ClassId::Guardian, 1, "", nullptr};
  // Set by hand, so that the check after the call shows the list clearing it.
  s.characters.busy = true;
  // With the flag false, the creation offer follows the slot change even though the list holds a
  // character.
  apply_character_result(s, CharacterListLoaded{{x}, false}, arrival, notices);
  EXPECT_FALSE(s.characters.busy);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<CharacterSlotsChanged>(notices[0]));
  EXPECT_TRUE(std::holds_alternative<OfferCharacterCreation>(notices[1]));
  apply_character_result(s, CharacterCreated{y}, arrival, notices);  // sorts before Xan
  // Yor has index 1 and Xan index 2, so the later arrival goes in front.
  EXPECT_EQ(s.characters.slots[0].alias, "Yor");
  EXPECT_EQ(std::get<SelectCreatedCharacter>(notices.back()).alias, "Yor");
  EXPECT_EQ(s.characters.status_text, "Operator Yor initialized.");
  // Deletion goes by id. An unknown one removes nothing but still reports success and closes the
  // confirmation.
  apply_character_result(s, CharacterDeleted{"nobody"}, arrival, notices);
  EXPECT_EQ(s.characters.status_text, "Operator slot cleared.");
  EXPECT_EQ(s.characters.slots.size(), 2u);
  // The notices pile up across these calls, so positions are counted from the end.
  EXPECT_TRUE(std::holds_alternative<CloseDeleteConfirm>(notices[notices.size() - 3]));
  apply_character_result(s, CharacterDeleted{"x"}, arrival, notices);
  apply_character_result(s, CharacterDeleted{"y"}, arrival, notices);
  EXPECT_TRUE(s.characters.slots.empty());
  EXPECT_TRUE(std::holds_alternative<OfferCharacterCreation>(notices.back()));
  apply_character_result(s, CharacterRequestFailed{"Request failed (HTTP 500)"}, arrival, notices);
  EXPECT_EQ(s.characters.error_text, "Request failed (HTTP 500)");

  // The offers collected above would make the negative check below fail.
  notices.clear();
  ListArrival held;
  apply_character_result(s, CharacterListLoaded{{}, true}, held, notices);
  EXPECT_FALSE(has_notice<OfferCharacterCreation>(notices));  // a choice is required
}

TEST_F(SessionTest, ListArrivalWakesTheLoopOnce) {
  ClientState& s = make_state();
  int wakes = 0;
  s.repaint = RepaintHandle([&wakes] { ++wakes; });
  finish_character_drain(s, ListArrival{}, false);
  EXPECT_EQ(wakes, 0);
  // Marked connected by hand, so that the refusal can be seen taking the link down.
  s.relay.link.connected = true;
  finish_character_drain(s, ListArrival{true, 2, true}, false);
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(s.relay.op.refused);
  EXPECT_FALSE(s.relay.link.connected);
}

TEST_F(SessionTest, CharacterRequestsNeedAToken) {
  ClientState& s = make_state();
  // A token of blanks counts as none: neither request may set busy.
  s.identity.session_token = "  ";
  request_character_creation(s, "dune_runner", "conduit");
  request_character_deletion(s, "Kes", "c1");
  EXPECT_FALSE(s.characters.busy);
  // The new request must clear this old text at once, so the error found after the wait can only
  // come from the new failure.
  s.characters.error_text = "old";
  s.identity.session_token = "tok";
  request_character_creation(s, "dune_runner", "conduit");  // the refused port answers with a failure
  EXPECT_TRUE(s.characters.busy);
  EXPECT_FALSE(s.characters.error_text.has_value());
  ASSERT_TRUE(pump_until([&] { return !s.characters.busy; }));
  EXPECT_TRUE(s.characters.error_text.has_value());
}

}  // namespace
}  // namespace talvo::test
