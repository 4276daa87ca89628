/*
 * Draws the operators seen in the Hall: a seated roster for those in the arena, standing bodies
 * for the others inside, and the local operator's own body. arena_roster selects and sorts the
 * entries, roster_seat places each by its index and the roster's size, and the seated figure, its
 * tags and its pick rectangle are then built from that one place. draw_hall_operators passes over
 * the arena operators whom the roster takes, so no remote operator is shown by both. Picks are
 * appended to the caller's list.
 */
#include "ui/vector_world/hall_figures.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "client/commands/arena_portal.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/vector_world.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/figures/operator_body.hpp"
#include "ui/vector_world/figures/operators.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

// One entry per viewport palette, chosen by palette_colour; the four tables must keep the same
// palette order.
constexpr std::array<Rgba, 4> kRemoteColour = {{{240, 155, 0}, {225, 28, 40}, {255, 72, 164}, {228, 184, 78}}};
constexpr std::array<Rgba, 4> kLocalColour = {{{16, 190, 108}, {255, 55, 55}, {0, 240, 255}, {72, 228, 172}}};
constexpr std::array<Rgba, 4> kTargetHighlight = {{{16, 190, 108}, {225, 28, 40}, {0, 240, 255}, {46, 158, 91}}};
constexpr std::array<Rgba, 4> kBubbleFill = {{{76, 10, 15}, {76, 10, 15}, {110, 17, 57}, {92, 69, 24}}};
constexpr Rgba kFootprint{162, 20, 28, 255};
constexpr Rgba kArenaRed{225, 28, 40, 255};

constexpr f32 kRosterRingRadius = 1.15f;
// A fixed world point where the crown lines of all seated figures meet, so it does not bob or turn
// with them.
constexpr Vec3f kTetherTop{52.0f, 31.98f, 169.5f};
constexpr f32 kHallFigureFog = 0.014f;

// Strips only the leading at-signs: "@@fox" gives "fox". The result is a view into the argument
// and must not outlive its text.
std::string_view without_at_signs(std::string_view s) {
  while (!s.empty() && s.front() == '@') s.remove_prefix(1);
  return s;
}

bool targets_self(const VectorWorld& w) { return w.target && std::holds_alternative<target::SelfOperator>(*w.target); }

