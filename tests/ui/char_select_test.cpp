// The character select screen through real frames, with the test relay
// answering the character requests.
#include "ui/account/char_select.hpp"

#include "account_fixtures.hpp"
#include "client/world/world_target.hpp"
#include "ui/account/char_preview.hpp"

namespace talvo::test {
namespace {

using testing::RelayReply;

// Builds character slots in memory and checks both the text and stats derived from them and what
// clicks on the drawn screen do to app state. A screen test seeds the app through select_app,
// finds widgets by probe name, clicks them, then reads the selection, form and session fields.
// Create and delete go through the relay, so those tests queue a reply before clicking and pump
// frames until characters.busy drops before reading the result. Entering the world is checked in
// the frame state right after the click, with no reply queued.
CharacterSlotSummary slot(std::string id, i16 index, std::string alias, std::string cls = "guardian", i32 level = 3) {
  return CharacterSlotSummary{std::move(id), index, std::move(alias), parse_class_name(cls), level, "Oasis of Alos", nullptr};
}

TEST(CharacterSelectText, ClassLineAndStats) {
  struct Case {
    const char* cls;
    i32 level;
    const char* line;
  };
  // Class names are matched with outer spaces and case ignored, and an unknown name such as "bard"
  // falls back to guardian. Levels below 1 show as 01; the number is padded to two digits but not
  // cut, so 7 gives 07 and 120 stays 120.
  for (const Case& c : {Case{"guardian", 0, "GUARDIAN · LEVEL 01"}, Case{" CONDUIT ", 7, "CONDUIT · LEVEL 07"},
                        Case{"Explorer", 120, "EXPLORER · LEVEL 120"}, Case{"bard", -3, "GUARDIAN · LEVEL 01"}})
    EXPECT_EQ(slot_card_class_line(slot("c", 0, "x", c.cls, c.level)), c.line);
  EXPECT_EQ(class_base_stats(ClassId::Conduit), (StatRow{75, 75, 75, 75, 90, 90, 75, 75}));
  EXPECT_EQ(class_base_stats(ClassId::Explorer), (StatRow{80, 80, 90, 90, 75, 75, 75, 80}));
  EXPECT_EQ(slot_stats(slot("c", 0, "x", "guardian")), (StatRow{90, 90, 75, 75, 75, 75, 75, 75}));
}

class CharSelectTest : public RelayFrameTest {
 protected:
  // Starts signed in with a token and the relay session held (op.refused), so a test can tell that
  // the world was entered by seeing that flag clear. State is set before the one frame drawn here,
  // because find and click need widgets that have already been drawn.
  ClientApp& select_app(std::vector<CharacterSlotSummary> slots) {
    ClientApp& app = make_relay_app();
    app.screen_tab = ScreenTab::Viewport;
    app.account.signed_in = true;
    app.relay.op.refused = true;
    app.identity.session_token = "tok";
    app.characters.slots = std::move(slots);
    frame();
    return app;
  }
  // Two press and release pairs on consecutive frames at one point. The ASSERT leaves only this
  // helper, so a missing widget fails the test but does not stop its body.
  void double_click(std::string_view name) {
    for (int i = 0; i < 30; ++i) frame();  // apart from any earlier click
    std::optional<ProbedWidget> w = find(name);
    ASSERT_TRUE(w.has_value());
    const ImVec2 c = centre(*w);
    frame(c, false);
    frame(c, true);
    frame(c, false);
    frame(c, true);
    frame(c, false);
    frame();
  }
};

TEST_F(CharSelectTest, EmptyAccountShowsThreeEmptyCardsAndTheCreateButton) {
  ClientApp& app = select_app({});
  EXPECT_TRUE(find("quorvalen_char_slot_card_2").has_value());
  EXPECT_TRUE(find("quorvalen_char_open_create_btn").has_value());
  click("quorvalen_char_slot_card_1");
  EXPECT_TRUE(app.char_select.create_open);
  EXPECT_TRUE(find(kAliasFieldId).has_value());
  EXPECT_FALSE(find("quorvalen_char_cancel_create").has_value());  // no way out without an operator
}

TEST_F(CharSelectTest, CreateOperatorSendsTheTrimmedAliasAndSelectsIt) {
  relay_.reply("POST", "/v1/characters", RelayReply::json(200, slot_json("c-new", 0, "dune_runner", "conduit", 1)));
  ClientApp& app = select_app({slot("c1", 1, "Kestrel")});
  click("quorvalen_char_open_create_btn");
  app.char_select.alias_input = "  dune@_runner ";
  // The field filters its text when drawn, so the '@' goes after this frame. The outer spaces stay
  // until submit, which trims the alias it sends.
  frame();
  EXPECT_EQ(app.char_select.alias_input, "  dune_runner ");  // '@' never stays in the field
  click("quorvalen_create_cls_conduit");
  EXPECT_EQ(app.char_select.create_class, ClassId::Conduit);
  EXPECT_EQ(resolve_preview_gear(app.char_select, app.characters).weapon_key, "starter_resonance_baton");
  click("quorvalen_char_submit_create");
  EXPECT_TRUE(app.characters.busy);
  ASSERT_TRUE(pump_until([&] { return !app.characters.busy; }));
  // Requests to the ledger boards path are left out, so the count covers just what the character
  // actions sent.
  const auto reqs = testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/v1/characters");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(reqs[0].body, R"({"alias":"dune_runner","class_id":"conduit"})");
  // The new slot has index 0 and the existing one index 1, so the new one lands in front. The
  // selection has to follow the character rather than keep a fixed position.
  ASSERT_EQ(app.characters.slots.size(), 2u);
  EXPECT_EQ(app.characters.slots[app.char_select.selected].alias, "dune_runner");  // sorts first, still selected
  EXPECT_EQ(app.characters.status_text, "Operator dune_runner initialized.");
  EXPECT_FALSE(app.char_select.create_open);
}

TEST_F(CharSelectTest, CreateRefusalsSendNothing) {
  ClientApp& app = select_app({slot("a", 0, "Aa1"), slot("b", 1, "Bb2"), slot("c", 2, "Cc3")});
  app.char_select.create_open = true;  // a list of three arrived with the form open
  // Two characters in a full account break both rules at once, and the alias error is the one
  // shown. The slot limit appears once the alias is valid.
  app.char_select.alias_input = "ab";
  click("quorvalen_char_submit_create");
  EXPECT_EQ(app.characters.error_text, "alias must be 3..=20 characters");
  app.char_select.alias_input = "valid_name";
  click("quorvalen_char_submit_create");
  EXPECT_EQ(app.characters.error_text, "Maximum of 3 operators per ZVID reached.");
  EXPECT_TRUE(testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath).empty());
}

TEST_F(CharSelectTest, RelayErrorKeepsTheFormOpen) {
  // The relay's own error text reaches the player, and the typed alias survives so it can be
  // edited and sent again.
  relay_.reply("POST", "/v1/characters", RelayReply::json(409, R"({"error":"Alias already taken"})"));
  ClientApp& app = select_app({});
  app.char_select.create_open = true;
  app.char_select.alias_input = "taken_one";
  click("quorvalen_char_submit_create");
  ASSERT_TRUE(pump_until([&] { return !app.characters.busy; }));
  EXPECT_EQ(app.characters.error_text, "Alias already taken");
  EXPECT_TRUE(app.char_select.create_open);
  EXPECT_EQ(app.char_select.alias_input, "taken_one");
}

TEST_F(CharSelectTest, DeleteNeedsTheAliasAndOpensTheFormWhenTheLastGoes) {
  // The id "c/1" holds a slash, which must be escaped as %2F to stay a single path segment.
  relay_.reply("DELETE", "/v1/characters/c%2F1", RelayReply::json(200, "{}"));
  ClientApp& app = select_app({slot("c/1", 0, "@Kestrel")});
  click("quorvalen_char_open_del_btn");
  EXPECT_TRUE(app.char_select.confirm_open);
  // The '@' is part of this alias, so leaving it out is refused. Case and outer spaces are
  // forgiven, as the second attempt shows, and the body carries the trimmed text as typed. The
  // single request counted below also proves the refused attempt sent nothing.
  app.char_select.confirm_input = "kestrel";
  click("quorvalen_char_confirm_del_btn");
  EXPECT_EQ(app.characters.error_text, "Type @Kestrel to confirm deletion.");
  app.char_select.confirm_input = "  @kESTREL ";
  click("quorvalen_char_confirm_del_btn");
  ASSERT_TRUE(pump_until([&] { return !app.characters.busy; }));
  const auto reqs = testing::requests_except(relay_.requests(), testing::kLedgerBoardsPath);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "DELETE");
  EXPECT_EQ(reqs[0].target, "/v1/characters/c%2F1");
  EXPECT_EQ(reqs[0].body, R"({"confirm_alias":"@kESTREL"})");
  EXPECT_TRUE(app.characters.slots.empty());
  EXPECT_TRUE(app.char_select.create_open);
  EXPECT_EQ(app.characters.status_text, "Operator slot cleared.");
}

