/*
 * Draws two standing figures from line segments and registers each for tags and picking. Both
 * follow the same path: cull by distance, build a body frame and a turned model frame, draw from
 * the ground up, then hand over the name, the pick rule and the target. Points placed through the
 * model frame turn with the figure, whereas floor rings and the prayer mat use world axes and keep
 * their direction. Movement comes from the frame's clock through sines and turning angles, so no
 * animation state is kept between calls.
 */
#include "ui/vector_world/landmarks/hall_npcs.hpp"

#include <cmath>

#include "proto/landscape_tables.hpp"
#include "ui/vector_world/landmarks/npc_figures.hpp"
#include "ui/vector_world/render_colour.hpp"
#include "ui/vector_world/turns.hpp"

namespace talvo {

namespace {

constexpr f32 kFloor = 22.0f;  // the Hall's floor height
constexpr f32 kHallNpcCullRadius = 135.0f;
constexpr f32 kHallNpcFog = 0.015f;

constexpr Rgba kDarkRed{112, 34, 42, 255}, kRed{225, 28, 40, 255}, kBrightRed{255, 62, 74, 255};
constexpr Rgba kSlate{76, 84, 98, 255}, kEmber{165, 40, 48, 255}, kSteel{98, 108, 124, 255};
constexpr Rgba kHallGold{214, 168, 92, 255}, kCrimson{196, 52, 62, 255}, kShade{64, 72, 86, 255};
// The charm's glow, per palette, before its pulse.
constexpr std::array<Rgba, 4> kCharmGlow = {{{240, 155, 0}, {175, 22, 32}, {0, 240, 255}, {48, 132, 238}}};

// The position table is indexed by the enum's value, so the enum and the table must keep the same
// order.
constexpr PlanarPoint kEmissary = NPC_POSITIONS[static_cast<std::size_t>(NpcId::EmissaryVaelKor)];
constexpr PlanarPoint kAscetic = NPC_POSITIONS[static_cast<std::size_t>(NpcId::AsceticVaelThun)];

// A ring on the floor, not turned with the figure: 8 chords, the first
// corner at angle `offset`.
void floor_ring(const BodyFrame& fr, PlanarPoint c, f32 r, f32 lift, f32 offset, Rgba colour, f32 width) {
  // Corner 8 is one full turn past corner 0, which closes the ring. A growing offset makes the
  // ring spin, as the target rings do.
  auto at = [&](int k) {
    const f32 a = kTurn * static_cast<f32>(k) / 8.0f + offset;
    return Vec3f{c.x + r * std::cos(a), kFloor + lift, c.z + r * std::sin(a)};
  };
  for (int k = 0; k < 8; ++k) fr.segment(at(k), at(k + 1), colour, kHallNpcFog, width);
}

void draw_emissary(const FigureScene& scene, FigurePicks& picks) {
  const PlanarPoint c = kEmissary;
  // Leaving this early also skips the tags and the pick, so a figure that isn't drawn adds no pick
  // either.
  if (beyond_cull(c.x, c.z, scene.eye_x, scene.eye_z, kHallNpcCullRadius)) return;
  const BodyFrame fr = body_frame(scene);
  const f32 t = fr.t;
  const bool targeted = is_targeted(scene.world, target::EmissaryVaelKor{});
  // Model coordinates are sideways, height above the floor, and forward: the apron and the face
  // line have a positive third value, the back a negative one.
  const ModelFrame m({c.x, kFloor, c.z}, npc_facing_yaw(scene.world, NpcId::EmissaryVaelKor, 3.58f));
  auto seg = [&](Vec3f a, Vec3f b, Rgba colour, f32 width, f32 fog = kHallNpcFog) { fr.segment(a, b, colour, fog, width); };
  auto at = [&](f32 a, f32 u, f32 b) { return m.at(a, u, b); };

  floor_ring(fr, c, 0.58f, 0.025f, 0.0f, kDarkRed, 1.0f);
  // The target ring breathes between radius 0.80 and 0.88 while it spins. It lies 0.02 above the
  // dark ring so that the two don't share a plane.
  if (targeted) floor_ring(fr, c, 0.84f + 0.04f * std::sin(3.4f * t), 0.045f, 1.35f * t, kBrightRed, 1.25f);

  // Robe: hem, waist and the uprights between them.
  constexpr f32 kHem[6][2] = {{0.0f, 0.36f}, {0.4f, 0.16f}, {0.36f, -0.24f}, {0.0f, -0.34f}, {-0.36f, -0.24f}, {-0.4f, 0.16f}};
  // Both outlines go round in the same order: 0 is the front, 3 the back, 1 and 2 one side, 4 and
  // 5 the other. The uprights pair equal indices and the torso picks corners by number, so
  // reordering one table twists the robe.
  constexpr f32 kWaist[6][2] = {{0.0f, 0.2f}, {0.24f, 0.09f}, {0.22f, -0.14f}, {0.0f, -0.2f}, {-0.22f, -0.14f}, {-0.24f, 0.09f}};
  std::array<Vec3f, 6> p, q;
  for (int i = 0; i < 6; ++i) {
    p[i] = at(kHem[i][0], 0.04f, kHem[i][1]);
    q[i] = at(kWaist[i][0], 0.94f, kWaist[i][1]);
  }
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    seg(p[i], p[j], kRed, 1.2f);
    seg(q[i], q[j], kBrightRed, 1.15f);
    // The front and back uprights are picked out in the bright colour, which shows the way the
    // figure faces.
    seg(p[i], q[i], (i == 0 || i == 3) ? kBrightRed : kSlate, 1.15f);
  }

