#include "client/events/event_common.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "client/session/relay_control.hpp"
#include "proto/terrain.hpp"

namespace talvo {

bool str_eq_ignore_case(std::string_view a, std::string_view b) { return ascii_ieq(a, b); }

bool events_world_in_play(const ClientState& state) {
  return (state.account.signed_in || state.account.offline_chosen) && !state.account.issued_key &&
         !std::holds_alternative<PhaseGameRunning>(state.launcher_phase);
}

void push_world_sound(ClientState& state, SoundKind kind, bool variant, std::optional<WorldPoint> position) {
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

std::optional<std::string> local_operator_id(const ClientState& state) {
  if (state.relay.op.session_operator_id) return state.relay.op.session_operator_id;
  return state.identity.operator_id;
}

bool is_local_name(const ClientState& state, std::string_view name, bool stored_alias) {
  if (str_eq_ignore_case(name, local_operator_identity(state))) return true;
  if (state.relay.op.session_alias && str_eq_ignore_case(name, *state.relay.op.session_alias)) return true;
  return stored_alias && state.identity.alias && str_eq_ignore_case(name, *state.identity.alias);
}

void mark_move_stale(ClientState& state) { state.relay.link.move_stale = true; }

bool stop_camp_countdown(ClientState& state) {
  const bool running = state.camp.active;
  state.camp = CampCountdown{};
  return running;
}

void send_to_relay(ClientState& state, ClientWsMsg msg) { (void)push_relay_msg(state, std::move(msg)); }

f32 normalize_yaw(f32 yaw) {
  constexpr f32 TWO_PI = 6.2831855f;
  f32 r = std::fmod(yaw, TWO_PI);
  if (r < 0.0f) r += TWO_PI;
  return r;
}

f32 skiff_hover_height(f32 x, f32 z) {
  f32 h = ground_height(x, z);
  if (x * x + z * z <= 90.25f) h = std::fmax(h, -0.14f);
  return h + 0.6f;
}

void place_avatar_on_aft_seat(VectorWorld& world, u8 slot) {
  const SkiffSlot& s = world.skiffs[slot % SKIFF_COUNT];
  const f32 fx = std::sin(s.yaw);
  const f32 fz = std::cos(s.yaw);
  world.avatar_x = s.x - 0.82f * fx;
  world.avatar_z = s.z - 0.82f * fz;
  if (s.vx * s.vx + s.vz * s.vz > 0.0001f) {
    world.avatar_vx = s.vx;
    world.avatar_vz = s.vz;
  } else if (s.speed > 0.05f) {
    world.avatar_vx = fx * s.speed;
    world.avatar_vz = fz * s.speed;
  } else {
    world.avatar_vx = world.avatar_vz = 0.0f;
  }
  world.grounded = true;
  world.sitting = false;
  world.jump_height = world.jump_velocity = 0.0f;
  world.sit_blend = 0.0f;
  world.moving = world.avatar_vx * world.avatar_vx + world.avatar_vz * world.avatar_vz > 0.01f;
}

}  // namespace talvo
