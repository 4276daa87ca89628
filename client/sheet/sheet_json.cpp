#include "client/sheet/sheet_json.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/sheet/sheet_rules.hpp"
#include "core/inventory_json.hpp"
#include "proto/classes.hpp"
#include "proto/levels.hpp"

namespace talvo {

namespace {

constexpr std::string_view DECK_KEY = "tattered_deck_key";

JsonValue stack_json(const InventoryItem& item) {
  JsonValue out = JsonValue::object();
  out["count"] = item.count;
  out["id_key"] = std::string(item.id_key);
  return out;
}

JsonValue weapon_skill_json(u8 weapon_kind) {
  if (weapon_kind == 0) return "one_hand_slashing";
  if (weapon_kind == 1) return "one_hand_blunt";
  return nullptr;
}

JsonValue worn_item_json(const InventoryItem& item) {
  JsonValue out = JsonValue::object();
  out["ac"] = item.ac;
  // A worn stack (ammunition) keeps its count; left out for one, so readers
  // that know no count read the same item.
  if (item.count > 1) out["count"] = item.count;
  out["delay"] = item.delay;
  out["dmg"] = item.dmg;
  out["id_key"] = std::string(item.id_key);
  out["item_name"] = std::string(item.item_name);
  out["short_code"] = std::string(item.short_code);
  out["slot"] = item.slot ? static_cast<u8>(*item.slot) : 0;
  out["stats_lore"] = std::string(item.stats_lore);
  out["weapon_skill"] = weapon_skill_json(item.weapon_kind);
  return out;
}

// A bag kept inside a bag (as loaded, with no general slot free to take it
// out) carries its own contents along, however deep.
JsonValue sub_slot_json(const ItemSlot& sub) {
  if (!sub) return nullptr;
  JsonValue out = stack_json(*sub);
  if (sub->is_container() && std::ranges::any_of(sub->contents, [](const ItemSlot& s) { return s.has_value(); })) {
    JsonValue contents = JsonValue::array();
    for (const ItemSlot& s : sub->contents) contents.push_back(sub_slot_json(s));
    out["contents"] = std::move(contents);
  }
  return out;
}

std::optional<u64> non_negative_int(const JsonValue& v) {
  if (v.is_number_unsigned()) return v.get<u64>();
  if (v.is_number_integer() && v.get<i64>() >= 0) return static_cast<u64>(v.get<i64>());
  return std::nullopt;
}

// An object with a string "id_key" naming a catalog item, made with the
// entry's count (read as the bags' counts are read).
ItemSlot item_of_entry(const JsonValue& entry) {
  if (!is_item_object(entry)) return std::nullopt;
  return item_from_key(item_key(entry), static_cast<u32>(item_count(entry)));
}

bool holds_items(const JsonValue& entry) {
  const auto it = entry.find("contents");
  return it != entry.end() && it->is_array() &&
         std::ranges::any_of(*it, [](const JsonValue& e) { return is_item_object(e); });
}

// Whether a listing entry holds an item the reader leaves out: a key the
// catalog does not know, at any depth, or contents past a bag's capacity.
bool drops_something(const JsonValue& entry, const ItemSlot& made) {
  if (!is_item_object(entry)) return false;
  if (!made) return true;
  const auto it = entry.find("contents");
  if (it == entry.end() || !it->is_array()) return false;
  if (!made->is_container()) return holds_items(entry);
  for (std::size_t m = made->capacity; m < it->size(); ++m)
    if (is_item_object((*it)[m])) return true;
  return false;
}

// A bag's sub-slots from its entry's "contents". A bag found inside keeps
// its own list in `contents`, to whatever depth the entry goes, so nothing
// below it is lost before it is taken out.
BagList bag_list_of(const JsonValue& entry, std::size_t capacity, bool& dropped) {
  BagList list(capacity);
  const auto it = entry.find("contents");
  if (it == entry.end() || !it->is_array()) return list;
  for (std::size_t m = 0; m < capacity && m < it->size(); ++m) {
    const JsonValue& e = (*it)[m];
    list[m] = item_of_entry(e);
    if (drops_something(e, list[m])) dropped = true;
    if (list[m] && list[m]->is_container()) list[m]->contents = bag_list_of(e, list[m]->capacity, dropped);
  }
  return list;
}

bool has_worn(const OperatorSheet& sheet, std::string_view key) {
  return std::ranges::any_of(sheet.worn, [&](const InventoryItem& w) { return w.id_key == key; });
}

// Whether the cursor item made from the state left out what the state
// listed: an unknown key, or contents its sub-slots could not take.
bool cursor_drops(const ItemSlot& made, const ItemContents& stacks) {
  if (!made) return true;
  for (std::size_t k = 0; k < stacks.size(); ++k)
    if (stacks[k] && (k >= made->contents.size() || !made->contents[k])) return true;
  return false;
}

void seed_deck_key(OperatorSheet& sheet) { sheet.general[0] = item_from_key(DECK_KEY, 1); }

// Builds the worn list from `value`; what cannot be worn is collected, and
// `dropped` tells of what it left out (unknown keys, contents).
std::size_t load_equipped_into(OperatorSheet& sheet, const JsonValue& value, std::vector<InventoryItem>& displaced,
                               bool& dropped) {
  std::vector<InventoryItem> worn;
  const auto wear = [&](const JsonValue& element, std::optional<u64> explicit_slot) {
    ItemSlot item = item_of_entry(element);
    // A worn entry is read without contents.
    if (drops_something(element, item) || (item && item->is_container() && holds_items(element))) dropped = true;
    if (!item) return;
    if (item->slot && explicit_slot && *explicit_slot < EQUIP_SLOT_TOTAL) item->slot = static_cast<EquipSlot>(*explicit_slot);
    const bool taken = item->slot && std::ranges::any_of(worn, [&](const InventoryItem& w) { return w.slot == item->slot; });
    if (!item->slot || taken || !class_may_wear(sheet.class_id, *item)) {
      displaced.push_back(std::move(*item));
      return;
    }
    worn.push_back(std::move(*item));
  };
  if (value.is_object()) {
    if (const auto items = value.find("items"); items != value.end() && items->is_array()) {
      for (const JsonValue& element : *items) {
        std::optional<u64> slot;
        if (element.is_object())
          if (const auto s = element.find("slot"); s != element.end()) slot = non_negative_int(*s);
        wear(element, slot);
      }
    }
    for (const auto& [key, element] : value.items()) {
      if (key == "items") continue;
      wear(element, parse_slot_number(key));
    }
  }
  sheet.worn = std::move(worn);
  return sheet.worn.size();
}

// Puts items the load could not wear into the bags or onto the cursor; a
// starter weapon of another class is exchanged for this class's own.
InventoryLoad settle_displaced(OperatorSheet& sheet, std::vector<InventoryItem> displaced) {
  InventoryLoad out;
  out.moved = !displaced.empty();
  bool exchanged = false;
  for (InventoryItem& item : displaced) {
    if (is_starter_weapon(item.id_key) && sheet.class_id != ClassId::None) {
      exchanged = true;
      continue;
    }
    if (stow_item(sheet, item)) continue;
    sheet.status = std::string(PACKS_AND_CURSOR_FULL_TEXT);
    out.no_room.push_back(std::move(item));
  }
  if (exchanged) ensure_starter_weapon(sheet);
  return out;
}

// Bag contents follow the bag: a bag sent without "contents" takes the list
// of the same bag the sheet held, in the same slot when it is there, else
// the first other slot that held one. Lists of bags no longer held go with
// their bags.
void inherit_bag_contents(OperatorSheet& sheet, const JsonValue& value, const std::array<ItemSlot, GENERAL_SLOTS>& old_general,
                          std::array<BagList, GENERAL_SLOTS>& old_bags) {
  std::array<bool, GENERAL_SLOTS> taken{};
  const auto same_bag = [&](std::size_t j, const InventoryItem& bag) {
    return !taken[j] && old_general[j] && old_general[j]->is_container() && old_general[j]->id_key == bag.id_key;
  };
  // Only an entry that is itself this bag asks for a list: a bag taken out
  // of another one may land on an entry the catalog does not know, and
  // keeps the contents it came with.
  std::array<bool, GENERAL_SLOTS> wants{};
  for (std::size_t k = 0; k < GENERAL_SLOTS && k < value.size(); ++k) {
    const ItemSlot& bag = sheet.general[k];
    if (!bag || !bag->is_container()) continue;
    const ItemSlot listed = item_of_entry(value[k]);
    if (!listed || !listed->is_container() || listed->id_key != bag->id_key) continue;
    const auto c = value[k].find("contents");
    wants[k] = c == value[k].end() || !c->is_array();
  }
  // Same slot first, so a bag that stayed put never loses its list to another.
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    if (!wants[k] || !same_bag(k, *sheet.general[k])) continue;
    taken[k] = true;
    wants[k] = false;
    sheet.bags[k] = std::move(old_bags[k]);
  }
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    if (!wants[k]) continue;
    for (std::size_t j = 0; j < GENERAL_SLOTS; ++j) {
      if (!same_bag(j, *sheet.general[k])) continue;
      taken[j] = true;
      sheet.bags[k] = std::move(old_bags[j]);
      break;
    }
  }
}

}  // namespace

