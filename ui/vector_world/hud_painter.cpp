// Index
//   [SECTION] Primitives
//   [SECTION] Target frame contents
//   [SECTION] The stack
#include "ui/vector_world/hud_painter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/float.hpp"
#include "base/unicode.hpp"
#include "client/world/ability_use.hpp"
#include "client/world/hud_texts.hpp"
#include "client/world/operator_lookup.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/aliases.hpp"
#include "proto/classes.hpp"
#include "proto/combat.hpp"
#include "proto/item_catalog.hpp"
#include "proto/regions.hpp"
#include "proto/terrain.hpp"
#include "proto/water.hpp"
#include "ui/vector_world/hud_colours.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/render_colour.hpp"

namespace talvo {

namespace {

// [SECTION] Primitives

constexpr f32 kFillScale = 0.72f;
constexpr f32 kPartyFillScale = 0.8f;
// Below this share of hit points both the operator's own bar and the party bars change to their
// low colour.
constexpr f32 kLowFraction = 0.35f;
constexpr f32 kPartyRow = 17.0f;
constexpr std::size_t kPartyNameChars = 12;

// The maximum is raised to at least 1, so a maximum of 0 causes no division by zero: 5 of 0 gives
// a full bar, and a negative value an empty one.
f32 fraction_of(i32 value, i32 maximum) {
  return std::clamp(static_cast<f32>(value) / static_cast<f32>(std::max(maximum, 1)), 0.0f, 1.0f);
}

// A black bar, its fill from the left (none when narrower than a quarter
// point), then its outline.
void paint_bar(Painter& p, PaintPoint min, PaintPoint max, f32 fraction, Rgba fill, Rgba outline) {
  p.rect_filled(min, max, kBlack);
  // The fill leaves one point free on each side for the outline: a bar 100 wide at 0.35 gets a
  // fill of 0.35 * 98 = 34.3.
  const f32 w = fraction * (max.x - min.x - 2.0f);
  if (w > 0.25f) p.rect_filled({min.x + 1.0f, min.y + 1.0f}, {min.x + 1.0f + w, max.y - 1.0f}, fill);
  p.rect(min, max, outline, 1.0f);
}

void text_left(Painter& p, f32 size, PaintPoint at, std::string_view s, Rgba colour) {
  p.text(FontFamily::Monospace, size, at, TextAlign::Start, TextAlign::Centre, s, colour);
}

void text_right(Painter& p, f32 size, PaintPoint at, std::string_view s, Rgba colour) {
  p.text(FontFamily::Monospace, size, at, TextAlign::End, TextAlign::Centre, s, colour);
}

// The edges count as inside, and with no pointer position the answer is false.
bool inside(std::optional<ScreenPoint> pt, PaintPoint min, PaintPoint max) {
  return pt && pt->x >= min.x && pt->x <= max.x && pt->y >= min.y && pt->y <= max.y;
}

std::string ward_tooltip(u32 seconds) {
  return fmt::format("Phase Ward ({}) — Increases AC and Maximum HP", hud_duration_text(seconds));
}

// The ward badge: a black square outlined in the ward colour with the
// octagon inside.
void paint_ward_badge(Painter& p, PaintPoint min, PaintPoint max, f32 stroke) {
  p.rect_filled(min, max, kHudBadgeFill);
  p.rect(min, max, kHudWard, 1.0f);
  paint_octagon_badge(p, min, max, stroke);
}

// Consider colours by band, weakest first (bands 0 and 1 share one, so do
// 2 and 3).
constexpr std::array<Rgba, 7> kConsiderColours = {{
    {36, 216, 100}, {36, 216, 100}, {62, 166, 255}, {62, 166, 255}, {234, 239, 247}, {245, 209, 52}, {255, 42, 60}}};

// The band is used directly as the index, so its values must keep to 0 to 6 in the table's order.
Rgba consider_colour(ConsiderBand band) { return kConsiderColours[static_cast<std::size_t>(band)]; }

// The same colours by plain level arithmetic, for operators, the sandworm
// and relay creatures.
Rgba level_consider_colour(i32 own_level, i32 other) {
  // At own level 30 the limit is max(4, 10) = 10: level 20 is still blue and level 19 turns green.
  // Above, one or two levels are yellow and three or more red. The difference is taken in 64 bits
  // so that extreme levels cannot overflow it.
  const i32 l = std::max(own_level, 1);
  const i64 up = static_cast<i64>(other) - l;
  if (up > 2) return kConsiderColours[6];
  if (up >= 1) return kConsiderColours[5];
  if (up == 0) return kConsiderColours[4];
  if (-up > std::max(4, l / 3)) return kConsiderColours[0];
  return kConsiderColours[2];
}

// Leading at-signs and ASCII case are ignored, so "@Mira" and "mira" match.
bool same_alias(std::string_view a, std::string_view b) { return ascii_ieq(strip_leading_at(a), strip_leading_at(b)); }

bool targets_operator(const VectorWorld& w, std::string_view alias) {
  const auto* op = w.target ? std::get_if<target::Operator>(&*w.target) : nullptr;
  return op && same_alias(op->alias, alias);
}

// [SECTION] Target frame contents

struct TargetFrame {
  // What the frame shows for one target. The frame colour also serves the name and the label; an
  // empty label is not drawn, and ward_secs of 0 means no badge.
  std::string name;
  std::string label;
  Rgba frame;
  Rgba bar;
  f32 fraction = 1.0f;
  u32 ward_secs = 0;
};

// The visitor for the target variant: std::visit picks the call operator for the kind of target,
// so a new kind needs one of its own. An empty result means that no frame is drawn and the stack
// does not grow; the target itself stays set. It holds references, so it must not outlive the call
// that builds it.
struct FrameContext {
  const VectorWorld& w;
  const OperatorFrameStats& stats;
  const HudPalette& pal;
  WorldPoint feet;

