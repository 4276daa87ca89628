/*
 * Draws two standing figures as line segments in model space, placed by a fixed position table and
 * the terrain height. Each figure's function first calls begin_nomad, which culls by distance,
 * builds the model frame and draws the target ring, and returns at once when that gives nothing.
 * It then emits the body from points that a slow sine lifts and lowers, and last calls end_nomad,
 * which hands the same base point and target state to the shared label and pick code. Picks go to
 * the caller's list; nothing is kept between frames except the constant description of each nomad.
 */
#include "ui/vector_world/landmarks/nomad_npcs.hpp"

#include <cmath>

#include "client/world/world_lists.hpp"
#include "proto/landscape_tables.hpp"
#include "proto/terrain.hpp"
#include "ui/vector_world/landmarks/npc_figures.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

constexpr f32 kNomadCullRadius = 145.0f;
// Both fog values go straight to the segment call, so a figure's lamp, eye bar or tool stays
// visible at distances where its body lines have already dimmed.
constexpr f32 kNomadFog = 0.013f;
constexpr f32 kNomadGlowFog = 0.008f;  // glowing parts fade more slowly

constexpr Rgba kNomadGold{224, 174, 88, 255}, kBrown{168, 122, 68, 255}, kNomadTeal{76, 196, 184, 255};
constexpr Rgba kLamp{255, 206, 84, 255};
constexpr Rgba kSand{176, 152, 118, 255}, kCyan{92, 238, 255, 255}, kViolet{194, 124, 255, 255};
constexpr Rgba kShellBlue{64, 198, 224, 255};

// The 80 is the depth limit for the pick and labels and the 62 the plane distance for labels
// alone. Both are smaller than the cull radius of 145, so a nomad 100 units straight ahead is
// drawn but has neither label nor click target.
NpcTagLayout tag_layout(Vec3f base, std::string_view name, std::string_view role, Rgba colour, WorldTarget target) {
  return {base, 2.34f, 80.0f, AnchorPickRule{0.62f, 16.0f, 92.0f, 14.0f, 8.0f}, 62.0f, name, role, colour, target};
}

// The id serves twice, as the index into the position table and as the key for the facing lookup;
// the target is what a click yields and what the current target is compared with.
struct Nomad {
  NpcId id;
  f32 fallback_yaw;
  f32 ring_turn;
  Rgba colour;  // ring and name
  std::string_view name, role;
  WorldTarget target;
};

// Opens a nomad's drawing: its frame, or none when it is culled.
struct NomadFrame {
  BodyFrame fr;
  ModelFrame m;
  bool targeted;
};

// The cull test needs only the table position, so a distant nomad costs no terrain lookup and no
// search of the NPC records. The model's base stands on the ground height at that position, and
// end_nomad later reuses it for the labels.
std::optional<NomadFrame> begin_nomad(const FigureScene& scene, const Nomad& n) {
  const PlanarPoint c = NPC_POSITIONS[static_cast<std::size_t>(n.id)];
  if (beyond_cull(c.x, c.z, scene.eye_x, scene.eye_z, kNomadCullRadius)) return std::nullopt;
  const f32 h = ground_height(c.x, c.z);
  // The current target is tested for presence before it is dereferenced; with no target the flag
  // is simply false.
  NomadFrame f{body_frame(scene), ModelFrame({c.x, h, c.z}, npc_facing_yaw(scene.world, n.id, n.fallback_yaw)),
               lists_of(scene.world).target && *lists_of(scene.world).target == n.target};
  // The ring's first value swings between 0.82 and 0.90 with the frame time. The ring is emitted
  // here, ahead of the body lines.
  if (f.targeted)
    draw_target_ring(f.fr, c.x, c.z, {0.86f + 0.04f * std::sin(3.6f * f.fr.t), 0.04f, n.ring_turn, n.colour, kNomadFog, 1.25f});
  return f;
}

void end_nomad(const FigureScene& scene, const Nomad& n, const NomadFrame& f, FigurePicks& picks) {
  npc_tags_and_pick(scene, tag_layout(f.m.base, n.name, n.role, n.colour, n.target), f.targeted, picks);
}

