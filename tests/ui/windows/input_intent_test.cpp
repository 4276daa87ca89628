// Keys and pointer releases go where the operator means them: whole client
// frames (the routing before ImGui's frame, then the in-world screen's
// steps) with a chat prompt, the pals drawer, the prompts and the game
// windows in play. Nothing irreversible happens by accident: leaving a
// chat line, a drag let go over a button.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "../ui_test_support.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/input/chat_focus.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "ui/shell/window_host.hpp"
#include "ui/windows/exchange_windows.hpp"

namespace talvo::test {
namespace {

class InputIntent : public UiFrameTest {
 protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    start();
  }

  // A fresh client in the offline world, standing at (x, z).
  void start(f32 x = 30.0f, f32 z = 30.0f) {
    make_app();
    app_->screen_tab = ScreenTab::Viewport;
    app_->account.offline_chosen = true;
    app_->world->avatar_x = x;
    app_->world->avatar_z = z;
    frame();
  }

  ChatPrompts& chat() { return app_->input_routing.chat; }
  bool chat_focused() { return chat_has_keyboard_focus(app_->chat_deck, chat(), app_->gui_focus); }

  // The Base Terminal's line holds `text` and the keyboard.
  void type_into_chat(const std::string& text) {
    chat().input_text = text;
    app_->gui_focus.request_focus(kChatInputId);
    frame();
    frame();
    ASSERT_TRUE(chat_focused());
  }