// Builds the figure from line segments. Offsets given to m.at are sideways, up and towards the
// front, measured from the seat, so changing the yaw turns the whole body except the target ring
// and the line to kTetherTop.
void draw_seated_figure(const BodyFrame& fr, const ModelFrame& m, Vec3f base, const ArenaRosterEntry& e,
                        ViewportPalette palette) {
  auto seg = [&](Vec3f a, Vec3f b, Rgba c, f32 width) { fr.segment(a, b, c, kHallFigureFog, width); };
  const Rgba body = e.colour;
  const Rgba dark = scale_colour(body, 0.62f);
  const std::array<Vec3f, 4> foot = {m.at(0, -0.03f, 0.40f), m.at(0.40f, -0.03f, 0), m.at(0, -0.03f, -0.40f),
                                     m.at(-0.40f, -0.03f, 0)};
  // The modulo closes the diamond: the last line runs from corner 3 back to corner 0.
  for (std::size_t i = 0; i < 4; ++i) seg(foot[i], foot[(i + 1) % 4], kFootprint, 1.0f);
  if (e.targeted) {
    const Rgba ring = palette_colour(kTargetHighlight, palette);
    // Corner k of an octagon that turns by 1.35 radians per unit of the clock. It is computed from
    // base and not through m, so the seat's yaw has no effect on it. Corner 8 lies a full turn
    // after corner 0, which closes the ring.
    auto at = [&](int k) {
      const f32 a = 1.35f * fr.t + static_cast<f32>(k) * 2.0f * kPi / 8.0f;
      return Vec3f{base.x + 0.56f * std::cos(a), base.y - 0.04f, base.z + 0.56f * std::sin(a)};
    };
    for (int k = 0; k < 8; ++k) seg(at(k), at(k + 1), ring, 1.15f);
  }
  // Cross-legged: each foot tucked under the other knee.
  const Vec3f lknee = m.at(-0.36f, 0.08f, 0.23f), rknee = m.at(0.36f, 0.08f, 0.23f);
  seg(m.at(-0.15f, 0.16f, -0.02f), lknee, body, 1.15f);
  seg(lknee, m.at(0.14f, 0.11f, 0.22f), body, 1.15f);
  seg(m.at(0.15f, 0.16f, -0.02f), rknee, body, 1.15f);
  seg(rknee, m.at(-0.14f, 0.10f, 0.19f), body, 1.15f);
  const Vec3f ls = m.at(-0.28f, 0.74f, 0), rs = m.at(0.28f, 0.74f, 0), front = m.at(0, 0.56f, 0.13f),
              back = m.at(0, 0.56f, -0.12f);
  // The hip at 0.16 and the neck at 0.82 are each joined to the same four points, giving a double
  // pyramid of eight lines.
  for (const Vec3f from : {m.at(0, 0.16f, 0), m.at(0, 0.82f, 0)})
    for (const Vec3f to : {ls, rs, front, back}) seg(from, to, body, 1.1f);
  seg(ls, front, dark, 1.0f);
  seg(front, rs, dark, 1.0f);
  seg(rs, back, dark, 1.0f);
  seg(back, ls, dark, 1.0f);
  // Hands resting on the knees.
  for (const f32 side : {-1.0f, 1.0f}) {
    const Vec3f elbow = m.at(side * 0.34f, 0.44f, 0.09f), hand = m.at(side * 0.35f, 0.11f, 0.22f);
    // Side -1 is the left: the sign mirrors the offsets above and must pick the matching shoulder
    // here and the matching knee below.
    seg(side < 0 ? ls : rs, elbow, body, 1.1f);
    seg(elbow, hand, body, 1.15f);
    seg(hand, side < 0 ? lknee : rknee, dark, 1.0f);
  }
  const Vec3f chin = m.at(0, 0.88f, 0), crown = m.at(0, 1.22f, 0);
  // The head repeats the torso's shape, with chin and crown joined to four points at height 1.05.
  for (const Vec3f from : {chin, crown})
    for (const Vec3f to : {m.at(0, 1.05f, 0.15f), m.at(0, 1.05f, -0.14f), m.at(-0.13f, 1.05f, 0), m.at(0.13f, 1.05f, 0)})
      seg(from, to, body, 1.1f);
  // A lighter line across the front of the head, which shows the way the figure faces.
  seg(m.at(-0.10f, 1.07f, 0.12f), m.at(0.10f, 1.07f, 0.12f), lighten_colour(body, 0.35f), 1.35f);
  fr.segment(crown, kTetherTop, kArenaRed, 0.008f, 1.0f);
}

// Shows the first speech entry whose speaker equals the alias, ignoring ASCII case and the alias's
// leading at-signs. If a speaker has several entries, the earliest in the span wins.
void push_roster_bubble(const BodyFrame& fr, Painter& layout, std::span<const SpeechEntry> speech,
                        std::string_view alias, PaintPoint at, f32 d) {
  const std::string_view name = without_at_signs(alias);
  const auto said = std::find_if(speech.begin(), speech.end(), [&](const SpeechEntry& s) { return ascii_ieq(s.speaker, name); });
  if (said == speech.end()) return;
  const f32 a = std::clamp(said->fade, 0.0f, 1.0f);
  // Phrased as a negation so that a NaN fade is turned away too.
  if (!(a > 0.02f)) return;
  // Laid out first because the box is sized from the text, with margins of 5 at the sides and 2
  // above and below. A 60 by 12 text gets a 70 by 16 box whose lower edge is 24 above the anchor.
  const LaidOutText text = fr.lines.lay_out(layout, FontFamily::Monospace, 10.0f, speech_line_text(said->text));
  const PaintPoint box{text.extent.x + 10.0f, text.extent.y + 4.0f};
  const PaintPoint box_min{at.x - 0.5f * box.x, at.y - 24.0f - box.y};
  const PaintPoint box_max{box_min.x + box.x, box_min.y + box.y};
  const Rgba text_colour = fr.palette == ViewportPalette::PureRed ? Rgba{198, 72, 78, 255} : Rgba{216, 200, 200, 255};
  // The distance passed is less than that of the two tags, which use d - 0.05 and d - 0.06; the
  // floor of 0.1 keeps it positive close to the camera.
  fr.lines.push_boxed_label(nan_max(d - 0.1f, 0.1f), text, box_min, box_max, {box_min.x + 5.0f, box_min.y + 2.0f},
                            scale_colour(palette_colour(kBubbleFill, fr.palette), a), scale_colour(text_colour, a),
                            static_cast<u8>(std::clamp(165.0f * a, 0.0f, 255.0f)));
}

