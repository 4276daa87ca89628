/*
 * Moves items and coins between corpses, the ground and the operator's sheet, and opens trader
 * windows. Interaction falls through from traders to loot_command, which picks a corpse and hands
 * it to loot_corpse. From there a relay corpse becomes a queued request, while a sandbox corpse is
 * opened on the spot and emptied slot by slot through take_local_corpse_slot. The corpse record,
 * the sheet and the loot session must stay in step, so each local take updates the corpse and then
 * rebuilds or closes the window. Refusals come before the item changes hands, so it stays where it
 * was.
 */
#include "client/world/world_looting.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "client/chat/chat_deck.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_lists.hpp"
#include "core/item_moves.hpp"
#include "proto/item_catalog.hpp"
#include "proto/terrain.hpp"

namespace talvo {

namespace {

// The pointer goes into the corpses vector, so it must not be kept across anything that adds or
// removes corpses. Null when no corpse has the id.
WorldCorpse* find_corpse(VectorWorld& world, u64 corpse_id) {
  for (WorldCorpse& c : lists_of(world).corpses) {
    if (c.corpse_id == corpse_id) return &c;
  }
  return nullptr;
}

void open_local_loot(WorldActionContext& ctx, WorldCorpse& corpse) {
  // The window reads the corpse's slots; coins move at once.
  const i64 coins = corpse.coins;
  // Zeroed as the amount is paid out, so opening the same corpse again pays nothing. That is also
  // why has_loot below looks at items alone.
  corpse.coins = 0;
  corpse.has_loot = std::any_of(corpse.items.begin(), corpse.items.end(), [](const auto& k) { return k.has_value(); });
  // A timer already set is left alone, so reopening an empty corpse does not start its countdown
  // afresh.
  if (!corpse.has_loot && !corpse.empty_timer) {
    corpse.empty_timer = corpse.is_player_corpse ? PLAYER_CORPSE_EMPTY_SECS : CREATURE_CORPSE_EMPTY_SECS;
  }
  if (coins > 0) {
    ctx.sheet.coins = add_coins_saturating(ctx.sheet.coins, coins);
    push_cue(ctx, SoundKind::Coins);
    post_system_line(ctx, fmt::format("You receive {} from the corpse.", format_coin_amount(coins)));
  }
  CorpseLootSession& loot = ctx.state.loot;
  loot.open = true;
  loot.corpse_id = corpse.corpse_id;
  loot.title = corpse.name;
  loot.local_sandbox = true;
  loot.text.reset();
  loot.selected = 0;
  loot.slots = build_loot_slots(corpse.items, corpse.slot_contents);
  ctx.state.modal_focus = true;
}

}  // namespace

std::vector<ItemSlot> build_loot_slots(const std::vector<std::optional<std::string>>& items,
                                       const std::vector<ItemContents>& slot_contents) {
  // Two columns: the count is rounded up to an even number.
  const std::size_t n = std::max(items.size(), LOOT_WINDOW_MIN_SLOTS);
  // If the larger count is 9, n % 2 adds one and the window gets 10 slots; 8 stays 8. Slots
  // without an item stay empty.
  std::vector<ItemSlot> slots(n + n % 2);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i]) continue;
    static const ItemContents none;
    // Index i is kept, gaps included, because taking from a creature corpse indexes corpse.items
    // by slot. slot_contents may be shorter than items; a slot past its end counts as holding
    // nothing inside.
    slots[i] = item_with_contents(*items[i], 1, i < slot_contents.size() ? slot_contents[i] : none);
  }
  return slots;
}

// Existence and reach are checked before the route is chosen, so they hold for relay and sandbox
// corpses alike. An open trade blocks only the relay route.
void loot_corpse(WorldActionContext& ctx, u64 corpse_id, bool sandbox) {
  ctx.state.loot.last_corpse_id.reset();
  const WorldCorpse* corpse = find_corpse(ctx.world, corpse_id);
  if (corpse == nullptr) {
    post_system_line(ctx, "That corpse has already decayed.");
    return;
  }
  if (plane_distance_from_avatar(ctx.world, corpse->x, corpse->z) > CORPSE_LOOT_REACH) {
    post_system_line(ctx, "You are too far away to loot that corpse.");
    return;
  }
  if (ctx.online() && !sandbox) {
    if (ctx.sheet.trade_open) {
      post_system_line(ctx, "Finish or cancel your active player trade before looting a corpse.");
      return;
    }
    queue_request(ctx, client_msg::OpenCorpse{corpse_id});
    return;
  }
  // Searches again rather than reusing the pointer: find_corpse returns the first record with the
  // id, whoever made it, and only a sandbox-made one may be opened locally.
  for (WorldCorpse& c : lists_of(ctx.world).corpses) {
    if (c.corpse_id == corpse_id && c.sandbox_made) {
      open_local_loot(ctx, c);
      return;
    }
  }
}

