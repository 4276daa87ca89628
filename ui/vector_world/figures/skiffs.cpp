// Index
//   [SECTION] Tables
//   [SECTION] Hull frame
//   [SECTION] Hull and fittings
//   [SECTION] Skiff list
#include "ui/vector_world/figures/skiffs.hpp"

#include <cmath>

#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

// [SECTION] Tables

constexpr f32 kSkiffCullRadius = 195.0f;
// Compared with a squared distance, which spares a square root.
constexpr f32 kCaptionReachSq = 1764.0f;  // 42 units
constexpr f32 kSkiffFog = 0.014f;

// The stroke colours of one palette. Accent also serves the captions and unlit nozzles, and thrust
// serves lit nozzles and flames.
struct SkiffColours {
  Rgba line, shade, rib, accent, thrust, ring;
};
// Rows are picked by palette_index, so their order has to match it.
constexpr std::array<SkiffColours, 4> kSkiffColours = {{
    {{225, 28, 40}, {176, 38, 44}, {145, 28, 36}, {16, 190, 108}, {240, 155, 0}, {85, 10, 14}},
    {{225, 28, 40}, {168, 24, 34}, {145, 28, 36}, {225, 28, 40}, {255, 55, 55}, {85, 10, 14}},
    {{255, 42, 133}, {206, 48, 158}, {255, 42, 133}, {0, 240, 255}, {255, 150, 52}, {110, 17, 57}},
    {{208, 162, 64}, {178, 132, 58}, {200, 155, 60}, {46, 158, 91}, {232, 172, 54}, {92, 69, 24}},
}};

// A point in the hull's own axes: x to the right, y up, z towards the nose. Hull::at turns it into
// a world position.
struct L3 {
  f32 x = 0.0f, y = 0.0f, z = 0.0f;
};
constexpr L3 mirror(L3 p) { return {-p.x, p.y, p.z}; }

// The measures and vertices that let one draw_hull serve both models. p, g1, g2, g3 and t run
// along the upper edge from nose to stern, m is used just for a cross beam, s lies on the centre
// line, and k0 to k4 form the underside. The constants below are filled by position, so a new
// field must be added in the same place in both.
struct HullKind {
  f32 side_offset, roll_limit;
  int ring_points;
  f32 ring_half_width, ring_half_length;
  f32 pick_w, full_speed, flame_speed, anchor_height;
  // Hull vertices; the ± ones are given on the right (positive x).
  L3 p, g1, g2, m, g3, t, s, k0, k1, k2, k3, k4;
};
constexpr HullKind kMk1{0.9f,  0.35f, 12, 0.88f, 2.15f, 1.55f, 26.0f, 1.2f, 1.25f,
                        {0, 0.12f, 2.32f}, {0.44f, 0.10f, 1.48f}, {0.88f, 0.10f, 0.25f}, {0.84f, 0.10f, -0.65f},
                        {0.82f, 0.11f, -1.55f}, {0.50f, 0.15f, -2.08f}, {0, 0.11f, 0.45f}, {0, -0.16f, 1.85f},
                        {0.30f, -0.22f, 1.25f}, {0.62f, -0.26f, 0.15f}, {0.56f, -0.22f, -1.55f}, {0, -0.14f, -2.02f}};
// Larger than the MK-I but at full thrust sooner: a speed of 13 gives a thrust level of 0.67 here
// and 0.5 there.
constexpr HullKind kTandem{1.4f,  0.32f, 14, 1.72f, 2.58f, 2.15f, 19.5f, 1.0f, 1.34f,
                           {0, 0.14f, 2.72f}, {0.56f, 0.11f, 1.82f}, {1.04f, 0.10f, 0.72f}, {1.05f, 0.13f, -0.12f},
                           {1.06f, 0.16f, -1.35f}, {0.68f, 0.20f, -2.54f}, {0, 0.12f, 1.18f}, {0, -0.18f, 2.18f},
                           {0.38f, -0.24f, 1.52f}, {0.76f, -0.28f, 0.10f}, {0.72f, -0.24f, -1.68f}, {0, -0.16f, -2.42f}};

// Any slot other than the tandem's gets the MK-I hull.
const HullKind& kind_of(u8 slot) { return slot == TANDEM_SLOT ? kTandem : kMk1; }

