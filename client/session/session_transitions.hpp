#pragma once
// The transitions between signed out, signed in, in the world with a chosen
// character, and the offline sandbox. Each changes ClientState and hands the
// frontend's part back as notices.
#include <string>

#include "base/types.hpp"
#include "client/client_state.hpp"
#include "proto/class_id.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

// After a sign-in, account creation, recovery, restored session or the
// settings' re-scan: marks the account signed in, drops another operator's
// state, resets the message log and fetches the character list.
void enter_signed_in_state(ClientState& state, UiNotices& notices);

// A character chosen on the select screen: the held session ends, the last
// character's windows close and the relay session for the chosen one starts.
struct EnterWorldRequest {
  std::string char_id;
  std::string alias;
  ClassId class_id = ClassId::None;
  i32 level = 0;
};
void apply_character_choice(ClientState& state, const EnterWorldRequest& choice);

// OFFLINE SANDBOX: the operator enters without an account; any session's
// bookkeeping ends and the offline line is posted.
void enter_offline_sandbox(ClientState& state);

}  // namespace talvo
