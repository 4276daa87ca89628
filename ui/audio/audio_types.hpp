#pragma once
// Voice kinds, sound events and the tables that drive them. Everything the
// UI side and the synthesiser agree on lives here.
#include <array>
#include <cstddef>
#include <optional>

#include "base/types.hpp"

namespace talvo {

using usize = std::size_t;

// [SECTION] Voice kinds

enum class VoiceKind : u8 {
  weapon_hit_own = 0,
  weapon_hit_other = 1,
  serpent_hiss = 2,
  chitin_click = 3,
  beast_bite = 4,
  lunge_growl = 5,
  hurt_thump = 6,
  reward_bell = 7,
  kick_hit_own = 8,
  kick_hit_other = 9,
  swing_miss = 10,
  dodge_whoosh = 11,
  sandworm_rumble = 12,
  cast_begin_own = 13,
  cast_begin_other = 14,
  heal_chime_own = 15,
  heal_chime_other = 16,
  kick_swing_own = 17,
  kick_swing_other = 18,
  item_sparkle = 19,
  ring_burst = 20,
  ring_burst_alt = 21,
  drowning_heartbeat = 22,
  water_splash = 23,
  wade_step = 24,
  swim_stroke = 25,
  quest_fanfare = 26,
  pal_link_chime = 27,
};
inline constexpr usize voice_kind_count = 28;

// A kind byte from the ring: anything out of range plays as the rumble.
constexpr VoiceKind voice_kind_from_byte(u8 v) {
  return v < voice_kind_count ? static_cast<VoiceKind>(v) : VoiceKind::sandworm_rumble;
}
constexpr bool is_ring_burst(VoiceKind k) {
  return k == VoiceKind::ring_burst || k == VoiceKind::ring_burst_alt;
}

struct VoiceKindInfo {
  f32 length;     // seconds; the ring bursts draw theirs at start
  f32 retrigger;  // cooldown after a start, seconds
  f32 near;       // audible range of a placed voice; far 0 = never spatialised
  f32 far;
};

inline constexpr std::array<VoiceKindInfo, voice_kind_count> voice_kind_table{{
    {0.135f, 0.3f, 0.0f, 0.0f},     // weapon_hit_own
    {0.135f, 0.35f, 5.5f, 35.0f},   // weapon_hit_other
    {0.265f, 0.36f, 4.5f, 30.0f},   // serpent_hiss
    {0.045f, 0.36f, 4.5f, 30.0f},   // chitin_click
    {0.06f, 0.36f, 4.2f, 28.0f},    // beast_bite
    {0.34f, 0.38f, 6.5f, 40.0f},    // lunge_growl
    {0.19f, 1.1f, 0.0f, 0.0f},      // hurt_thump
    {2.3f, 0.5f, 0.0f, 0.0f},       // reward_bell
    {0.115f, 0.3f, 0.0f, 0.0f},     // kick_hit_own
    {0.115f, 0.35f, 5.5f, 35.0f},   // kick_hit_other
    {0.095f, 0.28f, 0.0f, 0.0f},    // swing_miss
    {0.085f, 0.25f, 0.0f, 0.0f},    // dodge_whoosh
    {0.48f, 0.65f, 9.5f, 62.0f},    // sandworm_rumble
    {1.1f, 0.35f, 0.0f, 0.0f},      // cast_begin_own
    {1.1f, 0.35f, 6.5f, 38.0f},     // cast_begin_other
    {0.72f, 0.25f, 0.0f, 0.0f},     // heal_chime_own
    {0.72f, 0.25f, 6.5f, 38.0f},    // heal_chime_other
    {0.165f, 0.28f, 0.0f, 0.0f},    // kick_swing_own
    {0.165f, 0.28f, 5.5f, 35.0f},   // kick_swing_other
    {0.38f, 0.12f, 0.0f, 0.0f},     // item_sparkle
    {1.92f, 0.55f, 420.0f, 1100.0f},  // ring_burst
    {1.92f, 0.75f, 420.0f, 1100.0f},  // ring_burst_alt
    {0.42f, 1.5f, 0.0f, 0.0f},      // drowning_heartbeat
    {0.42f, 0.18f, 4.5f, 38.0f},    // water_splash
    {0.215f, 0.12f, 4.5f, 38.0f},   // wade_step
    {0.335f, 0.18f, 4.5f, 38.0f},   // swim_stroke
    {1.82f, 0.65f, 0.0f, 0.0f},     // quest_fanfare
    {0.32f, 0.45f, 0.0f, 0.0f},     // pal_link_chime
}};

constexpr const VoiceKindInfo& voice_info(VoiceKind k) { return voice_kind_table[static_cast<u8>(k)]; }
constexpr bool has_audible_range(VoiceKind k) { return voice_info(k).far > 0.0f; }

// [SECTION] Sound events

enum class SoundEventKind : u8 {
  WeaponHit = 0,
  KickHit = 1,
  SwingMiss = 2,
  PlayerDodge = 3,
  SerpentStrike = 4,
  ChitinStrike = 5,
  BeastStrike = 6,
  LungeStrike = 7,
  SandwormStrike = 8,
  CastBegin = 9,
  HealChime = 10,
  KickSwing = 11,
  RingBurst = 12,
  ItemHandled = 13,
  PlayerHurt = 14,
  RewardChime = 15,
  Drowning = 16,
  WaterSplash = 17,
  WadeStep = 18,
  SwimStroke = 19,
  QuestFinished = 20,
  PalLinkPulse = 21,
};
inline constexpr usize sound_event_kind_count = 22;

struct SoundPosition {
  f32 x = 0.0f;
  f32 y = 0.0f;  // height
  f32 z = 0.0f;
};

// `flag` means "own" for WeaponHit, KickHit, CastBegin, HealChime and
// KickSwing, picks the alternate voice for RingBurst, and nothing otherwise.
// `intensity` is carried by WaterSplash only and never reaches the engine.
struct SoundEvent {
  SoundEventKind kind = SoundEventKind::ItemHandled;
  bool flag = false;
  f32 intensity = 0.0f;
  std::optional<SoundPosition> position;
};

enum class Placement : u8 { never, with_position, other_with_position };

struct SoundEventMapping {
  VoiceKind voice_off;  // flag false
  VoiceKind voice_on;   // flag true
  Placement placement;  // other_with_position: only when the flag is false
};

inline constexpr std::array<SoundEventMapping, sound_event_kind_count> sound_event_table{{
    {VoiceKind::weapon_hit_other, VoiceKind::weapon_hit_own, Placement::other_with_position},
    {VoiceKind::kick_hit_other, VoiceKind::kick_hit_own, Placement::other_with_position},
    {VoiceKind::swing_miss, VoiceKind::swing_miss, Placement::never},
    {VoiceKind::dodge_whoosh, VoiceKind::dodge_whoosh, Placement::never},
    {VoiceKind::serpent_hiss, VoiceKind::serpent_hiss, Placement::with_position},
    {VoiceKind::chitin_click, VoiceKind::chitin_click, Placement::with_position},
    {VoiceKind::beast_bite, VoiceKind::beast_bite, Placement::with_position},
    {VoiceKind::lunge_growl, VoiceKind::lunge_growl, Placement::with_position},
    {VoiceKind::sandworm_rumble, VoiceKind::sandworm_rumble, Placement::with_position},
    {VoiceKind::cast_begin_other, VoiceKind::cast_begin_own, Placement::other_with_position},
    {VoiceKind::heal_chime_other, VoiceKind::heal_chime_own, Placement::other_with_position},
    {VoiceKind::kick_swing_other, VoiceKind::kick_swing_own, Placement::other_with_position},
    {VoiceKind::ring_burst, VoiceKind::ring_burst_alt, Placement::with_position},
    {VoiceKind::item_sparkle, VoiceKind::item_sparkle, Placement::never},
    {VoiceKind::hurt_thump, VoiceKind::hurt_thump, Placement::never},
    {VoiceKind::reward_bell, VoiceKind::reward_bell, Placement::never},
    {VoiceKind::drowning_heartbeat, VoiceKind::drowning_heartbeat, Placement::never},
    {VoiceKind::water_splash, VoiceKind::water_splash, Placement::with_position},
    {VoiceKind::wade_step, VoiceKind::wade_step, Placement::with_position},
    {VoiceKind::swim_stroke, VoiceKind::swim_stroke, Placement::with_position},
    {VoiceKind::quest_fanfare, VoiceKind::quest_fanfare, Placement::never},
    {VoiceKind::pal_link_chime, VoiceKind::pal_link_chime, Placement::never},
}};

// Creature kinds of the relay (0..12) to the event of their strike on the
// local operator; the position is the mob's, raised by 0.45.
inline constexpr std::array<SoundEventKind, 13> mob_strike_sound_table{{
    SoundEventKind::SerpentStrike,   // a_desert_snake
    SoundEventKind::SerpentStrike,   // a_large_snake
    SoundEventKind::BeastStrike,     // a_large_rat
    SoundEventKind::ChitinStrike,    // a_desert_scorpion
    SoundEventKind::BeastStrike,     // a_giant_rat
    SoundEventKind::SandwormStrike,  // an_ancient_sandworm
    SoundEventKind::SandwormStrike,  // a_sandwormling
    SoundEventKind::ChitinStrike,    // a_crystal_spider
    SoundEventKind::ChitinStrike,    // a_grotto_beetle
    SoundEventKind::ChitinStrike,    // a_prismatic_beetle
    SoundEventKind::BeastStrike,     // a_saltwater_caiman
    SoundEventKind::BeastStrike,     // a_deepwater_crocodile
    SoundEventKind::BeastStrike,     // a_lockjaw_matriarch
}};
inline constexpr f32 mob_strike_height_offset = 0.45f;

// The event a relay mob's hit on the local operator raises; none for an
// unknown mob kind.
std::optional<SoundEvent> mob_strike_sound(u8 mob_kind, SoundPosition mob_position);

struct MappedSound {
  VoiceKind voice;
  bool placed;
};
MappedSound map_sound_event(const SoundEvent& event);

}  // namespace talvo
