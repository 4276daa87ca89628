/*
 * Switches auto-attack on and off and decides what the pad's X button does. judge_target turns the
 * current target into a Verdict, either a first swing delay or a line of refusal, and
 * toggle_auto_attack puts it into effect. target_is_living_hostile gives a plain yes or no on the
 * target for route_pad_x_button. Both walk the target variant by type and look the creature up
 * again, because a target holds only a slot, index or id and may outlive what it points to.
 */
#include "client/world/auto_attack.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "client/world/fishing.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"

namespace talvo {

namespace {

constexpr const char* NO_TARGET_EN = "[COMBAT] // Select a target first (Tab or left-click a creature).";
constexpr const char* NO_TARGET_JA = "[戦闘] // 先に攻撃対象を Tab または左クリックで選択してください。";

// Both parts are needed: a creature with HP but a respawn timer still running does not count as
// alive.
bool alive(i32 hp, f32 respawn_timer) { return hp >= 1 && respawn_timer <= 0.0f; }

// The swing delay when the target may be fought; none otherwise.
struct Verdict {
  // Having a value is the permission to fight; it becomes the swing timer when auto-attack starts.
  std::optional<f32> delay;
  std::string refusal;  // when no delay
  bool clears_auto_attack = false;
};

Verdict judge_target(const VectorWorld& w, bool ja) {
  const std::string no_target = ja ? NO_TARGET_JA : NO_TARGET_EN;
  if (!w.target) return {std::nullopt, no_target};
  // Sandbox creatures can be fought only outside relay mode. Relay mobs are not tied to this flag.
  const bool offline = !w.relay_mode;
  // A dead creature, a bad slot or the wrong mode all end in the same line as having no target.
  const auto fight = [&](bool ok, f32 delay) -> Verdict {
    if (ok) return {delay, {}};
    return {std::nullopt, no_target};
  };
  return std::visit(
      [&](const auto& t) -> Verdict {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, target::SelfOperator>) {
          return {std::nullopt, "You cannot attack yourself."};
        } else if constexpr (std::is_same_v<T, target::Operator>) {
          return {std::nullopt, ja ? "[戦闘] // 他のオペレーターを攻撃することはできません。"
                                   : "[COMBAT] // You cannot attack a fellow TALVO operator."};
        } else if constexpr (std::is_same_v<T, target::Sentinel>) {
          return {std::nullopt, ja ? "[戦闘] // Hall of Morrowgale の守護衛兵を攻撃することはできません。"
                                   : "[COMBAT] // You cannot attack a sworn Sentinel of the Hall of Morrowgale."};
        } else if constexpr (std::is_same_v<T, target::KraaVek>) {
          return {std::nullopt,
                  ja ? "[戦闘] // Kraa'Vek は友好的なオアシス商人です（Eキーまたは右クリックで取引）。"
                     : "[COMBAT] // Kraa'Vek is an amiable Oasis Trader -- press E or right-click to trade.",
                  true};
        } else if constexpr (std::is_same_v<T, target::EmissaryVaelKor>) {
          return {std::nullopt, "[COMBAT] // You cannot attack Emissary Vael'Kor, Veskar Empire Legate."};
        } else if constexpr (std::is_same_v<T, target::AsceticVaelThun>) {
          return {std::nullopt, "[COMBAT] // You cannot attack Ascetic Vael'Thun, Veskar Empire Monk."};
        } else if constexpr (std::is_same_v<T, target::SandboxDesertSnake>) {
          // The bounds test stands before the lookups, and && stops there, so a stale slot is not
          // read.
          const bool ok = offline && t.slot < w.sidewinders.size() &&
                          alive(w.sidewinders[t.slot].hp, w.sidewinders[t.slot].respawn_timer);
          return fight(ok, 0.25f);
        } else if constexpr (std::is_same_v<T, target::SandboxLargeSnake>) {
          const bool ok = offline && t.slot < 6 && alive(w.creature_slots[t.slot].hp, w.creature_slots[t.slot].respawn_timer);
          return fight(ok, 0.1f);
        } else if constexpr (std::is_same_v<T, target::SandboxScorpion>) {
          // creature_slots holds six large snakes and then fourteen scorpions, so scorpion 0 is
          // slot 6 and scorpion 13 is slot 19.
          const bool ok = offline && t.index < 14 &&
                          alive(w.creature_slots[6 + t.index].hp, w.creature_slots[6 + t.index].respawn_timer);
          return fight(ok, 0.1f);
        } else if constexpr (std::is_same_v<T, target::Creature>) {
          const bool ok = offline && t.index < w.sandbox_creatures.size() &&
                          alive(w.sandbox_creatures[t.index].hp, w.sandbox_creatures[t.index].respawn_timer);
          return fight(ok, 0.1f);
        } else if constexpr (std::is_same_v<T, target::SandboxSandworm>) {
          return fight(offline && w.worm_hp >= 1, 0.1f);
        } else if constexpr (std::is_same_v<T, target::Mob>) {
          // A mob that has left the relay's list fails just like one with no HP.
          const bool ok = std::ranges::any_of(w.relay_mobs,
                                              [&](const RelayMob& m) { return m.mob_id == t.mob_id && m.hp >= 1; });
          return fight(ok, 0.05f);
        } else if constexpr (std::is_same_v<T, target::Corpse>) {
          return {std::nullopt, "[COMBAT] // That creature is already slain."};
        } else {
          // Kael'Zir, Sura'Vel, ground items and skiffs.
          return {std::nullopt, no_target};
        }
      },
      *w.target);
}

}  // namespace