  bool logged(std::string_view text) const {
    for (const ChatLine& l : app_->chat_deck->lines)
      if (l.text.find(text) != std::string::npos) return true;
    return false;
  }
};

// [SECTION] Escape and the chat prompts

// "/win group", its prompt focused and a line typed: Escape lets the
// prompt go with its line kept, as the Base Terminal's does, and the next
// Enter only opens the prompt again; the abandoned line never goes out.
TEST_F(InputIntent, EscapeLeavesABreakOutPromptAndEnterDoesNotSendItsLine) {
  run_command_line(*app_, "/win group");
  frame();
  const std::string id = chat_window_id(ChatFilterGroup{});
  chat().window_inputs[id] = "abandoned line";
  app_->gui_focus.request_focus(breakout_prompt_id(id));
  frame();
  frame();
  ASSERT_TRUE(chat_focused());
  ASSERT_TRUE(chat().focused_prompt && same_prompt(*chat().focused_prompt, WindowPrompt{ChatFilterGroup{}}));

  app_->world_actions.ledger.open = true;
  type_key(Key::Escape);
  frame();
  EXPECT_FALSE(chat_focused()) << "the break-out prompt let the keyboard go";
  EXPECT_TRUE(app_->world_actions.ledger.open) << "that Escape was the prompt's only";
  EXPECT_EQ(chat().window_inputs[id], "abandoned line");
  type_key(Key::Escape);
  EXPECT_FALSE(app_->world_actions.ledger.open) << "the next Escape closes the next thing";

  type_key(Key::Enter);
  frame();
  EXPECT_FALSE(logged("abandoned line"));
  EXPECT_TRUE(app_->chat_deck->outbox.empty());
  EXPECT_EQ(chat().window_inputs[id], "abandoned line") << "Enter opened the prompt with its line";
  EXPECT_TRUE(chat_focused());
}

// An operator typing "/tell healer thanks" who abandons the line with
// Escape keeps the offer, the loot, the trade, the merchant and the portal
// prompt. A second Escape closes the windows; the resurrection prompt never
// answers to Escape.
TEST_F(InputIntent, EscapeWhileTypingLeavesOnlyTheLine) {
  struct Case {
    const char* what;
    f32 x, z;  // where the avatar stands for it
    std::function<void(ClientApp&)> open;
    std::function<bool(const ClientApp&)> still_open;
    bool second_escape_closes;
  };
  const std::vector<Case> cases = {
      {"resurrection offer", 30.0f, 30.0f,
       [](ClientApp& a) { a.world_actions.resurrection_offer = ResurrectionOffer{"healer", 12, 75, 31.0f, 0.0f, 31.0f}; },
       [](const ClientApp& a) { return a.world_actions.resurrection_offer.has_value(); }, false},
      {"relay corpse loot", 30.0f, 30.0f,
       [](ClientApp& a) {
         a.world_actions.loot.open = true;
         a.world_actions.loot.corpse_id = 7;
       },
       [](const ClientApp& a) { return a.world_actions.loot.open; }, true},
      {"trade", 30.0f, 30.0f, [](ClientApp& a) { a.trade.open = true; },
       [](const ClientApp& a) { return a.trade.open; }, true},
      {"merchant", 8.5f, -12.0f, [](ClientApp& a) { a.sheet->merchant_open = true; },
       [](const ClientApp& a) { return a.sheet->merchant_open; }, true},
      {"arena portal prompt", 52.0f, 169.5f, [](ClientApp& a) { a.world_actions.arena_portal_prompt = true; },
       [](const ClientApp& a) { return a.world_actions.arena_portal_prompt; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.x, c.z);
    c.open(*app_);
    frame();
    ASSERT_TRUE(c.still_open(*app_)) << "open before the keys";
    type_into_chat("/tell healer thanks");
    type_key(Key::Escape);
    frame();
    EXPECT_TRUE(c.still_open(*app_));
    EXPECT_FALSE(chat_focused());
    EXPECT_EQ(chat().input_text, "/tell healer thanks");
    EXPECT_FALSE(logged("You decline the resurrection."));
    type_key(Key::Escape);
    frame();
    EXPECT_EQ(c.still_open(*app_), !c.second_escape_closes);
  }
}

// [SECTION] Enter and the pals drawer

// Enter on a drawer row is the drawer's (a tell window for the pal); the
// chat does not open on it.
TEST_F(InputIntent, EnterOnAPalsDrawerRowIsTheDrawers) {
  PalEntryWire kaz;
  kaz.alias = "kaz";
  kaz.online = true;
  PalEntryWire nia;
  nia.alias = "nia";
  app_->pals.pals = {kaz, nia};
  app_->pals.drawer_open = true;
  for (int i = 0; i < 30; ++i) frame();  // the drawer slides open

  type_key(Key::Enter);
  frame();
  EXPECT_FALSE(chat().focused_prompt && std::holds_alternative<BasePrompt>(*chat().focused_prompt))
      << "the Base Terminal did not open on the drawer's Enter";
  EXPECT_TRUE(chat().input_text.empty());
  bool tell_window = false;
  for (const BreakoutWindow& w : app_->chat_deck->breakout_windows)
    if (const auto* t = std::get_if<ChatFilterTell>(&w.filter); t && t->alias == "kaz") tell_window = true;
  EXPECT_TRUE(tell_window) << "Enter tell";
}

// [SECTION] Pointer releases on permanent choices

// A drag begun on the GUARDIAN card and let go on "SELECT CONDUIT" chooses
// nothing; a click still does.
TEST_F(InputIntent, ADragReleasedOnAClassButtonChoosesNothing) {
  app_->sheet->class_id = ClassId::None;  // the relay's character has no class yet
  app_->account.offline_chosen = false;
  app_->account.signed_in = true;
  app_->relay.link.state_received = true;
  app_->sheet->level = 2;
  frame();
  frame();
  const std::optional<ProbedWidget> guardian = find("SELECT GUARDIAN");
  const std::optional<ProbedWidget> conduit = find("SELECT CONDUIT");
  ASSERT_TRUE(guardian && conduit) << "the modal shows";
  const ImVec2 card(centre(*guardian).x, guardian->min.y - 60.0f);
  frame(card, false);
  frame(card, true);
  frame(ImVec2((card.x + centre(*conduit).x) * 0.5f, card.y), true);
  frame(centre(*conduit), true);
  frame(centre(*conduit), false);
  frame();
  EXPECT_EQ(app_->sheet->class_id, ClassId::None);
  click("SELECT CONDUIT");
  EXPECT_EQ(app_->sheet->class_id, ClassId::Conduit);
}

// A camera drag begun in the world and let go over DECLINE declines
// nothing.
TEST_F(InputIntent, ACameraDragReleasedOverDeclineKeepsTheOffer) {
  app_->world_actions.resurrection_offer = ResurrectionOffer{"healer", 12, 75, 31.0f, 0.0f, 31.0f};
  frame();
  frame();
  const std::optional<ProbedWidget> decline = find(" DECLINE ");
  ASSERT_TRUE(decline) << "the prompt shows";
  const ImVec2 world(1100.0f, 200.0f);
  frame(world, false);
  frame(world, true);
  frame(ImVec2(900.0f, 300.0f), true);
  frame(centre(*decline), true);
  frame(centre(*decline), false);
  frame();
  EXPECT_TRUE(app_->world_actions.resurrection_offer.has_value());
  EXPECT_FALSE(logged("You decline the resurrection."));
}

// [SECTION] Hotkeys

TEST_F(InputIntent, BacktickTargetsTheNearestHostile) {
  ASSERT_FALSE(app_->world->creature_slots.empty());
  app_->world->creature_slots[0].hp = 100;
  app_->world->creature_slots[0].respawn_timer = 0.0f;
  app_->world->avatar_x = app_->world->creature_slots[0].x + 2.0f;
  app_->world->avatar_z = app_->world->creature_slots[0].z;
  app_->world->target.reset();
  frame();
  type_key(Key::Backtick, "`");
  EXPECT_TRUE(app_->world->target.has_value());
}

// K opens the character window on SKILLS and closes it again, as M does;
// on the INVENTORY tab K stays the inventory's.
TEST_F(InputIntent, KClosesTheSkillsWindowItOpened) {
  type_key(Key::K, "k");
  ASSERT_TRUE(app_->sheet->character_window_open);
  EXPECT_EQ(app_->sheet->character_tab, CharacterTab::Skills);
  type_key(Key::K, "k");
  EXPECT_FALSE(app_->sheet->character_window_open);
  type_key(Key::I, "i");
  ASSERT_TRUE(app_->sheet->character_window_open);
  type_key(Key::K, "k");
  EXPECT_TRUE(app_->sheet->character_window_open);
  EXPECT_EQ(app_->sheet->character_tab, CharacterTab::Inventory);
}

// [SECTION] The macro editor's keyboard

// The editor takes the keyboard from any field, a trade coin field too.
TEST_F(InputIntent, TheMacroEditorTakesTheKeyboardFromACoinField) {
  app_->trade.open = true;
  app_->gui_focus.request_focus(widget_id("quorvalen_trade_coin_in/vepp"));
  frame();
  frame();
  ASSERT_TRUE(trade_coin_input_focused(*app_));
  open_vifs_editor_on(*app_, 2);
  frame();
  frame();
  EXPECT_FALSE(trade_coin_input_focused(*app_));
}

// [SECTION] Repaints while minimised

// The camp countdown asks for its frames with the window minimised, and the
// host wakes for them rather than waiting for some event.
TEST_F(InputIntent, AMinimisedWindowStillWakesForTheCampCountdown) {
  for (int i = 0; i < 3; ++i) frame();  // on the ground
  run_command_line(*app_, "/camp");
  ASSERT_TRUE(app_->camp.active);
  WindowReport minimised;
  minimised.minimised = true;
  const FrameIo io = frame(ImVec2(-1, -1), false, minimised);
  ASSERT_TRUE(io.repaint_after.has_value());
  EXPECT_LE(*io.repaint_after, 0.1);
  EXPECT_NEAR(event_wait_ms(false, FramePace{app_->now(), 0.1}, app_->now()), 100, 1);
  EXPECT_EQ(event_wait_ms(false, FramePace{app_->now(), std::nullopt}, app_->now()), -1)
      << "nothing asked: wait for an event";
}

}  // namespace
}  // namespace talvo::test
