// Keys that must do only what the operator means, in the real window under
// Xvfb with synthetic SDL keys: Escape leaves a break-out window's prompt
// with its line kept and the next Enter sends nothing; Escape while typing
// a tell keeps a resurrection offer and a corpse loot; Enter on a pals drawer row
// opens a tell window instead of the chat.
#include <cstdio>
#include <filesystem>
#include <string>

#include <SDL.h>
#include <imgui.h>

#include "client/chat/chat_deck.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/input/chat_focus.hpp"
#include "output_folder.hpp"
#include "screenshot.hpp"

namespace talvo::shots::intent_flow_driver {

using namespace talvo;
using namespace talvo::shots;

namespace {

// Covers just the two keys this driver pushes; another key would go out as SDL_SCANCODE_UNKNOWN
// until it gets a case here.
SDL_Scancode scancode(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case SDLK_RETURN: return SDL_SCANCODE_RETURN;
    default: return SDL_SCANCODE_UNKNOWN;
  }
}

Uint32 window_id() { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }

// Queues press and release back to back from one event struct, changing only type and state in
// between, so both carry the same key and window. Nothing is handled inside this call: the effect
// can be checked in a later step at the earliest.
void push_key(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window_id();
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = scancode(key);
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

// Sends the text as one SDL_TEXTINPUT event without key events. The event's buffer holds 32 bytes
// with the terminator and snprintf cuts what is longer; "/tell healer thanks" takes 20.
void push_text(const char* text) {
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = window_id();
  std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
  SDL_PushEvent(&t);
}

bool chat_focused(const ClientApp& app) {
  return chat_has_keyboard_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
}

// Matches a substring anywhere in a line, so a sender's name or other prefix does not matter. An
// empty log gives false. The callers here all expect false, so the text passed must stay in step
// with the real wording.
bool logged(const ClientApp& app, std::string_view text) {
  for (const ChatLine& l : app.chat_deck->lines)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// Queues the steps of three scenarios that share one client, so each scenario clears what it
// leaves behind. The lambdas hold the locals by reference, which works because the script runs
// before this function returns. Without an output folder the result is 2 and no window opens.
int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      fresh_output_folder(argc, argv, "intent_flow", DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  Checks check;
  // The same id finds the window's title, names its prompt for the focus request and keys its line
  // in window_inputs.
  const std::string group = chat_window_id(ChatFilterGroup{});
  FrameScript script;

  // 1. "/win group", its prompt focused, a line typed, Escape, Escape, Enter.
  script.add([&](ClientApp& app, FrameIo&) {
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    run_command_line(app, "/win group");
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(probed_widget("title:" + group).has_value(), "the group window shows");
    // The request is only made here; the next step checks that it took hold before any text is
    // pushed.
    app.gui_focus.request_focus(breakout_prompt_id(group));
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(chat_focused(app), "the group window's prompt took the keyboard");
    push_text("left behind");
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "intent_0_typed.png"), "typed frame drawn");
    // The map's operator[] adds an empty string for an unknown id, so a line that never arrived
    // fails the comparison.
    check(app.input_routing.chat.window_inputs[group] == "left behind", "the line went into the group prompt");
    push_key(SDLK_ESCAPE);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "intent_1_escape.png"), "frame after Escape drawn");
    check(!chat_focused(app), "Escape let the group prompt go");
    check(app.input_routing.chat.window_inputs[group] == "left behind", "the prompt kept its line");
    // This Escape comes with no prompt focused, and Enter follows in a step of its own, so the two
    // keys are not handled together.
    push_key(SDLK_ESCAPE);
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    push_key(SDLK_RETURN);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "intent_2_enter.png"), "frame after Enter drawn");
    // The two checks belong together: the line is neither in the log nor gone from the prompt, so
    // Enter reopened the prompt without sending.
    check(!logged(app, "left behind"), "the abandoned line never went out");
    check(app.input_routing.chat.window_inputs[group] == "left behind", "Enter opened the prompt with its line");
    // Enter left the group prompt open. Focus, focused prompt and pending cursor are all cleared
    // so that the next scenario's Enter starts with the keyboard free.
    app.gui_focus.surrender_focus();
    app.input_routing.chat.focused_prompt.reset();
    app.input_routing.chat.pending_cursor.reset();
    return 2;
  });

  // 2. A resurrection offer and a corpse loot; a tell typed and abandoned.
  script.add([&](ClientApp& app, FrameIo&) {
    app.world_actions.resurrection_offer = ResurrectionOffer{"healer", 12, 75, 31.0f, 0.0f, 31.0f};
    app.world_actions.loot.open = true;
    app.world_actions.loot.corpse_id = 7;
    // Points Enter at the Base Terminal; in the scenario before, Enter went back to the group
    // prompt.
    app.input_routing.chat.compose_target = BasePrompt{};
    push_key(SDLK_RETURN);  // Enter opens the Base Terminal
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(chat_focused(app), "the Base Terminal took the keyboard");
    push_text("/tell healer thanks");
    return 3;
  });
  script.add([&](ClientApp&, FrameIo&) {
    // Seen before the Escape, so that the same probe afterwards proves the prompt survived the
    // key.
    check(probed_widget(" DECLINE ").has_value(), "the resurrection prompt shows");
    push_key(SDLK_ESCAPE);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo&) {
    check(save_frame(out, "intent_3_escape_keeps_offer.png"), "frame after the tell's Escape drawn");
    check(app.world_actions.resurrection_offer.has_value(), "the offer is still there");
    check(probed_widget(" DECLINE ").has_value(), "the resurrection prompt still shows");
    check(app.world_actions.loot.open, "the corpse loot is still open");
    check(!chat_focused(app), "Escape let the Base Terminal go");
    check(app.input_routing.chat.input_text == "/tell healer thanks", "the Base Terminal kept the line");
    check(!logged(app, "You decline the resurrection."), "nothing was declined");
    // Takes the offer and the loot away so that neither is around when the drawer gets its Enter.
    app.world_actions.resurrection_offer.reset();
    app.world_actions.loot.open = false;
    return 2;
  });

  // 3. Enter on a pals drawer row: a tell window, not the chat.
  script.add([&](ClientApp& app, FrameIo&) {
    PalEntryWire kaz;
    kaz.alias = "kaz";
    kaz.online = true;
    // Replaces the whole list, which leaves kaz as the only row Enter can act on.
    app.pals.pals = {kaz};
    app.pals.drawer_open = true;
    return 40;  // the drawer slides open
  });
  script.add([&](ClientApp&, FrameIo&) {
    push_key(SDLK_RETURN);
    return 3;
  });
  script.add([&](ClientApp& app, FrameIo& io) {
    check(save_frame(out, "intent_4_pals_enter.png"), "frame after the drawer's Enter drawn");
    const std::optional<PromptRef>& focused = app.input_routing.chat.focused_prompt;
    // No focused prompt passes, and so does a prompt of another kind such as the tell window's
    // own; only the Base Terminal fails.
    check(!(focused && std::holds_alternative<BasePrompt>(*focused)), "the Base Terminal did not open");
    check(probed_widget("title:" + chat_window_id(ChatFilterTell{"kaz"})).has_value(), "a tell window for kaz shows");
    io.commands.close = true;
    return 0;
  });

  RunnerOptions options;
  options.title = kWindowTitle;
  options.max_frames = 900;
  return run_client_script(options, script, check.failures, out);
}

}  // namespace talvo::shots::intent_flow_driver
