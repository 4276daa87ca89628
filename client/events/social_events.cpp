// Other operators and notices: party, who, inspect, system notices, played
// time, pals, quests, pong and the arena ledger's messages.
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"

#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/chat/chat_words.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/world/world_lists.hpp"
#include "proto/aliases.hpp"
#include "proto/civic_clock.hpp"
#include "proto/classes.hpp"
#include "proto/text_helpers.hpp"

namespace talvo {

namespace {

// Stands in for a bio that is empty or only white space, so the inspect window has a line to show.
constexpr std::string_view DEFAULT_INSPECT_BIO = "ORLEM // TALVO Operator.";
// Highest slot number accepted from the relay's own slot field; larger ones are clamped to it.
// Slots that come from the local item data are not clamped.
constexpr u64 LAST_EQUIP_SLOT = 20;

void log_reply(ClientState& state, std::string text) {
  push_log_line(state.chat_deck, ChatLineKind::of(ChatLineTag::Reply), std::nullopt, std::move(text), state.now());
}

// The mobile client label wins over the sector, so a comms_mobile operator in Term01 shows as
// RECON. Levels below 1 show as 01. Example: alias kestrel, level 7, in Term01, no class, away
// gives "  TERM-01 kestrel // LVL 07 AFK".
std::string who_line(const WhoEntry& e) {
  std::string_view zone = "OASIS ";
  if (ascii_ieq(e.client_kind, "comms_mobile")) zone = "RECON ";
  else if (e.sector_id == SectorId::Term01) zone = "TERM-01";
  std::string class_text;
  if (e.class_id) {
    const ClassId c = parse_class_name(*e.class_id);
    // A class name that does not parse adds nothing to the line, and None is never used as an
    // index into the display names.
    if (c != ClassId::None) class_text = fmt::format(" // {}", CLASS_DISPLAY_NAMES[static_cast<std::size_t>(c)]);
  }
  return fmt::format("  {} {} // LVL {:02}{}{}", zone, strip_leading_at(e.alias), std::max(e.level, 1), class_text,
                     e.is_afk ? " AFK" : "");
}

// The fallback covers a missing key and a value of another type alike. An empty string that is
// present is returned as it is.
std::string json_text_or(const JsonValue& obj, const char* key, std::string_view fallback) {
  const auto it = obj.find(key);
  if (it != obj.end() && it->is_string()) return it->get<std::string>();
  return std::string(fallback);
}

// Builds one row per usable entry, in the relay's order, without merging entries that share a
// slot. Malformed JSON yields fewer rows or none, not an error.
std::vector<InspectWornRow> inspect_worn_rows(const JsonValue& equipped) {
  std::vector<InspectWornRow> rows;
  if (!equipped.is_object()) return rows;
  const auto items = equipped.find("items");
  if (items == equipped.end() || !items->is_array()) return rows;
  for (const JsonValue& e : *items) {
    if (!e.is_object()) continue;
    // Local item data comes first: a known id_key with a worn slot gives the whole row, and the
    // entry's own texts are ignored. An unknown key, or an item without a slot, falls through to
    // the entry's own fields.
    if (const auto key = e.find("id_key"); key != e.end() && key->is_string()) {
      const ItemSlot item = item_from_key(key->get<std::string>(), 1);
      if (item && item->slot) {
        rows.push_back({static_cast<u64>(*item->slot), std::string(item->short_code), std::string(item->item_name),
                        std::string(item->stats_lore)});
        continue;
      }
    }
    // Only non-negative integers pass; a missing slot, a fraction or text skips the entry. The
    // sign test matters because -1 read as u64 would be huge and the clamp below would turn it
    // into slot 20.
    const auto slot = e.find("slot");
    if (slot == e.end() || !(slot->is_number_unsigned() || (slot->is_number_integer() && slot->get<i64>() >= 0)))
      continue;
    // A slot of 35 becomes 20, while 7 stays 7.
    rows.push_back({std::min(slot->get<u64>(), LAST_EQUIP_SLOT), json_text_or(e, "short_code", "*EQP"),
                    json_text_or(e, "item_name", "[EQUIPPED_ITEM]"),
                    json_text_or(e, "stats_lore", "VERIFIED OPERATOR GEAR")});
  }
  return rows;
}

}  // namespace

void apply_party_invite_received(ClientState& state, server_msg::PartyInviteReceived msg) {
  if (!usable_relay_alias(msg.inviter_alias)) return;  // a name no command could answer safely
  state.pending_party_invite = std::move(msg.inviter_alias);
}

void apply_party_state_update(ClientState& state, server_msg::PartyStateUpdate msg) {
  // A party of two or more settles the waiting invite. A smaller listing leaves it open to be
  // answered.
  if (msg.members.size() >= 2) state.pending_party_invite.reset();
  lists_of(*state.world).party_members = std::move(msg.members);
}

void apply_who_list(ClientState& state, const server_msg::WhoList& msg) {
  // The friend filter is used once: reading it clears it, so the next listing shows everyone
  // unless the filter is set again.
  const bool friends = std::exchange(state.chat_deck->who_friend_filter, false);
  // Points into msg.operators, which stays alive and unchanged until the function returns.
  std::vector<const WhoEntry*> listed;
  for (const WhoEntry& e : msg.operators)
    if (!friends || state.chat_deck->watchlist.contains(normalize_alias(e.alias))) listed.push_back(&e);
  if (friends)
    log_reply(state, fmt::format("FRIENDS IN TALVO VIEWPORT ({} ONLINE / {} WATCHED):", listed.size(),
                                 state.chat_deck->watchlist.size()));
  else
    log_reply(state, fmt::format("OPERATORS IN TALVO VIEWPORT ({} PUBLIC):", listed.size()));
  for (const WhoEntry* e : listed) log_reply(state, who_line(*e));
  if (listed.empty())
    log_reply(state, friends ? "  (No watched /friend operators currently visible \u2014 use /friend <name> to add)"
                             : "  (No public operators listed \u2014 anonymous/ghost operators omitted)");
}

void apply_inspect_result(ClientState& state, server_msg::InspectResult msg) {
  InspectView view;
  view.alias = msg.alias;
  view.level_text = fmt::format("OPERATOR // LVL {:02}", std::max(msg.level, 1));
  view.bio = trim_white_space(msg.bio).empty() ? std::string(DEFAULT_INSPECT_BIO) : std::move(msg.bio);
  view.worn = inspect_worn_rows(msg.equipped_json);
  // Composed before the alias is moved out of msg below; afterwards msg.alias no longer holds the
  // name.
  const std::string line = state.japanese ? fmt::format("{} の装備と公開経歴を調査しました。", msg.alias)
                                          : fmt::format("You inspect {}.", msg.alias);
  state.inspect_target_alias = std::move(msg.alias);
  state.inspect_view = std::move(view);
  state.inspect_window_open = true;
  log_reply(state, line);
}

void apply_system_notice(ClientState& state, server_msg::SystemNotice msg) { log_sys_line(state, std::move(msg.text)); }

void apply_played_stats(ClientState& state, const server_msg::PlayedStats& msg) {
  state.played_base_secs = msg.played_seconds;
  // Base and mark are set as a pair, as apply_welcome does: the mark is the client time at which
  // the base was received.
  state.played_mark = state.now();
  log_sys_line(state, operator_log_text(msg.alias, msg.played_seconds));
}

void apply_pal_state_sync(ClientState& state, server_msg::PalStateSync msg) {
  // Pal rows and requests become /pal and /tell names: unusable aliases stay out.
  std::erase_if(msg.pals, [](const PalEntryWire& p) { return !usable_relay_alias(p.alias); });
  std::erase_if(msg.pending, [](const PalPendingWire& p) { return !usable_relay_alias(p.alias); });
  std::vector<std::string> incoming;
  std::vector<std::string> outgoing;
  // Splits the requests by direction, keeping the relay's order within each list.
  for (PalPendingWire& p : msg.pending) (p.incoming ? incoming : outgoing).push_back(std::move(p.alias));
  std::set<std::string> aliases;
  for (const PalEntryWire& p : msg.pals) aliases.insert(normalize_alias(p.alias));
  state.chat_deck->pals = std::move(aliases);
  // The first incoming request becomes the pending one, and an empty list clears it. This and the
  // alias set above must be done before replace_pal_state, which is handed the lists by move.
  state.chat_deck->pending_pal_request =
      incoming.empty() ? std::nullopt : std::optional<std::string>(normalize_alias(incoming.front()));
  replace_pal_state(state.pals, std::move(msg.pals), std::move(incoming), std::move(outgoing));
}

void apply_pal_event_notice(ClientState& state, server_msg::PalEventNotice msg) {
  // The setting silences only the sound; the notice text is logged either way.
  if (msg.pulse_online_alias && state.settings.pal_link_pulse_enabled) push_world_sound(state, SoundKind::PalPulse);
  log_relay_text(state, std::move(msg.text));
}

void apply_quest_completed(ClientState& state, const server_msg::QuestCompleted&) {
  push_world_sound(state, SoundKind::RewardSecond);
}

void apply_pong(ClientState& state, const server_msg::Pong& msg) {
  // The keepalive's own pong (seq 0) only measures the round trip; the
  // session turns it into a round-trip event and never hands it here.
  if (msg.seq == 0) return;
  record_pong(state.chat_deck, msg.seq, msg.client_ts_us, unix_time_micros(state), state.now());
}

void apply_hmg_announcement(ClientState& state, server_msg::HmgAnnouncement msg) {
  ledger_rows_from_wire_entries(state.ledger, msg.entries);
  // Logged under HmgFeed, which the welcome counts as public chat: a welcome that reseeds the log
  // removes these lines.
  push_log_line(state.chat_deck, ChatLineKind::of(ChatLineTag::HmgFeed), std::nullopt, std::move(msg.headline),
                state.now());
}

void apply_hmg_top10_update(ClientState& state, server_msg::HmgTop10Update msg) {
  apply_ledger_top10(state.ledger, std::move(msg.entries));
}

void apply_hmg_boards_update(ClientState& state, const server_msg::HmgBoardsUpdate& msg) {
  build_ledger_rows(state.ledger, msg.boards);
}

}  // namespace talvo
