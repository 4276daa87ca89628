/*
 * Checks the attack key and the pad's X button against a small prepared world. toggle_auto_attack
 * reads the target, the seat and the link mode from the world, then either switches auto-attack on
 * and sets the first swing, switches it off, or leaves it off with a reason. It reports through
 * the event list, which the tests compare as text. route_pad_x_button only picks an action, and
 * its order of tests matters because several of them can hold at once.
 */
#include "client/world/auto_attack.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "client/world/world_fixture.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

using test::lines;

// Shared by several refusals: no target, a dead or missing creature, an index out of range, and a
// creature that does not belong to the current link mode.
const std::string NO_TARGET = "[COMBAT] // Select a target first (Tab or left-click a creature).";
const std::string ON = "Auto-attack ON.";

// An offline world with one of each creature alive, and relay mob 5 alive
// and 6 dead.
VectorWorld armed_world(bool relay_mode) {
  // Sandbox creatures are first killed and then a few chosen slots revived, so the cases know
  // exactly which indices are alive. The relay mobs are added in both modes.
  VectorWorld w = make_fixture_world(relay_mode);
  test::kill_sandbox_creatures(w);
  w.sidewinders[1].hp = 10;
  w.creature_slots[2].hp = 10;
  // Scorpions follow the six large snakes in the same array, so scorpion 3 sits in slot 6 + 3 = 9.
  w.creature_slots[6 + 3].hp = 10;
  w.sandbox_creatures.resize(2);
  w.sandbox_creatures[0].hp = 10;
  w.sandbox_creatures[1].hp = 10;
  // Has hit points but is still waiting to respawn, so it must not count as a living target.
  w.sandbox_creatures[1].respawn_timer = 4.0f;
  w.worm_hp = 100;
  add_relay_mob(w, 5, MobKind::LargeRat, 3, 10.0f, 10.0f).hp = 20;
  add_relay_mob(w, 6, MobKind::LargeRat, 3, 10.0f, 10.0f).hp = 0;
  return w;
}

