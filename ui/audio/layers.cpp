// Continuous layers: the per-callback scene analysis (place, emitters,
// smoothed-value targets) and the per-frame soundscape: wind, sea or pool,
// cave drone, skiff engines, sandworm and the underwater muffle.
//
// Index:
//   [SECTION] Scene update
//   [SECTION] Wind
//   [SECTION] Water
//   [SECTION] Drone and sandworm
//   [SECTION] Layer step
#include <cmath>

#include "ui/audio/engine_state.hpp"
#include "ui/audio/lanes.hpp"

namespace talvo {

namespace {
// The pool's centre in the x/z plane. classify_place and the cave choice in scene_update spell out
// the same point as literals (x + 103, z - 1722), so a move of the pool has to touch those as
// well.
constexpr f32 pool_x = -103.0f;
constexpr f32 pool_z = 1722.0f;

// One output smoother with its per-callback coefficient: moves toward the
// input, adds to the bus.
void smooth_into(StereoBus& y, f32 left, f32 right, f32 a, StereoBus& bus) {
  // The output is its own filter state: each call closes the fraction a of the gap to the input.
  // With a = 0.25 and a constant input of 1, the state goes 0, 0.25, 0.4375. A layer that skips a
  // frame leaves y where it was and resumes from that value.
  y.left = flush(y.left + (left - y.left) * a);
  y.right = flush(y.right + (right - y.right) * a);
  bus.left += y.left;
  bus.right += y.right;
}
}  // namespace

// [SECTION] Scene update

f32 coast_line_z(f32 x) {
  // The coast moves out by 244 along a smooth step: u is 0 at x = -480 and 1 at x = 780, so at x =
  // 150 half of it, 122, has been added to the base of 2478.
  const f32 u = unit01((x + 480.0f) / 1260.0f);
  // A bell-shaped notch centred on x = -460 pulls the line back by 22 there and by about 8 at a
  // distance of 240 on either side.
  const f32 v = (x + 460.0f) / 240.0f;
  return 2478.0f + 244.0f * u * u * (3.0f - 2.0f * u) - 22.0f * std::exp(-v * v) +
         14.0f * std::sin(0.0048f * (x - 140.0f)) - 8.0f * std::cos(0.0029f * (x + 210.0f));
}

namespace {

// Sets place and grotto, with the narrower volumes tested first and returning early. Water, cave
// and ramp targets in scene_update depend on both results, so this has to run before them.
void classify_place(LayerState& L, f32 x, f32 y, f32 z, f32 coast) {
  // A radius of 62 around the pool's centre, compared as squares. Height plays no part in the disc
  // itself.
  const bool in_pool_disc = sq(x + 103.0f) + sq(z - 1722.0f) < 3844.0f;
  // The sea side starts 250 before the coast but no later than z = 2260: a coast at 2450 gives
  // 2200, while one at 2700 would give 2450 and is held to 2260.
  const bool sea_side = z >= std::min(2260.0f, coast - 250.0f);
  L.grotto = false;
  // This deep, only the pool disc and the sea side count. The return leaves grotto false, so the
  // passage and chamber tests below cannot claim a listener under this height.
  if (y < -10.24f) {
    L.place = in_pool_disc ? PlaceClass::oasis_pool : (sea_side ? PlaceClass::north_sea : PlaceClass::none);
    return;
  }
  // The grotto chamber: within 26 of (-104, 1722) and no higher than 5.5. The floor of -10.24 from
  // the test above bounds it from below.
  if (y <= 5.5f && sq(x + 104.0f) + sq(z - 1722.0f) < 676.0f) {
    L.place = PlaceClass::oasis_pool;
    L.grotto = true;
    return;
  }
  // The sloping passage into the grotto, tested against a centre line along z = 1720 from x = -180
  // to x = -132. At x = -156, t is 0.5 and the floor is 1.5 - 3.75 = -2.25, so heights from -4.25
  // to 4.15 within 2.9 of the line count as grotto.
  if (x >= -178.0f && x <= -128.0f) {
    const f32 t = unit01((x + 180.0f) / 48.0f);
    const f32 h = std::sqrt(sq(x - (-180.0f + 48.0f * t)) + sq(z - 1720.0f));
    const f32 floor = 1.5f - 7.5f * t * t * (3.0f - 2.0f * t);
    L.grotto = t >= 0.05f && t <= 1.0f && h <= 2.9f && y >= floor - 2.0f && y <= floor + 6.4f;
  }
  // The passage counts as pool even if it lies outside the disc, so a grotto listener gets the
  // pool's water and never the sea's.
  if (in_pool_disc || L.grotto) {
    L.place = PlaceClass::oasis_pool;
  } else {
    L.place = sea_side ? PlaceClass::north_sea : PlaceClass::none;
  }
}

}  // namespace

// Derives everything that stays constant over a callback and the targets that layer_front ramps
// toward frame by frame. The steps depend on each other: place feeds the water emitter, grotto the
// cave emitter and cave target, hut the sandworm, and the cutoffs the smoothing coefficients near
// the end.
void scene_update(EngineState& state, f32 callback_seconds) {
  const SceneSnapshot& s = state.snap;
  LayerState& L = state.layers;
  const Vec3f p = s.listener_pos;
  const f32 x = p.x;
  const f32 y = p.y;
  const f32 z = p.z;

  // 1-2. Coast and place.
  const f32 coast = coast_line_z(x);
  // Zero at the shoreline and anywhere beyond it, so the distance curves of the sea layer stay at
  // their nearest value out on the water.
  L.coast_distance = std::max(0.0f, coast - z);
  classify_place(L, x, y, z, coast);

  // 3. Water emitter.
  L.water_audible = false;
  // With no water place, the gains and cutoff keep their last values. That has no effect because
  // the water layers run only when water_audible is set.
  if (L.place == PlaceClass::north_sea) {
    // The emitter sits on the shoreline straight ahead in z, at height 0. Once the listener is
    // past the coast it follows the listener's own x and z, so the sea surrounds them instead of
    // staying behind on the beach.
    const Spatial sp = spatialize_source(p, s.listener_right, {x, 0.0f, std::max(z, coast)}, 42.0f, 265.0f);
    // Each ear gets 0.82 of its own side and 0.24 of the other, which keeps a wide body of water
    // from collapsing into one ear: gains of 1 and 0 become 0.82 and 0.24.
    L.water_gain_left = 0.82f * sp.gain_left + 0.24f * sp.gain_right;
    L.water_gain_right = 0.24f * sp.gain_left + 0.82f * sp.gain_right;
    L.water_cutoff = 340.0f + 9400.0f * std::pow(sp.brightness, 1.25f);
    L.water_audible = sp.gain_left > 0.00001f || sp.gain_right > 0.00001f;
  } else if (L.place == PlaceClass::oasis_pool) {
    const f32 dx = x - pool_x;
    const f32 dz = z - pool_z;
    const f32 d = std::sqrt(dx * dx + dz * dz);
    // Within 15 of the centre the emitter shares the listener's x and z; farther out it stops on
    // that circle, on the listener's side. A listener 30 away along +x hears it at x = -88. The
    // division by d happens only for d > 15, so a listener at the exact centre is no problem.
    Vec3f e{x, -6.04f, z};
    if (d > 15.0f) e = {pool_x + dx / d * 15.0f, -6.04f, pool_z + dz / d * 15.0f};
    const Spatial sp = spatialize_source(p, s.listener_right, e, 7.5f, 48.0f);
    L.water_gain_left = sp.gain_left;
    L.water_gain_right = sp.gain_right;
    L.water_cutoff = 620.0f + 5400.0f * sp.brightness;
    L.water_audible = sp.gain_left > 0.00001f || sp.gain_right > 0.00001f;
  }

  // 4. Cave emitter: the cave chamber or the grotto, whichever is nearer.
  const bool chamber = sq(x + 98.0f) + sq(z - 150.2f) <= sq(x + 103.0f) + sq(z - 1722.0f) && !L.grotto;
  // Nearness was judged in x and z only, and a tie goes to the chamber. Near x = -100 the switch
  // lies at about z = 936. Being in the grotto overrides the comparison.
  const Vec3f cave = chamber ? Vec3f{-98.0f, -11.5f, 150.2f} : Vec3f{-104.0f, -4.6f, 1722.0f};
  const Spatial cs = spatialize_source(p, s.listener_right, cave, 8.5f, 44.0f);
  L.cave_gain_left = cs.gain_left;
  L.cave_gain_right = cs.gain_right;
  L.cave_cutoff = 950.0f + 9500.0f * cs.brightness;
  L.cave_audible = cs.gain_left > 0.00001f || cs.gain_right > 0.00001f;

  // 5. Hut.
  L.hut = state.rules.interior_area_at != nullptr && state.rules.interior_area_at(x, y, z) == 1;

  // 6. Sandworm.
  if (!L.hut && s.sandworm_present) {
    const Vec3f w{s.sandworm_pos[0], s.sandworm_pos[1], s.sandworm_pos[2]};
    const Spatial ws = spatialize_source(p, s.listener_right, w, 12.0f, 60.0f);
    // Proximity uses the horizontal distance only, while the gains above come from the full
    // positions.
    const f32 dist = std::sqrt(sq(w.x - x) + sq(w.z - z));
    L.worm_gain_left = ws.gain_left;
    L.worm_gain_right = ws.gain_right;
    L.worm_cutoff = 580.0f + 6800.0f * ws.brightness;
    // Reaches 1 at a distance of 6 and falls to 0 at 45. It also drives the pitch, growl rate and
    // noise band of the sandworm layer, so changing the range changes more than loudness.
    L.worm_proximity = unit01((45.0f - dist) / 39.0f);
    // Loudness from the size in component 3: a size of 0 gives 0.45, 7.6 gives 0.95, and from
    // about 13.7 on the cap of 1.35 holds.
    const f32 size_factor = std::min(1.35f, 0.45f + std::max(0.0f, s.sandworm_pos[3] / 15.2f));
    // The square keeps the boost small until the sandworm is close: a proximity of 0.5 gives a
    // factor of about 1.24, and 1 gives 1.95.
    L.worm_level = size_factor * (1.0f + 0.95f * L.worm_proximity * L.worm_proximity);
    if (s.sandworm_active) L.worm_level *= 1.3f;
  } else {
    // Zero gains make worm_audible false below, which keeps both sandworm renderers from running.
    // The cutoff still needs a usable value because its smoothing coefficient is computed
    // regardless.
    L.worm_gain_left = 0.0f;
    L.worm_gain_right = 0.0f;
    L.worm_proximity = 0.0f;
    L.worm_level = 0.0f;
    L.worm_cutoff = 1200.0f;
  }
  L.worm_audible = L.worm_gain_left > 0.00001f || L.worm_gain_right > 0.00001f;

  // 7. Ramp targets.
  SmoothedScene& t = state.smooth_target;
  // Only targets are written here. The audible values in state.smooth move in layer_front, so a
  // change of scene fades instead of clicking at the callback boundary.
  t.in_world = s.scene_active ? 1.0f : 0.0f;
  t.unmute = s.muted ? 0.0f : 1.0f;
  t.hall = s.in_hall ? 1.0f : 0.0f;
  t.hut = L.hut ? 1.0f : 0.0f;
  if (L.grotto) {
    t.cave = 0.88f;
  } else if (y < -5.5f && z < 500.0f) {
    // Depth raises the amount to 1 at y = -9, but it starts at 0.35 as soon as the test holds: y =
    // -6 works out to 0.14 and is lifted to 0.35. The limit on z keeps the pool and the sea, both
    // much farther along z, out of this rule.
    t.cave = clampf((-5.5f - y) / 3.5f, 0.35f, 1.0f);
  } else {
    t.cave = 0.0f;
  }
  // A switch, not a depth: any water above the small threshold aims for the full muffle. The depth
  // itself shapes the hum in underwater_muffle.
  t.muffle = s.water_depth > 0.015f ? 1.0f : 0.0f;

  // 8. Height factor.
  L.height_factor = std::min(1.25f, std::max(0.0f, y / 24.0f));

  // Constant over the callback: the output smoothers' coefficients and the
  // sea's proximity curve.
  L.water_smoothing = one_pole_coefficient(L.water_cutoff, state.sr);
  L.cave_smoothing = one_pole_coefficient(L.cave_cutoff, state.sr);
  L.worm_smoothing = one_pole_coefficient(L.worm_cutoff, state.sr);
  // Is 1 at the coast and 0 from 225 inland, with about 0.55 halfway. The inner minimum keeps the
  // base of the power from going negative.
  L.sea_proximity = std::pow(1.0f - std::min(1.0f, L.coast_distance / 225.0f), 0.85f);

  skiff_scene_update(state, callback_seconds);
}

// [SECTION] Wind

namespace {

// A cave amount of 0.5 leaves 0.56 of the outdoor sound and 1 leaves 0.12. wind_run and sea_run
// write out the same formula with each frame's stored cave amount, so all three have to change
// together.
f32 open_air(const EngineState& state) { return clampf(1.0f - 0.88f * state.smooth.cave, 0.12f, 1.0f); }

// The sea of a frame whose layers ran, with that frame's smoothed scene.
bool sea_sounds(const LayerState& L, const SmoothedScene& v) {
  // Repeats the condition under which layer_front runs the reference sea; the two must agree or
  // the paths would start and stop the sea on different frames.
  return L.water_audible && L.place == PlaceClass::north_sea && v.cave < 0.95f;
}

// A hall's and a hut's low-pass blended into one side's wind, for the
// frame-by-frame layer and the block run alike.
template <class C>
f32 wind_rooms(LayerState& L, usize c, f32 wind, f32 hall, f32 hut, f32 sr) {
  // The hall comes first and the hut filters the hall's result. Each crossfades from dry to
  // low-passed and quieter sound: a hall of 1 leaves just the low-pass at 0.52. With an amount
  // near 0 the filter is skipped and keeps its state.
  if (hall > 0.0001f) {
    wind = (1.0f - hall) * wind + 0.52f * hall * svf_step<C>(L.wind_hall[c], wind, std::min(380.0f, 0.43f * sr), 0.72f, sr).low;
  }
  if (hut > 0.0001f) {
    wind = (1.0f - hut) * wind + 0.34f * hut * svf_step<C>(L.wind_hut[c], wind, std::min(245.0f, 0.43f * sr), 0.7f, sr).low;
  }
  return wind;
}

// The frame-by-frame form, which layer_front runs for the reference curves. wind_run repeats its
// constants and order of operations, so a change to the sound belongs in both.
template <class C>
void wind_layer(EngineState& state, StereoBus& bus) {
  LayerState& L = state.layers;
  const f32 sr = state.sr;
  const f32 h = L.height_factor;
  advance_phase(L.gust_a, 0.07f, state.dt);
  advance_phase(L.gust_b, 0.19f, state.dt);
  // The phases advance on each frame, but the gust values are held for slow_interval frames. As
  // the countdown lives in the layer state, the rhythm carries on across callbacks.
  if (L.gust_until_control == 0) {
    // The two sine weights add up to 0.5, so each gust stays between 0 and 1. The right side reads
    // the same oscillators 0.17 of a turn ahead, which makes the gusts drift across the stereo
    // field.
    L.gust = {0.5f + 0.32f * C::sine(L.gust_a) + 0.18f * C::sine(L.gust_b),
              0.5f + 0.32f * C::sine(L.gust_a + 0.17f) + 0.18f * C::sine(L.gust_b + 0.17f)};
    L.gust_until_control = C::slow_interval;
  }
  --L.gust_until_control;
  const auto& gust = L.gust;
  const f32 noise[2] = {state.wind_left.shaped(), state.wind_right.shaped()};
  // The height factor lies between 0 and 1.25, so Q runs from 1.15 to about 2.34 and neither bound
  // is reached at present.
  const f32 body_q = std::min(14.0f, std::max(0.5f, 1.15f + 0.95f * h));
  const f32 body_fc[2] = {220.0f + 360.0f * gust[0] + 520.0f * h, 235.0f + 350.0f * gust[1] + 520.0f * h};
  const f32 whistle_fc[2] = {980.0f + 540.0f * gust[0] + 260.0f * h, 1020.0f + 520.0f * gust[1] + 260.0f * h};
  const f32 open = open_air(state);
  const f32 hall = state.smooth.hall;
  const f32 hut = state.smooth.hut;
  f32 out[2];
  for (usize c = 0; c < 2; ++c) {
    const SvfOut b = svf_step<C>(L.wind_body[c], noise[c], body_fc[c], body_q, sr);
    f32 wind = (0.45f * b.band + 0.72f * b.low) * (0.11f + 0.07f * gust[c]);
    // The whistle needs a height factor above 0.05, which means y above 1.2, and grows louder with
    // height. Below that its filters are not stepped.
    if (h > 0.05f) wind += 0.045f * h * svf_step<C>(L.wind_whistle[c], noise[c], whistle_fc[c], 5.8f, sr).band;
    wind *= open;
    out[c] = wind_rooms<C>(L, c, wind, hall, hut, sr);
  }
  bus.left += out[0];
  bus.right += out[1];
}

}  // namespace

// The fast path over a run of frames where the layers run, `smooth` holding
// each frame's smoothed scene; the wind added into `left` and `right`. The
// body and whistle filters of both sides step together in the lanes of one
// vector (body left, body right, whistle left, whistle right), their
// coefficients worked out again only where the gusts move; the same
// operations lane by lane as `svf_step`, so the same bits.
void wind_run(EngineState& state, const SmoothedScene* smooth, usize count, f32* left, f32* right) {
  using C = FastCurves;
  using V = lanes::F32x4;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  LayerState& L = state.layers;
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  const f32 h = L.height_factor;
  const bool whistle = h > 0.05f;
  // The filters take the reciprocal of Q, here and for the whistle's fixed 5.8. The height factor
  // is constant over a callback, so these can be computed once per run.
  const f32 body_k = 1.0f / std::min(14.0f, std::max(0.5f, 1.15f + 0.95f * h));
  const f32 whistle_k = 1.0f / 5.8f;
  const V k{body_k, body_k, whistle_k, whistle_k};
  const f32 whistle_gain = 0.045f * h;
  NoiseSource noise_l = state.wind_left;
  NoiseSource noise_r = state.wind_right;
  V ic1{L.wind_body[0].ic1, L.wind_body[1].ic1, L.wind_whistle[0].ic1, L.wind_whistle[1].ic1};
  V ic2{L.wind_body[0].ic2, L.wind_body[1].ic2, L.wind_whistle[0].ic2, L.wind_whistle[1].ic2};
  // The coefficients are not kept in the layer state. They are filled either before the loop, for
  // a gust still being held, or at the first gust update inside it.
  V a1{};
  V a2{};
  V a3{};
  // The LFOs run on copies in registers: the output stores could reach the
  // layer state's fields, so the fields would go through memory each frame.
  f32 gust_a = L.gust_a;
  f32 gust_b = L.gust_b;
  auto gust = L.gust;
  u32 until_control = L.gust_until_control;
  // Lane order is body left, body right, whistle left, whistle right. It has to match k, the
  // packed filter states and the noise vector.
  const auto coefficients = [&] {
    const auto& g = gust;
    const f32 fc[4] = {220.0f + 360.0f * g[0] + 520.0f * h, 235.0f + 350.0f * g[1] + 520.0f * h,
                       980.0f + 540.0f * g[0] + 260.0f * h, 1020.0f + 520.0f * g[1] + 260.0f * h};
    for (usize i = 0; i < 4; ++i) {
      f32 c1;
      f32 c2;
      f32 c3;
      C::svf_coefficients(pi_f * clamp_cutoff(fc[i], sr) / sr, k[i], c1, c2, c3);
      a1[i] = c1;
      a2[i] = c2;
      a3[i] = c3;
    }
  };
  // A run that starts in the middle of a hold needs the coefficients of the gust it inherits. With
  // the countdown at 0 the first frame computes them anyway, so the work is skipped here.
  if (until_control != 0) coefficients();
  for (usize j = 0; j < count; ++j) {
    advance_phase(gust_a, 0.07f, dt);
    advance_phase(gust_b, 0.19f, dt);
    if (until_control == 0) {
      gust = {0.5f + 0.32f * C::sine(gust_a) + 0.18f * C::sine(gust_b),
              0.5f + 0.32f * C::sine(gust_a + 0.17f) + 0.18f * C::sine(gust_b + 0.17f)};
      until_control = C::slow_interval;
      coefficients();
    }
    --until_control;
    const f32 n_l = noise_l.shaped();
    const f32 n_r = noise_r.shaped();
    // Body and whistle of one side share that side's noise. Just one value per side is drawn for
    // each frame, as in wind_layer, which keeps the random sequences aligned.
    const V x{n_l, n_r, n_l, n_r};
    const V d = x - ic2;
    const V b = a1 * ic1 + a2 * d;
    const V l = ic2 + a2 * ic1 + a3 * d;
    // Both states are updated from this frame's band and low outputs after those are formed.
    // Updating ic2 earlier would feed the new state into d or l.
    ic1 = lanes::flush(sp(2.0f) * b - ic1);
    ic2 = lanes::flush(sp(2.0f) * l - ic2);
    const f32 open = clampf(1.0f - 0.88f * smooth[j].cave, 0.12f, 1.0f);
    const f32 hall = smooth[j].hall;
    const f32 hut = smooth[j].hut;
    f32 out[2];
    for (usize c = 0; c < 2; ++c) {
      f32 wind = (0.45f * b[c] + 0.72f * l[c]) * (0.11f + 0.07f * gust[c]);
      // The whistle lanes are stepped even when the whistle is off. Their output is then ignored
      // here and their state is not written back at the end.
      if (whistle) wind += whistle_gain * b[2 + c];
      wind *= open;
      out[c] = wind_rooms<C>(L, c, wind, hall, hut, sr);
    }
    // Adds to the caller's buffers, while sea_run, drone_run and sandworm_run overwrite theirs and
    // leave the mixing to the caller.
    left[j] += out[0];
    right[j] += out[1];
  }
  L.gust_a = gust_a;
  L.gust_b = gust_b;
  L.gust = gust;
  L.gust_until_control = until_control;
  state.wind_left = noise_l;
  state.wind_right = noise_r;
  L.wind_body[0].ic1 = ic1[0];
  L.wind_body[1].ic1 = ic1[1];
  L.wind_body[0].ic2 = ic2[0];
  L.wind_body[1].ic2 = ic2[1];
  // Without the whistle its filters keep their state.
  if (whistle) {
    L.wind_whistle[0].ic1 = ic1[2];
    L.wind_whistle[1].ic1 = ic1[3];
    L.wind_whistle[0].ic2 = ic2[2];
    L.wind_whistle[1].ic2 = ic2[3];
  }
}

namespace {

// [SECTION] Water

template <class C>
void sea_layer(EngineState& state, StereoBus& bus) {
  LayerState& L = state.layers;
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  advance_phase(L.swell_phase, 0.104f, dt);
  advance_phase(L.ripple_phase, 0.23f, dt);
  advance_phase(L.slow_phase, 0.086f, dt);
  // A slow drift in strength between 0.74 and 1, with a period of about 11.6 seconds against about
  // 9.6 for the swell, so successive waves do not sound alike.
  const f32 slow = 0.74f + 0.26f * (0.5f + 0.5f * C::sine(L.slow_phase));
  const f32 s2 = 0.5f + 0.5f * C::sine(L.ripple_phase);
  // The signed distance in turns from the crest at phase 0.22, wrapped into half a turn either
  // way. Without the wrap the bell below would break where the phase restarts: phase 0.9 gives
  // 0.68, which becomes -0.32.
  f32 d = L.swell_phase - 0.22f;
  if (d > 0.5f) d -= 1.0f;
  if (d < -0.5f) d += 1.0f;
  const f32 crest = std::exp(-sq(6.2f * d));
  // The offsets stagger one wave: the crest peaks at phase 0.22, the swell at 0.35 and the surf at
  // 0.67. At 0.104 Hz that puts the swell about 1.3 seconds after the crest and the surf about 3
  // seconds after the swell.
  const f32 swell = C::pow(0.5f + 0.5f * C::sine(L.swell_phase - 0.1f), 1.35f);
  const f32 level = 0.3f + 0.7f * swell * (0.8f + 0.2f * s2);
  const f32 a = state.water_a.shaped();
  const f32 b = state.water_b.shaped();
  // Noise a feeds filters 3 and 1 for the left side, and b feeds 2 and 0 for the right.
  // Independent noise and slightly different cutoffs keep the two sides from merging into one mono
  // source.
  const SvfOut f3 = svf_step<C>(L.sea[3], a, 140.0f + 95.0f * crest, 0.56f, sr);
  const SvfOut f2 = svf_step<C>(L.sea[2], b, 1.03f * (140.0f + 95.0f * crest), 0.56f, sr);
  const SvfOut f1 = svf_step<C>(L.sea[1], a, 185.0f + 1080.0f * swell + 340.0f * crest + 160.0f * s2, 1.08f, sr);
  const SvfOut f0 = svf_step<C>(L.sea[0], b, 195.0f + 1040.0f * swell + 320.0f * crest + 170.0f * (1.0f - s2), 1.08f, sr);
  f32 surf_l = 0.0f;
  f32 surf_r = 0.0f;
  // Surf belongs to the shoreline: 1 at the coast, 0.25 at 42.5 and 0 from 85 on. The threshold
  // already stops it at about 82, which also spares its two filters.
  const f32 near = sq(1.0f - std::min(1.0f, L.coast_distance / 85.0f));
  if (near > 0.001f) {
    const f32 surf = C::pow(0.5f + 0.5f * C::sine(L.swell_phase - 0.42f), 2.15f) * slow;
    const SvfOut sl = svf_step<C>(L.surf[0], a, 1150.0f + 1350.0f * surf, 1.35f, sr);
    const SvfOut sr_ = svf_step<C>(L.surf[1], b, 1.04f * (1150.0f + 1350.0f * surf), 1.35f, sr);
    surf_l = (0.72f * sl.band + 0.28f * sl.high) * surf * 0.12f * near;
    surf_r = (0.72f * sr_.band + 0.28f * sr_.high) * surf * 0.12f * near;
  }
  // The boom grows with distance, up to 1.65 times at 180, while the wash fades to nothing at 225.
  // Farther inland the low boom is what remains, scaled by the water gains.
  const f32 boom = crest * 0.38f * slow * (1.0f + 0.65f * std::min(1.0f, L.coast_distance / 180.0f));
  const f32 wash = level * slow * 0.3f * L.sea_proximity;
  const f32 open = open_air(state);
  const f32 left = ((0.56f * f1.band + 0.68f * f1.low) * wash + f3.low * boom + surf_l) * open * L.water_gain_left;
  const f32 right = ((0.56f * f0.band + 0.68f * f0.low) * wash + f2.low * boom + surf_r) * open * L.water_gain_right;
  smooth_into(L.water_out, left, right, L.water_smoothing, bus);
}

// Borrows the sea's noise sources, ripple phase, one of its filters and its output smoother. The
// place is fixed over a callback, so the two layers do not run within the same one.
template <class C>
void pool_layer(EngineState& state, StereoBus& bus) {
  LayerState& L = state.layers;
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  const f32 a = state.water_a.shaped();
  advance_phase(L.ripple_phase, 0.31f, dt);
  const SvfOut lf = svf_step<C>(L.sea[1], a, 92.0f + 58.0f * (0.5f + 0.5f * C::sine(L.ripple_phase)), 1.15f, sr);
  const f32 lap = (0.28f * lf.band + 0.78f * lf.low) * 0.055f;

  L.drip_timer -= dt;
  bool started = false;
  if (L.drip_timer <= 0.0f) {
    // Three separate statements fix the order of the draws. For draws between 0 and 1 the next
    // drip comes after 0.82 to 1.68 seconds, at 860 to 1480 Hz, panned at most 0.55 to either
    // side.
    const f32 u1 = state.water_b.uniform();
    const f32 u2 = state.water_b.uniform();
    const f32 u3 = state.water_b.uniform();
    L.drip_timer = 0.82f + 0.86f * u1;
    L.drip_frequency = 860.0f + 620.0f * u2;
    L.drip_pan = (2.0f * u3 - 1.0f) * 0.55f;
    L.drip_phase = 0.0f;
    L.drip_envelope = 1.0f;
    started = true;
  }
  f32 drip_l = 0.0f;
  f32 drip_r = 0.0f;
  if (started || L.drip_envelope > 0.0001f) {
    // Decays with a time constant of 52 ms, reaching the 0.0001 cutoff after roughly half a
    // second, so a drip has died away before the next can start.
    L.drip_envelope = flush(L.drip_envelope * (1.0f - std::min(0.25f, dt / 0.052f)));
    // The pitch rises as the drip fades: a 1000 Hz drip starts close to 1000 and approaches 1240
    // as its envelope nears 0.
    advance_phase(L.drip_phase, L.drip_frequency * (1.24f - 0.24f * L.drip_envelope), dt);
    const f32 drip = C::sine(L.drip_phase) * L.drip_envelope * 0.085f;
    // Maps pan -1 to 1 onto a quarter circle, so the squares of the side gains add up to 1. Centre
    // gives about 0.71 each; a pan of 0.55 gives about 0.35 left and 0.94 right.
    const f32 theta = (L.drip_pan + 1.0f) * pi_f / 4.0f;
    drip_l = C::cos(theta) * drip;
    drip_r = C::sin(theta) * drip;
  }
  smooth_into(L.water_out, (drip_l + lap) * L.water_gain_left, (drip_r + lap) * L.water_gain_right, L.water_smoothing,
              bus);
}

// [SECTION] Drone and sandworm

template <class C>
void drone_layer(EngineState& state, StereoBus& bus) {
  LayerState& L = state.layers;
  const f32 dt = state.dt;
  const bool anchor = L.drone_clock.tick<C>(state.frame_index);
  advance_phase(L.drone_vibrato, 0.13f, dt);
  const f32 vib = 0.0022f * phasor_sine<C>(L.drone_vibrato_sine, L.drone_vibrato, 0.13f, dt, anchor);
  // The vibrato stretches the chord around a fixed middle partial: low ones fall while high ones
  // rise, the outer pair twice as far. At its peak of 0.0022, 220 drops to about 219.03 and 987.77
  // climbs to about 992.12.
  const f32 freq[5] = {220.0f * (1.0f - 2.0f * vib), 329.63f * (1.0f - vib), 440.6f, 659.25f * (1.0f + vib),
                       987.77f * (1.0f + 2.0f * vib)};
  // The weights add up to 1, so the five sines together stay within 1 and the drone within 0.11
  // times the cave amount. drone_run carries its own copy.
  constexpr f32 weight[5] = {0.3f, 0.24f, 0.2f, 0.15f, 0.11f};
  f32 sum = 0.0f;
  for (usize i = 0; i < 5; ++i) {
    advance_phase(L.drone_partials[i], freq[i], dt);
    sum += weight[i] * phasor_sine<C>(L.drone_sines[i], L.drone_partials[i], freq[i], dt, anchor);
  }
  const f32 drone = sum * 0.11f * state.smooth.cave;
  smooth_into(L.drone_out, drone * L.cave_gain_left, drone * L.cave_gain_right, L.cave_smoothing, bus);
}

}  // namespace

// The fast path over a run of frames where the sea sounds, `smooth` holding
// each frame's smoothed scene: the phases frame by frame, the swell, crest
// and surf curves four frames at a time, the filters' coefficients on the
// frames where the held ones run out (four of those at a time), then the
// noise, the filters and the smoother frame by frame.
void sea_run(EngineState& state, const SmoothedScene* smooth, usize count, f32* left, f32* right) {
  using lanes::F32x4;
  using V = F32x4;
  constexpr usize cap = lanes::capacity;
  constexpr u32 hold_frames = 4;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  LayerState& L = state.layers;
  const f32 sr = state.sr;
  const f32 dt = state.dt;
  // The work arrays have room for cap frames, so neither count nor its padded size may exceed
  // lanes::capacity.
  const usize padded = lanes::padded(count);
  alignas(16) f32 swell_at[cap];
  alignas(16) f32 ripple_at[cap];
  alignas(16) f32 slow_at[cap];
  for (usize j = 0; j < count; ++j) {
    advance_phase(L.swell_phase, 0.104f, dt);
    advance_phase(L.ripple_phase, 0.23f, dt);
    advance_phase(L.slow_phase, 0.086f, dt);
    swell_at[j] = L.swell_phase;
    ripple_at[j] = L.ripple_phase;
    slow_at[j] = L.slow_phase;
  }
  // The vector loop works on whole groups, so the tail gets defined phases. What comes out for
  // those extra slots is not read.
  for (usize j = count; j < padded; ++j) swell_at[j] = ripple_at[j] = slow_at[j] = 0.0f;
  // The frames that work the coefficients out afresh.
  u32 renew[cap];
  usize renewals = 0;
  // The countdown continues from the previous run, so splitting a block does not shift the
  // renewals. With 2 left and 8 frames, frames 0 and 1 use the old coefficients, 2 and 6 renew
  // them, and 2 is handed on.
  u32 hold = L.sea_hold;
  for (usize j = 0; j < count; ++j) {
    if (hold == 0) {
      renew[renewals++] = static_cast<u32>(j);
      hold = hold_frames;
    }
    --hold;
  }
  // The gather below reads four indices at a time, so spare entries point at frame 0, which is a
  // valid row. Their coefficients are not loaded because the render loop stops at renewals.
  for (usize q = renewals; q < lanes::padded(renewals); ++q) renew[q] = 0;
  const f32 near = sq(1.0f - std::min(1.0f, L.coast_distance / 85.0f));
  const bool surf_on = near > 0.001f;
  const f32 boom_scale = 1.0f + 0.65f * std::min(1.0f, L.coast_distance / 180.0f);
  const f32 wash_scale = 0.3f * L.sea_proximity;
  alignas(16) f32 boom[cap];
  alignas(16) f32 wash[cap];
  alignas(16) f32 surf[cap];
  alignas(16) f32 fc_at[4][cap];  // F3, F2, F1, F0
  const auto slow_of = [&](V slow_p) { return sp(0.74f) + sp(0.26f) * (sp(0.5f) + sp(0.5f) * lanes::sin_turns(slow_p)); };
  const auto surf_of = [&](V swell_p, V slow) {
    return lanes::pow01(sp(0.5f) + sp(0.5f) * lanes::sin_turns(swell_p - sp(0.42f)), 2.15f) * slow;
  };
  for (usize j = 0; j < padded; j += lanes::width) {
    const V swell_p = lanes::load<V>(swell_at + j);
    const V slow = slow_of(lanes::load<V>(slow_at + j));
    const V s2 = sp(0.5f) + sp(0.5f) * lanes::sin_turns(lanes::load<V>(ripple_at + j));
    V d = swell_p - sp(0.22f);
    // The same wrap as in sea_layer, done by choosing between two results in each lane since the
    // frames of one vector may need different answers.
    d = lanes::pick(d > sp(0.5f), d - sp(1.0f), d);
    d = lanes::pick(d < sp(-0.5f), d + sp(1.0f), d);
    const V e = sp(6.2f) * d;
    const V crest = lanes::exp_neg(-(e * e));
    const V swell = lanes::pow01(sp(0.5f) + sp(0.5f) * lanes::sin_turns(swell_p - sp(0.1f)), 1.35f);
    const V level = sp(0.3f) + sp(0.7f) * swell * (sp(0.8f) + sp(0.2f) * s2);
    const V low = sp(140.0f) + sp(95.0f) * crest;
    lanes::store(fc_at[0] + j, low);
    lanes::store(fc_at[1] + j, sp(1.03f) * low);
    lanes::store(fc_at[2] + j, sp(185.0f) + sp(1080.0f) * swell + sp(340.0f) * crest + sp(160.0f) * s2);
    lanes::store(fc_at[3] + j, sp(195.0f) + sp(1040.0f) * swell + sp(320.0f) * crest + sp(170.0f) * (sp(1.0f) - s2));
    // Stores the surf curve already scaled to its final level. The filter cutoffs use the unscaled
    // curve, which is why surf_of is evaluated again for the renewal frames.
    if (surf_on) lanes::store(surf + j, surf_of(swell_p, slow) * sp(0.12f) * sp(near));
    lanes::store(boom + j, crest * sp(0.38f) * slow * sp(boom_scale));
    lanes::store(wash + j, level * slow * sp(wash_scale));
  }
  // F3, F2, F1 and F0 step side by side in the lanes of one vector; the
  // coefficients are kept per renewal, not per frame.
  lanes::Coefficients4 c;
  const V k{1.0f / 0.56f, 1.0f / 0.56f, 1.0f / 1.08f, 1.0f / 1.08f};
  lanes::Coefficients cs0;
  lanes::Coefficients cs1;
  cs0.k = cs1.k = 1.0f / 1.35f;
  for (usize q = 0; q < renewals; q += lanes::width) {
    const u32* r = renew + q;
    // Collects the values of up to four renewal frames, which need not be neighbours, into one
    // vector. Cutoffs are read straight from the rows, while the surf cutoff is rebuilt from the
    // phases.
    const auto at = [&](const f32* row) { return V{row[r[0]], row[r[1]], row[r[2]], row[r[3]]}; };
    const V fc[4] = {at(fc_at[0]), at(fc_at[1]), at(fc_at[2]), at(fc_at[3])};
    c.set(q, fc, k, sr);
    // The surf filters are renewed while the surf is off too, so they never run on stale ones.
    const V fs = sp(1150.0f) + sp(1350.0f) * surf_of(at(swell_at), slow_of(at(slow_at)));
    cs0.set(q, fs, sr);
    cs1.set(q, sp(1.04f) * fs, sr);
  }
  lanes::Svf4 f{{L.sea[3].ic1, L.sea[2].ic1, L.sea[1].ic1, L.sea[0].ic1},
                {L.sea[3].ic2, L.sea[2].ic2, L.sea[1].ic2, L.sea[0].ic2}};
  lanes::Svf fs0(L.surf[0]);
  lanes::Svf fs1(L.surf[1]);
  // Coefficients left by the previous run serve the frames before the first renewal. When sea_hold
  // was 0, frame 0 replaces them before any filter steps.
  V a1{L.sea_a1[0], L.sea_a1[1], L.sea_a1[2], L.sea_a1[3]};
  V a2{L.sea_a2[0], L.sea_a2[1], L.sea_a2[2], L.sea_a2[3]};
  V a3{L.sea_a3[0], L.sea_a3[1], L.sea_a3[2], L.sea_a3[3]};
  f32 s0_a1 = L.sea_a1[4];
  f32 s0_a2 = L.sea_a2[4];
  f32 s0_a3 = L.sea_a3[4];
  f32 s1_a1 = L.sea_a1[5];
  f32 s1_a2 = L.sea_a2[5];
  f32 s1_a3 = L.sea_a3[5];
  usize next = 0;
  const f32 a_s = L.water_smoothing;
  const f32 gain_l = L.water_gain_left;
  const f32 gain_r = L.water_gain_right;
  f32 y_l = L.water_out.left;
  f32 y_r = L.water_out.right;
  // The noise sources run on copies in registers: the output stores could
  // reach their fields, so the fields would go through memory each frame.
  NoiseSource water_a = state.water_a;
  NoiseSource water_b = state.water_b;
  for (usize j = 0; j < count; ++j) {
    // The bound has to be tested first: a run without renewals leaves renew unfilled.
    if (next < renewals && renew[next] == j) {
      a1 = lanes::load<V>(c.a1 + next * lanes::width);
      a2 = lanes::load<V>(c.a2 + next * lanes::width);
      a3 = lanes::load<V>(c.a3 + next * lanes::width);
      s0_a1 = cs0.a1[next];
      s0_a2 = cs0.a2[next];
      s0_a3 = cs0.a3[next];
      s1_a1 = cs1.a1[next];
      s1_a2 = cs1.a2[next];
      s1_a3 = cs1.a3[next];
      ++next;
    }
    // Both noises are drawn whether or not the surf is on, so the random sequences do not depend
    // on the distance to the coast.
    const f32 a = water_a.shaped();
    const f32 b = water_b.shaped();
    V band;
    V low;
    f.step(V{a, b, a, b}, a1, a2, a3, band, low);
    f32 surf_l = 0.0f;
    f32 surf_r = 0.0f;
    if (surf_on) {
      const SvfOut sl = fs0.step(a, s0_a1, s0_a2, s0_a3, cs0.k);
      const SvfOut sr_ = fs1.step(b, s1_a1, s1_a2, s1_a3, cs1.k);
      surf_l = (0.72f * sl.band + 0.28f * sl.high) * surf[j];
      surf_r = (0.72f * sr_.band + 0.28f * sr_.high) * surf[j];
    }
    const f32 open = clampf(1.0f - 0.88f * smooth[j].cave, 0.12f, 1.0f);
    const f32 l = ((0.56f * band[2] + 0.68f * low[2]) * wash[j] + low[0] * boom[j] + surf_l) * open * gain_l;
    const f32 r = ((0.56f * band[3] + 0.68f * low[3]) * wash[j] + low[1] * boom[j] + surf_r) * open * gain_r;
    y_l = flush(y_l + (l - y_l) * a_s);
    y_r = flush(y_r + (r - y_r) * a_s);
    // Holds the sea's smoothed share alone. The caller adds it to the bus, which lets the caller
    // settle the order of summation.
    left[j] = y_l;
    right[j] = y_r;
  }
  // Lane i is filter 3 - i, so the states go back reversed. The held coefficients stay in lane
  // order with the surf pair in slots 4 and 5, just as they were loaded above.
  for (usize i = 0; i < 4; ++i) {
    L.sea[3 - i].ic1 = f.ic1[i];
    L.sea[3 - i].ic2 = f.ic2[i];
    L.sea_a1[i] = a1[i];
    L.sea_a2[i] = a2[i];
    L.sea_a3[i] = a3[i];
  }
  L.sea_a1[4] = s0_a1;
  L.sea_a2[4] = s0_a2;
  L.sea_a3[4] = s0_a3;
  L.sea_a1[5] = s1_a1;
  L.sea_a2[5] = s1_a2;
  L.sea_a3[5] = s1_a3;
  L.sea_hold = hold;
  state.water_a = water_a;
  state.water_b = water_b;
  fs0.save(L.surf[0]);
  fs1.save(L.surf[1]);
  L.water_out.left = y_l;
  L.water_out.right = y_r;
}

// The fast path over a run of frames where the drone sounds, `cave` holding
// each frame's smoothed cave amount: the vibrato and the partials' sines
// four frames at a time, the phases and the smoother frame by frame.
void drone_run(EngineState& state, const SmoothedScene* smooth, usize count, f32* left, f32* right) {
  using lanes::F32x4;
  using V = F32x4;
  constexpr usize cap = lanes::capacity;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  LayerState& L = state.layers;
  const f32 dt = state.dt;
  const usize padded = lanes::padded(count);
  alignas(16) f32 vib[cap];
  for (usize j = 0; j < count; ++j) {
    advance_phase(L.drone_vibrato, 0.13f, dt);
    vib[j] = L.drone_vibrato;
  }
  for (usize j = count; j < padded; ++j) vib[j] = 0.0f;
  for (usize j = 0; j < padded; j += lanes::width) {
    // The array changes meaning here, from vibrato phase to scaled vibrato amount. The next loop
    // depends on it.
    lanes::store(vib + j, sp(0.0022f) * lanes::sin_turns(lanes::load<V>(vib + j)));
  }
  alignas(16) f32 ph[5][cap];
  // Each partial's phase builds on the one before it at a frequency that varies by frame, so this
  // pass stays scalar between the two vector passes for the sines.
  for (usize j = 0; j < count; ++j) {
    const f32 v = vib[j];
    const f32 freq[5] = {220.0f * (1.0f - 2.0f * v), 329.63f * (1.0f - v), 440.6f, 659.25f * (1.0f + v),
                         987.77f * (1.0f + 2.0f * v)};
    for (usize i = 0; i < 5; ++i) {
      advance_phase(L.drone_partials[i], freq[i], dt);
      ph[i][j] = L.drone_partials[i];
    }
  }
  for (usize j = count; j < padded; ++j) {
    for (auto& p : ph) p[j] = 0.0f;
  }
  alignas(16) f32 drone[cap];
  constexpr f32 weight[5] = {0.3f, 0.24f, 0.2f, 0.15f, 0.11f};
  for (usize j = 0; j < padded; j += lanes::width) {
    V sum = sp(0.0f);
    for (usize i = 0; i < 5; ++i) sum = sum + sp(weight[i]) * lanes::sin_turns(lanes::load<V>(ph[i] + j));
    lanes::store(drone + j, sum * sp(0.11f));
  }
  const f32 a = L.cave_smoothing;
  f32 y_l = L.drone_out.left;
  f32 y_r = L.drone_out.right;
  for (usize j = 0; j < count; ++j) {
    // The cave amount is applied per frame, so an entry into or exit from a cave fades smoothly
    // inside a run.
    const f32 d = drone[j] * smooth[j].cave;
    y_l = flush(y_l + (d * L.cave_gain_left - y_l) * a);
    y_r = flush(y_r + (d * L.cave_gain_right - y_r) * a);
    left[j] = y_l;
    right[j] = y_r;
  }
  L.drone_out.left = y_l;
  L.drone_out.right = y_r;
}

// The fast path over a run: the LFO and the tone's frequency four frames
// at a time, the phases and the noise band frame by frame.
void sandworm_run(EngineState& state, const f32* noise, usize count, f32* left, f32* right) {
  using lanes::F32x4;
  using V = F32x4;
  constexpr usize cap = lanes::capacity;
  const auto sp = [](f32 v) { return lanes::splat<V>(v); };
  LayerState& L = state.layers;
  const f32 dt = state.dt;
  const f32 q = L.worm_proximity;
  const usize padded = lanes::padded(count);
  const f32 lfo_hz = 1.65f + 2.45f * q;
  alignas(16) f32 lfo[cap];
  alignas(16) f32 f0[cap];
  for (usize j = 0; j < count; ++j) {
    advance_phase(L.worm_lfo, lfo_hz, dt);
    lfo[j] = L.worm_lfo;
  }
  for (usize j = count; j < padded; ++j) lfo[j] = 0.0f;
  const f32 size = state.snap.sandworm_pos[3];
  // The part of the pitch that is fixed over the run. With full size, proximity 0.5 and the
  // oscillator at 0.5, the sum is 0.22 + 0.34 + 0.05 = 0.61, giving 28 + 28.67, or about 56.7 Hz.
  const f32 size_term = 0.22f * std::min(1.0f, std::max(0.0f, size / 15.2f)) + 0.68f * q;
  lanes::Coefficients c;
  c.k = 1.0f / 1.9f;
  for (usize j = 0; j < padded; j += lanes::width) {
    const V l = sp(0.5f) + sp(0.5f) * lanes::sin_turns(lanes::load<V>(lfo + j));
    // Overwrites the phase with the oscillator's value between 0 and 1. The last loop reads it
    // again as the loudness of the noise band.
    lanes::store(lfo + j, l);
    const V f = sp(28.0f) + sp(47.0f) * lanes::unit(sp(size_term) + sp(0.1f) * l);
    lanes::store(f0 + j, lanes::min_of(sp(75.0f), lanes::max_of(sp(28.0f), f)));
    c.set(j, sp(520.0f) + sp(880.0f) * (sp(0.45f) * l + sp(0.55f) * sp(q)), state.sr);
  }
  alignas(16) f32 tone[cap];
  alignas(16) f32 edge[cap];
  for (usize j = 0; j < count; ++j) {
    advance_phase(L.worm_tone, f0[j], dt);
    // The triangle runs at 1.48 times the tone but no higher than 75 Hz, a limit it meets once the
    // tone passes about 50.7 Hz. After that the interval between them narrows.
    advance_phase(L.worm_edge, std::min(75.0f, 1.48f * f0[j]), dt);
    tone[j] = L.worm_tone;
    edge[j] = L.worm_edge;
  }
  for (usize j = count; j < padded; ++j) tone[j] = edge[j] = 0.0f;
  for (usize j = 0; j < padded; j += lanes::width) {
    const V t = sp(0.76f) * lanes::sin_turns(lanes::load<V>(tone + j)) + sp(0.24f) * lanes::tri01(lanes::load<V>(edge + j));
    lanes::store(tone + j, t * (sp(0.22f) + sp(0.1f) * sp(q)));
  }
  lanes::Svf band(L.worm_band);
  const f32 a = L.worm_smoothing;
  f32 y_l = L.worm_out.left;
  f32 y_r = L.worm_out.right;
  for (usize j = 0; j < count; ++j) {
    // The noise arrives from the caller instead of being drawn here, because the skiffs share its
    // source and layer_block must draw for all of them in frame order.
    const f32 b = lanes::step(band, noise[j], c, j).band;
    const f32 x = (tone[j] + (0.07f + 0.06f * lfo[j]) * b) * L.worm_level;
    y_l = flush(y_l + (x * L.worm_gain_left - y_l) * a);
    y_r = flush(y_r + (x * L.worm_gain_right - y_r) * a);
    left[j] = y_l;
    right[j] = y_r;
  }
  band.save(L.worm_band);
  L.worm_out.left = y_l;
  L.worm_out.right = y_r;
}

namespace {

template <class C>
void sandworm_layer(EngineState& state, StereoBus& bus) {
  // For the fast curves a single frame is a run of length 1, so frame and block rendering share
  // one implementation. The code below serves the reference curves and takes one noise value per
  // frame too.
  if constexpr (!C::reference) {
    const f32 n = state.skiff_left.white();
    f32 l;
    f32 r;
    sandworm_run(state, &n, 1, &l, &r);
    bus.left += l;
    bus.right += r;
    return;
  }
  LayerState& L = state.layers;
  const f32 dt = state.dt;
  const f32 q = L.worm_proximity;
  const bool anchor = L.worm_clock.tick<C>(state.frame_index);
  const f32 lfo_hz = 1.65f + 2.45f * q;
  advance_phase(L.worm_lfo, lfo_hz, dt);
  const f32 lfo = 0.5f + 0.5f * phasor_sine<C>(L.worm_lfo_sine, L.worm_lfo, lfo_hz, dt, anchor);
  const f32 size = state.snap.sandworm_pos[3];
  const f32 f0 = clampf(28.0f + 47.0f * unit01(0.22f * std::min(1.0f, std::max(0.0f, size / 15.2f)) + 0.68f * q + 0.1f * lfo),
                        28.0f, 75.0f);
  advance_phase(L.worm_tone, f0, dt);
  advance_phase(L.worm_edge, std::min(75.0f, 1.48f * f0), dt);
  const f32 w = state.skiff_left.white();
  const f32 band = svf_step<C>(L.worm_band, w, 520.0f + 880.0f * (0.45f * lfo + 0.55f * q), 1.9f, state.sr).band;
  const f32 x = ((0.76f * phasor_sine<C>(L.worm_tone_sine, L.worm_tone, f0, dt, anchor) + 0.24f * tri(L.worm_edge)) * (0.22f + 0.1f * q) + (0.07f + 0.06f * lfo) * band) *
                L.worm_level;
  smooth_into(L.worm_out, x * L.worm_gain_left, x * L.worm_gain_right, L.worm_smoothing, bus);
}

// `m`, the wobble phase and the engine envelope as the frame left them.
template <class C>
void underwater_muffle(EngineState& state, StereoBus& bus, f32 m, f32 wobble_phase, f32 env) {
  // In a block this runs after layer_front has passed over all frames, so the live wobble phase
  // and envelope already belong to the last one. That is why they come in as arguments.
  LayerState& L = state.layers;
  const f32 sr = state.sr;
  // Depth counts up to 3.2 and then levels off: at 1.6 the hum sits at 48.5 Hz, halfway between 46
  // and 51.
  const f32 d = std::min(1.0f, state.snap.water_depth / 3.2f);
  advance_phase(L.hum_a, 46.0f + 5.0f * d, state.dt);
  advance_phase(L.hum_b, 71.5f + 1.875f * C::sine(wobble_phase), state.dt);
  const f32 hum = (0.68f * C::sine(L.hum_a) + 0.32f * tri(L.hum_b)) * (0.085f + 0.045f * d);
  const f32 engine_hum =
      env > 0.0001f ? env * 0.075f * C::sin(two_pi_f * 1.32f * L.hum_b) * (0.55f + 0.45f * C::sine(wobble_phase)) : 0.0f;
  f32* ch[2] = {&bus.left, &bus.right};
  for (usize c = 0; c < 2; ++c) {
    // The hum enters ahead of the low-passes and is scaled by m with the rest of the wet signal,
    // so it fades in together with the muffle. The two filters in series make the cut steeper than
    // one would.
    const f32 x = 0.92f * *ch[c] + hum + engine_hum;
    const f32 l1 = svf_step_k<C>(L.under_first[c], x, std::min(124.0f, 0.43f * sr), k_butterworth, sr).low;
    const f32 l2 = svf_step_k<C>(L.under_second[c], l1, std::min(118.0f, 0.43f * sr), k_butterworth, sr).low;
    *ch[c] = *ch[c] * (1.0f - m) + l2 * m;
  }
}


// [SECTION] Layer step

// Ramps, wobble and the layers before the skiff sources; false when the
// layers are silent this frame.
template <class C>
bool layer_front(EngineState& state, StereoBus& bus) {
  const f32 dt = state.dt;
  SmoothedScene& v = state.smooth;
  const SmoothedScene& t = state.smooth_target;
  // The divisor is the time in seconds for a full swing from 0 to 1: 12 ms to mute, 45 ms to go
  // under water, 0.15 s or more for places. This runs before the silence test, so the ramps keep
  // moving while nothing is heard.
  ramp_toward(v.in_world, t.in_world, dt / 0.15f);
  ramp_toward(v.unmute, t.unmute, dt / 0.012f);
  ramp_toward(v.hall, t.hall, dt / 0.18f);
  ramp_toward(v.hut, t.hut, dt / 0.18f);
  ramp_toward(v.cave, t.cave, dt / 0.18f);
  ramp_toward(v.muffle, t.muffle, dt / 0.045f);

  LayerState& L = state.layers;
  advance_phase(L.wobble_phase, 1.68f, dt);
  // Above water the wobble is exactly 1; its sine is only needed below.
  L.wobble = v.muffle == 0.0f ? 1.0f : 1.0f + 0.046f * v.muffle * C::sine(L.wobble_phase);

  // Leaves before any layer draws noise or moves its own phases. Both callers likewise skip the
  // rest of the frame, so those layers resume from where they stopped.
  if (state.snap.ambient_volume <= 0.00001f || v.in_world <= 0.00001f || v.unmute <= 0.00001f) return false;

  // The fast path adds the wind after the frame's other early layers (`wind_run`).
  if constexpr (C::reference) wind_layer<C>(state, bus);
  if (L.water_audible && (v.cave < 0.95f || L.place == PlaceClass::oasis_pool)) {
    // The fast path adds the sea after the own engine's control step (`sea_run`).
    if constexpr (C::reference) {
      if (L.place == PlaceClass::north_sea) sea_layer<C>(state, bus);
    }
    // The pool plays at any cave amount, unlike the sea, which stops at 0.95. The fast path
    // renders it here as well, frame by frame, as it has no run of its own.
    if (L.place == PlaceClass::oasis_pool) pool_layer<C>(state, bus);
  }
  // The fast path adds the drone after the own engine's tone (`drone_run`).
  if constexpr (C::reference) {
    if (v.cave > 0.0001f && L.cave_audible) drone_layer<C>(state, bus);
  }
  if constexpr (C::reference) {
    own_skiff_frame<C>(state, bus);
  } else {
    // The rest of the own engine renders over the run (`own_skiff_run`).
    own_skiff_control(state, state.render.own_at);
  }
  return true;
}

// Calls `render(first, count)` for each run of frames where `sounds` holds.
template <class Sounds, class Render>
void for_each_run(usize frames, const Sounds& sounds, const Render& render) {
  // Frames 0, 1 and 3 sounding out of four give render(0, 2) and render(3, 1). Runs come in
  // ascending order, are never empty and are as long as possible, so a run starting after frame 0
  // has a silent frame just before it.
  for (usize f = 0; f < frames;) {
    if (!sounds(f)) {
      ++f;
      continue;
    }
    usize to = f + 1;
    while (to < frames && sounds(to)) ++to;
    render(f, to - f);
    f = to;
  }
}

}  // namespace

// Renders one frame and uses frame_index as it stands, whereas layer_block advances the index
// itself. The fast branch calls the block's run functions with a length of 1, in the block's
// order.
template <class C>
StereoBus layer_step_with(EngineState& state) {
  StereoBus bus;
  if constexpr (!C::reference) {
    // Points the engine's per-frame record at slot 0 and clears its flag, so an old flag from a
    // block cannot make the tone and noise runs fire.
    state.render.own_at = 0;
    state.render.own_sounded[0] = 0;
  }
  if (!layer_front<C>(state, bus)) {
    // A silent frame breaks the sea's hold, so the sea starts on fresh coefficients when the
    // layers come back.
    if constexpr (!C::reference) state.layers.sea_hold = 0;
    return bus;
  }
  LayerState& L = state.layers;
  if constexpr (!C::reference) {
    wind_run(state, &state.smooth, 1, &bus.left, &bus.right);
    own_skiff_run(state, 0, 1, state.frame_index, &bus.left, &bus.right);
    if (sea_sounds(L, state.smooth)) {
      f32 l;
      f32 r;
      sea_run(state, &state.smooth, 1, &l, &r);
      bus.left += l;
      bus.right += r;
    } else {
      // A sea that sounds again renews its coefficients on its first frame.
      L.sea_hold = 0;
    }
    if (state.render.own_sounded[0] != 0) {
      f32 l;
      f32 r;
      own_tone_run(state, 0, 1, &l, &r);
      bus.left += l;
      bus.right += r;
      own_noise_run(state, 0, 1, &l, &r);
      bus.left += l;
      bus.right += r;
    }
    if (state.smooth.cave > 0.0001f && L.cave_audible) {
      f32 l;
      f32 r;
      drone_run(state, &state.smooth, 1, &l, &r);
      bus.left += l;
      bus.right += r;
    }
  }
  // Sources first, then the sandworm, then the muffle. The muffle has to be last because it
  // filters the whole sum.
  skiff_source_frames<C>(state, bus);
  if (L.worm_audible) sandworm_layer<C>(state, bus);
  const f32 m = state.smooth.muffle;
  if (m > 0.0001f) underwater_muffle<C>(state, bus, m, L.wobble_phase, state.own_skiff.envelope);
  return bus;
}

// The same steps over a block. The own engine's tone and the skiff sources
// render over each run of frames where they sound; the sources' whoosh noise
// is drawn here in frame order, between the own skiff's draws and the
// sandworm's, as the steps above draw it, and every bus receives its shares
// in the same order.
void layer_block(EngineState& state, usize frames) {
  using C = FastCurves;
  RenderBlock& b = state.render;
  LayerState& L = state.layers;
  // The loop raises frame_index before working on a frame, so this is the index of slot 0; the
  // skiff source runs receive first + f to match.
  const u64 first = state.frame_index + 1;
  for (usize f = 0; f < frames; ++f) {
    // The first pass does the work that depends on frame order: ramps, pool, engine control and
    // noise draws. Its results are recorded per frame because the runs afterwards see only the
    // final state.
    ++state.frame_index;
    b.own_at = f;
    b.own_sounded[f] = 0;
    StereoBus bus;
    const bool ran = layer_front<C>(state, bus);
    b.smooth[f] = state.smooth;
    b.layers_ran[f] = ran ? 1 : 0;
    b.layer_left[f] = bus.left;
    b.layer_right[f] = bus.right;
    // The records below are skipped for a silent frame and may hold older values. Later loops
    // check layers_ran before using them.
    if (!ran) continue;
    for (usize i = 0; i < state.sources.size(); ++i) {
      const SkiffSource& src = state.sources[i];
      if (src.audible && src.whoosh_amount > 0.0001f) b.source_noise[i][f] = state.skiff_left.white();
    }
    if (L.worm_audible) b.worm_noise[f] = state.skiff_left.white();
    b.wobble_phase[f] = L.wobble_phase;
    b.skiff_envelope[f] = state.own_skiff.envelope;
  }
  const u8* ran = b.layers_ran.data();
  const auto layers_ran = [&](usize f) { return ran[f] != 0; };
  // The wind joins the pool's share before the own engine's thump does
  // (the bus started at 0, and a sum of two does not depend on their order).
  for_each_run(frames, layers_ran, [&](usize f, usize n) {
    wind_run(state, b.smooth.data() + f, n, b.layer_left.data() + f, b.layer_right.data() + f);
  });
  own_skiff_run(state, 0, frames, first, b.layer_left.data(), b.layer_right.data());
  // Each run's output joins the layers' sums frame by frame.
  const auto mix_run = [&](usize f, usize n) {
    // Indices are absolute within the block. Each renderer therefore gets its output pointer
    // shifted by f, and the run buffers can be reused as soon as this has added them.
    for (usize j = f; j < f + n; ++j) {
      b.layer_left[j] += b.run_left[j];
      b.layer_right[j] += b.run_right[j];
    }
  };
  // A frame without the sea clears the countdown (as in the steps above): a
  // run that starts after such a frame renews on its first frame.
  const auto sea_at = [&](usize f) { return ran[f] != 0 && sea_sounds(L, b.smooth[f]); };
  if (L.water_audible && L.place == PlaceClass::north_sea) {
    for_each_run(frames, sea_at, [&](usize f, usize n) {
      // A run that starts later than frame 0 follows a frame without the sea, so its hold is void.
      // One that starts at 0 may continue the sea of the previous block and keeps the countdown.
      if (f > 0) L.sea_hold = 0;
      sea_run(state, b.smooth.data() + f, n, b.run_left.data() + f, b.run_right.data() + f);
      mix_run(f, n);
    });
  }
  // Carries a break at the end of this block over to the next one. The test on frames also keeps
  // frames - 1 from wrapping around for an empty block.
  if (frames > 0 && !sea_at(frames - 1)) L.sea_hold = 0;
  const auto own_sounded = [&](usize f) { return ran[f] != 0 && b.own_sounded[f] != 0; };
  // Tone and noise are mixed one after the other, not summed first: floating-point addition
  // depends on grouping, and the single-frame path adds them in this order.
  for_each_run(frames, own_sounded, [&](usize f, usize n) {
    own_tone_run(state, f, n, b.run_left.data() + f, b.run_right.data() + f);
    mix_run(f, n);
    own_noise_run(state, f, n, b.run_left.data() + f, b.run_right.data() + f);
    mix_run(f, n);
  });
  if (L.cave_audible) {
    const auto sounds = [&](usize f) { return ran[f] != 0 && b.smooth[f].cave > 0.0001f; };
    for_each_run(frames, sounds, [&](usize f, usize n) {
      drone_run(state, b.smooth.data() + f, n, b.run_left.data() + f, b.run_right.data() + f);
      mix_run(f, n);
    });
  }
  // The source loop is outside and the runs inside, yet each frame still receives the sources in
  // index order, as it does when rendered singly.
  for (usize i = 0; i < state.sources.size(); ++i) {
    SkiffSource& src = state.sources[i];
    if (!src.audible) continue;
    for_each_run(frames, layers_ran, [&](usize f, usize n) {
      skiff_source_run(state, src, b.source_noise[i].data() + f, n, first + f, b.run_left.data() + f,
                       b.run_right.data() + f);
      mix_run(f, n);
    });
  }
  if (L.worm_audible) {
    for_each_run(frames, layers_ran, [&](usize f, usize n) {
      sandworm_run(state, b.worm_noise.data() + f, n, b.worm_left.data() + f, b.worm_right.data() + f);
    });
  }
  // The last pass goes in frame order because the muffle's hum phases and filters carry over from
  // one frame to the next. The sandworm joins first so that it is muffled too.
  for (usize f = 0; f < frames; ++f) {
    if (ran[f] == 0) continue;
    if (L.worm_audible) {
      b.layer_left[f] += b.worm_left[f];
      b.layer_right[f] += b.worm_right[f];
    }
    // Reads the amount recorded for this frame; state.smooth already holds the block's last frame.
    const f32 m = b.smooth[f].muffle;
    if (m > 0.0001f) {
      StereoBus bus{b.layer_left[f], b.layer_right[f]};
      underwater_muffle<C>(state, bus, m, b.wobble_phase[f], b.skiff_envelope[f]);
      b.layer_left[f] = bus.left;
      b.layer_right[f] = bus.right;
    }
  }
}

// The template's body lives in this source file, so other files can link only against the versions
// instantiated here. A further curve type would need its own line.
template StereoBus layer_step_with<FastCurves>(EngineState&);
template StereoBus layer_step_with<ReferenceCurves>(EngineState&);

// The curve set is a compile-time parameter of the layers, so the runtime setting is tested once
// per frame here and not inside them.
StereoBus layer_step(EngineState& state) {
  return state.curves == SynthesisCurves::reference ? layer_step_with<ReferenceCurves>(state)
                                                    : layer_step_with<FastCurves>(state);
}

}  // namespace talvo
