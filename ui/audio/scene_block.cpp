/*
 * Turns sound events and volume settings into atomic stores on the block the audio thread reads.
 * An event is first mapped to a voice and a placed flag, then written to the ring slot that the
 * caller's running counter selects. The payload stores are relaxed, so the busy byte has to be
 * stored after them to hand over the slot.
 */
#include "ui/audio/scene_block.hpp"

#include <algorithm>

namespace talvo {

namespace {
f32 sanitize_coordinate(f32 v) { return std::isfinite(v) ? v : 0.0f; }
f32 volume_from_pct(u32 pct) { return static_cast<f32>(std::min<u32>(pct, 100)) / 100.0f; }
}  // namespace

MappedSound map_sound_event(const SoundEvent& event) {
  const auto index = static_cast<u8>(event.kind);
  // The kind indexes the table directly, so a value past its end is caught first and becomes an
  // unplaced item_sparkle.
  if (index >= sound_event_kind_count) return {VoiceKind::item_sparkle, false};
  const SoundEventMapping& m = sound_event_table[index];
  const VoiceKind voice = event.flag ? m.voice_on : m.voice_off;
  bool placed = false;
  switch (m.placement) {
    case Placement::never: placed = false; break;
    case Placement::with_position: placed = event.position.has_value(); break;
    // A flagged event plays unplaced here even when it carries a position.
    case Placement::other_with_position: placed = !event.flag && event.position.has_value(); break;
  }
  return {voice, placed};
}

std::optional<SoundEvent> mob_strike_sound(u8 mob_kind, SoundPosition mob_position) {
  if (mob_kind >= mob_strike_sound_table.size()) return std::nullopt;
  mob_position.y += mob_strike_height_offset;
  return SoundEvent{.kind = mob_strike_sound_table[mob_kind], .flag = false, .intensity = 0.0f,
                    .position = mob_position};
}

void apply_audio_volume_settings(AudioSceneBlock& block, const AudioVolumeSettings& settings) {
  store_audio_f32(block.master_volume, volume_from_pct(settings.master_volume_pct));
  store_audio_f32(block.ambient_volume, volume_from_pct(settings.ambient_skiff_volume_pct));
  store_audio_f32(block.effects_volume, volume_from_pct(settings.combat_sfx_volume_pct));
  store_audio_flag(block.muted, !settings.audio_enabled);
}

std::shared_ptr<AudioSceneBlock> make_audio_scene_block(const AudioVolumeSettings& settings) {
  auto block = std::make_shared<AudioSceneBlock>();
  apply_audio_volume_settings(*block, settings);
  return block;
}

void push_audio_event(AudioSceneBlock& block, u64& next_event, const SoundEvent& event) {
  const MappedSound mapped = map_sound_event(event);
  AudioEventSlot& slot = block.events.slots[next_event % audio_ring_slots];
  // The counter stays put as well, so the next event tries this same slot again.
  if (slot.busy.load(std::memory_order_acquire) != 0) return;
  slot.voice.store(static_cast<u8>(mapped.voice), std::memory_order_relaxed);
  if (mapped.placed) {
    slot.positional.store(1, std::memory_order_relaxed);
    slot.x.store(sanitize_coordinate(event.position->x), std::memory_order_relaxed);
    slot.y.store(sanitize_coordinate(event.position->y), std::memory_order_relaxed);
    slot.z.store(sanitize_coordinate(event.position->z), std::memory_order_relaxed);
  } else {
    // x, y and z keep an earlier event's values, so this byte alone tells whether they count.
    slot.positional.store(0, std::memory_order_relaxed);
  }
  // Must stay last: the release publishes the fields stored above.
  slot.busy.store(1, std::memory_order_release);
  ++next_event;
}

}  // namespace talvo
