/*
 * Carries one use of an ability from the press to its result. activate_ability runs the shared
 * gates (cooldown, class, running cast, Field Book, level, endurance) and then hands over to one
 * handler, which makes its own target, range and SRC checks. Online, a handler queues a relay
 * message or, for bandages, records a pending request on the sheet. Offline, kicks, taunts,
 * bandages and Sense Heading change the sheet and the sandbox at once, while spells only start a
 * cast. All of them work on the world and sheet that the WorldActionContext refers to.
 */
#include "client/world/ability_use.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/fishing.hpp"
#include "client/world/loot_tables.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/sandbox_melee.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_events.hpp"
#include "client/world/world_heights.hpp"
#include "proto/aliases.hpp"
#include "proto/classes.hpp"
#include "proto/combat.hpp"
#include "proto/levels.hpp"

namespace talvo {

namespace {

// Clockwise from North in steps of 45 degrees; compass_word uses the sector number as the index,
// so the order matters.
constexpr std::array<std::string_view, 8> COMPASS_WORDS = {"North", "NorthEast", "East", "SouthEast",
                                                           "South", "SouthWest", "West", "NorthWest"};
constexpr std::string_view BANDAGE_KEY = "synth_bandages";

// Floors the level at 1, so the formulas and class lists fed from here see no zero or negative
// level.
i32 level_of(const OperatorSheet& sheet) { return std::max(sheet.level, 1); }

// Indexes without a bounds check. activate_ability has already turned away codes past the end of
// the table, and the table must stay in AbilityId order.
const AbilityInfo& info(AbilityId a) { return ABILITY_INFO[static_cast<std::size_t>(a)]; }

// The kinds that must be scribed and that have a level requirement; melee, skill and item
// abilities skip both checks in activate_ability.
bool is_waveform(AbilityId a) {
  const AbilityKind k = info(a).kind;
  return k == AbilityKind::FriendlyWaveform || k == AbilityKind::CorpseWaveform || k == AbilityKind::SelfWaveform ||
         k == AbilityKind::EnemyWaveform;
}

// Works in two steps: the first switch picks out the abilities tied to a class, and the rest are
// open to every class here. Solar Lance, for example, passes for an Explorer at this point and is
// held back only if it is not scribed.
bool class_permits(ClassId class_id, AbilityId a) {
  switch (a) {
    case AbilityId::Kick:
    case AbilityId::Taunt:
    case AbilityId::Mend:
    case AbilityId::PhaseWard:
    case AbilityId::ReviveSpark:
    case AbilityId::BastionPulse:
    case AbilityId::VectorStride:
      break;
    default:
      return true;
  }
  switch (class_id) {
    case ClassId::Explorer:
      return a == AbilityId::Kick || a == AbilityId::VectorStride;
    case ClassId::Conduit:
      return a == AbilityId::Mend || a == AbilityId::PhaseWard || a == AbilityId::ReviveSpark;
    // Takes in each class not named above, and ClassId::None too, which activate_ability refuses
    // before it asks.
    default:
      return a == AbilityId::Kick || a == AbilityId::Taunt || a == AbilityId::BastionPulse;
  }
}

// Also writes ordinary results, such as the start of a cast or the HP a bandage gave back. It
// returns void so that a handler can write the line and leave in one return statement.
void refuse(WorldActionContext& ctx, std::string text) { post_system_line(ctx, std::move(text)); }

// Only compares and writes the refusal; no SRC is taken off the sheet here.
bool src_covers(WorldActionContext& ctx, AbilityId a, i32 cost) {
  if (ctx.sheet.src >= cost) return true;
  refuse(ctx, fmt::format("Insufficient SRC to cast {} ({} SRC required).", info(a).display_name, cost));
  return false;
}

// Called once the checks have passed, so a refused spell leaves the operator seated. The hook is
// tested first because calling an empty std::function throws.
void stand_up(WorldActionContext& ctx) {
  if (!ctx.world.sitting) return;
  ctx.world.sitting = false;
  if (ctx.hooks.force_move_sync) ctx.hooks.force_move_sync();
}

// The name tells the cast what it is aimed at: an operator's alias, "corpse:" with an id,
// "hostile", or nothing for a cast on self.
void begin_offline_cast(WorldActionContext& ctx, AbilityId a, bool on_self, std::optional<std::string> name) {
  begin_cast(ctx.world, static_cast<u8>(a), on_self, std::move(name));
  push_cue(ctx, SoundKind::CastBegin, true);
  refuse(ctx, fmt::format("You begin casting {}...", info(a).display_name));
}

// Rolls for a skill raise on the offline paths. Only a raise marks the sheet for sync and writes a
// line; otherwise it ends silently.
void practice(WorldActionContext& ctx, SkillId skill) {
  OperatorSheet& sheet = ctx.sheet;
  const SkillUpRoll up = roll_skill_up(sheet.skills, sheet.class_id, level_of(sheet), skill, ctx.random);
  if (!up.raised) return;
  sheet.sync_needed = true;
  post_skill_line(ctx, skill_up_text(skill, up.value));
}

// [SECTION] Fishing, Sense Heading, Synth-Bandages

void use_fishing(WorldActionContext& ctx) {
  VectorWorld& world = ctx.world;
  // Read before the fishing calls below, because they may move the state on and the test at the
  // end needs the state from before the press.
  const bool was_idle = world.fishing_state == FishingState::Idle;
  std::vector<WorldEvent> events;
  if (!was_idle) {
    events = advance_fishing(world, true, false, 0.0f, ctx.japanese);
  } else if (std::optional<WorldEvent> cast = cast_fishing_line(world, ctx.japanese)) {
    events.push_back(std::move(*cast));
  } else {
    events.push_back(world_event::LogLine{
        ctx.japanese ? "[釣り] // 水辺または桟橋の端に近づいてから釣り糸を垂らしてください。"
                     : "[FISH] // Move closer to open water or a pier edge to cast your line."});
  }
  apply_world_events(ctx, std::move(events));
  // Only the step from Idle to LineOut counts as a cast. A press that carries on a running one, or
  // one refused for lack of water, reports nothing to the relay.
  if (was_idle && world.fishing_state == FishingState::LineOut && ctx.online()) {
    queue_request(ctx, client_msg::RecordFishingCast{});
  }
}

void use_sense_heading(WorldActionContext& ctx) {
  VectorWorld& world = ctx.world;
  OperatorSheet& sheet = ctx.sheet;
  // Set before the online branch, so both modes wait the same 2 seconds.
  world.ability_cooldowns[cast_cost(static_cast<u8>(AbilityId::SenseHeading), sheet.level).cooldown_group] = 2.0f;
  if (ctx.online()) {
    queue_request(ctx, client_msg::UseAbility{AbilityId::SenseHeading, true, std::nullopt, std::nullopt, std::nullopt});
    return;
  }
  const u32 skill = sheet.skills.sense_heading;
  const u32 r = ctx.random.d(100) - 1;
  // The bound is 25 plus twice the skill, cut off at 98: skill 0 gives 25, skill 30 gives 85, and
  // skill 37 would give 99 but stays at 98. Even a high skill can therefore fail.
  if (r < std::min<u32>(2 * skill + 25, 98)) {
    refuse(ctx, fmt::format("You think you are heading {}.", compass_word(world.avatar_yaw)));
  } else {
    refuse(ctx, "You have no idea what direction you are facing.");
  }
  // Skill stops rising at 200. Below that the raise is rolled whether or not the heading was
  // found.
  if (skill >= 200) return;
  const f64 w = sheet.class_id == ClassId::Conduit ? 90.0 : 75.0;
  // The test for zero keeps the unsigned subtraction from wrapping round at skill 0, which thus
  // counts the same as skill 1.
  const f64 ratio = std::min(static_cast<f64>(skill > 0 ? skill - 1 : 0) / 199.0, 1.0);
  // The chance falls as the skill grows. At skill 1 it is 0.085, or 0.102 for a Conduit, whose
  // weight is 90/75 = 1.2; at skill 199 it is down to about 0.049 for the other classes.
  const f64 chance = std::clamp(w / 75.0 * 0.085 * (1.0 - 0.42 * ratio), 0.02, 0.14);
  if (ctx.random.u() < chance) {
    sheet.skills.sense_heading += 1;
    sheet.sync_needed = true;
    post_skill_line(ctx, skill_up_text(SkillId::SenseHeading, sheet.skills.sense_heading));
  }
}

struct BandagePlace {
  std::size_t slot = 0;
  // An index into the bag of that slot; empty when the stack lies in the general slot itself.
  std::optional<std::size_t> sub;
};

// Looks at each general slot and then into its bag before going on to the next slot, so the first
// stack in that order is the one used up. Stacks with a count of zero are passed over.
std::optional<BandagePlace> find_bandages(const OperatorSheet& sheet) {
  auto is_bandage = [](const ItemSlot& s) { return s && s->id_key == BANDAGE_KEY && s->count > 0; };
  for (std::size_t slot = 0; slot < GENERAL_SLOTS; ++slot) {
    if (is_bandage(sheet.general[slot])) return BandagePlace{slot, std::nullopt};
    const BagList& bag = sheet.bags[slot];
    for (std::size_t sub = 0; sub < bag.size(); ++sub) {
      if (is_bandage(bag[sub])) return BandagePlace{slot, sub};
    }
  }
  return std::nullopt;
}

void use_bandage(WorldActionContext& ctx) {
  OperatorSheet& sheet = ctx.sheet;
  const std::optional<BandagePlace> place = find_bandages(sheet);
  if (!place) return refuse(ctx, "You do not have any Synth-Bandages to bind wounds.");
  // Online only the place of the stack is recorded. The attack and HP checks, the heal and the
  // cooldown below belong to the offline path.
  if (ctx.online()) {
    // The inventory's own bandage request: it goes out once, through the
    // record of requests in flight, however the ability was used.
    sheet.pending_bandage =
        InventoryPlace{static_cast<u8>(place->slot), place->sub ? std::optional<u8>(static_cast<u8>(*place->sub)) : std::nullopt};
    return;
  }
  // Must come before the stack is touched: while the link is down, a local heal would change the
  // online character.
  if (ctx.reconnecting()) return refuse(ctx, std::string(RECONNECTING_REFUSAL_TEXT));
  if (ctx.world.auto_attack) return refuse(ctx, "You cannot bind wounds with Synth-Bandages while attacking!");
  // Half of max HP in whole numbers, at least 1: a maximum of 25 gives a limit of 12.
  const i32 limit = std::max(sheet.max_hp / 2, 1);
  if (sheet.hp >= limit) return refuse(ctx, "Synth-Bandages can only bind wounds up to 50% Max HP.");
  // The last check that can fail, so a failed take leaves the cooldown and the HP as they were.
  if (!take_from_slot(sheet, place->slot, place->sub.has_value(), place->sub.value_or(0), 1)) return;
  ctx.world.ability_cooldowns[cast_cost(static_cast<u8>(AbilityId::BindWound), sheet.level).cooldown_group] = 4.0f;
  const i64 l = level_of(sheet);
  // The smallest of the skill, 5 * level + 5 and 200, divided by 6 without remainder, plus 6. At
  // level 3 with skill 40 the level term 20 wins: 20 / 6 = 3, so the heal is 9.
  const i64 heal = std::min<i64>({sheet.skills.bind_wound, 5 * l + 5, 200}) / 6 + 6;
  const i32 before = sheet.hp;
  // Cut at the limit, and the line reports what was really gained: with 100 max HP, 45 HP and a
  // heal of 9, HP stops at 50 and the line says +5.
  sheet.hp = static_cast<i32>(std::min<i64>(sheet.hp + heal, limit));
  refuse(ctx, fmt::format("You bind your wounds with Synth-Bandages (+{} HP).", sheet.hp - before));
  practice(ctx, SkillId::BindWound);
}

// [SECTION] Spells

// The friendly target of a spell: self, or the named operator in range.
struct FriendlyTarget {
  bool on_self = false;
  std::optional<std::string> name;
};

// An operator whose distance can't be found falls through to the same line as having no friendly
// target; one that is too far away gets a line of its own. In both cases the line is already
// written, so the caller just returns.
std::optional<FriendlyTarget> friendly_target(WorldActionContext& ctx) {
  const std::optional<WorldTarget>& t = ctx.world.target;
  if (t && std::holds_alternative<target::SelfOperator>(*t)) return FriendlyTarget{true, std::nullopt};
  if (t && std::holds_alternative<target::Operator>(*t)) {
    const std::string& alias = std::get<target::Operator>(*t).alias;
    const std::optional<f32> d = operator_distance(ctx.world, alias);
    if (d) {
      if (*d > FRIENDLY_SPELL_RANGE) {
        refuse(ctx, "Your target is out of range.");
        return std::nullopt;
      }
      return FriendlyTarget{false, utf8_lossy(alias)};
    }
  }
  refuse(ctx, "You must first select a valid friendly target.");
  return std::nullopt;
}

// The target is checked before the SRC, and standing up comes last. Online the relay gets the
// request and no local cast starts.
void cast_friendly(WorldActionContext& ctx, AbilityId a) {
  const std::optional<FriendlyTarget> t = friendly_target(ctx);
  if (!t) return;
  if (!src_covers(ctx, a, cast_cost(static_cast<u8>(a), ctx.sheet.level).src)) return;
  stand_up(ctx);
  if (ctx.online()) {
    queue_request(ctx, client_msg::UseAbility{a, t->on_self, t->name, std::nullopt, std::nullopt});
    return;
  }
  begin_offline_cast(ctx, a, t->on_self, t->name);
}

// Ignores the current target, so these spells work with anything or nothing selected.
void cast_on_self(WorldActionContext& ctx, AbilityId a) {
  if (!src_covers(ctx, a, cast_cost(static_cast<u8>(a), ctx.sheet.level).src)) return;
  stand_up(ctx);
  if (ctx.online()) {
    queue_request(ctx, client_msg::UseAbility{a, true, std::nullopt, std::nullopt, std::nullopt});
    return;
  }
  begin_offline_cast(ctx, a, true, std::nullopt);
}

void cast_revive_spark(WorldActionContext& ctx) {
  const std::optional<WorldTarget>& t = ctx.world.target;
  const auto* corpse_target = t ? std::get_if<target::Corpse>(&*t) : nullptr;
  if (corpse_target == nullptr) return refuse(ctx, "Target a fallen operator's corpse first to cast Revive Spark.");
  const u64 id = corpse_target->corpse_id;
  // The target holds only the corpse's id, so the corpse is looked up afresh; it may have gone
  // since it was selected.
  const auto it = std::find_if(ctx.world.corpses.begin(), ctx.world.corpses.end(),
                               [&](const WorldCorpse& c) { return c.corpse_id == id; });
  if (it == ctx.world.corpses.end()) return refuse(ctx, "That corpse has already vanished.");
  if (!it->is_player_corpse) return refuse(ctx, "Revive Spark can only be cast upon a fallen operator's corpse.");
  if (it->rezzed) return refuse(ctx, "That corpse has already received a resurrection.");
  const std::optional<f32> d = corpse_distance(ctx.world, id);
  // A corpse with no known distance counts as out of range.
  if (!d || *d > FRIENDLY_SPELL_RANGE) return refuse(ctx, "That corpse is out of range.");
  if (!src_covers(ctx, AbilityId::ReviveSpark, cast_cost(static_cast<u8>(AbilityId::ReviveSpark), 1).src)) return;
  // Comes before stand_up, so a refusal during a reconnect changes nothing in the world.
  if (ctx.reconnecting()) return refuse(ctx, std::string(RECONNECTING_REFUSAL_TEXT));
  stand_up(ctx);
  if (ctx.online()) {
    queue_request(ctx, client_msg::UseAbility{AbilityId::ReviveSpark, false, std::nullopt, std::nullopt, id});
    return;
  }
  // The offline cast takes a name but no corpse id, so the id travels as text: corpse 42 becomes
  // "corpse:42".
  begin_offline_cast(ctx, AbilityId::ReviveSpark, false, fmt::format("corpse:{}", id));
}

// [SECTION] The sandbox creature a kick, taunt or lance is aimed at

struct SandboxFoe {
  std::string_view name;
  // The pointers lead into the creature's own slot in VectorWorld, so writes through them change
  // the live creature. They hold only as long as those containers are not resized, so a SandboxFoe
  // must not be kept beyond the current action.
  i32* hp = nullptr;
  i32 max_hp = 0;
  f32* hit_flash = nullptr;
  f32* respawn_timer = nullptr;
  bool* aggro = nullptr;
  u8 level = 1;
  MobKind kind = MobKind::DesertSnake;
  // Position, facing and distance are copies from the moment of lookup and do not follow the
  // creature.
  f32 x = 0.0f, z = 0.0f, yaw = 0.0f;
  f32 distance = 0.0f;
  // Used by the kick alone; taunt goes by TAUNT_REACH and Solar Lance by FRIENDLY_SPELL_RANGE.
  f32 kick_reach = 0.0f;
  // Written to respawn_timer when a kick kills the creature.
  f32 kick_respawn = 0.0f;
};

// Chooses the wording in foe_or_refuse. SnakeGone is given only for a targeted desert snake
// without a distance; having no target, or any other failure, is NotAnEnemy.
enum class FoeRefusal : u8 { SnakeGone, NotAnEnemy };

// Brings the four kinds of sandbox target into one record, so that kick and taunt need no case for
// each. The distance is asked for first in each branch, and an empty answer leaves before the
// container is indexed.
std::variant<SandboxFoe, FoeRefusal> sandbox_foe(VectorWorld& world) {
  if (!world.target) return FoeRefusal::NotAnEnemy;
  const WorldTarget& t = *world.target;
  if (const auto* s = std::get_if<target::SandboxDesertSnake>(&t)) {
    const std::optional<f32> d = sidewinder_distance(world, s->slot);
    if (!d) return FoeRefusal::SnakeGone;
    SidewinderSlot& slot = world.sidewinders[s->slot];
    return SandboxFoe{mob_kind_name(MobKind::DesertSnake), &slot.hp, slot.max_hp, &slot.hit_flash,
                      &slot.respawn_timer, &slot.aggro, 1, MobKind::DesertSnake, slot.x, slot.z, slot.yaw, *d,
                      DESERT_SNAKE_MELEE_RANGE, 25.0f};
  }
  if (const auto* s = std::get_if<target::SandboxLargeSnake>(&t)) {
    const std::optional<f32> d = sandbox_creature_distance_lo(world, s->slot);
    if (!d) return FoeRefusal::NotAnEnemy;
    CreatureSlot& slot = world.creature_slots[s->slot];
    return SandboxFoe{mob_kind_name(MobKind::LargeSnake), &slot.hp, slot.max_hp, &slot.hit_flash,
                      &slot.respawn_timer, &slot.aggro, slot.level, MobKind::LargeSnake, slot.x, slot.z, slot.yaw, *d,
                      4.1f, 45.0f};
  }
  if (const auto* s = std::get_if<target::SandboxScorpion>(&t)) {
    const std::optional<f32> d = sandbox_creature_distance_hi(world, s->index);
    if (!d) return FoeRefusal::NotAnEnemy;
    // Large snakes and scorpions share creature_slots. The target's index counts from the first
    // scorpion, so the base has to be added.
    CreatureSlot& slot = world.creature_slots[SCORPION_SLOT_BASE + s->index];
    return SandboxFoe{mob_kind_name(MobKind::DesertScorpion), &slot.hp, slot.max_hp, &slot.hit_flash,
                      &slot.respawn_timer, &slot.aggro, slot.level, MobKind::DesertScorpion, slot.x, slot.z,
                      slot.yaw, *d, 4.2f, 60.0f};
  }
  if (const auto* c = std::get_if<target::Creature>(&t)) {
    const std::optional<f32> d = roaming_creature_distance(world, c->index);
    if (!d) return FoeRefusal::NotAnEnemy;
    SandboxCreature& cr = world.sandbox_creatures[c->index];
    // A Prismatic Beetle stays away almost three times as long as the other roaming creatures.
    const f32 respawn = cr.kind == MobKind::PrismaticBeetle ? 180.0f : 65.0f;
    return SandboxFoe{mob_kind_name(cr.kind), &cr.hp, cr.max_hp, &cr.hit_flash, &cr.respawn_timer, &cr.aggro,
                      cr.level, cr.kind, cr.x, cr.z, cr.yaw, *d, 4.2f, respawn};
  }
  // Reached by the remaining target types, among them corpses, operators and relay mobs.
  return FoeRefusal::NotAnEnemy;
}

// Returns a copy of the record, but its pointers still lead to the same live creature. When it
// returns nothing, the refusal has been written.
std::optional<SandboxFoe> foe_or_refuse(WorldActionContext& ctx, std::string_view verb) {
  auto foe = sandbox_foe(ctx.world);
  if (auto* f = std::get_if<SandboxFoe>(&foe)) return *f;
  if (std::get<FoeRefusal>(foe) == FoeRefusal::SnakeGone) {
    refuse(ctx, fmt::format("You must target a living enemy to {}.", verb));
  } else {
    refuse(ctx, fmt::format("You must target an enemy to use {}.", verb));
  }
  return std::nullopt;
}

// A grey opponent teaches nothing.
bool teaches(i32 level, u8 foe_level) {
  const i32 m = std::max<i32>(foe_level, 1);
  // A foe of equal or higher level teaches; a lower one may trail by a third of the level, or by 4
  // if that is more. At level 30 the gap may be 10, so level 20 teaches and 19 does not; at level
  // 9 it may be 4, so 5 teaches and 4 does not.
  return m >= level || level - m <= std::max(4, level / 3);
}

// Checks SRC before the target, unlike cast_friendly, so an operator short of SRC hears of that
// first. Online the target must be a relay mob, offline a sandbox creature.
void cast_solar_lance(WorldActionContext& ctx) {
  if (!src_covers(ctx, AbilityId::SolarLance, cast_cost(static_cast<u8>(AbilityId::SolarLance), 1).src)) return;
  const std::optional<WorldTarget>& t = ctx.world.target;
  if (ctx.online()) {
    const auto* mob = t ? std::get_if<target::Mob>(&*t) : nullptr;
    if (mob == nullptr) return refuse(ctx, "You must target an enemy to cast Solar Lance.");
    const std::optional<f32> d = mob_distance(ctx.world, mob->mob_id);
    if (!d || *d > FRIENDLY_SPELL_RANGE) return refuse(ctx, "Your target is out of range.");
    stand_up(ctx);
    queue_request(ctx, client_msg::UseAbility{AbilityId::SolarLance, false, std::nullopt, mob->mob_id, std::nullopt});
    return;
  }
  const auto foe = sandbox_foe(ctx.world);
  // No foe and a foe too far away share one line here, which is why foe_or_refuse is not used.
  const auto* f = std::get_if<SandboxFoe>(&foe);
  if (f == nullptr || f->distance > FRIENDLY_SPELL_RANGE) {
    return refuse(ctx, "You must target a living enemy within range to cast Solar Lance.");
  }
  stand_up(ctx);
  // The cast records only that it is aimed at an enemy; which creature was checked for range is
  // not passed on.
  begin_offline_cast(ctx, AbilityId::SolarLance, false, std::string("hostile"));
}

// [SECTION] Kick and taunt

f32 relay_kick_reach(MobKind kind) {
  // Reach for relay mobs only; sandbox creatures carry theirs in kick_reach.
  if (kind == MobKind::GiantRat) return 5.3f;
  if (kind == MobKind::AncientSandworm) return 7.1f;
  return 4.5f;
}

// Shared by kick and taunt. Only the kick checks distance here, and it needs the mob's entry as
// well, because the reach depends on its kind; a taunt goes out for any targeted mob.
void melee_online(WorldActionContext& ctx, AbilityId a) {
  VectorWorld& world = ctx.world;
  const auto* mob = world.target ? std::get_if<target::Mob>(&*world.target) : nullptr;
  if (mob == nullptr) return refuse(ctx, fmt::format("You must target an enemy to use {}.", info(a).display_name));
  if (a == AbilityId::Kick) {
    const auto it = std::find_if(world.relay_mobs.begin(), world.relay_mobs.end(),
                                 [&](const RelayMob& m) { return m.mob_id == mob->mob_id; });
    const std::optional<f32> d = mob_distance(world, mob->mob_id);
    if (it == world.relay_mobs.end() || !d || *d > relay_kick_reach(it->kind)) {
      return refuse(ctx, "Your target is too far away to Kick!");
    }
    // Endurance, flash and sound are applied at once, without waiting for the relay's answer.
    world.endurance = std::max(world.endurance - KICK_ENDURANCE, 0.0f);
    world.kick_flash = 1.0f;
    push_cue(ctx, SoundKind::KickSwing, true);
  }
  queue_request(ctx, client_msg::UseAbility{a, false, std::nullopt, mob->mob_id, std::nullopt});
}

void kick_offline(WorldActionContext& ctx) {
  VectorWorld& world = ctx.world;
  OperatorSheet& sheet = ctx.sheet;
  const std::optional<SandboxFoe> foe = foe_or_refuse(ctx, "Kick");
  if (!foe) return;
  if (foe->distance > foe->kick_reach) return refuse(ctx, "Your target is too far away to Kick!");
  // Endurance, cooldown, flash and sound come before the roll, so a miss costs as much as a hit. A
  // kick out of reach has already returned and costs nothing.
  world.endurance = std::max(world.endurance - KICK_ENDURANCE, 0.0f);
  // The index is the kick's cooldown group written out; it has to agree with the group cast_cost
  // gives for Kick, since that is the one activate_ability reads.
  world.ability_cooldowns[0] = 8.0f;
  world.kick_flash = 1.0f;
  push_cue(ctx, SoundKind::KickSwing, true);
  const i32 level = level_of(sheet);
  const AbilityMagnitude blow =
      roll_ability_magnitude(static_cast<u32>(level), sheet.skills.kick, foe->level, ctx.random);
  // Comes after the roll, so a raise first helps the next kick. Hits and misses both give
  // practice.
  if (teaches(level, foe->level)) practice(ctx, SkillId::Kick);
  *foe->aggro = true;
  // The creature has been provoked by now, so a miss still draws it into the fight.
  if (!blow.success) {
    push_cue(ctx, SoundKind::Miss);
    return refuse(ctx, fmt::format("[COMBAT] // You try to kick {}, but miss!", foe->name));
  }
  push_cue(ctx, SoundKind::BluntHit, true);
  *foe->hp = std::max(*foe->hp - blow.amount, 0);
  *foe->hit_flash = 0.25f;
  // Shows the HP left after the blow: 12 damage to a creature at 30 of 40 reads 18/40.
  post_system_line(ctx, fmt::format("[COMBAT] // You kick {} for {} damage! ({}/{} HP)", foe->name, blow.amount,
                                    *foe->hp, foe->max_hp));
  if (*foe->hp > 0) return;
  *foe->aggro = false;
  *foe->respawn_timer = foe->kick_respawn;
  // The fight is over, so swings and selection end with it. The record was copied out of the
  // lookup, so its name, kind and position can still be read after the target is reset.
  world.auto_attack = false;
  world.target.reset();
  // Is handed the whole world, and none of the foe's pointers are used from here on; keep it that
  // way if steps are added below.
  loot_tables(world, foe->kind, foe->level, foe->x, foe->z, foe->yaw, ctx.random);
  const u32 xp = kill_xp(static_cast<u32>(level), foe->level);
  post_system_line(ctx, fmt::format("[COMBAT] // {} has been slain! (+{} XP)", foe->name, xp));
  apply_world_event(ctx, world_event::XpGain{xp});
}

void taunt_offline(WorldActionContext& ctx) {
  OperatorSheet& sheet = ctx.sheet;
  const std::optional<SandboxFoe> foe = foe_or_refuse(ctx, "Taunt");
  if (!foe) return;
  if (foe->distance > TAUNT_REACH) return refuse(ctx, "Your target is too far away to Taunt!");
  // The taunt's cooldown group, written out as for the kick; it must match what cast_cost gives
  // for Taunt.
  ctx.world.ability_cooldowns[1] = 6.0f;
  const i32 level = level_of(sheet);
  const bool landed = roll_ability_hit(static_cast<u32>(level), sheet.skills.taunt, foe->level, ctx.random);
  // As with the kick, practice follows the roll, and the creature is provoked whether or not the
  // taunt landed.
  if (teaches(level, foe->level)) practice(ctx, SkillId::Taunt);
  *foe->aggro = true;
  refuse(ctx, landed ? fmt::format("You taunt {}, capturing its attention!", foe->name)
                     : fmt::format("You fail to taunt {}.", foe->name));
}

}  // namespace

std::string_view compass_word(f32 heading) {
  f64 degrees = std::fmod(static_cast<f64>(heading) * 57.29578, 360.0);
  // fmod keeps the sign of its input, so a negative heading is lifted into 0 to 360: -90 becomes
  // 270, which is West.
  if (degrees < 0.0) degrees += 360.0;
  // Adding half a sector centres each word on its direction. 350 degrees gives 372.5 / 45, rounded
  // down to 8, and the remainder by 8 brings it back to 0, North; 22.5 degrees is the first that
  // reads NorthEast.
  const auto sector = static_cast<std::size_t>(std::floor((degrees + 22.5) / 45.0)) % COMPASS_WORDS.size();
  return COMPASS_WORDS[sector];
}

void activate_ability(WorldActionContext& ctx, u8 code) {
  // Unknown codes are dropped without a line. This has to stay ahead of the cast to AbilityId and
  // each table lookup.
  if (code >= ABILITY_INFO.size()) return;
  const auto a = static_cast<AbilityId>(code);
  VectorWorld& world = ctx.world;
  OperatorSheet& sheet = ctx.sheet;

  // 1. Fishing has neither a cooldown gate nor a class check.
  if (a == AbilityId::Fish) return use_fishing(ctx);

  // 2. Cooldown.
  const u8 group = cast_cost(code, sheet.level).cooldown_group;
  // Cooldowns are kept by group and not by ability, so any abilities that share a group hold each
  // other back.
  const f32 remaining = std::max(world.ability_cooldowns[group], 0.0f);
  // The last moment is forgiven: 0.04 seconds left goes through, 0.06 is refused.
  if (remaining > COOLDOWN_GRACE_SECS) {
    return refuse(ctx, fmt::format("{} is recharging ({:.1f}s remaining).", info(a).display_name, remaining));
  }

  // 3, 4. Skills that need no class.
  if (a == AbilityId::SenseHeading) return use_sense_heading(ctx);
  if (a == AbilityId::BindWound) return use_bandage(ctx);

  // 5. Everything else.
  if (sheet.class_id == ClassId::None) return refuse(ctx, "Choose your class first.");
  if (!class_permits(sheet.class_id, a)) return refuse(ctx, "Your class cannot use that ability.");
  // A running cast blocks kicks and taunts as well as spells; fishing, Sense Heading and bandages
  // have branched off above and are not held up by it.
  if (world.cast_kind != NO_CAST) return refuse(ctx, "You are already casting a spell!");
  // Fills in what the class has at this level before the Field Book is checked, so these are not
  // refused as unscribed. Repeats add nothing to the set.
  for (AbilityId own : class_abilities(sheet.class_id, level_of(sheet))) sheet.scribed.insert(static_cast<u8>(own));
  if (is_waveform(a)) {
    if (!sheet.scribed.contains(code)) {
      return refuse(ctx, fmt::format("[BOOK] // You have not scribed {} into your Field Book yet.",
                                     info(a).display_name));
    }
    // Still needed after the scribed check: Aegis Harmonic in the book of a level 1 operator is
    // refused here, since it needs level 2.
    if (level_of(sheet) < info(a).level_needed) {
      return refuse(ctx, fmt::format("{} requires Level {}.", info(a).display_name, info(a).level_needed));
    }
  }
  // Covers both the online and the offline kick, which each take the same amount off later.
  if (a == AbilityId::Kick && world.endurance < KICK_ENDURANCE) return refuse(ctx, "You are too exhausted to Kick!");

  switch (a) {
    case AbilityId::Mend:
    case AbilityId::PhaseWard:
    case AbilityId::AegisHarmonic:
      return cast_friendly(ctx, a);
    case AbilityId::BastionPulse:
    case AbilityId::VectorStride:
      return cast_on_self(ctx, a);
    case AbilityId::ReviveSpark:
      return cast_revive_spark(ctx);
    case AbilityId::SolarLance:
      return cast_solar_lance(ctx);
    case AbilityId::Kick:
      return ctx.online() ? melee_online(ctx, a) : kick_offline(ctx);
    case AbilityId::Taunt:
      return ctx.online() ? melee_online(ctx, a) : taunt_offline(ctx);
    // Fishing, Sense Heading and Bind Wound have returned before the switch, so no ability in the
    // table ends here.
    default:
      return;
  }
}

}  // namespace talvo