void draw_kael_zir(const FigureScene& scene, FigurePicks& picks) {
  static const Nomad kNomad{NpcId::KaelZir, 0.42f, 1.25f, kNomadGold, "Kael'Zir", "Nomad Coastal Trader", target::KaelZir{}};
  const std::optional<NomadFrame> nf = begin_nomad(scene, kNomad);
  if (!nf) return;
  const BodyFrame& fr = nf->fr;
  const ModelFrame& m = nf->m;
  // Breathing offset of at most 0.015 either way. Points made with up() carry it and points made
  // with at() do not, so the legs and pelvis stay planted while everything above them moves.
  const f32 b = 0.015f * std::sin(1.8f * fr.t);
  auto at = [&](f32 x, f32 u, f32 f) { return m.at(x, u, f); };
  auto up = [&](f32 x, f32 u, f32 f) { return m.at(x, u + b, f); };
  // Takes width before fog so that fog can default, whereas fr.segment takes fog before width.
  // Keep the two orders apart when adding lines, since both are plain floats and a swap would
  // compile.
  auto seg = [&](Vec3f p, Vec3f q, Rgba colour, f32 width, f32 fog = kNomadFog) { fr.segment(p, q, colour, fog, width); };

  for (f32 s : {-1.0f, 1.0f}) {
    const Vec3f knee = at(s * 0.16f, 0.46f, 0.04f);
    seg(at(s * 0.15f, 0.86f, 0.0f), knee, kNomadGold, 1.2f);
    seg(knee, at(s * 0.16f, 0.03f, 0.08f), kBrown, 1.2f);
  }
  const Vec3f pelvis = at(0.0f, 0.84f, 0.0f), neck = up(0.0f, 1.54f, 0.02f);
  const Vec3f shoulder[2] = {up(-0.32f, 1.44f, 0.0f), up(0.32f, 1.44f, 0.0f)};
  const Vec3f chest = up(0.0f, 1.26f, 0.16f);
  // Four ribs run from the still pelvis through shoulder, chest or back to the moving neck, so
  // only the lower half of each rib stretches with the breath.
  for (const Vec3f& p : {shoulder[0], shoulder[1], chest, up(0.0f, 1.28f, -0.16f)}) {
    seg(pelvis, p, kNomadGold, 1.2f);
    seg(p, neck, kNomadTeal, 1.2f);
  }
  const Vec3f elbow[2] = {up(-0.42f, 1.16f, 0.10f), up(0.42f, 1.16f, 0.10f)};
  for (int i = 0; i < 2; ++i) seg(shoulder[i], elbow[i], kNomadTeal, 1.2f);
  for (int i = 0; i < 2; ++i) seg(elbow[i], chest, kNomadGold, 1.15f);  // the hands meet at the chest

  // Back pack with its straps, and the lantern hung from its top corner.
  const Vec3f bottom[2] = {up(-0.24f, 1.02f, -0.32f), up(0.24f, 1.02f, -0.32f)};
  // Index 1 is the positive x side, as for the shoulders and elbows; the lantern arm below starts
  // at top[1] and must stay on that side.
  const Vec3f top[2] = {up(-0.26f, 1.66f, -0.30f), up(0.26f, 1.66f, -0.30f)};
  seg(bottom[0], bottom[1], kBrown, 1.2f);
  seg(top[0], top[1], kBrown, 1.2f);
  for (int i = 0; i < 2; ++i) seg(bottom[i], top[i], kBrown, 1.2f);
  for (int i = 0; i < 2; ++i) seg(shoulder[i], top[i], kBrown, 1.2f);
  const Vec3f hook = up(0.36f, 1.72f, -0.16f);
  seg(top[1], hook, kBrown, 1.15f);
  seg(hook, up(0.36f, 1.54f, -0.16f), kLamp, 1.6f, kNomadGlowFog);

  const Vec3f chin = up(0.0f, 1.60f, 0.02f), crown = up(0.0f, 1.94f, 0.0f);
  // The head is an octahedron without its equator: four side points at 1.77, halfway between chin
  // 1.60 and crown 1.94, each joined to both ends.
  for (const Vec3f& e : {up(0.0f, 1.77f, 0.16f), up(0.0f, 1.77f, -0.16f), up(-0.16f, 1.77f, 0.0f), up(0.16f, 1.77f, 0.0f)}) {
    seg(chin, e, kNomadGold, 1.15f);
    seg(crown, e, kNomadTeal, 1.2f);
  }
  seg(up(-0.11f, 1.78f, 0.14f), up(0.11f, 1.78f, 0.14f), kLamp, 1.45f, kNomadGlowFog);

  end_nomad(scene, kNomad, *nf, picks);
}

