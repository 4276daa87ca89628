// The render callback: snapshot, event drain and voice allocation, voice
// spatialisation, the per-sample voice loop and the master stage.
//
// Index:
//   [SECTION] Engine construction
//   [SECTION] Snapshot and event drain
//   [SECTION] Voice allocation and spatialisation
//   [SECTION] Voice loop
//   [SECTION] Master stage
//   [SECTION] Render callback
#include <cmath>

#include "ui/audio/engine_state.hpp"
#include "ui/audio/lanes.hpp"

namespace talvo {

// [SECTION] Engine construction

namespace {
// The product is taken in double precision and rounded to the nearest sample, so 0.05 s at 48000
// gives 2400. The minimum keeps a line from being empty, because the comb and allpass steps read
// their buffer without checking its size.
usize line_length(f32 sr, f32 seconds, usize minimum) {
  const auto n = static_cast<usize>(std::lround(static_cast<f64>(sr) * static_cast<f64>(seconds)));
  return std::max(n, minimum);
}
}  // namespace

// The device rate is clamped to 16000..192000 before anything is derived from it, so the line
// lengths, dt and every filter coefficient rest on the same clamped rate. Line sizes are fixed
// here, and a different rate needs a new engine state.
std::unique_ptr<EngineState> EngineState::create(u32 device_rate, std::shared_ptr<AudioSceneBlock> block,
                                                 AudioWorldRules rules) {
  auto s = std::make_unique<EngineState>();
  s->rules = rules;
  s->sr = static_cast<f32>(std::clamp<u32>(device_rate, 16000, 192000));
  s->dt = 1.0f / s->sr;
  s->block = std::move(block);
  for (usize i = 0; i < s->master.combs.size(); ++i) {
    DelayLine& c = s->master.combs[i];
    // sr x delay is taken in single precision, as every value of the engine.
    c.buffer.assign(line_length(s->sr, comb_delays[i], 16), 0.0f);
    // Kept in seconds, not samples, because comb_feedback_gain sets it against a decay time in
    // seconds.
    c.delay = comb_delays[i];
  }
  for (usize i = 0; i < s->master.allpasses.size(); ++i) {
    DelayLine& a = s->master.allpasses[i];
    a.buffer.assign(line_length(s->sr, allpass_delays[i], 8), 0.0f);
    a.delay = allpass_delays[i];
    a.gain = 0.62f;
  }
  // One-pole smoothing coefficient for the low-pass inside each comb's feedback path, shared by
  // all eight. At 48000 it is 1 - exp(-0.0196), about 0.0194, so the path keeps mainly low
  // frequencies. The clamp holds it in the range where the smoothing is stable.
  s->master.comb_damping = clampf(1.0f - std::exp(-942.4778f / std::max(s->sr, 8000.0f)), 0.001f, 1.0f);
  return s;
}

// [SECTION] Snapshot and event drain

namespace {
// NaN and infinity become 0 here, at the border to the engine. Past this point such a value could
// enter a filter or delay line, where feedback would keep it alive long after the input had
// recovered.
f32 load_finite(const std::atomic<f32>& v) {
  const f32 x = v.load(std::memory_order_relaxed);
  return std::isfinite(x) ? x : 0.0f;
}
Vec3f load_vec3(const AtomicF32x3& v) { return {load_finite(v[0]), load_finite(v[1]), load_finite(v[2])}; }
bool load_flag(const std::atomic<u8>& v) { return v.load(std::memory_order_relaxed) != 0; }
}  // namespace

// Copies the shared block once per callback, so all frames of that callback see the same value for
// a field. Each field is its own relaxed load, so there is no ordering between fields. Volumes and
// other fractions are brought into 0..1 here, and later stages multiply by them without checking
// again.
SceneSnapshot take_scene_snapshot(const AudioSceneBlock& b) {
  SceneSnapshot s;
  s.master_volume = unit01(load_finite(b.master_volume));
  s.ambient_volume = unit01(load_finite(b.ambient_volume));
  s.effects_volume = unit01(load_finite(b.effects_volume));
  s.listener_pos = load_vec3(b.listener_pos);
  s.listener_right = load_vec3(b.listener_right);
  s.listener_vel = load_vec3(b.listener_vel);
  s.skiff_height = load_finite(b.skiff_height);
  s.skiff_throttle = unit01(load_finite(b.skiff_throttle));
  s.wading = unit01(load_finite(b.wading));
  s.water_depth = std::max(0.0f, load_finite(b.water_depth));
  // The cap matches the three source entries read below. Entries at or past the count keep the
  // defaults of SceneSnapshot, so readers should stop at source_count.
  s.source_count = std::min<u32>(b.source_count.load(std::memory_order_relaxed), 3);
  for (u32 i = 0; i < s.source_count; ++i) {
    s.source_pos[i] = load_vec3(b.source_pos[i]);
    s.source_vel[i] = load_vec3(b.source_vel[i]);
    s.source_variant[i] = load_flag(b.source_variant[i]);
  }
  for (usize i = 0; i < 4; ++i) s.sandworm_pos[i] = load_finite(b.sandworm_pos[i]);
  s.scene_active = load_flag(b.scene_active);
  s.muted = load_flag(b.muted);
  s.in_hall = load_flag(b.in_hall);
  s.piloting = load_flag(b.piloting);
  s.own_skiff_variant = load_flag(b.own_skiff_variant);
  s.sandworm_present = load_flag(b.sandworm_present);
  s.sandworm_active = load_flag(b.sandworm_active);
  return s;
}

// Takes the event at the cursor, or nothing when that slot is not marked busy. The cursor moves
// only when an event was taken, so an empty slot ends the drain and the next callback looks at the
// same slot again.
std::optional<DrainedEvent> drain_one_event(AudioSceneBlock& block, u64& ring_cursor) {
  AudioEventSlot& slot = block.events.slots[ring_cursor % audio_ring_slots];
  // The acquire load must come before the payload loads: it makes the fields visible that were
  // written before busy was set with release order.
  if (slot.busy.load(std::memory_order_acquire) == 0) return std::nullopt;
  DrainedEvent e{
      .voice = voice_kind_from_byte(slot.voice.load(std::memory_order_relaxed)),
      .positional = slot.positional.load(std::memory_order_relaxed) != 0,
      .x = load_finite(slot.x),
      .y = load_finite(slot.y),
      .z = load_finite(slot.z),
  };
  // Hands the slot back. It has to follow the last payload load, since the slot may be refilled as
  // soon as busy reads 0.
  slot.busy.store(0, std::memory_order_release);
  ++ring_cursor;
  return e;
}

// [SECTION] Voice allocation and spatialisation

bool start_voice_for_event(EngineState& state, const DrainedEvent& e) {
  const auto k = static_cast<u8>(e.voice);
  const VoiceKindInfo& info = voice_kind_table[k];
  if (state.cooldown[k] > 0.0f) return false;
  // A far distance of zero or less means the kind has no range limit; spatialize_voices reads it
  // the same way.
  if (e.positional && info.far > 0.0f) {
    const Vec3f l = state.snap.listener_pos;
    const f32 dx = e.x - l.x;
    const f32 dy = e.y - l.y;
    const f32 dz = e.z - l.z;
    const f32 d2 = dx * dx + dy * dy + dz * dz;
    // Distances are compared squared to save the root: an offset of (30, 40, 0) gives 2500, which
    // is dropped for a far of 40 (1600). Finite but huge coordinates can overflow when squared,
    // which the isfinite test catches.
    if (!std::isfinite(d2) || d2 >= info.far * info.far) return false;
  }
  // Set only after the range test, so an event too far away to be heard does not block a near one
  // of the same kind.
  state.cooldown[k] = info.retrigger;

  usize slot = voice_pool_size;
  for (usize i = 0; i < voice_pool_size; ++i) {
    if (!state.voices[i].active) {
      slot = i;
      break;
    }
  }
  if (slot == voice_pool_size) {
    // Steal the voice furthest through its life; ties go to the lowest slot.
    f32 best = -1.0f;
    // Progress is relative to each voice's own length: 0.9 s into a 1 s voice (0.9) is stolen
    // before 1.5 s into a 2 s voice (0.75). Starting best at -1 means that even voices which have
    // not yet advanced qualify, so a slot is found.
    for (usize i = 0; i < voice_pool_size; ++i) {
      const Voice& v = state.voices[i];
      const f32 progress = v.elapsed / std::max(v.length, 0.01f);
      if (progress > best) {
        best = progress;
        slot = i;
      }
    }
  }

  // Built afresh and copied over the whole slot, so a stolen voice leaves none of its filter
  // memory or elapsed time behind.
  Voice v;
  v.x = e.x;
  v.y = e.y;
  v.z = e.z;
  v.kind = e.voice;
  v.active = true;
  v.positional = e.positional;
  // The three draws vary each burst. u1 drives both the length and the reverb decay, so a longer
  // burst also has a longer tail: u1 = 0.5 gives 2.06 s and a decay of 4.1 s. Decay and level
  // belong to the engine, not the voice, so the latest burst also reshapes the tail of earlier
  // ones.
  if (is_ring_burst(e.voice)) {
    const f32 u1 = state.voice_noise.uniform();
    const f32 u2 = state.voice_noise.uniform();
    const f32 u3 = state.voice_noise.uniform();
    v.length = 1.92f + 0.28f * u1;
    v.rate_factor = 0.9f + 0.18f * u2;
    v.output_gain = 1.0f;
    state.rumble_decay = 3.2f + 1.8f * u1;
    state.rumble_level = 0.115f + 0.04f * u3;
  } else {
    v.length = info.length;
    v.rate_factor = 1.0f;
    v.output_gain = 0.78f;
  }
  state.voices[slot] = v;
  return true;
}

// Computes gains and filter coefficient per pool slot once per callback, after new voices have
// started. Inactive slots keep old triples, which is harmless only because the voice loop skips
// those slots.
void spatialize_voices(EngineState& state) {
  for (usize i = 0; i < voice_pool_size; ++i) {
    const Voice& v = state.voices[i];
    if (!v.active) continue;
    const VoiceKindInfo& info = voice_info(v.kind);
    if (!v.positional || info.far <= 0.0f) {
      state.triples[i] = SpatialTriple{};
      continue;
    }
    const Spatial s = spatialize_source(state.snap.listener_pos, state.snap.listener_right, {v.x, v.y, v.z},
                                        info.near, info.far);
    // Brightness opens the low-pass: at 0.5 an ordinary voice gets 7950 Hz and a ring burst 207.5
    // Hz. The coefficient is worked out here so that the per-sample code need not do it.
    const f32 cutoff = is_ring_burst(v.kind) ? 165.0f + 85.0f * s.brightness : 950.0f + 14000.0f * s.brightness;
    state.triples[i] = {s.gain_left, s.gain_right, cutoff, one_pole_coefficient(cutoff, state.sr)};
  }
}

// [SECTION] Voice loop

void voice_hand_off(const EngineState& state, Voice& v, const SpatialTriple& tr, f32 s, StereoBus& dry,
                    StereoBus& send) {
  if (is_ring_burst(v.kind)) {
    const f32 g = ring_send_gain(state.smooth);
    const f32 sum = std::max(tr.gain_left + tr.gain_right, 0.0001f);
    f32 pan_l = 0.68f;
    f32 pan_r = 0.68f;
    // Only the balance between the ears is used, not the overall gain. With gains 0.3 and 0.1 the
    // pans are 0.8375 and 0.5125. The 0.35 floor keeps some signal on both sides, and a nearly
    // silent triple falls back to an even 0.68 instead of dividing by a tiny sum.
    if (v.positional && sum > 0.001f) {
      pan_l = 0.35f + 0.65f * tr.gain_left / sum;
      pan_r = 0.35f + 0.65f * tr.gain_right / sum;
    }
    send.left += s * g * pan_l;
    send.right += s * g * pan_r;
  } else if (!v.positional) {
    dry.left += s * tr.gain_left;
    dry.right += s * tr.gain_right;
  } else {
    // A negative smoothing marks a coefficient that was not worked out beforehand; it is then
    // derived from the cutoff.
    const f32 a = tr.smoothing >= 0.0f ? tr.smoothing : one_pole_coefficient(tr.cutoff, state.sr);
    // The gain is applied before the filter, so a jump in gain from one callback to the next is
    // smoothed along with the sound.
    v.lowpass_left = flush(v.lowpass_left + (s * tr.gain_left - v.lowpass_left) * a);
    v.lowpass_right = flush(v.lowpass_right + (s * tr.gain_right - v.lowpass_right) * a);
    dry.left += v.lowpass_left;
    dry.right += v.lowpass_right;
  }
}

namespace {
// Renders one frame of all voices. It returns false when effects are off or the output is muted,
// and then touches no voice: clocks stand still and no noise is drawn, so sounds resume where they
// stopped.
template <class Curves>
bool voice_step_with(EngineState& state, StereoBus& dry, StereoBus& send) {
  dry = {};
  send = {};
  if (state.snap.effects_volume <= 0.00001f || state.smooth.unmute <= 0.00001f) return false;
  for (usize i = 0; i < voice_pool_size; ++i) {
    Voice& v = state.voices[i];
    if (!v.active) continue;
    const f32 t = v.elapsed;
    v.elapsed = t + state.dt;
    // A voice that reaches its length goes silent on this very frame and draws no noise.
    // voice_clocks makes the same test in the same place, which keeps the two noise sequences
    // equal.
    if (v.elapsed >= v.length) {
      v.active = false;
      continue;
    }
    // One draw per sounding voice, in slot order within the frame. All voices share the generator,
    // so changing this order changes every later sample.
    const f32 n = state.voice_noise.white();
    const f32 s = voice_recipe_with<Curves>(v, t, n, state.sr, state.dt);
    voice_hand_off(state, v, state.triples[i], s, dry, send);
  }
  return true;
}
}  // namespace

bool voice_step(EngineState& state, StereoBus& dry, StereoBus& send) {
  return state.curves == SynthesisCurves::reference ? voice_step_with<ReferenceCurves>(state, dry, send)
                                                    : voice_step_with<FastCurves>(state, dry, send);
}

// [SECTION] Master stage

f32 comb_feedback_gain(f32 delay, f32 rumble_decay) {
  const f32 t = std::max(rumble_decay, 0.5f);
  return clampf(std::pow(10.0f, -3.0f * delay / t), 0.6f, 0.968f);
}

namespace {
// Returns the oldest sample of the line and writes the damped feedback plus input in its place, so
// an input is first heard one full trip later.
f32 comb_step(DelayLine& c, f32 input, f32 damping_coefficient, f32 rumble_decay) {
  const f32 y = c.buffer[c.write_index];
  c.damping = flush(c.damping + (y - c.damping) * damping_coefficient);
  // The power function is costly, so the gain is cached and worked out again only when the decay
  // has changed.
  if (rumble_decay != c.feedback_decay) {
    c.feedback_decay = rumble_decay;
    c.feedback = comb_feedback_gain(c.delay, rumble_decay);
  }
  const f32 g = c.feedback;
  f32 w = flush(clampf(g * c.damping + input, -2.0f, 2.0f));
  // A non-finite value stored in the line would come round again on every pass, so it is replaced
  // by silence before the write.
  if (!std::isfinite(w)) w = 0.0f;
  c.buffer[c.write_index] = w;
  if (++c.write_index == c.buffer.size()) c.write_index = 0;
  return y;
}

f32 allpass_step(DelayLine& a, f32 x) {
  const f32 b = a.buffer[a.write_index];
  f32 v = flush(clampf(b * a.gain + x, -2.0f, 2.0f));
  if (!std::isfinite(v)) v = 0.0f;
  a.buffer[a.write_index] = v;
  if (++a.write_index == a.buffer.size()) a.write_index = 0;
  return b - a.gain * v;
}

// The cap keeps the cutoff clear of half the sample rate. At the lowest engine rate, 16000, it is
// 6880 Hz, so the cutoffs passed in this stage go through unchanged.
f32 lowpass_at(SvfState& s, f32 x, f32 fc, f32 sr) {
  return svf_step_k(s, x, std::min(fc, 0.43f * sr), k_butterworth, sr).low;
}
}  // namespace

void master_frame(EngineState& state, bool voices_ran, StereoBus voice, StereoBus send, StereoBus layer,
                  f32* frame, u16 channels) {
  master_frame(state, state.smooth, voices_ran, voice, send, layer, frame, channels);
}

// Takes the smoothed scene as an argument so that a caller can supply the values belonging to one
// particular frame. The master state is advanced by one frame per call, so frames must come in
// order. master_block has to give the same bits, so a change to the arithmetic here belongs there
// too.
void master_frame(EngineState& state, const SmoothedScene& smooth, bool voices_ran, StereoBus voice, StereoBus send,
                  StereoBus layer, f32* frame, u16 channels) {
  MasterStage& m = state.master;
  const f32 sr = state.sr;

  // 1. Under water the dry voices close down to a muffled thud.
  const f32 muffle = smooth.muffle;
  // When skipped, the four filters keep their memory as it was. A muffle of 0.25 mixes 75 percent
  // of the dry signal with 25 percent of the twice filtered one.
  if (voices_ran && muffle > 0.0001f) {
    const f32 l1 = lowpass_at(m.muffle_first[0], voice.left, 158.0f, sr);
    const f32 r1 = lowpass_at(m.muffle_first[1], voice.right, 158.0f, sr);
    const f32 l2 = lowpass_at(m.muffle_second[0], l1, 148.0f, sr);
    const f32 r2 = lowpass_at(m.muffle_second[1], r1, 148.0f, sr);
    voice.left = voice.left * (1.0f - muffle) + l2 * muffle;
    voice.right = voice.right * (1.0f - muffle) + r2 * muffle;
  }

  // 2-5. Rumble reverb: four combs per side, cross-feed, two allpasses.
  const f32 decay = state.rumble_decay;
  f32 sum_l = 0.0f;
  f32 sum_r = 0.0f;
  // The combs run on every frame, even with an empty send, since that is what lets the tail ring
  // out after a burst has ended.
  for (usize i = 0; i < 4; ++i) sum_l += comb_step(m.combs[i], 0.52f * send.left, m.comb_damping, decay);
  for (usize i = 4; i < 8; ++i) sum_r += comb_step(m.combs[i], 0.52f * send.right, m.comb_damping, decay);
  // A little of each side leaks into the other: a comb sum of 1 on the left alone gives 0.209 left
  // and 0.0475 right.
  const f32 in_l = 0.95f * (0.22f * sum_l + 0.05f * sum_r);
  const f32 in_r = 0.95f * (0.05f * sum_l + 0.22f * sum_r);
  const f32 wet_l = allpass_step(m.allpasses[1], allpass_step(m.allpasses[0], in_l));
  const f32 wet_r = allpass_step(m.allpasses[3], allpass_step(m.allpasses[2], in_r));

  // 6-8. Only the low end of the tail is kept, at a bounded level.
  const f32 p_l = lowpass_at(m.wet_lowpass[0], wet_l, 155.0f, sr);
  const f32 p_r = lowpass_at(m.wet_lowpass[1], wet_r, 155.0f, sr);
  const f32 q_l = lowpass_at(m.rumble_lowpass[0], 0.78f * send.left + 0.88f * p_l, 168.0f, sr);
  const f32 q_r = lowpass_at(m.rumble_lowpass[1], 0.78f * send.right + 0.88f * p_r, 168.0f, sr);
  const f32 level = std::min(0.16f, std::max(0.11f, state.rumble_level));
  const f32 rumble_l = clampf(soft_clip(1.35f * q_l) * level, -0.16f, 0.16f);
  const f32 rumble_r = clampf(soft_clip(1.35f * q_r) * level, -0.16f, 0.16f);

  // 9. Mix.
  const SceneSnapshot& s = state.snap;
  const f32 e = s.effects_volume;
  const f32 a = s.ambient_volume;
  const f32 mv = s.master_volume;
  const f32 u = smooth.unmute;
  const f32 w = smooth.in_world;
  // in_world scales the layers and the rumble but not the dry voices, so at 0 those voices can
  // still be heard. Master volume and unmute scale all three parts.
  const f32 mix_l = (voice.left * e + layer.left * a * w) * mv * u + rumble_l * e * mv * u * w;
  const f32 mix_r = (voice.right * e + layer.right * a * w) * mv * u + rumble_r * e * mv * u * w;

  // 10-11. DC blocker, then the soft clip bounds every sample.
  f32 out[2];
  const f32 mix[2] = {mix_l, mix_r};
  for (usize c = 0; c < 2; ++c) {
    // A constant input fades out: a step from 0 to 1 gives 1, 0.9992, 0.9984 and so on. The stored
    // output is the value before the soft clip, so clipping does not feed back into the filter.
    f32 y = mix[c] - m.dc_previous_in[c] + 0.9992f * m.dc_previous_out[c];
    y = flush(y);
    m.dc_previous_in[c] = mix[c];
    m.dc_previous_out[c] = y;
    out[c] = soft_clip(y);
  }

  // 12. Write the frame.
  if (channels == 1) {
    frame[0] = (out[0] + out[1]) * 0.5f;
    return;
  }
  frame[0] = out[0];
  frame[1] = out[1];
  // Channels past the first two are written as silence, because the device buffer must not be left
  // with old contents.
  for (u16 c = 2; c < channels; ++c) frame[c] = 0.0f;
}

// The master stage over the first `frames` frames of the render block, the
// same steps and the same bits as `master_frame` frame by frame: each comb,
// allpass and low-pass runs over the block on its own with its state in
// registers (the feedback paths never cross from one to another within a
// frame), the mix and the DC blocker frame by frame.
void master_block(EngineState& state, usize frames, f32* out, u16 channels) {
  // Reads the dry, send and layer buses and the per-frame smoothed values that the earlier passes
  // left in the render block, and overwrites the dry buses while muffling. `frames` must not
  // exceed render_block_frames, the size of the local arrays.
  RenderBlock& b = state.render;
  MasterStage& m = state.master;
  const f32 sr = state.sr;

  // 1. Under water the dry voices close down to a muffled thud.
  for (usize f = 0; f < frames; ++f) {
    const f32 muffle = b.smooth[f].muffle;
    // Skipped frames must leave the filters untouched, just as master_frame does, or the two
    // versions would drift apart.
    if (b.voices_ran[f] == 0 || !(muffle > 0.0001f)) continue;
    const f32 l1 = lowpass_at(m.muffle_first[0], b.dry_left[f], 158.0f, sr);
    const f32 r1 = lowpass_at(m.muffle_first[1], b.dry_right[f], 158.0f, sr);
    const f32 l2 = lowpass_at(m.muffle_second[0], l1, 148.0f, sr);
    const f32 r2 = lowpass_at(m.muffle_second[1], r1, 148.0f, sr);
    b.dry_left[f] = b.dry_left[f] * (1.0f - muffle) + l2 * muffle;
    b.dry_right[f] = b.dry_right[f] * (1.0f - muffle) + r2 * muffle;
  }

  // 2-5. Rumble reverb: four combs per side, cross-feed, two allpasses.
  // The eight combs step side by side: each one's damping is a chain from
  // sample to sample, and eight of them keep the processor busy.
  constexpr usize combs = 8;
  static_assert(std::tuple_size_v<decltype(m.combs)> == combs);
  const f32 decay = state.rumble_decay;
  const f32 dc = m.comb_damping;
  f32* buf[combs];
  usize size[combs];
  usize at[combs];
  f32 damping[combs];
  f32 g[combs];
  for (usize i = 0; i < combs; ++i) {
    DelayLine& c = m.combs[i];
    // The decay is set when a ring burst starts, which happens before any block of the callback is
    // rendered, so one check per block is enough.
    if (decay != c.feedback_decay) {
      c.feedback_decay = decay;
      c.feedback = comb_feedback_gain(c.delay, decay);
    }
    buf[i] = c.buffer.data();
    size[i] = c.buffer.size();
    at[i] = c.write_index;
    damping[i] = c.damping;
    g[i] = c.feedback;
  }
  alignas(16) f32 wet_l[render_block_frames];
  alignas(16) f32 wet_r[render_block_frames];
  // Four combs of a side in the lanes of one vector: the same operations
  // lane by lane, so the same bits (`flush` leaves nothing non-finite).
  using V = lanes::F32x4;
  // Lane i of side s stands for comb 4 * s + i, in the vectors here and when the damping is
  // written back below.
  V damp[2];
  V gain[2];
  for (usize side = 0; side < 2; ++side) {
    for (usize i = 0; i < 4; ++i) {
      damp[side][i] = damping[4 * side + i];
      gain[side][i] = g[4 * side + i];
    }
  }
  const V dcv = lanes::splat<V>(dc);
  const V lo = lanes::splat<V>(-2.0f);
  const V hi = lanes::splat<V>(2.0f);
  // Every comb is longer than a block (0.073 s at 16 kHz is 1168 frames),
  // so the block's reads all lie ahead of its writes: each comb's reads are
  // copied out, stepped four frames at a time (the four combs of a side
  // turned into the lanes of one vector per frame), and its writes copied
  // back.
  bool long_enough = true;
  // With a line shorter than the block, later frames would need samples written earlier in the
  // same block, which a copy taken beforehand cannot contain. The two-piece copy also assumes at
  // most one wrap.
  for (usize i = 0; i < combs; ++i) long_enough = long_enough && size[i] >= frames;
  if (long_enough) {
    alignas(16) f32 rows[combs][render_block_frames];
    alignas(16) f32 sums[2][render_block_frames];
    for (usize i = 0; i < combs; ++i) {
      // The copy is split where the line wraps: with a size of 1168, a position of 1100 and 128
      // frames, 68 samples come from the end and 60 from the start.
      const usize first = std::min(frames, size[i] - at[i]);
      std::copy_n(buf[i] + at[i], first, rows[i]);
      std::copy_n(buf[i], frames - first, rows[i] + first);
    }
    // Rounded down to whole vectors: of 10 frames, 8 go through the vector loop and 2 through the
    // loop after it.
    const usize whole = frames / lanes::width * lanes::width;
    for (usize side = 0; side < 2; ++side) {
      f32* const r[4] = {rows[4 * side], rows[4 * side + 1], rows[4 * side + 2], rows[4 * side + 3]};
      for (usize f = 0; f < whole; f += lanes::width) {
        V y[4] = {lanes::load<V>(r[0] + f), lanes::load<V>(r[1] + f), lanes::load<V>(r[2] + f), lanes::load<V>(r[3] + f)};
        // Summed while each y still holds one comb over four frames, and before y is reused for
        // the writes. The additions keep the order of the frame version, starting from 0, because
        // floating-point sums depend on their order.
        lanes::store(sums[side] + f, ((lanes::splat<V>(0.0f) + y[0]) + y[1] + y[2]) + y[3]);
        // Now y[i] holds frame f + i with one comb per lane. The damping depends on the frame
        // before it, so frames must be stepped one after another, while the four combs are
        // independent.
        lanes::transpose(y[0], y[1], y[2], y[3]);
        const f32* send = side == 0 ? b.send_left.data() : b.send_right.data();
        for (usize i = 0; i < 4; ++i) {
          damp[side] = lanes::flush(damp[side] + (y[i] - damp[side]) * dcv);
          y[i] = lanes::flush(lanes::min_of(hi, lanes::max_of(lo, gain[side] * damp[side] + lanes::splat<V>(0.52f * send[f + i]))));
        }
        // Turns the results back to one comb per vector, so they can be stored over the rows they
        // were read from.
        lanes::transpose(y[0], y[1], y[2], y[3]);
        for (usize i = 0; i < 4; ++i) lanes::store(r[i] + f, y[i]);
      }
      for (usize f = whole; f < frames; ++f) {
        const f32 in = 0.52f * (side == 0 ? b.send_left[f] : b.send_right[f]);
        const V y{r[0][f], r[1][f], r[2][f], r[3][f]};
        damp[side] = lanes::flush(damp[side] + (y - damp[side]) * dcv);
        const V w = lanes::flush(lanes::min_of(hi, lanes::max_of(lo, gain[side] * damp[side] + lanes::splat<V>(in))));
        sums[side][f] = ((0.0f + y[0]) + y[1] + y[2]) + y[3];
        for (usize i = 0; i < 4; ++i) r[i][f] = w[i];
      }
    }
    for (usize i = 0; i < combs; ++i) {
      const usize first = std::min(frames, size[i] - at[i]);
      // Same split as for the reads, as the writes land in exactly the places that were read. In
      // the example above the position then becomes (1100 + 128) % 1168 = 60.
      std::copy_n(rows[i], first, buf[i] + at[i]);
      std::copy_n(rows[i] + first, frames - first, buf[i]);
      at[i] = (at[i] + frames) % size[i];
    }
    for (usize f = 0; f < frames; ++f) {
      wet_l[f] = 0.95f * (0.22f * sums[0][f] + 0.05f * sums[1][f]);
      wet_r[f] = 0.95f * (0.05f * sums[0][f] + 0.22f * sums[1][f]);
    }
  } else {
    // Works on the lines directly, one frame at a time, so a sample written early in the block can
    // be read again later in it. This is what a line shorter than the block needs.
    for (usize f = 0; f < frames; ++f) {
      const f32 in[2] = {0.52f * b.send_left[f], 0.52f * b.send_right[f]};
      f32 sum[2];
      for (usize side = 0; side < 2; ++side) {
        const usize c = 4 * side;
        const V y{buf[c][at[c]], buf[c + 1][at[c + 1]], buf[c + 2][at[c + 2]], buf[c + 3][at[c + 3]]};
        damp[side] = lanes::flush(damp[side] + (y - damp[side]) * dcv);
        const V w = lanes::flush(lanes::min_of(hi, lanes::max_of(lo, gain[side] * damp[side] + lanes::splat<V>(in[side]))));
        for (usize i = 0; i < 4; ++i) {
          buf[c + i][at[c + i]] = w[i];
          if (++at[c + i] == size[c + i]) at[c + i] = 0;
        }
        sum[side] = ((0.0f + y[0]) + y[1] + y[2]) + y[3];
      }
      wet_l[f] = 0.95f * (0.22f * sum[0] + 0.05f * sum[1]);
      wet_r[f] = 0.95f * (0.05f * sum[0] + 0.22f * sum[1]);
    }
  }
  for (usize side = 0; side < 2; ++side) {
    for (usize i = 0; i < 4; ++i) damping[4 * side + i] = damp[side][i];
  }
  for (usize i = 0; i < combs; ++i) {
    m.combs[i].write_index = at[i];
    m.combs[i].damping = damping[i];
  }
  // An allpass's reads and writes of one frame share a place in its line:
  // over a stretch that does not wrap, no frame reads what another wrote,
  // so four frames step at a time.
  for (usize i = 0; i < m.allpasses.size(); ++i) {
    DelayLine& a = m.allpasses[i];
    // Allpasses 0 and 1 work in series on the left, 2 and 3 on the right. Each filters the block
    // in place, so the second takes the first one's output as its input.
    f32* x = i < 2 ? wet_l : wet_r;
    f32* line = a.buffer.data();
    const usize n = a.buffer.size();
    const f32 gain = a.gain;
    const V g = lanes::splat<V>(gain);
    usize k = a.write_index;
    for (usize f = 0; f < frames;) {
      // Runs to the end of the block or of the line, whichever is nearer. With a line of 500, a
      // position of 490 and 32 frames, the stretches are 10 and 22. A line shorter than the block
      // simply takes more stretches.
      const usize stretch = std::min(frames - f, n - k);
      usize j = 0;
      for (; j + lanes::width <= stretch; j += lanes::width) {
        const V d = lanes::load<V>(line + k + j);
        const V v = lanes::flush(lanes::min_of(hi, lanes::max_of(lo, d * g + lanes::load<V>(x + f + j))));
        lanes::store(line + k + j, v);
        lanes::store(x + f + j, d - g * v);
      }
      for (; j < stretch; ++j) {
        const f32 d = line[k + j];
        const f32 v = lanes::flush(lanes::min_of(2.0f, lanes::max_of(-2.0f, d * gain + x[f + j])));
        line[k + j] = v;
        x[f + j] = d - gain * v;
      }
      f += stretch;
      k += stretch;
      if (k == n) k = 0;
    }
    a.write_index = k;
  }

  // 6-12. Only the low end of the tail is kept, at a bounded level; then
  // the mix, the DC blocker and the soft clip. The four low-passes and the
  // DC blockers step side by side.
  const auto coefficients = [&](SvfState& st, f32 fc) {
    const f32 c = std::min(fc, 0.43f * sr);
    if (c != st.last_fc || k_butterworth != st.last_k) {
      st.last_fc = c;
      st.last_k = k_butterworth;
      ReferenceCurves::svf_coefficients(pi_f * c / sr, k_butterworth, st.a1, st.a2, st.a3);
    }
    return st;
  };
  const SvfState wc_l = coefficients(m.wet_lowpass[0], 155.0f);
  const SvfState wc_r = coefficients(m.wet_lowpass[1], 155.0f);
  const SvfState rc_l = coefficients(m.rumble_lowpass[0], 168.0f);
  const SvfState rc_r = coefficients(m.rumble_lowpass[1], 168.0f);
  lanes::Svf wet_lp_l(m.wet_lowpass[0]);
  lanes::Svf wet_lp_r(m.wet_lowpass[1]);
  lanes::Svf rumble_lp_l(m.rumble_lowpass[0]);
  lanes::Svf rumble_lp_r(m.rumble_lowpass[1]);
  // The filters' chains frame by frame; the soft clips and the mix four
  // frames at a time (no feedback through them); the DC blockers' chains
  // frame by frame; the output's soft clips four frames at a time.
  const usize padded = lanes::padded(frames);
  static_assert(render_block_frames % lanes::width == 0);
  alignas(16) f32 q_l[render_block_frames];
  alignas(16) f32 q_r[render_block_frames];
  alignas(16) f32 unmute[render_block_frames];
  alignas(16) f32 in_world[render_block_frames];
  for (usize f = 0; f < frames; ++f) {
    const f32 p_l = wet_lp_l.step(wet_l[f], wc_l.a1, wc_l.a2, wc_l.a3, k_butterworth).low;
    const f32 p_r = wet_lp_r.step(wet_r[f], wc_r.a1, wc_r.a2, wc_r.a3, k_butterworth).low;
    q_l[f] = rumble_lp_l.step(0.78f * b.send_left[f] + 0.88f * p_l, rc_l.a1, rc_l.a2, rc_l.a3, k_butterworth).low;
    q_r[f] = rumble_lp_r.step(0.78f * b.send_right[f] + 0.88f * p_r, rc_r.a1, rc_r.a2, rc_r.a3, k_butterworth).low;
    unmute[f] = b.smooth[f].unmute;
    in_world[f] = b.smooth[f].in_world;
  }
  // The vector loops below read up to the padded length, so the unused tail is filled with zeros
  // instead of being left uninitialised.
  for (usize f = frames; f < padded; ++f) q_l[f] = q_r[f] = unmute[f] = in_world[f] = 0.0f;
  const f32 level = std::min(0.16f, std::max(0.11f, state.rumble_level));
  const SceneSnapshot& s = state.snap;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  const V e = sp(s.effects_volume);
  const V a = sp(s.ambient_volume);
  const V mv = sp(s.master_volume);
  // The mix goes where the wet signal was (frames past the block are not read).
  f32* mix_l = wet_l;
  f32* mix_r = wet_r;
  for (usize f = 0; f < padded; f += lanes::width) {
    const V u = lanes::load<V>(unmute + f);
    const V w = lanes::load<V>(in_world + f);
    const V rumble_l = lanes::min_of(sp(0.16f), lanes::max_of(sp(-0.16f), lanes::soft_clip(sp(1.35f) * lanes::load<V>(q_l + f)) * sp(level)));
    const V rumble_r = lanes::min_of(sp(0.16f), lanes::max_of(sp(-0.16f), lanes::soft_clip(sp(1.35f) * lanes::load<V>(q_r + f)) * sp(level)));
    // Same products in the same order as the mix in master_frame; regrouping the factors could
    // change the last bits.
    lanes::store(mix_l + f, (lanes::load<V>(b.dry_left.data() + f) * e + lanes::load<V>(b.layer_left.data() + f) * a * w) * mv * u +
                                rumble_l * e * mv * u * w);
    lanes::store(mix_r + f, (lanes::load<V>(b.dry_right.data() + f) * e + lanes::load<V>(b.layer_right.data() + f) * a * w) * mv * u +
                                rumble_r * e * mv * u * w);
  }
  f32 in_l = m.dc_previous_in[0];
  f32 in_r = m.dc_previous_in[1];
  f32 out_l = m.dc_previous_out[0];
  f32 out_r = m.dc_previous_out[1];
  for (usize f = 0; f < frames; ++f) {
    const f32 y_l = flush(mix_l[f] - in_l + 0.9992f * out_l);
    const f32 y_r = flush(mix_r[f] - in_r + 0.9992f * out_r);
    in_l = mix_l[f];
    in_r = mix_r[f];
    out_l = y_l;
    out_r = y_r;
    // q_l and q_r are free once the mix is done, so they now carry the output. The filter chain
    // itself continues from out_l and out_r, which stay unclipped.
    q_l[f] = y_l;
    q_r[f] = y_r;
  }
  for (usize f = 0; f < padded; f += lanes::width) {
    lanes::store(q_l + f, lanes::soft_clip(lanes::load<V>(q_l + f)));
    lanes::store(q_r + f, lanes::soft_clip(lanes::load<V>(q_r + f)));
  }
  // Stereo gets its own loop without a channel test per frame; the other branch covers mono, as
  // the mean of both sides, and layouts with more channels.
  if (channels == 2) {
    for (usize f = 0; f < frames; ++f) {
      out[2 * f] = q_l[f];
      out[2 * f + 1] = q_r[f];
    }
  } else {
    for (usize f = 0; f < frames; ++f) {
      f32* frame = out + f * channels;
      if (channels == 1) {
        frame[0] = (q_l[f] + q_r[f]) * 0.5f;
        continue;
      }
      frame[0] = q_l[f];
      frame[1] = q_r[f];
      for (u16 c = 2; c < channels; ++c) frame[c] = 0.0f;
    }
  }
  // The filters and DC blockers ran on local copies. Without writing them back, the next block
  // would continue from old memory and the signal would jump at the block border.
  wet_lp_l.save(m.wet_lowpass[0]);
  wet_lp_r.save(m.wet_lowpass[1]);
  rumble_lp_l.save(m.rumble_lowpass[0]);
  rumble_lp_r.save(m.rumble_lowpass[1]);
  m.dc_previous_in[0] = in_l;
  m.dc_previous_in[1] = in_r;
  m.dc_previous_out[0] = out_l;
  m.dc_previous_out[1] = out_r;
}

// [SECTION] Render callback

namespace {
// The voice clocks and noise draws of one block in frame order, as the
// frame-by-frame loop interleaves them across voices; the samples
// themselves are then rendered voice by voice.
void voice_clocks(EngineState& state, usize frames) {
  // Frames are the outer loop and voices the inner one, since the shared noise generator must be
  // drawn from in that order. voice_end[i] is the number of leading frames in which voice i may
  // sound: 0 if inactive, the full block if it lasts.
  RenderBlock& b = state.render;
  const f32 effects = state.snap.effects_volume;
  for (usize i = 0; i < voice_pool_size; ++i) b.voice_end[i] = state.voices[i].active ? frames : 0;
  for (usize f = 0; f < frames; ++f) {
    const bool ran = !(effects <= 0.00001f || b.smooth[f].unmute <= 0.00001f);
    b.voices_ran[f] = ran ? 1 : 0;
    // Clocks stand still on such a frame and its time and noise entries are not written, so
    // voices_ran tells which entries belong to this block.
    if (!ran) continue;
    for (usize i = 0; i < voice_pool_size; ++i) {
      Voice& v = state.voices[i];
      if (!v.active) continue;
      const f32 t = v.elapsed;
      v.elapsed = t + state.dt;
      if (v.elapsed >= v.length) {
        v.active = false;
        // The ending frame is itself silent, so the voice covers frames 0 to f - 1. The active
        // flag is already off by the time samples are rendered, which is why rendering goes by
        // voice_end.
        b.voice_end[i] = f;
        continue;
      }
      b.voice_time[i][f] = t;
      b.voice_noise[i][f] = state.voice_noise.white();
    }
  }
}

template <class Curves>
void render_block(EngineState& state, f32* out, usize frames, u16 channels) {
  // The order of passes matters: the layers come first because voice_clocks needs each frame's
  // unmute value, the voices need the clocks, and the master stage needs all the buses.
  RenderBlock& b = state.render;
  if constexpr (!Curves::reference) {
    layer_block(state, frames);
  } else {
    for (usize f = 0; f < frames; ++f) {
      ++state.frame_index;
      const StereoBus layer = layer_step_with<Curves>(state);
      b.layer_left[f] = layer.left;
      b.layer_right[f] = layer.right;
      // Saved for every frame, because the voice and master passes run after the whole loop, when
      // state.smooth holds only what the last frame left.
      b.smooth[f] = state.smooth;
    }
  }
  // Cleared before the voices are rendered, so frames without any voice are silent and not a
  // repeat of the last block.
  std::fill_n(b.dry_left.begin(), frames, 0.0f);
  std::fill_n(b.dry_right.begin(), frames, 0.0f);
  std::fill_n(b.send_left.begin(), frames, 0.0f);
  std::fill_n(b.send_right.begin(), frames, 0.0f);
  voice_clocks(state, frames);
  if constexpr (!Curves::reference) {
    render_voice_blocks(state, frames);
  } else {
    for (usize i = 0; i < voice_pool_size; ++i) {
      if (b.voice_end[i] > 0) render_voice_block<Curves>(state, i);
    }
  }
  master_block(state, frames, out, channels);
}

template <class Curves>
void render_frames(EngineState& state, f32* out, usize frames, u16 channels) {
  ++state.frame_index;  // a gap: control clocks anchor on this callback's values
  // Splits a callback of any size into pieces that fit the render block; with a block of 128, 300
  // frames would run as 128, 128 and 44. All state carries over from piece to piece.
  for (usize done = 0; done < frames; done += render_block_frames) {
    render_block<Curves>(state, out + done * channels, std::min(render_block_frames, frames - done), channels);
  }
}
}  // namespace

// `n` counts samples over all channels: 1024 samples in stereo are 512 frames, about 10.7 ms at
// 48000. An empty buffer or zero channels returns early, which also guards the division.
void render_audio(EngineState& state, f32* out, usize n, u16 channels) {
  if (n == 0 || channels == 0) return;
  const usize frames = n / channels;
  const f32 callback_seconds = static_cast<f32>(frames) * state.dt;

  // Must come before the events are drained, since their range test uses the listener position in
  // this snapshot.
  state.snap = take_scene_snapshot(*state.block);
  // Time is taken off before the drain, so a kind whose cooldown runs out within this callback's
  // length can start again now. Two events of one kind in the same drain still meet the cooldown
  // set by the first.
  for (f32& c : state.cooldown) c = std::max(0.0f, c - callback_seconds);
  while (auto e = drain_one_event(*state.block, state.ring_cursor)) start_voice_for_event(state, *e);
  scene_update(state, callback_seconds);
  // Runs after the drain so that voices started in this callback have their gains before the first
  // frame is rendered.
  spatialize_voices(state);

  if (state.curves == SynthesisCurves::reference) {
    render_frames<ReferenceCurves>(state, out, frames, channels);
  } else {
    render_frames<FastCurves>(state, out, frames, channels);
  }
}

}  // namespace talvo
