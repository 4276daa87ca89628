/*
 * Applies queued world decisions one at a time to the character sheet, the world state, the log
 * and the relay queue. An event enters through the public dispatcher, which picks a branch by its
 * type and either acts in place or hands it to a helper; a kill inside a cast feeds its experience
 * back through the same dispatcher. The helpers share the mutable action context, so an event sees
 * what earlier ones changed. Healing, skill practice and death depend on whether the session is
 * online or signed in, because the relay then owns part of that state. Sheet changes that must
 * travel onward raise the sync flag.
 */
#include "client/world/world_events.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/loot_tables.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_looting.hpp"
#include "client/world/world_targeting.hpp"
#include "core/inventory_json.hpp"
#include "proto/combat.hpp"
#include "proto/levels.hpp"

namespace talvo {

namespace {

// Indexed by the ability byte, so the rows must stay in AbilityId order. Each row holds the src
// cost, the cooldown group and the cooldown seconds. The group is not the row number: revive_spark
// is row 4 but cools down in group 7.
constexpr std::array<CastCost, 12> CAST_COSTS = {{
    {0, 0, 8.0f},    // kick
    {0, 1, 6.0f},    // taunt
    {22, 2, 2.5f},   // mend (12 below level 5)
    {18, 3, 6.0f},   // phase_ward
    {120, 7, 12.0f}, // revive_spark
    {0, 5, 2.0f},    // sense_heading
    {0, 6, 4.0f},    // bind_wound
    {0, 4, 1.5f},    // fish
    {10, 8, 8.0f},   // bastion_pulse
    {12, 9, 6.0f},   // vector_stride
    {16, 10, 4.5f},  // solar_lance
    {20, 11, 6.0f},  // aegis_harmonic
}};

// Seconds-style timers set on the struck sidewinder slot; the flash is put back to zero when the
// hit kills.
constexpr f32 SOLAR_LANCE_FLASH = 0.3f;
constexpr f32 SOLAR_LANCE_SNAKE_RESPAWN = 25.0f;
// Taken off ward_secs by each offline heal event, whatever the size of the heal.
constexpr f32 HEAL_WARD_DRAIN = 3;

// Formulas here count a sheet level of zero or below as level 1.
i32 level_of(const OperatorSheet& sheet) { return std::max(sheet.level, 1); }

// A group beyond the cooldown array is ignored rather than written out of bounds.
void set_cooldown(VectorWorld& world, u8 group, f32 secs) {
  if (group < world.ability_cooldowns.size()) world.ability_cooldowns[group] = secs;
}

// [SECTION] Experience

void apply_xp_gain(WorldActionContext& ctx, u32 amount) {
  // Adds experience and, when the new total reaches a higher level, raises the sheet to it in one
  // step, even across several levels. It never lowers a level: a total that maps to the current
  // level or less only updates the xp.
  OperatorSheet& sheet = ctx.sheet;
  // The test is made before adding, so a gain that would wrap past the u64 limit sticks at the
  // limit instead of starting again near zero.
  const u64 total = sheet.xp > std::numeric_limits<u64>::max() - amount ? std::numeric_limits<u64>::max()
                                                                        : sheet.xp + amount;
  sheet.xp = total;
  sheet.sync_needed = true;
  const u32 level = level_for_total(total);
  if (static_cast<i64>(level) <= sheet.level) return;
  // The level setter takes a signed total, so the value is clamped to the i64 limit for the call.
  set_level_and_xp(sheet, level, static_cast<i64>(std::min<u64>(total, std::numeric_limits<i64>::max())));
  // Puts back the full unsigned total, which the clamp above may have cut.
  sheet.xp = total;
  push_cue(ctx, SoundKind::LevelUp);
  // Posted after the level is set, so the line shows the new level and the new maximum HP.
  post_system_line(ctx, level_up_line(ctx.japanese, sheet.level, sheet.max_hp));
}

// [SECTION] Damage and death

void run_death_sequence(WorldActionContext& ctx) {
  // Splits the character's goods between a corpse and the sheet, applies the experience loss,
  // clears the state of the old life and moves the avatar to the respawn point. The order matters:
  // position, goods and level are read first, since the later steps overwrite them.
  VectorWorld& world = ctx.world;
  OperatorSheet& sheet = ctx.sheet;
  // Taken before place_avatar runs, or the corpse would lie at the respawn point instead of where
  // the operator fell.
  const f32 x = world.avatar_x, y = avatar_height(world), z = world.avatar_z, yaw = world.avatar_yaw;
  const i32 level = level_of(sheet);

  // The split works on this snapshot of worn items, bags and cursor, so the sheet can be refilled
  // from the kept share after the corpse has taken its own.
  const SheetInventoryJson inv = sheet_inventory_json(sheet);
  const CursorItemWire cursor = cursor_item_wire(sheet);
  DeathSplit split = partition_lore_items(inv.equipped, inv.bags, cursor.item, cursor.contents, sheet.coins);
  // Computed from the level and xp before the reset; the same result later feeds the corpse, the
  // new level and the death text.
  const DeathXpLoss loss = death_xp_penalty(static_cast<u32>(level), sheet.xp);

  OperatorCorpseGoods goods;
  goods.worn = std::move(split.corpse_worn);
  goods.bags = std::move(split.corpse_general);
  goods.held_item = std::move(split.corpse_cursor);
  goods.held_contents = std::move(split.corpse_cursor_contents);
  goods.coins = split.corpse_coins;
  goods.lost_xp = loss.lost;
  // The corpse stores its level in one byte, so a level of 300 is recorded as 255.
  spawn_corpse(world, ctx.operator_identity, static_cast<u8>(std::min(level, 255)), x, y, z, yaw, std::move(goods));

  reset_vitals_for_level(sheet, static_cast<i32>(loss.new_level),
                         static_cast<i64>(std::min<u64>(loss.new_total, std::numeric_limits<i64>::max())));
  // Bags first: the worn load moves what it cannot wear into the bags.
  load_bags_json(sheet, split.kept_general, false);
  // Worn items follow the bags, and the cursor is set outright from the kept share: without a kept
  // cursor item it becomes empty, so nothing the corpse took stays in hand.
  load_equipped_json(sheet, split.kept_worn);
  sheet.cursor = split.kept_cursor ? item_from_owned_key(*split.kept_cursor, split.kept_cursor_contents) : ItemSlot{};
  sheet.coins = split.kept_coins;
  sheet.sync_needed = true;

  // The hook may be unset, and the line is posted only when it reports that a camp was in fact
  // abandoned.
  if (ctx.hooks.abandon_camp && ctx.hooks.abandon_camp()) {
    post_system_line(ctx, "You abandon your preparations to camp.");
  }

  // Poison, drowning progress, follow, auto-run, piloting, the seat, the target and sitting belong
  // to the old life. Left set, they would go on acting on the avatar at the respawn point.
  world.poison_secs = 0;
  world.poison_fraction = 0.0f;
  world.endurance = 100.0f;
  world.drown_accumulator = 0.0f;
  world.drown_stage = 0;
  reset_exchange_state(ctx);
  calm_sandbox_creatures(world);
  if (stop_auto_follow(world)) post_system_line(ctx, "You are no longer auto-following.");
  world.auto_run_mode = 0;
  world.auto_run = false;
  world.piloting = false;
  world.riding_aft = false;
  world.seat_skiff.reset();
  world.auto_attack = false;
  world.target.reset();
  world.sitting = false;
  world.sit_blend = 0.0f;

  place_avatar(world, RESPAWN_X, RESPAWN_Y, RESPAWN_Z, RESPAWN_YAW);
  post_system_line(ctx, ctx.japanese ? "[戦闘] // 意識が共鳴する水晶の洞窟へと引き寄せられ、静かに目を覚ました。"
                                     : "[COMBAT] // Your spirit coalesces among the resonant crystals of the cave.");
  post_system_line(ctx, fmt::format("[COMBAT] // {}", death_text(loss)));
}

// Takes damage off the sheet, offline tests whether a running cast survives it, and starts the
// death sequence at zero HP. An amount below 1 skips the sound and the concentration test but
// still goes through the HP arithmetic.
void apply_damage(WorldActionContext& ctx, i32 amount) {
  OperatorSheet& sheet = ctx.sheet;
  VectorWorld& world = ctx.world;
  if (amount >= 1) {
    push_cue(ctx, SoundKind::DamageTaken);
    // Online, a hit does not roll concentration here.
    if (!ctx.online() && world.cast_kind != NO_CAST) {
      const i32 level = level_of(sheet);
      const i32 difficulty = sheet.class_id == ClassId::Explorer ? 80 : 75;
      const SkillCheck check =
          roll_skill_check(sheet.skills.channeling, static_cast<u32>(level), difficulty, ctx.random);
      if (check.success) {
        post_system_line(ctx, "You regain your concentration and continue your casting.");
        // Only a cast that was held gives a chance to raise Channeling; an interrupted one teaches
        // nothing.
        const SkillUpRoll up = roll_skill_up(sheet.skills, sheet.class_id, level, SkillId::Channeling, ctx.random);
        if (up.raised) {
          sheet.sync_needed = true;
          post_skill_line(ctx, skill_up_text(SkillId::Channeling, up.value));
        }
      } else {
        end_cast(world);
        post_system_line(ctx, "Your spell is interrupted!");
      }
    }
  }
  // Worked out in 64 bits so an extreme amount cannot overflow. With 10 HP and 25 damage the
  // result is -15, and the sheet is set to 0.
  const i64 hp = static_cast<i64>(sheet.hp) - amount;
  if (hp > 0) {
    sheet.hp = static_cast<i32>(std::min<i64>(hp, std::numeric_limits<i32>::max()));
    return;
  }
  sheet.hp = 0;
  // Online (and while a reconnect is in progress) the relay reports deaths;
  // the sandbox's own death never empties an online character.
  if (!ctx.signed_in) run_death_sequence(ctx);
}

// [SECTION] Items and skills

void land_caught_item(WorldActionContext& ctx, InventoryItem item) {
  // Tries the bags, then an empty cursor, and otherwise lets the item go. The name is copied first
  // because the log lines need it after the item may have been moved away.
  OperatorSheet& sheet = ctx.sheet;
  const std::string name(item.item_name);
  const AutoPlaceResult placed = auto_place_item(sheet, item);
  if (placed.placed) {
    // The placement index counts from zero and the log from one, so index 0 is shown as BAG 1.
    post_system_line(ctx, ctx.japanese ? fmt::format("[釣り] // {} を釣り上げた！ (-> BAG {})", name, placed.index + 1)
                                       : fmt::format("[FISH] // You caught {}! (-> BAG {})", name, placed.index + 1));
  } else if (!sheet.cursor) {
    sheet.cursor = std::move(item);
    sheet.sync_needed = true;
    post_system_line(ctx, ctx.japanese ? fmt::format("[釣り] // {} を釣り上げた！ (バッグ満杯 -> カーソルに保持)", name)
                                       : fmt::format("[FISH] // You caught {}! (Bags full -> placed on cursor)", name));
  } else {
    post_system_line(
        ctx, ctx.japanese
                 ? fmt::format("[釣り] // {} を釣ったが、バッグとカーソルが満杯のため水辺へ逃がした。", name)
                 : fmt::format("[FISH] // You caught {}, but your bags and cursor are full so you release it.", name));
  }
}

void apply_loot_item(WorldActionContext& ctx, world_event::LootItem& e) {
  OperatorSheet& sheet = ctx.sheet;
  // The relay knows the catch only from the next sheet it is told, and none
  // is told while an answer is out: a listing on its way, or the welcome's
  // after a lost answer, would lay itself over the catch. It lands once the
  // answers are in.
  if (sheet_held(sheet)) {
    const std::string name(e.item.item_name);
    sheet.requests.catches.push_back(std::move(e.item));
    post_system_line(ctx, ctx.japanese
                              ? fmt::format("[釣り] // {} が掛かった。リレーの応答が届き次第バッグに入る。", name)
                              : fmt::format("[FISH] // {} is on your line: it goes into your packs once the relay answers.", name));
  } else {
    land_caught_item(ctx, std::move(e.item));
  }
  // The skill point does not depend on where the catch went: offline it is granted even when the
  // item was queued or released. It stops at 200.
  if (e.skill_roll && !ctx.online() && sheet.skills.fishing < 200) {
    sheet.skills.fishing += 1;
    // The sheet keeps the fishing skill twice, so both copies are written together.
    sheet.fishing_skill = sheet.skills.fishing;
    sheet.sync_needed = true;
    post_skill_line(ctx, skill_up_text(SkillId::Fishing, sheet.skills.fishing));
  }
}

void apply_set_skill(WorldActionContext& ctx, const world_event::SetSkill& e) {
  // A skill index outside SkillId is dropped before the cast to the enum.
  if (e.skill >= wire_enum_count<SkillId>) return;
  OperatorSheet& sheet = ctx.sheet;
  const auto skill = static_cast<SkillId>(e.skill);
  // Meditation may reach 235 and the other skills 200; Sense Heading and Fishing are then kept at
  // 1 or more. A Fishing value of 0 is therefore stored as 1.
  u32 stored = std::min<u32>(e.value, skill == SkillId::Meditation ? 235 : 200);
  if (skill == SkillId::SenseHeading || skill == SkillId::Fishing) stored = std::max<u32>(stored, 1);
  set_skill_value(sheet.skills, skill, stored);
  // Runs for whichever skill was set, so the separate fishing copy is refreshed each time and
  // never falls below 1.
  sheet.fishing_skill = std::max<u32>(sheet.skills.fishing, 1);
  sheet.sync_needed = true;
  post_skill_line(ctx, skill_up_text(skill, e.value));
}

// Offline healing only; online the event changes nothing. The sum is made in 64 bits and capped at
// max_hp.
void apply_heal(WorldActionContext& ctx, i32 amount) {
  if (ctx.online()) return;
  OperatorSheet& sheet = ctx.sheet;
  sheet.hp = static_cast<i32>(std::min<i64>(static_cast<i64>(sheet.hp) + amount, sheet.max_hp));
  if (!sheet.ward_active) return;
  // The ward has no clock of its own: offline heal ticks wear it down.
  if (sheet.ward_secs <= HEAL_WARD_DRAIN) {
    // Both ward fields are cleared before the vitals are recomputed, so the recompute sees the
    // ward as gone.
    sheet.ward_secs = 0;
    sheet.ward_active = false;
    recompute_vitals(sheet);
    post_system_line(ctx, "Your Phase Ward fades away.");
  } else {
    // Cannot wrap below zero, as more than 3 seconds are left here. A ward with 10 seconds goes 7,
    // 4, 1, and fades on the fourth heal.
    sheet.ward_secs -= static_cast<u32>(HEAL_WARD_DRAIN);
  }
}

// [SECTION] Completed casts

void channeling_practice(WorldActionContext& ctx) {
  // Gives a finished cast a chance to raise Channeling by one, for Conduits and characters without
  // a class. The chance shrinks as the skill nears its level cap, and at the cap no random number
  // is drawn.
  OperatorSheet& sheet = ctx.sheet;
  if (sheet.class_id != ClassId::Conduit && sheet.class_id != ClassId::None) return;
  const i64 level = level_of(sheet);
  // Five points per level plus five, up to 200: level 10 allows 55, and level 39 is the first to
  // reach 200.
  const u32 cap = static_cast<u32>(std::min<i64>(5 * level + 5, 200));
  const u32 skill = sheet.skills.channeling;
  if (skill >= cap) return;
  const f64 u = ctx.random.u();
  const f64 ratio = static_cast<f64>(skill > 0 ? skill - 1 : 0) / static_cast<f64>(std::max<u32>(cap - 1, 1));
  const f64 base = sheet.class_id == ClassId::Conduit ? 0.078 : 0.065;
  // A Conduit at level 10 with skill 28 has ratio 27/54 = 0.5, so the chance is (1 - 0.21) *
  // 0.078, about 6.2 percent. Skills 0 and 1 both give ratio 0 and the full base chance.
  const f64 chance = std::clamp((1.0 - 0.42 * std::min(ratio, 1.0)) * base, 0.018, 0.12);
  if (u < chance) {
    sheet.skills.channeling += 1;
    sheet.sync_needed = true;
    post_skill_line(ctx, skill_up_text(SkillId::Channeling, sheet.skills.channeling));
  }
}

// The cap is the current max_hp, so a caller that also raises a ward must do that first.
i32 heal_capped(OperatorSheet& sheet, i64 amount) {
  sheet.hp = static_cast<i32>(std::min<i64>(static_cast<i64>(sheet.hp) + amount, sheet.max_hp));
  return sheet.hp;
}

// Replaces the ward rather than adding to it, and restarts its full duration. The fields are set
// before recompute_vitals so the new maximum HP is worked out from them.
void raise_ward(OperatorSheet& sheet, i64 ac, i64 hp_bonus) {
  sheet.ward_active = true;
  sheet.ward_ac = static_cast<i32>(ac);
  sheet.ward_hp = static_cast<i32>(hp_bonus);
  sheet.ward_secs = WARD_SECS;
  recompute_vitals(sheet);
}

// Reads the id from a target name such as "corpse:42", giving 42. The whole rest must be digits
// that fit a u64: "corpse:", "corpse:4x" and an overflowing number give no id.
std::optional<u64> corpse_target_id(std::string_view name) {
  constexpr std::string_view prefix = "corpse:";
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  u64 id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops quietly at the first character it cannot use, so the end pointer has to be
  // checked as well as the error code.
  if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return id;
}

// Damages the targeted desert snake and, on a kill, ends the fight, rolls loot and grants
// experience. At level 3 the damage is 5 * 3 + 14 = 29.
void solar_lance_effect(WorldActionContext& ctx, i64 level) {
  VectorWorld& world = ctx.world;
  const i64 damage = 5 * level + 14;
  const auto* snake = world.target ? std::get_if<target::SandboxDesertSnake>(&*world.target) : nullptr;
  // A different target, a slot outside the array or a snake already dead leaves only the discharge
  // line. The slot is checked before it is used as an index.
  if (snake == nullptr || snake->slot >= world.sidewinders.size() || world.sidewinders[snake->slot].hp <= 0) {
    post_system_line(ctx, fmt::format("[COMBAT] // Solar Lance discharges ({} coherent thermal energy)!", damage));
    return;
  }
  SidewinderSlot& s = world.sidewinders[snake->slot];
  s.hp = static_cast<i32>(std::max<i64>(s.hp - damage, 0));
  s.hit_flash = SOLAR_LANCE_FLASH;
  post_system_line(ctx, fmt::format("[COMBAT] // Solar Lance sears a_desert_snake for {} damage! ({}/{} HP)", damage,
                                    s.hp, s.max_hp));
  if (s.hp > 0) return;
  s.hit_flash = 0.0f;
  s.respawn_timer = SOLAR_LANCE_SNAKE_RESPAWN;
  world.auto_attack = false;
  // The snake pointer looks into world.target, so it must not be used after this reset. The slot
  // reference stays good because it refers to the sidewinders array.
  world.target.reset();
  loot_tables(world, MobKind::DesertSnake, 1, s.x, s.z, s.yaw, ctx.random);
  // Goes through the dispatcher so the kill takes the same path as other experience, level-up
  // included.
  apply_world_event(ctx, world_event::XpGain{kill_xp(static_cast<u32>(level), 1)});
}

// Charges src and cooldown, shows and sounds the release, rolls Channeling practice and then
// applies the ability's own effect. The cost is paid here, when the cast completes, whether or not
// the effect finds a target.
void apply_complete_cast(WorldActionContext& ctx, const world_event::CompleteCast& e) {
  if (e.ability >= CAST_COSTS.size()) return;
  VectorWorld& world = ctx.world;
  OperatorSheet& sheet = ctx.sheet;
  const auto ability = static_cast<AbilityId>(e.ability);
  const i64 level = level_of(sheet);
  const bool on_self = e.self_target || !e.target_name;
  // Must stay ahead of the charge below, so a Revive Spark refused during a reconnect costs
  // neither src nor cooldown.
  if (ability == AbilityId::ReviveSpark && ctx.reconnecting()) {
    post_system_line(ctx, std::string(RECONNECTING_REFUSAL_TEXT));
    return;
  }

  const CastCost cost = cast_cost(e.ability, sheet.level);
  // Stops at zero: too little src does not refuse a cast at this point.
  sheet.src = std::max(sheet.src - cost.src, 0);
  set_cooldown(world, cost.cooldown_group, cost.cooldown_secs);

  // Reading the target name is sound here because on_self is already true when there is none. An
  // operator targeted by their own id also gets the self flash.
  const bool self_flash = on_self || (world.local_operator_id && *e.target_name == *world.local_operator_id);
  if (self_flash) mark_heal_effect(world, std::nullopt);
  else mark_heal_effect(world, *e.target_name);
  push_cue(ctx, SoundKind::SpellRelease, true);
  channeling_practice(ctx);

  // Only for log text; effects and corpse lookup use the raw name.
  const std::string shown = e.target_name ? utf8_lossy(*e.target_name) : std::string();
  switch (ability) {
    case AbilityId::Mend: {
      const i64 amount = level < 5 ? 9 + ctx.random.d(5) : 23 + ctx.random.d(9);
      if (on_self) {
        heal_capped(sheet, amount);
        post_system_line(ctx, fmt::format("You channel Mend, restoring {} HP ({}/{} HP).", amount, sheet.hp,
                                          sheet.max_hp));
      } else {
        // For another target this branch posts the line only, leaving this sheet's HP untouched.
        post_system_line(ctx, fmt::format("You channel Mend into {}, restoring {} HP.", shown, amount));
      }
      break;
    }
    case AbilityId::PhaseWard: {
      const i64 k = level >= 2 ? level : 1;
      // At level 5 this gives +14 AC and +21 HP.
      const i64 ac = 2 * k + 4, hp_bonus = 3 * k + 6;
      if (on_self) {
        // A ward cast over a live ward only adds the difference.
        const i64 previous = sheet.ward_active && sheet.ward_secs > 0 ? sheet.ward_hp : 0;
        raise_ward(sheet, ac, hp_bonus);
        heal_capped(sheet, std::max<i64>(hp_bonus - previous, 0));
        post_system_line(ctx,
                         fmt::format("Phase Ward shimmers around you (+{} AC, +{} Max HP for 15m).", ac, hp_bonus));
      } else {
        post_system_line(
            ctx, fmt::format("You weave Phase Ward around {} (+{} AC, +{} Max HP for 15m).", shown, ac, hp_bonus));
      }
      break;
    }
    case AbilityId::ReviveSpark: {
      // A missing name or one that is not a corpse name ends the case without an offer.
      const std::optional<u64> id = e.target_name ? corpse_target_id(*e.target_name) : std::nullopt;
      if (!id) break;
      for (const WorldCorpse& c : world.corpses) {
        // Only a player corpse that has not been raised yet can be offered.
        if (c.corpse_id != *id || !c.is_player_corpse || c.rezzed) continue;
        // Nothing is restored yet: this stores an offer holding the corpse's id and position.
        ctx.state.resurrection_offer = ResurrectionOffer{ctx.operator_identity, c.corpse_id, 50, c.x, c.y, c.z};
        post_system_line(ctx, fmt::format("You weave Revive Spark over {} (50% EXP recovery).", c.name));
        // Leaves the search loop only; the break after it leaves the switch.
        break;
      }
      break;
    }
    case AbilityId::BastionPulse: {
      const i64 amount = 3 * level + 8;
      heal_capped(sheet, amount);
      post_system_line(ctx, fmt::format("Bastion Pulse resonates through your armor, restoring {} HP ({}/{} HP).",
                                        amount, sheet.hp, sheet.max_hp));
      break;
    }
    case AbilityId::VectorStride: {
      const i64 amount = 2 * level + 6;
      heal_capped(sheet, amount);
      // Endurance is topped up to 100 at most, so from 90 it gains 10 although the line names 24.
      world.endurance = std::min(world.endurance + 24.0f, 100.0f);
      post_system_line(ctx, fmt::format("Vector Stride surges through your rig (+{} HP, +24% OXY).", amount));
      break;
    }
    case AbilityId::SolarLance:
      solar_lance_effect(ctx, level);
      break;
    case AbilityId::AegisHarmonic: {
      const i64 k = std::max<i64>(level + 2, 1);
      // At level 5, k is 7, giving +21 AC, +35 HP and a heal of 25.
      const i64 ac = 2 * k + 7, hp_bonus = 3 * k + 14, heal = 3 * level + 10;
      // The ward comes first so the heal is capped by the recomputed maximum. Unlike Phase Ward, a
      // recast heals the full amount again.
      raise_ward(sheet, ac, hp_bonus);
      heal_capped(sheet, heal);
      post_system_line(ctx, fmt::format("Aegis Harmonic envelops your rig (+{} AC, +{} Max HP, +{} HP).", ac,
                                        hp_bonus, heal));
      break;
    }
    // Abilities without a case, such as kick or fish, end here with the shared cost, cooldown, cue
    // and practice already applied.
    default:
      break;
  }
}

// [SECTION] The cursor item on a target

bool within(const VectorWorld& world, f32 x, f32 z, f32 reach) {
  return plane_distance_from_avatar(world, x, z) <= reach;
}

// The window opens at once; online, the relay is also asked for the stock.
void open_merchant(WorldActionContext& ctx, Trader trader) {
  open_trader_window(ctx, trader);
  if (ctx.online()) queue_request(ctx, client_msg::RequestMerchantStock{});
}

// True when the target took the item (or answered); false to drop it.
bool offer_to_target(WorldActionContext& ctx, const world_event::GiveItemToNpc& e) {
  // A false answer makes the caller drop the cursor item on the ground, so a target out of reach
  // counts as a refusal.
  if (!e.target) return false;  // a click on empty ground
  VectorWorld& world = ctx.world;
  return std::visit(
      [&](const auto& t) -> bool {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, target::Operator>) {
          // Prefers the distance that came with the click and looks the operator up by alias only
          // without one. If neither gives a distance, the offer fails.
          const std::optional<f32> d = e.distance_known ? std::optional<f32>(e.distance)
                                                        : operator_distance(world, t.alias);
          if (!d || *d > GIVE_TO_OPERATOR_REACH) return false;
          if (ctx.hooks.trade_command) ctx.hooks.trade_command(t.alias, true);
          return true;
        } else if constexpr (std::is_same_v<T, target::Sentinel>) {
          // There is no second way to measure here: an unknown distance counts as out of reach.
          if (!e.distance_known || e.distance > GIVE_TO_SENTINEL_REACH) return false;
          post_system_line(ctx, "The Sentinel has no need for that item.");
          return true;
        } else if constexpr (std::is_same_v<T, target::KraaVek>) {
          // Traders and the speaking NPCs stand at fixed places, so reach is measured from the
          // avatar to that place and the distance in the event is not used.
          if (!within(world, KRAA_VEK_PLACE.x, KRAA_VEK_PLACE.z, TRADER_REACH)) return false;
          open_merchant(ctx, Trader::KraaVek);
          return true;
        } else if constexpr (std::is_same_v<T, target::KaelZir>) {
          if (!within(world, KAEL_ZIR_PLACE.x, KAEL_ZIR_PLACE.z, TRADER_REACH)) return false;
          open_merchant(ctx, Trader::KaelZir);
          return true;
        } else if constexpr (std::is_same_v<T, target::SuraVel>) {
          if (!within(world, 414.5f, 2580.0f, GIVE_TO_NPC_REACH)) return false;
          if (ctx.hooks.trade_command) ctx.hooks.trade_command("Sura'Vel", true);
          return true;
        } else if constexpr (std::is_same_v<T, target::EmissaryVaelKor>) {
          if (!within(world, 55.0f, 141.5f, GIVE_TO_NPC_REACH)) return false;
          const std::string name = ctx.operator_identity.empty() ? std::string("drifter") : ctx.operator_identity;
          post_say_line(ctx, "Emissary Vael'Kor",
                        fmt::format("Keep your desert trinkets, {} -- I deal only in [honor] and [tribute] recorded "
                                    "inside the [arena].",
                                    name));
          return true;
        } else if constexpr (std::is_same_v<T, target::AsceticVaelThun>) {
          if (!within(world, 43.8f, 140.2f, GIVE_TO_NPC_REACH)) return false;
          post_say_line(ctx, "Ascetic Vael'Thun",
                        "Material offerings hold no weight here. Seek only the [ways of meditation].");
          return true;
        } else {
          // Every other kind of target takes nothing, so the item is dropped.
          return false;
        }
      },
      *e.target);
}

void apply_give_item(WorldActionContext& ctx, const world_event::GiveItemToNpc& e) {
  // With an item in hand the click offers or drops it; with an empty hand it can only pick up a
  // ground item.
  if (ctx.sheet.cursor) {
    // While a drop confirmation is pending, further clicks do nothing, so the item cannot be given
    // away or dropped under the open question.
    if (ctx.sheet.drop_confirm_request) return;
    if (!offer_to_target(ctx, e)) drop_cursor_item_to_ground(ctx);
    return;
  }
  const auto* ground = e.target ? std::get_if<target::GroundItem>(&*e.target) : nullptr;
  if (ground == nullptr) return;
  bool sandbox = true;  // an item no longer listed is the sandbox's to refuse
  for (const GroundItem& g : ctx.world.ground_items) {
    if (g.ground_id == ground->ground_id) {
      sandbox = g.sandbox_made;
      break;
    }
  }
  pick_up_ground_item(ctx, ground->ground_id, sandbox);
}

// [SECTION] NPC speech

void speak_to(WorldActionContext& ctx, WorldTarget who, std::string_view name) {
  // Closes the trader window and rewinds its list before speaking. The target is set before the
  // hail command runs, so the command finds the NPC already selected.
  ctx.sheet.merchant_open = false;
  ctx.state.merchant.row = 0;
  ctx.state.merchant.scroll = 0.0f;
  ctx.world.target = std::move(who);
  ctx.world.auto_attack = false;
  if (ctx.hooks.run_command_line) ctx.hooks.run_command_line(fmt::format("/hail {}", name));
}

}  // namespace

