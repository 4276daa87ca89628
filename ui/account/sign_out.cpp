#include "ui/account/sign_out.hpp"

#include <fmt/format.h>

#include "ui/shell/session_transitions.hpp"

namespace talvo {

void sign_out(ClientApp& app) {
  // 1.-2. The relay session and the tell session are released here once they exist.
  // 3. Session flags.
  app.relay_connected = false;
  app.relay_welcomed = false;
  app.relay_state_received = false;
  app.relay_state_applied = false;
  app.relay_refused = false;
  app.relay_mode = false;
  app.camped = false;
  app.welcome_char_id.reset();
  app.welcome_operator_id.reset();
  app.welcome_alias.reset();
  // 4. The character screen.
  reset_character_select(app.char_select);
  // 5.-10. Merchant, exchange, prompts, camp countdown and build records join
  // with their windows.
  app.relay_rtt_ms.reset();
  // 11. The client's own update keeps running; anything else goes idle.
  if (!std::holds_alternative<PhaseCheckingClient>(app.launcher_phase) &&
      !std::holds_alternative<PhaseUpdatingClient>(app.launcher_phase))
    app.launcher_phase = PhaseIdle{};
  // 12. Only the session token leaves the identity.
  app.identity.session_token.reset();
  Result<void> saved = save_identity(app);
  // 13.-15. The account panel.
  app.zvid_revealed = false;
  app.auth_panel.offline_chosen = false;
  app.auth_panel.signed_in = false;
  app.auth_panel.recovery_key_notice.reset();
  clear_secret_entries(app.auth_panel);
  // 16.-21. Chat outbox, pals, field book, ledger rows and the ledger refetch
  // join with those windows.
  // 22. The local operator is the offline one again.
  refresh_local_operator(app);
  // 23. Say what happened: a token still in identity.json would restore the
  // session at the next start.
  if (saved) {
    post_status_line(app, std::string(kSignedOutLine));
  } else {
    post_status_line(app, fmt::format("TALVO_AUTH // SIGNED OUT — SESSION TOKEN COULD NOT BE CLEARED FROM DISK ({})",
                                      saved.error().to_string()));
  }
}

}  // namespace talvo
