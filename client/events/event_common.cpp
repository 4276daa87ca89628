/*
 * Gives the relay-event handlers one set of rules for sounds, chat lines, names and number ranges.
 * A cue must pass the in-play check and then find room before it joins state.sound_cues, while a
 * log line goes to state.chat_deck with the current time whether or not sounds are allowed. The
 * remaining helpers reset or flag small pieces of client state and bring sheet values and angles
 * into range.
 */
#include "client/events/event_common.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/skiff_hover.hpp"
#include "client/world/world_heights.hpp"

namespace talvo {

bool str_eq_ignore_case(std::string_view a, std::string_view b) { return ascii_ieq(a, b); }

bool events_world_in_play(const ClientState& state) {
  return (state.account.signed_in || state.account.offline_chosen) && !state.account.issued_key &&
         !std::holds_alternative<PhaseGameRunning>(state.launcher_phase);
}

void push_world_sound(ClientState& state, SoundKind kind, bool variant, std::optional<WorldPoint> position) {
  // Cues raised out of play are dropped, not kept for later.
  if (!events_world_in_play(state)) return;
  // Like a busy slot of the audio ring: a cue that finds no room is dropped,
  // so a client that never drains them (headless) does not grow.
  if (state.sound_cues.size() >= SOUND_CUE_LIMIT) return;
  state.sound_cues.push_back(WorldEffect{static_cast<u8>(kind), variant, position});
}

void log_sys_line(ClientState& state, std::string text) { push_sys_line(state.chat_deck, std::move(text), state.now()); }

void log_relay_text(ClientState& state, std::string text) {
  if (!text.empty()) log_sys_line(state, std::move(text));
}

bool is_local_name(const ClientState& state, std::string_view name, bool stored_alias) {
  if (str_eq_ignore_case(name, local_operator_identity(state))) return true;
  if (state.relay.op.session_alias && str_eq_ignore_case(name, *state.relay.op.session_alias)) return true;
  return stored_alias && state.identity.alias && str_eq_ignore_case(name, *state.identity.alias);
}

void mark_move_stale(ClientState& state) { state.relay.link.move_stale = true; }

bool stop_camp_countdown(ClientState& state) {
  // Read before the reset below clears it.
  const bool running = state.camp.active;
  state.camp = CampCountdown{};
  return running;
}

void set_source(OperatorSheet& sheet, i32 mana, i32 max_mana) {
  const i32 max_m = std::max(max_mana, 0);
  // Clamped to the real maximum before that is raised to 1: mana 5 of 0 becomes 0 of 1, not 1 of
  // 1.
  const i32 m = std::clamp(mana, 0, max_m);
  sheet.max_src = std::max(max_m, 1);
  sheet.src = std::min(m, sheet.max_src);
}

f32 normalize_yaw(f32 yaw) {
  constexpr f32 TWO_PI = 6.2831855f;
  f32 r = std::fmod(yaw, TWO_PI);
  // std::fmod keeps the sign of yaw: -1.57 stays negative and becomes about 4.71 here.
  if (r < 0.0f) r += TWO_PI;
  return r;
}

f32 skiff_hover_height(f32 x, f32 z) { return skiff_ground_level(x, z) + HOVER_CLEARANCE; }

}  // namespace talvo