SheetInventoryJson sheet_inventory_json(const OperatorSheet& sheet) {
  SheetInventoryJson out;
  JsonValue items = JsonValue::array();
  for (const InventoryItem& item : sheet.worn) items.push_back(worn_item_json(item));
  out.equipped = JsonValue::object();
  out.equipped["items"] = std::move(items);
  out.bags = JsonValue::array();
  for (std::size_t k = 0; k < GENERAL_SLOTS; ++k) {
    const ItemSlot& item = sheet.general[k];
    if (!item) {
      out.bags.push_back(nullptr);
      continue;
    }
    if (!item->is_container()) {
      out.bags.push_back(stack_json(*item));
      continue;
    }
    JsonValue contents = JsonValue::array();
    for (std::size_t m = 0; m < item->capacity; ++m)
      contents.push_back(m < sheet.bags[k].size() ? sub_slot_json(sheet.bags[k][m]) : JsonValue(nullptr));
    JsonValue bag = JsonValue::object();
    bag["contents"] = std::move(contents);
    bag["count"] = 1;
    bag["id_key"] = std::string(item->id_key);
    out.bags.push_back(std::move(bag));
  }
  return out;
}

namespace {

struct BagsRead {
  bool moved = false;    // a bag was taken out of another one
  bool dropped = false;  // the value listed an item the sheet could not take
};

BagsRead read_bags(OperatorSheet& sheet, const JsonValue& value, bool seed) {
  BagsRead out;
  if (value.is_array()) {
    std::array<ItemSlot, GENERAL_SLOTS> general{};
    std::array<BagList, GENERAL_SLOTS> bags{};
    for (std::size_t k = 0; k < value.size(); ++k) {
      const JsonValue& entry = value[k];
      if (k >= GENERAL_SLOTS) {
        if (is_item_object(entry)) out.dropped = true;
        continue;
      }
      general[k] = item_of_entry(entry);
      if (drops_something(entry, general[k])) out.dropped = true;
      if (general[k] && general[k]->is_container()) bags[k] = bag_list_of(entry, general[k]->capacity, out.dropped);
    }
    if (seed && value.empty() && !has_worn(sheet, DECK_KEY)) general[0] = item_from_key(DECK_KEY, 1);
    sheet.general = std::move(general);
    sheet.bags = std::move(bags);
    out.moved = take_out_nested_bags(sheet);
    // The fixed slots go back to the relay, unless that would erase there
    // what this reader left out.
    if (out.moved && !out.dropped) sheet.sync_needed = true;
  } else if (seed) {
    sheet.general = {};
    sheet.bags = {};
    seed_deck_key(sheet);
  } else {
    return out;
  }
  if (sheet.open_bag && (*sheet.open_bag >= GENERAL_SLOTS || !sheet.general[*sheet.open_bag] ||
                         !sheet.general[*sheet.open_bag]->is_container()))
    sheet.open_bag.reset();
  fit_bag_contents(sheet);
  return out;
}

}  // namespace

