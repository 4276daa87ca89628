/*
 * Draws the operator figures of one pass and collects their click targets. draw_operators chooses
 * the remote operators or the three residents by relay_mode, then adds the local avatar last. Each
 * path fills a pose, a look and a gear record for draw_operator_body, and the rectangle that comes
 * back becomes a pick through operator_pick. Mobile clients take a separate path, where draw_drone
 * builds the figure, its label and its pick itself. Motion is worked out from the frame time and
 * the world's records, so nothing is kept here between frames.
 */
#include "ui/vector_world/figures/operators.hpp"

#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/rider_seat.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

// Strips at-signs from the target's side only; `alias` is compared as given. A target of "@@Nyx"
// therefore matches the alias "nyx". No target, or a target of another type, gives false.
bool names_operator(const VectorWorld& world, std::string_view alias) {
  if (!world.target) return false;
  const auto* op = std::get_if<target::Operator>(&*world.target);
  if (op == nullptr) return false;
  std::string_view name = op->alias;
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  return ascii_ieq(name, alias);
}

FigurePick operator_pick(std::string alias, const OperatorRect& r) {
  return {target::Operator{std::move(alias)}, r.left, r.top, r.right, r.bottom, r.depth};
}

namespace {

constexpr std::array<Rgba, 4> kOtherBody = {{{240, 155, 0}, {225, 28, 40}, {255, 72, 164}, {228, 184, 78}}};
constexpr std::array<Rgba, 4> kLocalBody = {{{16, 190, 108}, {255, 55, 55}, {0, 240, 255}, {72, 228, 172}}};

struct DroneColours {
  Rgba edge, edge_targeted, lower, ring, accent;
};
constexpr std::array<DroneColours, 4> kDrone = {{
    {{225, 28, 40}, {16, 190, 108}, {145, 28, 36}, {240, 155, 0}, {16, 190, 108}},
    {{225, 28, 40}, {225, 28, 40}, {145, 28, 36}, {225, 28, 40}, {225, 28, 40}},
    {{255, 42, 133}, {0, 240, 255}, {182, 52, 114}, {255, 72, 164}, {0, 240, 255}},
    {{208, 162, 64}, {46, 158, 91}, {158, 122, 54}, {228, 184, 78}, {46, 158, 91}},
}};

constexpr std::string_view kBaton = "starter_resonance_baton";
constexpr std::string_view kLash = "starter_energy_lash";
constexpr std::string_view kScimitar = "dune_fang_scimitar";

struct Resident {
  std::string_view name;
  f32 x, z, yaw, sit;
  std::string_view weapon;
};
// dune_scout's place is worked out each frame.
constexpr Resident kResidents[] = {
    {"oasis_warden", 6.4f, 8.6f, 3.75f, 0.0f, kBaton},
    {"night_owl", -8.9f, 4.9f, 1.95f, 1.0f, kScimitar},
    {"dune_scout", 0.0f, 0.0f, 0.0f, 0.0f, kScimitar},
};

// Turns an absolute seat height into the offset above terrain that OperatorPose expects: a seat at
// 3.2 over ground at 1.0 gives 2.2. Sit blend, stride and attack stay at zero, and `riding` makes
// the stance Ground even over water.
OperatorPose seated_pose(const RiderSeat& s) {
  OperatorPose p;
  p.x = s.x;
  p.z = s.z;
  p.height_offset = s.height - ground_height(s.x, s.z);
  p.yaw = s.yaw;
  p.riding = true;
  return p;
}

// `v` is the drone's index in the remote list and serves purely as a phase offset, 1.37 radians
// per index, so that neighbouring drones do not bob and spin in step.
void draw_drone(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                const RemoteOperator& op, f32 v, bool targeted, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const DroneColours& c = kDrone[palette_index(scene.palette)];
  const Rgba edge = targeted ? c.edge_targeted : c.edge;
  const f32 t = fr.t;
  const f32 ground = ground_height(op.x, op.z);
  // Hovers 12 above the terrain with a bob of 0.32 either way, so between 11.68 and 12.32.
  const f32 k = ground + 12.0f + 0.32f * std::sin(2.15f * t + 1.37f * v);
  const ModelFrame m({op.x, k, op.z}, op.yaw);
  auto seg = [&](Vec3f a, Vec3f b, Rgba col, f32 width, f32 fog = 0.012f) { fr.segment(a, b, col, fog, width); };

  const Vec3f q[4] = {m.at(0, 0, 0.58f), m.at(0.56f, 0, 0), m.at(0, 0, -0.58f), m.at(-0.56f, 0, 0)};
  const Vec3f top = m.at(0, 0.56f, 0), bottom = m.at(0, -0.52f, 0);
  for (int i = 0; i < 4; ++i) {
    seg(q[i], q[(i + 1) % 4], edge, 1.2f);
    seg(q[i], top, edge, 1.15f);
    seg(q[i], bottom, c.lower, 1.05f);
  }
  const f32 phase = 1.85f * t + 1.37f * v;
  const f32 tilt = 0.24f * std::cos(1.1f * t + 1.37f * v);
  auto orbit = [&](int i) {
    const f32 a = phase + 2.0f * kPi * static_cast<f32>(i) / 12.0f;
    return m.at(0.96f * std::cos(a), tilt * std::sin(a), 0.96f * std::sin(a));
  };
  // orbit(12) lies one full turn past orbit(0), so the last segment closes the ring without a
  // wrapped index.
  for (int i = 0; i < 12; ++i) seg(orbit(i), orbit(i + 1), c.ring, 1.05f);
  const Rgba pulsed = scale_colour(c.accent, pulse(0.72f, 0.28f, 1.0f, 4.5f * t + 1.37f * v));
  for (int i = 0; i < 8; ++i) {
    const f32 a = 2.0f * kPi * static_cast<f32>(i) / 8.0f, b = 2.0f * kPi * static_cast<f32>(i + 1) / 8.0f;
    seg(m.at(0.28f * std::cos(a), 0.28f * std::sin(a), 0.56f), m.at(0.28f * std::cos(b), 0.28f * std::sin(b), 0.56f),
        edge, 1.2f);
    seg(m.at(0.13f * std::cos(a), 0.13f * std::sin(a), 0.64f), m.at(0.13f * std::cos(b), 0.13f * std::sin(b), 0.64f),
        pulsed, 1.35f);
  }
  seg(m.at(0, -0.56f, 0), m.at(0, -1.55f, 0), c.lower, 1.0f, 0.02f);
  const f32 turn = 0.5f * phase;
  // The ground mark turns at half the ring's rate. Its four corners use the height sampled under
  // the drone's centre, so on a slope the mark stays level, 0.04 above that one sample.
  auto mark = [&](int i) {
    const f32 a = turn + static_cast<f32>(i) * kPi / 2.0f;
    return Vec3f{op.x + 0.45f * std::cos(a), ground + 0.04f, op.z + 0.45f * std::sin(a)};
  };
  for (int i = 0; i < 4; ++i) seg(mark(i), mark(i + 1), c.lower, 1.0f, 0.028f);

  const ProjectedPoint n = project_point(scene.screen, scene.camera, m.at(0, 0.95f, 0));
  // Written as a negated range so that a NaN depth leaves here as well. Leaving early also skips
  // the pick, so a drone whose label anchor is at depth 95 or beyond cannot be clicked.
  if (!(n.view.z > 0.45f && n.view.z < 95.0f)) return;
  if (inside(scene.screen, n.screen)) {
    std::string label = clean_alias(op.alias);
    if (op.is_afk) label += " AFK";
    label += " \u00b7 RECON";
    const Rgba colour = scale_colour(targeted ? c.accent : c.ring, nan_min(1.0f, 1.0f / (1.0f + 0.012f * n.view.z)));
    push_name_tag(scene.lines, label, targeted, n.screen, 9.5f, colour, n.distance);
    push_speech_bubble(fr, layout, speech, op.alias, n);
  }
  const ProjectedPoint low = project_point(scene.screen, scene.camera, m.at(0, -0.65f, 0));
  if (auto pick = anchor_pick(scene.screen, n, low, AnchorPickRule{0.85f, 16.0f, 96.0f, 10.0f, 8.0f},
                              target::Operator{op.alias}))
    picks.push_back(std::move(*pick));
}

void draw_remote(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                 FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const VectorWorld& w = scene.world;
  const Rgba colour = palette_colour(kOtherBody, scene.palette);
  for (std::size_t v = 0; v < w.remote_operators.size(); ++v) {
    const RemoteOperator& op = w.remote_operators[v];
    const bool targeted = names_operator(w, op.alias);
    // Must come before the arena and hall tests: a mobile client is drawn as a drone wherever its
    // record places it.
    if (ascii_ieq(op.client_kind, kMobileClient)) {
      draw_drone(scene, layout, speech, op, static_cast<f32>(v), targeted, picks);
      continue;
    }
    // An operator in the arena is left out unless its link is dead, in which case it is still
    // drawn here.
    if (op.in_arena && !op.is_linkdead) continue;
    if (in_hall_rect(op.x, op.z)) continue;
    const OperatorLook look{colour, op.alias, op.is_linkdead, op.is_afk, targeted};
    // A seated operator shows no weapon, kick or cast glow, since only the chest and the heal
    // flash are copied; the seat supplies position and yaw.
    if (op.skiff_id) {
      const RiderSeat seat = remote_rider_seat(w, op);
      OperatorGear gear;
      gear.chest_key = op.equipped_chest_id;
      gear.heal_flash = op.heal_flash;
      if (auto r = draw_operator_body(fr, layout, seated_pose(seat), look, gear, speech))
        picks.push_back(operator_pick(op.alias, *r));
      continue;
    }
    const OperatorPose pose = remote_operator_pose(op);
    const OperatorGear gear = remote_operator_gear(op);
    if (auto r = draw_operator_body(fr, layout, pose, look, gear, speech)) picks.push_back(operator_pick(op.alias, *r));
  }
}

void draw_residents(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                    FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const f32 t = fr.t;
  const Rgba colour = palette_colour(kOtherBody, scene.palette);
  for (const Resident& r : kResidents) {
    OperatorPose pose;
    pose.x = r.x;
    pose.z = r.z;
    pose.yaw = r.yaw;
    pose.sit_blend = r.sit;
    // Walks to and fro on an arc of radius 10.9 round the origin. The angle a swings between -0.80
    // and 0.30, and one round trip takes 2 pi / 0.22, about 28.6 on the frame clock.
    if (r.name == "dune_scout") {
      const f32 f = 0.22f * t;
      const f32 a = 0.55f * std::sin(f) - 0.25f;
      pose.x = 10.9f * std::cos(a);
      pose.z = 10.9f * std::sin(a);
      // The sign of cos(f) tells which way a is moving, so the yaw follows the tangent of travel:
      // at a = 0 with a growing, atan2(0, 1) = 0 faces +z. At the ends of the arc the figure turns
      // about at once.
      pose.yaw = std::cos(f) >= 0.0f ? std::atan2(-std::sin(a), std::cos(a)) : std::atan2(std::sin(a), -std::cos(a));
      pose.stride = 0.22f * std::sin(3.8f * t);
    }
    bool targeted = false;
    if (scene.world.target)
      if (const auto* op = std::get_if<target::Operator>(&*scene.world.target)) targeted = ascii_ieq(op->alias, r.name);
    OperatorGear gear;
    gear.weapon_key = r.weapon;
    if (auto rect = draw_operator_body(fr, layout, pose, {colour, r.name, false, false, targeted}, gear, speech))
      picks.push_back(operator_pick(std::string(r.name), *rect));
  }
}

void draw_local(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                const LocalGearKeys& local, FigurePicks& picks) {
  const BodyFrame fr = body_frame(scene);
  const VectorWorld& w = scene.world;
  const f32 t = fr.t;
  const bool targeted = w.target && std::holds_alternative<target::SelfOperator>(*w.target);
  const OperatorLook look{palette_colour(kLocalBody, scene.palette), w.local_alias, false, w.local_afk, targeted};
  std::optional<RiderSeat> seat;
  // Piloting wins over riding aft. When neither yields a seat, the avatar is posed by
  // local_operator_pose.
  if (w.piloting) {
    const PilotedSkiff& p = w.piloted_skiff;
    const f32 offset = w.seat_skiff && *w.seat_skiff == TANDEM_SLOT ? 0.58f : -0.42f;
    seat = rider_seat(p.x, p.z, p.yaw, p.height, p.pitch, 0.0f, offset, 0.0f, t);
  } else if (w.riding_aft) {
    const SkiffSlot& s = w.skiffs[w.seat_skiff.value_or(TANDEM_SLOT) % SKIFF_COUNT];
    seat = rider_seat(s.x, s.z, s.yaw, s.hover_height, s.pitch, static_cast<f32>(s.skiff_id), -0.82f, 0.08f, t);
  }
  std::optional<OperatorRect> rect;
  if (seat) {
    OperatorGear gear;
    gear.chest_key = local.chest;
    gear.heal_flash = w.self_heal_flash;
    rect = draw_operator_body(fr, layout, seated_pose(*seat), look, gear, speech);
  } else {
    const OperatorPose pose = local_operator_pose(w);
    OperatorGear gear;
    gear.weapon_key = local.weapon;
    gear.chest_key = local.chest;
    gear.kick_timer = w.kick_flash;
    gear.cast_glow = cast_glow(w.cast_kind != NO_CAST, w.cast_complete_flash);
    gear.heal_flash = w.self_heal_flash;
    // Movement counts as at least 1.5, well over the 0.22 at which the stance turns to swimming,
    // so a slow start in deep water does not show as treading. Standing still gives 0.
    gear.speed = w.moving ? nan_max(std::hypot(w.avatar_vx, w.avatar_vz), 1.5f) : 0.0f;
    gear.ducking = w.ducking;
    rect = draw_operator_body(fr, layout, pose, look, gear, speech);
  }
  // The pick carries the reserved name instead of the local alias, which is how
  // filter_self_player_id recognises it afterwards.
  if (rect) picks.push_back(operator_pick(std::string(kSelfPlayerId), *rect));
}

}  // namespace

