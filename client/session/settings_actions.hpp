#pragma once
// What the settings page asks of the client: the privacy mode, the bio,
// saved settings, the chat history limit and the distribution addresses.
#include <cstddef>
#include <string>
#include <string_view>

#include "client/client_state.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

inline constexpr std::size_t kBioMaxChars = 280;

// Stores, saves and re-publishes a new privacy mode; nothing when unchanged.
void choose_privacy_mode(ClientState& state, PrivacyMode value);

// Cuts the draft to 280 characters and stores it in identity.json; returns
// the text stored, which the editor takes.
std::string save_operator_bio(ClientState& state, std::string_view draft);

// settings.json in the data folder; the page drops a failure.
Result<void> save_settings(const ClientState& state);
// Stores and saves a new history limit and thins the log; nothing when unchanged.
void choose_chat_history_limit(ClientState& state, u64 limit);

// RESET DEFAULT PATHS: the addresses from the environment, the install
// folder from the data folder.
void reset_default_paths(ClientState& state);
// RE-SCAN & APPLY, the client's part: rebuilds the addresses that follow the
// relay address, when signed in enters the signed-in state again, then checks
// the game build again (signed in, after the start-up check) or starts the
// client's own check (before it ended). Returns false, having done nothing,
// while the launcher is busy; otherwise the frontend leaves the world view
// next.
bool rescan_and_apply(ClientState& state, UiNotices& notices);

}  // namespace talvo
