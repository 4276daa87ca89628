#pragma once
// Sign-out: the end of an account session at the operator's request.
#include "ui/shell/client_app.hpp"

namespace talvo {

inline constexpr std::string_view kSignedOutLine = "TALVO_AUTH // SIGNED OUT — SESSION TOKEN CLEARED";

// Stops the session's work, clears the per-session state of the account
// panel and the character screen, removes only the session token from the
// identity and writes identity.json. The token leaves memory whatever the
// write does; when the write fails, the posted line says the token is still
// on disk.
void sign_out(ClientApp& app);

}  // namespace talvo