// The tags over a roster figure and its pick; nothing beyond depth 55.
void roster_tags_and_pick(const FigureScene& scene, const BodyFrame& fr, Painter& layout,
                          std::span<const SpeechEntry> speech, const ArenaRosterEntry& e, Vec3f base,
                          FigurePicks& picks) {
  // The anchor is 1.58 above the seat, clear of the crown at 1.22.
  const ProjectedPoint n = project_point(scene.screen, scene.camera, {base.x, base.y + 1.58f, base.z});
  const f32 depth = n.view.z;
  // A NaN depth also returns here, and the divisions by depth below rely on it being above 0.45.
  if (!(depth > 0.45f && depth < 55.0f)) return;
  const ViewportScreen& s = scene.screen;
  const f32 d = n.distance;
  // Half the pick width, shrinking with depth and held to 14..90. With a focal length of 800,
  // depth 20 gives 20.8, while depth 50 gives 8.3, which is raised to 14.
  const f32 w = std::clamp(0.52f * s.focal / depth, 14.0f, 90.0f);
  // The foot measured at the anchor's depth keeps the box upright.
  const f32 sy_base = s.centre_y - s.focal * scene.camera.to_view({base.x, base.y - 0.05f, base.z}).y / depth;
  const f32 left = n.screen.x - w, right = n.screen.x + w;
  const f32 top = std::min(n.screen.y, sy_base) - 16.0f, bottom = std::max(n.screen.y, sy_base) + 8.0f;

  // The tags need the anchor itself on the viewport, but the pick only needs its rectangle to
  // overlap, so a figure at the edge can be picked without showing a tag.
  if (inside(s, n.screen)) {
    std::string name = clean_alias(e.alias);
    if (e.afk) name += " AFK";
    if (e.targeted) name = ">> " + name + " <<";
    const Rgba colour = e.targeted ? palette_colour(kTargetHighlight, scene.palette) : e.colour;
    scene.lines.push_text(nan_max(d - 0.05f, 0.1f), FontFamily::Monospace, 9.5f, name,
                          {n.screen.x, n.screen.y - 10.5f}, TextAlign::Centre, TextAlign::End,
                          scale_colour(colour, nan_min(1.0f, 1.0f / (1.0f + 0.015f * d))));
    scene.lines.push_text(nan_max(d - 0.06f, 0.1f), FontFamily::Monospace, 8.5f, "ARENA", n.screen, TextAlign::Centre,
                          TextAlign::End, scale_colour(kArenaRed, nan_min(1.0f, 1.0f / (1.0f + 0.014f * d))));
    push_roster_bubble(fr, layout, speech, e.alias, n.screen, d);
  }
  if (!overlaps_viewport(s, left, top, right, bottom)) return;
  // The local operator is picked under the reserved id, not the alias; others keep the alias as
  // stored, at-signs included.
  picks.push_back({target::Operator{e.is_local ? std::string(kSelfPlayerId) : e.alias}, left, top, right, bottom, depth});
}

}  // namespace

std::vector<ArenaRosterEntry> arena_roster(const VectorWorld& w, ViewportPalette palette) {
  std::vector<ArenaRosterEntry> out;
  if (!w.relay_mode && !w.in_arena) return out;
  if (w.relay_mode) {
    for (const RemoteOperator& op : w.remote_operators) {
      if (!op.in_arena || op.is_linkdead || ascii_ieq(op.client_kind, kMobileClient)) continue;
      out.push_back({ascii_lowered(op.operator_id) + ":" + ascii_lowered(op.alias), op.alias,
                     palette_colour(kRemoteColour, palette), false, op.is_afk, names_operator(w, op.alias)});
    }
  }
  // The local entry depends on the arena and the camera distance only, so it also appears outside
  // relay mode, then as the sole entry.
  if (w.in_arena && w.camera_distance >= 1.0f) {
    const std::string_view id = w.local_operator_id ? std::string_view(*w.local_operator_id) : kNoLocalIdKey;
    out.push_back({ascii_lowered(id) + ":" + ascii_lowered(w.local_alias), w.local_alias,
                   palette_colour(kLocalColour, palette), true, w.local_afk, targets_self(w)});
  }
  // Seats go by index, so sorting by key keeps everyone in place when the source list is
  // reordered; only equal keys fall back on that order. An arrival or departure still moves the
  // ring, as the spacing depends on the count.
  std::stable_sort(out.begin(), out.end(), [](const ArenaRosterEntry& a, const ArenaRosterEntry& b) { return a.key < b.key; });
  return out;
}