// [SECTION] Hull frame

struct Hull {
  // Held by reference, so the frame has to outlive the Hull.
  const BodyFrame& fr;
  // World position, then the cosine and sine of yaw (c, s), roll (cb, sb) and pitch (ca, sa),
  // worked out once per skiff and reused for its vertices.
  f32 x, z, y0, c, s, cb, sb, ca, sa;
  // Rolls about the long axis first, then pitches, then turns by yaw and moves to the world
  // position. Changing that order would tilt the hull about the wrong axes. With yaw a quarter
  // turn and no tilt, a point 1 ahead of the centre lands at x + 1.
  Vec3f at(L3 p) const {
    const f32 x1 = p.x * cb - p.y * sb;
    const f32 y1 = p.x * sb + p.y * cb;
    const f32 y2 = y1 * ca + p.z * sa;
    const f32 z2 = p.z * ca - y1 * sa;
    return {x + x1 * c + z2 * s, y0 + y2, z - x1 * s + z2 * c};
  }
  void seg(L3 a, L3 b, Rgba colour, f32 width) const { fr.segment(at(a), at(b), colour, kSkiffFog, width); }
  // Left segment, then the right one.
  void pair(L3 a, L3 b, Rgba colour, f32 width) const {
    seg(mirror(a), mirror(b), colour, width);
    seg(a, b, colour, width);
  }
};

// [SECTION] Hull and fittings

void draw_hull(const Hull& h, const HullKind& k, const SkiffColours& c, bool tandem) {
  // Upper outline from nose to stern on both sides, closed by the crossbar between the two t
  // points.
  h.pair(k.p, k.g1, c.line, 1.25f);
  h.pair(k.g1, k.g2, c.line, 1.2f);
  h.pair(k.g2, k.g3, c.line, 1.2f);
  h.pair(k.g3, k.t, c.line, 1.15f);
  h.seg(mirror(k.t), k.t, c.line, 1.2f);
  // Edges on the centre line use seg, because pair would stroke them twice.
  h.seg(k.p, k.s, c.shade, 1.1f);
  const L3 beams[4] = {k.g1, k.g2, k.m, k.g3};
  for (int i = 0; i < 4; ++i) h.seg(mirror(beams[i]), beams[i], c.rib, tandem && i == 2 ? 1.05f : 1.0f);
  // The underside starts at one centre point under the nose, splits into two sides and meets again
  // at k4; the g to k pairs then tie it to the upper edge.
  h.seg(k.p, k.k0, c.shade, 1.15f);
  h.pair(k.k0, k.k1, c.shade, 1.05f);
  h.pair(k.k1, k.k2, c.shade, 1.05f);
  h.pair(k.k2, k.k3, c.shade, 1.05f);
  h.pair(k.k3, k.k4, c.shade, 1.05f);
  h.pair(k.g1, k.k1, c.rib, 1.0f);
  h.pair(k.g2, k.k2, c.rib, 1.0f);
  h.pair(k.g3, k.k3, c.rib, 1.0f);
}

// Nozzle state that draw_skiffs works out once per skiff and both pods share. The length is filled
// in even when flame is false and is then not read.
struct Thrust {
  Rgba rim;
  bool flame = false;
  f32 length = 0.0f;
};

