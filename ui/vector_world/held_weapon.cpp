/*
 * Turns an operator's alias and status into name plate text, and an item key into a few line
 * segments around the hand. The key selects one of five shapes, whose points are given as offsets
 * to the right, up and forward; a hand frame turns these into world positions as the segments are
 * collected. The result is returned by value, and the one thing kept between calls is the locale
 * used for capitals.
 */
#include "ui/vector_world/held_weapon.hpp"

#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>

#include "base/unicode.hpp"
#include "client/world/operator_lookup.hpp"

namespace talvo {

namespace {

enum class WeaponModel : u8 { Staff, Mace, ShortBlade, LongBlade, Lash };

struct KeyModel {
  std::string_view key;
  WeaponModel model;
};

constexpr KeyModel kWeaponModels[] = {
    {"cracked_staff", WeaponModel::Staff},
    {"chitin_ward_mace", WeaponModel::Mace},
    {"starter_resonance_baton", WeaponModel::Mace},
    {"dune_fang_scimitar", WeaponModel::ShortBlade},
    {"lockjaw_fang_sabre", WeaponModel::LongBlade},
};

// A key that is not in the table, the empty one included, gets the lash.
WeaponModel model_for(std::string_view key) {
  for (const KeyModel& m : kWeaponModels)
    if (m.key == key) return m.model;
  return WeaponModel::Lash;
}

// Places model points (right, up, forward) around the hand.
struct WeaponFrame {
  Vec3f hand;
  f32 a, b;
  // With forward (1, 0) the offset r = 1, f = 2 lands at x + 2, z - 1. Forward must have unit
  // length, or the weapon stretches along the ground while its height stays the same.
  Vec3f at(f32 r, f32 u, f32 f) const {
    return Vec3f{hand.x + r * b + f * a, hand.y + u, hand.z - r * a + f * b};
  }
};

// Letters beyond ASCII take their Unicode capital from the C.UTF-8 tables;
// without that locale they stay as they are.
char32_t upper_case(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  // Made on the first letter beyond ASCII and kept for the life of the process, so the tables load
  // once. A failed attempt is kept too and not tried again.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8));
}

}  // namespace

std::string nameplate_text(std::string_view alias, bool link_dead, bool away) {
  const std::string_view clean = clean_alias_view(alias);
  std::string out;
  // "@mira" with both flags set gives "MIRA LD", since away is looked at only in the other branch.
  if (link_dead) {
    out.reserve(clean.size() + 3);
    for (std::size_t i = 0; i < clean.size();) {
      const std::optional<Utf8Char> ch = decode_utf8_char(clean, i);
      if (!ch) {  // a stray byte passes through unchanged
        out.push_back(clean[i++]);
        continue;
      }
      append_utf8(out, upper_case(ch->code_point));
      i += ch->length;
    }
    out += " LD";
  } else {
    out = clean;
    if (away) out += " AFK";
  }
  return out;
}

HeldWeaponModel paint_held_weapon(std::string_view item_key, Vec3f hand, f32 forward_a, f32 forward_b, f32 time) {
  const WeaponFrame fr{hand, forward_a, forward_b};
  HeldWeaponModel out;
  auto seg = [&](Vec3f p, Vec3f q, f32 w) { out.push({p, q, w}); };
  switch (model_for(item_key)) {
    case WeaponModel::Staff: {
      const Vec3f top = fr.at(0.04f, 0.88f, 0.18f);
      seg(fr.at(-0.02f, -0.82f, -0.06f), fr.at(0.02f, 0.36f, 0.10f), 1.3f);
      seg(fr.at(0.02f, 0.36f, 0.10f), top, 1.3f);
      seg(top, fr.at(-0.05f, 0.98f, 0.20f), 1.15f);
      seg(top, fr.at(0.12f, 0.96f, 0.16f), 1.15f);
      break;
    }
    case WeaponModel::Mace: {
      const Vec3f neck = fr.at(0.02f, 0.28f, 0.34f);
      const Vec3f left = fr.at(-0.08f, 0.36f, 0.40f);
      const Vec3f right = fr.at(0.12f, 0.36f, 0.40f);
      const Vec3f crown = fr.at(0.02f, 0.46f, 0.48f);
      seg(fr.at(0.0f, -0.14f, -0.06f), neck, 1.3f);
      seg(neck, left, 1.2f);
      seg(neck, right, 1.2f);
      seg(left, crown, 1.25f);
      seg(right, crown, 1.25f);
      break;
    }
    case WeaponModel::ShortBlade:
    case WeaponModel::LongBlade: {
      const bool long_form = model_for(item_key) == WeaponModel::LongBlade;
      const f32 m = long_form ? 0.20f : 0.16f;
      const Vec3f tip = long_form ? fr.at(0.0f, 0.40f, 0.92f) : fr.at(0.0f, 0.34f, 0.84f);
      const Vec3f root = fr.at(0.0f, 0.0f, 0.0f);
      seg(fr.at(0.0f, -0.08f, -0.10f), root, 1.2f);
      seg(fr.at(-0.10f, 0.02f, 0.08f), fr.at(0.10f, 0.02f, 0.08f), 1.25f);
      // Two paths run from root to tip, the upper bending at height m and the lower at 0.05, and
      // close the blade's outline.
      seg(root, fr.at(0.0f, m, 0.46f), 1.3f);
      seg(fr.at(0.0f, m, 0.46f), tip, 1.35f);
      seg(root, fr.at(0.0f, 0.05f, 0.50f), 1.15f);
      seg(fr.at(0.0f, 0.05f, 0.50f), tip, 1.35f);
      if (long_form) seg(fr.at(0.0f, 0.20f, 0.46f), fr.at(0.0f, 0.28f, 0.68f), 1.2f);
      break;
    }
    case WeaponModel::Lash: {
      // w swings within 0.04 either way. Adding it to points 2 and 4 and subtracting it from point
      // 3 makes the lash ripple, while both ends stay put.
      const f32 w = 0.04f * std::sin(2.8f * time);
      const Vec3f p[6] = {fr.at(0.0f, 0.0f, 0.0f),          fr.at(0.02f, 0.04f, 0.14f),
                          fr.at(0.14f + w, 0.12f, 0.38f),   fr.at(0.24f - w, -0.08f, 0.56f),
                          fr.at(0.16f + w, -0.34f, 0.46f),  fr.at(0.08f, -0.52f, 0.30f)};
      constexpr f32 widths[5] = {1.35f, 1.25f, 1.15f, 1.05f, 1.0f};
      for (int i = 0; i < 5; ++i) seg(p[i], p[i + 1], widths[i]);
      break;
    }
  }
  return out;
}

}  // namespace talvo
