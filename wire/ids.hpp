#pragma once
// Id enumerations of the shared world: one byte each, numbered by the
// variant's place in its table. On the wire a value is one of its names,
// given as a string ("kick") or as a one-member object whose value is null
// or empty ({"kick": null}, {"kick": {}}). Some variants accept several
// names; the first name of a variant's row is the one the client writes.
//
// Index
//   [SECTION] Enumerations
//   [SECTION] Name tables        WireEnumTable<E>: one row per accepted name
//   [SECTION] Lookups            wire_name, wire_enum_from_name, match_*_variant
//   [SECTION] Decoding           JsonDecode<E>, decode_* and the writer
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json_decode.hpp"
#include "base/json_writer.hpp"
#include "base/types.hpp"

namespace talvo {

// [SECTION] Enumerations

// Same names and order as the fields of CharacterSkills.
enum class SkillId : u8 {
  OneHandBlunt,
  OneHandSlashing,
  HandToHand,
  Defense,
  Dodge,
  Channeling,
  Meditation,
  Kick,
  Taunt,
  BindWound,
  SenseHeading,
  Swimming,
  Fishing,
};

// Numbered apart from SkillId: the ability "kick" is 0, the skill "kick" 7.
enum class AbilityId : u8 {
  Kick,
  Taunt,
  Mend,
  PhaseWard,
  ReviveSpark,
  SenseHeading,
  BindWound,
  Fish,
  BastionPulse,
  VectorStride,
  SolarLance,
  AegisHarmonic,
};

// Reverse order of the first two skills: relate it to a skill by name only.
enum class WeaponSkill : u8 { OneHandSlashing, OneHandBlunt };

enum class ArenaFaction : u8 { Ashen, Crimson };

enum class NpcId : u8 { EmissaryVaelKor, AsceticVaelThun, KraaVek, KaelZir, SuraVel };

enum class MobKind : u8 {
  DesertSnake,
  LargeSnake,
  LargeRat,
  DesertScorpion,
  GiantRat,
  AncientSandworm,
  Sandwormling,
  CrystalSpider,
  GrottoBeetle,
  PrismaticBeetle,
  SaltwaterCaiman,
  DeepwaterCrocodile,
  LockjawMatriarch,
};

enum class SkiffKind : u8 { Mk1, Tandem };

enum class SectorId : u8 { Alos04, Term01 };

enum class SandwormPhase : u8 { BurrowedTravel, SubmergedStalk, BreachDevour, ApexLoom, Submerging };

// [SECTION] Name tables

struct WireName {
  std::string_view name;
  u8 index;
};

// Specialised below: `variants` (the variant count), `written` (the name the
// client writes, by index) and `names` (every accepted name, variant by
// variant, within a variant in byte order: the list that unknown-variant
// failures show).
template <class E>
struct WireEnumTable;

template <>
struct WireEnumTable<SkillId> {
  static constexpr std::array<std::string_view, 13> written = {
      "one_hand_blunt", "one_hand_slashing", "hand_to_hand", "defense",       "dodge",    "channeling", "meditation",
      "kick",           "taunt",             "bind_wound",   "sense_heading", "swimming", "fishing",
  };
  static constexpr std::array<WireName, 13> names = {{
      {"one_hand_blunt", 0}, {"one_hand_slashing", 1}, {"hand_to_hand", 2}, {"defense", 3},
      {"dodge", 4},          {"channeling", 5},        {"meditation", 6},   {"kick", 7},
      {"taunt", 8},          {"bind_wound", 9},        {"sense_heading", 10}, {"swimming", 11},
      {"fishing", 12},
  }};
};

template <>
struct WireEnumTable<AbilityId> {
  static constexpr std::array<std::string_view, 12> written = {
      "kick",       "taunt",      "mend",          "phase_ward",    "revive_spark", "sense_heading",
      "bind_wound", "fish",       "bastion_pulse", "vector_stride", "solar_lance",  "aegis_harmonic",
  };
  static constexpr std::array<WireName, 12> names = {{
      {"kick", 0},        {"taunt", 1},         {"mend", 2},           {"phase_ward", 3},
      {"revive_spark", 4}, {"sense_heading", 5}, {"bind_wound", 6},     {"fish", 7},
      {"bastion_pulse", 8}, {"vector_stride", 9}, {"solar_lance", 10}, {"aegis_harmonic", 11},
  }};
};

template <>
struct WireEnumTable<WeaponSkill> {
  static constexpr std::array<std::string_view, 2> written = {"one_hand_slashing", "one_hand_blunt"};
  static constexpr std::array<WireName, 2> names = {{{"one_hand_slashing", 0}, {"one_hand_blunt", 1}}};
};

template <>
struct WireEnumTable<ArenaFaction> {
  static constexpr std::array<std::string_view, 2> written = {"ashen", "crimson"};
  static constexpr std::array<WireName, 2> names = {{{"ashen", 0}, {"crimson", 1}}};
};

template <>
struct WireEnumTable<NpcId> {
  static constexpr std::array<std::string_view, 5> written = {
      "emissary_vael_kor", "ascetic_vael_thun", "kraa_vek", "kael_zir", "sura_vel",
  };
  static constexpr std::array<WireName, 5> names = {{
      {"emissary_vael_kor", 0}, {"ascetic_vael_thun", 1}, {"kraa_vek", 2}, {"kael_zir", 3}, {"sura_vel", 4},
  }};
};

template <>
struct WireEnumTable<MobKind> {
  static constexpr std::array<std::string_view, 13> written = {
      "desert_snake",  "large_snake",      "large_rat",        "desert_scorpion",  "giant_rat",
      "ancient_sandworm", "sandwormling",  "crystal_spider",   "grotto_beetle",    "prismatic_beetle",
      "saltwater_caiman", "deepwater_crocodile", "lockjaw_matriarch",
  };
  static constexpr std::array<WireName, 16> names = {{
      {"desert_snake", 0},
      {"large_snake", 1},
      {"large_rat", 2},
      {"desert_scorpion", 3},
      {"giant_rat", 4},
      {"ancient_sandworm", 5},
      {"a_dune_wyrmling", 6},
      {"a_sandwormling", 6},
      {"dune_wyrmling", 6},
      {"sandwormling", 6},
      {"crystal_spider", 7},
      {"grotto_beetle", 8},
      {"prismatic_beetle", 9},
      {"saltwater_caiman", 10},
      {"deepwater_crocodile", 11},
      {"lockjaw_matriarch", 12},
  }};
};

template <>
struct WireEnumTable<SkiffKind> {
  static constexpr std::array<std::string_view, 2> written = {"mk1", "tandem"};
  static constexpr std::array<WireName, 2> names = {{{"mk1", 0}, {"tandem", 1}}};
};

template <>
struct WireEnumTable<SectorId> {
  static constexpr std::array<std::string_view, 2> written = {"alos04", "term01"};
  static constexpr std::array<WireName, 6> names = {{
      {"alos04", 0}, {"alos_04", 0}, {"elos04", 0}, {"elos_04", 0}, {"term01", 1}, {"term_01", 1},
  }};
};

template <>
struct WireEnumTable<SandwormPhase> {
  static constexpr std::array<std::string_view, 5> written = {
      "burrowed_travel", "submerged_stalk", "breach_devour", "apex_loom", "submerging",
  };
  static constexpr std::array<WireName, 8> names = {{
      {"burrowed_travel", 0},
      {"submerged_patrol", 0},
      {"pre_breach_tremor", 1},
      {"submerged_stalk", 1},
      {"breach_devour", 2},
      {"apex_loom", 3},
      {"surface_eruption", 3},
      {"submerging", 4},
  }};
};

template <class E>
concept WireEnum = std::is_enum_v<E> && requires {
  WireEnumTable<E>::written;
  WireEnumTable<E>::names;
};

// A name is a text or a map of one entry, never a list.
template <WireEnum E>
inline constexpr bool json_detail::refuses_lists<E> = true;

// Number of variants.
template <WireEnum E>
inline constexpr std::size_t wire_enum_count = WireEnumTable<E>::written.size();

namespace wire_detail {
template <WireEnum E>
constexpr auto make_name_list() {
  std::array<std::string_view, WireEnumTable<E>::names.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = WireEnumTable<E>::names[i].name;
  return out;
}
}  // namespace wire_detail

// Every accepted name in list order.
template <WireEnum E>
inline constexpr auto wire_name_list = wire_detail::make_name_list<E>();

// [SECTION] Lookups

// The name the client writes for a value. A value outside the table (only
// possible through a cast) gives the empty text.
template <WireEnum E>
constexpr std::string_view wire_name(E v) {
  const auto i = static_cast<std::size_t>(v);
  return i < wire_enum_count<E> ? WireEnumTable<E>::written[i] : std::string_view{};
}

// Exact, case-sensitive match against every accepted name.
template <WireEnum E>
constexpr std::optional<E> wire_enum_from_name(std::string_view name) {
  for (const auto& n : WireEnumTable<E>::names) {
    if (n.name.size() == name.size() && n.name == name) return static_cast<E>(n.index);
  }
  return std::nullopt;
}

// The value for a variant index, none past the last variant.
template <WireEnum E>
constexpr std::optional<E> wire_enum_from_index(std::size_t index) {
  if (index >= wire_enum_count<E>) return std::nullopt;
  return static_cast<E>(index);
}

// A name to its value, or the enumeration's unknown-variant failure.
template <WireEnum E>
DecodeResult<E> match_wire_variant(std::string_view name) {
  if (auto v = wire_enum_from_name<E>(name)) return *v;
  return std::unexpected(unknown_variant(name, wire_name_list<E>));
}

inline DecodeResult<SkillId> match_skill_id_variant(std::string_view n) { return match_wire_variant<SkillId>(n); }
inline DecodeResult<AbilityId> match_ability_id_variant(std::string_view n) {
  return match_wire_variant<AbilityId>(n);
}
inline DecodeResult<WeaponSkill> match_weapon_skill_variant(std::string_view n) {
  return match_wire_variant<WeaponSkill>(n);
}
inline DecodeResult<ArenaFaction> match_arena_faction_variant(std::string_view n) {
  return match_wire_variant<ArenaFaction>(n);
}
inline DecodeResult<NpcId> match_npc_id_variant(std::string_view n) { return match_wire_variant<NpcId>(n); }
inline DecodeResult<MobKind> match_mob_kind_variant(std::string_view n) { return match_wire_variant<MobKind>(n); }
inline DecodeResult<SkiffKind> match_skiff_kind_variant(std::string_view n) {
  return match_wire_variant<SkiffKind>(n);
}
inline DecodeResult<SectorId> match_sector_id_variant(std::string_view n) {
  return match_wire_variant<SectorId>(n);
}
inline DecodeResult<SandwormPhase> match_sandworm_phase_variant(std::string_view n) {
  return match_wire_variant<SandwormPhase>(n);
}

// [SECTION] Decoding

// The shared steps: the name and its payload out of the two forms, the
// payload checked after the name is matched. Returns the variant index.
DecodeResult<u8> decode_wire_enum_index(BufferedValue v, std::span<const WireName> names,
                                        std::span<const std::string_view> name_list);

template <class E>
  requires WireEnum<E>
struct JsonDecode<E> {
  static DecodeResult<E> read(BufferedValue v, const FieldOpts&) {
    return static_cast<E>(TRY(decode_wire_enum_index(v, WireEnumTable<E>::names, wire_name_list<E>)));
  }
};

template <WireEnum E>
DecodeResult<E> decode_wire_enum(BufferedValue v) {
  return JsonDecode<E>::read(v, {});
}

inline DecodeResult<SkillId> decode_skill_id(BufferedValue v) { return decode_wire_enum<SkillId>(v); }
inline DecodeResult<AbilityId> decode_ability_id(BufferedValue v) { return decode_wire_enum<AbilityId>(v); }
inline DecodeResult<WeaponSkill> decode_weapon_skill(BufferedValue v) { return decode_wire_enum<WeaponSkill>(v); }
inline DecodeResult<ArenaFaction> decode_arena_faction(BufferedValue v) { return decode_wire_enum<ArenaFaction>(v); }
inline DecodeResult<NpcId> decode_npc_id(BufferedValue v) { return decode_wire_enum<NpcId>(v); }
inline DecodeResult<MobKind> decode_mob_kind(BufferedValue v) { return decode_wire_enum<MobKind>(v); }
inline DecodeResult<SkiffKind> decode_skiff_kind(BufferedValue v) { return decode_wire_enum<SkiffKind>(v); }
inline DecodeResult<SectorId> decode_sector_id(BufferedValue v) { return decode_wire_enum<SectorId>(v); }
inline DecodeResult<SandwormPhase> decode_sandworm_phase(BufferedValue v) {
  return decode_wire_enum<SandwormPhase>(v);
}

// Writes the value as a JSON string holding its name.
template <WireEnum E>
void append_json_enum(std::string& out, E v) {
  append_json_string(out, wire_name(v));
}

}  // namespace talvo