// One pod on side `side` (-1 left, +1 right); points given on the right.
void draw_mk1_pod(const Hull& h, const SkiffColours& c, const Thrust& th, f32 side) {
  // A side of -1 mirrors the pod, so both pods share one set of numbers.
  auto pt = [side](f32 x, f32 y, f32 z) { return L3{side * x, y, z}; };
  const L3 q1 = pt(0.84f, 0.10f, -0.72f), q2 = pt(0.78f, 0.11f, -1.62f);
  const L3 f1 = pt(1.04f, 0.24f, -0.58f), f2 = pt(1.22f, 0.09f, -0.68f), f3 = pt(1.04f, -0.06f, -0.58f);
  const L3 n1 = pt(1.04f, 0.24f, -1.92f), n2 = pt(1.20f, 0.10f, -1.92f), n3 = pt(1.04f, -0.04f, -1.92f);
  h.seg(q1, f1, c.shade, 1.05f);
  h.seg(q2, n1, c.shade, 1.05f);
  h.seg(f1, f2, c.line, 1.15f);
  h.seg(f2, f3, c.line, 1.15f);
  h.seg(f3, q1, c.rib, 1.0f);
  h.seg(f1, n1, c.line, 1.15f);
  h.seg(f3, n3, c.shade, 1.05f);
  h.seg(f2, n2, c.line, 1.15f);
  // The rear triangle takes the rim colour, which is how the nozzle shows whether it is lit.
  h.seg(n1, n2, th.rim, 1.25f);
  h.seg(n2, n3, th.rim, 1.25f);
  h.seg(n3, n1, th.rim, 1.2f);
  if (th.flame) {
    // The flame is two strokes meeting behind the nozzle plane at z = -1.92; a length of 0.35 puts
    // the tip at -2.27.
    const L3 x = pt(1.09f, 0.10f, -1.92f - th.length);
    h.seg(n1, x, c.thrust, 1.2f);
    h.seg(n3, x, c.thrust, 1.15f);
  }
}

void draw_mk1_fittings(const Hull& h, const HullKind& k, const SkiffColours& c, const Thrust& th) {
  h.seg({0, 0.12f, 1.98f}, {0, 0.42f, 1.46f}, c.accent, 1.1f);
  h.seg({0, 0.11f, 1.28f}, {0, 0.42f, 1.46f}, c.line, 1.1f);
  for (f32 side : {-1.0f, 1.0f}) {
    const L3 g1{side * k.g1.x, k.g1.y, k.g1.z}, a{side * 0.68f, 0.08f, 1.32f}, b{side * 0.56f, 0.09f, 1.05f};
    h.seg(g1, a, c.shade, 1.1f);
    h.seg(a, b, c.shade, 1.1f);
  }
  // w and r are points on the right. Pairing w with a point at x = 0 makes the two strokes meet
  // there as an arch.
  const L3 w{0.64f, 0.46f, 0.36f}, r{0.74f, 0.38f, -0.95f};
  h.pair(k.g2, w, c.shade, 1.05f);
  h.pair(w, {0, 0.56f, 0.52f}, c.line, 1.15f);
  h.pair(w, r, c.shade, 1.05f);
  h.pair(r, {0.80f, 0.11f, -1.10f}, c.rib, 1.0f);
  h.seg({0, 0.10f, 0.18f}, {0, 0.78f, 0.08f}, c.shade, 1.1f);
  h.seg({-0.28f, 0.82f, 0.04f}, {0.28f, 0.82f, 0.04f}, c.accent, 1.3f);
  draw_mk1_pod(h, c, th, -1.0f);
  draw_mk1_pod(h, c, th, 1.0f);
}

void draw_tandem_side(const Hull& h, const SkiffColours& c, const Thrust& th, f32 side) {
  auto pt = [side](f32 x, f32 y, f32 z) { return L3{side * x, y, z}; };
  // a1 to a6 trace the sponson outwards and back to the hull, leaving the hull side open; a7
  // braces it from inside, and a8 and a9 raise a fin over its outer edge.
  const L3 a1 = pt(1.02f, 0.11f, 0.68f), a2 = pt(1.74f, 0.13f, 0.16f), a3 = pt(2.38f, 0.16f, -0.34f);
  const L3 a4 = pt(2.38f, 0.17f, -1.32f), a5 = pt(1.74f, 0.14f, -1.46f), a6 = pt(1.02f, 0.16f, -1.62f);
  const L3 a7 = pt(1.05f, 0.14f, -0.45f), a8 = pt(2.48f, 0.56f, -0.96f), a9 = pt(2.44f, 0.44f, -1.38f);
  h.seg(a1, a2, c.line, 1.25f);
  h.seg(a2, a3, c.line, 1.25f);
  h.seg(a3, a4, c.line, 1.2f);
  h.seg(a4, a5, c.line, 1.2f);
  h.seg(a5, a6, c.line, 1.2f);
  h.seg(a2, a5, c.shade, 1.05f);
  h.seg(a7, a3, c.rib, 1.0f);
  h.seg(a7, a5, c.rib, 1.0f);
  h.seg(a3, a8, c.line, 1.2f);
  h.seg(a8, a9, c.accent, 1.15f);
  h.seg(a9, a4, c.line, 1.15f);

  // The engine pod: e1 to e3 are its front triangle and n1 to n3 its nozzle, joined corner to
  // corner.
  const L3 e1 = pt(1.52f, 0.08f, -0.10f), e2 = pt(1.72f, -0.06f, -0.20f), e3 = pt(1.52f, -0.20f, -0.10f);
  const L3 n1 = pt(1.52f, 0.09f, -1.88f), n2 = pt(1.70f, -0.04f, -1.88f), n3 = pt(1.52f, -0.17f, -1.88f);
  h.seg(e1, e2, c.shade, 1.1f);
  h.seg(e2, e3, c.shade, 1.1f);
  h.seg(e3, e1, c.rib, 1.0f);
  h.seg(e1, n1, c.line, 1.15f);
  h.seg(e3, n3, c.shade, 1.05f);
  h.seg(e2, n2, c.line, 1.15f);
  h.seg(n1, n2, th.rim, 1.25f);
  h.seg(n2, n3, th.rim, 1.25f);
  h.seg(n3, n1, th.rim, 1.2f);
  if (th.flame) {
    const L3 x = pt(1.56f, -0.04f, -1.88f - th.length);
    h.seg(n1, x, c.thrust, 1.2f);
    h.seg(n3, x, c.thrust, 1.15f);
  }
}

