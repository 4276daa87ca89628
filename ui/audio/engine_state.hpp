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

// Decays of the bell's damped partials, multiplied down each sample and
// set afresh from exp() every slow interval so rounding never builds up.
struct DampedPartials {
  static constexpr usize count = 8;
  std::array<f64, count> envelope{};
  std::array<f64, count> step{};
  u32 until_anchor = 0;
};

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
  DampedPartials partials{};  // reward bell, fast curves only
};

// A delay line of the rumble reverb: comb (damping used) or allpass (gain).
struct DelayLine {
  std::vector<f32> buffer;
  usize write_index = 0;
  f32 delay = 0.0f;    // nominal seconds
  f32 damping = 0.0f;  // comb feedback low-pass state
  f32 gain = 0.62f;    // allpass gain
  // Comb feedback for `feedback_decay`; recomputed only when the decay moves.
  f32 feedback_decay = -1.0f;
  f32 feedback = 0.0f;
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
  // One-pole coefficient of the cutoff, worked out once per callback; below
  // 0 when not yet known.
  f32 smoothing = -1.0f;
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

// Gain of a ring burst into the rumble send for the smoothed scene.
inline f32 ring_send_gain(const SmoothedScene& s) {
  return (1.0f - 0.45f * s.hall) * (1.0f - 0.78f * s.cave) * s.in_world;
}

struct StereoBus {
  f32 left = 0.0f;
  f32 right = 0.0f;
};


// What the layers ask of the world rules. Left empty, the listener is
// always outdoors and on dry ground.
struct AudioWorldRules {
  // The enclosed area holding a point; 1 is the hut.
  u8 (*interior_area_at)(f32 x, f32 y, f32 z) = nullptr;
  // The movement factor of wading at a body's feet (1 on dry ground).
  f32 (*wading_movement_factor)(f32 x, f32 foot, f32 z) = nullptr;
};

// The game's own rules (area test and wading of the shared rule library).
AudioWorldRules game_audio_world_rules();

enum class PlaceClass : u8 { none, oasis_pool, north_sea };

struct LayerState {
  // Per callback.
  PlaceClass place = PlaceClass::none;
  bool grotto = false;
  bool hut = false;
  f32 coast_distance = 0.0f;
  f32 height_factor = 0.0f;
  bool water_audible = false;
  f32 water_gain_left = 0.0f;
  f32 water_gain_right = 0.0f;
  f32 water_cutoff = 0.0f;
  bool cave_audible = false;
  f32 cave_gain_left = 0.0f;
  f32 cave_gain_right = 0.0f;
  f32 cave_cutoff = 0.0f;
  bool worm_audible = false;
  f32 worm_gain_left = 0.0f;
  f32 worm_gain_right = 0.0f;
  f32 worm_cutoff = 1200.0f;
  f32 worm_proximity = 0.0f;
  f32 worm_level = 0.0f;
  f32 water_smoothing = 0.0f;  // output smoother coefficients
  f32 cave_smoothing = 0.0f;
  f32 worm_smoothing = 0.0f;
  f32 sea_proximity = 0.0f;