OperatorPose remote_operator_pose(const RemoteOperator& op) {
  OperatorPose pose;
  pose.x = op.x;
  pose.z = op.z;
  pose.sit_blend = op.sit_blend;
  pose.yaw = op.yaw;
  // The legs swing only above a speed of 0.2 and while practically standing; a sit blend of 0.1 or
  // more holds them still whatever the speed.
  pose.stride = op.speed > 0.2f && op.sit_blend < 0.1f ? 0.28f * std::sin(op.walk_phase) : 0.0f;
  pose.attack = op.attack_flash;
  return pose;
}

OperatorGear remote_operator_gear(const RemoteOperator& op) {
  OperatorGear gear;
  // The weapon follows the class, not an equipped item: "conduit" in any letter case holds the
  // baton, and another class, or none at all, holds the lash.
  gear.weapon_key = op.class_id && ascii_ieq(*op.class_id, "conduit") ? kBaton : kLash;
  gear.chest_key = op.equipped_chest_id;
  gear.kick_timer = op.kick_flash;
  gear.cast_glow = cast_glow(op.casting_ability.has_value(), op.cast_flash);
  gear.heal_flash = op.heal_flash;
  gear.speed = op.speed;
  gear.ducking = op.ducking;
  return gear;
}

void draw_operators(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech, bool outdoor,
                    const LocalGearKeys& local, FigurePicks& picks) {
  const VectorWorld& w = scene.world;
  picks.reserve(picks.size() + (w.relay_mode ? w.remote_operators.size() + 1 : 4));
  if (w.relay_mode)
    draw_remote(scene, layout, speech, picks);
  else
    draw_residents(scene, layout, speech, picks);
  if (outdoor && !w.in_arena && w.camera_distance >= 1.0f) draw_local(scene, layout, speech, local, picks);
}

std::optional<FigurePick> filter_self_player_id(std::optional<FigurePick> pick) {
  if (!pick) return pick;
  if (const auto* op = std::get_if<target::Operator>(&pick->target); op != nullptr && op->alias == kSelfPlayerId)
    return std::nullopt;
  return pick;
}

}  // namespace talvo