void draw_tandem_fittings(const Hull& h, const HullKind& k, const SkiffColours& c, const Thrust& th) {
  draw_tandem_side(h, c, th, -1.0f);
  draw_tandem_side(h, c, th, 1.0f);
  // Three points of a side rail, front to back. Each is also paired with a raised centre point,
  // giving three arches over the deck.
  const L3 c1{0.68f, 0.48f, 1.04f}, c2{0.74f, 0.48f, -0.12f}, c3{0.72f, 0.54f, -1.28f};
  h.pair(k.g1, c1, c.shade, 1.05f);
  h.pair(c1, {0, 0.62f, 1.26f}, c.line, 1.15f);
  h.pair(c1, c2, c.line, 1.1f);
  h.pair(c2, {0, 0.68f, -0.14f}, c.shade, 1.15f);
  h.pair(c2, c3, c.line, 1.1f);
  h.pair(c3, {0, 0.66f, -1.36f}, c.shade, 1.15f);
  h.pair(c3, k.g3, c.rib, 1.0f);
  h.seg({0, 0.11f, 0.96f}, {0, 0.80f, 0.88f}, c.shade, 1.1f);
  h.seg({-0.28f, 0.84f, 0.84f}, {0.28f, 0.84f, 0.84f}, c.accent, 1.3f);
  h.seg({-0.26f, 0.52f, 0.24f}, {0.26f, 0.52f, 0.24f}, c.rib, 1.1f);
  h.seg({-0.34f, 0.78f, -0.44f}, {0.34f, 0.78f, -0.44f}, c.accent, 1.2f);
  h.seg({-0.28f, 0.60f, -1.16f}, {0.28f, 0.60f, -1.16f}, c.rib, 1.1f);
}

// [SECTION] Skiff list

struct SkiffState {
  // One skiff's values for this frame, whichever record they came from, so that draw_skiffs need
  // not know the source.
  f32 x, z, yaw, height, pitch, speed, roll;
  bool pilot = false, local = false, aft_occupied = false;
  f32 phase = 0.0f;
};

// Chooses between the two records of a skiff. The one piloted here is read from piloted_skiff, and
// so is slot 0 outside relay mode while nobody pilots here; the rest come from their slot.
SkiffState skiff_state(const VectorWorld& w, u8 i) {
  const SkiffSlot& slot = w.skiffs[i];
  const PilotedSkiff& p = w.piloted_skiff;
  // With no seat recorded, a pilot is taken to be in slot 0 and an aft rider in the tandem.
  const bool piloted_here = w.piloting && i == w.seat_skiff.value_or(0);
  const bool ridden_here = w.riding_aft && i == w.seat_skiff.value_or(TANDEM_SLOT);
  SkiffState s{};
  if (piloted_here || (!w.relay_mode && !w.piloting && i == 0)) {
    s = {p.x, p.z, p.yaw, p.height, p.pitch, p.forward_speed, p.bank};
    s.pilot = piloted_here;
  } else {
    s = {slot.x, slot.z, slot.yaw, slot.hover_height, slot.pitch, slot.forward_speed, slot.bank};
    s.pilot = slot.pilot_id.has_value();
    // The id shifts the bobbing so that skiffs with different ids do not move in step; the branch
    // above leaves the phase at 0.
    s.phase = static_cast<f32>(slot.skiff_id);
  }
  s.local = piloted_here || ridden_here;
  s.aft_occupied = ridden_here || slot.passenger_id.has_value();
  return s;
}

}  // namespace

