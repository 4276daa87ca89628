// The local operator's character: class choice, skill gains, casts, ability
// results, experience and the death penalty.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "base/json_value.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/events/event_common.hpp"
#include "client/events/event_handlers.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_events.hpp"
#include "core/inventory_json.hpp"
#include "proto/classes.hpp"
#include "proto/item_catalog.hpp"
#include "proto/levels.hpp"

namespace talvo {

namespace {

bool is_ward_ability(AbilityId a) {
  return a == AbilityId::PhaseWard || a == AbilityId::BastionPulse || a == AbilityId::AegisHarmonic;
}

// With no local id known nothing matches, so an event is then treated as someone else's.
bool is_local_operator_id(const ClientState& state, std::string_view id) {
  const std::optional<std::string> local = local_operator_id(state);
  return local && *local == id;
}

}  // namespace

void apply_class_selected(ClientState& state, const server_msg::ClassSelected& msg) {
  const ClassId class_id = parse_class_name(msg.class_id);
  // A class name that does not parse leaves the whole sheet untouched.
  if (class_id == ClassId::None) return;
  OperatorSheet& sheet = state.sheet;
  sheet.class_id = class_id;
  sheet.ability_bar = class_ability_bar(class_id);
  sheet.skills = msg.skills;
  sheet.fishing_skill = std::max<u32>(msg.skills.fishing, 1);
  // The maximum is raised to at least 1 first, because std::clamp needs its lower bound no higher
  // than its upper. A message with 0 of 0 gives 1 of 1.
  sheet.max_hp = std::max(msg.max_hp, 1);
  sheet.hp = std::clamp(msg.hp, 1, sheet.max_hp);
  set_source(sheet, msg.mana, msg.max_mana);
  // The packs are laid only for the choice this connection asked for: the
  // moves wait while it is out, so nothing moved since the relay read them.
  // An answer no request asked for (sent twice) lays nothing over later moves.
  const bool asked = std::ranges::any_of(sheet.requests.listings, [](const ListingWait& w) {
    return w.kind == ListingRequest::ClassChoice;
  });
  // The wait ends only after asked has been read from the same list; the other way round the
  // answer would look like one nobody asked for.
  end_listing_wait(sheet, ListingRequest::ClassChoice);
  if (asked) {
    // Bag contents follow their bags: a list left under a slot that no
    // longer holds its bag would be hidden, then erased by the next sync.
    const InventoryLoad load =
        load_inventory_json(sheet, &msg.equipped_json, &msg.bags_json, BagsLoad::KeepContents);
    ensure_starter_weapon(sheet);
    // Cleared after the load and the starter weapon, so neither of them causes a sheet sync by
    // itself.
    sheet.sync_needed = false;
    for (const InventoryItem& item : load.no_room) note_no_room(state, item);
  }
  // The enum value is the index, so the display names must stay in the order of ClassId.
  log_sys_line(state, fmt::format("Class selected: {} attuned for field duty.",
                                  CLASS_DISPLAY_NAMES[static_cast<std::size_t>(class_id)]));
  load_macro_profile(state);
}

void apply_skill_up(ClientState& state, const server_msg::SkillUp& msg) {
  state.sheet->skills = msg.skills;
  // The same floor of 1 as at class choice: a reported fishing skill of 0 is kept as 1.
  state.sheet->fishing_skill = std::max<u32>(msg.skills.fishing, 1);
  push_log_line(state.chat_deck, ChatLineKind::of(ChatLineTag::Highlight), std::nullopt,
                skill_up_text(msg.skill, msg.new_value), state.now());
}

void apply_cast_started(ClientState& state, const server_msg::CastStarted& msg) {
  VectorWorld& world = state.world;
  if (is_local_operator_id(state, msg.caster_operator_id)) {
    const bool on_self = is_local_name(state, msg.target_name, false);
    begin_cast(world, static_cast<u8>(msg.ability), on_self,
               on_self ? std::nullopt : std::optional<std::string>(msg.target_name));
    // Set after begin_cast so that the time in the message has the last word. Times under 0.2 are
    // raised to it: 0.05 becomes 0.2, 1.5 stays. NaN is tested apart because std::max with NaN as
    // its first argument returns the NaN.
    world.cast_duration = std::isnan(msg.cast_time_secs) ? 0.2f : std::max(msg.cast_time_secs, 0.2f);
    push_world_sound(state, SoundKind::CastBegin, true);
    return;
  }
  // Another operator's cast leaves only a sound here, placed 1.2 above the caster and played up to
  // a flat distance of 32; no cast state is kept for it.
  if (!events_world_in_play(state)) return;
  for (const RemoteOperator& r : world.remote_operators) {
    if (r.operator_id != msg.caster_operator_id) continue;
    if (std::hypot(r.x - world.avatar_x, r.z - world.avatar_z) <= 32.0f)
      push_world_sound(state, SoundKind::CastBegin, false, WorldPoint{r.x, r.y + 1.2f, r.z});
    return;
  }
}

void apply_cast_interrupted(ClientState& state, server_msg::CastInterrupted msg) {
  // Interruptions of other casters are ignored. With an empty reason the local cast ends without a
  // line.
  if (!is_local_operator_id(state, msg.caster_operator_id)) return;
  end_cast(state.world);
  if (!msg.reason.empty()) log_sys_line(state, std::move(msg.reason));
}

void apply_ability_result(ClientState& state, server_msg::AbilityResult msg) {
  VectorWorld& world = state.world;
  OperatorSheet& sheet = state.sheet;
  // Both can be true at once, as when a ward is cast on oneself, so the caster and target parts
  // below are separate tests and not alternatives.
  const bool caster_is_me = is_local_name(state, msg.caster_alias);
  const bool target_is_me = is_local_name(state, msg.target_name);
  const CastCost cost = cast_cost(static_cast<u8>(msg.ability), sheet.level);
  // The abilities that cost SRC are the spells: their result ends the cast.
  const bool ends_cast = cost.src > 0;
  if (caster_is_me) {
    // The cooldown is stored by group, so abilities that share a group wait together.
    world.ability_cooldowns[cost.cooldown_group] = cost.cooldown_secs;
    if (ends_cast) {
      world.cast_kind = NO_CAST;
      world.cast_elapsed = 0.0f;
      world.cast_complete_flash = 0.6f;
    }
    // A maximum below 1 is taken as no reading, and the sheet keeps its own values.
    if (msg.caster_max_mana >= 1) set_source(sheet, msg.caster_mana, msg.caster_max_mana);
  }
  // The effect is skipped only when the result carries neither hit points nor a ward. A maximum of
  // 0 with a ward of 30 seconds still shows it.
  if (ends_cast && !(msg.target_max_hp <= 0 && msg.ward_duration_secs == 0)) {
    std::optional<std::string_view> id;
    // The view points into msg, which outlives the call below. Without an id the effect is marked
    // with nullopt.
    if (msg.target_operator_id) id = *msg.target_operator_id;
    mark_heal_effect(world, id);
    if (caster_is_me || target_is_me) push_world_sound(state, SoundKind::SpellRelease, true);
  }
  if (target_is_me) {
    if (msg.target_max_hp > 0) {
      sheet.max_hp = msg.target_max_hp;
      // The floor is 0 here, not 1 as at class choice, so a result can leave the operator without
      // hit points.
      sheet.hp = std::clamp(msg.target_hp, 0, msg.target_max_hp);
    }
    // A duration of 0 leaves a ward already running as it is.
    if (is_ward_ability(msg.ability) && msg.ward_duration_secs != 0) {
      sheet.ward_active = true;
      sheet.ward_ac = msg.ward_ac_bonus;
      sheet.ward_hp = msg.ward_hp_bonus;
      sheet.ward_secs = msg.ward_duration_secs;
    }
  }
  if (!msg.message.empty()) log_sys_line(state, std::move(msg.message));
}

void apply_xp_gain(ClientState& state, const server_msg::XpGain& msg) {
  // Negative levels become 0 first, since -1 cast to u32 would be 4294967295.
  const u32 level = static_cast<u32>(std::max(msg.new_level, 0));
  const bool rose = set_level_and_xp(state.sheet, level, msg.new_xp);
  log_sys_line(state, msg.party_bonus_pct != 0
                          ? std::string("[COMBAT] // You gain party experience!!")
                          : fmt::format("[COMBAT] // You gain experience!! (+{} XP)", msg.xp_gained));
  // The line reads level and max_hp from the sheet, so it has to follow set_level_and_xp.
  if (rose) {
    push_world_sound(state, SoundKind::LevelUp);
    log_sys_line(state, level_up_line(state.japanese, state.sheet->level, state.sheet->max_hp));
  }
}

void apply_death_penalty(ClientState& state, const server_msg::DeathPenalty& msg) {
  OperatorSheet& sheet = state.sheet;
  // The lowest level the operator can have had before. After a level loss it is one above the new
  // level: new level 11 gives 12. Without one it is the new level itself, at least 1. INT32_MAX is
  // kept as it is, since adding 1 would overflow.
  const i32 floor = msg.deleveled ? std::max(msg.new_level == INT32_MAX ? INT32_MAX : msg.new_level + 1, 2) : std::max(msg.new_level, 1);
  // Read before reset_vitals_for_level is given the new level, as the death text needs the old
  // one.
  const i32 previous_level = std::max(sheet.level, floor);
  reset_vitals_for_level(sheet, msg.new_level, msg.new_xp);
  // The cursor item held at death goes first: what the worn load stows
  // may land on the cursor and must stay there.
  if (sheet.cursor && !is_lore_item(sheet.cursor->id_key)) sheet.cursor.reset();
  // A null pointer tells the load that the message carried no such list.
  const InventoryLoad load = load_inventory_json(sheet, msg.new_equipped_json ? &*msg.new_equipped_json : nullptr,
                                                 msg.new_bags_json ? &*msg.new_bags_json : nullptr, BagsLoad::Replace);
  // Without a coin value the purse is left alone; a negative one becomes 0.
  if (msg.new_coin_cp) sheet.coins = std::max<i64>(*msg.new_coin_cp, 0);
  sheet.sync_needed = false;
  state.world->endurance = 100.0f;
  state.world->drown_accumulator = 0.0f;
  state.world->drown_stage = 0;
  // Experience and levels are raised to their lowest allowed values before the casts, so no
  // negative number turns into a huge unsigned one.
  const DeathXpLoss loss{msg.xp_lost, static_cast<u64>(std::max<i64>(msg.new_xp, 0)),
                         static_cast<u32>(std::max(previous_level, 1)), static_cast<u32>(std::max(msg.new_level, 1)),
                         msg.deleveled};
  log_sys_line(state, fmt::format("[COMBAT] // {}", death_text(loss)));
  for (const InventoryItem& item : load.no_room) note_no_room(state, item);
}

}  // namespace talvo