  // Apron.
  const Vec3f apron_l = at(-0.11f, 0.12f, 0.33f), apron_r = at(0.11f, 0.12f, 0.33f);
  seg(at(-0.09f, 0.94f, 0.21f), apron_l, kBrightRed, 1.25f);
  seg(at(0.09f, 0.94f, 0.21f), apron_r, kBrightRed, 1.25f);
  seg(apron_l, apron_r, kBrightRed, 1.25f);

  // Torso.
  const Vec3f sl = at(-0.36f, 1.54f, 0.0f), sr = at(0.36f, 1.54f, 0.0f), chest = at(0.0f, 1.34f, 0.2f);
  const Vec3f back = at(0.0f, 1.36f, -0.18f), el = at(-0.5f, 1.66f, 0.02f), er = at(0.5f, 1.66f, 0.02f);
  const Vec3f nl = at(-0.22f, 1.74f, -0.06f), nr = at(0.22f, 1.74f, -0.06f), hood = at(0.0f, 1.82f, -0.16f);
  const Vec3f mid = at(0.0f, 1.64f, 0.0f);
  // The torso grows out of the waist ring: side corners 1 and 5 lead to the shoulders, 0 to the
  // chest and 3 to the back.
  seg(q[1], sr, kSlate, 1.2f);
  seg(q[5], sl, kSlate, 1.2f);
  seg(q[0], chest, kRed, 1.2f);
  seg(q[3], back, kSlate, 1.2f);
  seg(sl, chest, kRed, 1.2f);
  seg(sr, chest, kRed, 1.2f);
  seg(sl, back, kSlate, 1.2f);
  seg(sr, back, kSlate, 1.2f);
  seg(sl, el, kBrightRed, 1.2f);
  seg(chest, el, kSlate, 1.2f);
  seg(sr, er, kBrightRed, 1.2f);
  seg(chest, er, kSlate, 1.2f);
  seg(sl, nl, kRed, 1.2f);
  seg(sr, nr, kRed, 1.2f);
  seg(nl, hood, kBrightRed, 1.2f);
  seg(nr, hood, kBrightRed, 1.2f);
  seg(mid, chest, kDarkRed, 1.2f);

  // Arms: the left hand at the apron, the right one holding the staff.
  const Vec3f left_elbow = at(-0.38f, 1.2f, 0.1f), right_elbow = at(0.42f, 1.26f, 0.14f);
  const Vec3f right_hand = at(0.46f, 1.28f, 0.34f);
  seg(sl, left_elbow, kSlate, 1.2f);
  seg(left_elbow, at(-0.14f, 1.12f, 0.24f), kRed, 1.2f);
  seg(sr, right_elbow, kSlate, 1.2f);
  seg(right_elbow, right_hand, kBrightRed, 1.2f);

