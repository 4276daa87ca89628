// Skiff engine layers: the skiff the listener pilots (two engine variants,
// spray, hull hiss, airborne sag and landing thump) and up to three other
// skiffs heard at their positions with Doppler shift and a passing whoosh.
//
// Index:
//   [SECTION] Per-callback: source motion, spatialisation, mount state
//   [SECTION] Own skiff frame
//   [SECTION] Source frames
#include <cmath>

#include "ui/audio/engine_state.hpp"
#include "ui/audio/lanes.hpp"

namespace talvo {

namespace {
f32 length3(Vec3f v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
template <class C>
[[gnu::always_inline]] inline f32 sine_tri(f32 p, f32 a, f32 b) {
  return a * C::sine(p) + b * tri(p);
}
// x^e of a base in [0, 1]: the fast path's polynomial, or the library's.
template <class C>
[[gnu::always_inline]] inline f32 skiff_pow(f32 x, f32 e) {
  if constexpr (C::reference) {
    return C::pow(x, e);
  } else {
    return lanes::pow01(x, e);
  }
}
}  // namespace

// [SECTION] Per-callback: source motion, spatialisation, mount state

namespace {

// Smooths each source's velocity once per callback for source_spatialisation. The target is the
// snapshot's own velocity when there is one, else the movement since the previous callback, else
// zero, so a source that stops eases down instead of cutting off.
void source_motion(EngineState& state, f32 cb_dt) {
  const SceneSnapshot& s = state.snap;
  if (!s.scene_active) {
    // With active cleared, the stored previous_pos no longer counts: after a pause the position
    // fallback waits one callback before it takes a difference.
    for (SkiffSource& src : state.sources) {
      src.active = false;
      src.velocity.x = 0.0f;
      src.velocity.z = 0.0f;
    }
    return;
  }
  // Share of the gap closed in this callback. With cb_dt 0.02 it is 12 * 0.02 = 0.24, so a target
  // of 10 takes a velocity of 0 to 2.4. The floor of 0.05 keeps it moving when cb_dt is tiny, and
  // the cap of 1 prevents overshoot.
  const f32 c = std::min(1.0f, std::max(0.05f, 12.0f * cb_dt));
  for (u32 i = 0; i < 3; ++i) {
    SkiffSource& src = state.sources[i];
    if (i >= s.source_count) {
      src.active = false;
      src.velocity.x = 0.0f;
      src.velocity.z = 0.0f;
      continue;
    }
    const Vec3f pos = s.source_pos[i];
    const Vec3f vel = s.source_vel[i];
    Vec3f target{};
    // The test is on the squared speed, so 0.01 means a speed of 0.1. Anything slower counts as no
    // reported velocity, and the movement is measured instead.
    if (sq(vel.x) + sq(vel.y) + sq(vel.z) > 0.01f) {
      target = vel;
    } else if (cb_dt > 0.0001f && src.active &&
               sq(pos.x - src.previous_pos.x) + sq(pos.z - src.previous_pos.z) < 400.0f) {
      // The horizontal move is under 20 units here (400 squared); a longer jump leaves the target
      // at zero rather than giving a burst of speed. The clamp limits what a short callback can
      // produce: 1 unit in 0.02 would be 50 and is held to 36.
      target = {clampf((pos.x - src.previous_pos.x) / cb_dt, -36.0f, 36.0f),
                clampf((pos.y - src.previous_pos.y) / cb_dt, -36.0f, 36.0f),
                clampf((pos.z - src.previous_pos.z) / cb_dt, -36.0f, 36.0f)};
    }
    src.velocity.x += c * (target.x - src.velocity.x);
    src.velocity.y += c * (target.y - src.velocity.y);
    src.velocity.z += c * (target.z - src.velocity.z);
    // Stored only after the difference above has used the old position.
    src.previous_pos = pos;
    src.active = true;
  }
}

// Needs the velocity source_motion has just smoothed. It works out what stays constant for the
// callback: gains, Doppler factor, output smoothing and whoosh amount. A source that drops out
// early keeps its old values in those fields, so the frame functions must test audible before
// reading them.
void source_spatialisation(EngineState& state) {
  const SceneSnapshot& s = state.snap;
  for (u32 i = 0; i < 3; ++i) {
    SkiffSource& src = state.sources[i];
    src.audible = false;
    if (i >= s.source_count || !s.scene_active) continue;
    const Vec3f pos = s.source_pos[i];
    const Spatial sp = spatialize_source(s.listener_pos, s.listener_right, pos, 7.0f, 60.0f);
    // Written as a negated test so that a source whose two gains are NaN is dropped too:
    // comparisons with NaN are false, and the negation turns that into a skip.
    if (!(sp.gain_left > 0.00001f || sp.gain_right > 0.00001f)) continue;
    src.audible = true;
    src.variant = s.source_variant[i];
    src.gain_left = sp.gain_left;
    src.gain_right = sp.gain_right;
    const Vec3f to_listener{s.listener_pos.x - pos.x, s.listener_pos.y - pos.y, s.listener_pos.z - pos.z};
    const f32 d = length3(to_listener);
    src.doppler = 1.0f;
    // The next step divides by d, so a source on top of the listener, or at a non-finite distance,
    // keeps a factor of 1.
    if (std::isfinite(d) && d >= 0.001f) {
      // The velocity's component along the line to the listener: positive while the skiff
      // approaches, negative once it moves away.
      const f32 vr = (to_listener.x * src.velocity.x + to_listener.y * src.velocity.y + to_listener.z * src.velocity.z) / d;
      // An approach at 13 from a distance of 5 gives 1 + 0.14 * 0.5 * 1 = 1.07. The d / 0.85 term
      // shrinks the shift close to the listener, where the sign flips as the skiff passes, so the
      // pitch glides through 1 instead of jumping.
      src.doppler = clampf(1.0f + 0.14f * clampf(vr / 26.0f, -1.0f, 1.0f) * std::min(1.0f, d / 0.85f), 0.86f, 1.14f);
    }
    src.speed = length3(src.velocity);
    src.cutoff = 800.0f + 12500.0f * sp.brightness;
    // This coefficient drives the output smoother of each source. The gains are applied before
    // that smoother, so a gain step between callbacks is rounded off as well.
    src.smoothing = one_pole_coefficient(src.cutoff, state.sr);
    // Rises with the square of nearness inside 18 and linearly with speed from 5.5 to 26: distance
    // 9 at speed 15.75 gives 0.25 * 0.5 = 0.125. A NaN distance fails the comparison and gives 0.
    src.whoosh_amount = (d < 18.0f && src.speed > 5.5f)
                            ? sq(unit01(1.0f - d / 18.0f)) * unit01((src.speed - 5.5f) / 20.5f)
                            : 0.0f;
  }
}

// Judges from the vertical speed whether the piloted skiff has left the ground, and sets off the
// landing thump. The thresholds leave a gap: between -1.15 and -0.45 the state stays as it is, so
// a speed hovering near one limit can't switch it back and forth.
void airborne_detection(OwnSkiff& o, const SceneSnapshot& s, f32 cb_dt) {
  const f32 y = s.listener_pos.y;
  const f32 vy = s.listener_vel.y;
  f32 v = 0.0f;
  if (std::fabs(vy) > 0.02f) {
    // Once a real vertical velocity has been seen, zero is believed too. Otherwise the height
    // estimate would take over at the top of a jump, where the reported speed passes through zero.
    o.velocity_seen = true;
    v = vy;
  } else if (o.velocity_seen) {
    v = vy;
  } else if (cb_dt > 0.0001f && o.has_previous) {
    const f32 dy = y - o.previous_height;
    // A height change of 12 or more in one callback counts as no movement, so a relocated listener
    // doesn't register as a leap or a fall.
    const f32 raw = std::fabs(dy) < 12.0f ? clampf(dy / cb_dt, -28.0f, 28.0f) : 0.0f;
    // Weighted by elapsed time: a callback of 0.016 moves the estimate half way to the raw value,
    // one of 0.032 or longer takes it over whole.
    o.vertical_estimate += clampf(cb_dt / 0.032f, 0.08f, 1.0f) * (raw - o.vertical_estimate);
    v = o.vertical_estimate;
  }
  v = clampf(v, -28.0f, 28.0f);
  // Read before it is overwritten, because the landing tests below compare this callback's speed
  // with the previous one.
  const f32 prev = o.previous_vertical;
  o.previous_vertical = v;
  o.previous_height = y;
  o.has_previous = true;

  if (v > 1.35f || v < -1.15f) {
    // Set only in the callback that takes off: a speed of 2.75 gives (2.75 - 1) / 3.5 = 0.5. From
    // there own_skiff_ramps eases the sag towards 0.22 for as long as the skiff is airborne.
    if (!o.airborne) o.sag = std::max(o.sag, clampf((std::fabs(v) - 1.0f) / 3.5f, 0.35f, 1.0f));
    o.airborne = true;
    if (v < -0.85f) {
      o.falling = true;
      // Remembers the fastest fall, because the speed has already collapsed by the time the
      // landing is recognised and the thump is sized.
      o.fall_speed = std::max(o.fall_speed, std::min(14.0f, -v));
    }
  } else if (v >= -0.45f && o.airborne) {
    if (o.falling) {
      // A fall ends when the speed is near zero, or when it has risen by more than 0.3 since the
      // last callback, which catches a sudden stop before the speed settles.
      if (std::fabs(v) <= 0.25f || v > prev + 0.3f) {
        if (o.fall_speed > 0.85f) {
          // A fall at 3.25 gives (3.25 - 0.75) / 5 = 0.5, and 5.75 or faster gives the full 1. The
          // max keeps a stronger thump that is still decaying, while the attack reset below
          // restarts its fade-in either way.
          o.thump = std::max(o.thump, clampf((o.fall_speed - 0.75f) / 5.0f, 0.3f, 1.0f));
          o.thump_attack = 0.0f;
        }
        o.airborne = false;
        o.falling = false;
        o.fall_speed = 0.0f;
        o.sag = 0.0f;
      }
    } else if (std::fabs(v) <= 0.15f && std::fabs(prev) <= 0.15f) {
      // No fall was seen, so two quiet callbacks in a row are required: a single one could be the
      // top of the jump.
      o.airborne = false;
      o.sag = 0.0f;
    }
  }
}

}  // namespace

// The once-per-callback step. It refreshes the other skiffs, motion first because spatialisation
// reads the smoothed velocity, then sets the speed target, water level and mount state that
// own_skiff_ramps moves towards frame by frame.
void skiff_scene_update(EngineState& state, f32 cb_dt) {
  source_motion(state, cb_dt);
  source_spatialisation(state);

  const SceneSnapshot& s = state.snap;
  OwnSkiff& o = state.own_skiff;
  // Horizontal speed only, so climbing and falling add nothing to the engine's speed.
  o.speed_target = std::hypot(s.listener_vel.x, s.listener_vel.z);
  const Vec3f p = s.listener_pos;
  const f32 movement =
      state.rules.wading_movement_factor ? state.rules.wading_movement_factor(p.x, p.y - 1.65f, p.z) : 1.0f;
  // The wettest of three signs wins. A movement factor of 0.6 gives (1 - 0.6) / 0.8 = 0.5, one of
  // 0.2 or less gives full water, and a depth above 0.05 is full water by itself. Without a rule
  // the factor is 1 and adds nothing.
  o.water = std::max({unit01((1.0f - movement) / 0.8f), s.wading, s.water_depth > 0.05f ? 1.0f : 0.0f});
  if (s.piloting) {
    // Runs in the mounting callback alone. The spool starts low so the pitch climbs as the engine
    // fades in, while the immersion starts at its target so the fizz has no glide of its own.
    if (!o.was_piloting) {
      o.spool = 0.68f;
      o.immersion = unit01(1.4f - s.skiff_height);
    }
    // Updated only while piloting, so after a dismount the engine fades out with the sound it had.
    o.variant = s.own_skiff_variant;
    o.was_piloting = true;
  } else {
    // The wind-down starts from full spool even if the skiff was left while still spooling up.
    if (o.was_piloting) o.spool = 1.0f;
    o.was_piloting = false;
  }
  if (s.piloting && s.scene_active) {
    airborne_detection(o, s, cb_dt);
  } else {
    // The detection must not carry history into the next ride. previous_height can stay, because
    // it isn't read until has_previous is set again.
    o.velocity_seen = false;
    o.has_previous = false;
    o.airborne = false;
    o.falling = false;
    o.vertical_estimate = 0.0f;
    o.previous_vertical = 0.0f;
    o.fall_speed = 0.0f;
    o.sag = 0.0f;
  }
}

// [SECTION] Own skiff frame

namespace {

// One frame of the landing thump at the engine's envelope `env`, for the
// frame-by-frame engine and the block run alike.
template <class C>
f32 thump_frame(OwnSkiff& o, f32 n_l, f32 n_r, f32 env, f32 dt, f32 sr) {
  // The attack takes 6 ms to reach full, so the thump starts without a click, while the level
  // below decays with a time constant of 0.155 s. The cap of 0.25 on the decay keeps a large dt
  // from driving the level negative.
  o.thump_attack = std::min(1.0f, o.thump_attack + dt / 0.006f);
  o.thump = flush(o.thump * (1.0f - std::min(0.25f, dt / 0.155f)));
  const f32 e = o.thump_attack * o.thump;
  // The pitch sinks with the level: a full thump starts near 44 + 52 = 96 Hz and falls towards 44.
  advance_phase(o.thump_phase, 44.0f + 52.0f * skiff_pow<C>(o.thump, 1.35f), dt);
  const f32 tone = sine_tri<C>(o.thump_phase, 0.74f, 0.26f);
  // The 0.43 * sr limit keeps the cutoff below half the sample rate when that rate is very low.
  const f32 rumble = svf_step<C>(o.thump_filter, (n_l + n_r) / 2.0f, std::min(185.0f, 0.43f * sr), 0.9f, sr).low;
  return (0.045f * rumble + 0.165f * tone) * e * env;
}

// One frame of engine 1: six partials, a clipped growl, a low-pass per side, then spray and thump.
// own_skiff_run, own_tone_run and own_noise_run repeat this arithmetic for blocks, so a constant
// changed here has to change there too, or the two paths will sound different.
template <class C>
void own_variant1(EngineState& state, StereoBus& bus, f32 load, f32 speed_f, f32 dry) {
  OwnSkiff& o = state.own_skiff;
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  // Load can stand in for speed: at full load a standing skiff counts as 0.9 * 19.5 = 17.55, so
  // the pitch rises while it strains against the water.
  const f32 s = std::max(o.speed, 0.9f * 19.5f * load);
  // The common factor of all six partials. With wobble and spool at 1 and no sag, it runs from 1
  // at rest to 1.48 at speed 19.5, which moves the 116 Hz partial to 171.68.
  const f32 f = state.layers.wobble * (1.0f - 0.065f * o.sag_follower) * o.spool * (1.0f + 0.48f * std::min(1.0f, s / 19.5f));
  // The first two pairs are detuned around 58 and 87. At a factor of 1 the first pair sits at
  // 57.652 and 58.348 Hz, so it beats about 0.7 times a second.
  constexpr f32 mult[6] = {58.0f * 0.994f, 58.0f * 1.006f, 87.0f * 0.993f, 87.0f * 1.007f, 116.0f, 145.0f};
  const f32 load_s = std::max(speed_f, 0.9f * load);
  // One tick serves the whole frame, so all six sines meet their control point together.
  const bool anchor = o.clock.tick<C>(state.frame_index);
  f32 sines[6];
  for (usize i = 0; i < 6; ++i) {
    advance_phase(o.v1_phases[i], mult[i] * f, dt);
    sines[i] = phasor_sine<C>(o.v1_sines[i], o.v1_phases[i], mult[i] * f, dt, anchor);
  }
  const auto& p = o.v1_phases;
  const f32 a = 0.62f * ((0.68f * sines[0] + 0.32f * tri(p[0])) + (0.68f * sines[1] + 0.32f * tri(p[1]))) / 2.0f;
  const f32 b1 = 0.56f * sines[2] + 0.44f * tri(p[2]);
  const f32 b2 = 0.56f * sines[3] + 0.44f * tri(p[3]);
  // Load drives the clipper harder: the factor in front goes from 1.65 at no load to 3.0 at full
  // load, which adds harmonics rather than just level.
  const f32 growl =
      soft_clip((0.6f * sines[4] + 0.44f * sines[5] + (0.24f + 0.36f * load) * tri(p[4])) * (1.65f + 1.35f * load));
  const f32 gw = (0.42f + 0.24f * load) * growl;
  // Each side leans on a different one of the two partials around 87 (0.34 against 0.12). That
  // alone makes the tone stereo, as a and the growl are equal on both sides.
  const f32 left = a + 0.34f * b1 + 0.12f * b2 + gw;
  const f32 right = a + 0.34f * b2 + 0.12f * b1 + gw;
  const f32 gain = 0.323f * (1.0f + 0.62f * load) * o.envelope;
  const f32 tone_fc = 265.0f + 285.0f * load_s;
  bus.left += svf_step<C>(o.v1_tone[0], left * gain, tone_fc, 0.88f, sr).low;
  bus.right += svf_step<C>(o.v1_tone[1], right * gain, tone_fc, 0.88f, sr).low;

  // Drawn in each sounding frame, whether or not spray or thump follows, so the noise sources
  // advance at a steady pace and both users share one pair of values.
  const f32 n_l = state.skiff_left.shaped();
  const f32 n_r = state.skiff_right.shaped();
  advance_phase(o.spray_phases[0], 0.16f, dt);
  advance_phase(o.spray_phases[1], 0.07f, dt);
  if (o.slow_clock.tick<C, C::slow_interval>(state.frame_index)) {
    // The spray LFOs (0.16 and 0.07 Hz) only steer two cutoffs: held between slow control points.
    const f32 p1 = o.spray_phases[0];
    const f32 p2 = o.spray_phases[1];
    o.spray_mix = {0.62f * (0.5f + 0.36f * C::sine(p1 + 0.28f) + 0.14f * C::cos(two_pi_f * (p2 + 0.41f))),
                   0.62f * (0.5f + 0.36f * C::sine(p1) + 0.14f * C::cos(two_pi_f * p2))};
  }
  const f32 sp = cached_pow<C>(o.spray_curve, speed_f, 1.6f);
  const bool spray = o.speed > 0.0f && sp > 0.00001f;
  // The held mix lies between 0 and 0.62 and load_s adds 0.38 at full, so the sum stays within 0
  // to 1 and the cutoff within 240 to 680. The clamps below only catch a load beyond that.
  const f32 m_l = o.spray_mix[0] + 0.38f * load_s;
  const f32 m_r = o.spray_mix[1] + 0.38f * load_s;
  // The muffle acts on the spray alone through dry; the engine tone and the thump go to the bus
  // without it.
  const f32 g = sp * 0.155f * o.envelope * dry;
  if (spray) {
    bus.left += svf_step<C>(o.spray_hiss[0], n_l, clampf(240.0f + 440.0f * m_l, 240.0f, 680.0f), 1.35f, sr).low * g;
    bus.right += svf_step<C>(o.spray_hiss[1], n_r, clampf(240.0f + 440.0f * m_r, 240.0f, 680.0f), 1.35f, sr).low * g;
  }

  // Below this level the thump's phase and filter rest until airborne_detection raises it again.
  if (o.thump > 0.0001f) {
    const f32 x = thump_frame<C>(o, n_l, n_r, o.envelope, dt, sr);
    bus.left += x;
    bus.right += x;
  }
}

// One frame of engine 0: a triangle carrier phase-modulated at twice its frequency, a saw, and a
// sub an octave down, clipped and filtered, with hull noise above speed 9. The block functions
// hold a second copy of this arithmetic, which has to be kept in step.
template <class C>
void own_variant0(EngineState& state, StereoBus& bus, f32 load, f32 dry) {
  OwnSkiff& o = state.own_skiff;
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  // Speed reaches the ceiling of 1.12 at 29.12. Load again stands in for speed, with full load
  // counting as 0.92.
  const f32 s = std::max(clampf(o.speed / 26.0f, 0.0f, 1.12f), 0.92f * load);
  // At s = 1, with wobble and spool at 1, the carrier runs at 68 + 117 = 185 Hz, the modulator at
  // 370 and the sub at 92.5.
  const f32 f = state.layers.wobble * o.spool * (68.0f + 117.0f * cached_pow<C>(o.pitch_curve, s, 1.08f));
  auto& carrier = o.v0_phases[0];
  auto& modulator = o.v0_phases[1];
  auto& sub = o.v0_phases[2];
  const bool anchor = o.clock.tick<C>(state.frame_index);
  advance_phase(modulator, 2.0f * f, dt);
  advance_phase(carrier, f, dt);
  advance_phase(sub, 0.5f * f, dt);
  const f32 index = 0.18f + 0.24f * s + 0.28f * load;
  const f32 mod_sine = phasor_sine<C>(o.v0_modulator_sine, modulator, 2.0f * f, dt, anchor);
  const f32 sub_sine = phasor_sine<C>(o.v0_sub_sine, sub, 0.5f * f, dt, anchor);
  const f32 x = (0.58f * tri(carrier + index * mod_sine) + 0.35f * saw(carrier) + (0.42f + 0.38f * load) * sub_sine) *
                (1.0f + 1.15f * load);
  const f32 tone = soft_clip(x);
  const SvfOut t = svf_step<C>(o.v0_tone, tone * (0.145f + 0.125f * load) * o.envelope, 260.0f + 980.0f * s, 1.45f, sr);
  const f32 out = 0.72f * (0.3f * t.band + 0.8f * t.low);
  bus.left += out;
  bus.right += out;

  // A hull height of 0.6 gives 0.8, while 1.4 and above gives 0. This stays above the speed test
  // so that the immersion keeps following the hull at low speed and is right when the noise comes
  // in.
  const f32 target = state.snap.piloting ? unit01(1.4f - state.snap.skiff_height) : 0.0f;
  o.immersion = flush(o.immersion + std::min(1.0f, dt / 0.024f) * (target - o.immersion));

  // At this speed or below, the noise draws and the walks stand still as well. own_skiff_control
  // and own_skiff_run test the same 9, and moving one limit alone would put the noise sequences of
  // the paths out of step.
  if (o.speed <= 9.0f) return;
  const f32 v = std::min(1.0f, (o.speed - 9.0f) / 17.0f);
  const f32 g = o.envelope * cached_pow<C>(o.hiss_curve, v, 1.2f) * 0.132f;
  const f32 w_l = state.skiff_left.white();
  const f32 w_r = state.skiff_right.white();
  const f32 h_l = 0.48f * w_l + 0.52f * state.skiff_left.shape(w_l);
  const f32 h_r = 0.48f * w_r + 0.52f * state.skiff_right.shape(w_r);
  const f32 hiss_fc = 950.0f + 1750.0f * v;
  const SvfOut hl = svf_step<C>(o.spray_hiss[0], h_l, hiss_fc, 0.65f, sr);
  const SvfOut hr = svf_step<C>(o.spray_hiss[1], h_r, hiss_fc, 0.65f, sr);
  const f32 hiss_l = 0.74f * hl.band + 0.34f * hl.high;
  const f32 hiss_r = 0.74f * hr.band + 0.34f * hr.high;

  // Hull walks: slow random walks steer the chop's level and pan.
  const f32 c1 = clampf(2.8274333f * dt, 0.000001f, 0.05f);
  const f32 c2 = clampf(8.1681404f * dt, 0.000001f, 0.05f);
  f32 w[4];
  for (f32& wi : w) wi = state.hull_walks.white();
  // The first two draws feed the chop pair of walks and the last two the pan pair. own_skiff_run
  // uses the same order, and a swap in one place would change which walk gets which value.
  const f32 inputs[4] = {w[2], w[3], w[0], w[1]};
  const f32 rates[4] = {c1, c2, c1, c2};
  // The root keeps the spread of a walk nearly independent of the sample rate: with a small rate c
  // its variance settles near 6c / 2c = 3 times that of the white input, whatever c is.
  const f32 steps[2] = {std::sqrt(6.0f * c1), std::sqrt(6.0f * c2)};
  for (usize i = 0; i < 4; ++i) {
    const f32 c = rates[i];
    o.walks[i] = clampf(flush(o.walks[i] * (1.0f - c) + inputs[i] * steps[i % 2]), -2.6f, 2.6f);
    // A second smoothing at the walk's own rate takes off the frame-to-frame roughness that fresh
    // noise leaves on it.
    o.walk_smooth[i] = flush(o.walk_smooth[i] + (o.walks[i] - o.walk_smooth[i]) * c);
  }
  const auto& m = o.walk_smooth;
  const f32 chop_arg = 0.95f * (0.64f * m[2] + 0.36f * m[3]);
  const f32 pan_arg = 0.95f * (0.62f * m[0] + 0.38f * m[1]);
  // A walk that has gone non-finite gives the middle level and no pan, instead of carrying NaN
  // into the gains.
  const f32 chop = std::isfinite(chop_arg) ? 0.5f + 0.5f * soft_clip(chop_arg) : 0.5f;
  const f32 pan = std::isfinite(pan_arg) ? 0.22f * soft_clip(pan_arg) : 0.0f;
  // The pan widens with speed: 45% of it applies just above speed 9, all of it from speed 26.
  const f32 pn = clampf((0.45f + 0.55f * v) * pan, -0.22f, 0.22f);

  const f32 w_a = state.chop_a.white();
  const f32 w_b = state.chop_b.white();
  const f32 c_a = 0.55f * w_a + 0.45f * state.chop_a.shape(w_a);
  const f32 c_b = 0.55f * w_b + 0.45f * state.chop_b.shape(w_b);
  // The chop's level follows slow random walks: its cutoff is held between control points.
  if (anchor) o.chop_cutoff = 1400.0f + 1400.0f * unit01(0.58f * std::min(1.0f, chop) + 0.42f * v);
  const f32 chop_fc = o.chop_cutoff;
  const f32 chop_gain = std::min(1.0f, chop) * 0.2f * g;
  const f32 chop_l = svf_step<C>(o.chop[0], c_a, chop_fc, 0.72f, sr).band * chop_gain * (1.0f - pn);
  share_coefficients(o.chop[0], o.chop[1]);  // same cutoff on both sides
  const f32 chop_r = svf_step<C>(o.chop[1], c_b, chop_fc, 0.72f, sr).band * chop_gain * (1.0f + pn);

  f32 fizz_l = 0.0f;
  f32 fizz_r = 0.0f;
  // With the hull clear of the water the fizz filters aren't stepped at all. The fizz reuses the
  // chop's raw white values, so turning it on or off doesn't shift any noise sequence.
  if (o.immersion > 0.0001f) {
    const f32 fizz_fc = 2650.0f + 950.0f * v;
    const SvfOut fl = svf_step<C>(o.fizz[0], w_a, fizz_fc, 0.85f, sr);
    const SvfOut fr = svf_step<C>(o.fizz[1], w_b, fizz_fc, 0.85f, sr);
    const f32 fg = o.immersion * 0.08f * g;
    fizz_l = (0.85f * fl.band + 0.45f * fl.high) * fg;
    fizz_r = (0.85f * fr.band + 0.45f * fr.high) * fg;
  }
  bus.left += (g * hiss_l + chop_l + fizz_l) * dry;
  bus.right += (g * hiss_r + chop_r + fizz_r) * dry;
}

}  // namespace

namespace {

// Steps 1, 3 and 4 of a frame: speed, throttle, envelope, spool and sag;
// false when the engine is silent this frame (step 5).
[[gnu::always_inline]] inline bool own_skiff_ramps(EngineState& state) {
  const SceneSnapshot& s = state.snap;
  OwnSkiff& o = state.own_skiff;
  const f32 dt = state.dt;

  // 1. Smoothed speed and throttle.
  o.speed += clampf(12.0f * dt, 0.0001f, 1.0f) * (o.speed_target - o.speed);
  // After a dismount the target is zero, so the load fades during the wind-down rather than
  // stopping dead.
  o.throttle += clampf(14.0f * dt, 0.0001f, 1.0f) * ((s.piloting ? s.skiff_throttle : 0.0f) - o.throttle);

  // 3. Envelope and spool.
  if (s.piloting) {
    // Linear ramps: a full rise takes 0.095 s, a full fall 0.36 s.
    o.envelope = std::min(1.0f, o.envelope + dt / 0.095f);
    // From the mounting value of 0.68 the spool reaches 1 in about 0.28 s for engine 1 and 0.22 s
    // for engine 0.
    o.spool = std::min(1.0f, o.spool + dt * (o.variant ? 1.15f : 1.45f));
  } else {
    o.envelope = std::max(0.0f, o.envelope - dt / 0.36f);
    // From 1 the floors are reached after about 0.36 and 0.37 s, close to the length of the
    // envelope's fall, so the pitch keeps sinking for practically the whole fade.
    o.spool = o.variant ? std::max(0.52f, o.spool - dt * 1.35f) : std::max(0.42f, o.spool - dt * 1.55f);
  }

  // 4. Pitch sag while airborne.
  o.sag += std::min(1.0f, dt / 0.22f) * ((o.airborne ? 0.22f : 0.0f) - o.sag);
  // The follower drops the pitch quickly at take-off (0.04 s) and lets it recover more slowly
  // (0.14 s).
  const f32 follow = o.sag > o.sag_follower ? 0.04f : 0.14f;
  o.sag_follower = flush(o.sag_follower + std::min(1.0f, dt / follow) * (o.sag - o.sag_follower));

  // 5. Silent engine: nothing more this frame.
  return o.envelope > 0.0001f;
}

}  // namespace

template <class C>
void own_skiff_frame(EngineState& state, StereoBus& bus) {
  // The ramps run in silent frames too. Without that the envelope could never rise from zero.
  if (!own_skiff_ramps(state)) return;
  const OwnSkiff& o = state.own_skiff;

  // 2. Water under the hull (worked out per callback).
  const f32 water = o.water;
  const f32 load = water * o.throttle;

  const f32 dry = unit01(1.0f - state.smooth.muffle);
  if (o.variant) {
    own_variant1<C>(state, bus, load, unit01(o.speed / 19.5f), dry);
  } else {
    own_variant0<C>(state, bus, load, dry);
  }
}

// The block path's first step, called once for each frame in order. It advances the ramps and
// records their values, because by the time own_skiff_run works on the block the ramps have moved
// on. The skiff-left white value is drawn here as well: skiff_source_frames draws from the same
// generator, so the order of draws matters.
void own_skiff_control(EngineState& state, usize at) {
  RenderBlock& rb = state.render;
  rb.own_sounded[at] = 0;
  if (!own_skiff_ramps(state)) return;
  const OwnSkiff& o = state.own_skiff;
  rb.own_sounded[at] = 1;
  rb.own_speed[at] = o.speed;
  rb.own_load[at] = o.water * o.throttle;
  rb.own_envelope[at] = o.envelope;
  rb.own_spool[at] = o.spool;
  rb.own_sag[at] = o.sag_follower;
  rb.own_wobble[at] = state.layers.wobble;
  rb.own_dry[at] = unit01(1.0f - state.smooth.muffle);
  // Engine 1's spray draws every frame, engine 0's hull hiss above speed 9.
  if (o.variant || o.speed > 9.0f) rb.own_white[at] = state.skiff_left.white();
}

// Second step of the block path: turns the recorded controls into phases, noise inputs, cutoffs
// and gains for own_tone_run and own_noise_run. left and right are added to, and only by the
// thump. The tone and noise runs assign to their outputs, so giving them these same buffers
// afterwards would erase it.
void own_skiff_run(EngineState& state, usize from, usize count, u64 first_frame, f32* left, f32* right) {
  using C = FastCurves;
  OwnSkiff& o = state.own_skiff;
  RenderBlock& rb = state.render;
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  // The noise sources in registers; of the skiff-left source only the
  // pink and brown values (its white values were drawn frame by frame).
  NoiseSource noise_l = state.skiff_left;
  NoiseSource noise_r = state.skiff_right;
  const u8* sounded = rb.own_sounded.data() + from;
  const f32* speed_at = rb.own_speed.data() + from;
  const f32* load_at = rb.own_load.data() + from;
  const f32* env_at = rb.own_envelope.data() + from;
  const f32* spool_at = rb.own_spool.data() + from;
  const f32* wobble_at = rb.own_wobble.data() + from;
  const f32* dry_at = rb.own_dry.data() + from;
  const f32* white_at = rb.own_white.data() + from;
  if (o.variant) {
    const f32* sag_at = rb.own_sag.data() + from;
    constexpr f32 mult[6] = {58.0f * 0.994f, 58.0f * 1.006f, 87.0f * 0.993f, 87.0f * 1.007f, 116.0f, 145.0f};
    f32 ph[6];
    for (usize i = 0; i < 6; ++i) ph[i] = o.v1_phases[i];
    f32 spray0 = o.spray_phases[0];
    f32 spray1 = o.spray_phases[1];
    for (usize j = 0; j < count; ++j) {
      // A silent frame advances nothing, just as own_skiff_frame returns before it reaches the
      // engine, so phases and noise resume where they stopped.
      if (sounded[j] == 0) continue;
      const usize at = from + j;
      const f32 speed = speed_at[j];
      const f32 load = load_at[j];
      const f32 env = env_at[j];
      const f32 speed_f = unit01(speed / 19.5f);
      const f32 s = std::max(speed, 0.9f * 19.5f * load);
      const f32 f = wobble_at[j] * (1.0f - 0.065f * sag_at[j]) * spool_at[j] * (1.0f + 0.48f * std::min(1.0f, s / 19.5f));
      for (usize i = 0; i < 6; ++i) {
        advance_phase(ph[i], mult[i] * f, dt);
        rb.own_phase[i][at] = ph[i];
      }
      const f32 load_s = std::max(speed_f, 0.9f * load);
      // own_control is what own_tone_run turns into a cutoff: load_s for this engine, s for engine
      // 0.
      rb.own_control[at] = load_s;

      // The left side shapes the white value own_skiff_control drew; the right side still draws
      // its own here.
      const f32 n_l = noise_l.shape(white_at[j]);
      const f32 n_r = noise_r.shaped();
      advance_phase(spray0, 0.16f, dt);
      advance_phase(spray1, 0.07f, dt);
      if (o.slow_clock.tick<C, C::slow_interval>(first_frame + j)) {
        // The spray LFOs (0.16 and 0.07 Hz) only steer two cutoffs: held between slow control points.
        o.spray_mix = {0.62f * (0.5f + 0.36f * C::sine(spray0 + 0.28f) + 0.14f * C::cos(two_pi_f * (spray1 + 0.41f))),
                       0.62f * (0.5f + 0.36f * C::sine(spray0) + 0.14f * C::cos(two_pi_f * spray1))};
      }
      const f32 sp = cached_pow<C>(o.spray_curve, speed_f, 1.6f);
      const bool spray = speed > 0.0f && sp > 0.00001f;
      const f32 m_l = o.spray_mix[0] + 0.38f * load_s;
      const f32 m_r = o.spray_mix[1] + 0.38f * load_s;
      rb.own_noise_on[at] = spray ? 1 : 0;
      rb.own_noise_in[0][at] = n_l;
      rb.own_noise_in[1][at] = n_r;
      rb.own_noise_fc[0][at] = clampf(240.0f + 440.0f * m_l, 240.0f, 680.0f);
      rb.own_noise_fc[1][at] = clampf(240.0f + 440.0f * m_r, 240.0f, 680.0f);
      // The envelope and the muffle are folded into the gain, so own_noise_run has nothing left to
      // do but multiply.
      rb.own_noise_gain[at] = sp * 0.155f * env * dry_at[j];

      // Mixed in at once rather than recorded, because it needs this frame's noise pair and its
      // own state from the frame before.
      if (o.thump > 0.0001f) [[unlikely]] {
        const f32 x = thump_frame<C>(o, n_l, n_r, env, dt, sr);
        left[j] += x;
        right[j] += x;
      }
    }
    for (usize i = 0; i < 6; ++i) o.v1_phases[i] = ph[i];
    o.spray_phases[0] = spray0;
    o.spray_phases[1] = spray1;
  } else {
    f32 carrier = o.v0_phases[0];
    f32 modulator = o.v0_phases[1];
    f32 sub = o.v0_phases[2];
    f32 immersion = o.immersion;
    // The snapshot holds still during the run, so target and rate are worked out once, where
    // own_variant0 does it for each frame.
    const f32 target = state.snap.piloting ? unit01(1.4f - state.snap.skiff_height) : 0.0f;
    const f32 immersion_rate = std::min(1.0f, dt / 0.024f);
    // Hull walks: slow random walks steer the chop's level and pan. The
    // four walks step side by side in the lanes of one vector, and so do
    // the four noise shapers (skiff left, skiff right, chop A, chop B): the
    // same operations lane by lane, so the same bits.
    using V = lanes::F32x4;
    const auto sp = [](f32 v) { return lanes::splat<V>(v); };
    NoiseSource hull = state.hull_walks;
    NoiseSource chop_a = state.chop_a;
    NoiseSource chop_b = state.chop_b;
    const f32 c1 = clampf(2.8274333f * dt, 0.000001f, 0.05f);
    const f32 c2 = clampf(8.1681404f * dt, 0.000001f, 0.05f);
    const f32 step1 = std::sqrt(6.0f * c1);
    const f32 step2 = std::sqrt(6.0f * c2);
    const V rates{c1, c2, c1, c2};
    const V keep = sp(1.0f) - rates;
    const V steps{step1, step2, step1, step2};
    V walks{o.walks[0], o.walks[1], o.walks[2], o.walks[3]};
    V walk_smooth{o.walk_smooth[0], o.walk_smooth[1], o.walk_smooth[2], o.walk_smooth[3]};
    V pink0{noise_l.b0, noise_r.b0, chop_a.b0, chop_b.b0};
    V pink1{noise_l.b1, noise_r.b1, chop_a.b1, chop_b.b1};
    V pink2{noise_l.b2, noise_r.b2, chop_a.b2, chop_b.b2};
    V brown{noise_l.brown, noise_r.brown, chop_a.brown, chop_b.brown};
    // A decaying filter state ends at exactly zero instead of lingering in ever smaller numbers,
    // which many processors handle slowly.
    const auto flush0 = [&](V v) { return lanes::pick(lanes::abs_of(v) < sp(1e-20f), sp(0.0f), v); };
    // `NoiseSource::shape` of four white values.
    const auto shape = [&](V w) {
      pink0 = flush0(sp(0.99765f) * pink0 + sp(0.099046f) * w);
      pink1 = flush0(sp(0.963f) * pink1 + sp(0.2965164f) * w);
      pink2 = flush0(sp(0.57f) * pink2 + sp(1.0526913f) * w);
      const V pink = pink0 + pink1 + pink2 + sp(0.1848f) * w;
      // Brown noise is a leaky sum. A steady input of 1 would settle at 0.032 / 0.015, about 2.13,
      // so the limit of 1.2 does take effect on long runs of one sign.
      brown = lanes::min_of(sp(1.2f), lanes::max_of(sp(-1.2f), sp(0.985f) * brown + sp(0.032f) * w));
      return pink * sp(0.22f) * sp(0.68f) + brown * sp(0.52f);
    };
    // Two passes: the chains (phases, immersion, noise, walks) frame by
    // frame, then what each frame makes of them, the walks' soft clips four
    // frames at a time.
    constexpr usize cap = render_block_frames + lanes::width;
    const usize padded = lanes::padded(count);
    alignas(16) f32 chop_at[cap];
    alignas(16) f32 pan_at[cap];
    alignas(16) f32 immersion_at[cap];
    bool anchor_at[cap];
    // Skipped frames and the padded tail still go through the vector soft clip, so they need
    // defined values. The other two arrays can stay unset: the last loop reads them only for
    // frames the first loop has filled.
    std::fill_n(chop_at, padded, 0.0f);
    std::fill_n(pan_at, padded, 0.0f);
    for (usize j = 0; j < count; ++j) {
      if (sounded[j] == 0) continue;
      const usize at = from + j;
      const f32 speed = speed_at[j];
      const f32 load = load_at[j];
      const f32 s = std::max(clampf(speed / 26.0f, 0.0f, 1.12f), 0.92f * load);
      const f32 f = wobble_at[j] * spool_at[j] * (68.0f + 117.0f * cached_pow<C>(o.pitch_curve, s, 1.08f));
      anchor_at[j] = o.clock.tick<C>(first_frame + j);
      advance_phase(modulator, 2.0f * f, dt);
      advance_phase(carrier, f, dt);
      advance_phase(sub, 0.5f * f, dt);
      rb.own_phase[0][at] = carrier;
      rb.own_phase[1][at] = modulator;
      rb.own_phase[2][at] = sub;
      // Not a phase: slot 3 carries the modulation index, which own_tone_run reads back under that
      // name.
      rb.own_phase[3][at] = 0.18f + 0.24f * s + 0.28f * load;
      rb.own_control[at] = s;

      immersion = flush(immersion + immersion_rate * (target - immersion));
      immersion_at[j] = immersion;

      // Cleared before the speed test, so a slow frame reaches own_noise_run as off and not with
      // the mark of an earlier block.
      rb.own_noise_on[at] = 0;
      if (speed <= 9.0f) continue;
      const f32 w_l = white_at[j];
      const f32 w_r = noise_r.white();
      const f32 w_a = chop_a.white();
      const f32 w_b = chop_b.white();
      const V white{w_l, w_r, w_a, w_b};
      const V shaped = shape(white);
      rb.own_noise_in[0][at] = 0.48f * w_l + 0.52f * shaped[0];
      rb.own_noise_in[1][at] = 0.48f * w_r + 0.52f * shaped[1];
      rb.own_chop_in[0][at] = 0.55f * w_a + 0.45f * shaped[2];
      rb.own_chop_in[1][at] = 0.55f * w_b + 0.45f * shaped[3];
      rb.own_fizz_in[0][at] = w_a;
      rb.own_fizz_in[1][at] = w_b;

      const f32 w0 = hull.white();
      const f32 w1 = hull.white();
      const f32 w2 = hull.white();
      const f32 w3 = hull.white();
      const V inputs{w2, w3, w0, w1};
      walks = lanes::min_of(sp(2.6f), lanes::max_of(sp(-2.6f), lanes::flush(walks * keep + inputs * steps)));
      walk_smooth = lanes::flush(walk_smooth + (walks - walk_smooth) * rates);
      chop_at[j] = 0.95f * (0.64f * walk_smooth[2] + 0.36f * walk_smooth[3]);
      pan_at[j] = 0.95f * (0.62f * walk_smooth[0] + 0.38f * walk_smooth[1]);
    }
    // A non-finite argument clips to 0: chop 0.5, pan 0.
    for (usize j = 0; j < padded; j += lanes::width) {
      lanes::store(chop_at + j, sp(0.5f) + sp(0.5f) * lanes::soft_clip(lanes::load<V>(chop_at + j)));
      lanes::store(pan_at + j, sp(0.22f) * lanes::soft_clip(lanes::load<V>(pan_at + j)));
    }
    for (usize j = 0; j < count; ++j) {
      const f32 speed = speed_at[j];
      // Has to skip exactly the frames the first pass skipped: for those, the recorded noise
      // inputs are left over from earlier work.
      if (sounded[j] == 0 || speed <= 9.0f) continue;
      const usize at = from + j;
      const f32 dry = dry_at[j];
      const f32 v = std::min(1.0f, (speed - 9.0f) / 17.0f);
      const f32 g = env_at[j] * cached_pow<C>(o.hiss_curve, v, 1.2f) * 0.132f;
      const f32 chop = chop_at[j];
      const f32 pn = clampf((0.45f + 0.55f * v) * pan_at[j], -0.22f, 0.22f);
      // The chop's level follows slow random walks: its cutoff is held between control points.
      if (anchor_at[j]) o.chop_cutoff = 1400.0f + 1400.0f * unit01(0.58f * std::min(1.0f, chop) + 0.42f * v);
      const f32 chop_gain = std::min(1.0f, chop) * 0.2f * g;
      const f32 immersion_j = immersion_at[j];
      const bool fizz = immersion_j > 0.0001f;
      // The low bit stands for hiss and chop, the second for the fizz, so 3 means all of them.
      // own_noise_run tests the second bit by itself.
      rb.own_noise_on[at] = fizz ? 3 : 1;
      // For this engine the two cutoff arrays mean hiss and fizz, each shared by both sides;
      // engine 1 uses them as left and right.
      rb.own_noise_fc[0][at] = 950.0f + 1750.0f * v;
      rb.own_noise_fc[1][at] = 2650.0f + 950.0f * v;
      rb.own_noise_gain[at] = g * dry;
      // A pan of 0.2 leaves the left side 0.8 of the gain and gives the right 1.2, so the sum of
      // the two stays the same.
      rb.own_chop_gain[0][at] = chop_gain * (1.0f - pn) * dry;
      rb.own_chop_gain[1][at] = chop_gain * (1.0f + pn) * dry;
      rb.own_chop_fc[at] = o.chop_cutoff;
      rb.own_fizz_gain[at] = fizz ? immersion_j * 0.08f * g * dry : 0.0f;
    }
    o.v0_phases[0] = carrier;
    o.v0_phases[1] = modulator;
    o.v0_phases[2] = sub;
    o.immersion = immersion;
    for (usize i = 0; i < 4; ++i) {
      o.walks[i] = walks[i];
      o.walk_smooth[i] = walk_smooth[i];
    }
    NoiseSource* shaped_by[4] = {&noise_l, &noise_r, &chop_a, &chop_b};
    for (usize i = 0; i < 4; ++i) {
      // The shapers ran in vector lanes, so their state is put back into the scalar copies lane by
      // lane, in the order the vectors were built.
      shaped_by[i]->b0 = pink0[i];
      shaped_by[i]->b1 = pink1[i];
      shaped_by[i]->b2 = pink2[i];
      shaped_by[i]->brown = brown[i];
    }
    state.hull_walks = hull;
    state.chop_a = chop_a;
    state.chop_b = chop_b;
  }
  // Just the shaper's state goes back, since the run draws no white values from this source.
  // skiff_right did draw, so it is copied back whole.
  state.skiff_left.b0 = noise_l.b0;
  state.skiff_left.b1 = noise_l.b1;
  state.skiff_left.b2 = noise_l.b2;
  state.skiff_left.brown = noise_l.brown;
  state.skiff_right = noise_r;
}

// [SECTION] Source frames

// The own engine's tone over frames [from, from + count) of the render
// block, from the phases and controls its frames recorded, four frames at a
// time, then its filters frame by frame; the output of each frame (the same
// on both channels for engine 0) into `left` and `right`.
void own_tone_run(EngineState& state, usize from, usize count, f32* left, f32* right) {
  using lanes::F32x4;
  using V = F32x4;
  constexpr usize cap = render_block_frames + lanes::width;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  OwnSkiff& o = state.own_skiff;
  RenderBlock& rb = state.render;
  const f32 sr = state.sr;
  const usize padded = lanes::padded(count);
  // Lanes past the run read whatever the arrays hold there; nothing of them is kept.
  static_assert(render_block_frames % lanes::width == 0);
  alignas(16) f32 x_l[cap];
  alignas(16) f32 x_r[cap];
  lanes::Coefficients c;
  const auto at = [&](const auto& a, usize j) { return lanes::load<V>(a.data() + from + j); };
  if (o.variant) {
    // The reciprocal of the 0.88 that own_variant1 passes to svf_step; the two have to change
    // together.
    c.k = 1.0f / 0.88f;
    // Given the recorded phases, one frame's waveform doesn't depend on the next, so it can be
    // computed in vectors. The filters below feed back from frame to frame and can't be.
    for (usize j = 0; j < padded; j += lanes::width) {
      V p[6];
      V s[6];
      for (usize i = 0; i < 6; ++i) {
        p[i] = at(rb.own_phase[i], j);
        s[i] = lanes::sin_turns(p[i]);
      }
      const V load = at(rb.own_load, j);
      const V a = sp(0.62f) * ((sp(0.68f) * s[0] + sp(0.32f) * lanes::tri01(p[0])) + (sp(0.68f) * s[1] + sp(0.32f) * lanes::tri01(p[1]))) /
                  sp(2.0f);
      const V b1 = sp(0.56f) * s[2] + sp(0.44f) * lanes::tri01(p[2]);
      const V b2 = sp(0.56f) * s[3] + sp(0.44f) * lanes::tri01(p[3]);
      const V growl = lanes::soft_clip((sp(0.6f) * s[4] + sp(0.44f) * s[5] + (sp(0.24f) + sp(0.36f) * load) * lanes::tri01(p[4])) *
                                       (sp(1.65f) + sp(1.35f) * load));
      const V gw = (sp(0.42f) + sp(0.24f) * load) * growl;
      const V gain = sp(0.323f) * (sp(1.0f) + sp(0.62f) * load) * at(rb.own_envelope, j);
      // The gain goes in ahead of the filter, as in own_variant1, so the low-pass also softens
      // quick changes of the envelope.
      lanes::store(x_l + j, (a + sp(0.34f) * b1 + sp(0.12f) * b2 + gw) * gain);
      lanes::store(x_r + j, (a + sp(0.34f) * b2 + sp(0.12f) * b1 + gw) * gain);
      c.set(j, sp(265.0f) + sp(285.0f) * at(rb.own_control, j), sr);
    }
    lanes::Svf sl(o.v1_tone[0]);
    lanes::Svf sr_(o.v1_tone[1]);
    for (usize j = 0; j < count; ++j) {
      left[j] = lanes::step(sl, x_l[j], c, j).low;
      right[j] = lanes::step(sr_, x_r[j], c, j).low;
    }
    // The filters ran on copies. Without these saves the next run would start from old state and
    // the tone would break at the join.
    sl.save(o.v1_tone[0]);
    sr_.save(o.v1_tone[1]);
  } else {
    c.k = 1.0f / 1.45f;
    for (usize j = 0; j < padded; j += lanes::width) {
      const V carrier = at(rb.own_phase[0], j);
      const V mod_sine = lanes::sin_turns(at(rb.own_phase[1], j));
      const V sub_sine = lanes::sin_turns(at(rb.own_phase[2], j));
      const V index = at(rb.own_phase[3], j);
      const V load = at(rb.own_load, j);
      // The modulation can push the phase below zero, so this takes tri where the plain phases of
      // the other engine take tri01.
      const V x = (sp(0.58f) * lanes::tri(carrier + index * mod_sine) + sp(0.35f) * lanes::saw(carrier) +
                   (sp(0.42f) + sp(0.38f) * load) * sub_sine) *
                  (sp(1.0f) + sp(1.15f) * load);
      lanes::store(x_l + j, lanes::soft_clip(x) * (sp(0.145f) + sp(0.125f) * load) * at(rb.own_envelope, j));
      c.set(j, sp(260.0f) + sp(980.0f) * at(rb.own_control, j), sr);
    }
    lanes::Svf st(o.v0_tone);
    for (usize j = 0; j < count; ++j) {
      const SvfOut t = lanes::step(st, x_l[j], c, j);
      left[j] = right[j] = 0.72f * (0.3f * t.band + 0.8f * t.low);
    }
    st.save(o.v0_tone);
  }
}

// The own engine's noise over frames [from, from + count) of the render
// block from what the frames' control steps recorded, frame by frame. The
// cutoffs hold still between control points (or for good once the speed
// has settled): each filter's coefficients are worked out again only where
// its cutoff moves.
void own_noise_run(EngineState& state, usize from, usize count, f32* left, f32* right) {
  OwnSkiff& o = state.own_skiff;
  RenderBlock& rb = state.render;
  const f32 sr = state.sr;
  const u8* on = rb.own_noise_on.data() + from;
  const f32* in_l = rb.own_noise_in[0].data() + from;
  const f32* in_r = rb.own_noise_in[1].data() + from;
  const f32* fc_a = rb.own_noise_fc[0].data() + from;
  const f32* fc_b = rb.own_noise_fc[1].data() + from;
  const f32* gain = rb.own_noise_gain.data() + from;
  if (o.variant) {
    // Each side has its own held coefficients, because the spray mix gives left and right
    // different cutoffs.
    lanes::HeldCoefficients cl(1.35f);
    lanes::HeldCoefficients cr(1.35f);
    lanes::Svf fl(o.spray_hiss[0]);
    lanes::Svf fr(o.spray_hiss[1]);
    for (usize j = 0; j < count; ++j) {
      // The filters aren't stepped in an off frame and keep their state, which matches
      // own_variant1 leaving out the spray.
      if (on[j] == 0) {
        left[j] = right[j] = 0.0f;
        continue;
      }
      left[j] = lanes::step(fl, in_l[j], cl.at(fc_a[j], sr)).low * gain[j];
      right[j] = lanes::step(fr, in_r[j], cr.at(fc_b[j], sr)).low * gain[j];
    }
    fl.save(o.spray_hiss[0]);
    fr.save(o.spray_hiss[1]);
    return;
  }
  // The hiss and the chop of both sides step side by side in the lanes of
  // one vector (hiss left, hiss right, chop left, chop right), the fizz's
  // two in a second one; the same arithmetic lane by lane, with each pair's
  // coefficients worked out again only where its cutoff moves.
  using V = lanes::F32x4;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  lanes::HeldCoefficients hiss(0.65f);
  lanes::HeldCoefficients fizz(0.85f);
  lanes::HeldCoefficients chop(0.72f);
  lanes::Svf4 pair{{o.spray_hiss[0].ic1, o.spray_hiss[1].ic1, o.chop[0].ic1, o.chop[1].ic1},
                   {o.spray_hiss[0].ic2, o.spray_hiss[1].ic2, o.chop[0].ic2, o.chop[1].ic2}};
  lanes::Svf4 fizz_pair{{o.fizz[0].ic1, o.fizz[1].ic1, 0.0f, 0.0f}, {o.fizz[0].ic2, o.fizz[1].ic2, 0.0f, 0.0f}};
  const V k{1.0f / 0.65f, 1.0f / 0.65f, 1.0f / 0.72f, 1.0f / 0.72f};
  V a1{};
  V a2{};
  V a3{};
  V z1{};
  V z2{};
  V z3{};
  V zk{};
  const f32* chop_fc = rb.own_chop_fc.data() + from;
  const f32* chop_l = rb.own_chop_in[0].data() + from;
  const f32* chop_r = rb.own_chop_in[1].data() + from;
  const f32* chop_gl = rb.own_chop_gain[0].data() + from;
  const f32* chop_gr = rb.own_chop_gain[1].data() + from;
  const f32* fizz_l = rb.own_fizz_in[0].data() + from;
  const f32* fizz_r = rb.own_fizz_in[1].data() + from;
  const f32* fizz_g = rb.own_fizz_gain.data() + from;
  bool pair_built = false;
  bool fizz_built = false;
  for (usize j = 0; j < count; ++j) {
    if (on[j] == 0) {
      left[j] = right[j] = 0.0f;
      continue;
    }
    // Read before the calls to at, which may replace the held cutoff; afterwards there would be
    // nothing to compare with.
    const f32 held_hiss = hiss.held;
    const f32 held_chop = chop.held;
    const lanes::FixedCoefficients& h = hiss.at(fc_a[j], sr);
    const lanes::FixedCoefficients& c = chop.at(chop_fc[j], sr);
    // The first frame always builds the vectors, even if its cutoff equals the starting held
    // value. The negated equality also makes a NaN cutoff count as changed.
    if (!pair_built || !(hiss.held == held_hiss) || !(chop.held == held_chop)) {
      pair_built = true;
      a1 = V{h.a1, h.a1, c.a1, c.a1};
      a2 = V{h.a2, h.a2, c.a2, c.a2};
      a3 = V{h.a3, h.a3, c.a3, c.a3};
    }
    const V x{in_l[j], in_r[j], chop_l[j], chop_r[j]};
    V band;
    V low;
    pair.step(x, a1, a2, a3, band, low);
    // The high output is what remains of the input once the low part and the damped band part are
    // taken away.
    const V high = x - k * band - low;
    f32 l = gain[j] * (0.74f * band[0] + 0.34f * high[0]);
    f32 r = gain[j] * (0.74f * band[1] + 0.34f * high[1]);
    // The chop uses just the band output, and its gains already contain pan and muffle.
    l += band[2] * chop_gl[j];
    r += band[3] * chop_gr[j];
    // Frames without fizz leave its filters where they were, as own_variant0 does when the
    // immersion is too small.
    if ((on[j] & 2) != 0) {
      const f32 held_fizz = fizz.held;
      const lanes::FixedCoefficients& z = fizz.at(fc_b[j], sr);
      if (!fizz_built || !(fizz.held == held_fizz)) {
        fizz_built = true;
        z1 = sp(z.a1);
        z2 = sp(z.a2);
        z3 = sp(z.a3);
        zk = sp(z.k);
      }
      const V zx{fizz_l[j], fizz_r[j], 0.0f, 0.0f};
      V zb;
      V zl;
      fizz_pair.step(zx, z1, z2, z3, zb, zl);
      const V zh = zx - zk * zb - zl;
      l += (0.85f * zb[0] + 0.45f * zh[0]) * fizz_g[j];
      r += (0.85f * zb[1] + 0.45f * zh[1]) * fizz_g[j];
    }
    left[j] = l;
    right[j] = r;
  }
  // Unpacks the lanes in the order the pair was filled: hiss left, hiss right, chop left, chop
  // right.
  o.spray_hiss[0].ic1 = pair.ic1[0];
  o.spray_hiss[1].ic1 = pair.ic1[1];
  o.chop[0].ic1 = pair.ic1[2];
  o.chop[1].ic1 = pair.ic1[3];
  o.spray_hiss[0].ic2 = pair.ic2[0];
  o.spray_hiss[1].ic2 = pair.ic2[1];
  o.chop[0].ic2 = pair.ic2[2];
  o.chop[1].ic2 = pair.ic2[3];
  o.fizz[0].ic1 = fizz_pair.ic1[0];
  o.fizz[1].ic1 = fizz_pair.ic1[1];
  o.fizz[0].ic2 = fizz_pair.ic2[0];
  o.fizz[1].ic2 = fizz_pair.ic2[1];
}

// The fast path: per-callback frequencies drive the phases frame by frame,
// the engine tone is worked out four frames at a time, then the filters and
// the output smoother run frame by frame in one pass.
void skiff_source_run(EngineState& state, SkiffSource& src, const f32* noise, usize count, u64 first_frame, f32* left,
                      f32* right) {
  using lanes::F32x4;
  using V = F32x4;
  constexpr usize cap = render_block_frames + lanes::width;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  const usize padded = lanes::padded(count);
  const f32 dop = src.doppler;
  const f32 speed = unit01(src.speed / 19.5f);
  const f32 amount = src.whoosh_amount;
  // noise is read only when this holds, so the caller has to fill it under the same limit, as
  // skiff_source_frames does.
  const bool whoosh = amount > 0.0001f;
  alignas(16) f32 tone[cap];
  // The tone's filter, the whoosh's filter and the output smoother run in one
  // pass so their feedback loops overlap instead of following one another.
  const f32 smooth = src.smoothing;
  const f32 gain_l = src.gain_left;
  const f32 gain_r = src.gain_right;
  f32 out_l = src.out.left;
  f32 out_r = src.out.right;
  // Carries the smoother from one frame to the next, so it must be called exactly once per frame
  // and in order.
  const auto out = [&](usize j, f32 t) {
    out_l = flush(out_l + (t * gain_l - out_l) * smooth);
    out_r = flush(out_r + (t * gain_r - out_r) * smooth);
    left[j] = out_l;
    right[j] = out_r;
  };
  if (src.variant) {
    const f32 f = dop * (1.0f + 0.48f * speed);
    constexpr f32 mult[6] = {58.0f * 0.995f, 58.0f * 1.005f, 87.0f * 0.994f, 87.0f * 1.006f, 116.0f, 145.0f};
    alignas(16) f32 ph[6][cap];
    // The chains run on copies in registers (the output stores could reach
    // the source's fields, so the fields would go through memory each frame).
    f32 phases[6];
    // Slots 0 and 1 hold engine 0's carrier and modulator; the six partials live in 2 to 7.
    for (usize i = 0; i < 6; ++i) phases[i] = src.phases[2 + i];
    for (usize j = 0; j < count; ++j) {
      for (usize i = 0; i < 6; ++i) {
        advance_phase(phases[i], mult[i] * f, dt);
        ph[i][j] = phases[i];
      }
    }
    for (usize i = 0; i < 6; ++i) src.phases[2 + i] = phases[i];
    // The vector loop reads whole groups of frames, so the tail gets defined phases. The tone made
    // from them is never output.
    for (usize j = count; j < padded; ++j) {
      for (auto& p : ph) p[j] = 0.0f;
    }
    for (usize j = 0; j < padded; j += lanes::width) {
      V p[6];
      V s[6];
      for (usize i = 0; i < 6; ++i) {
        p[i] = lanes::load<V>(ph[i] + j);
        s[i] = lanes::sin_turns(p[i]);
      }
      const V a = ((sp(0.68f) * s[0] + sp(0.32f) * lanes::tri01(p[0])) + (sp(0.68f) * s[1] + sp(0.32f) * lanes::tri01(p[1]))) /
                  sp(2.0f);
      const V b = ((sp(0.56f) * s[2] + sp(0.44f) * lanes::tri01(p[2])) + (sp(0.56f) * s[3] + sp(0.44f) * lanes::tri01(p[3]))) /
                  sp(2.0f);
      const V growl = sp(0.4f) * lanes::soft_clip(sp(1.6f) * (sp(0.58f) * s[4] + sp(0.42f) * s[5]));
      lanes::store(tone + j, (sp(0.62f) * a + sp(0.44f) * b + growl) * sp(0.38f));
    }
    // Doppler moves the cutoff along with the pitch, so the timbre shifts as a whole. At speed
    // 19.5 or more and a factor of 1 it is 270 + 290 = 560.
    const lanes::FixedCoefficients tc((270.0f + 290.0f * speed) * dop, 0.9f, sr);
    lanes::Svf st(src.tone);
    if (whoosh) {
      lanes::Svf sw(src.whoosh);
      f32 held = -1.0f;
      f32 cutoff = src.v1_whoosh_cutoff;
      f32 lfo = src.whoosh_phases[0];
      NoiseSource shaper = src.whoosh_noise;
      ControlClock slow = src.slow_clock;
      lanes::FixedCoefficients wc(cutoff, 1.35f, sr);
      for (usize j = 0; j < count; ++j) {
        advance_phase(lfo, 0.18f, dt);
        const f32 n = shaper.shape(noise[j]);
        if (slow.tick<FastCurves, FastCurves::slow_interval>(first_frame + j)) {
          // A 0.18 Hz LFO steering one cutoff: held between slow control points.
          cutoff = clampf((240.0f + 440.0f * (0.45f * amount + 0.55f * (0.5f + 0.5f * lanes::sin_turns(lfo)))) * dop,
                          220.0f, 780.0f);
        }
        // The cutoff moves only at slow control points, so the filter is rebuilt there and nowhere
        // else. With amount 1, factor 1 and the LFO at zero, it is 240 + 440 * 0.725 = 559.
        if (cutoff != held) {
          held = cutoff;
          wc = lanes::FixedCoefficients(held, 1.35f, sr);
        }
        f32 v = lanes::step(st, tone[j], tc).low;
        v += 0.22f * amount * lanes::step(sw, n, wc).low;
        out(j, v);
      }
      // Written back only in this branch: while there is no whoosh its LFO, noise and clock stand
      // still and later resume from here.
      src.v1_whoosh_cutoff = cutoff;
      src.whoosh_phases[0] = lfo;
      src.whoosh_noise = shaper;
      src.slow_clock = slow;
      sw.save(src.whoosh);
    } else {
      for (usize j = 0; j < count; ++j) out(j, lanes::step(st, tone[j], tc).low);
    }
    st.save(src.tone);
  } else {
    const f32 s = clampf(src.speed / 26.0f, 0.0f, 1.1f);
    const f32 f = (68.0f + 117.0f * s) * dop;
    alignas(16) f32 carrier[cap];
    alignas(16) f32 modulator[cap];
    f32 mod_phase = src.phases[1];
    f32 car_phase = src.phases[0];
    for (usize j = 0; j < count; ++j) {
      advance_phase(mod_phase, 2.0f * f, dt);
      advance_phase(car_phase, f, dt);
      modulator[j] = mod_phase;
      carrier[j] = car_phase;
    }
    src.phases[1] = mod_phase;
    src.phases[0] = car_phase;
    for (usize j = count; j < padded; ++j) carrier[j] = modulator[j] = 0.0f;
    const f32 index = 0.16f + 0.22f * s;
    for (usize j = 0; j < padded; j += lanes::width) {
      const V c = lanes::load<V>(carrier + j);
      const V m = lanes::sin_turns(lanes::load<V>(modulator + j));
      lanes::store(tone + j, sp(0.16f) * (sp(0.65f) * lanes::tri(c + sp(index) * m) + sp(0.32f) * lanes::saw(c)));
    }
    const lanes::FixedCoefficients tc((300.0f + 950.0f * s) * dop, 1.5f, sr);
    lanes::Svf st(src.tone);
    // Each call steps the filter, so it has to be made once per frame, in order.
    const auto toned = [&](usize j) {
      const SvfOut t = lanes::step(st, tone[j], tc);
      return 0.28f * t.band + 0.78f * t.low;
    };
    if (whoosh) {
      alignas(16) f32 gain[cap];
      f32 lfo = src.whoosh_phases[1];
      for (usize j = 0; j < count; ++j) {
        advance_phase(lfo, 0.58f, dt);
        // The array holds the LFO's phases first; the vector loop below overwrites them with the
        // gains.
        gain[j] = lfo;
      }
      src.whoosh_phases[1] = lfo;
      for (usize j = count; j < padded; ++j) gain[j] = 0.0f;
      for (usize j = 0; j < padded; j += lanes::width) {
        const V lfo = lanes::sin_turns(lanes::load<V>(gain + j));
        // The LFO moves the level by 14% either way: with amount 0.5 the gain swings between
        // 0.0946 and 0.1254.
        lanes::store(gain + j, sp(0.22f) * sp(amount) * (sp(1.0f) + sp(0.14f) * lfo));
      }
      const lanes::FixedCoefficients wc((650.0f + 1850.0f * amount) * dop, 1.8f, sr);
      lanes::Svf sw(src.whoosh);
      for (usize j = 0; j < count; ++j) {
        f32 v = toned(j);
        v += gain[j] * lanes::step(sw, noise[j], wc).band;
        out(j, v);
      }
      sw.save(src.whoosh);
    } else {
      for (usize j = 0; j < count; ++j) out(j, toned(j));
    }
    st.save(src.tone);
  }
  src.out.left = out_l;
  src.out.right = out_r;
}

// Adds one frame of each audible source to the bus. The fast curves reuse skiff_source_run with a
// count of 1, while the reference curves have their own scalar version below, so a changed
// constant has to be changed in both.
template <class C>
void skiff_source_frames(EngineState& state, StereoBus& bus) {
  if constexpr (!C::reference) {
    for (SkiffSource& src : state.sources) {
      if (!src.audible) continue;
      f32 n = 0.0f;
      // The generator is shared between the sources, so a value is drawn only for one that
      // whooshes, in source order. The reference branch keeps the same rule, with one draw per
      // whooshing source.
      if (src.whoosh_amount > 0.0001f) n = state.skiff_left.white();
      f32 l;
      f32 r;
      skiff_source_run(state, src, &n, 1, state.frame_index, &l, &r);
      bus.left += l;
      bus.right += r;
    }
    return;
  }
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  for (SkiffSource& src : state.sources) {
    // An inaudible source is frozen, phases and smoother included, and continues from there when
    // it is heard again.
    if (!src.audible) continue;
    const f32 dop = src.doppler;
    const f32 sp = unit01(src.speed / 19.5f);
    const bool anchor = src.clock.tick<C>(state.frame_index);
    f32 tone;
    if (src.variant) {
      const f32 f = dop * (1.0f + 0.48f * sp);
      constexpr f32 mult[6] = {58.0f * 0.995f, 58.0f * 1.005f, 87.0f * 0.994f, 87.0f * 1.006f, 116.0f, 145.0f};
      f32 sines[6];
      for (usize i = 0; i < 6; ++i) {
        advance_phase(src.phases[2 + i], mult[i] * f, dt);
        sines[i] = phasor_sine<C>(src.v1_sines[i], src.phases[2 + i], mult[i] * f, dt, anchor);
      }
      const auto& p = src.phases;
      const f32 a = ((0.68f * sines[0] + 0.32f * tri(p[2])) + (0.68f * sines[1] + 0.32f * tri(p[3]))) / 2.0f;
      const f32 b = ((0.56f * sines[2] + 0.44f * tri(p[4])) + (0.56f * sines[3] + 0.44f * tri(p[5]))) / 2.0f;
      const f32 growl = 0.4f * soft_clip(1.6f * (0.58f * sines[4] + 0.42f * sines[5]));
      tone = svf_step<C>(src.tone, (0.62f * a + 0.44f * b + growl) * 0.38f, (270.0f + 290.0f * sp) * dop, 0.9f, sr).low;
      if (src.whoosh_amount > 0.0001f) {
        advance_phase(src.whoosh_phases[0], 0.18f, dt);
        const f32 noise = src.whoosh_noise.shape(state.skiff_left.white());
        if (src.slow_clock.tick<C, C::slow_interval>(state.frame_index)) {
          // A 0.18 Hz LFO steering one cutoff: held between slow control points.
          src.v1_whoosh_cutoff = clampf(
              (240.0f + 440.0f * (0.45f * src.whoosh_amount + 0.55f * (0.5f + 0.5f * C::sine(src.whoosh_phases[0])))) * dop,
              220.0f, 780.0f);
        }
        tone += 0.22f * src.whoosh_amount * svf_step<C>(src.whoosh, noise, src.v1_whoosh_cutoff, 1.35f, sr).low;
      }
    } else {
      const f32 s = clampf(src.speed / 26.0f, 0.0f, 1.1f);
      const f32 f = (68.0f + 117.0f * s) * dop;
      f32& carrier = src.phases[0];
      f32& modulator = src.phases[1];
      advance_phase(modulator, 2.0f * f, dt);
      advance_phase(carrier, f, dt);
      const f32 mod_sine = phasor_sine<C>(src.v0_modulator_sine, modulator, 2.0f * f, dt, anchor);
      tone = 0.16f * (0.65f * tri(carrier + (0.16f + 0.22f * s) * mod_sine) + 0.32f * saw(carrier));
      // tone is first the filter's input and then, one line on, its mixed output.
      const SvfOut t = svf_step<C>(src.tone, tone, (300.0f + 950.0f * s) * dop, 1.5f, sr);
      tone = 0.28f * t.band + 0.78f * t.low;
      if (src.whoosh_amount > 0.0001f) {
        advance_phase(src.whoosh_phases[1], 0.58f, dt);
        const f32 w = state.skiff_left.white();
        const f32 lfo = phasor_sine<C>(src.v0_whoosh_sine, src.whoosh_phases[1], 0.58f, dt, anchor);
        tone += 0.22f * src.whoosh_amount * (1.0f + 0.14f * lfo) *
                svf_step<C>(src.whoosh, w, (650.0f + 1850.0f * src.whoosh_amount) * dop, 1.8f, sr).band;
      }
    }
    const f32 a = src.smoothing;
    // The smoother runs after the panning gains, so each side glides to its new level by itself.
    src.out.left = flush(src.out.left + (tone * src.gain_left - src.out.left) * a);
    src.out.right = flush(src.out.right + (tone * src.gain_right - src.out.right) * a);
    bus.left += src.out.left;
    bus.right += src.out.right;
  }
}

// The templates are defined in a .cpp, so a version called from another translation unit has to be
// instantiated here. own_skiff_frame gets the reference curves only; the block functions name
// FastCurves themselves.
template void own_skiff_frame<ReferenceCurves>(EngineState&, StereoBus&);
template void skiff_source_frames<FastCurves>(EngineState&, StereoBus&);
template void skiff_source_frames<ReferenceCurves>(EngineState&, StereoBus&);

}  // namespace talvo
