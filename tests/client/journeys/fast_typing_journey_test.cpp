// A tell typed fast, over the test relay: the Enter that opens the chat line
// and the first words of the line arrive in one frame (a loaded machine, a
// quick hand). Every key goes through the hotkey routing as the frame loop
// hands it over; the test plays the line's text field, which reads what the
// routing leaves to the toolkit once the field holds the keyboard, a frame
// after it was asked to. The words of the tell reach Bob sealed, and nothing
// goes out on a public channel.
#include "client/input/chat_focus.hpp"
#include "client/input/hotkeys.hpp"
#include "tell_journey_fixture.hpp"

namespace talvo::test {
namespace {

class FastTypingJourney : public TellReplayJourney {
 protected:
  // One frame of keys: routed, then the field's share, the chat's
  // end-of-frame bookkeeping and the headless frame steps (the outbox goes
  // to the relay).
  void keys(std::vector<InputEventKind> events) {
    ClientState& s = *state_;
    const bool field_holds = gui.wants_keyboard() && gui.has_focus(kChatInputId);
    InputFrame f = start_input_frame(carry);
    u32 n = 0;
    for (InputEventKind& e : events) add_input_event(f, carry, std::move(e), n++);
    FrameGates gates;
    gates.world_view_tab = true;
    (void)route_frame_input(s, routing, f, gui, nullptr, gates, hooks);
    const std::vector<bool> to_field = finish_input_frame(f, carry);
    // The field types only once it holds the keyboard; its Enter submits
    // while the focus is its own or on its way to it, as the chat line's
    // submit rule has it.
    const bool focus_on_field = gui.has_focus(kChatInputId);
    bool submitted = false;
    for (std::size_t i = 0; focus_on_field && !submitted && i < f.events.size(); ++i) {
      if (!to_field[i]) continue;
      if (const TextInput* t = std::get_if<TextInput>(&f.events[i].kind); t != nullptr && field_holds)
        routing.chat.input_text += t->text;
      const KeyPress* kp = std::get_if<KeyPress>(&f.events[i].kind);
      if (kp != nullptr && kp->pressed && kp->key == Key::Enter) {
        const std::string line = std::exchange(routing.chat.input_text, std::string());
        run_command_line(s, line, routing.chat.selected_tab);
        gui.surrender_focus();
        submitted = true;
      }
    }
    end_chat_frame(s.chat_deck, routing.chat, gui, ChatFocusReport{.base_focused = field_holds && !submitted});
    // Asked for in this frame, the field holds the keyboard from the next.
    gui.text_editing = gui.has_focus(kChatInputId);
    frame();
  }
  static std::vector<InputEventKind> typed(std::string_view line) {
    std::vector<InputEventKind> out;
    for (const char c : line) {
      out.emplace_back(KeyPress{c == ' ' ? Key::Space : c == '/' ? Key::Slash : letter_key(c), true, false, {}});
      out.emplace_back(TextInput{std::string(1, c)});
      out.emplace_back(KeyPress{c == ' ' ? Key::Space : c == '/' ? Key::Slash : letter_key(c), false, false, {}});
    }
    return out;
  }
  static std::vector<InputEventKind> enter_then(std::string_view line) {
    std::vector<InputEventKind> out{KeyPress{Key::Enter, true, false, {}}, KeyPress{Key::Enter, false, false, {}}};
    for (InputEventKind& e : typed(line)) out.push_back(std::move(e));
    return out;
  }

  InputRouting routing;
  SimpleFocus gui;
  InputCarry carry;
  HotkeyHooks hooks;
};

// Enter and "/tell bob " in one frame, "race on" in the next, then Enter:
// the relay receives the tell sealed to Bob and no chat line; Bob reads
// "race on". Before, the first frame's words were lost and "race on" went
// out on #say.
TEST_F(FastTypingJourney, ATellTypedInTheFrameOfItsEnterNeverGoesOutOnAPublicChannel) {
  enter();
  keys(enter_then("/tell bob "));
  keys(typed("race on"));
  EXPECT_EQ(routing.chat.input_text, "/tell bob race on");
  keys({KeyPress{Key::Enter, true, false, {}}, KeyPress{Key::Enter, false, false, {}}});
  const auto sent = [&](std::size_t tells) {
    return frames_of(conn, "encrypted_tell").size() == tells || !frames_of(conn, "chat").empty();
  };
  ASSERT_TRUE(frames_serving_until([&] { return sent(1); }));
  EXPECT_EQ(frames_of(conn, "chat"), std::vector<std::string>{});
  EXPECT_EQ(opened_by_bob(), std::vector<std::string>{"race on"});
  // The whole line in the Enter's frame, with the Enter that sends it.
  std::vector<InputEventKind> all = enter_then("/tell bob second one");
  all.emplace_back(KeyPress{Key::Enter, true, false, {}});
  all.emplace_back(KeyPress{Key::Enter, false, false, {}});
  keys(all);
  ASSERT_TRUE(frames_serving_until([&] { return sent(2); }));
  EXPECT_EQ(frames_of(conn, "chat"), std::vector<std::string>{});
  EXPECT_EQ(opened_by_bob(), (std::vector<std::string>{"race on", "second one"}));
}

}  // namespace
}  // namespace talvo::test
