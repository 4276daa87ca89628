// Writes one WAV per voice kind and a few scenes rendered by the audio
// engine (48 kHz, stereo, 32-bit float), for listening and for `sox stats`.
//   bench_audio_wavs <output folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/audio/engine_state.hpp"

namespace {

using namespace talvo;

constexpr u32 rate = 48000;
constexpr usize callback_frames = 1024;

// Indexed by the numeric value of VoiceKind, so the names must stay in the order of that enum. The
// array bound rejects surplus names at compile time, but a missing one would leave a null pointer
// at the end.
constexpr const char* voice_names[voice_kind_count] = {
    "weapon_hit_own", "weapon_hit_other", "serpent_hiss",   "chitin_click",     "beast_bite",
    "lunge_growl",    "hurt_thump",       "reward_bell",    "kick_hit_own",     "kick_hit_other",
    "swing_miss",     "dodge_whoosh",     "sandworm_rumble", "cast_begin_own",  "cast_begin_other",
    "heal_chime_own", "heal_chime_other", "kick_swing_own", "kick_swing_other", "item_sparkle",
    "ring_burst",     "ring_burst_alt",   "drowning_heartbeat", "water_splash", "wade_step",
    "swim_stroke",    "quest_fanfare",    "pal_link_chime"};

// Both helpers write the value's bytes as they lie in memory, which matches WAV's little-endian
// fields on a little-endian host.
void put_u32(std::FILE* f, u32 v) { std::fwrite(&v, 4, 1, f); }
void put_u16(std::FILE* f, u16 v) { std::fwrite(&v, 2, 1, f); }

// Expects interleaved stereo samples, as `render` returns them. The header is written in one pass
// with no seeking back, so every size in it is worked out from the sample count beforehand.
bool write_wav(const std::filesystem::path& path, const std::vector<f32>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const u32 bytes = static_cast<u32>(samples.size() * 4);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 26 for the fmt chunk (8 + 18),
  // 12 for the fact chunk (8 + 4), 8 for the data header, then the samples. Adding a chunk or
  // resizing one means changing this sum.
  put_u32(f, 4 + 26 + 12 + 8 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  // 16 bytes of basic format fields plus the 2-byte extension length, which is the zero written
  // last.
  put_u32(f, 18);
  put_u16(f, 3);  // IEEE float
  put_u16(f, 2);
  put_u32(f, rate);
  // Bytes per second: 2 channels of 4 bytes make an 8-byte frame, so 48000 * 8 = 384000.
  put_u32(f, rate * 8);
  put_u16(f, 8);
  put_u16(f, 32);
  put_u16(f, 0);
  std::fwrite("fact", 1, 4, f);
  put_u32(f, 4);
  // The fact chunk counts frames per channel, hence half the interleaved samples.
  put_u32(f, static_cast<u32>(samples.size() / 2));
  std::fwrite("data", 1, 4, f);
  put_u32(f, bytes);
  std::fwrite(samples.data(), 4, samples.size(), f);
  // Closing flushes what is still buffered, so a full disk may only show up here.
  return std::fclose(f) == 0;
}

// Renders `seconds`, calling `per_callback` before every callback.
template <class F>
std::vector<f32> render(EngineState& s, f32 seconds, F per_callback) {
  std::vector<f32> out;
  std::vector<f32> buf(callback_frames * 2);
  const auto frames = static_cast<usize>(seconds * rate);
  // Only whole callbacks are rendered, so the length rounds up: 6 s is 288000 frames, or 281.25
  // callbacks, and yields 282 callbacks with 288768 frames.
  for (usize done = 0; done < frames; done += callback_frames) {
    per_callback(static_cast<f32>(done) / rate);
    render_audio(s, buf.data(), buf.size(), 2);
    out.insert(out.end(), buf.begin(), buf.end());
  }
  return out;
}

// The caller keeps its pointer to the block after handing it to the engine, and can go on changing
// the scene from `per_callback`.
std::shared_ptr<AudioSceneBlock> world_block(f32 ambient, f32 effects) {
  auto block = make_audio_scene_block({});
  store_audio_f32(block->master_volume, 1.0f);
  store_audio_f32(block->ambient_volume, ambient);
  store_audio_f32(block->effects_volume, effects);
  store_audio_flag(block->scene_active, true);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_audio_wavs <output folder>\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Collects failures with `&=`, so one file that cannot be written doesn't stop the others but
  // still makes the exit code 1.
  bool ok = true;

  // One voice per file, layers off, placed kinds 3 to the listener's right.
  for (u8 k = 0; k < voice_kind_count; ++k) {
    auto block = world_block(0.0f, 1.0f);
    auto s = EngineState::create(rate, block);
    const auto kind = static_cast<VoiceKind>(k);
    bool pushed = false;
    const f32 seconds = (is_ring_burst(kind) ? 2.2f : voice_info(kind).length) + 0.6f;
    // The event is queued once, just before the first buffer is rendered; `pushed` keeps later
    // callbacks from retriggering it.
    auto out = render(*s, seconds, [&](f32) {
      if (pushed) return;
      pushed = true;
      AudioEventSlot& slot = block->events.slots[0];
      slot.voice = k;
      slot.positional = has_audible_range(kind) ? 1 : 0;
      slot.x = 3.0f;
      slot.y = 0.0f;
      slot.z = -13.4f;
      // Stored last, with release order, so a reader that acquires `busy` sees the fields above
      // already filled in.
      slot.busy.store(1, std::memory_order_release);
    });
    ok &= write_wav(dir / fmt::format("voice_{:02}_{}.wav", k, voice_names[k]), out);
  }

  // Desert wind high on a dune.
  {
    auto block = world_block(1.0f, 1.0f);
    store_audio_vec3(block->listener_pos, 0.0f, 30.0f, 0.0f);
    auto s = EngineState::create(rate, block);
    ok &= write_wav(dir / "scene_desert_wind.wav", render(*s, 6.0f, [](f32) {}));
  }
  // On the beach of the north sea.
  {
    auto block = world_block(1.0f, 1.0f);
    store_audio_vec3(block->listener_pos, 400.0f, 1.5f, coast_line_z(400.0f) - 20.0f);
    auto s = EngineState::create(rate, block);
    ok &= write_wav(dir / "scene_coast.wav", render(*s, 8.0f, [](f32) {}));
  }
  // In the oasis grotto: pool with drips and the cave drone.
  {
    auto block = world_block(1.0f, 1.0f);
    store_audio_vec3(block->listener_pos, -100.0f, 0.0f, 1718.0f);
    auto s = EngineState::create(rate, block);
    ok &= write_wav(dir / "scene_grotto.wav", render(*s, 6.0f, [](f32) {}));
  }
  // Piloting a skiff (variant 0) across the water while another skiff
  // (variant 1) passes 9 to the side at 26 per second.
  for (int own_variant = 0; own_variant < 2; ++own_variant) {
    auto block = world_block(1.0f, 1.0f);
    store_audio_flag(block->piloting, true);
    store_audio_flag(block->own_skiff_variant, own_variant == 1);
    store_audio_f32(block->skiff_throttle, 0.8f);
    store_audio_f32(block->wading, 1.0f);
    store_audio_f32(block->skiff_height, 0.3f);
    block->source_count = 1;
    // The opposite of the own flag, so the second pass swaps the two variants.
    store_audio_flag(block->source_variant[0], own_variant == 0);
    auto s = EngineState::create(rate, block);
    auto out = render(*s, 8.0f, [&](f32 t) {
      const f32 x = 14.0f * t;
      store_audio_vec3(block->listener_pos, x, 1.0f, 2600.0f);
      store_audio_vec3(block->listener_vel, 14.0f, 0.0f, 0.0f);
      // Starts 90 behind and gains 40 - 14 = 26 per second, so it draws level at about 3.5 s, well
      // inside the 8 s. The velocities repeat the slopes of these position formulas; change both
      // together.
      store_audio_vec3(block->source_pos[0], -90.0f + 40.0f * t, 1.0f, 2609.0f);
      store_audio_vec3(block->source_vel[0], 40.0f, 0.0f, 0.0f);
      // A jump and a hard landing halfway.
      if (t > 3.0f && t < 3.5f) store_audio_vec3(block->listener_vel, 14.0f, t < 3.25f ? 4.0f : -5.0f, 0.0f);
    });
    ok &= write_wav(dir / fmt::format("scene_skiff_pass_variant{}.wav", own_variant), out);
  }
  // A sandworm surfacing nearby.
  {
    auto block = world_block(1.0f, 1.0f);
    store_audio_flag(block->sandworm_present, true);
    store_audio_flag(block->sandworm_active, true);
    block->sandworm_pos[3] = 12.0f;
    auto s = EngineState::create(rate, block);
    ok &= write_wav(dir / "scene_sandworm.wav", render(*s, 5.0f, [](f32) {}));
  }
  return ok ? 0 : 1;
}
