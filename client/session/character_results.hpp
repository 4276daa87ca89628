#pragma once
// The character requests and the drain of their results: the spawners copy
// what a task needs out of ClientState and start it detached; the drain
// applies each CharacterResult in send order, then its closing step.
#include <cstddef>
#include <string>
#include <string_view>

#include "client/client_state.hpp"
#include "client/session/ui_notice.hpp"

namespace talvo {

// [SECTION] Character requests

// GET {base}/v1/characters with the trimmed token; nothing when it is blank.
void spawn_character_list_task(CharacterRoster& roster, Runtime& runtime, const RepaintHandle& repaint,
                               std::string_view relay_base, std::string_view session_token, bool require_choice);
// POST {base}/v1/characters {alias, class_id}.
void spawn_character_create_task(CharacterRoster& roster, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token, std::string alias,
                                 std::string class_word);
// DELETE {base}/v1/characters/{char_id} {confirm_alias}.
void spawn_character_delete_task(CharacterRoster& roster, Runtime& runtime, const RepaintHandle& repaint,
                                 std::string_view relay_base, std::string_view session_token,
                                 std::string confirm_alias, std::string char_id);

// The same with the state's runtime, relay address and session token.
void request_character_creation(ClientState& state, std::string alias, std::string class_word);
void request_character_deletion(ClientState& state, std::string confirm_alias, std::string char_id);

// [SECTION] Results

// What the closing step needs from the list results of one frame.
struct ListArrival {
  bool arrived = false;
  std::size_t length = 0;
  bool require_choice = false;
};

// Frame step 4: every waiting result, then the closing step. The world view
// being on screen keeps the relay session running whatever the list says.
UiNotices drain_character_results(ClientState& state, bool world_view_shown);
void apply_character_result(ClientState& state, CharacterResult result, ListArrival& arrival, UiNotices& notices);
void finish_character_drain(ClientState& state, const ListArrival& arrival, bool world_view_shown);

}  // namespace talvo
