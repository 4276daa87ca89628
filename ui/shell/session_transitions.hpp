#pragma once
// Task spawners and session transitions, all on the UI thread. A spawner
// decides whether its task may start, marks the state that shows it is under
// way, copies out of ClientApp everything the task needs and starts it
// detached on the runtime. Tasks never touch ClientApp: they post to the
// channels the frame update drains, each post followed by a repaint wake.
//
// Tasks not written yet (game build, ledger, self-update, relay session)
// join here with their subsystems.
#include <string>
#include <string_view>

#include "ui/shell/client_app.hpp"

namespace talvo {

std::filesystem::path identity_file(const ClientApp& app);
// identity.json in the data folder; callers that ignore a failed write say so.
Result<void> save_identity(const ClientApp& app);

// [SECTION] Account request starts (the panel's actions)

// Busy, error cleared, device key ensured, then POST /v1/auth/login.
void start_sign_in(ClientApp& app, std::string alias_or_zvid, std::string password);
// Busy, error cleared, device key ensured, a fresh root pair, then
// POST /v1/auth/register.
void start_account_creation(ClientApp& app, std::string alias, std::string password);
// Busy, error cleared, device key ensured, the root key settled and saved,
// then POST /v1/auth/recover.
void start_account_recovery(ClientApp& app, std::string zvid_or_alias, std::string recovery_key,
                            std::string new_password);
// At start-up, with a stored zvid and session token: GET /v1/auth/me.
void start_session_restore(ClientApp& app);

// [SECTION] Character tasks

// GET {base}/v1/characters with the trimmed token; nothing when it is blank.
void spawn_character_list_task(CharacterSelectState& state, Runtime& runtime, const RepaintHandle& repaint,
                               std::string_view relay_base, std::string_view session_token, bool require_choice);
// POST {base}/v1/characters {alias, class_id}.
void spawn_character_create_task(CharacterSelectState& state, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token, std::string alias,
                                 std::string class_word);
// DELETE {base}/v1/characters/{char_id} {confirm_alias}.
void spawn_character_delete_task(CharacterSelectState& state, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token,
                                 std::string confirm_alias, std::string char_id);

// [SECTION] Session transitions

// After a sign-in, account creation, recovery or restored session: marks the
// panel signed in, resets another operator's state, resets the message log
// and fetches the character list.
void enter_signed_in_state(ClientApp& app);

// The LIBRARY button and the re-scan action: back to the library.
void leave_world_view(ClientApp& app);

// A character chosen on the select screen: the relay session for it starts
// here once the relay session exists; the state changes now.
struct EnterWorldRequest {
  std::string char_id;
  std::string alias;
  ClassId class_id = ClassId::None;
  i32 level = 0;
};
void apply_character_choice(ClientApp& app, const EnterWorldRequest& choice, FrameIo& io);

// OFFLINE SANDBOX: ends any session's bookkeeping and posts the offline line.
void enter_offline_sandbox(ClientApp& app);

}  // namespace talvo
