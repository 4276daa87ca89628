/*
 * Collects one frame's audio inputs from the world into a plain value. Other skiffs come from two
 * records, the skiff slots and the remote operators; they are merged so that a pilot found in a
 * slot is not heard twice, then sorted so the nearest survive the cut. The listener sits at the
 * avatar's eye, while body motion comes from the piloted skiff, the ridden slot or the walking
 * avatar. Values that no branch writes keep their defaults.
 */
#include "client/world/frame_sound.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/float.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_angles.hpp"
#include "client/world/world_heights.hpp"
#include "proto/water.hpp"

namespace talvo {

namespace {

// pilot_id borrows its text from the world's records, so a source must not outlive them.
struct SkiffSoundSource {
  std::string_view pilot_id;
  f32 distance_sq = 0.0f;
  std::array<f32, 6> values{};
  bool tandem = false;
};

// Stays squared, since it serves only to order the sources.
f32 distance_sq(const WorldPoint& eye, f32 x, f32 y, f32 z) {
  const f32 dx = x - eye.x;
  const f32 dy = y - eye.y;
  const f32 dz = z - eye.z;
  return dx * dx + dy * dy + dz * dz;
}

// A missing id on either side gives false, so two absent ids do not match.
bool is_local_id(const VectorWorld& w, const std::optional<std::string>& id) {
  return id && w.local_operator_id && *id == *w.local_operator_id;
}

std::vector<SkiffSoundSource> gather_sources(const VectorWorld& w, const WorldPoint& eye) {
  const bool aboard = w.piloting || w.riding_aft;
  const u8 seated = w.seat_skiff.value_or(0);
  std::vector<SkiffSoundSource> out;
  for (const SkiffSlot& s : w.skiffs) {
    // Skips empty pilot seats and the local operator's own, recognised by id or by
    // pilot_seat_mine.
    if (!pilot_seat_held(s) || is_local_id(w, s.pilot_id) || pilot_seat_mine(w, s)) continue;
    // The skiff the operator sits in is no outside source; body_motion and skiff_audio_factors
    // describe it instead.
    if (aboard && s.skiff_id == seated) continue;
    out.push_back({s.pilot_id ? std::string_view(*s.pilot_id) : std::string_view{},
                   distance_sq(eye, s.x, s.hover_height, s.z),
                   {s.x, s.hover_height, s.z, s.vx, s.vertical_velocity, s.vz},
                   s.skiff_id == TANDEM_SLOT});
  }
  // Marks where the slot entries end, so operators below are compared with those and not with each
  // other.
  const std::size_t from_slots = out.size();
  for (const RemoteOperator& op : w.remote_operators) {
    // Only seat 0 adds a source, so a passenger does not double the engine.
    if (!op.skiff_id || op.skiff_seat != 0) continue;
    if (aboard && *op.skiff_id == seated) continue;
    const bool known = std::any_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(from_slots),
                                   [&](const SkiffSoundSource& c) { return c.pilot_id == op.operator_id; });
    if (known) continue;
    out.push_back({op.operator_id, distance_sq(eye, op.x, op.y, op.z), {op.x, op.y, op.z, op.vx, 0.0f, op.vz},
                   *op.skiff_id == TANDEM_SLOT});
  }
  // Equal distances keep their gathering order, slots before operators. A plain < would not be a
  // valid sort order if a distance were NaN.
  std::ranges::stable_sort(out, [](const SkiffSoundSource& a, const SkiffSoundSource& b) {
    return total_order_less(a.distance_sq, b.distance_sq);
  });
  return out;
}

f32 depth_over(f32 x, f32 eye_y, f32 z, f64 t) {
  const WaterSample water = water_surface(x, z, t);
  if (water.present && water.surface > eye_y && water.depth > 0.05f) return water.surface - eye_y;
  return 0.0f;
}

}  // namespace