  // Per frame.
  f32 wobble_phase = 0.0f;
  f32 wobble = 1.0f;
  f32 gust_a = 0.12f;
  f32 gust_b = 0.47f;
  // The gusts move at 0.07 and 0.19 Hz: held for a slow interval.
  std::array<f32, 2> gust{};
  u32 gust_until_control = 0;
  std::array<SvfState, 2> wind_body{};
  std::array<SvfState, 2> wind_whistle{};
  std::array<SvfState, 2> wind_hall{};
  std::array<SvfState, 2> wind_hut{};
  f32 swell_phase = 0.0f;
  f32 ripple_phase = 0.31f;
  f32 slow_phase = 0.14f;
  std::array<SvfState, 4> sea{};  // F0..F3; F1 is also the pool's lapping filter
  std::array<SvfState, 2> surf{};
  // The fast path's sea filters move with curves of a tenth of a hertz: their
  // coefficients are worked out every fourth frame (in `sea_run`) and held
  // (lanes F3, F2, F1, F0, then the two surf filters).
  std::array<f32, 6> sea_a1{};
  std::array<f32, 6> sea_a2{};
  std::array<f32, 6> sea_a3{};
  u32 sea_hold = 0;  // frames left on the held coefficients
  f32 drip_timer = 0.25f;
  f32 drip_envelope = 0.0f;
  f32 drip_phase = 0.0f;
  f32 drip_frequency = 1120.0f;
  f32 drip_pan = 0.2f;
  StereoBus water_out;
  f32 drone_vibrato = 0.0f;
  std::array<f32, 5> drone_partials{0.0f, 0.17f, 0.39f, 0.61f, 0.83f};
  ControlClock drone_clock;
  PhasorSine drone_vibrato_sine;
  std::array<PhasorSine, 5> drone_sines{};
  StereoBus drone_out;
  f32 worm_lfo = 0.0f;
  f32 worm_tone = 0.0f;
  f32 worm_edge = 0.25f;
  ControlClock worm_clock;
  PhasorSine worm_lfo_sine;
  PhasorSine worm_tone_sine;
  SvfState worm_band;
  StereoBus worm_out;
  f32 hum_a = 0.0f;
  f32 hum_b = 0.41f;
  std::array<SvfState, 2> under_first{};
  std::array<SvfState, 2> under_second{};
};

struct OwnSkiff {
  bool was_piloting = false;
  bool variant = false;
  f32 envelope = 0.0f;
  f32 spool = 1.0f;
  f32 immersion = 0.8f;
  f32 speed = 0.0f;
  f32 throttle = 0.0f;
  std::array<f32, 3> v0_phases{};  // carrier, modulator, sub
  std::array<f32, 6> v1_phases{0.0f, 0.31f, 0.14f, 0.57f, 0.22f, 0.64f};
  std::array<f32, 2> spray_phases{0.08f, 0.43f};
  std::array<SvfState, 2> v1_tone{};
  std::array<SvfState, 2> spray_hiss{};  // variant 1 spray and variant 0 hiss share it
  std::array<SvfState, 2> chop{};
  std::array<SvfState, 2> fizz{};
  SvfState v0_tone;
  SvfState thump_filter;
  std::array<f32, 4> walks{};
  std::array<f32, 4> walk_smooth{};
  bool velocity_seen = false;
  bool has_previous = false;
  bool airborne = false;
  bool falling = false;
  f32 previous_height = 0.0f;
  f32 vertical_estimate = 0.0f;
  f32 previous_vertical = 0.0f;
  f32 fall_speed = 0.0f;
  f32 sag = 0.0f;
  f32 sag_follower = 0.0f;
  f32 thump = 0.0f;
  f32 thump_attack = 0.0f;
  f32 thump_phase = 0.0f;

  ControlClock clock;
  std::array<PhasorSine, 6> v1_sines{};  // the six partials
  PhasorSine v0_modulator_sine;
  PhasorSine v0_sub_sine;
  ControlClock slow_clock;         // the spray LFOs
  std::array<f32, 2> spray_mix{};  // spray cutoff controls, held between slow control points
  f32 chop_cutoff = 0.0f;          // held between control points

  // Constant over a callback (from the snapshot).
  f32 speed_target = 0.0f;  // horizontal speed of the listener
  f32 water = 0.0f;         // water under the hull, 0..1
  // Curves of settling inputs.
  PowCache pitch_curve;  // variant 0: s^1.08
  PowCache hiss_curve;   // variant 0: v^1.2
  PowCache spray_curve;  // variant 1: speedF^1.6
};

struct SkiffSource {
  Vec3f previous_pos;
  Vec3f velocity;
  // Variant 0 carrier and modulator; variant 1 partials 58a, 58b, 87a, 87b, 116, 145.
  std::array<f32, 8> phases{0.0f, 0.0f, 0.0f, 0.37f, 0.19f, 0.63f, 0.11f, 0.49f};
  std::array<f32, 2> whoosh_phases{0.21f, 0.44f};  // variant 1, variant 0
  NoiseSource whoosh_noise;                         // pink and brown state only
  SvfState tone;
  SvfState whoosh;
  StereoBus out;
  bool active = false;
  ControlClock clock;
  std::array<PhasorSine, 6> v1_sines{};
  PhasorSine v0_modulator_sine;
  PhasorSine v0_whoosh_sine;
  ControlClock slow_clock;      // the whoosh LFO
  f32 v1_whoosh_cutoff = 0.0f;  // held between slow control points

