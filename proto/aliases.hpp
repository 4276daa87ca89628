#pragma once
// Aliases: the rules an alias must meet, the ghost alias shown for operators
// in ghost mode, lookups of world-list entries by a typed name, and the
// orderings of pal lists and numbered item entries.
//
// Index
//   [SECTION] Alias rules and ghost aliases
//   [SECTION] Lookups
//   [SECTION] Orderings
//
// The lookups are templates over the caller's records: each takes the list
// and a projection that reads the field it matches on.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/error.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"

namespace talvo {

// [SECTION] Alias rules and ghost aliases --------------------------------

// The trimmed alias, or one of the three failure texts, word for word.
Result<std::string> validate_alias(std::string_view text);

// Placed in front of the name before hashing, so a ghost alias cannot be
// made by hashing the bare name. Every ghost alias of the system uses it.
inline constexpr std::string_view GHOST_CONTEXT = "talvo-ghost-v1:";
static_assert(GHOST_CONTEXT.size() == 15);

// prefix + "-" + the first four hex digits, upper-cased, of
// BLAKE3(GHOST_CONTEXT + the name trimmed and lower-cased).
std::string ghost_alias(std::string_view name, std::string_view prefix);

// How another operator is shown, given their seed (operator id), alias and
// privacy mode ("public", "anon" or "ghost", ASCII case ignored).
std::string visible_alias(std::string_view seed, std::string_view alias, std::string_view privacy_mode);

// Whether a code point draws nothing or steers the text around it: format
// characters (general category Cf, such as U+200B, U+202E, U+FEFF, U+00AD)
// and the default-ignorable code points. A name holding one can look like
// another name.
bool is_invisible_in_names(char32_t code_point);

// [SECTION] Lookups ------------------------------------------------------

// The text without its leading "@" characters (all of them).
std::string_view strip_leading_at(std::string_view alias);

namespace detail {
bool lowered_contains(std::string_view text, std::string_view word);
}  // namespace detail

// The first name equal to the word, ASCII case ignored.
const std::string* find_name_ignore_case(std::span<const std::string> names, std::string_view word);

// The first entry whose alias, leading "@" removed, equals the word (ASCII
// case ignored).
template <class T, class AliasOf>
const T* find_alias_ignore_case(std::span<const T> entries, std::string_view word, AliasOf alias_of) {
  for (const T& entry : entries) {
    if (ascii_ieq(strip_leading_at(alias_of(entry)), word)) return &entry;
  }
  return nullptr;
}

// The first entry whose alias, leading "@" removed and lower-cased, begins
// with the word. The caller lowers the word.
template <class T, class AliasOf>
const T* find_operator_by_alias(std::span<const T> operators, std::string_view word, AliasOf alias_of) {
  for (const T& entry : operators) {
    if (ascii_lowered(strip_leading_at(alias_of(entry))).starts_with(word)) return &entry;
  }
  return nullptr;
}

// The first entry whose key equals the key byte for byte.
template <class T, class KeyOf>
const T* find_by_exact_key(std::span<const T> entries, std::string_view key, KeyOf key_of) {
  for (const T& entry : entries) {
    if (std::string_view(key_of(entry)) == key) return &entry;
  }
  return nullptr;
}

// Whether some entry's name equals the name (ASCII case ignored) or, when an
// id is given, its id equals the id exactly.
template <class T, class NameOf, class IdOf>
bool any_entry_matches_name_or_id(std::span<const T> entries, std::string_view name,
                                  std::optional<std::string_view> id, NameOf name_of, IdOf id_of) {
  for (const T& entry : entries) {
    if (ascii_ieq(name_of(entry), name)) return true;
    if (id && std::string_view(id_of(entry)) == *id) return true;
  }
  return false;
}

// The first corpse whose lower-cased name contains the word or, when the word
// is exactly "corpse", the first player's corpse.
template <class T, class NameOf, class IsPlayer>
const T* find_corpse_by_name(std::span<const T> corpses, std::string_view word, NameOf name_of,
                             IsPlayer is_player) {
  for (const T& corpse : corpses) {
    if (detail::lowered_contains(name_of(corpse), word)) return &corpse;
    if (word == "corpse" && is_player(corpse)) return &corpse;
  }
  return nullptr;
}

// Mob kinds as typed in lookups, by MobKind.
inline constexpr std::array<std::string_view, 13> MOB_KIND_NAMES = {
    "a_desert_snake",    "a_large_snake",      "a_large_rat",           "a_desert_scorpion", "a_giant_rat",
    "an_ancient_sandworm", "a_sandwormling",   "a_crystal_spider",      "a_grotto_beetle",   "a_prismatic_beetle",
    "a_saltwater_caiman", "a_deepwater_crocodile", "a_lockjaw_matriarch",
};
static_assert(MOB_KIND_NAMES.size() == wire_enum_count<MobKind>);

// The lookup name of a kind; empty for a value outside the table.
constexpr std::string_view mob_kind_name(MobKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < MOB_KIND_NAMES.size() ? MOB_KIND_NAMES[i] : std::string_view{};
}

// What a mob lookup needs of a relay mob.
struct MobLookupView {
  i64 hit_points = 0;
  MobKind kind = MobKind::DesertSnake;
  std::optional<SandwormPhase> sandworm_phase;  // none for every other creature
};

// A burrowed or stalking sandworm cannot be found.
constexpr bool findable_sandworm_phase(std::optional<SandwormPhase> phase) {
  return !phase || *phase == SandwormPhase::BreachDevour || *phase == SandwormPhase::ApexLoom ||
         *phase == SandwormPhase::Submerging;
}

// The first living, findable relay mob whose kind name contains the word.
template <class T, class ViewOf>
const T* find_mob_by_kind_name(std::span<const T> mobs, std::string_view word, ViewOf view_of) {
  for (const T& mob : mobs) {
    const MobLookupView v = view_of(mob);
    if (v.hit_points > 0 && findable_sandworm_phase(v.sandworm_phase) &&
        mob_kind_name(v.kind).find(word) != std::string_view::npos) {
      return &mob;
    }
  }
  return nullptr;
}

// What a lookup needs of a sandbox creature.
struct CreatureLookupView {
  i64 hit_points = 0;
  bool down_timer_running = false;
  MobKind kind = MobKind::DesertSnake;
};

// The position of the first living sandbox creature, with no down-timer
// running, whose kind name contains the word.
template <class T, class ViewOf>
std::optional<std::size_t> find_mob_index_by_kind_name(std::span<const T> creatures, std::string_view word,
                                                       ViewOf view_of) {
  for (std::size_t i = 0; i < creatures.size(); ++i) {
    const CreatureLookupView v = view_of(creatures[i]);
    if (v.hit_points > 0 && !v.down_timer_running && mob_kind_name(v.kind).find(word) != std::string_view::npos) {
      return i;
    }
  }
  return std::nullopt;
}

// [SECTION] Orderings ----------------------------------------------------

// By alias: bytes compared after ASCII lower-casing, a prefix first.
bool alias_comes_before(std::string_view a, std::string_view b);

// Online pals first, then by alias.
bool pal_comes_before(bool a_online, std::string_view a_alias, bool b_online, std::string_view b_alias);

// A decimal text (optional leading "+") by its value; anything else counts as 999.
u64 numeric_text_value(std::string_view text);
bool numeric_text_comes_before(std::string_view a, std::string_view b);

}  // namespace talvo