void load_bags_json(OperatorSheet& sheet, const JsonValue& value, bool seed) { (void)read_bags(sheet, value, seed); }

std::string no_room_text(const InventoryItem& item) {
  return fmt::format("[SYS] // No room for {} in your packs or on your cursor: it is lost.", item.item_name);
}

std::size_t load_equipped_json(OperatorSheet& sheet, const JsonValue& value) {
  load_inventory_json(sheet, &value, nullptr, BagsLoad::Replace);
  return sheet.worn.size();
}

InventoryLoad load_inventory_json(OperatorSheet& sheet, const JsonValue* worn, const JsonValue* bags, BagsLoad mode) {
  std::vector<InventoryItem> displaced;
  bool dropped = false;
  if (worn) load_equipped_into(sheet, *worn, displaced, dropped);
  if (bags) {
    if (mode == BagsLoad::KeepContents) {
      if (bags->is_array() && !bags->empty()) {
        const std::array<ItemSlot, GENERAL_SLOTS> old_general = sheet.general;
        std::array<BagList, GENERAL_SLOTS> old_bags = std::move(sheet.bags);
        if (read_bags(sheet, *bags, false).dropped) dropped = true;
        inherit_bag_contents(sheet, *bags, old_general, old_bags);
        fit_bag_contents(sheet);
      }
    } else if (read_bags(sheet, *bags, mode == BagsLoad::Seed).dropped) {
      dropped = true;
    }
  }
  InventoryLoad out = settle_displaced(sheet, std::move(displaced));
  out.dropped = dropped;
  return out;
}

namespace {
std::vector<InventoryItem> load_oasis_items(OperatorSheet& sheet, const OasisStateSnapshot& state, bool whole);
}  // namespace