  // Head and crest.
  const Vec3f chin = at(0.0f, 1.68f, 0.02f), crown = at(0.0f, 2.06f, 0.0f);
  // The order is front, back, then the two sides. The crest lines below start from entries 2 and
  // 3, so the sides must stay there.
  const Vec3f equator[4] = {at(0.0f, 1.86f, 0.17f), at(0.0f, 1.86f, -0.16f), at(-0.15f, 1.86f, 0.0f),
                            at(0.15f, 1.86f, 0.0f)};
  for (const Vec3f& e : equator) {
    seg(chin, e, kSlate, 1.15f);
    seg(crown, e, kRed, 1.15f);
  }
  const Vec3f crest_l = at(-0.13f, 2.22f, -0.02f), crest_r = at(0.13f, 2.22f, -0.02f);
  seg(equator[2], crest_l, kBrightRed, 1.2f);
  seg(crown, crest_l, kRed, 1.1f);
  seg(equator[3], crest_r, kBrightRed, 1.2f);
  seg(crown, crest_r, kRed, 1.1f);
  seg(at(-0.11f, 1.88f, 0.14f), at(0.11f, 1.88f, 0.14f), kBrightRed, 1.5f);

  // Staff, bobbing, and the emblem turning on its head.
  const f32 bob = 0.06f * std::sin(2.15f * t);
  seg(at(0.58f, 0.14f + bob, 0.38f), at(0.58f, 0.26f + bob, 0.38f), kBrightRed, 1.2f);
  seg(at(0.58f, 0.26f + bob, 0.38f), at(0.58f, 1.78f + bob, 0.38f), kSlate, 1.35f);
  // The hand stays still while the staff moves, so the link to it follows only half the bob.
  seg(right_hand, at(0.58f, 1.28f + 0.5f * bob, 0.38f), kEmber, 1.0f);

  // Sixteen outline points of a four-pointed star. Entries 0, 4, 8 and 12 are the tips at 0.28;
  // the outline falls to about 0.10 beside them and 0.067 in the notches between.
  constexpr f32 kStar[16][2] = {
      {0.0f, 0.28f},          {0.02439f, 0.09781f},   {0.04752f, 0.04752f},   {0.09781f, 0.02439f},
      {0.28f, 0.0f},          {0.09781f, -0.02439f},  {0.04752f, -0.04752f},  {0.02439f, -0.09781f},
      {0.0f, -0.28f},         {-0.02439f, -0.09781f}, {-0.04752f, -0.04752f}, {-0.09781f, -0.02439f},
      {-0.28f, 0.0f},         {-0.09781f, 0.02439f},  {-0.04752f, 0.04752f},  {-0.02439f, 0.09781f},
  };
  const f32 ec = std::cos(1.25f * t), es = std::sin(1.25f * t);
  const f32 centre_u = 2.1f + bob;
  auto star = [&](int k) {
    const f32 s = kStar[k % 16][0], v = kStar[k % 16][1];
    // Turns the flat star about the upright axis through the staff: the sideways part is split by
    // cosine and sine while the height stays. At 1.25 radians a second, a full turn takes about 5
    // seconds.
    return at(0.58f + s * ec, centre_u + v, 0.38f - s * es);
  };
  const Vec3f hub = at(0.58f, centre_u, 0.38f);
  for (int k = 0; k < 16; ++k) {
    seg(star(k), star(k + 1), kBrightRed, 1.3f, 0.01f);
    // Spokes run from the hub to the four notches, not to the tips.
    if (k % 4 == 2) seg(hub, star(k), kRed, 1.0f, 0.012f);
  }