  // Per callback.
  bool audible = false;
  bool variant = false;
  f32 gain_left = 0.0f;
  f32 gain_right = 0.0f;
  f32 cutoff = 0.0f;
  f32 smoothing = 0.0f;  // output smoother coefficient of the cutoff
  f32 doppler = 1.0f;
  f32 speed = 0.0f;
  f32 whoosh_amount = 0.0f;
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

// Scratch of one block of a callback: callbacks render in blocks of at
// most `render_block_frames`, first every layer frame by frame, then each
// voice over the whole block, then the master stage. The layers keep the
// smoothed scene each frame saw, the voices the times and noise values
// each frame handed them, in the order the frame-by-frame loop drew them.
inline constexpr usize render_block_frames = 256;
struct RenderBlock {
  std::array<f32, render_block_frames> layer_left{};
  std::array<f32, render_block_frames> layer_right{};
  std::array<f32, render_block_frames> dry_left{};
  std::array<f32, render_block_frames> dry_right{};
  std::array<f32, render_block_frames> send_left{};
  std::array<f32, render_block_frames> send_right{};
  std::array<SmoothedScene, render_block_frames> smooth{};
  std::array<u8, render_block_frames> voices_ran{};
  std::array<std::array<f32, render_block_frames>, voice_pool_size> voice_time{};
  std::array<std::array<f32, render_block_frames>, voice_pool_size> voice_noise{};
  // Frames [0, end) of the block where a voice sounded (those where the
  // voices ran); 0 for a slot that was idle at the block's start.
  std::array<usize, voice_pool_size> voice_end{};
  // One voice's samples over the block, before the hand-off.
  std::array<f32, render_block_frames> voice_samples{};
  // Fast path: every voice's samples over the block, one row per slot.
  std::array<std::array<f32, render_block_frames>, voice_pool_size> voice_rows{};
  // Fast path of the layers: frames where they ran, the white values the
  // skiff sources' whooshes drew in frame order, the sandworm's share, the
  // values the underwater muffle reads, and one source's output.
  std::array<u8, render_block_frames> layers_ran{};
  std::array<std::array<f32, render_block_frames>, 3> source_noise{};
  std::array<f32, render_block_frames> worm_noise{};
  std::array<f32, render_block_frames> worm_left{};
  std::array<f32, render_block_frames> worm_right{};
  std::array<f32, render_block_frames> wobble_phase{};
  std::array<f32, render_block_frames> skiff_envelope{};
  std::array<f32, render_block_frames> run_left{};
  std::array<f32, render_block_frames> run_right{};
  // The own engine's tone: what each frame recorded for it (phases, load,
  // speed control, envelope; the frame being stepped is `own_at`). One
  // vector of padding, as the tone reads them four frames at a time.
  static constexpr usize padded_frames = render_block_frames + 4;
  usize own_at = 0;
  std::array<u8, render_block_frames> own_sounded{};
  std::array<std::array<f32, padded_frames>, 6> own_phase{};
  std::array<f32, padded_frames> own_load{};
  std::array<f32, padded_frames> own_control{};
  std::array<f32, padded_frames> own_envelope{};
  // What each frame's control step left for `own_skiff_run`: the ramps'
  // values, the wobble, the dry share and the skiff-left white value.
  std::array<f32, render_block_frames> own_speed{};
  std::array<f32, render_block_frames> own_spool{};
  std::array<f32, render_block_frames> own_sag{};
  std::array<f32, render_block_frames> own_wobble{};
  std::array<f32, render_block_frames> own_dry{};
  std::array<f32, render_block_frames> own_white{};
  // The own engine's noise (spray, or hull hiss, chop and fizz), as each
  // frame's control step left it for `own_noise_run`: the filters' inputs,
  // cutoffs and gains (the dry share folded in); a frame whose noise is
  // silent has its flag clear and leaves the filters where they are.
  std::array<u8, render_block_frames> own_noise_on{};
  std::array<std::array<f32, render_block_frames>, 2> own_noise_in{};  // spray n, or hiss h, per side
  std::array<std::array<f32, render_block_frames>, 2> own_noise_fc{};  // spray per side, or hiss and fizz
  std::array<f32, render_block_frames> own_noise_gain{};               // spray gain, or the hiss's g x dry
  std::array<std::array<f32, render_block_frames>, 2> own_chop_in{};
  std::array<std::array<f32, render_block_frames>, 2> own_chop_gain{};
  std::array<f32, render_block_frames> own_chop_fc{};
  std::array<std::array<f32, render_block_frames>, 2> own_fizz_in{};
  std::array<f32, render_block_frames> own_fizz_gain{};  // 0: no fizz this frame
};

// How the curves are evaluated: `fast` is what plays; `reference` runs every
// formula per sample with the math library and exists to check the fast
// path against (it costs about twice as much).
enum class SynthesisCurves : u8 { fast, reference };

struct EngineState {
  // Builds the state for a device running at `device_rate` Hz; the engine
  // itself runs at that rate clamped to 16000..192000.
  static std::unique_ptr<EngineState> create(u32 device_rate, std::shared_ptr<AudioSceneBlock> block,
                                             AudioWorldRules rules = {});

  f32 sr = 48000.0f;
  f32 dt = 1.0f / 48000.0f;
  SynthesisCurves curves = SynthesisCurves::fast;
  std::shared_ptr<AudioSceneBlock> block;
  AudioWorldRules rules;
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
  LayerState layers;
  OwnSkiff own_skiff;
  std::array<SkiffSource, 3> sources{};
  MasterStage master;

  // Counts frames; skips one at every callback start so that every control
  // clock anchors afresh on the callback's new values.
  u64 frame_index = 0;

