#pragma once
// The account panel: sign in, create account, recover, the offline sandbox
// entry and the recovery key notice. The panel edits its own state and
// returns one action a frame; the frame update applies it.
#include <string>
#include <variant>

#include "ui/shell/client_app.hpp"

namespace talvo {

struct PanelNone {};
struct PanelSignIn {
  std::string alias_or_zvid;
  std::string password;
};
struct PanelRegister {
  std::string alias;
  std::string password;
};
struct PanelRecover {
  std::string zvid_or_alias;
  std::string recovery_key;
  std::string new_password;
};
struct PanelEnterOffline {};
// The issued key was saved and confirmed: it leaves memory, the panel closes.
struct PanelContinue {};
// SAVE KEY FILE on the recovery key notice.
struct PanelSaveKeyFile {};
using AccountPanelAction =
    std::variant<PanelNone, PanelSignIn, PanelRegister, PanelRecover, PanelEnterOffline, PanelContinue,
                 PanelSaveKeyFile>;

// Form validation: the action, or the message for the error line.
using FormOutcome = std::variant<AccountPanelAction, std::string>;
FormOutcome validate_sign_in(std::string_view alias, std::string_view password);
FormOutcome validate_create_account(std::string_view alias, std::string_view password, std::string_view confirm);
FormOutcome validate_recover(std::string_view id, std::string_view key, std::string_view new_password,
                             std::string_view confirm);

// The panel covers the screen: a key notice waits, it was opened, or the
// world viewport is the main view with no session, restore or sandbox.
bool account_overlay_visible(const ClientApp& app);

// W = clamp(window width - 28, 320, 492).
f32 account_panel_width(f32 window_width);

// Frame step 22: backdrop, panel, then the returned action applied.
void draw_account_overlay(ClientApp& app, FrameIo& io);

// Draws the panel's contents in the current window and returns its action.
AccountPanelAction show_account_panel(ClientApp& app, f32 width);

// The one place the panel's actions reach the client.
void apply_account_panel_action(ClientApp& app, AccountPanelAction action);

}  // namespace talvo
