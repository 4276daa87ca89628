#pragma once
// activate_ability: the operator uses one of the twelve abilities. The
// checks run in a fixed order and the first that fails writes one line;
// online the relay is asked, offline the sandbox resolves the use at once
// (kicks and taunts), starts an offline cast (spells), or finishes it here
// (Sense Heading, Synth-Bandages, fishing).
#include <array>
#include <string_view>

#include "base/types.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr f32 COOLDOWN_GRACE_SECS = 0.05f;
inline constexpr f32 FRIENDLY_SPELL_RANGE = 25.0f;
inline constexpr f32 KICK_ENDURANCE = 8.0f;
inline constexpr f32 TAUNT_REACH = 8.5f;

enum class AbilityKind : u8 { Melee, FriendlyWaveform, CorpseWaveform, Skill, Item, SelfWaveform, EnemyWaveform };

struct AbilityInfo {
  std::string_view display_name;
  AbilityKind kind = AbilityKind::Skill;
  i32 level_needed = 1;
};

// By AbilityId index.
inline constexpr std::array<AbilityInfo, 12> ABILITY_INFO = {{
    {"Kick", AbilityKind::Melee, 1},
    {"Taunt", AbilityKind::Melee, 1},
    {"Mend", AbilityKind::FriendlyWaveform, 1},
    {"Phase Ward", AbilityKind::FriendlyWaveform, 1},
    {"Revive Spark", AbilityKind::CorpseWaveform, 8},
    {"Sense Heading", AbilityKind::Skill, 1},
    {"Bind Wound", AbilityKind::Item, 1},
    {"Fishing", AbilityKind::Skill, 1},
    {"Bastion Pulse", AbilityKind::SelfWaveform, 1},
    {"Vector Stride", AbilityKind::SelfWaveform, 1},
    {"Solar Lance", AbilityKind::EnemyWaveform, 1},
    {"Aegis Harmonic", AbilityKind::FriendlyWaveform, 2},
}};

void activate_ability(WorldActionContext& ctx, u8 ability);

// "North" .. "NorthWest" for a heading in radians.
std::string_view compass_word(f32 heading);

}  // namespace talvo