void draw_sura_vel(const FigureScene& scene, FigurePicks& picks) {
  static const Nomad kNomad{NpcId::SuraVel, -0.48f, 1.3f, kCyan, "Sura'Vel", "Nomad Shell-Shaper", target::SuraVel{}};
  const std::optional<NomadFrame> nf = begin_nomad(scene, kNomad);
  if (!nf) return;
  const BodyFrame& fr = nf->fr;
  const ModelFrame& m = nf->m;
  // Rate and starting phase differ from the other nomad's, so the two do not breathe in step.
  const f32 b = 0.014f * std::sin(1.9f * fr.t + 0.8f);
  auto up = [&](f32 x, f32 u, f32 f) { return m.at(x, u + b, f); };
  auto seg = [&](Vec3f p, Vec3f q, Rgba colour, f32 width, f32 fog = kNomadFog) { fr.segment(p, q, colour, fog, width); };

  // Robe: a pentagonal frustum, not breathing.
  constexpr f32 kHem[5][2] = {{0.0f, 0.30f}, {0.32f, 0.10f}, {0.28f, -0.22f}, {-0.28f, -0.22f}, {-0.32f, 0.10f}};
  constexpr f32 kWaist[5][2] = {{0.0f, 0.16f}, {0.20f, 0.06f}, {0.18f, -0.14f}, {-0.18f, -0.14f}, {-0.20f, 0.06f}};
  // The index wraps, so at k = 4 the edge to k + 1 returns to corner 0 and closes the pentagon.
  auto hem = [&](int k) { return m.at(kHem[k % 5][0], 0.05f, kHem[k % 5][1]); };
  auto waist = [&](int k) { return m.at(kWaist[k % 5][0], 0.88f, kWaist[k % 5][1]); };
  for (int k = 0; k < 5; ++k) {
    seg(hem(k), hem(k + 1), kSand, 1.15f);
    seg(waist(k), waist(k + 1), kCyan, 1.15f);
    seg(hem(k), waist(k), kSand, 1.1f);
  }

  // Carapace: two shimmering colours and a fixed blue.
  const f32 g = pulse(0.82f, 0.18f, 2.4f, fr.t);
  // The two shimmering colours share one factor and so brighten and dim together.
  const Rgba c1 = scale_colour(kCyan, g), c2 = scale_colour(kViolet, g), cb = kShellBlue;
  const Vec3f fc = up(0.0f, 1.44f, 0.14f), fb = up(0.0f, 0.94f, 0.16f), fk = up(0.0f, 1.24f, 0.22f);
  const Vec3f bc = up(0.0f, 1.46f, -0.13f), bb = up(0.0f, 0.98f, -0.15f), bk = up(0.0f, 1.28f, -0.21f);
  Vec3f fs[2], ff[2], bs[2];
  for (int i = 0; i < 2; ++i) {
    const f32 s = i == 0 ? -1.0f : 1.0f;
    fs[i] = up(s * 0.20f, 1.28f, 0.18f);
    ff[i] = up(s * 0.18f, 1.06f, 0.14f);
    bs[i] = up(s * 0.19f, 1.26f, -0.16f);
  }
  struct Plate {
    Vec3f from, to;
    Rgba colour;
    f32 width;
  };
  // The size must match the add calls exactly, because add does not check bounds and the loop
  // below draws the whole array: 10 front lines, 4 for the brooch, 8 for the back and 8 for each
  // shoulder give 38.
  std::array<Plate, 38> plates;
  std::size_t n = 0;
  auto add = [&](Vec3f p, Vec3f q, Rgba colour, f32 width) { plates[n++] = {p, q, colour, width}; };
  add(fc, fs[0], c1, 1.35f);
  add(fc, fs[1], c1, 1.35f);
  add(fs[0], ff[0], cb, 1.25f);
  add(fs[1], ff[1], cb, 1.25f);
  add(ff[0], fb, c2, 1.25f);
  add(ff[1], fb, c2, 1.25f);
  add(fs[0], fk, c2, 1.2f);
  add(fs[1], fk, c2, 1.2f);
  add(fc, fk, c1, 1.3f);
  add(fk, fb, c1, 1.3f);
  const Vec3f brooch[4] = {up(0.0f, 1.34f, 0.23f), up(0.08f, 1.24f, 0.22f), up(0.0f, 1.14f, 0.21f),
                           up(-0.08f, 1.24f, 0.22f)};
  // The modulo joins the last corner to the first, and the colours alternate around the diamond.
  for (int i = 0; i < 4; ++i) add(brooch[i], brooch[(i + 1) % 4], i % 2 == 0 ? c2 : c1, 1.35f);
  add(bc, bs[0], cb, 1.2f);
  add(bc, bs[1], cb, 1.2f);
  add(bs[0], bb, c2, 1.15f);
  add(bs[1], bb, c2, 1.15f);
  add(bc, bk, c1, 1.25f);
  add(bk, bb, c1, 1.25f);
  add(bs[0], bk, c2, 1.15f);
  add(bs[1], bk, c2, 1.15f);
  // Each shoulder piece is a tetrahedron, all six edges between root, tip, front and rear, tied by
  // two more lines to the front and back plates of its side.
  for (int i = 0; i < 2; ++i) {
    const f32 s = i == 0 ? -1.0f : 1.0f;
    const Vec3f root = up(s * 0.28f, 1.44f, 0.02f), tip = up(s * 0.45f, 1.52f, 0.02f);
    const Vec3f front = up(s * 0.37f, 1.36f, 0.15f), rear = up(s * 0.37f, 1.36f, -0.13f);
    add(fs[i], front, cb, 1.2f);
    add(bs[i], rear, cb, 1.2f);
    add(root, tip, c1, 1.4f);
    add(tip, front, c2, 1.3f);
    add(tip, rear, c2, 1.3f);
    add(front, rear, c1, 1.2f);
    add(root, front, c1, 1.2f);
    add(root, rear, c1, 1.2f);
  }
  for (const Plate& p : plates) seg(p.from, p.to, p.colour, p.width);

  // Arms and the shaping tool in the right hand.
  seg(up(-0.30f, 1.42f, 0.0f), up(-0.22f, 1.08f, 0.28f), kSand, 1.15f);
  const Vec3f hand = up(0.26f, 1.12f, 0.30f);
  seg(up(0.30f, 1.42f, 0.0f), hand, kSand, 1.15f);
  seg(hand, up(0.10f, 1.24f, 0.48f), kCyan, 1.4f, kNomadGlowFog);

  const Vec3f chin = up(0.0f, 1.56f, 0.0f), crown = up(0.0f, 1.94f, -0.02f);
  for (const Vec3f& e : {up(0.0f, 1.74f, 0.15f), up(0.0f, 1.74f, -0.15f), up(-0.14f, 1.74f, 0.0f), up(0.14f, 1.74f, 0.0f)}) {
    seg(chin, e, kSand, 1.15f);
    seg(crown, e, kViolet, 1.2f);
  }
  seg(up(-0.10f, 1.76f, 0.13f), up(0.10f, 1.76f, 0.13f), kCyan, 1.45f, kNomadGlowFog);

  end_nomad(scene, kNomad, *nf, picks);
}

}  // namespace

void draw_nomad_npcs(const FigureScene& scene, FigurePicks& picks) {
  draw_kael_zir(scene, picks);
  draw_sura_vel(scene, picks);
}

}  // namespace talvo