// An empty result means no caption. A piloted MK-I has no free seat, while a piloted tandem is
// still announced until its aft seat is taken. Without a pilot the aft seat makes no difference.
std::string_view skiff_caption(u8 slot, bool has_pilot, bool aft_occupied) {
  if (slot != TANDEM_SLOT) return has_pilot ? std::string_view{} : "SAND_SKIFF // MK-I";
  if (!has_pilot) return "SAND_SKIFF // MK-II TANDEM";
  return aft_occupied ? std::string_view{} : "SAND_SKIFF // MK-II TANDEM \u00b7 OPEN AFT SEAT";
}

// The flicker grows with q, so an idle flame has a fixed length. At q = 1 the tandem's runs from
// 1.02 to 1.38 and the MK-I's from 1.08 to 1.52.
f32 skiff_flame_length(u8 slot, f32 q, f32 t) {
  if (slot == TANDEM_SLOT) return 0.32f + q * (0.88f + 0.18f * std::sin(20.0f * t));
  return 0.35f + q * (0.95f + 0.22f * std::sin(24.0f * t));
}

// The first 0.6 of clearance changes nothing. At 1.6 the size is about 0.77 and the strength about
// 0.63; high up they stop at 0.42 and 0.18, so the ring stays visible.
RingScale skiff_ring_scale(f32 clearance) {
  const f32 h = nan_max(clearance - 0.6f, 0.0f);
  return {nan_min(1.0f, nan_max(1.0f / (1.0f + 0.3f * h), 0.42f)),
          nan_min(1.0f, nan_max(1.0f / (1.0f + 0.6f * h), 0.18f))};
}