  // The target given here must be the one tested at the top, or the ring and the pick would stand
  // for different figures.
  npc_tags_and_pick(scene,
                    {{c.x, kFloor, c.z}, 2.62f, 72.0f, AnchorPickRule{0.64f, 16.0f, 96.0f, 16.0f, 8.0f}, 56.0f,
                     "Emissary Vael'Kor", "Veskar Empire Legate", kBrightRed, target::EmissaryVaelKor{}},
                    targeted, picks);
}

void draw_ascetic(const FigureScene& scene, FigurePicks& picks) {
  const PlanarPoint c = kAscetic;
  if (beyond_cull(c.x, c.z, scene.eye_x, scene.eye_z, kHallNpcCullRadius)) return;
  const BodyFrame fr = body_frame(scene);
  const f32 t = fr.t;
  const bool targeted = is_targeted(scene.world, target::AsceticVaelThun{});
  const ModelFrame m({c.x, kFloor, c.z}, npc_facing_yaw(scene.world, NpcId::AsceticVaelThun, 1.18f));
  auto seg = [&](Vec3f a, Vec3f b, Rgba colour, f32 width) { fr.segment(a, b, colour, kHallNpcFog, width); };
  // Breathing: the waist a little, everything above it more.
  const f32 breath = std::sin(1.4f * t);
  // The waist moves by up to 0.006 and the upper body by up to 0.014. At full breath the waist
  // rises from 0.92 to 0.926 and the shoulders from 1.46 to 1.474.
  const f32 bl = 0.006f * breath, b = 0.014f * breath;
  // Upper-body points go through this helper, so torso, arms and head rise together and keep their
  // shape; only the lines down to the waist stretch.
  auto up = [&](f32 x, f32 u, f32 f) { return m.at(x, u + b, f); };
  // Worked out once, so the petals, the charm and the line across the face pulse in step.
  const Rgba glow = scale_colour(palette_colour(kCharmGlow, scene.palette), pulse(0.58f, 0.22f, 1.35f, t));

  // Prayer mat with four petals.
  auto mat = [&](f32 r, f32 a, f32 lift) {
    return Vec3f{c.x + r * std::cos(a), kFloor + lift, c.z + r * std::sin(a)};
  };
  for (int k = 0; k < 8; ++k) {
    const f32 a0 = kTurn * static_cast<f32>(k) / 8.0f, a1 = kTurn * static_cast<f32>(k + 1) / 8.0f;
    const Vec3f p0 = mat(0.64f, a0, 0.025f), p1 = mat(0.64f, a1, 0.025f);
    seg(p0, p1, kSteel, 1.0f);
    if (k % 2 == 0) {
      // The petal's tip lies half a step past corner k, at radius 0.8 against the mat's 0.64.
      // Taking only even corners gives four petals with a bare side between neighbours.
      const Vec3f petal = mat(0.8f, kTurn * (static_cast<f32>(k) + 0.5f) / 8.0f, 0.03f);
      seg(p0, petal, glow, 1.0f);
      seg(petal, p1, glow, 1.0f);
    }
  }
  if (targeted) floor_ring(fr, c, 0.88f + 0.04f * std::sin(3.2f * t), 0.045f, 1.15f * t, kHallGold, 1.25f);

  // Robe.
  constexpr f32 kHem[6][2] = {{0.0f, 0.38f}, {0.42f, 0.18f}, {0.36f, -0.24f}, {0.0f, -0.34f}, {-0.36f, -0.24f}, {-0.42f, 0.18f}};
  constexpr f32 kWaist[6][2] = {{0.0f, 0.21f}, {0.23f, 0.1f}, {0.21f, -0.14f}, {0.0f, -0.2f}, {-0.21f, -0.14f}, {-0.23f, 0.1f}};
  std::array<Vec3f, 6> hem, waist;
  for (int i = 0; i < 6; ++i) {
    // The hem leaves out the breath, so the robe stays planted on the floor while the waist above
    // it moves.
    hem[i] = m.at(kHem[i][0], 0.03f, kHem[i][1]);
    waist[i] = m.at(kWaist[i][0], 0.92f + bl, kWaist[i][1]);
  }
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    seg(hem[i], hem[j], kSteel, 1.15f);
    seg(waist[i], waist[j], kHallGold, 1.25f);
    seg(hem[i], waist[i], (i == 0 || i == 3) ? kCrimson : kSteel, 1.1f);
  }

  // Prayer cord, swinging with the breath.
  const Vec3f knot = m.at(0.04f, 0.9f + bl, 0.23f);
  // The two ends swing against each other: at full breath their sideways places are 0.028 and
  // 0.062, and at the opposite extreme -0.008 and 0.098. Only the knot rises with the waist.
  seg(knot, m.at(0.01f + 0.018f * breath, 0.42f, 0.3f), kHallGold, 1.15f);
  seg(knot, m.at(0.08f - 0.018f * breath, 0.48f, 0.29f), kHallGold, 1.1f);