void toggle_auto_attack(VectorWorld& world, bool japanese, std::vector<WorldEvent>& events) {
  const auto log = [&](std::string text) { events.emplace_back(world_event::LogLine{std::move(text)}); };
  // Comes before the switch-off, so on a skiff a press changes nothing, even with auto-attack on.
  if (world.piloting || world.riding_aft) {
    log(japanese ? "[SYS] // 近接戦闘を行うにはスキフから降りてください [SPACE / E]。"
                 : "[SYS] // Dismount Skiff [SPACE / E] before engaging melee combat.");
    return;
  }
  // Switching off asks nothing of the target, so it works after the target is dead or gone.
  if (world.auto_attack) {
    world.auto_attack = false;
    log(japanese ? "自動攻撃: OFF" : "Auto-attack OFF.");
    return;
  }
  Verdict v = judge_target(world, japanese);
  if (!v.delay) {
    if (v.clears_auto_attack) world.auto_attack = false;
    log(std::move(v.refusal));
    return;
  }
  world.auto_attack = true;
  // Starting a fight ends sitting and fishing, so neither goes on during it. The timer holds back
  // the first swing: 0.05 for a relay mob, 0.25 for a desert snake.
  world.sitting = false;
  world.fishing_state = FishingState::Idle;
  world.swing_timer = *v.delay;
  log(japanese ? "自動攻撃: ON" : "Auto-attack ON.");
}

bool target_is_living_hostile(const VectorWorld& w) {
  if (!w.target) return false;
  return std::visit(
      [&](const auto& t) -> bool {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, target::SandboxDesertSnake>) {
          return t.slot < 6 && alive(w.sidewinders[t.slot].hp, w.sidewinders[t.slot].respawn_timer);
        } else if constexpr (std::is_same_v<T, target::SandboxLargeSnake>) {
          return t.slot < 6 && alive(w.creature_slots[t.slot].hp, w.creature_slots[t.slot].respawn_timer);
        } else if constexpr (std::is_same_v<T, target::SandboxScorpion>) {
          return t.index < 14 && alive(w.creature_slots[6 + t.index].hp, w.creature_slots[6 + t.index].respawn_timer);
        } else if constexpr (std::is_same_v<T, target::Creature>) {
          return t.index < w.sandbox_creatures.size() &&
                 alive(w.sandbox_creatures[t.index].hp, w.sandbox_creatures[t.index].respawn_timer);
        } else if constexpr (std::is_same_v<T, target::Mob>) {
          return std::ranges::any_of(w.relay_mobs, [&](const RelayMob& m) { return m.mob_id == t.mob_id && m.hp >= 1; });
        } else {
          return false;
        }
      },
      *w.target);
}

// The first match wins. Boarding or interacting goes before everything, then the hall or fishing
// already under way, then water ahead, and only then a living foe. With a foe targeted while
// facing a fishing spot, the button therefore casts the line; with nothing else to do it does so
// too.
PadXAction route_pad_x_button(const VectorWorld& world, bool interaction_on_offer) {
  if (world.piloting || world.riding_aft || interaction_on_offer) return PadXAction::Interact;
  if (in_hall_rect(world.avatar_x, world.avatar_z) || world.fishing_state != FishingState::Idle) {
    return PadXAction::FishingCast;
  }
  if (fishing_spot_ahead(world)) return PadXAction::FishingCast;
  if (target_is_living_hostile(world)) return PadXAction::AutoAttack;
  return PadXAction::FishingCast;
}

}  // namespace talvo
