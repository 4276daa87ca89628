#pragma once
// The synthesiser's whole state. Built once on the UI thread before the
// stream starts, then owned and touched only by the audio callback. No
// member is resized after construction.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "base/types.hpp"
#include "ui/audio/audio_types.hpp"
#include "ui/audio/dsp.hpp"
#include "ui/audio/scene_block.hpp"

namespace talvo {

inline constexpr usize voice_pool_size = 8;

struct Voice {
  std::array<SvfState, 4> filter{};
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 elapsed = 0.0f;
  f32 length = 0.1f;
  f32 phase1 = 0.0f;
  f32 phase2 = 0.0f;
  f32 phase3 = 0.0f;
  f32 rate_factor = 1.0f;
  f32 output_gain = 0.135f;
  f32 brown = 0.0f;
  f32 lowpass_left = 0.0f;
  f32 lowpass_right = 0.0f;
  VoiceKind kind = VoiceKind::weapon_hit_own;
  bool active = false;
  bool positional = false;
};

// A delay line of the rumble reverb: comb (damping used) or allpass (gain).
struct DelayLine {
  std::vector<f32> buffer;
  usize write_index = 0;
  f32 delay = 0.0f;    // nominal seconds
  f32 damping = 0.0f;  // comb feedback low-pass state
  f32 gain = 0.62f;    // allpass gain
};

inline constexpr std::array<f32, 8> comb_delays{0.073f, 0.097f, 0.131f, 0.165f,
                                                0.077f, 0.103f, 0.137f, 0.167f};
inline constexpr std::array<f32, 4> allpass_delays{0.0193f, 0.0071f, 0.0211f, 0.0083f};

// Private copy of the block, sanitised, taken once per callback.
struct SceneSnapshot {
  f32 master_volume = 0.0f;
  f32 ambient_volume = 0.0f;
  f32 effects_volume = 0.0f;
  Vec3f listener_pos;
  Vec3f listener_right;
  Vec3f listener_vel;
  f32 skiff_height = 0.0f;
  f32 skiff_throttle = 0.0f;
  f32 wading = 0.0f;
  f32 water_depth = 0.0f;
  u32 source_count = 0;
  std::array<Vec3f, 3> source_pos{};
  std::array<Vec3f, 3> source_vel{};
  std::array<f32, 4> sandworm_pos{};
  bool scene_active = false;
  bool muted = false;
  bool in_hall = false;
  bool piloting = false;
  bool own_skiff_variant = false;
  std::array<bool, 3> source_variant{};
  bool sandworm_present = false;
  bool sandworm_active = false;
};

// Gains and low-pass cutoff of one voice slot for the whole callback.
struct SpatialTriple {
  f32 gain_left = 0.70710677f;
  f32 gain_right = 0.70710677f;
  f32 cutoff = 18000.0f;
};

// Scene values that move by linear ramps once per frame.
struct SmoothedScene {
  f32 in_world = 0.0f;
  f32 unmute = 1.0f;
  f32 hall = 0.0f;
  f32 hut = 0.0f;
  f32 cave = 0.0f;
  f32 muffle = 0.0f;
};

struct StereoBus {
  f32 left = 0.0f;
  f32 right = 0.0f;
};

struct MasterStage {
  std::array<DelayLine, 8> combs;
  std::array<DelayLine, 4> allpasses;
  f32 comb_damping = 0.0f;
  std::array<SvfState, 2> muffle_first{};   // left, right
  std::array<SvfState, 2> muffle_second{};
  std::array<SvfState, 2> wet_lowpass{};
  std::array<SvfState, 2> rumble_lowpass{};
  std::array<f32, 2> dc_previous_in{};
  std::array<f32, 2> dc_previous_out{};
};

struct EngineState {
  // Builds the state for a device running at `device_rate` Hz; the engine
  // itself runs at that rate clamped to 16000..192000.
  static std::unique_ptr<EngineState> create(u32 device_rate, std::shared_ptr<AudioSceneBlock> block);

  f32 sr = 48000.0f;
  f32 dt = 1.0f / 48000.0f;
  std::shared_ptr<AudioSceneBlock> block;
  u64 ring_cursor = 0;

  NoiseSource wind_left{0xa3f1719e24c19d01ull};
  NoiseSource wind_right{0x5e2b8831c90471afull};
  NoiseSource water_a{0xd1974c028b53e619ull};
  NoiseSource skiff_left{0x7c4e19a53f02b8d7ull};
  NoiseSource skiff_right{0x3d92e51784a6c0b3ull};
  NoiseSource voice_noise{0x1b8f60d3e29a45c3ull};
  NoiseSource water_b{0x6f28a913d47c52e1ull};
  NoiseSource hull_walks{0x91b42e77a5038fc1ull};
  NoiseSource chop_a{0x4e81c3097b2d165aull};
  NoiseSource chop_b{0xc75309ea61d4b82full};

  std::array<Voice, voice_pool_size> voices{};
  std::array<f32, voice_kind_count> cooldown{};
  f32 rumble_decay = 4.1f;
  f32 rumble_level = 0.135f;

  SmoothedScene smooth;
  SmoothedScene smooth_target;
  MasterStage master;

  // Rebuilt every callback.
  SceneSnapshot snap;
  std::array<SpatialTriple, voice_pool_size> triples{};
};

// The data callback's work: fills `n` interleaved samples for `channels`
// channels. Nothing else happens when either is 0.
void render_audio(EngineState& state, f32* out, usize n, u16 channels);

// [SECTION] Steps of one callback, exposed for tests

SceneSnapshot take_scene_snapshot(const AudioSceneBlock& block);
// Copies the next busy slot, or nothing when the ring is drained.
std::optional<DrainedEvent> drain_one_event(AudioSceneBlock& block, u64& ring_cursor);
// Voice allocation of one drained event; false when it was refused.
bool start_voice_for_event(EngineState& state, const DrainedEvent& event);
void spatialize_voices(EngineState& state);

// Per-callback scene analysis and per-frame continuous layers.
void init_layer_state(EngineState& state);
void scene_update(EngineState& state, f32 callback_seconds);
StereoBus layer_step(EngineState& state);

// One frame of the voice pool; returns false when the gate kept it idle.
bool voice_step(EngineState& state, StereoBus& dry, StereoBus& send);
// Adds one voice sample to the dry bus or, for the ring bursts, the send bus.
void voice_hand_off(const EngineState& state, Voice& voice, const SpatialTriple& triple, f32 s, StereoBus& dry,
                    StereoBus& send);
// The mono sample of one voice at time t with noise value n.
f32 voice_recipe(Voice& voice, f32 t, f32 n, f32 sr, f32 dt);

// Feedback of a comb of `delay` seconds for the reverb's decay time.
f32 comb_feedback_gain(f32 delay, f32 rumble_decay);
// Mixes one frame and writes it to `frame` (channels samples).
void master_frame(EngineState& state, bool voices_ran, StereoBus voice, StereoBus send, StereoBus layer,
                  f32* frame, u16 channels);

}  // namespace talvo
