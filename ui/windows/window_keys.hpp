#pragma once
// Keyboard checks of the window hosts that take letter keys.
#include <imgui.h>

#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/input_frame.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

// No Ctrl, Alt or Command held.
inline bool plain_keys(const InputFrame& frame) { return no_ctrl_or_alt(frame) && !frame.modifiers.command; }

// Another editor, the chat or a focused text field holds the keyboard.
inline bool keyboard_taken(ClientApp& app) {
  return app.macros.editor.has_value() || app.gui_focus.has_focus(kBioTextFieldId) ||
         chat_has_keyboard_focus(app.chat_deck, app.input_routing.chat, app.gui_focus) ||
         app.gui_focus.wants_keyboard() || app.frame_input.typist != Typist::World;
}

}  // namespace talvo
