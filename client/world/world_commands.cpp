/*
 * Answers the consider command with one chat line about the current target. what_is_considered
 * turns the target into a name, level and disposition, into a finished sentence, or into nothing.
 * consider_target has the first phrased by consider_text, posts the second as it is, and treats
 * nothing as having no target, which also covers the dead and the vanished. The world is only
 * read; the result goes to the chat.
 */
#include "client/world/world_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "client/world/vector_world.hpp"
#include "proto/aliases.hpp"
#include "proto/combat.hpp"
#include "proto/item_catalog.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo {

namespace {

// These values are handed to consider_text as plain numbers, so they must keep the meaning it
// gives them.
constexpr u8 kHostile = 0;
constexpr u8 kApprehensive = 1;
constexpr u8 kIndifferent = 2;
constexpr u8 kAmiable = 3;

// Who is considered, or the fixed sentence of a target without a level.
struct Considered {
  std::string name;
  i32 level = 1;
  u8 disposition = kAmiable;
};
// The tone goes straight into the chat line, in the place where a considered target's band goes.
struct FixedSentence {
  std::string text;
  u8 tone = 0;
};

// Hit points alone are not enough: a slot whose respawn timer still runs counts as absent.
bool sandbox_alive(i32 hp, f32 respawn_timer) { return hp > 0 && respawn_timer <= 0.0f; }

// A standing of 99 is still apprehensive; 100 is the first indifferent value.
u8 hall_npc_disposition(const VectorWorld& w) { return w.veskar_standing < 100 ? kApprehensive : kIndifferent; }

// Without aggro the kind alone decides. With aggro the answer is hostile, except for a passive
// creature known to be after another operator; if either id is missing, it stays hostile.
u8 relay_mob_disposition(const VectorWorld& w, const RelayMob& mob) {
  const bool passive = mob_kind_is_passive(mob.kind);
  if (!mob.aggro) return passive ? kIndifferent : kHostile;
  // A passive creature busy with someone else is no threat to us.
  if (passive && mob.target_operator_id && w.local_operator_id && *mob.target_operator_id != *w.local_operator_id)
    return kIndifferent;
  return kHostile;
}

std::string kind_name(MobKind kind) { return std::string(mob_kind_name(kind)); }

using Outcome = std::variant<std::monostate, Considered, FixedSentence>;

// Each target alternative has its own branch, and an empty return means there is nothing to
// consider. The last branch asserts that only Skiff is left, so a new alternative does not compile
// until it is handled.
Outcome what_is_considered(const WorldActionContext& ctx, const WorldTarget& target) {
  const VectorWorld& w = ctx.world;
  const i32 own_level = std::max(ctx.sheet.level, 1);
  return std::visit(
      [&](const auto& t) -> Outcome {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, target::SelfOperator>) {
          return Considered{clean_alias(w.local_alias), own_level, kAmiable};
        } else if constexpr (std::is_same_v<T, target::Operator>) {
          // Level 1 stands when offline or when no remote operator matches the alias.
          i32 level = 1;
          if (w.relay_mode) {
            const RemoteOperator* op = find_alias_ignore_case(std::span<const RemoteOperator>(w.remote_operators),
                                                              clean_alias_view(t.alias),
                                                              [](const RemoteOperator& r) { return r.alias; });
            if (op) level = std::max(op->level, 1);
          }
          return Considered{clean_alias(t.alias), level, kAmiable};
        } else if constexpr (std::is_same_v<T, target::Sentinel>) {
          // The mask keeps the index within the two Sentinels: slot 3 reads entry 1.
          return Considered{w.sentinels[t.slot & 1].name, 50, kAmiable};
        } else if constexpr (std::is_same_v<T, target::KraaVek>) {
          return Considered{"Kraa'Vek", 35, kAmiable};
        } else if constexpr (std::is_same_v<T, target::KaelZir>) {
          return Considered{"Kael'Zir", 35, kAmiable};
        } else if constexpr (std::is_same_v<T, target::SuraVel>) {
          return Considered{"Sura'Vel", 32, kAmiable};
        } else if constexpr (std::is_same_v<T, target::EmissaryVaelKor>) {
          return Considered{"Emissary Vael'Kor", 65, hall_npc_disposition(w)};
        } else if constexpr (std::is_same_v<T, target::AsceticVaelThun>) {
          return Considered{"Ascetic Vael'Thun", 60, hall_npc_disposition(w)};
        } else if constexpr (std::is_same_v<T, target::SandboxDesertSnake>) {
          if (t.slot >= w.sidewinders.size()) return {};
          const SidewinderSlot& s = w.sidewinders[t.slot];
          if (!sandbox_alive(s.hp, s.respawn_timer)) return {};
          return Considered{"a_desert_snake", 1, kHostile};
        } else if constexpr (std::is_same_v<T, target::SandboxLargeSnake>) {
          // Large snakes own only the first six entries of the shared array; a higher slot would
          // read a scorpion.
          if (t.slot >= 6) return {};
          const CreatureSlot& s = w.creature_slots[t.slot];
          if (!sandbox_alive(s.hp, s.respawn_timer)) return {};
          return Considered{"a_large_snake", s.level, kHostile};
        } else if constexpr (std::is_same_v<T, target::SandboxScorpion>) {
          if (t.index >= 14) return {};
          // Scorpions begin after the six snakes, so index 13 reads entry 19, the last one.
          const CreatureSlot& s = w.creature_slots[6 + t.index];
          if (!sandbox_alive(s.hp, s.respawn_timer)) return {};
          return Considered{"a_desert_scorpion", s.level, kHostile};
        } else if constexpr (std::is_same_v<T, target::Creature>) {
          if (t.index >= w.sandbox_creatures.size()) return {};
          const SandboxCreature& c = w.sandbox_creatures[t.index];
          if (!sandbox_alive(c.hp, c.respawn_timer)) return {};
          // A passive kind is indifferent until it has aggro; other kinds are hostile even when
          // calm.
          const u8 d = mob_kind_is_passive(c.kind) && !c.aggro ? kIndifferent : kHostile;
          return Considered{kind_name(c.kind), c.level, d};
        } else if constexpr (std::is_same_v<T, target::SandboxSandworm>) {
          // The comparison relies on the order of WormPhase: in phases before Breaching the worm
          // cannot be considered, even with full hit points.
          if (!sandbox_alive(w.worm_hp, w.worm_respawn_timer) || w.worm_phase < WormPhase::Breaching) return {};
          return Considered{"an_ancient_sandworm", 60, kHostile};
        } else if constexpr (std::is_same_v<T, target::Mob>) {
          for (const RelayMob& m : w.relay_mobs) {
            if (m.mob_id != t.mob_id) continue;
            // A relay mob has no respawn timer to test here, so its hit points alone tell whether
            // it is dead.
            if (m.hp <= 0) return {};
            return Considered{kind_name(m.kind), m.level, relay_mob_disposition(w, m)};
          }
          return {};
        } else if constexpr (std::is_same_v<T, target::Corpse>) {
          for (const WorldCorpse& c : w.corpses) {
            if (c.corpse_id != t.corpse_id) continue;
            // Only a player's corpse can mention resurrection; for other corpses the rezzed flag
            // is not read.
            if (!c.is_player_corpse) return FixedSentence{c.name + " lies motionless upon the sand.", 0};
            return FixedSentence{c.name + (c.rezzed ? " lies motionless (already resurrected)."
                                                    : " lies motionless awaiting recovery."),
                                 0};
          }
          return {};
        } else if constexpr (std::is_same_v<T, target::GroundItem>) {
          for (const GroundItem& g : w.ground_items) {
            if (g.ground_id != t.ground_id) continue;
            const ItemDef* def = find_item_def(g.id_key);
            // An item without a catalog entry is shown by its raw key, so the sentence never lacks
            // a subject.
            const std::string name = def ? std::string(def->item_name) : g.id_key;
            return FixedSentence{name + " rests unclaimed upon the ground.", 4};
          }
          return {};
        } else {
          static_assert(std::is_same_v<T, target::Skiff>);
          const std::string_view model = t.skiff_id == TANDEM_SLOT ? "SAND_SKIFF // MK-II TANDEM" : "SAND_SKIFF // MK-I";
          return FixedSentence{std::string(model) + " hovers quietly above the sand.", 4};
        }
      },
      target);
}

}  // namespace

