// A held key through the real input layer while what reads it changes: the
// press's reader keeps its repeats until the key is released, whichever
// window, line or prompt comes up or goes meanwhile.
#include <fmt/format.h>

#include "client/chat/chat_deck.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "ui/input/routed_frame_support.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test::held_keys {
namespace {

// A key pressed, with the character it types.
std::vector<SDL_Event> down(SDL_Keycode key, const char* text = nullptr) {
  std::vector<SDL_Event> out = {key_event(key, true)};
  if (text != nullptr) out.push_back(text_event(text));
  return out;
}

// One auto-repeat of a held key, with the character it types.
std::vector<SDL_Event> repeat(SDL_Keycode key, const char* text = nullptr) {
  std::vector<SDL_Event> out = {repeat_event(key)};
  if (text != nullptr) out.push_back(text_event(text));
  return out;
}

class HeldKeyConsumers : public UiFrameTest {
 protected:
  void routed_frame(const std::vector<SDL_Event>& events) {
    routed_client_frame(*app_, carry_, feed_, events);
    ImGui::Render();
    clock_.advance(1.0 / 60.0);
  }
  void idle(int frames = 2) {
    for (int i = 0; i < frames; ++i) routed_frame({});
  }
  // The key held over `frames` frames of auto-repeat, then released.
  void hold(SDL_Keycode key, const char* text, int frames) {
    routed_frame(down(key, text));
    for (int i = 0; i < frames; ++i) routed_frame(repeat(key, text));
    routed_frame({key_event(key, false)});
    idle();
  }
  ClientApp& enter_world() {
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    app.world->avatar_x = 30.0f;
    app.world->avatar_z = 30.0f;
    idle();
    app.gui_focus.surrender_focus();
    idle();
    return app;
  }
  bool chat_focused() const {
    return chat_has_keyboard_focus(app_->chat_deck, app_->input_routing.chat, app_->gui_focus);
  }
  std::string line() const { return app_->input_routing.chat.input_text; }

  ImGuiFeed feed_;
};

// [SECTION] The chat line's keys

// Enter held: the press that opens the line leaves it open and empty, and
// the press that sends a line sends it once and leaves the line closed; the
// repeats neither send the empty line nor open it again.
TEST_F(HeldKeyConsumers, EnterHeldOpensOrSendsOnce) {
  ClientApp& app = enter_world();
  for (const int repeats : {1, 2, 3, 8}) {
    SCOPED_TRACE(fmt::format("{} repeats", repeats));
    hold(SDLK_RETURN, nullptr, repeats);
    EXPECT_TRUE(chat_focused()) << "the Enter that opened the line closed it again";
    routed_frame(typed_line("hi"));
    idle();
    ASSERT_EQ(line(), "hi");
    const std::size_t lines = app.chat_deck->lines.size();
    hold(SDLK_RETURN, nullptr, repeats);
    EXPECT_EQ(app.chat_deck->lines.size(), lines + 1) << "the line went out once";
    EXPECT_FALSE(chat_focused()) << "the Enter that sent the line opened it again";
    if (chat_focused()) {
      close_chat_input(app.input_routing.chat, app.gui_focus);
      idle();
    }
  }
}

// R held with someone to reply to: the line opens with the tell to them,
// and R's repeats type nothing into it.
TEST_F(HeldKeyConsumers, ReplyKeyHeldTypesNothingIntoTheLine) {
  ClientApp& app = enter_world();
  app.chat_deck->reply_alias = "Kes";
  hold(SDLK_r, "r", 6);
  EXPECT_TRUE(chat_focused());
  EXPECT_EQ(line(), "/tell kes ");
  routed_frame(typed_line("hi"));
  idle();
  EXPECT_EQ(line(), "/tell kes hi");
}

// Escape held in the chat line: the press closes the line, and its repeats
// close none of the windows behind it.
TEST_F(HeldKeyConsumers, EscapeHeldInTheLineClosesOnlyTheLine) {
  ClientApp& app = enter_world();
  app.sheet->character_window_open = true;
  app.sheet->character_tab = CharacterTab::Bio;
  app.inspect_target_alias = "night_owl";
  app.inspect_window_open = true;
  idle();
  routed_frame({key_event(SDLK_RETURN, true), key_event(SDLK_RETURN, false)});
  idle();
  ASSERT_TRUE(chat_focused());
  hold(SDLK_ESCAPE, nullptr, 6);
  EXPECT_FALSE(chat_focused());
  EXPECT_TRUE(app.inspect_window_open);
  EXPECT_TRUE(app.sheet->character_window_open);
}

// "/" and what is typed after it in one frame: the line holds it all and
// no letter acts in the world.
TEST_F(HeldKeyConsumers, LettersAfterTheSlashInItsFrameAreTheLines) {
  ClientApp& app = enter_world();
  app.chat_deck->reply_alias = "Kes";
  app.world->target = target::SelfOperator{};
  idle();
  const std::size_t lines = app.chat_deck->lines.size();
  routed_frame(typed_line("/hail gr"));
  idle();
  EXPECT_EQ(line(), "/hail gr");
  EXPECT_EQ(app.chat_deck->lines.size(), lines) << "a letter wrote to the log (hail, consider)";
  EXPECT_EQ(app.world->auto_run_mode, 0) << "g started the glide";
}

// [SECTION] The game windows' keys

// E held in the corpse loot takes its last item; the window closes, and the
// repeats that follow are not the character window's (which would open the
// selected bag).
TEST_F(HeldKeyConsumers, EHeldInTheLootIsNotTheInventorysWhenTheLootCloses) {
  ClientApp& app = enter_world();
  app.sheet->general[0] = item_from_key("reinforced_field_pack", 1);
  app.sheet->selection = {InventoryArea::General, 0};
  app.sheet->character_window_open = true;
  app.sheet->character_tab = CharacterTab::Inventory;
  corpse_in_reach(app, true);
  app.world->corpses.back().items = {"snake_scales"};
  idle();
  routed_frame(typed_line("e"));
  idle();
  ASSERT_TRUE(app.world_actions.loot.open);
  ASSERT_EQ(app.input_routing.key_pane, std::optional<u8>(1));
  const std::optional<u8> bag = app.sheet->open_bag;
  routed_frame(down(SDLK_e, "e"));
  EXPECT_FALSE(app.world_actions.loot.open) << "the last item was taken";
  for (int i = 0; i < 6; ++i) {
    routed_frame(repeat(SDLK_e, "e"));
    EXPECT_EQ(app.sheet->open_bag, bag) << "the loot's E acted in the character window, repeat " << i;
  }
  routed_frame({key_event(SDLK_e, false)});
  idle();
  EXPECT_EQ(app.sheet->open_bag, bag);
  // A press of its own in the character window is the window's (U, as the
  // emptied corpse in reach keeps E for the world).
  routed_frame(typed_line("u"));
  EXPECT_NE(app.sheet->open_bag, bag);
}

}  // namespace
}  // namespace talvo::test::held_keys
