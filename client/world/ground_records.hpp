#pragma once
// What lies on the ground: corpses and dropped items.
#include <optional>
#include <string>
#include <vector>

#include "base/json_value.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"
#include "wire/item_shapes.hpp"
#include "wire/item_stack.hpp"

namespace talvo {

// A corpse: made by the sandbox (offline) or mirrored from the relay.
struct WorldCorpse {
  std::string name;
  std::vector<std::optional<std::string>> items;  // one per loot slot
  std::vector<ItemContents> slot_contents;
  ItemContents held_contents;
  std::optional<std::string> owner_operator_id;  // "offline_local" for the local sandbox corpse
  std::optional<ItemStack> held_item;
  std::optional<f32> empty_timer;
  JsonValue worn_json;  // null for creature corpses
  JsonValue bags_json;
  u64 corpse_id = 0;
  i64 coins = 0;
  u64 lost_xp = 0;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 age_secs = 0.0f;
  f32 decay_secs = 0.0f;
  bool has_loot = false;
  bool is_player_corpse = false;
  bool rezzed = false;
  bool sandbox_made = false;
  MobKind mob_kind = MobKind::DesertSnake;
  u8 level = 0;
};

struct GroundItem {
  std::string id_key;
  ItemContents contents;
  u64 ground_id = 0;
  u32 count = 1;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  bool sandbox_made = false;
};

}  // namespace talvo