RosterSeat roster_seat(std::size_t i, std::size_t n, f32 t) {
  RosterSeat s{kPortalX, 0.0f, kPortalZ, kPi};
  const f32 fi = static_cast<f32>(i);
  if (n > 1) {
    // Entry 1 of 4 gets a = pi/2, so it sits 1.15 along x from the centre with yaw 3pi/2, half a
    // turn from its own direction and so facing inward. The fmod keeps yaw below a full turn.
    const f32 a = 2.0f * kPi * fi / static_cast<f32>(n);
    s.x = kPortalX + kRosterRingRadius * std::sin(a);
    s.z = kPortalZ + kRosterRingRadius * std::cos(a);
    s.yaw = std::fmod(a + kPi, 2.0f * kPi);
  }
  // Height swings between 22.77 and 22.93; the 0.85 phase step per seat keeps neighbours from
  // rising together.
  s.y = 22.85f + 0.08f * std::sin(0.85f * fi + 1.45f * t);
  return s;
}

void draw_arena_roster(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                       FigurePicks& picks) {
  const std::vector<ArenaRosterEntry> roster = arena_roster(scene.world, scene.palette);
  const BodyFrame fr = body_frame(scene);
  for (std::size_t i = 0; i < roster.size(); ++i) {
    const RosterSeat seat = roster_seat(i, roster.size(), fr.t);
    // Figure, tags and pick share this point, so they bob together.
    const Vec3f base{seat.x, seat.y, seat.z};
    draw_seated_figure(fr, ModelFrame(base, seat.yaw), base, roster[i], scene.palette);
    roster_tags_and_pick(scene, fr, layout, speech, roster[i], base, picks);
  }
}

void draw_hall_operators(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                         FigurePicks& picks) {
  const VectorWorld& w = scene.world;
  if (!w.relay_mode) return;
  const BodyFrame fr = body_frame(scene);
  const Rgba colour = palette_colour(kRemoteColour, scene.palette);
  for (const RemoteOperator& op : w.remote_operators) {
    if (ascii_ieq(op.client_kind, kMobileClient)) continue;
    // A link-dead operator is not in the roster, so one who is flagged as in the arena is still
    // drawn here, where they stand.
    if (op.in_arena && !op.is_linkdead) continue;
    if (!in_hall_rect(op.x, op.z)) continue;
    const OperatorPose pose = remote_operator_pose(op);
    const OperatorGear gear = remote_operator_gear(op);
    const OperatorLook look{colour, op.alias, op.is_linkdead, op.is_afk, names_operator(w, op.alias)};
    // No result from the body means no pick for it.
    if (auto r = draw_operator_body(fr, layout, pose, look, gear, speech)) picks.push_back(operator_pick(op.alias, *r));
  }
}

// Pose and gear come from the world's own local fields and the caller's keys, where the other
// operators' come from their RemoteOperator records.
void draw_local_hall_body(const FigureScene& scene, Painter& layout, std::span<const SpeechEntry> speech,
                          const LocalGearKeys& keys, FigurePicks& picks) {
  const VectorWorld& w = scene.world;
  const BodyFrame fr = body_frame(scene);
  const OperatorPose pose = local_operator_pose(w);
  OperatorGear gear;
  gear.weapon_key = keys.weapon;
  gear.chest_key = keys.chest;
  gear.kick_timer = w.kick_flash;
  gear.cast_glow = cast_glow(w.cast_kind != NO_CAST, w.cast_complete_flash);
  gear.heal_flash = w.self_heal_flash;
  // Not a measured speed: a fixed 4 while moving, else 0.
  gear.speed = w.moving ? 4.0f : 0.0f;
  gear.ducking = w.ducking;
  const OperatorLook look{palette_colour(kLocalColour, scene.palette), w.local_alias, false, w.local_afk,
                          targets_self(w)};
  if (auto r = draw_operator_body(fr, layout, pose, look, gear, speech))
    picks.push_back(operator_pick(std::string(kSelfPlayerId), *r));
}

}  // namespace talvo
