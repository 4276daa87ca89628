/*
 * Copies one frame's sound state into the shared audio block and turns its cues into ring events.
 * Continuous values are written field by field through the store helpers, while each cue passes
 * through sound_event_from_cue and is skipped when its kind has no match. Feeding uses up the
 * frame's cue list, so the same frame fed twice does not repeat its cues.
 */
#include "ui/vector_world/frame_audio.hpp"

#include <algorithm>
#include <cmath>

#include "ui/audio/scene_block.hpp"

namespace talvo {

std::optional<SoundEvent> sound_event_from_cue(const WorldEffect& cue) {
  // Checked before the cast, so an out-of-range number never becomes a SoundEventKind.
  if (cue.sound_kind >= sound_event_kind_count) return std::nullopt;
  SoundEvent event;
  event.kind = static_cast<SoundEventKind>(cue.sound_kind);
  event.flag = cue.variant;
  event.intensity = cue.intensity;
  if (cue.position) event.position = SoundPosition{cue.position->x, cue.position->y, cue.position->z};
  return event;
}

void push_sound_cues(AudioEngine& engine, const std::vector<WorldEffect>& cues) {
  for (const WorldEffect& cue : cues) {
    if (const auto event = sound_event_from_cue(cue)) push_audio_event(engine, *event);
  }
}

namespace {

// Not finite counts as 0, then the range.
f32 held(f32 v, f32 lo, f32 hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }

}  // namespace

void feed_world_audio(AudioEngine& engine, WorldFrameOutput& out, bool world_sounds_play) {
  AudioSceneBlock& b = *engine.block;
  store_audio_vec3(b.listener_pos, out.listener_position.x, out.listener_position.y, out.listener_position.z);
  store_audio_vec3(b.listener_right, out.listener_right.x, out.listener_right.y, out.listener_right.z);
  store_audio_vec3(b.listener_vel, out.body_motion[0], out.body_motion[1], out.body_motion[2]);
  store_audio_f32(b.skiff_height, out.body_motion[3]);
  // held turns an infinity into 0 and not into the nearer bound, so an infinite throttle reads as
  // 0, not 1.
  store_audio_f32(b.skiff_throttle, held(out.skiff_audio_factors[0], 0.0f, 1.0f));
  store_audio_f32(b.wading, held(out.skiff_audio_factors[1], 0.0f, 1.0f));
  store_audio_f32(b.water_depth, held(out.listener_depth, 0.0f, INFINITY));
  for (std::size_t i = 0; i < out.sandworm_rumble.size(); ++i) store_audio_f32(b.sandworm_pos[i], out.sandworm_rumble[i]);
  store_audio_flag(b.in_hall, out.in_hall);
  store_audio_flag(b.piloting, out.aboard);
  store_audio_flag(b.own_skiff_variant, out.aboard_tandem);
  store_audio_flag(b.sandworm_present, out.sandworm_present);
  store_audio_flag(b.sandworm_active, out.sandworm_phase != 0);

  // source_count is held to the array's size, so the loop cannot index past the end.
  const std::size_t count = std::min<std::size_t>(out.source_count, out.sources.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& s = out.sources[i];
    store_audio_vec3(b.source_pos[i], s[0], s[1], s[2]);
    store_audio_vec3(b.source_vel[i], s[3], s[4], s[5]);
    store_audio_flag(b.source_variant[i], out.source_tandem[i]);
  }
  // Slots from count upward are not cleared and keep older values; the count alone tells which are
  // current.
  b.source_count.store(static_cast<u32>(count), std::memory_order_relaxed);

  if (world_sounds_play) push_sound_cues(engine, out.effects);
  // Cleared even with sounds off, so held-back cues do not play late once sounds return.
  out.effects.clear();
}

}  // namespace talvo