// The cases are the underlying values of MobKind, so renumbering that enum changes which creatures
// count as passive. A kind not listed is not passive, which makes it hostile when considered.
bool mob_kind_is_passive(MobKind kind) {
  switch (static_cast<u8>(kind)) {
    case 2: case 4: case 6: case 7: case 8: case 9: case 10: return true;
    default: return false;
  }
}

void consider_target(WorldActionContext& ctx) {
  const f64 now = ctx.clock.monotonic_seconds();
  const Outcome outcome = ctx.world.target ? what_is_considered(ctx, *ctx.world.target) : Outcome{};
  if (const auto* c = std::get_if<Considered>(&outcome)) {
    // The operator's own level is raised to at least 1, as it is for a self target, so considering
    // oneself compares equal levels.
    ConsiderResult r = consider_text(c->name, std::max(ctx.sheet.level, 1), c->level, c->disposition);
    ChatLineKind kind = ChatLineKind::of(ChatLineTag::Toned);
    // The band found by the level comparison becomes the tone of the line.
    kind.tone = static_cast<u8>(r.band);
    push_log_line(ctx.deck, std::move(kind), std::nullopt, std::move(r.text), now);
  } else if (const auto* f = std::get_if<FixedSentence>(&outcome)) {
    ChatLineKind kind = ChatLineKind::of(ChatLineTag::Toned);
    kind.tone = f->tone;
    push_log_line(ctx.deck, std::move(kind), std::nullopt, f->text, now);
  } else {
    // This is also reached with a target still set, when its record is gone, dead or out of range
    // of its list. The target itself is not cleared.
    post_system_line(ctx, std::string(kConsiderNoTargetLine));
  }
}

}  // namespace talvo
