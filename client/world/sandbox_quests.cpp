/*
 * Settles both exchanges by changing the operator's sheet and the avatar's state directly, and
 * returns the lines to show. A tribute checks its tokens, and for the crimson kind places the
 * gear, before anything is spent; experience, coins and standing follow. The cuirass is crafted on
 * copies of the bags and cursor, which replace the sheet's own once the craft succeeds. An
 * accepted exchange of either sort queues the same pair of sound cues.
 */
#include "client/world/sandbox_quests.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_event.hpp"
#include "client/world/world_lists.hpp"
#include "core/crafting.hpp"
#include "proto/dialogue.hpp"
#include "proto/item_catalog.hpp"
#include "proto/levels.hpp"

namespace talvo {

namespace {

constexpr std::string_view STANDING_BETTER = "Your faction standing with VeskarEmpire got better.";
constexpr std::string_view STANDING_MAXED = "Your faction standing with VeskarEmpire could not possibly get any better.";
constexpr std::string_view CUIRASS_NO_ROOM =
    "Clear at least one slot in your packs or cursor before I shape your Prismatic Carapace Cuirass.";

std::string tribute_name(std::string_view alias) {
  const std::string_view name = clean_alias_view(alias);
  return name.empty() ? std::string("operator") : std::string(name);
}

// Stops at the largest i64 instead of overflowing. The amount must not be negative, or the
// subtraction in the test would itself overflow.
i64 add_coins(i64 purse, i64 amount) {
  return purse > std::numeric_limits<i64>::max() - amount ? std::numeric_limits<i64>::max() : purse + amount;
}

void push_reward_cues(VectorWorld& world) {
  lists_of(world).frame_effects.push_back(sound_cue(SoundKind::Coins));
  lists_of(world).frame_effects.push_back(sound_cue(SoundKind::RewardSecond));
}

std::vector<std::string> owned_item_keys(const OperatorSheet& sheet) {
  std::vector<std::string> keys;
  for (const InventoryItem& item : sheet.worn) keys.emplace_back(item.id_key);
  for (const ItemSlot& slot : sheet.general) {
    if (slot) keys.emplace_back(slot->id_key);
  }
  for (const BagList& bag : sheet.bags) {
    for (const ItemSlot& slot : bag) {
      if (slot) keys.emplace_back(slot->id_key);
    }
  }
  return keys;
}

// Draws a starter item the operator lacks and places it; the key when it
// found room.
std::optional<std::string_view> give_starter_gear(OperatorSheet& sheet, Random& random) {
  const std::vector<std::string> owned = owned_item_keys(sheet);
  const std::string_view key = pick_starter_item(owned, random);
  ItemSlot item = item_from_key(key, 1);
  if (!item) return std::nullopt;
  // Has to be read before item is moved away in the next step.
  const std::string_view stored = item->id_key;  // the catalog's own text
  if (!auto_place_item(sheet, std::move(*item)).placed) return std::nullopt;
  return stored;
}

// Both callers pass a delta of zero or more, and zero comes up just when standing was already at
// 150, so the second line covers that case alone.
std::string_view standing_line(i32 delta) { return delta > 0 ? STANDING_BETTER : STANDING_MAXED; }

// The level is raised to at least 1 before the unsigned cast, which would turn a negative one into
// a huge level. The gain is taken from the two totals before set_level_and_xp overwrites the
// sheet.
bool award_xp(OperatorSheet& sheet, u16 kind, u64 count, u64& gained) {
  const XpAward award = grant_xp_awards(static_cast<u32>(std::max(sheet.level, 1)), sheet.xp, kind, count);
  gained = award.new_total >= sheet.xp ? award.new_total - sheet.xp : 0;
  return set_level_and_xp(sheet, award.new_level, static_cast<i64>(award.new_total));
}

TributeOutcome refusal(std::string npc_line, std::string system_line = {}) {
  TributeOutcome out;
  out.npc_line = std::move(npc_line);
  out.system_line = std::move(system_line);
  return out;
}

TributeOutcome crimson_tribute(VectorWorld& world, const std::string& name, OperatorSheet& sheet, Random& random) {
  AvatarState& avatar = avatar_of(world);
  if (avatar.crimson_tokens < CRIMSON_TRIBUTE_TOKENS) return refusal(crimson_refusal_line(name));
  const std::string full = imperial_claim_full_text(name);
  if (free_item_spaces(sheet) == 0) return refusal(full, full);
  // Placed before the tokens are taken, so a failed placement can still refuse with tokens, coins
  // and standing untouched.
  const std::optional<std::string_view> gear = give_starter_gear(sheet, random);
  if (!gear) return refusal(full, full);

  TributeOutcome out;
  avatar.crimson_tokens -= CRIMSON_TRIBUTE_TOKENS;
  out.levelled_up = award_xp(sheet, XP_AWARD_LARGE, CRIMSON_TRIBUTE_TOKENS, out.xp_gained);
  sheet.coins = add_coins(sheet.coins, CRIMSON_TRIBUTE_COINS);
  push_reward_cues(world);
  // Standing below 0 counts as 0, and the result lands between 50 and 150. From 20 it goes to 70
  // (delta 50), from 120 to 150 (delta 30), and at 150 it stays, with delta 0.
  const i32 s = std::max(avatar.veskar_standing, 0);
  const i32 next = std::min(s, 100) + 50;
  avatar.veskar_standing = next;
  out.standing_delta = next - std::min(s, VESKAR_STANDING_MAX);

  const std::string_view item_name = find_item_def(*gear)->item_name;
  out.npc_line = crimson_tribute_line(name, item_name);
  out.system_line = fmt::format("{} You gain experience!! (+{}, {})", standing_line(out.standing_delta),
                                format_coin_amount(CRIMSON_TRIBUTE_COINS), item_name);
  out.accepted = true;
  out.tokens_spent = CRIMSON_TRIBUTE_TOKENS;
  out.coins = CRIMSON_TRIBUTE_COINS;
  out.reward_item = gear;
  return out;
}

TributeOutcome ashen_tribute(VectorWorld& world, const std::string& name, OperatorSheet& sheet, Random& random) {
  AvatarState& avatar = avatar_of(world);
  if (avatar.ashen_tokens == 0) return refusal(empty_tribute_line(name));
  // Kept for the gear test below, because ashen_tokens is lowered first. With 23 held, 20 are
  // spent and 3 stay.
  const u32 held = avatar.ashen_tokens;
  const u32 n = std::min(held, ASHEN_TRIBUTE_MAX_TOKENS);
  TributeOutcome out;
  avatar.ashen_tokens -= n;
  out.levelled_up = award_xp(sheet, 1, n, out.xp_gained);
  const i64 coins = ASHEN_TRIBUTE_COINS_EACH * n;
  sheet.coins = add_coins(sheet.coins, coins);
  push_reward_cues(world);
  // Gear is a bonus here: it needs 5 tokens held and a free space, and going without it does not
  // refuse the tribute.
  std::optional<std::string_view> gear;
  if (held >= CRIMSON_TRIBUTE_TOKENS && free_item_spaces(sheet) > 0) gear = give_starter_gear(sheet, random);

  // Standing rises by 15 a token, up to 150. Three tokens at 120 would give 165, cut to 150, so
  // the delta is 30.
  const i32 s = std::clamp(avatar.veskar_standing, 0, VESKAR_STANDING_MAX);
  const i32 next = std::min(static_cast<i32>(ASHEN_TRIBUTE_COINS_EACH * n) + s, VESKAR_STANDING_MAX);
  avatar.veskar_standing = next;
  out.standing_delta = next - s;

  out.npc_line = ashen_tribute_line(name);
  if (gear) {
    out.system_line = fmt::format("{} You gain experience!! (+{}, {})", standing_line(out.standing_delta),
                                  format_coin_amount(coins), find_item_def(*gear)->item_name);
  } else {
    out.system_line =
        fmt::format("{} You gain experience!! (+{})", standing_line(out.standing_delta), format_coin_amount(coins));
  }
  out.accepted = true;
  out.tokens_spent = n;
  out.coins = static_cast<u64>(coins);
  out.reward_item = gear;
  return out;
}

}  // namespace

TributeOutcome veskar_faction_turn_in(VectorWorld& world, bool crimson, std::string_view alias, OperatorSheet& sheet,
                                      Random& random) {
  const std::string name = tribute_name(alias);
  return crimson ? crimson_tribute(world, name, sheet, random) : ashen_tribute(world, name, sheet, random);
}

// Comparing the level less 12 with a third of the level, rounded down, picks the ceiling t: 118 up
// to level 15, 59 at 16, 30 at 17 and 18. From 19 on the result is a flat 90. Otherwise the
// smaller of t and the share is tripled, with 90 as the floor: a share of 50 at level 10 gives
// 150, while 17 and 18 come to 90 whatever the share.
u64 cuirass_quest_xp(i32 level) {
  const i32 l = std::max(level, 1);
  if (level >= 13 && l - 12 > l / 3) return 90;
  u64 t = 118;
  if (level >= 13 && l - 12 == l / 3) t = 30;
  else if (level >= 13 && l - 11 == l / 3) t = 59;
  const auto share = static_cast<u64>(std::ceil(0.11 * static_cast<f64>(xp_to_next_level(static_cast<u32>(l)))));
  return std::max<u64>(90, 3 * std::max<u64>(1, std::min(t, share)));
}

CuirassOutcome carapace_quest_turn_in(VectorWorld& world, std::string_view alias, OperatorSheet& sheet) {
  turn_artisan_to_avatar(world);
  // The craft works on these copies, so returning early on either refusal leaves the sheet's items
  // as they were.
  JsonValue bags = sheet_inventory_json(sheet).bags;
  CursorItemWire cursor = cursor_item_wire(sheet);
  const u8 answer = craft_prismatic_cuirass(bags, cursor.item);
  CuirassOutcome out;
  if (answer == CRAFT_NO_CARAPACE) {
    out.npc_line = no_carapace_line(alias);
    return out;
  }
  if (answer == CRAFT_NO_ROOM) {
    out.npc_line = std::string(CUIRASS_NO_ROOM);
    return out;
  }
  load_bags_json(sheet, bags, false);
  // An empty cursor copy clears the sheet's cursor; otherwise the item is rebuilt together with
  // its contents, which the wire form holds apart from it.
  sheet.cursor = cursor.item ? item_with_contents(cursor.item->id_key, cursor.item->count, cursor.contents)
                             : ItemSlot{};
  recompute_vitals(sheet);
  sheet.sync_needed = true;

  // Worked out from the level before the award. The sum and the later cast to i64 are both capped,
  // so a huge total cannot wrap.
  const u64 u = cuirass_quest_xp(sheet.level);
  const u64 total = sheet.xp > std::numeric_limits<u64>::max() - u ? std::numeric_limits<u64>::max() : sheet.xp + u;
  // The quest experience may carry the operator past a level: take the level
  // the new total reaches on the curve before reconciling the two.
  const i32 reached = std::max(sheet.level, static_cast<i32>(level_for_total(total)));
  const auto [level, normal_total] = normalize_level_xp(
      reached, static_cast<i64>(std::min<u64>(total, static_cast<u64>(std::numeric_limits<i64>::max()))));
  out.levelled_up = set_level_and_xp(sheet, level, static_cast<i64>(normal_total));
  push_reward_cues(world);
  out.npc_line = cuirass_crafted_line(alias);
  out.system_line = fmt::format("You receive Prismatic Carapace Cuirass! You gain quest experience!! (+{} XP)", u);
  out.accepted = true;
  return out;
}

}  // namespace talvo