void loot_command(WorldActionContext& ctx) {
  VectorWorld& world = ctx.world;
  WorldLists& lists = lists_of(world);
  const WorldCorpse* chosen = nullptr;
  // A targeted corpse is used or nothing is: if it has gone, the nearest one is not tried instead.
  // One that is too far away is still chosen here and refused by loot_corpse.
  if (lists.target && std::holds_alternative<target::Corpse>(*lists.target)) {
    chosen = find_corpse(world, std::get<target::Corpse>(*lists.target).corpse_id);
  } else {
    // Starts at infinity so the first corpse in reach is accepted; the strict comparison keeps the
    // earlier of two at equal distance.
    f32 best = std::numeric_limits<f32>::infinity();
    for (const WorldCorpse& c : lists.corpses) {
      const f32 d = plane_distance_from_avatar(world, c.x, c.z);
      if (d <= CORPSE_LOOT_REACH && d < best) {
        best = d;
        chosen = &c;
      }
    }
  }
  if (chosen == nullptr) {
    post_system_line(ctx, "Select or stand within 4.5m of a corpse to /loot.");
    return;
  }
  const u64 id = chosen->corpse_id;
  const bool sandbox = chosen->sandbox_made;
  // Selects the corpse and stops auto-attack before the attempt, so both hold even if loot_corpse
  // then refuses.
  lists.target = target::Corpse{id};
  avatar_of(world).auto_attack = false;
  loot_corpse(ctx, id, sandbox);
}

void drop_cursor_item_to_ground(WorldActionContext& ctx) {
  OperatorSheet& sheet = ctx.sheet;
  if (!sheet.cursor) return;
  if (sheet.cursor->no_drop) {
    post_system_line(ctx, "NO DROP items cannot be dropped onto the ground.");
    return;
  }
  if (ctx.reconnecting()) {
    post_system_line(ctx, std::string(RECONNECTING_REFUSAL_TEXT));
    return;
  }
  // The relay's copy is not this sheet while an answer is out: the item
  // may not be on its cursor, and a listing on its way would bring it back.
  if (hold_refuses(sheet)) {
    post_system_line(ctx, std::string(ITEMS_AWAIT_RELAY_TEXT));
    return;
  }
  // A reference into the cursor, dead once the cursor is reset. Text and fields taken from the
  // item must be read before that.
  const InventoryItem& item = *sheet.cursor;
  // A stored count of 0 is dropped as 1.
  const u32 count = std::max<u32>(item.count, 1);
  ItemContents contents = container_contents_wire(item);
  if (ctx.online()) {
    // The item leaves the cursor only once the relay's queue has the request.
    if (!queue_request(ctx, client_msg::DropCursorItem{std::string(item.id_key), count, std::move(contents)})) {
      post_system_line(ctx, fmt::format("{} could not be dropped: the relay is not taking requests.", item.item_name));
      return;
    }
    sheet.cursor.reset();
    sheet.sync_needed = true;
    return;
  }
  const AvatarState& avatar = avatar_of(ctx.world);
  WorldLists& lists = lists_of(ctx.world);
  GroundItem ground;
  ground.id_key = std::string(item.id_key);
  ground.contents = std::move(contents);
  ground.ground_id = lists.next_sandbox_ground_id;
  // Stops at the largest u64 instead of wrapping to 0, where it would begin repeating the earliest
  // ids.
  if (lists.next_sandbox_ground_id != std::numeric_limits<u64>::max()) ++lists.next_sandbox_ground_id;
  ground.count = count;
  ground.x = avatar.avatar_x;
  ground.z = avatar.avatar_z;
  ground.y = ground_height(avatar.avatar_x, avatar.avatar_z);
  ground.yaw = avatar.avatar_yaw;
  // pick_up_ground_item takes an item locally only if this is set.
  ground.sandbox_made = true;
  // Built before the reset below, since it reads the name through the reference into the cursor.
  const std::string line = fmt::format("You drop {} on the ground.", item.item_name);
  lists.ground_items.push_back(std::move(ground));
  sheet.cursor.reset();
  sheet.sync_needed = true;
  post_system_line(ctx, line);
}

