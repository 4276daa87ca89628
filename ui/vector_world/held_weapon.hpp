#pragma once
// What the operator figures show of an operator besides its body: the text
// of its name plate, and the vector model of the weapon it holds, from its
// item key (a few segments in the world frame around the hand, which the
// caller projects in its own weapon colour). The select screen's preview
// figure draws the weapon too.
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "ui/vector_world/geometry.hpp"

namespace talvo {

struct HeldWeaponSegment {
  Vec3f a, b;
  f32 width = 0.0f;
  friend bool operator==(const HeldWeaponSegment&, const HeldWeaponSegment&) = default;
};

// Room for 8; no model uses more than 7.
struct HeldWeaponModel {
  HeldWeaponSegment segments[8];
  u8 count = 0;
  void push(HeldWeaponSegment s) {
    if (count < 8) segments[count++] = s;
  }
  const HeldWeaponSegment* begin() const { return segments; }
  const HeldWeaponSegment* end() const { return segments + count; }
};

// The alias without surrounding white space and leading at-signs; a
// link-dead operator's in capitals followed by " LD" (link-dead wins over
// away), an away operator's followed by " AFK".
std::string nameplate_text(std::string_view alias, bool link_dead, bool away);

// Forward (a, b) is a direction in the ground plane (x, z); right is (b, -a).
// `time` only swings the lash.
HeldWeaponModel paint_held_weapon(std::string_view item_key, Vec3f hand, f32 forward_a, f32 forward_b, f32 time);

}  // namespace talvo
