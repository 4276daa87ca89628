// The preview figure: a fixed wire frame turned about its vertical axis and
// projected with a mild perspective.
//
// [SECTION] Gear
// [SECTION] Colours
// [SECTION] Figure tables
// [SECTION] Drawing
#include "ui/account/char_preview.hpp"

#include <algorithm>
#include <cmath>

#include "proto/classes.hpp"
#include "ui/vector_world/held_weapon.hpp"

namespace talvo {

// [SECTION] Gear

namespace {
// Turns a class and the worn gear into a small rotating wire figure, and supplies the class
// lookups that the select screen shares. An id is first folded to one of three classes, and the
// result indexes each per-class table. Gear is resolved from the select state and the roster,
// falling back to a starter weapon. Drawing then walks constant segment tables, turns each point
// by the angle, projects it and emits lines. There is no depth sorting, so table order and call
// order decide what lies on top.
constexpr std::string_view kClassLabels[3] = {"GUARDIAN", "CONDUIT", "EXPLORER"};
}  // namespace

// An id other than the conduit or explorer becomes the guardian, so the result can index a
// three-row table.
ClassId screen_class(ClassId id) {
  return id == ClassId::Conduit || id == ClassId::Explorer ? id : ClassId::Guardian;
}

ClassId screen_class(std::string_view word) { return screen_class(parse_class_name(word)); }

// The cast needs the three enumerators to be 0, 1 and 2 in the row order of the tables.
// Renumbering them would pick wrong rows or read past the end.
std::size_t class_row(ClassId id) { return static_cast<std::size_t>(screen_class(id)); }

std::string_view class_label(ClassId id) { return kClassLabels[class_row(id)]; }

// Compares the raw id, so an explorer or an unknown id gets the same weapon as a guardian.
std::string_view starter_weapon(ClassId class_id) {
  return class_id == ClassId::Conduit ? "starter_resonance_baton" : "starter_energy_lash";
}

namespace {

std::optional<std::string> id_key_of(const JsonValue& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find("id_key");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  std::string key = it->get<std::string>();
  // An empty key counts as no key, which lets the search go on and the starter weapon step in.
  if (key.empty()) return std::nullopt;
  return key;
}

// The entry must already be known to be an object; equipped_item_key tests that first.
bool slot_is(const JsonValue& entry, int slot) {
  auto it = entry.find("slot");
  if (it == entry.end() || !it->is_number_integer()) return false;  // 17.0 is a float: no match
  // Unsigned values are compared as u64, so one above the i64 range cannot wrap into a match. The
  // slot must not be negative, since the cast would make it huge.
  if (it->is_number_unsigned()) return it->get<u64>() == static_cast<u64>(slot);
  return it->get<i64>() == slot;
}

}  // namespace

// Accepts two shapes. For slot 17, an items list is searched for an element with slot 17 and a
// usable key; if none is found, the member named "17" is tried. Data that is not an object gives
// nullopt.
std::optional<std::string> equipped_item_key(const JsonValue& equipped, int slot) {
  if (!equipped.is_object()) return std::nullopt;
  auto items = equipped.find("items");
  if (items != equipped.end() && items->is_array()) {
    // The first element of that slot with a key: an emptied entry before it
    // does not hide the item worn.
    for (const JsonValue& e : *items)
      if (e.is_object() && slot_is(e, slot))
        if (auto key = id_key_of(e)) return key;
  }
  auto member = equipped.find(std::to_string(slot));
  if (member != equipped.end()) return id_key_of(*member);
  return std::nullopt;
}

// The open create form wins over the selection and shows the chosen class with starter gear and no
// chest key. A valid selection shows the worn items. An index past the roster leaves the default
// guardian.
PreviewGear resolve_preview_gear(const CharacterSelectState& s, const CharacterRoster& roster) {
  PreviewGear g;
  if (s.create_open) {
    g.class_id = screen_class(s.create_class);
    g.weapon_key = starter_weapon(g.class_id);
  } else if (s.selected < roster.slots.size()) {
    const CharacterSlotSummary& slot = roster.slots[s.selected];
    g.class_id = screen_class(slot.class_id);
    // Slot 17 holds the weapon and slot 9 the chest. Only the weapon has a fallback, because a
    // missing chest key simply means no plates.
    g.weapon_key = equipped_item_key(slot.equipped_json, 17).value_or(std::string(starter_weapon(g.class_id)));
    g.chest_key = equipped_item_key(slot.equipped_json, 9);
  } else {
    g.weapon_key = starter_weapon(ClassId::Guardian);
  }
  return g;
}

// [SECTION] Colours

namespace {

// Rows follow class_row and columns follow the palette number.
constexpr Rgba kPreviewColours[3][4] = {
    {{16, 190, 108}, {255, 55, 55}, {0, 240, 255}, {72, 228, 172}},
    {{16, 190, 108}, {225, 28, 40}, {0, 240, 255}, {46, 158, 91}},
    {{225, 28, 40}, {225, 28, 40}, {255, 42, 133}, {208, 162, 64}},
};

// Clamps before the cast, because converting an out-of-range float to u8 is undefined. The
// fraction is dropped: 190 at 0.58 is 110.2 and gives 110.
u8 scaled_trunc(u8 c, f32 k) { return static_cast<u8>(std::clamp(static_cast<f32>(c) * k, 0.0f, 255.0f)); }
// Moves a channel the fraction k of its way to 255 and rounds: 190 at 0.35 is 212.75 and gives
// 213.
u8 toward_white(u8 c, f32 k) {
  return static_cast<u8>(std::clamp(std::round(static_cast<f32>(c) + (255.0f - static_cast<f32>(c)) * k), 0.0f, 255.0f));
}
// The source alpha is ignored and the result is opaque.
Rgba map(Rgba c, auto f) { return Rgba{f(c.r), f(c.g), f(c.b), 255}; }

}  // namespace

// The palette wraps at four, so 5 uses column 1 and no u8 value reads outside the table.
Rgba preview_body_colour(ClassId class_id, u8 palette) { return kPreviewColours[class_row(class_id)][palette % 4]; }

// [SECTION] Figure tables

namespace {

// The tables name a role instead of a colour, so they can stay constant while class, palette and
// pulse change the result.
enum class Tone : u8 { Body, Dim, Visor, P1, P2, P3 };

// Model space has y upwards with the feet near 0 and the crown at 1.9, and x and z measured from
// the turning axis. The width goes to the painter as it is, without perspective.
struct Seg {
  Vec3f a, b;
  Tone tone;
  f32 width;
};

// 31 body segments, in drawing order, split where the chest plates go.
constexpr Seg kBodyBeforePlates[] = {
    // ground mark
    {{0, 0.02f, 0.46f}, {0.46f, 0.02f, 0}, Tone::Dim, 1.0f},
    {{0.46f, 0.02f, 0}, {0, 0.02f, -0.46f}, Tone::Dim, 1.0f},
    {{0, 0.02f, -0.46f}, {-0.46f, 0.02f, 0}, Tone::Dim, 1.0f},
    {{-0.46f, 0.02f, 0}, {0, 0.02f, 0.46f}, Tone::Dim, 1.0f},
    // legs
    {{-0.14f, 0.86f, 0}, {-0.15f, 0.45f, 0.04f}, Tone::Body, 1.2f},
    {{-0.15f, 0.45f, 0.04f}, {-0.15f, 0.03f, 0.06f}, Tone::Body, 1.2f},
    {{0.14f, 0.86f, 0}, {0.15f, 0.45f, -0.04f}, Tone::Body, 1.2f},
    {{0.15f, 0.45f, -0.04f}, {0.15f, 0.03f, -0.06f}, Tone::Body, 1.2f},
    // torso
    {{0, 0.84f, 0}, {-0.3f, 1.42f, 0}, Tone::Body, 1.2f},
    {{-0.3f, 1.42f, 0}, {0, 1.5f, 0}, Tone::Body, 1.2f},
    {{0, 0.84f, 0}, {0.3f, 1.42f, 0}, Tone::Body, 1.2f},
    {{0.3f, 1.42f, 0}, {0, 1.5f, 0}, Tone::Body, 1.2f},
    {{0, 0.84f, 0}, {0, 1.24f, 0.14f}, Tone::Body, 1.2f},
    {{0, 1.24f, 0.14f}, {0, 1.5f, 0}, Tone::Body, 1.2f},
    {{0, 0.84f, 0}, {0, 1.24f, -0.13f}, Tone::Body, 1.2f},
    {{0, 1.24f, -0.13f}, {0, 1.5f, 0}, Tone::Body, 1.2f},
    // chest ring
    {{-0.3f, 1.42f, 0}, {0, 1.24f, 0.14f}, Tone::Dim, 1.0f},
    {{0, 1.24f, 0.14f}, {0.3f, 1.42f, 0}, Tone::Dim, 1.0f},
    {{0.3f, 1.42f, 0}, {0, 1.24f, -0.13f}, Tone::Dim, 1.0f},
    {{0, 1.24f, -0.13f}, {-0.3f, 1.42f, 0}, Tone::Dim, 1.0f},
};

// Drawn after the plates, so arms, head and visor lie over them.
constexpr Seg kBodyAfterPlates[] = {
    // arms
    {{-0.3f, 1.42f, 0}, {-0.36f, 0.96f, 0.04f}, Tone::Dim, 1.0f},
    {{0.3f, 1.42f, 0}, {0.36f, 0.96f, 0.1f}, Tone::Body, 1.2f},
    // head: chin and crown to each rim point
    {{0, 1.56f, 0}, {0, 1.73f, 0.16f}, Tone::Body, 1.2f},
    {{0, 1.9f, 0}, {0, 1.73f, 0.16f}, Tone::Body, 1.2f},
    {{0, 1.56f, 0}, {0, 1.73f, -0.15f}, Tone::Body, 1.2f},
    {{0, 1.9f, 0}, {0, 1.73f, -0.15f}, Tone::Body, 1.2f},
    {{0, 1.56f, 0}, {-0.14f, 1.73f, 0}, Tone::Body, 1.2f},
    {{0, 1.9f, 0}, {-0.14f, 1.73f, 0}, Tone::Body, 1.2f},
    {{0, 1.56f, 0}, {0.14f, 1.73f, 0}, Tone::Body, 1.2f},
    {{0, 1.9f, 0}, {0.14f, 1.73f, 0}, Tone::Body, 1.2f},
    // visor
    {{-0.11f, 1.75f, 0.13f}, {0.11f, 1.75f, 0.13f}, Tone::Visor, 1.45f},
};

// Catches a segment lost or doubled when rows move between the two tables.
static_assert(std::size(kBodyBeforePlates) + std::size(kBodyAfterPlates) == 31);

// Plate rows; a mirrored row is drawn with x negated first, then as written.
struct PlateRow {
  Seg seg;
  bool mirrored;
};

// Rows lying on x = 0 are not mirrored, since the copy would fall on the same line. The gem has
// both halves written out because its tones alternate around the rim, which mirroring would break.
constexpr PlateRow kFrontAndBackPlates[] = {
    {{{0, 1.44f, 0.14f}, {0.2f, 1.28f, 0.18f}, Tone::P1, 1.35f}, true},
    {{{0.2f, 1.28f, 0.18f}, {0.18f, 1.06f, 0.14f}, Tone::P3, 1.25f}, true},
    {{{0.18f, 1.06f, 0.14f}, {0, 0.94f, 0.16f}, Tone::P2, 1.25f}, true},
    {{{0.2f, 1.28f, 0.18f}, {0, 1.24f, 0.22f}, Tone::P2, 1.2f}, true},
    {{{0, 1.44f, 0.14f}, {0, 1.24f, 0.22f}, Tone::P1, 1.3f}, false},
    {{{0, 1.24f, 0.22f}, {0, 0.94f, 0.16f}, Tone::P1, 1.3f}, false},
    // gem
    {{{0, 1.34f, 0.23f}, {0.08f, 1.24f, 0.22f}, Tone::P2, 1.35f}, false},
    {{{0.08f, 1.24f, 0.22f}, {0, 1.14f, 0.21f}, Tone::P1, 1.35f}, false},
    {{{0, 1.14f, 0.21f}, {-0.08f, 1.24f, 0.22f}, Tone::P2, 1.35f}, false},
    {{{-0.08f, 1.24f, 0.22f}, {0, 1.34f, 0.23f}, Tone::P1, 1.35f}, false},
    // back plate
    {{{0, 1.46f, -0.13f}, {0.19f, 1.26f, -0.16f}, Tone::P3, 1.2f}, true},
    {{{0.19f, 1.26f, -0.16f}, {0, 0.98f, -0.15f}, Tone::P2, 1.15f}, true},
    {{{0, 1.46f, -0.13f}, {0, 1.28f, -0.21f}, Tone::P1, 1.25f}, false},
    {{{0, 1.28f, -0.21f}, {0, 0.98f, -0.15f}, Tone::P1, 1.25f}, false},
    {{{0.19f, 1.26f, -0.16f}, {0, 1.28f, -0.21f}, Tone::P2, 1.15f}, true},
};

// Drawn for the left shoulder (x negated), then the right.
constexpr Seg kShoulderRows[] = {
    {{0.2f, 1.28f, 0.18f}, {0.37f, 1.36f, 0.15f}, Tone::P3, 1.2f},
    {{0.19f, 1.26f, -0.16f}, {0.37f, 1.36f, -0.13f}, Tone::P3, 1.2f},
    {{0.28f, 1.44f, 0.02f}, {0.45f, 1.52f, 0.02f}, Tone::P1, 1.4f},
    {{0.45f, 1.52f, 0.02f}, {0.37f, 1.36f, 0.15f}, Tone::P2, 1.3f},
    {{0.45f, 1.52f, 0.02f}, {0.37f, 1.36f, -0.13f}, Tone::P2, 1.3f},
    {{0.37f, 1.36f, 0.15f}, {0.37f, 1.36f, -0.13f}, Tone::P1, 1.2f},
    {{0.28f, 1.44f, 0.02f}, {0.37f, 1.36f, 0.15f}, Tone::P1, 1.2f},
    {{0.28f, 1.44f, 0.02f}, {0.37f, 1.36f, -0.13f}, Tone::P1, 1.2f},
};

constexpr std::string_view kPrismaticCuirass = "prismatic_carapace_cuirass";

// [SECTION] Drawing

struct Projection {
  // The base is the screen point of the model origin, scale is pixels per model unit, and c and s
  // are the cosine and sine of the turn.
  f32 base_x, base_y, scale, c, s;
  // Rotates about the y axis: at a quarter turn a point at z = 1 moves to x = 1.
  Vec3f turn(Vec3f p) const { return Vec3f{p.x * c + p.z * s, p.y, p.z * c - p.x * s}; }
  PaintPoint project_turned(Vec3f t) const {
    // Points nearer the viewer have larger z and grow: z = 0.46 gives about 1.045 and z = -0.46
    // about 0.958. The divisor reaches zero near z = 10.6, far outside the body.
    const f32 f = 3.6f / (3.6f - 0.34f * t.z);
    // Screen y grows downwards, so model height is subtracted.
    return PaintPoint{base_x + scale * f * t.x, base_y - scale * f * t.y};
  }
  PaintPoint project(Vec3f p) const { return project_turned(turn(p)); }
};

Vec3f mirror(Vec3f p, f32 sx) { return Vec3f{p.x * sx, p.y, p.z}; }

}  // namespace

void draw_operator_preview(Painter& painter, PaintPoint box_min, PaintPoint box_max, f32 theta, const PreviewGear& gear,
                           u8 palette) {
  const ChromePalette& pal = chrome_palette(palette);
  painter.rect_filled(box_min, box_max, kBlack);
  painter.rect(box_min, box_max, pal.dim, 1.0f);

  const f32 box_h = box_max.y - box_min.y;
  const f32 cx = (box_min.x + box_max.x) * 0.5f;
  // The feet stand 28 px above the box bottom, leaving room for the label. A box 214 px high gives
  // a scale of 85.6, so the crown is about 163 px up.
  const Projection pr{cx, box_max.y - 28.0f, std::min(std::max(0.4f * box_h, 56.0f), 92.0f), std::cos(theta),
                      std::sin(theta)};

  const Rgba body = preview_body_colour(gear.class_id, palette);
  // Runs between 0.82 and 1 and depends on the angle alone, so no separate clock is needed.
  const f32 pulse = std::min(1.0f, 0.82f + 0.18f * std::fabs(std::sin(2.4f * theta)));
  auto tone = [&](Tone t) -> Rgba {
    switch (t) {
      case Tone::Body: return body;
      case Tone::Dim: return map(body, [](u8 c) { return scaled_trunc(c, 0.58f); });
      case Tone::Visor: return map(body, [](u8 c) { return toward_white(c, 0.35f); });
      case Tone::P1: return map(Rgba{92, 238, 255, 255}, [&](u8 c) { return scaled_trunc(c, pulse); });
      case Tone::P2: return map(Rgba{194, 124, 255, 255}, [&](u8 c) { return scaled_trunc(c, pulse); });
      case Tone::P3: return Rgba{64, 198, 224, 255};
    }
    // Reached only for a value outside the enumerators; without a default case, compilers can warn
    // about an unhandled tone.
    return body;
  };
  auto draw = [&](const Seg& s, f32 sx) {
    painter.line(pr.project(mirror(s.a, sx)), pr.project(mirror(s.b, sx)), tone(s.tone), s.width);
  };

  for (const Seg& s : kBodyBeforePlates) draw(s, 1.0f);
  if (gear.chest_key && *gear.chest_key == kPrismaticCuirass) {
    for (const PlateRow& row : kFrontAndBackPlates) {
      if (row.mirrored) draw(row.seg, -1.0f);
      draw(row.seg, 1.0f);
    }
    for (f32 side : {-1.0f, 1.0f})
      for (const Seg& s : kShoulderRows) draw(s, side);
  }
  for (const Seg& s : kBodyAfterPlates) draw(s, 1.0f);

  // The weapon, in the hand at the end of the right arm.
  const Vec3f hand = pr.turn(Vec3f{0.36f, 0.96f, 0.1f});
  const Rgba weapon = map(body, [](u8 c) { return toward_white(c, 0.3f); });
  // The hand is passed already turned, and the returned points go through project_turned; using
  // project would rotate them twice. Sine comes before cosine here, and the compiler would not
  // notice a swap.
  for (const HeldWeaponSegment& s : paint_held_weapon(gear.weapon_key, hand, pr.s, pr.c, 1.4f * theta))
    painter.line(pr.project_turned(s.a), pr.project_turned(s.b), weapon, s.width);

  painter.text_centred(PaintPoint{cx, box_max.y - 10.0f}, class_label(gear.class_id), 8.8f,
                       body);
}

}  // namespace talvo
