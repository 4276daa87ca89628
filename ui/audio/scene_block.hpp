#pragma once
// The parameter block shared by the UI thread (only writer, only producer of
// events) and the audio thread (only reader, only consumer). Every field is
// its own relaxed atomic: the audio thread sees whole values but no
// consistency across fields. The ring slots are handed over by their busy
// byte alone (release on write, acquire on read).
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

#include "base/types.hpp"
#include "ui/audio/audio_types.hpp"

namespace talvo {

static_assert(std::atomic<f32>::is_always_lock_free);
static_assert(std::atomic<u8>::is_always_lock_free);
static_assert(std::atomic<u32>::is_always_lock_free);

inline constexpr usize audio_ring_slots = 32;

struct AudioEventSlot {
  std::atomic<f32> x{0.0f};
  std::atomic<f32> y{0.0f};
  std::atomic<f32> z{0.0f};
  std::atomic<u8> busy{0};
  std::atomic<u8> voice{0};
  std::atomic<u8> positional{0};
};

struct AudioEventRing {
  std::array<AudioEventSlot, audio_ring_slots> slots;
};

using AtomicF32x3 = std::array<std::atomic<f32>, 3>;

struct AudioSceneBlock {
  AudioEventRing events;
  std::atomic<f32> master_volume{0.75f};
  std::atomic<f32> ambient_volume{0.7f};
  std::atomic<f32> effects_volume{0.8f};
  AtomicF32x3 listener_pos{0.0f, 0.0f, -13.4f};
  AtomicF32x3 listener_right{1.0f, 0.0f, 0.0f};
  AtomicF32x3 listener_vel{0.0f, 0.0f, 0.0f};
  std::atomic<f32> skiff_height{0.6f};
  std::atomic<f32> skiff_throttle{0.0f};
  std::atomic<f32> wading{0.0f};
  std::atomic<f32> water_depth{0.0f};
  std::atomic<u32> source_count{0};
  std::array<AtomicF32x3, 3> source_pos{};
  std::array<AtomicF32x3, 3> source_vel{};
  std::array<std::atomic<f32>, 4> sandworm_pos{148.0f, 0.0f, -96.0f, 0.0f};
  // Flag bytes: any value but 0 counts as set.
  std::atomic<u8> scene_active{0};
  std::atomic<u8> muted{0};
  std::atomic<u8> in_hall{0};
  std::atomic<u8> piloting{0};
  std::atomic<u8> own_skiff_variant{0};
  std::array<std::atomic<u8>, 3> source_variant{};
  std::atomic<u8> sandworm_present{0};
  std::atomic<u8> sandworm_active{0};
};

// Writers on the UI thread: a non-finite value is stored as 0.
inline void store_audio_f32(std::atomic<f32>& field, f32 v) {
  field.store(std::isfinite(v) ? v : 0.0f, std::memory_order_relaxed);
}
inline void store_audio_vec3(AtomicF32x3& field, f32 x, f32 y, f32 z) {
  store_audio_f32(field[0], x);
  store_audio_f32(field[1], y);
  store_audio_f32(field[2], z);
}
inline void store_audio_flag(std::atomic<u8>& field, bool v) {
  field.store(v ? 1 : 0, std::memory_order_relaxed);
}

// The settings side of the block: percentages as settings.json holds them.
struct AudioVolumeSettings {
  bool audio_enabled = true;
  u32 master_volume_pct = 75;
  u32 ambient_skiff_volume_pct = 70;
  u32 combat_sfx_volume_pct = 80;
};

// Writes the three volumes (min(pct, 100) / 100) and the mute flag.
void apply_audio_volume_settings(AudioSceneBlock& block, const AudioVolumeSettings& settings);

// A fresh block with the settings applied and every other field at its
// start value.
std::shared_ptr<AudioSceneBlock> make_audio_scene_block(const AudioVolumeSettings& settings);

// Producer side of the ring, UI thread only. Writes at most one slot and
// advances `next_event` only when it did; a busy slot drops the event.
void push_audio_event(AudioSceneBlock& block, u64& next_event, const SoundEvent& event);

// One drained slot as the audio thread copies it.
struct DrainedEvent {
  VoiceKind voice;
  bool positional;
  f32 x, y, z;
};

}  // namespace talvo
