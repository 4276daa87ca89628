#pragma once
// The patcher panel in the LIBRARY screen's centre: the game header with the
// re-scan button and the build line, the sign-in notice while signed out,
// the integrity and parity columns, and, when open, the patch console: the
// status log with each line coloured by its status words.
#include "ui/launcher/deck_model.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

struct PatcherActions {
  DeckEffect effect = DeckEffect::None;  // re-scan or sign in
  bool toggle_console = false;
};

PatcherActions draw_patcher_panel(const ClientApp& app, const UiStrings& s, const DeckColors& c);

// The console's scroll height in a panel with `available` height left.
f32 patch_console_height(f32 available);

}  // namespace talvo
