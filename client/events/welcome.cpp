// The relay's welcome: binds the client to the session, completes the
// stored identity, registers the tell key, applies the character state
// (only level and experience on a reconnect to the same character whose
// state this sign-in or character choice already applied), places
// the avatar, seeds the log with the relay's recent chat and the ledger
// with its top entries.
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "client/chat/chat_events.hpp"
#include "client/chat/chat_text_cap.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_looting.hpp"
#include "proto/levels.hpp"
#include "proto/regions.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

namespace {

bool is_public_chat(ChatLineTag tag) {
  return tag == ChatLineTag::Ooc || tag == ChatLineTag::Say || tag == ChatLineTag::Shout ||
         tag == ChatLineTag::Arena || tag == ChatLineTag::HmgFeed;
}

// The relay's recent public chat replaces the public lines of the log;
// group lines, notices, tells and system lines stay.
void seed_recent_chat(ChatDeck& deck, const std::vector<ChatWireEvent>& recent) {
  deck.lines.erase_if([](const ChatLine& l) { return is_public_chat(l.kind.tag); });
  const std::size_t limit = std::max<u64>(deck.history_limit, 1);
  for (const ChatWireEvent& e : recent) {
    if (deck.ignored.contains(normalize_alias(e.from_alias))) continue;
    while (deck.lines.size() >= limit) deck.lines.pop_front();
    ChatLine line{format_clock_hms(e.ts_unix_ms), e.text, e.from_alias, ChatLineKind::of(chat_channel_kind(e.channel))};
    cap_chat_line(line);
    deck.lines.push_back(std::move(line));
  }
}

}  // namespace

void apply_welcome(ClientState& state, server_msg::Welcome msg) {
  // 1-5: the session.
  const std::string char_id = msg.char_id ? *msg.char_id : msg.operator_id;
  state.played_base_secs = msg.oasis_state.played_seconds;
  state.played_mark = state.now();
  RelayOperator& op = state.relay.op;
  // A character's state is applied once per sign-in or choice; only a
  // reconnect after that keeps what the client holds.
  const bool same = op.welcomed && state.relay.state_applied && op.last_welcome_char_id &&
                    ascii_ieq(char_id, *op.last_welcome_char_id);
  state.relay.link.connected = true;
  // Every welcome carries the character's state: the world may run online.
  state.relay.link.state_received = true;
  op.welcomed = true;
  op.last_welcome_char_id = char_id;
  op.session_operator_id = char_id;
  op.session_alias = msg.alias;
  // 6-7: the stored identity.
  StoredIdentity& id = state.identity;
  if (!id.operator_id) id.operator_id = msg.operator_id;
  id.zvid = msg.zvid;
  if (!id.alias) id.alias = msg.alias;
  const DeviceKeyHex device = ensure_device_key_at(id, identity_file(state));
  (void)save_identity(state);  // a failed write is not the welcome's concern
  // 8: the tell key.
  {
    const RelayOutlet outlet = relay_outlet(state);
    TellEnv env = make_tell_env(state, outlet);
    register_dm_session_key(state.dm_session, env, device.signing_key_hex, msg.operator_id);
  }
  // 9-12: the character.
  refresh_local_operator(state);
  const i64 total = msg.self_xp != 0 ? static_cast<i64>(std::min<u64>(msg.self_xp, INT64_MAX)) : msg.oasis_state.xp;
  const auto [level, xp] = normalize_level_xp(msg.oasis_state.level, total);
  avatar_of(*state.world).veskar_standing = msg.oasis_state.veskar_empire_faction;
  bool place = true;
  // Requests lost with the last connection may have been carried out: the
  // relay's listing, purse and scribed set stand, whatever this client held.
  const bool listing_owed = std::exchange(state.sheet->requests.listing_owed, false);
  if (same) {
    state.sheet->level = level >= 2 ? static_cast<i32>(level) : 1;
    state.sheet->xp = xp;
    if (listing_owed)
      for (const InventoryItem& item : apply_oasis_items(state.sheet, msg.oasis_state)) note_no_room(state, item);
    if (state.relay.link.avatar_placed) {
      state.relay.link.world_synced = true;
      place = false;
    }
  } else {
    OasisStateSnapshot snapshot = msg.oasis_state;
    snapshot.level = static_cast<i32>(level);
    snapshot.xp = static_cast<i64>(std::min<u64>(xp, INT64_MAX));
    const std::vector<InventoryItem> no_room = apply_oasis_state(state.sheet, snapshot);
    for (const InventoryItem& item : no_room) note_no_room(state, item);
    load_macro_profile(state);
    state.relay.state_applied = true;
  }
  // 13-15: the avatar.
  if (place) {
    state.relay.link.avatar_placed = true;
    const OasisStateSnapshot& s = msg.oasis_state;
    const AvatarPlacement at = set_clamped_position(msg.pos_x, msg.pos_y, msg.pos_z, msg.yaw,
                                                    SavedPosition{s.last_x, s.pos_y, s.last_z, s.yaw});
    place_avatar(state.world, at.x, at.y, at.z, at.yaw);
    state.relay.link.world_synced = true;
  }
  // 16-17: the log and the ledger.
  if (!same) seed_recent_chat(state.chat_deck, msg.recent_chat);
  if (!msg.hmg_top.empty()) ledger_rows_from_wire_entries(state.ledger, msg.hmg_top);
  // 18-20.
  mark_move_stale(state);
  if (std::holds_alternative<PhaseGameRunning>(state.launcher_phase)) {
    SessionRequestSink sink(state);
    WorldActionContext ctx{state.world, state.sheet, state.chat_deck, state.world_actions, thread_random(),
                           *state.clock, &sink, nullptr, {}};
    ctx.relay_connected = state.relay.link.connected;
    set_in_arena(ctx, true);
  }
  if (!same)
    log_sys_line(state, fmt::format("TALVO RELAY ONLINE // {} // {} CONNECTED // E2EE TELL ACTIVE", msg.alias,
                                    msg.online_count));
}

}  // namespace talvo