  // Torso.
  const Vec3f sl = up(-0.33f, 1.46f, -0.02f), sr = up(0.33f, 1.46f, -0.02f), back = up(0.0f, 1.34f, -0.18f);
  const Vec3f nl = up(-0.14f, 1.56f, 0.1f), nr = up(0.14f, 1.56f, 0.1f), vee = up(0.0f, 1.2f, 0.21f);
  seg(waist[1], sr, kSteel, 1.15f);
  seg(waist[5], sl, kSteel, 1.15f);
  seg(waist[3], back, kShade, 1.15f);
  seg(sl, back, kSteel, 1.15f);
  seg(sr, back, kSteel, 1.15f);
  seg(sl, nl, kSteel, 1.15f);
  seg(sr, nr, kSteel, 1.15f);
  seg(nl, vee, kCrimson, 1.15f);
  seg(nr, vee, kCrimson, 1.15f);
  seg(vee, waist[0], kCrimson, 1.15f);

  // Arms with the hands joined at J.
  const Vec3f joined = up(0.0f, 1.13f, 0.28f);
  // One pass for each arm. The sign mirrors the sideways offsets, and the shoulder is chosen to
  // match, so both arms share the same numbers.
  for (f32 side : {-1.0f, 1.0f}) {
    const Vec3f shoulder = side < 0.0f ? sl : sr;
    const Vec3f elbow = up(side * 0.38f, 1.16f, 0.12f), wrist = up(side * 0.28f, 0.88f, 0.22f);
    const Vec3f fingers = up(side * 0.07f, 1.0f, 0.3f);
    seg(shoulder, elbow, kSteel, 1.2f);
    seg(elbow, joined, kCrimson, 1.2f);
    seg(elbow, wrist, kSteel, 1.15f);
    seg(wrist, fingers, kHallGold, 1.15f);
    seg(fingers, joined, kHallGold, 1.15f);
  }
  seg(up(-0.07f, 1.0f, 0.3f), up(0.07f, 1.0f, 0.3f), kCrimson, 1.2f);

  // The charm between the hands.
  const Vec3f charm[4] = {joined, up(-0.05f, 1.05f, 0.33f), up(0.0f, 0.95f, 0.34f), up(0.05f, 1.05f, 0.33f)};
  // The loop starts at the point where the hands join and returns to it, so the charm hangs from
  // the hands and moves with them.
  for (int i = 0; i < 4; ++i) seg(charm[i], charm[(i + 1) % 4], glow, 1.1f);

  // Head.
  const Vec3f crown = up(0.0f, 2.06f, -0.04f), face = up(0.0f, 1.88f, 0.2f);
  // These points connect back to the collar and shoulder points of the torso, so moving either set
  // changes the neck lines as well.
  const Vec3f gl = up(-0.18f, 1.72f, 0.12f), gr = up(0.18f, 1.72f, 0.12f), nape = up(0.0f, 1.74f, -0.22f);
  seg(crown, face, kCrimson, 1.2f);
  seg(face, gl, kHallGold, 1.2f);
  seg(face, gr, kHallGold, 1.2f);
  seg(gl, nl, kHallGold, 1.2f);
  seg(gr, nr, kHallGold, 1.2f);
  seg(crown, gl, kSteel, 1.2f);
  seg(crown, gr, kSteel, 1.2f);
  seg(crown, nape, kSteel, 1.2f);
  seg(nape, sl, kShade, 1.2f);
  seg(nape, sr, kShade, 1.2f);
  seg(up(-0.08f, 1.76f, 0.13f), up(0.08f, 1.76f, 0.13f), glow, 1.35f);

  npc_tags_and_pick(scene,
                    {{c.x, kFloor, c.z}, 2.48f, 72.0f, AnchorPickRule{0.62f, 16.0f, 96.0f, 16.0f, 8.0f}, 56.0f,
                     "Ascetic Vael'Thun", "Veskar Empire Monk", kHallGold, target::AsceticVaelThun{}},
                    targeted, picks);
}

}  // namespace

// Each figure culls itself, so one can be drawn without the other, and both add to the same picks.
void draw_hall_npcs(const FigureScene& scene, FigurePicks& picks) {
  draw_emissary(scene, picks);
  draw_ascetic(scene, picks);
}

}  // namespace talvo