std::vector<InventoryItem> apply_oasis_state(OperatorSheet& sheet, const OasisStateSnapshot& state) {
  const auto [level, total] = normalize_level_xp(state.level, state.xp);
  sheet.level = static_cast<i32>(std::clamp<u32>(level, 1, SHEET_LEVEL_MAX));
  sheet.xp = total;
  sheet.coins = std::max<i64>(state.coin_cp, 0);

  sheet.class_id = state.class_id ? parse_class_name(*state.class_id) : ClassId::None;
  sheet.skills = skills_from_json(state.skills_json, sheet.class_id, state.fishing_skill, sheet.level);
  sheet.fishing_skill = std::max<u32>(sheet.skills.fishing, 1);
  sheet.ability_bar = class_ability_bar(sheet.class_id);
  sheet.ward_active = false;
  return load_oasis_items(sheet, state, true);
}

std::vector<InventoryItem> apply_oasis_items(OperatorSheet& sheet, const OasisStateSnapshot& state) {
  sheet.coins = std::max<i64>(state.coin_cp, 0);
  return load_oasis_items(sheet, state, false);
}

namespace {
// The class's own waveforms and those the relay lists as scribed: a scribe
// whose answer was lost used up its schematic in the same listing.
void lay_scribed_waveforms(OperatorSheet& sheet, const std::vector<std::string>& names) {
  sheet.scribed.clear();
  for (AbilityId a : class_abilities(sheet.class_id, sheet.level)) sheet.scribed.insert(static_cast<u8>(a));
  for (const std::string& name : names)
    if (const auto a = parse_ability_name(name)) sheet.scribed.insert(static_cast<u8>(*a));
}
std::vector<InventoryItem> load_oasis_items(OperatorSheet& sheet, const OasisStateSnapshot& state, bool whole) {
  sheet.sync_needed = false;
  lay_scribed_waveforms(sheet, state.scribed_waveforms);
  // The cursor first: an item the worn load cannot keep may be stowed there.
  sheet.cursor = state.cursor_item ? item_with_contents(state.cursor_item->id_key, state.cursor_item->count,
                                                        state.cursor_contents)
                                   : std::nullopt;
  sheet.drop_confirm_request = false;
  InventoryLoad load = load_inventory_json(sheet, &state.equipped_json, &state.bags_json, BagsLoad::Seed);

  sheet.max_hp = compute_max_hp(sheet);
  if (whole) {
    sheet.hp = state.hp ? std::clamp(*state.hp, 1, sheet.max_hp) : sheet.max_hp;
    sheet.max_src = compute_max_src(sheet);
    sheet.src = sheet.max_src;
  } else {
    sheet.hp = std::clamp(sheet.hp, 1, sheet.max_hp);
    sheet.max_src = compute_max_src(sheet);
    sheet.src = std::clamp(sheet.src, 0, sheet.max_src);
  }
  sheet.open_bag.reset();
  fit_bag_contents(sheet);

  const bool new_character = state.coin_cp <= 0 && state.xp <= 0 && state.level <= 1 &&
                             state.equipped_json.is_object() && state.equipped_json.empty() &&
                             !(state.bags_json.is_array() && !state.bags_json.empty());
  if (state.equipped_json.is_null() || new_character) ensure_starter_weapon(sheet);
  // What the relay sent but the sheet could not keep as it was (items it
  // could not wear, bags inside bags) goes back to the relay as fixed, an
  // item lost for want of room too (its line says so); unless something
  // was left out as unknown: the relay's copy still holds it, and a sync
  // would erase it there.
  const bool dropped = load.dropped || (state.cursor_item && cursor_drops(sheet.cursor, state.cursor_contents));
  sheet.sync_needed = !dropped && (load.moved || sheet.sync_needed);
  return std::move(load.no_room);
}
}  // namespace

CursorItemWire cursor_item_wire(const OperatorSheet& sheet) {
  CursorItemWire out;
  if (!sheet.cursor) return out;
  out.item = ItemStack{std::string(sheet.cursor->id_key), sheet.cursor->count == 0 ? 1u : sheet.cursor->count};
  out.contents = container_contents_wire(*sheet.cursor);
  return out;
}

std::vector<std::string> scribed_waveform_slugs(const OperatorSheet& sheet) {
  std::set<u8> codes = sheet.scribed;
  for (AbilityId a : class_abilities(sheet.class_id, sheet.level)) codes.insert(static_cast<u8>(a));
  std::vector<std::string> slugs;
  for (u8 code : codes) {
    switch (code) {
      case 2: slugs.emplace_back("mend"); break;
      case 3: slugs.emplace_back("ward"); break;
      case 4: slugs.emplace_back("revive"); break;
      case 8: slugs.emplace_back("bastion_pulse"); break;
      case 9: slugs.emplace_back("vector_stride"); break;
      case 10: slugs.emplace_back("solar_lance"); break;
      case 11: slugs.emplace_back("aegis_harmonic"); break;
      default: break;
    }
  }
  return slugs;
}

}  // namespace talvo