// A target is attackable only if it exists, lives and belongs to the link mode: a sidewinder works
// offline and not online. The first swing differs by kind: 0.25 for a sidewinder, 0.05 for a relay
// mob and 0.1 for the other creatures.
TEST(ToggleAutoAttack, ByTarget) {
  struct Case {
    const char* what;
    bool relay_mode;
    std::optional<WorldTarget> target;
    std::string line;
    std::optional<f32> swing;  // set when auto-attack goes on
  };
  const Case cases[] = {
      {"no target offline", false, std::nullopt, NO_TARGET, std::nullopt},
      {"no target online", true, std::nullopt, NO_TARGET, std::nullopt},
      {"self", false, target::SelfOperator{}, "You cannot attack yourself.", std::nullopt},
      {"another operator", true, target::Operator{"x"},
       "[COMBAT] // You cannot attack a fellow TALVO operator.", std::nullopt},
      {"Sentinel", false, target::Sentinel{1},
       "[COMBAT] // You cannot attack a sworn Sentinel of the Hall of Morrowgale.", std::nullopt},
      {"Kraa'Vek", false, target::KraaVek{},
       "[COMBAT] // Kraa'Vek is an amiable Oasis Trader -- press E or right-click to trade.", std::nullopt},
      {"Kael'Zir", false, target::KaelZir{}, NO_TARGET, std::nullopt},
      {"Sura'Vel", false, target::SuraVel{}, NO_TARGET, std::nullopt},
      {"Emissary", false, target::EmissaryVaelKor{},
       "[COMBAT] // You cannot attack Emissary Vael'Kor, Veskar Empire Legate.", std::nullopt},
      {"Ascetic", false, target::AsceticVaelThun{},
       "[COMBAT] // You cannot attack Ascetic Vael'Thun, Veskar Empire Monk.", std::nullopt},
      {"corpse", false, target::Corpse{3}, "[COMBAT] // That creature is already slain.", std::nullopt},
      {"ground item", false, target::GroundItem{3}, NO_TARGET, std::nullopt},
      {"skiff", false, target::Skiff{2}, NO_TARGET, std::nullopt},
      {"sidewinder offline", false, target::SandboxDesertSnake{1}, ON, 0.25f},
      {"sidewinder online", true, target::SandboxDesertSnake{1}, NO_TARGET, std::nullopt},
      {"dead sidewinder", false, target::SandboxDesertSnake{0}, NO_TARGET, std::nullopt},
      {"sidewinder slot out of range", false, target::SandboxDesertSnake{6}, NO_TARGET, std::nullopt},
      {"large snake", false, target::SandboxLargeSnake{2}, ON, 0.1f},
      {"scorpion", false, target::SandboxScorpion{3}, ON, 0.1f},
      {"scorpion out of range", false, target::SandboxScorpion{14}, NO_TARGET, std::nullopt},
      {"roaming creature", false, target::Creature{0}, ON, 0.1f},
      {"respawning creature", false, target::Creature{1}, NO_TARGET, std::nullopt},
      {"creature index out of range", false, target::Creature{2}, NO_TARGET, std::nullopt},
      {"sandworm offline", false, target::SandboxSandworm{}, ON, 0.1f},
      {"sandworm online", true, target::SandboxSandworm{}, NO_TARGET, std::nullopt},
      {"live relay mob", true, target::Mob{5}, ON, 0.05f},
      {"relay mob died since targeted", true, target::Mob{6}, NO_TARGET, std::nullopt},
      {"relay mob gone", true, target::Mob{7}, NO_TARGET, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorWorld w = armed_world(c.relay_mode);
    w.target = c.target;
    // A value that no case sets, so a refusal that touched the timer would show up as something
    // other than 9.
    w.swing_timer = 9.0f;
    std::vector<WorldEvent> events;
    toggle_auto_attack(w, false, events);
    // Comparing the whole list also proves that one press writes exactly one line.
    EXPECT_EQ(lines(events), std::vector<std::string>{c.line});
    EXPECT_EQ(w.auto_attack, c.swing.has_value());
    EXPECT_FLOAT_EQ(w.swing_timer, c.swing.value_or(9.0f));
  }
}

// The presses build on each other: no target, then on, then off, then the operator itself.
// Auto-attack must be off again before the last press, or that press would only switch it off
// without judging the target. The refusal to attack oneself is the same in both languages.
TEST(ToggleAutoAttack, JapaneseLines) {
  VectorWorld w = armed_world(false);
  std::vector<WorldEvent> events;
  toggle_auto_attack(w, true, events);
  w.target = target::Creature{0};
  toggle_auto_attack(w, true, events);
  toggle_auto_attack(w, true, events);
  w.target = target::SelfOperator{};
  toggle_auto_attack(w, true, events);
  EXPECT_EQ(lines(events), (std::vector<std::string>{
                               "[戦闘] // 先に攻撃対象を Tab または左クリックで選択してください。",
                               "自動攻撃: ON",
                               "自動攻撃: OFF",
                               "You cannot attack yourself.",
                           }));
}

TEST(ToggleAutoAttack, SeatedRefusesAndKeepsItOff) {
  for (const bool piloting : {true, false}) {
    SCOPED_TRACE(piloting ? "piloting" : "aft seat");
    VectorWorld w = armed_world(false);
    w.piloting = piloting;
    // Exactly one of the two seats is taken in each pass, so each has to cause the refusal on its
    // own.
    w.riding_aft = !piloting;
    // A living target that would otherwise be accepted, leaving the seat as the only reason to
    // refuse.
    w.target = target::Creature{0};
    std::vector<WorldEvent> events;
    toggle_auto_attack(w, false, events);
    EXPECT_EQ(lines(events),
              std::vector<std::string>{"[SYS] // Dismount Skiff [SPACE / E] before engaging melee combat."});
    EXPECT_FALSE(w.auto_attack);
  }
}

// The second press switches off with the target still valid, so being on decides before the target
// is looked at.
TEST(ToggleAutoAttack, TwiceGoesOnThenOff) {
  VectorWorld w = armed_world(false);
  w.target = target::SandboxLargeSnake{2};
  std::vector<WorldEvent> events;
  toggle_auto_attack(w, false, events);
  toggle_auto_attack(w, false, events);
  EXPECT_EQ(lines(events), (std::vector<std::string>{ON, "Auto-attack OFF."}));
  EXPECT_FALSE(w.auto_attack);
}

// Sitting and fishing do not refuse the attack as a seat on the skiff does; they are ended by it.
TEST(ToggleAutoAttack, TurningOnStandsUpAndDropsTheLine) {
  VectorWorld w = armed_world(false);
  w.target = target::Creature{0};
  w.sitting = true;
  w.fishing_state = FishingState::LineOut;
  std::vector<WorldEvent> events;
  toggle_auto_attack(w, false, events);
  EXPECT_TRUE(w.auto_attack);
  EXPECT_FALSE(w.sitting);
  EXPECT_EQ(w.fishing_state, FishingState::Idle);
}

// The order is seat, candidate on offer, fishing, attack, and the fishing key when nothing else
// fits. The first four cases all carry a living hostile target, so they prove that the earlier
// rule wins over the attack. The offline sandworm can be attacked through the toggle but is not
// routed there by this button.
TEST(RoutePadXButton, Order) {
  struct Case {
    const char* what;
    bool piloting;
    bool on_offer;
    f32 x, z;
    FishingState fishing;
    std::optional<WorldTarget> target;
    PadXAction expected;
  };
  // (300, 400) is dry desert with no water ahead of a north-facing avatar.
  const Case cases[] = {
      {"seated: interact", true, false, 300, 400, FishingState::Idle, target::Creature{0}, PadXAction::Interact},
      {"candidate on offer: interact", false, true, 300, 400, FishingState::Idle, target::Creature{0},
       PadXAction::Interact},
      {"in the Hall: fishing key", false, false, 52, 150, FishingState::Idle, target::Creature{0},
       PadXAction::FishingCast},
      {"line out: fishing key", false, false, 300, 400, FishingState::LineOut, target::Creature{0},
       PadXAction::FishingCast},
      {"living hostile: attack", false, false, 300, 400, FishingState::Idle, target::Creature{0},
       PadXAction::AutoAttack},
      {"sandworm is not routed to attack", false, false, 300, 400, FishingState::Idle, target::SandboxSandworm{},
       PadXAction::FishingCast},
      {"respawning creature", false, false, 300, 400, FishingState::Idle, target::Creature{1},
       PadXAction::FishingCast},
      {"nothing: fishing key", false, false, 300, 400, FishingState::Idle, std::nullopt, PadXAction::FishingCast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same offline world as above: creature 0 is alive and creature 1 is respawning.
    VectorWorld w = armed_world(false);
    w.piloting = c.piloting;
    w.avatar_x = c.x;
    w.avatar_z = c.z;
    // Facing north. The heading is fixed because water ahead of the avatar has a say in the
    // choice.
    w.avatar_yaw = 0.0f;
    w.fishing_state = c.fishing;
    w.target = c.target;
    EXPECT_EQ(route_pad_x_button(w, c.on_offer), c.expected);
  }
}

}  // namespace
}  // namespace talvo
