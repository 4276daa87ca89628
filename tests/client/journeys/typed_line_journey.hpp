#pragma once
// Keys typed into the client over the test relay as the frame loop hands
// them over: each frame routed by the hotkey routing, the keys it leaves
// for the next drawn at once, and the line's text field played by the
// test: once the field holds the keyboard (a frame after it was asked to)
// it types the text the routing leaves to the toolkit, and its Enter
// submits by the chat line's submit rule.
#include <string>
#include <utility>
#include <vector>

#include "client/commands/chat_command_line.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/hotkeys.hpp"
#include "tell_journey_fixture.hpp"

namespace talvo::test {

class TypedLineJourney : public TellReplayJourney {
 protected:
  void keys(std::vector<InputEventKind> events) {
    for (int frames = 0; frames < 16; ++frames) {
      const InputFrame f = one_frame(events);
      if (!f.deferred_source) return;
      events.erase(events.begin(), events.begin() + *f.deferred_source);
    }
    ADD_FAILURE() << "keys still waiting after 16 frames";
  }

  InputRouting routing;
  SimpleFocus gui;
  InputCarry carry;
  HotkeyHooks hooks;

 private:
  // One frame: routed, then the field's share, the chat's end-of-frame
  // bookkeeping and the headless frame steps (the outbox goes to the relay).
  InputFrame one_frame(const std::vector<InputEventKind>& events) {
    ClientState& s = *state_;
    const bool field_holds = gui.wants_keyboard() && gui.has_focus(kChatInputId);
    InputFrame f = start_input_frame(carry);
    u32 n = 0;
    for (const InputEventKind& e : events) add_input_event(f, carry, e, n++);
    FrameGates gates;
    gates.world_view_tab = true;
    (void)route_frame_input(s, routing, f, gui, nullptr, gates, hooks);
    const std::vector<bool> to_field = finish_input_frame(f, carry);
    bool submitted = false;
    if (field_holds) {
      for (std::size_t i = 0; i < f.events.size(); ++i)
        if (const TextInput* t = std::get_if<TextInput>(&f.events[i].kind); t != nullptr && to_field[i])
          routing.chat.input_text += t->text;
      submitted = chat_enter_submits(f, false, true, false);
    }
    if (submitted) {
      const std::string line = std::exchange(routing.chat.input_text, std::string());
      run_command_line(s, line, routing.chat.selected_tab);
      gui.surrender_focus();
    }
    end_chat_frame(s.chat_deck, routing.chat, gui,
                   ChatFocusReport{.base_focused = gui.has_focus(kChatInputId) && !submitted});
    gui.text_editing = gui.has_focus(kChatInputId);
    frame();
    return f;
  }
};

}  // namespace talvo::test