FrameSoundValues frame_sound_values(const VectorWorld& w, bool in_hall) {
  FrameSoundValues v;
  const WorldPoint eye = avatar_eye_position(w);

  const std::vector<SkiffSoundSource> sources = gather_sources(w, eye);
  v.source_count = std::min(sources.size(), FRAME_SOUND_SOURCES);
  for (std::size_t i = 0; i < v.source_count; ++i) {
    v.sources[i] = sources[i].values;
    v.source_tandem[i] = sources[i].tandem;
  }

  const f32 psi = wrap_heading(w.avatar_yaw + w.camera_yaw_offset);
  v.listener_position = {eye.x, eye.y, eye.z};
  // Heading 0 looks along +z, which puts the right ear along +x.
  v.listener_right = {std::cos(psi), 0.0f, -std::sin(psi)};

  if (w.piloting) {
    const PilotedSkiff& p = w.piloted_skiff;
    const f32 sy = std::sin(p.yaw);
    const f32 cy = std::cos(p.yaw);
    // Turns forward and side speed into world axes: forward is (sin, cos) and side is (cos, -sin).
    // At a yaw of 90 degrees, a forward speed of 10 becomes x 10, z 0.
    v.body_motion = {p.forward_speed * sy + p.side_speed * cy, p.vertical_velocity,
                     p.forward_speed * cy - p.side_speed * sy,
                     std::max(p.height - skiff_ground_level(p.x, p.z), 0.0f)};
    const f32 wade = wading_factors(p.x, p.height, p.z).primary;
    // Drag is 0 at a wading factor of 1 and full at 0.2 or less; 0.6 gives 0.5.
    v.skiff_audio_factors = {clamp01(w.move_throttle), clamp01((1.0f - wade) / 0.8f)};
  } else if (w.riding_aft) {
    // The remainder keeps the index inside the array whatever the seat holds.
    const SkiffSlot& s = w.skiffs[w.seat_skiff.value_or(TANDEM_SLOT) % SKIFF_COUNT];
    f32 vx = s.vx;
    f32 vz = s.vz;
    // Below about 0.01 of plane speed the slot's scalar speed along its yaw is used instead. The
    // negated test sends NaN velocities there too.
    if (!(vx * vx + vz * vz > 0.0001f)) {
      vx = s.speed * std::sin(s.yaw);
      vz = s.speed * std::cos(s.yaw);
    }
    v.body_motion = {vx, s.vertical_velocity, vz, std::max(s.hover_height - skiff_ground_level(s.x, s.z), 0.0f)};
    const f32 wade = wading_factors(s.x, s.hover_height, s.z).primary;
    const f32 speed = std::max(std::hypot(s.vx, s.vz), s.speed);
    // Wading lowers the speed that counts as full load: 9.75 is a load of 0.5 at factor 1 and of 1
    // at factor 0.5. The floor of 0.2 keeps the divisor above zero.
    v.skiff_audio_factors = {clamp01(speed / (19.5f * std::max(wade, 0.2f))), clamp01((1.0f - wade) / 0.8f)};
  } else {
    v.body_motion = {w.avatar_vx, w.jump_velocity, w.avatar_vz, 0.0f};
    v.skiff_audio_factors = {0.0f, 0.0f};
  }

  if (!in_hall) {
    // Read once, so both depth samples see the water at the same moment.
    const f64 t = world_time_now();
    const bool sat = w.sit_blend >= 0.5f || w.sitting;
    const bool seated = w.piloting || w.riding_aft;
    const f32 feet = avatar_height(w);
    const f32 body_eye = eye_height(w.avatar_x, feet, w.avatar_z, sat, !seated);
    v.listener_depth = std::max(depth_over(eye.x, eye.y, eye.z, t), depth_over(w.avatar_x, body_eye, w.avatar_z, t));
  }

  if (const std::optional<SandwormThreat> worm = sandworm_threat(w)) {
    v.sandworm_rumble = {worm->x, worm->y, worm->z, worm->radius};
    v.sandworm_present = true;
    v.sandworm_phase = worm->active ? 1 : 0;
  }

  v.in_hall = in_hall;
  v.aboard = w.piloting || w.riding_aft;
  // An empty seat compares unequal to the slot, so it never counts as tandem.
  v.aboard_tandem = v.aboard && w.seat_skiff == TANDEM_SLOT;
  return v;
}

}  // namespace talvo