void pick_up_ground_item(WorldActionContext& ctx, u64 ground_id, bool sandbox) {
  VectorWorld& world = ctx.world;
  WorldLists& lists = lists_of(world);
  // The item lands on the cursor, so the cursor must be empty; picking up over a held item would
  // overwrite it.
  if (ctx.sheet.cursor) {
    post_system_line(ctx, std::string(CURSOR_HOLDING_TEXT));
    return;
  }
  // This first lookup accepts any record with the id, so a missing or distant item is refused the
  // same way on both routes.
  auto listed = std::find_if(lists.ground_items.begin(), lists.ground_items.end(),
                             [&](const GroundItem& g) { return g.ground_id == ground_id; });
  if (listed == lists.ground_items.end()) {
    post_system_line(ctx, "That ground item is no longer there.");
    return;
  }
  if (plane_distance_from_avatar(world, listed->x, listed->z) > GROUND_ITEM_REACH) {
    post_system_line(ctx, "Move closer to pick up that item from the ground.");
    return;
  }
  if (ctx.online() && !sandbox) {
    // A pick-up already out fills the cursor when answered, and a ground
    // item is given once: a second request would wait for an answer that
    // never comes.
    if (awaits_listing(ctx.sheet) || pickup_out(ctx.sheet)) {
      post_system_line(ctx, std::string(ITEMS_AWAIT_RELAY_TEXT));
      return;
    }
    // Its answer puts the item on the cursor: a listing request waits for it.
    if (queue_request(ctx, client_msg::PickupGroundItem{ground_id}))
      ctx.sheet.requests.pickups.push_back(PickupRequest{ground_id, ctx.clock.monotonic_seconds(), listed->id_key});
    // Nothing is taken locally on the relay route: the ground item stays listed and the cursor
    // empty.
    return;
  }
  // Now only a sandbox-made record will do. It may be a different entry from the one found above
  // if two share an id, so the reach is measured again.
  auto own = std::find_if(lists.ground_items.begin(), lists.ground_items.end(),
                          [&](const GroundItem& g) { return g.ground_id == ground_id && g.sandbox_made; });
  if (own == lists.ground_items.end()) {
    post_system_line(ctx, "That ground item is no longer there.");
    return;
  }
  if (plane_distance_from_avatar(world, own->x, own->z) > GROUND_ITEM_REACH) {
    post_system_line(ctx, "Move closer to pick that item up from the ground.");
    return;
  }
  ItemSlot item = item_with_contents(own->id_key, own->count, own->contents);
  if (!item) {
    // Leave what the catalog cannot describe where it lies rather than destroy it.
    post_system_line(ctx, fmt::format("{} cannot be picked up: this client does not know that item.", own->id_key));
    return;
  }
  // Clears a target that points at this item before the item leaves the list, so the target does
  // not outlive it.
  if (lists.target && *lists.target == WorldTarget{target::GroundItem{ground_id}}) lists.target.reset();
  lists.ground_items.erase(own);
  // Reads the name before the item is moved to the cursor. The erase above has already invalidated
  // own, so nothing after it may use that iterator.
  const std::string line = fmt::format("You pick up {} from the ground.", item->item_name);
  ctx.sheet.cursor = std::move(item);
  ctx.sheet.sync_needed = true;
  push_cue(ctx, SoundKind::Coins);
  post_system_line(ctx, line);
}

void open_trader_window(WorldActionContext& ctx, Trader trader) {
  const TraderPlace& place = trader == Trader::KraaVek ? KRAA_VEK_PLACE : KAEL_ZIR_PLACE;
  ctx.sheet.merchant_open = true;
  ctx.state.merchant.trader = trader;
  // Each visit starts from the greeting, never from an earlier visit's answer.
  ctx.state.merchant.status = std::string(place.greeting);
}

// Clears the status text only; merchant_open lives on the sheet and is not touched here.
void end_merchant_session(MerchantWindow& merchant) { merchant.status.reset(); }