  bool visible(f32 x, f32 z) const {
    // The other point is taken at ground height under x, z, whatever height the creature or item
    // itself has.
    return mutually_visible(w.camera_eye, feet, WorldPoint{x, ground_height(x, z), z});
  }
  // Raised to at least 1, which also keeps the cast to unsigned in banded() from wrapping on a
  // negative level.
  i32 own_level() const { return std::max(stats.level, 1); }
  Rgba banded(i32 level) const { return consider_colour(consider_band(static_cast<u32>(own_level()), level)); }
  static std::string level_label(i32 level, bool aggro) {
    return aggro ? fmt::format("LV{} · AGGRO", level) : fmt::format("LV{}", level);
  }

  template <class Slot>
  static bool alive(const Slot& s) {
    // A slot must have hit points left and its respawn timer run out; either one failing leaves
    // the target without a frame.
    return s.hp >= 1 && s.respawn_timer <= 0.0f;
  }
  template <class Slot>
  std::optional<TargetFrame> creature(const Slot& s, std::string_view name) const {
    if (!alive(s)) return std::nullopt;
    const Rgba c = banded(s.level);
    return TargetFrame{std::string(name), level_label(s.level, s.aggro), c, c, fraction_of(s.hp, s.max_hp)};
  }
  // For targets shown without hit points: the bar is full and in the accent colour, whatever the
  // frame's colour.
  TargetFrame fixed(std::string_view name, std::string_view label, Rgba frame) const {
    return TargetFrame{std::string(name), std::string(label), frame, pal.accent, 1.0f};
  }