std::string level_up_line(bool japanese, i32 level, i32 max_hp) {
  return japanese ? fmt::format("[戦闘] // レベルアップ！ LVL {} に到達しました！ (最大HP: {})", level, max_hp)
                  : fmt::format("[COMBAT] // DING! You have reached Level {}! (MAX HP: {})", level, max_hp);
}

// The one lookup for cost and cooldown. An unknown ability gets a default CastCost, and Mend costs
// 12 up to level 4 and 22 from level 5.
CastCost cast_cost(u8 ability, i32 level) {
  if (ability >= CAST_COSTS.size()) return {};
  CastCost cost = CAST_COSTS[ability];
  if (ability == static_cast<u8>(AbilityId::Mend) && std::max(level, 1) < 5) cost.src = 12;
  return cost;
}

// Takes the event by value so the branches can move its strings and items out. The chain has no
// final else: a new alternative without a branch would compile and be dropped silently.
void apply_world_event(WorldActionContext& ctx, WorldEvent event) {
  VectorWorld& world = ctx.world;
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, world_event::LogLine>) {
          post_system_line(ctx, std::move(e.text));
        } else if constexpr (std::is_same_v<T, world_event::SpeakerLine>) {
          post_say_line(ctx, std::move(e.speaker), std::move(e.text));
        } else if constexpr (std::is_same_v<T, world_event::XpGain>) {
          apply_xp_gain(ctx, e.amount);
        } else if constexpr (std::is_same_v<T, world_event::AttackMobRequest>) {
          queue_request(ctx, client_msg::AttackMob{e.mob_id});
        } else if constexpr (std::is_same_v<T, world_event::MountSkiffRequest>) {
          queue_request(ctx, client_msg::MountSkiff{e.skiff_id});
        } else if constexpr (std::is_same_v<T, world_event::DismountSkiffRequest>) {
          queue_request(ctx, client_msg::DismountSkiff{e.x, e.z, e.yaw});
        } else if constexpr (std::is_same_v<T, world_event::PlayerDamaged>) {
          apply_damage(ctx, e.amount);
        } else if constexpr (std::is_same_v<T, world_event::HealHp>) {
          apply_heal(ctx, e.amount);
        } else if constexpr (std::is_same_v<T, world_event::RestoreSrc>) {
          // Offline only, like healing; the sum is capped at max_src.
          if (!ctx.online()) {
            ctx.sheet.src = static_cast<i32>(std::min<i64>(static_cast<i64>(ctx.sheet.src) + e.amount,
                                                           ctx.sheet.max_src));
          }
        } else if constexpr (std::is_same_v<T, world_event::LootItem>) {
          apply_loot_item(ctx, e);
        } else if constexpr (std::is_same_v<T, world_event::InspectPlaque>) {
          LedgerWindow& ledger = ctx.state.ledger;
          // Choosing the board already shown closes the window and resets its state while keeping
          // the board number; another board replaces it and leaves the window open.
          if (ledger.open && ledger.board == e.board) {
            ledger = LedgerWindow{};
            ledger.board = e.board;
          } else {
            ledger.open = true;
            ledger.board = e.board;
          }
        } else if constexpr (std::is_same_v<T, world_event::OpenArenaPortal>) {
          ctx.state.arena_portal_prompt = true;
          world.auto_attack = false;
        } else if constexpr (std::is_same_v<T, world_event::GreetKraaVek>) {
          open_merchant(ctx, Trader::KraaVek);
        } else if constexpr (std::is_same_v<T, world_event::GreetKaelZir>) {
          open_merchant(ctx, Trader::KaelZir);
        } else if constexpr (std::is_same_v<T, world_event::SpeakEmissary>) {
          speak_to(ctx, target::EmissaryVaelKor{}, "Emissary Vael'Kor");
        } else if constexpr (std::is_same_v<T, world_event::SpeakAscetic>) {
          speak_to(ctx, target::AsceticVaelThun{}, "Ascetic Vael'Thun");
        } else if constexpr (std::is_same_v<T, world_event::LootCorpse>) {
          loot_corpse(ctx, e.corpse_id, e.sandbox);
        } else if constexpr (std::is_same_v<T, world_event::PickUpGroundItem>) {
          pick_up_ground_item(ctx, e.ground_id, e.sandbox);
        } else if constexpr (std::is_same_v<T, world_event::SetSkill>) {
          apply_set_skill(ctx, e);
        } else if constexpr (std::is_same_v<T, world_event::CompleteCast>) {
          apply_complete_cast(ctx, e);
        } else if constexpr (std::is_same_v<T, world_event::CancelCast>) {
          if (ctx.online() && ctx.relay != nullptr) queue_request(ctx, client_msg::CancelCast{});
        } else if constexpr (std::is_same_v<T, world_event::CancelCastDuck>) {
          // With a live relay the request is sent and no line is posted here; otherwise only the
          // line appears.
          if (ctx.online() && ctx.relay != nullptr) {
            queue_request(ctx, client_msg::CancelCastDuck{});
          } else {
            post_system_line(ctx, "[SYS] // Your concentration is broken!");
          }
        } else if constexpr (std::is_same_v<T, world_event::ConsiderTarget>) {
          if (ctx.hooks.consider_target) ctx.hooks.consider_target();
        } else if constexpr (std::is_same_v<T, world_event::GiveItemToNpc>) {
          apply_give_item(ctx, e);
        }
      },
      event);
}

void apply_world_events(WorldActionContext& ctx, std::vector<WorldEvent> events) {
  // Applied strictly in list order. Experience from a kill is applied inside its cast event,
  // before the next event in the list.
  for (WorldEvent& e : events) apply_world_event(ctx, std::move(e));
}

// Places a catch directly, without the held-sheet test or the skill point of a LootItem event, so
// the caller must make sure the relay's answers are in first.
void land_catch(WorldActionContext& ctx, InventoryItem item) { land_caught_item(ctx, std::move(item)); }

}  // namespace talvo