// Handles a slot in stages: state, pick, hull and ring, caption. The pick must stay ahead of the
// distance cull, whose continue skips the rest of the slot.
void draw_skiffs(const FigureScene& scene, std::vector<SkiffPick>& picks) {
  const BodyFrame fr = body_frame(scene);
  const VectorWorld& w = scene.world;
  const SkiffColours& colours = kSkiffColours[palette_index(scene.palette)];
  const f32 t = fr.t;
  for (u8 i = 0; i < SKIFF_COUNT; ++i) {
    const HullKind& kind = kind_of(i);
    const bool tandem = i == TANDEM_SLOT;
    const SkiffState st = skiff_state(w, i);
    const f32 cl = nan_max(st.height - skiff_ground_level(st.x, st.z), 0.0f);
    // Weight of the bobbing: full up to a clearance of 0.8 and gone from 1.45, so a skiff high in
    // the air does not bob.
    const f32 k = 1.0f - smoothstep(clamp((cl - 0.8f) / 0.65f, 0.0f, 1.0f));
    f32 y0 = st.height + k * 0.036f * std::sin(2.8f * t + 1.4f * st.phase);
    if (st.pilot) y0 += k * 0.012f * std::sin(18.0f * t + st.phase);

    if (!st.local) {
      const ViewPoint v = scene.camera.to_view({st.x, y0 + 0.25f, st.z});
      if (v.z > 0.4f && v.z < 48.0f) {
        const PaintPoint sp = perspective(scene.screen, v);
        // Half sizes shrink with depth but are clamped, so a far skiff stays easy to hit and a
        // near one does not fill the screen. With a focal length of 600 and depth 30, an MK-I gets
        // 31 by 19.
        const f32 hw = clamp(kind.pick_w * scene.screen.focal / v.z, 20.0f, 180.0f);
        const f32 hh = clamp(0.95f * scene.screen.focal / v.z, 16.0f, 110.0f);
        const SkiffPick pick{sp.x - hw, sp.y - hh, sp.x + hw, sp.y + hh, v.z, i};
        if (overlaps_viewport(scene.screen, pick.left, pick.top, pick.right, pick.bottom)) picks.push_back(pick);
      }
    }
    if (beyond_cull(st.x, st.z, scene.eye_x, scene.eye_z, kSkiffCullRadius)) continue;

    const f32 c = std::cos(st.yaw), s = std::sin(st.yaw);
    const f32 d = kind.side_offset;
    const f32 g_right = skiff_ground_level(st.x + d * c, st.z - d * s);
    const f32 g_left = skiff_ground_level(st.x - d * c, st.z + d * s);
    // Fades out the part of the roll taken from the ground: it counts fully up to a clearance of
    // 0.7 and not at all from 1.45, where just the skiff's own roll is left.
    const f32 settle = smoothstep(clamp((cl - 0.7f) / 0.75f, 0.0f, 1.0f));
    const f32 roll =
        st.roll + (1.0f - settle) * clamp(std::atan((g_left - g_right) / (2.0f * d)), -kind.roll_limit, kind.roll_limit);
    const Hull hull{fr, st.x, st.z, y0, c, s, std::cos(roll), std::sin(roll), std::cos(st.pitch), std::sin(st.pitch)};

    const RingScale rs = skiff_ring_scale(cl);
    const f32 ring_pulse = tandem ? 0.46f + 0.3f * std::fabs(std::sin(2.7f * t + 0.8f))
                                  : 0.48f + 0.32f * std::fabs(std::sin(3.4f * t));
    const Rgba ring = scale_colour(colours.ring, clamp(rs.strength * ring_pulse, 0.0f, 1.0f));
    auto ring_point = [&](int j) {
      // The modulo brings the last point back onto the first, which closes the ring.
      const f32 th = 2.0f * kPi * static_cast<f32>(j % kind.ring_points) / static_cast<f32>(kind.ring_points);
      const f32 ox = kind.ring_half_width * std::sin(th) * rs.size, oz = kind.ring_half_length * std::cos(th) * rs.size;
      // The ring turns with the yaw but not with roll or pitch; each point takes its own ground
      // height, so the ring lies along the terrain.
      const f32 px = st.x + ox * c + oz * s, pz = st.z - ox * s + oz * c;
      return Vec3f{px, skiff_ground_level(px, pz) + 0.03f, pz};
    };
    for (int j = 0; j < kind.ring_points; ++j) fr.segment(ring_point(j), ring_point(j + 1), ring, 0.022f, 1.0f);

    // Thrust level ignores direction, so reversing lights the rims too. Flames test the signed
    // speed and therefore appear only when moving forward.
    const f32 q = nan_min(1.0f, std::fabs(st.speed) / kind.full_speed);
    const Thrust thrust{st.pilot && q > 0.05f ? colours.thrust : colours.accent, st.pilot && st.speed > kind.flame_speed,
                        skiff_flame_length(i, q, t)};
    draw_hull(hull, kind, colours, tandem);
    if (tandem)
      draw_tandem_fittings(hull, kind, colours, thrust);
    else
      draw_mk1_fittings(hull, kind, colours, thrust);

    if (st.local) continue;
    const f32 dx = st.x - scene.eye_x, dz = st.z - scene.eye_z;
    // Written as a negated less-than so that a NaN distance is also skipped.
    if (!(dx * dx + dz * dz < kCaptionReachSq)) continue;
    const std::string_view text = skiff_caption(i, st.pilot, st.aft_occupied);
    if (text.empty()) continue;
    // The anchor goes through the hull transform, so the caption moves and tilts with the skiff.
    const ProjectedPoint anchor = project_point(scene.screen, scene.camera, hull.at({0, kind.anchor_height, 0}));
    if (!(anchor.view.z > 0.8f) || !inside(scene.screen, anchor.screen)) continue;
    push_name_tag(scene.lines, text, false, anchor.screen, 9.2f,
                  scale_colour(colours.accent, nan_min(1.0f, 1.0f / (1.0f + 0.018f * anchor.view.z))), anchor.distance);
  }
}

}  // namespace talvo
