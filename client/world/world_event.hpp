#pragma once
// WorldEvent: one decision of the world view, the sandbox steps or an
// ability, waiting to be applied to the character, the log, the relay queue
// and the world (apply_world_event). One alternative per kind, in kind
// order, so `index()` is the kind number.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "client/sheet/inventory_item.hpp"
#include "client/world/world_effect.hpp"
#include "client/world/world_target.hpp"

namespace talvo {

namespace world_event {
struct LogLine {
  std::string text;
};
struct SpeakerLine {
  std::string speaker;
  std::string text;
};
struct XpGain {
  u32 amount = 0;
};
struct AttackMobRequest {
  u32 mob_id = 0;
};
struct MountSkiffRequest {
  u8 skiff_id = 0;
};
struct DismountSkiffRequest {
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
};
struct PlayerDamaged {
  i32 amount = 0;
};
struct HealHp {
  i32 amount = 0;
};
struct RestoreSrc {
  i32 amount = 0;
};
struct LootItem {
  bool skill_roll = false;
  InventoryItem item;
};
struct InspectPlaque {
  u8 board = 0;
};
struct OpenArenaPortal {};
struct GreetKraaVek {};
struct GreetKaelZir {};
struct SpeakEmissary {};
struct SpeakAscetic {};
struct LootCorpse {
  bool sandbox = false;
  u64 corpse_id = 0;
};
struct PickUpGroundItem {
  bool sandbox = false;
  u64 ground_id = 0;
};
struct SetSkill {
  u8 skill = 0;  // SkillId index
  u32 value = 0;
};
struct CompleteCast {
  u8 ability = 0;  // AbilityId index
  bool self_target = false;
  std::optional<std::string> target_name;
};
struct CancelCast {};
struct CancelCastDuck {};
struct ConsiderTarget {};
// A primary click in the world: what it hit (none for empty ground) with
// the avatar's distance to it when known.
struct GiveItemToNpc {
  bool distance_known = false;
  f32 distance = 0.0f;
  std::optional<WorldTarget> target;
};
}  // namespace world_event

using WorldEvent = std::variant<
    world_event::LogLine, world_event::SpeakerLine, world_event::XpGain, world_event::AttackMobRequest,
    world_event::MountSkiffRequest, world_event::DismountSkiffRequest, world_event::PlayerDamaged,
    world_event::HealHp, world_event::RestoreSrc, world_event::LootItem, world_event::InspectPlaque,
    world_event::OpenArenaPortal, world_event::GreetKraaVek, world_event::GreetKaelZir, world_event::SpeakEmissary,
    world_event::SpeakAscetic, world_event::LootCorpse, world_event::PickUpGroundItem, world_event::SetSkill,
    world_event::CompleteCast, world_event::CancelCast, world_event::CancelCastDuck, world_event::ConsiderTarget,
    world_event::GiveItemToNpc>;

inline WorldEvent log_line(std::string text) { return world_event::LogLine{std::move(text)}; }
inline void log_line(std::vector<WorldEvent>& events, std::string_view text) {
  events.emplace_back(world_event::LogLine{std::string(text)});
}

enum class WorldEventKind : u8 {
  LogLine = 0, SpeakerLine, XpGain, AttackMobRequest, MountSkiffRequest, DismountSkiffRequest, PlayerDamaged,
  HealHp, RestoreSrc, LootItem, InspectPlaque, OpenArenaPortal, GreetKraaVek, GreetKaelZir, SpeakEmissary,
  SpeakAscetic, LootCorpse, PickUpGroundItem, SetSkill, CompleteCast, CancelCast, CancelCastDuck, ConsiderTarget,
  GiveItemToNpc,
};

static_assert(std::variant_size_v<WorldEvent> == 24);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(WorldEventKind::GiveItemToNpc),
                                                        WorldEvent>,
                             world_event::GiveItemToNpc>);

inline WorldEventKind world_event_kind(const WorldEvent& e) { return static_cast<WorldEventKind>(e.index()); }

// The sound kinds the world's actions and sandbox steps cue.
enum class SoundKind : u8 {
  SlashHit = 0,
  BluntHit = 1,
  Miss = 2,
  Dodge = 3,
  SnakeStrike = 4,  // mob attacks, by the mob's kind
  StingStrike = 5,
  BiteStrike = 6,
  SentinelStrike = 7,
  WormStrike = 8,
  CastBegin = 9,
  SpellRelease = 10,
  KickSwing = 11,
  Coins = 13,
  DamageTaken = 14,
  LevelUp = 15,
  RewardSecond = 20,  // also a quest completed
  PalPulse = 21,
};

inline WorldEffect sound_cue(SoundKind kind, bool variant = false) {
  return WorldEffect{static_cast<u8>(kind), variant, std::nullopt};
}

}  // namespace talvo
