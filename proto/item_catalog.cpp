/*
 * Checks the catalog table during compilation, finds records by key and turns coin amounts into
 * text. The lookup returns a pointer into the constant table, so it stays valid for the whole run
 * and must not be freed. The lore test builds on that lookup and so also accepts keys with outer
 * white space.
 */
#include "proto/item_catalog.hpp"

#include <fmt/format.h>

#include "base/unicode.hpp"

namespace talvo {

namespace {

// Table invariants, checked at compile time so an edit cannot break them.
consteval bool catalog_is_sound() {
  for (std::size_t i = 0; i < ITEM_CATALOG.size(); ++i) {
    const ItemDef& d = ITEM_CATALOG[i];
    // The empty-key test also catches an ITEM_CATALOG_SIZE above the number of rows, since the
    // spare records are value-initialised with no key.
    if (d.id_key.empty() || d.id_key.size() > 27 || d.short_code.size() > 6) return false;
    for (char c : d.id_key) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    if (d.wear_slot && *d.wear_slot >= EQUIP_SLOT_COUNT) return false;
    if (d.container_slots != 0 && d.wear_slot) return false;
    if (d.weapon_kind > 2 || d.proc_effect > 1) return false;
    for (std::size_t j = i + 1; j < ITEM_CATALOG.size(); ++j) {
      if (ITEM_CATALOG[j].id_key == d.id_key) return false;
    }
  }
  return true;
}
static_assert(catalog_is_sound());

}  // namespace

const ItemDef* find_item_def(std::string_view key) {
  const std::string_view trimmed = trim_white_space(key);
  if (trimmed.empty()) return nullptr;
  for (const ItemDef& def : ITEM_CATALOG) {
    if (def.id_key.size() == trimmed.size() && def.id_key == trimmed) return &def;
  }
  return nullptr;
}

bool is_lore_item(std::string_view key) {
  const ItemDef* def = find_item_def(key);
  return def != nullptr && def->no_drop && !def->wear_slot && def->container_slots == 0 &&
         def->value == 0;
}

std::string format_coin_amount(i64 amount) {
  if (amount <= 0) return "0 VECP";
  std::string out;
  auto part = [&out](i64 n, std::string_view unit) {
    if (n == 0) return;
    if (!out.empty()) out += ' ';
    fmt::format_to(std::back_inserter(out), "{} {}", n, unit);
  };
  // 1234 splits into 1, 2, 3 and 4, while 1005 gives "1 VEPP 5 VECP".
  part(amount / 1000, "VEPP");
  part(amount / 100 % 10, "VEGP");
  part(amount / 10 % 10, "VESP");
  part(amount % 10, "VECP");
  return out;
}

}  // namespace talvo
