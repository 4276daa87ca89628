/*
 * Keeps the relay's copy of the operator in step with the client: the arena flag, the movement and
 * the sheet. run_relay_state_sync is meant for repeated calls and does nothing until the link is
 * live. The arena flag and the movement are compared with what was last sent, while the sheet goes
 * out when sync_needed marks it as changed. The sheet also waits while it is held for an item
 * answer, a check that push_state_sync leaves to its callers.
 */
#include "client/commands/relay_state_sync.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/session/relay_control.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "wire/skills_encoding.hpp"

namespace talvo {

namespace {

void sync_arena_flag(ClientState& s) {
  VectorWorld& w = s.world;
  bool in_arena = w.in_arena;
  // Walking or riding away from the portal leaves the arena unless its game runs.
  if (in_arena && !std::holds_alternative<PhaseGameRunning>(s.launcher_phase) && (w.moving || !w.grounded || w.piloting)) {
    w.in_arena = false;
    in_arena = false;
  }
  // Compared with the last value sent, so the relay hears of changes and not of every call.
  if (in_arena == s.world_actions.arena_state_sent) return;
  s.world_actions.arena_state_sent = in_arena;
  (void)push_relay_msg(s, client_msg::SetArenaState{in_arena});
}

SentMove current_move(const VectorWorld& w) {
  SentMove m;
  m.x = w.avatar_x;
  m.y = avatar_height(w);
  m.z = w.avatar_z;
  m.yaw = w.avatar_yaw;
  m.vx = w.avatar_vx;
  m.vz = w.avatar_vz;
  m.sitting = w.sit_blend > 0.5f || w.sitting;
  m.ducking = w.ducking;
  m.on_skiff = w.piloting || w.riding_aft;
  // The 0 for a missing seat is not an id to rely on; on_skiff says whether the field counts.
  m.skiff_id = w.seat_skiff.value_or(0);
  return m;
}

// Compares with the last move sent, not the last frame, so a slow drift adds up until it passes
// kMoveEpsilon.
bool move_changed(const SentMove& now, const SentMove& last, bool stale) {
  return stale || std::fabs(now.x - last.x) > kMoveEpsilon || std::fabs(now.y - last.y) > kMoveEpsilon ||
         std::fabs(now.z - last.z) > kMoveEpsilon || std::fabs(yaw_change(last.yaw, now.yaw)) > kMoveEpsilon ||
         std::hypot(now.vx, now.vz) > kMoveStillSpeed || now.sitting != last.sitting || now.ducking != last.ducking ||
         std::hypot(last.vx, last.vz) > kMoveStillSpeed;  // one more message follows a stop
}

// Boarding, leaving and changing skiffs count; on foot the ids are not compared.
bool skiff_changed(const SentMove& now, const SentMove& last) {
  if (now.on_skiff) return now.skiff_id != last.skiff_id || !last.on_skiff;
  return last.on_skiff;
}

void sync_movement(ClientState& s) {
  const f64 now = s.now();
  RelayStateSync& sync = s.relay.sync;
  const SentMove cur = current_move(s.world);
  const bool urgent = move_changed(cur, sync.last_move, s.relay.link.move_stale) || skiff_changed(cur, sync.last_move);
  // Without an earlier send the first move goes out at once.
  if (sync.last_move_sent_at) {
    const f64 elapsed = std::max(now - *sync.last_move_sent_at, 0.0);  // 0 when the clock went back
    // A change that comes too early is put off: last_move and move_stale stay untouched, so the
    // next call finds it again if it still stands.
    if (elapsed < (urgent ? kMoveMinSpacing : kMoveHeartbeat)) return;
  }
  sync.last_move_sent_at = now;
  sync.last_move = cur;
  s.relay.link.move_stale = false;
  client_msg::Move msg;
  msg.x = cur.x;
  msg.y = cur.y;
  msg.z = cur.z;
  msg.yaw = cur.yaw;
  msg.vx = cur.vx;
  msg.vz = cur.vz;
  msg.sitting = cur.sitting;
  msg.ducking = cur.ducking;
  if (cur.on_skiff) msg.skiff_id = cur.skiff_id;
  (void)push_relay_msg(s, std::move(msg));
}

}  // namespace

// The shorter signed turn, from -pi up to but not including pi. From 3.0 to -3.0 the sum is -2.86,
// fmod keeps it, adding a full turn gives 3.42, and the result is about 0.28 instead of -6.
f32 yaw_change(f32 from, f32 to) {
  constexpr f32 kPi = std::numbers::pi_v<f32>;
  f32 d = std::fmod(to - from + kPi, 2.0f * kPi);
  if (d < 0.0f) d += 2.0f * kPi;
  return d - kPi;
}

// Until all four hold, sheet changes wait in sync_needed.
bool relay_sync_live(const ClientState& s) {
  return s.relay_session.has_value() && s.relay.link.connected && s.relay.op.welcomed && s.relay.link.world_synced;
}

client_msg::SyncOasisState build_state_sync(const ClientState& s) {
  const OperatorSheet& sheet = s.sheet;
  SheetInventoryJson inventory = sheet_inventory_json(sheet);
  CursorItemWire cursor = cursor_item_wire(sheet);
  client_msg::SyncOasisState msg;
  msg.level = sheet.level;
  // Clamped before the cast, as a larger unsigned value would turn negative. The fishing skill
  // below is treated alike: 3000000000 goes out as 2147483647.
  msg.xp = static_cast<i64>(std::min<u64>(sheet.xp, static_cast<u64>(INT64_MAX)));
  msg.fishing_skill = static_cast<i32>(std::min<u32>(sheet.fishing_skill, static_cast<u32>(INT32_MAX)));
  msg.equipped_json = std::move(inventory.equipped);
  msg.bags_json = std::move(inventory.bags);
  msg.last_x = s.world->avatar_x;
  msg.pos_y = avatar_height(s.world);
  msg.last_z = s.world->avatar_z;
  msg.yaw = s.world->avatar_yaw;
  msg.skills_json = encode_character_skills(sheet.skills);
  msg.cursor_item = std::move(cursor.item);
  msg.cursor_contents = std::move(cursor.contents);
  msg.scribed_waveforms = scribed_waveform_slugs(sheet);
  return msg;
}

bool push_state_sync(ClientState& s) {
  s.sheet->sync_needed = false;
  // An assignment, not a comparison: it marks the sync as queued and returns true.
  if (push_relay_msg(s, build_state_sync(s))) return s.sheet->sync_queued = true;
  s.sheet->sync_needed = true;  // a closed queue must not lose the change
  return false;
}

// False means either a held sheet or a closed queue; when held, sync_needed keeps its value.
bool push_offer_sync(ClientState& s) { return !sheet_held(s.sheet) && push_state_sync(s); }

void run_relay_state_sync(ClientState& s) {
  if (!relay_sync_live(s)) return;
  sync_arena_flag(s);
  sync_movement(s);
  // Not while an answer is on its way: the relay would lay this sheet over
  // what it carried out. The flag stays; the sheet with the answer goes out
  // then, or a lost answer's welcome lays the relay's copy instead.
  if (s.sheet->sync_needed && !sheet_held(s.sheet)) (void)push_state_sync(s);
}

}  // namespace talvo