TEST_F(CharSelectTest, EnteringTheWorldReleasesTheHeldSession) {
  ClientApp& app = select_app({slot("c1", 0, "Kestrel"), slot("c2", 1, "Wexel")});
  // Picks the second card so that entering must use the selection, not the first slot.
  click("quorvalen_char_slot_card_1");
  EXPECT_EQ(app.char_select.selected, 1u);
  click("quorvalen_char_enter_oasis_btn");
  EXPECT_FALSE(app.relay.op.refused);
  EXPECT_EQ(app.relay.op.last_welcome_char_id, "c2");
  EXPECT_EQ(app.relay.op.session_alias, "Wexel");
}

TEST_F(CharSelectTest, DoubleClickEntersButNotWhileBusy) {
  ClientApp& app = select_app({slot("c1", 0, "Kestrel")});
  // The same gesture is tried twice, so the busy flag is the one difference between being ignored
  // and entering.
  app.characters.busy = true;
  double_click("quorvalen_char_slot_card_0");
  EXPECT_TRUE(app.relay.op.refused);
  app.characters.busy = false;
  double_click("quorvalen_char_slot_card_0");
  EXPECT_FALSE(app.relay.op.refused);
  EXPECT_EQ(app.relay.op.last_welcome_char_id, "c1");
}

TEST_F(CharSelectTest, ChoiceWithoutATokenIsDropped) {
  ClientApp& app = select_app({slot("c1", 0, "Kestrel")});
  // A token of spaces counts as no token: the session stays held and no character id is recorded.
  app.identity.session_token = "   ";
  click("quorvalen_char_enter_oasis_btn");
  EXPECT_TRUE(app.relay.op.refused);
  EXPECT_FALSE(app.relay.op.last_welcome_char_id.has_value());
}

TEST_F(CharSelectTest, PreviewTurnsAndAsksForFrames) {
  ClientApp& app = select_app({slot("c1", 0, "Kestrel")});
  const f32 before = app.char_select.preview_angle;
  FrameIo io = frame();
  EXPECT_GT(app.char_select.preview_angle, before);
  ASSERT_TRUE(io.repaint_after.has_value());
  // A delay of zero asks for the next frame at once, which keeps the preview turning without any
  // input.
  EXPECT_EQ(*io.repaint_after, 0.0);
}

}  // namespace
}  // namespace talvo::test
