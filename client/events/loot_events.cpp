// Loot, bandages, corpse windows, ground items and resurrection. The relay
// decides; these copy its verdicts into the sheet, the loot window and the
// world. An item the relay hands over is never dropped without a word.
#include <algorithm>
#include <deque>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/events/event_common.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/events/event_handlers.hpp"
#include "client/session/relay_control.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_looting.hpp"
#include "proto/aliases.hpp"

namespace talvo {

namespace {

constexpr std::string_view kBandageKey = "synth_bandages";

void open_corpse_loot(CorpseLootSession& loot, u64 corpse_id, std::string title,
                      const std::vector<std::optional<std::string>>& items, const std::vector<ItemContents>& contents) {
  loot.open = true;
  loot.local_sandbox = false;
  loot.corpse_id = corpse_id;
  loot.title = std::move(title);
  loot.selected = 0;
  loot.slots = build_loot_slots(items, contents);
}

WorldCorpse* find_corpse(VectorWorld& world, u64 corpse_id) {
  for (WorldCorpse& c : world.corpses)
    if (c.corpse_id == corpse_id) return &c;
  return nullptr;
}

// A bag cannot hold a bag: a bag the relay lists inside the container it
// hands over comes out into the packs (as a stack it holds nothing), or a
// line says it is lost.
void place_listed_bags(ClientState& state, std::string_view container_key, const ItemContents& contents) {
  const ItemSlot container = item_from_key(container_key, 1);
  if (!container || !container->is_container()) return;
  const std::size_t n = std::min<std::size_t>(contents.size(), container->capacity);
  for (std::size_t k = 0; k < n; ++k) {
    if (!contents[k]) continue;
    const ItemSlot inner = item_from_key(contents[k]->id_key, 1);
    if (!inner || !inner->is_container()) continue;
    if (!auto_place_item(state.sheet, *inner).placed) note_no_room(state, *inner);
  }
}

}  // namespace

void note_no_room(ClientState& state, const InventoryItem& item) { log_sys_line(state, no_room_text(item)); }

bool give_or_report(ClientState& state, const InventoryItem& item) {
  if (give_item(state.sheet, item) != GiveResult::NoRoom) return true;
  note_no_room(state, item);
  return false;
}

void receive_on_cursor(ClientState& state, InventoryItem item) {
  OperatorSheet& sheet = state.sheet;
  // The sync goes back either way: a sync this client sent before the
  // answer may have told the relay the cursor was empty.
  if (!sheet.cursor) {
    sheet.cursor = std::move(item);
    sheet.sync_needed = true;
    return;
  }
  // A held item is stowed, never overwritten; when it cannot move, the new
  // item goes to the packs instead.
  if (auto_place_item(sheet, *sheet.cursor).placed) {
    sheet.cursor = std::move(item);
    sheet.sync_needed = true;
    return;
  }
  if (auto_place_item(sheet, item).placed) {
    sheet.sync_needed = true;
    return;
  }
  note_no_room(state, item);
}

bool slot_holds(const OperatorSheet& sheet, u64 slot, std::optional<u64> sub, std::string_view key) {
  if (slot >= GENERAL_SLOTS) return false;
  const ItemSlot* held = &sheet.general[slot];
  if (sub) {
    const BagList& bag = sheet.bags[slot];
    if (*sub >= bag.size()) return false;
    held = &bag[*sub];
  }
  return *held && (*held)->id_key == key;
}

std::string slot_changed_text(std::string_view key, u64 slot, std::optional<u64> sub) {
  const ItemSlot item = item_from_key(key, 1);
  const std::string place = sub ? fmt::format("BAG {}:S{}", slot + 1, *sub + 1) : fmt::format("BAG {}", slot + 1);
  return fmt::format("[SYS] // {} no longer holds {}: nothing was taken from it.", place,
                     item ? item->item_name : key);
}

void reset_exchange_state(ClientState& state) {
  reset_corpse_loot(state.world_actions.loot);
  close_trade(state);
}

void land_waiting_catches(ClientState& state) {
  OperatorSheet& sheet = state.sheet;
  if (sheet.requests.catches.empty() || sheet_held(sheet)) return;
  std::vector<InventoryItem> catches = std::exchange(sheet.requests.catches, {});
  SessionRequestSink sink(state);
  WorldActionContext ctx = world_action_context(state, sink, events_world_in_play(state));
  for (InventoryItem& item : catches) land_catch(ctx, std::move(item));
}

void end_pickups_of_gone_items(ClientState& state) {
  const VectorWorld& world = state.world;
  const auto& ground = world.ground_items;
  std::deque<PickupRequest>& asked = state.sheet->requests.pickups;
  for (PickupRequest& r : asked) {
    const u64 id = r.ground_id;
    if (r.gone || std::ranges::any_of(ground, [id](const GroundItem& g) { return g.ground_id == id; })) continue;
    // Kept, and no word yet: the relay may have given it to us, its answer
    // not yet read.
    r.gone = true;
  }
}

void note_unanswered_pickups(ClientState& state) {
  const f64 now = state.now();
  for (PickupRequest& r : state.sheet->requests.pickups) {
    if (r.unanswered_told || !pickup_unanswered(r, now)) continue;
    r.unanswered_told = true;
    const ItemSlot item = item_from_key(r.id_key, 1);
    const std::string_view name = item ? std::string_view(item->item_name) : std::string_view(r.id_key);
    log_sys_line(state, state.japanese
                            ? fmt::format("[SYS] // {} の拾得にリレーは{}秒応答しなかった。他の誰かの手に渡ったかもしれない。",
                                          name, ITEM_REQUEST_WAIT_SECS)
                            : fmt::format("[SYS] // The relay did not answer your pick-up of {} in {}s: it may have "
                                          "gone to someone else.",
                                          name, ITEM_REQUEST_WAIT_SECS));
  }
}

void apply_loot_awarded(ClientState& state, server_msg::LootAwarded msg) {
  OperatorSheet& sheet = state.sheet;
  sheet.coins = std::max<i64>(msg.new_coin_cp, 0);
  if (msg.coin_delta_cp > 0) push_world_sound(state, SoundKind::Coins);
  for (const std::string& key : msg.items) {
    // give_item raises the sync for what it places.
    if (const ItemSlot item = item_from_key(key, 1)) (void)give_or_report(state, *item);
  }
  log_relay_text(state, std::move(msg.message));
}

void apply_bandage_used(ClientState& state, server_msg::BandageUsed msg) {
  // The oldest use is answered, ok or refused.
  std::deque<BandageRequest>& asked = state.sheet->requests.bandages;
  const bool mine = !asked.empty();
  if (mine) asked.pop_front();
  if (msg.ok) {
    OperatorSheet& sheet = state.sheet;
    const CastCost cost = cast_cost(static_cast<u8>(AbilityId::BindWound), sheet.level);
    state.world->ability_cooldowns[cost.cooldown_group] = cost.cooldown_secs;
    // A use no request of ours asked for (the relay sent it twice) takes no
    // bandage; its vitals are the relay's all the same.
    if (mine) {
      if (slot_holds(sheet, msg.bag_slot, msg.sub_slot, kBandageKey)) {
        take_from_slot(sheet, msg.bag_slot, msg.sub_slot.has_value(), msg.sub_slot.value_or(0), 1);
        sheet.sync_needed = true;
      } else {
        log_sys_line(state, slot_changed_text(kBandageKey, msg.bag_slot, msg.sub_slot));
      }
    }
    sheet.hp = msg.hp;
    sheet.max_hp = std::max(msg.max_hp, 1);
  }
  log_relay_text(state, std::move(msg.message));
}

void apply_corpse_opened(ClientState& state, const server_msg::CorpseOpened& msg) {
  CorpseLootSession& loot = state.world_actions.loot;
  if (loot.last_corpse_id == msg.corpse_id) {
    loot.last_corpse_id.reset();
    return;
  }
  open_corpse_loot(loot, msg.corpse_id, msg.corpse_name, msg.items, msg.slot_contents);
}

void apply_corpse_updated(ClientState& state, server_msg::CorpseUpdated msg) {
  CorpseLootSession& loot = state.world_actions.loot;
  OperatorSheet& sheet = state.sheet;
  if (loot.corpse_id == msg.corpse_id) loot.slots = build_loot_slots(msg.items, msg.slot_contents);
  // Only a take from this corpse is answered: another corpse's news leaves
  // its wait, and the listing it carries is the relay's either way.
  end_listing_wait(sheet, ListingRequest::CorpseTake, msg.corpse_id);
  if (msg.new_equipped_json || msg.new_bags_json) {
    const InventoryLoad load =
        load_inventory_json(sheet, msg.new_equipped_json ? &*msg.new_equipped_json : nullptr,
                            msg.new_bags_json ? &*msg.new_bags_json : nullptr, BagsLoad::Replace);
    // Sent back: whatever sync the relay read before this answer, its copy
    // then agrees with what is held.
    sheet.sync_needed = true;
    for (const InventoryItem& item : load.no_room) note_no_room(state, item);
  }
  if (msg.cursor_item) {
    if (ItemSlot item = item_with_contents(*msg.cursor_item, msg.cursor_count.value_or(1), msg.cursor_contents)) {
      receive_on_cursor(state, std::move(*item));
      place_listed_bags(state, *msg.cursor_item, msg.cursor_contents);
    }
  }
  if (msg.looted_count != 0) push_world_sound(state, SoundKind::Coins);
  log_relay_text(state, std::move(msg.message));
}

void apply_ground_item_picked_up(ClientState& state, server_msg::GroundItemPickedUp msg) {
  VectorWorld& world = state.world;
  // The newest pick-up of this ground id is answered: an older one's item
  // left the world, and the relay may have reused its id.
  std::deque<PickupRequest>& asked = state.sheet->requests.pickups;
  const auto it = std::ranges::find_if(asked.rbegin(), asked.rend(),
                                       [&](const PickupRequest& r) { return r.ground_id == msg.ground_id; });
  const bool mine = it != asked.rend();
  if (mine) asked.erase(std::next(it).base());
  std::erase_if(world.ground_items, [&msg](const GroundItem& g) { return g.ground_id == msg.ground_id; });
  if (world.target == WorldTarget{target::GroundItem{msg.ground_id}}) world.target.reset();
  // A pick-up no request of ours asked for (the relay sent it twice) gives
  // nothing: the item came to the cursor with the answer that was asked for.
  if (ItemSlot item = mine ? item_with_contents(msg.id_key, msg.count, msg.contents) : std::nullopt) {
    receive_on_cursor(state, std::move(*item));
    place_listed_bags(state, msg.id_key, msg.contents);
  }
  push_world_sound(state, SoundKind::Coins);
  log_relay_text(state, std::move(msg.message));
}

void apply_corpse_summoned(ClientState& state, server_msg::CorpseSummoned msg) {
  if (WorldCorpse* c = find_corpse(state.world, msg.corpse_id)) {
    c->x = msg.x;
    c->y = msg.y;
    c->z = msg.z;
  }
  state.world->target = target::Corpse{msg.corpse_id};
  log_relay_text(state, std::move(msg.message));
}

void apply_resurrection_offer(ClientState& state, const server_msg::ResurrectionOffer& msg) {
  std::string name(strip_leading_at(trim_white_space(msg.caster_name)));
  log_sys_line(state, fmt::format("{} attempts to resurrect you ({}% EXP recovery).", name, msg.exp_restore_pct));
  state.world_actions.resurrection_offer =
      ResurrectionOffer{std::move(name), msg.corpse_id, msg.exp_restore_pct, msg.corpse_pos.x, msg.corpse_pos.y,
                        msg.corpse_pos.z};
}

void apply_resurrected(ClientState& state, server_msg::Resurrected msg) {
  VectorWorld& world = state.world;
  OperatorSheet& sheet = state.sheet;
  state.world_actions.resurrection_offer.reset();
  if (WorldCorpse* c = find_corpse(world, msg.corpse_id)) c->rezzed = true;
  // Mana is not refilled: the value before the level change, kept within
  // the new maximum.
  const i32 mana_before = sheet.src;
  const bool rose = set_level_and_xp(sheet, static_cast<u32>(std::max(msg.new_level, 0)), msg.new_xp);
  sheet.max_hp = std::max(msg.max_hp, 1);
  sheet.hp = sheet.max_hp;
  set_source(sheet, mana_before, msg.max_mana);
  place_avatar(world, msg.pos.x, msg.pos.y, msg.pos.z, world.avatar_yaw);
  world.target = target::Corpse{msg.corpse_id};
  world.self_heal_flash = HEAL_FLASH_SECS;
  mark_move_stale(state);
  push_world_sound(state, SoundKind::SpellRelease, true);
  if (rose) push_world_sound(state, SoundKind::LevelUp);
  log_relay_text(state, std::move(msg.message));
  if (rose) log_sys_line(state, fmt::format("[COMBAT] // DING! Resurrection has restored you to Level {}!", sheet.level));
}

void apply_corpse_closed(ClientState& state, server_msg::CorpseClosed msg) {
  CorpseLootSession& loot = state.world_actions.loot;
  // A take from this corpse, which the relay no longer offers, is answered
  // by the closing; another corpse's closing answers nothing.
  end_listing_wait(state.sheet, ListingRequest::CorpseTake, msg.corpse_id);
  if (loot.corpse_id == msg.corpse_id) close_corpse_loot(loot);
  if (msg.reason) log_relay_text(state, std::move(*msg.reason));
}

}  // namespace talvo
