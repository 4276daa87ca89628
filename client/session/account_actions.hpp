#pragma once
// The account panel's requests and the end of an account session. A start
// decides whether its task may run, marks the state that shows it is under
// way, copies out of ClientState what the task needs and starts it detached
// on the runtime. Tasks never touch ClientState: they post to the channels
// the frame update drains, each post followed by a repaint wake.
#include <filesystem>
#include <string>
#include <string_view>

#include "client/client_state.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

// [SECTION] Account requests

// Busy, error cleared, device key ensured, then POST /v1/auth/login.
void start_sign_in(ClientState& state, std::string alias_or_zvid, std::string password);
// Busy, error cleared, device key ensured, a fresh root pair, then
// POST /v1/auth/register.
void start_account_creation(ClientState& state, std::string alias, std::string password);
// Busy, error cleared, device key ensured, the root key settled and saved,
// then POST /v1/auth/recover.
void start_account_recovery(ClientState& state, std::string zvid_or_alias, std::string recovery_key,
                            std::string new_password);
// At start-up, with a stored zvid and session token: GET /v1/auth/me.
void start_session_restore(ClientState& state);

// [SECTION] Sign-out

inline constexpr std::string_view kSignedOutLine = "TALVO_AUTH // SIGNED OUT — SESSION TOKEN CLEARED";

// Stops the session's work, drops the relay bookkeeping and the account's
// characters, removes only the session token from the identity and writes
// identity.json. The token leaves memory whatever the write does; when the
// write fails, the posted line says the token is still on disk.
UiNotices sign_out(ClientState& state);

// [SECTION] The issued recovery key

// The operator confirmed the key is saved: it leaves memory.
void dismiss_issued_key(ClientState& state);

// The recovery key text file: Desktop, else Downloads, else the data folder;
// owner-only. Returns the path written.
Result<std::filesystem::path> save_recovery_key_file(const IssuedRecoveryKey& key,
                                                     const std::filesystem::path& data_dir, const EnvLookup& env);
std::string recovery_key_file_name(std::string_view alias);
std::string recovery_key_file_text(const IssuedRecoveryKey& key);

inline constexpr std::string_view kRecoveryNoteZvid =
    "ZVID is your permanent account identifier (used for sign-in & recovery; not shown publicly).";
inline constexpr std::string_view kRecoveryNoteKey =
    "RECOVERY KEY is your single-use master secret. Keep offline and never share.";

}  // namespace talvo