  std::optional<TargetFrame> operator()(const target::SelfOperator&) const {
    return TargetFrame{clean_alias(w.local_alias), fmt::format("LV{} · SELF", own_level()), pal.accent,
                       pal.accent, fraction_of(stats.hp, stats.max_hp), stats.phase_ward_secs};
  }
  std::optional<TargetFrame> operator()(const target::Operator& t) const {
    // These defaults stand outside relay mode and for an alias that is not found: level 1, a full
    // bar and no ward.
    i32 level = 1;
    f32 fraction = 1.0f;
    u32 ward = 0;
    if (w.relay_mode) {
      const std::string_view id = strip_leading_at(t.alias);
      if (const RemoteOperator* op = find_alias_ignore_case(std::span<const RemoteOperator>(w.remote_operators), id,
                                                            [](const RemoteOperator& o) { return std::string_view(o.alias); })) {
        level = std::max(op->level, 1);
        fraction = fraction_of(op->hp, op->max_hp);
        ward = op->phase_ward_secs;
      } else {
        // Party members are searched only when no remote operator matches, and they supply just
        // the ward time; level and bar keep their defaults.
        for (const PartyMemberState& m : w.party_members) {
          if (same_alias(m.alias, id)) {
            ward = m.phase_ward_secs;
            break;
          }
        }
      }
    }
    return TargetFrame{clean_alias(t.alias), {}, level_consider_colour(stats.level, level), pal.accent, fraction, ward};
  }
  std::optional<TargetFrame> operator()(const target::Sentinel& t) const {
    // The mask keeps the index at 0 or 1, so a slot of 2 reads entry 0.
    return fixed(w.sentinels[t.slot & 1u].name, "LV50 · SENTINEL", pal.accent);
  }
  std::optional<TargetFrame> operator()(const target::KraaVek&) const {
    return fixed("Kraa'Vek", "LV35 · MERCHANT", pal.accent);
  }
  std::optional<TargetFrame> operator()(const target::KaelZir&) const {
    return fixed("Kael'Zir", "LV35 · NOMAD TRADER", {232, 184, 88});
  }
  std::optional<TargetFrame> operator()(const target::SuraVel&) const {
    return fixed("Sura'Vel", "LV32 · SHELL-SHAPER", {96, 224, 248});
  }
  std::optional<TargetFrame> operator()(const target::EmissaryVaelKor&) const {
    return fixed("Emissary Vael'Kor", "LV65 · LEGATE", {255, 55, 55});
  }
  std::optional<TargetFrame> operator()(const target::AsceticVaelThun&) const {
    return fixed("Ascetic Vael'Thun", "LV60 · MONK", {214, 168, 92});
  }
  std::optional<TargetFrame> operator()(const target::SandboxDesertSnake& t) const {
    if (t.slot >= w.sidewinders.size()) return std::nullopt;
    const SidewinderSlot& s = w.sidewinders[t.slot];
    if (!alive(s)) return std::nullopt;
    // Coloured as a level 1 creature whatever the slot holds, with the hit point colour for the
    // bar, and labelled only while it is hostile.
    return TargetFrame{"a_desert_snake", s.aggro ? "AGGRO" : "", banded(1), pal.hp_fill, fraction_of(s.hp, s.max_hp)};
  }
  std::optional<TargetFrame> operator()(const target::SandboxLargeSnake& t) const {
    if (t.slot > 5) return std::nullopt;
    // Large snakes use entries 0 to 5 of creature_slots and scorpions the 14 after them, 6 to 19.
    // The bounds in these two methods must change together with that layout.
    return creature(w.creature_slots[t.slot], "a_large_snake");
  }
  std::optional<TargetFrame> operator()(const target::SandboxScorpion& t) const {
    if (t.index > 13) return std::nullopt;
    return creature(w.creature_slots[6 + t.index], "a_desert_scorpion");
  }
  std::optional<TargetFrame> operator()(const target::Creature& t) const {
    if (t.index >= w.sandbox_creatures.size()) return std::nullopt;
    const SandboxCreature& c = w.sandbox_creatures[t.index];
    // The living test comes first, so sight is worked out only for creatures that could be shown.
    if (!alive(c) || !visible(c.x, c.z)) return std::nullopt;
    return creature(c, mob_kind_name(c.kind));
  }
  std::optional<TargetFrame> operator()(const target::SandboxSandworm&) const {
    if (w.worm_hp < 1) return std::nullopt;
    const Rgba c = level_consider_colour(stats.level, 25);
    return TargetFrame{"an_ancient_sandworm", w.worm_engaged ? "LV25 · AGGRO" : "LV25 · APEX", c, c,
                       fraction_of(w.worm_hp, w.worm_max_hp)};
  }
  std::optional<TargetFrame> operator()(const target::Mob& t) const {
    for (const RelayMob& m : w.relay_mobs) {
      // A creature with the right id that is dead or out of sight is passed over like a stranger,
      // so the search normally runs out and gives no frame.
      if (m.mob_id != t.mob_id || m.hp <= 0 || !visible(m.x, m.z)) continue;
      // The level is raised to 1 for the colour only; the label shows it as received.
      const Rgba c = level_consider_colour(stats.level, std::max<i32>(m.level, 1));
      return TargetFrame{std::string(mob_kind_name(m.kind)), level_label(m.level, m.aggro), c, c,
                         fraction_of(m.hp, m.max_hp)};
    }
    return std::nullopt;
  }
  std::optional<TargetFrame> operator()(const target::Corpse& t) const {
    for (const WorldCorpse& c : w.corpses) {
      if (c.corpse_id != t.corpse_id || !visible(c.x, c.z)) continue;
      const bool player_unrezzed = c.is_player_corpse && !c.rezzed;
      // Only a player's corpse that has not been rezzed stands out in the SRC colour; the others
      // take the heading colour. The bar is empty for all of them.
      const Rgba colour = player_unrezzed ? pal.src_base : pal.title;
      const std::string_view label = !c.is_player_corpse ? "CORPSE" : c.rezzed ? "REZZED CORPSE" : "PLAYER CORPSE";
      return TargetFrame{c.name, std::string(label), colour, colour, 0.0f};
    }
    return std::nullopt;
  }
  std::optional<TargetFrame> operator()(const target::GroundItem& t) const {
    for (const GroundItem& g : w.ground_items) {
      if (g.ground_id != t.ground_id || !visible(g.x, g.z)) continue;
      const ItemDef* def = find_item_def(g.id_key);
      // An item without a definition is shown by its raw key and as a plain ground item.
      const std::string_view name = def ? def->item_name : std::string_view(g.id_key);
      const bool bag = def && def->container_slots > 0;
      return fixed(name, bag ? "DROPPED BAG" : "GROUND ITEM", pal.accent);
    }
    return std::nullopt;
  }
  std::optional<TargetFrame> operator()(const target::Skiff& t) const {
    // The id wraps round the number of skiffs, so any id gives a valid slot.
    const u8 slot = t.skiff_id % SKIFF_COUNT;
    return fixed(slot == TANDEM_SLOT ? "SAND_SKIFF // MK-II TANDEM" : "SAND_SKIFF // MK-I",
                 w.skiffs[slot].pilot_id ? "SKIFF · PILOTED" : "SKIFF · STANDBY", pal.accent);
  }
};

// A chip of text above the stack: a box around the text, centred on the
// column, its bottom 4 above `top`; returns the box's top.
f32 paint_chip(Painter& p, f32 centre_x, f32 top, std::string_view text, f32 size, Rgba colour, Rgba outline,
               PaintPoint pad) {
  const PaintPoint ts = p.text_size(FontFamily::Monospace, size, text);
  // The box is 12 wider than the text, so a pad.x of 6 centres it. With top at 500, text 10 high
  // and pad.y 3, the box runs from 480 to 496 and 480 is returned.
  const f32 w = ts.x + 12.0f, h = ts.y + pad.y * 2.0f;
  const PaintPoint min{centre_x - w * 0.5f, top - 4.0f - h};
  const PaintPoint max{min.x + w, top - 4.0f};
  p.rect_filled(min, max, kBlack);
  p.rect(min, max, outline, 1.0f);
  p.text(FontFamily::Monospace, size, {min.x + pad.x, min.y + pad.y}, TextAlign::Start, TextAlign::Start, text,
         colour);
  return min.y;
}

}  // namespace

// [SECTION] The stack

f32 paint_viewport_hud(const VectorWorld& w, Painter& p, const ViewportRect& viewport,
                       const OperatorFrameStats& stats, u8 palette, bool japanese, std::optional<ScreenPoint> hover) {
  const HudPalette& pal = hud_palette(palette);
  const HudColumn col = hud_column(viewport);
  const f32 L = col.left, R = col.right;
  // The upper edge of what has been stacked so far. Each later part is placed above it and then
  // moves it up, so an absent part leaves no gap and the order of the steps is the order on
  // screen.
  f32 top = col.vitals_top;
  // Filled by whichever hovered row or badge is painted last, and shown as the chip at the end,
  // once the height of the stack is known.
  std::string hover_text;

  // 1. Vitals panel.
  const bool self_targeted = w.target && std::holds_alternative<target::SelfOperator>(*w.target);
  p.rect_filled({L, col.vitals_top}, {R, col.vitals_bottom}, kBlack);
  p.rect({L, col.vitals_top}, {R, col.vitals_bottom}, self_targeted ? pal.accent : pal.dim, 1.0f);

  // 2. Environment.
  const f32 height = avatar_height(w);
  const f32 glow = sky_glow_strength(w);
  const bool near_oasis = at_origin_spring(w.avatar_x, w.avatar_z);
  // The pulse is mixed in only under a visible sky glow or at the spring; otherwise the plain base
  // colour is used.
  const Rgba src_colour = glow > 0.01f || near_oasis
                              ? shade_color(pal.src_base, pal.src_pulse, oasis_pulse(glow, w.world_clock))
                              : pal.src_base;
  const bool under_water = is_head_underwater(w.avatar_x, height, w.avatar_z, w.sit_blend >= 0.5f || w.sitting,
                                              w.piloting || w.riding_aft);

  // 3. Bar values.
  const f32 hp_fraction = fraction_of(stats.hp, stats.max_hp);
  const std::string hp_text = stats.phase_ward_secs != 0 ? fmt::format("{}/{} +W", stats.hp, stats.max_hp)
                                                         : fmt::format("{}/{}", stats.hp, stats.max_hp);
  // The larger of the two pools, and at least 1, which keeps the clamp's bounds in order and the
  // division below away from zero.
  const i32 src_max = std::max({stats.max_src, stats.second_max_src, 1});
  // The second pool is read only when the first has no maximum: with max_src 0, second_max_src 80
  // and second_src 20 the row shows 20/80 and a quarter bar.
  const i32 src_now = std::clamp(stats.max_src < 1 ? stats.second_src : stats.src, 0, src_max);
  const f32 src_fraction = std::min(1.0f, static_cast<f32>(src_now) / static_cast<f32>(src_max));
  // The text shows the rounded value without limits, while the bar is held between 0 and 1.
  const i32 oxy_percent = saturating_cast<i32>(std::round(w.endurance));
  const f32 oxy_fraction = std::clamp(w.endurance / 100.0f, 0.0f, 1.0f);

  // 4. Vitals rows: HP, SRC, OXY.
  struct Row {
    std::string_view label;
    Rgba fill, label_colour;
    std::string value;
    f32 fraction;
    std::string_view long_label;
  };
  // Tests the rounded percentage, so 25.4 counts as low and 25.5, which rounds to 26, does not.
  const Rgba oxy_under = oxy_percent < 26 ? kHudOxygenLow : kHudOxygenGood;
  const Row rows[3] = {
      {"HP", hp_fraction < kLowFraction ? kHudLowHp : pal.hp_fill, pal.title, hp_text, hp_fraction,
       japanese ? "HP // 体力" : "HP // HEALTH"},
      {"SRC", src_colour, near_oasis ? src_colour : pal.title, fmt::format("{}/{}", src_now, src_max), src_fraction,
       near_oasis ? (japanese ? "SRC // ソース同調 · 水辺の共鳴" : "SRC // ATTUNED · OASIS HARMONIC")
                  : (japanese ? "SRC // ソース" : "SRC // SOURCE")},
      {"OXY", under_water ? oxy_under : pal.accent, under_water ? oxy_under : pal.title,
       fmt::format("{}%", oxy_percent), oxy_fraction, japanese ? "OXY // 酸素・呼吸" : "OXY // OXYGEN & RESPIRATION"},
  };
  for (int j = 0; j < 3; ++j) {
    const Row& r = rows[j];
    // The rows start 4.5, 19 and 33.5 below the panel's top. Each reacts to the pointer over 12
    // points of height and the full column width, so the 2.5 between rows gives no tooltip.
    const f32 t = col.vitals_top + 4.5f + 14.5f * static_cast<f32>(j);
    text_left(p, 8.8f, {L + 6.0f, t + 5.5f}, r.label, r.label_colour);
    paint_bar(p, {L + 38.0f, t}, {R - 6.0f, t + 11.0f}, r.fraction, scale_colour(r.fill, kFillScale), pal.dim);
    text_right(p, 8.6f, {R - 10.0f, t + 5.5f}, r.value, pal.value_text);
    if (inside(hover, {L, t}, {R, t + 12.0f})) hover_text = r.long_label;
  }

  // 5. Party panel.
  if (w.party_members.size() > 1) {
    const std::vector<const PartyMemberState*> others = other_party_members(w);
    if (!others.empty()) {
      const f32 n = static_cast<f32>(others.size());
      // 17 for each member plus 6 of padding, ending 6 above the stack: with two others and top at
      // 500 the panel runs from 454 to 494.
      const PaintPoint min{L, top - 6.0f - (kPartyRow * n + 6.0f)}, max{R, top - 6.0f};
      p.rect_filled(min, max, kBlack);
      p.rect(min, max, pal.dim, 1.0f);
      top = min.y;
      for (std::size_t k = 0; k < others.size(); ++k) {
        const PartyMemberState& m = *others[k];
        const f32 y = top + 3.0f + kPartyRow * static_cast<f32>(k);
        const bool targeted = targets_operator(w, m.alias);
        text_left(p, 8.9f, {L + 6.0f, y + 7.5f}, cut_to_chars(strip_leading_at(m.alias), kPartyNameChars),
                  targeted ? pal.accent : pal.value_text);
        const f32 f = fraction_of(m.hp, m.max_hp);
        paint_bar(p, {L + 98.0f, y + 2.5f}, {R - 6.0f, y + 12.5f}, f,
                  scale_colour(f < kLowFraction ? kHudPartyHpLow : kHudPartyHpGood, kPartyFillScale),
                  targeted ? pal.accent : pal.dim);
        u32 ward = m.phase_ward_secs;
        // When the party entry has no ward time, the remote operator with the same id is asked
        // instead. The search ends at the first match, even if that has none either.
        if (ward == 0) {
          for (const RemoteOperator& op : w.remote_operators) {
            if (op.operator_id == m.operator_id) {
              ward = op.phase_ward_secs;
              break;
            }
          }
        }
        if (ward != 0) {
          // The badge is 14 square and hangs outside the column's right edge, within its 17 point
          // row, so badges of neighbouring rows do not touch.
          const PaintPoint bmin{R + 4.0f, y + 0.5f}, bmax{R + 18.0f, y + 14.5f};
          paint_ward_badge(p, bmin, bmax, 1.05f);
          if (inside(hover, bmin, bmax)) hover_text = ward_tooltip(ward);
        }
      }
    }
  }

  // 6. Target frame.
  if (w.target) {
    const FrameContext ctx{w, stats, pal, avatar_feet_position(w)};
    // top moves only when the visitor returned a frame, so a target that cannot be shown takes no
    // space.
    if (const std::optional<TargetFrame> f = std::visit(ctx, *w.target)) {
      const PaintPoint min{L, top - 36.0f}, max{R, top - 6.0f};
      top = min.y;
      p.rect_filled(min, max, kBlack);
      p.rect(min, max, f->frame, 1.0f);
      text_left(p, 9.2f, {L + 6.0f, min.y + 8.5f}, f->name, f->frame);
      if (!f->label.empty()) text_right(p, 8.6f, {R - 6.0f, min.y + 8.5f}, f->label, f->frame);
      paint_bar(p, {L + 6.0f, max.y - 10.0f}, {R - 6.0f, max.y - 4.0f}, f->fraction, f->bar, pal.dim);
      if (f->ward_secs != 0) {
        const f32 centre = (min.y + max.y) * 0.5f;
        const PaintPoint bmin{R + 4.0f, centre - 9.0f}, bmax{R + 22.0f, centre + 9.0f};
        paint_ward_badge(p, bmin, bmax, 1.15f);
        if (inside(hover, bmin, bmax)) hover_text = ward_tooltip(f->ward_secs);
      }
    }
  }

  // 7. Casting bar.
  if (w.cast_kind != NO_CAST) {
    const PaintPoint min{L, top - 26.0f}, max{R, top - 6.0f};
    top = min.y;
    // The duration is raised to at least 0.1 so that a cast of length 0 does not divide by zero;
    // 1.5 seconds into a 3 second cast gives half a bar.
    const f32 f = std::clamp(w.cast_elapsed / std::max(w.cast_duration, 0.1f), 0.0f, 1.0f);
    paint_bar(p, min, max, f, kHudCastFill, kHudWard);
    const f32 mid = (min.y + max.y) * 0.5f;
    // A kind past the end of the table gives an empty name rather than a read out of range, and
    // the bar still shows.
    std::string name(w.cast_kind < ABILITY_INFO.size() ? ABILITY_INFO[w.cast_kind].display_name : "");
    for (char& c : name) c = ascii_upper(c);
    text_left(p, 8.6f, {L + 6.0f, mid}, fmt::format("CASTING {}", name), kHudWard);
    text_right(p, 8.6f, {R - 6.0f, mid}, fmt::format("{:.1f}s", std::max(w.cast_duration - w.cast_elapsed, 0.0f)),
               pal.value_text);
  }

  // 8. The chip on top.
  const f32 centre_x = (L + R) * 0.5f;
  // At most one chip is painted, since each case returns: a tooltip wins over the pool notice, and
  // that over the spring's. The returned value is the top edge of the whole stack, chip included.
  if (!hover_text.empty())
    return paint_chip(p, centre_x, top, hover_text, 9.0f, pal.value_text, pal.dim, {6.0f, 3.0f});
  if (soaking_in_grotto_pool(w.avatar_x, height, w.avatar_z))
    return paint_chip(p, centre_x, top, "CRYSTAL SPRING SOAK · +6 HP / +4 SRC", 8.6f, kHudSoakText, kHudSoakOutline,
                      {6.0f, 2.5f});
  if (near_oasis)
    return paint_chip(p, centre_x, top, japanese ? "SRC // ソース同調" : "SRC // ATTUNED", 8.6f, src_colour,
                      scale_colour(src_colour, kFillScale), {6.0f, 2.5f});
  return top;
}

}  // namespace talvo