void interact_with_target(WorldActionContext& ctx) {
  VectorWorld& world = ctx.world;
  WorldLists& lists = lists_of(world);
  // Returns false without opening anything when the trader is out of reach, which lets the caller
  // go on to looting.
  auto visit_trader = [&](Trader trader) {
    const TraderPlace& place = trader == Trader::KraaVek ? KRAA_VEK_PLACE : KAEL_ZIR_PLACE;
    if (plane_distance_from_avatar(world, place.x, place.z) > TRADER_REACH) return false;
    open_trader_window(ctx, trader);
    if (ctx.online()) queue_request(ctx, client_msg::RequestMerchantStock{});
    return true;
  };
  if (lists.target) {
    if (std::holds_alternative<target::KraaVek>(*lists.target) && visit_trader(Trader::KraaVek)) return;
    if (std::holds_alternative<target::KaelZir>(*lists.target) && visit_trader(Trader::KaelZir)) return;
  }
  // Also reached with a trader targeted but too far away. That target is not a corpse, so the
  // nearest corpse in reach is looted and becomes the target.
  loot_command(ctx);
}

// Leaves text, hovered_slot and last_corpse_id as they are; reset_corpse_loot deals with those.
// The slots go back to the minimum number of empty ones, not to an empty list.
void close_corpse_loot(CorpseLootSession& loot) {
  loot.open = false;
  loot.corpse_id.reset();
  loot.title.clear();
  loot.slots.assign(LOOT_WINDOW_MIN_SLOTS, std::nullopt);
  loot.pending_slot.reset();
}

void reset_corpse_loot(CorpseLootSession& loot) {
  // Must come before the close, which clears corpse_id. loot_corpse forgets this id again at its
  // next call.
  loot.last_corpse_id = loot.corpse_id;
  close_corpse_loot(loot);
  loot.text.reset();
  loot.hovered_slot.reset();
}

void reset_exchange_state(WorldActionContext& ctx) {
  reset_corpse_loot(ctx.state.loot);
  // The hook may be unset, in which case it is skipped.
  if (ctx.hooks.reset_trade_window) ctx.hooks.reset_trade_window();
  ctx.sheet.trade_picks.clear();
  ctx.sheet.pending_trade_offer.reset();
}