  // Rebuilt every callback.
  SceneSnapshot snap;
  std::array<SpatialTriple, voice_pool_size> triples{};
  RenderBlock render{};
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
// Skiff engines: per-callback motion and mount state, per-frame sound.
void skiff_scene_update(EngineState& state, f32 callback_seconds);
template <class Curves>
void own_skiff_frame(EngineState& state, StereoBus& bus);
template <class Curves>
void skiff_source_frames(EngineState& state, StereoBus& bus);
// Fast path: one skiff source over `count` frames numbered from
// `first_frame`, `noise` holding its whoosh's white value of each frame;
// its smoothed output per frame into `left` and `right`.
void skiff_source_run(EngineState& state, SkiffSource& src, const f32* noise, usize count, u64 first_frame, f32* left,
                      f32* right);
// Fast path, once per frame where the layers run: the own engine's ramps
// (speed, throttle, envelope, spool, sag) and, when its noise draws this
// frame, the skiff-left white value, in frame order before the skiff
// sources and the sandworm draw theirs; recorded at frame `at` of the
// render block.
void own_skiff_control(EngineState& state, usize at);
// Fast path: the rest of the own engine's frames over [from, from + count)
// of the render block (numbered from `first_frame`), from what the control
// steps recorded: phases, noise shaping, hull walks, spray and chop
// controls, recorded for `own_tone_run` and `own_noise_run`; the landing
// thump added into `left` and `right` (indexed from `from`).
void own_skiff_run(EngineState& state, usize from, usize count, u64 first_frame, f32* left, f32* right);
// Fast path: the own engine's tone over frames [from, from + count) of the
// render block from what those frames recorded, into `left` and `right`.
void own_tone_run(EngineState& state, usize from, usize count, f32* left, f32* right);
// Fast path: the own engine's noise over frames [from, from + count) of the
// render block from what those frames' control steps recorded, into `left`
// and `right`.
void own_noise_run(EngineState& state, usize from, usize count, f32* left, f32* right);
// Fast path: the wind over `count` frames with the smoothed scene of each
// in `smooth`, added into `left` and `right`.
void wind_run(EngineState& state, const SmoothedScene* smooth, usize count, f32* left, f32* right);
// Fast path: the sea over `count` frames with the smoothed scene of each in
// `smooth`; its smoothed output per frame into `left` and `right`.
void sea_run(EngineState& state, const SmoothedScene* smooth, usize count, f32* left, f32* right);
// Fast path: the cave drone over `count` frames with the smoothed scene of
// each in `smooth`; its smoothed output per frame into `left` and `right`.
void drone_run(EngineState& state, const SmoothedScene* smooth, usize count, f32* left, f32* right);
// Fast path: the sandworm over `count` frames with the white values of its
// noise band in `noise`; its smoothed output per frame into `left` and
// `right`.
void sandworm_run(EngineState& state, const f32* noise, usize count, f32* left, f32* right);
// Fast path: the continuous layers of the block's first `frames` frames
// into the block's layer buses and smoothed scenes.
void layer_block(EngineState& state, usize frames);
// The coast line's z at x, and the listener's place.
f32 coast_line_z(f32 x);
void scene_update(EngineState& state, f32 callback_seconds);
StereoBus layer_step(EngineState& state);
template <class Curves>
StereoBus layer_step_with(EngineState& state);

// One frame of the voice pool; returns false when the gate kept it idle.
bool voice_step(EngineState& state, StereoBus& dry, StereoBus& send);
// Adds one voice sample to the dry bus or, for the ring bursts, the send bus.
void voice_hand_off(const EngineState& state, Voice& voice, const SpatialTriple& triple, f32 s, StereoBus& dry,
                    StereoBus& send);
// The mono sample of one voice at time t with noise value n.
f32 voice_recipe(Voice& voice, f32 t, f32 n, f32 sr, f32 dt);
// The same with a chosen evaluation of the curves (FastCurves or
// ReferenceCurves).
template <class Curves>
f32 voice_recipe_with(Voice& voice, f32 t, f32 n, f32 sr, f32 dt);

// One voice slot over the frames of the current block that the block's
// scratch gives it: its samples added to the block's dry or send buses.
template <class Curves>
void render_voice_block(EngineState& state, usize slot);
// The fast path's voices over a block: every sounding slot in slot order.
void render_voice_blocks(EngineState& state, usize frames);

// Feedback of a comb of `delay` seconds for the reverb's decay time.
f32 comb_feedback_gain(f32 delay, f32 rumble_decay);
// Mixes one frame and writes it to `frame` (channels samples).
void master_frame(EngineState& state, bool voices_ran, StereoBus voice, StereoBus send, StereoBus layer,
                  f32* frame, u16 channels);
// The same with the smoothed scene of the frame given.
void master_frame(EngineState& state, const SmoothedScene& smooth, bool voices_ran, StereoBus voice, StereoBus send,
                  StereoBus layer, f32* frame, u16 channels);

}  // namespace talvo
