#pragma once
// What the local operator has targeted. One variant per kind of thing, in
// table order, so `index()` is the kind number that the HUD and the world
// events carry; "no target" is an empty std::optional<WorldTarget>.
#include <optional>
#include <string>
#include <variant>

#include "base/types.hpp"

namespace talvo {

namespace target {
struct SelfOperator {
  bool operator==(const SelfOperator&) const = default;
};
// The alias as stored (remote record, sandbox operator or cleaned party
// alias); compared byte for byte.
struct Operator {
  std::string alias;
  bool operator==(const Operator&) const = default;
};
struct Sentinel {
  u8 slot = 0;  // guard slot, only the low bit counts
  bool operator==(const Sentinel&) const = default;
};
struct KraaVek {
  bool operator==(const KraaVek&) const = default;
};
struct KaelZir {
  bool operator==(const KaelZir&) const = default;
};
struct SuraVel {
  bool operator==(const SuraVel&) const = default;
};
struct EmissaryVaelKor {
  bool operator==(const EmissaryVaelKor&) const = default;
};
struct AsceticVaelThun {
  bool operator==(const AsceticVaelThun&) const = default;
};
struct SandboxDesertSnake {
  u64 slot = 0;  // sidewinder slot 0..5
  bool operator==(const SandboxDesertSnake&) const = default;
};
struct SandboxLargeSnake {
  u64 slot = 0;  // creature slot 0..5
  bool operator==(const SandboxLargeSnake&) const = default;
};
struct SandboxScorpion {
  u64 index = 0;  // 0..13; creature slot 6 + index
  bool operator==(const SandboxScorpion&) const = default;
};
struct Creature {
  u64 index = 0;  // into sandbox_creatures
  bool operator==(const Creature&) const = default;
};
struct SandboxSandworm {
  bool operator==(const SandboxSandworm&) const = default;
};
struct Mob {
  u32 mob_id = 0;
  bool operator==(const Mob&) const = default;
};
struct Corpse {
  u64 corpse_id = 0;
  bool operator==(const Corpse&) const = default;
};
struct GroundItem {
  u64 ground_id = 0;
  bool operator==(const GroundItem&) const = default;
};
struct Skiff {
  u8 skiff_id = 0;
  bool operator==(const Skiff&) const = default;
};
}  // namespace target

using WorldTarget =
    std::variant<target::SelfOperator, target::Operator, target::Sentinel, target::KraaVek, target::KaelZir,
                 target::SuraVel, target::EmissaryVaelKor, target::AsceticVaelThun, target::SandboxDesertSnake,
                 target::SandboxLargeSnake, target::SandboxScorpion, target::Creature, target::SandboxSandworm,
                 target::Mob, target::Corpse, target::GroundItem, target::Skiff>;

static_assert(std::variant_size_v<WorldTarget> == 17);
static_assert(std::is_same_v<std::variant_alternative_t<8, WorldTarget>, target::SandboxDesertSnake>);
static_assert(std::is_same_v<std::variant_alternative_t<13, WorldTarget>, target::Mob>);

// Hostile kinds are exactly indices 8..13: they can be auto-attacked and
// remembered as the target to return to.
constexpr bool is_hostile(const WorldTarget& t) { return t.index() >= 8 && t.index() <= 13; }
inline bool is_hostile(const std::optional<WorldTarget>& t) { return t && is_hostile(*t); }

// A hostile candidate of in-view cycling and the self toggle.
struct TargetCandidate {
  f32 distance = 0.0f;
  f32 x = 0.0f;
  f32 z = 0.0f;
  WorldTarget target;
};

}  // namespace talvo