namespace {

// The operator's own corpse: the stored inventory gives up one numbered
// entry to the operator's.
void take_from_player_corpse(WorldActionContext& ctx, WorldCorpse& corpse, std::size_t slot, bool auto_slot) {
  OperatorSheet& sheet = ctx.sheet;
  // source and dest are working copies of the corpse and the sheet. A refused move returns before
  // either is written back, so both stay as they were.
  InventoryJson source;
  source.worn = corpse.worn_json;
  source.general = corpse.bags_json;
  source.cursor = corpse.held_item;
  source.cursor_contents = corpse.held_contents;
  SheetInventoryJson own = sheet_inventory_json(sheet);
  CursorItemWire cursor = cursor_item_wire(sheet);
  InventoryJson dest;
  dest.worn = std::move(own.equipped);
  dest.general = std::move(own.bags);
  dest.cursor = std::move(cursor.item);
  dest.cursor_contents = std::move(cursor.contents);
  const MoveOutcome out = loot_corpse_slot(slot, auto_slot ? Destination::Inventory : Destination::Cursor,
                                           sheet.class_id, source, dest);
  if (!out.moved()) {
    post_system_line(ctx, out.text);
    return;
  }
  // The cursor, then worn and bags settled together: what cannot be worn is
  // stowed into the new slots, not into the old ones they replace.
  sheet.cursor = dest.cursor ? item_from_owned_key(*dest.cursor, dest.cursor_contents) : std::nullopt;
  const InventoryLoad load = load_inventory_json(sheet, &dest.worn, &dest.general, BagsLoad::Replace);
  for (const InventoryItem& item : load.no_room)
    post_system_line(ctx, no_room_text(item));
  sheet.sync_needed = true;
  // Taken from source before its fields are moved into the corpse below; afterwards source is
  // spent.
  CorpseSlotLists lists = corpse_slot_lists(source);
  corpse.worn_json = std::move(source.worn);
  corpse.bags_json = std::move(source.general);
  corpse.held_item = std::move(source.cursor);
  corpse.held_contents = std::move(source.cursor_contents);
  corpse.items = std::move(lists.keys);
  corpse.slot_contents = std::move(lists.contents);
  InventoryJson left;
  left.worn = corpse.worn_json;
  left.general = corpse.bags_json;
  left.cursor = corpse.held_item;
  corpse.has_loot = has_any_items(left) || corpse.coins >= 1;
  // Set even if a timer was already running, unlike on a creature corpse, where an existing timer
  // is kept.
  if (!corpse.has_loot) corpse.empty_timer = PLAYER_CORPSE_LOOTED_SECS;
  push_cue(ctx, SoundKind::Coins);
  post_system_line(ctx, out.text);
  if (corpse.has_loot) {
    if (ctx.state.loot.corpse_id == corpse.corpse_id) ctx.state.loot.slots = build_loot_slots(corpse.items, corpse.slot_contents);
  } else {
    close_corpse_loot(ctx.state.loot);
  }
}

void take_from_creature_corpse(WorldActionContext& ctx, WorldCorpse& corpse, std::size_t slot, bool auto_slot) {
  // A slot out of range or already emptied, as after a repeated click, is ignored without a
  // message.
  if (slot >= corpse.items.size() || !corpse.items[slot]) return;
  static const ItemContents none;
  ItemSlot item = item_with_contents(*corpse.items[slot], 1,
                                     slot < corpse.slot_contents.size() ? corpse.slot_contents[slot] : none);
  if (!item) return;
  // Copied out because the item is moved away below, while the pick-up line and the party line
  // still need its name.
  const std::string name(item->item_name);
  std::string line;
  if (auto_slot) {
    LootReceipt receipt = receive_looted_item(ctx.sheet, std::move(*item));
    // With no place for the item, the reason is posted and the corpse keeps it, since its slot is
    // cleared only further down.
    if (receipt.unplaced) {
      post_system_line(ctx, receipt.text);
      return;
    }
    line = std::move(receipt.text);
  } else {
    if (ctx.sheet.cursor) {
      post_system_line(ctx, std::string(CURSOR_HOLDING_TEXT));
      return;
    }
    ctx.sheet.cursor = std::move(item);
    ctx.sheet.sync_needed = true;
    line = fmt::format("You pick up {} from the corpse.", name);
  }
  // The entry is blanked, not erased, so the other items keep their slot numbers.
  corpse.items[slot].reset();
  if (slot < corpse.slot_contents.size()) corpse.slot_contents[slot].clear();
  const bool empty = std::none_of(corpse.items.begin(), corpse.items.end(), [](const auto& k) { return k.has_value(); });
  // Coins alone keep a corpse lootable. Taking the last item with 0 coins left clears has_loot,
  // starts the timer and closes the window; with 5 coins left none of that happens.
  corpse.has_loot = !empty || corpse.coins > 0;
  const bool finished = empty && corpse.coins == 0;
  if (finished && !corpse.empty_timer) corpse.empty_timer = CREATURE_CORPSE_EMPTY_SECS;
  push_cue(ctx, SoundKind::Coins);
  post_system_line(ctx, std::move(line));
  if (lists_of(ctx.world).party_members.size() >= 2)
    push_log_line(ctx.deck, ChatLineKind::of(ChatLineTag::Group), std::nullopt,
                  fmt::format("// {} has looted [{}] from {}.", ctx.operator_identity, name, corpse.name),
                  ctx.clock.monotonic_seconds());
  if (finished) close_corpse_loot(ctx.state.loot);
  else if (ctx.state.loot.corpse_id == corpse.corpse_id)
    ctx.state.loot.slots = build_loot_slots(corpse.items, corpse.slot_contents);
}

}  // namespace

void take_local_corpse_slot(WorldActionContext& ctx, u64 corpse_id, std::size_t slot, bool auto_slot) {
  for (WorldCorpse& c : lists_of(ctx.world).corpses) {
    // Skips relay corpses, so one that shares the id does not hide the sandbox corpse. With no
    // match the call does nothing.
    if (c.corpse_id != corpse_id || !c.sandbox_made) continue;
    if (c.is_player_corpse) take_from_player_corpse(ctx, c, slot, auto_slot);
    else take_from_creature_corpse(ctx, c, slot, auto_slot);
    return;
  }
}

void set_in_arena(WorldActionContext& ctx, bool in_arena) {
  avatar_of(ctx.world).in_arena = in_arena;
  // Only a change is passed on: repeated calls with the same value update the avatar's flag and
  // queue nothing.
  if (in_arena == ctx.state.arena_state_sent) return;
  ctx.state.arena_state_sent = in_arena;
  if (ctx.relay_connected) queue_request(ctx, client_msg::SetArenaState{in_arena});
}

}  // namespace talvo
