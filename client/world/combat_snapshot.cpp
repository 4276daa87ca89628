#include "client/world/combat_snapshot.hpp"

#include <algorithm>
#include <limits>

#include "client/world/avatar_state.hpp"
#include "proto/classes.hpp"

namespace talvo {

namespace {

const InventoryItem* first_worn(const OperatorSheet& sheet, EquipSlot slot) {
  for (const InventoryItem& item : sheet.worn)
    if (item.slot == slot) return &item;
  return nullptr;
}

i32 worn_armour(const OperatorSheet& sheet) {
  i64 sum = 0;
  for (const InventoryItem& item : sheet.worn) sum += item.ac;
  return static_cast<i32>(std::clamp<i64>(sum, std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max()));
}

// A weapon swings only when it hits for something and this class may wield
// it: the wear rule, and never an item that is no weapon at all (a conduit
// thereby keeps to blunt weapons).
bool swings(const InventoryItem& item, ClassId class_id) {
  return item.dmg >= 1 && item.weapon_kind != 2 && class_may_wear(class_id, item);
}

}  // namespace

OperatorFrameStats combat_snapshot(const OperatorSheet& sheet, const VectorWorld& world) {
  OperatorFrameStats s;
  const InventoryItem* primary = first_worn(sheet, EquipSlot::Primary);
  if (primary) s.main_hand_key = std::string(primary->id_key);
  if (const InventoryItem* chest = first_worn(sheet, EquipSlot::Chest)) s.second_key = std::string(chest->id_key);
  s.level = sheet.level;
  s.hp = sheet.hp;
  s.max_hp = sheet.max_hp;
  s.src = sheet.src;
  s.max_src = sheet.max_src;
  // The sheet keeps one SRC pool; the regeneration step reads it as well.
  s.second_src = sheet.src;
  s.second_max_src = sheet.max_src;
  s.phase_ward_secs = sheet.ward_active ? sheet.ward_secs : 0;
  s.poison_secs = avatar_of(world).poison_secs;
  const ActiveArmour ward{sheet.ward_ac, sheet.ward_active && sheet.ward_ac != 0};
  s.armour = armor_class(sheet.class_id, sheet.level, sheet.skills, worn_armour(sheet), ward);
  const CharacterSkills& k = sheet.skills;
  s.skills = {k.one_hand_blunt, k.one_hand_slashing, k.hand_to_hand, k.defense,       k.dodge,
              k.channeling,     k.meditation,        k.kick,         k.taunt,         k.bind_wound,
              k.sense_heading,  k.swimming,          k.fishing};
  if (primary && swings(*primary, sheet.class_id)) {
    s.weapon_damage = static_cast<u32>(primary->dmg);
    s.weapon_delay = std::max(primary->delay, kFastestWeaponDelay);
    s.weapon_skill = primary->weapon_kind;
  } else {
    s.weapon_damage = kUnarmedDamage;
    s.weapon_delay = kUnarmedDelay;
    s.weapon_skill = sheet.class_id == ClassId::Conduit ? 1 : 0;
  }
  s.class_id = static_cast<u8>(sheet.class_id);
  s.slow_breath = false;
  return s;
}

}  // namespace talvo
