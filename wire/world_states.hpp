/*
 * Plain value structs hold one decoded snapshot entry each, and a JsonRecord specialisation beside
 * each struct maps wire keys to its members through a compile-time tuple. The list functions at
 * the end pass a buffered value to the JSON layer's vector reader for the matching record type,
 * and the result comes back as a DecodeResult. There is no shared mutable state. A struct, its
 * field tuple and its extern template line belong together, so a change to one usually needs a
 * change to the others.
 */
#pragma once
// The world snapshot's entity records: operators, mobs, NPCs, corpses,
// skiffs, guards and ground items. Each decodes from an object keyed by
// field name or from an array of the fields in declaration order; the
// member initialisers are the defaults of absent fields.
//
// Index
//   [SECTION] RemoteOperatorState
//   [SECTION] WorldMobState, WorldNpcState
//   [SECTION] WorldCorpseState, WorldSkiffState, WorldGuardState, WorldGroundItemState
//   [SECTION] List decoders
#include <optional>
#include <string>
#include <vector>

#include "base/json_decode.hpp"
#include "base/types.hpp"
#include "wire/ids.hpp"
#include "wire/item_shapes.hpp"

namespace talvo {

// [SECTION] RemoteOperatorState

struct RemoteOperatorState {
  std::string operator_id;
  std::string alias;
  std::string client_kind;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  bool sitting = false;
  // Optional because 0 is itself a valid u8, so an empty value is the only way to tell "no skiff"
  // from skiff 0.
  std::optional<u8> skiff_id{};
  // Stays 0 when the key is absent, so seat 0 means something only when skiff_id holds a value.
  u8 skiff_seat = 0;
  // With both health keys absent the operator reads as 24 of 24, that is, at full health. The two
  // default independently: an entry with only max_hp = 50 decodes as 24 of 50.
  i32 hp = 24;
  i32 max_hp = 24;
  i32 level = 0;
  u64 xp = 0;
  // Reads 0 when absent, so a zero here can't be told from a missing key. The same holds for the
  // other _seq members.
  u32 attack_seq = 0;
  u32 kick_seq = 0;
  bool is_linkdead = false;
  bool is_afk = false;
  std::optional<std::string> class_id{};
  i32 mana = 0;
  i32 max_mana = 0;
  u32 phase_ward_secs = 0;
  u32 poisoned_secs = 0;
  std::optional<AbilityId> casting_ability{};
  f32 cast_progress = 0.0f;
  u32 cast_complete_seq = 0;
  u32 heal_effect_seq = 0;
  bool in_arena = false;
  std::optional<std::string> equipped_chest_id{};
  bool ducking = false;
  // Same type as WorldMobState::mob_id, so the two compare directly. Empty means no target was
  // given, which differs from a target with id 0.
  std::optional<u32> combat_target_mob_id{};

  // Compares members in declaration order and stops at the first difference. Floats compare
  // exactly, with no tolerance, so the smallest movement makes two states unequal, and a NaN makes
  // a state unequal even to its own copy.
  friend bool operator==(const RemoteOperatorState&, const RemoteOperatorState&) = default;
};

// This specialisation must be seen before any code that instantiates JsonRecord for the type, so
// keep it directly after the struct and above the decoders.
template <>
struct JsonRecord<RemoteOperatorState> {
  using R = RemoteOperatorState;
  static constexpr std::string_view name = "struct RemoteOperatorState";
  // Tuple order matters for the array form: counting from 0, x is item 3, hp is 12 and level is
  // 14. A field inserted in the middle shifts all later positions, while the object form is
  // unaffected. The key strings are separate from the member names, so renaming a member leaves
  // the wire key as it was. Note that level has no Presence mark, although the fields on either
  // side of it do.
  static constexpr auto fields = std::tuple{
      field("operator_id", &R::operator_id),
      field("alias", &R::alias),
      field("client_kind", &R::client_kind),
      field("x", &R::x),
      field("y", &R::y),
      field("z", &R::z),
      field("yaw", &R::yaw),
      field("vx", &R::vx, Presence::Default),
      field("vz", &R::vz, Presence::Default),
      field("sitting", &R::sitting, Presence::Default),
      field("skiff_id", &R::skiff_id, Presence::Optional),
      field("skiff_seat", &R::skiff_seat, Presence::Default),
      field("hp", &R::hp, Presence::Default),
      field("max_hp", &R::max_hp, Presence::Default),
      field("level", &R::level),
      field("xp", &R::xp, Presence::Default),
      field("attack_seq", &R::attack_seq, Presence::Default),
      field("kick_seq", &R::kick_seq, Presence::Default),
      field("is_linkdead", &R::is_linkdead, Presence::Default),
      field("is_afk", &R::is_afk, Presence::Default),
      field("class_id", &R::class_id, Presence::Optional),
      field("mana", &R::mana, Presence::Default),
      field("max_mana", &R::max_mana, Presence::Default),
      field("phase_ward_secs", &R::phase_ward_secs, Presence::Default),
      field("poisoned_secs", &R::poisoned_secs, Presence::Default),
      field("casting_ability", &R::casting_ability, Presence::Optional),
      field("cast_progress", &R::cast_progress, Presence::Default),
      field("cast_complete_seq", &R::cast_complete_seq, Presence::Default),
      field("heal_effect_seq", &R::heal_effect_seq, Presence::Default),
      field("in_arena", &R::in_arena, Presence::Default),
      field("equipped_chest_id", &R::equipped_chest_id, Presence::Optional),
      field("ducking", &R::ducking, Presence::Default),
      field("combat_target_mob_id", &R::combat_target_mob_id, Presence::Optional),
  };
};

// [SECTION] WorldMobState, WorldNpcState

struct WorldMobState {
  u32 mob_id = 0;
  // The initialiser only gives a default-constructed record a defined value; it is not a "no kind"
  // marker, since DesertSnake is a real kind.
  MobKind kind = MobKind::DesertSnake;
  u8 level = 0;
  f32 x = 0.0f;
  f32 z = 0.0f;  // no height: the client stands the mob on the terrain
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  i32 hp = 0;
  i32 max_hp = 0;
  bool aggro = false;
  std::optional<std::string> target_operator_id{};
  // Empty when the entry carries no phase. The two floats below then normally sit at 0, but
  // nothing in the record ties them to it, so check this member before using them.
  std::optional<SandwormPhase> sandworm_phase{};
  f32 sandworm_phase_t = 0.0f;
  f32 sandworm_exposure = 0.0f;

  friend bool operator==(const WorldMobState&, const WorldMobState&) = default;
};

template <>
struct JsonRecord<WorldMobState> {
  using R = WorldMobState;
  static constexpr std::string_view name = "struct WorldMobState";
  // With no y in the record, the array form goes from x at item 3 straight to z at item 4.
  static constexpr auto fields = std::tuple{
      field("mob_id", &R::mob_id),
      field("kind", &R::kind),
      field("level", &R::level),
      field("x", &R::x),
      field("z", &R::z),
      field("yaw", &R::yaw),
      field("vx", &R::vx, Presence::Default),
      field("vz", &R::vz, Presence::Default),
      field("hp", &R::hp),
      field("max_hp", &R::max_hp),
      field("aggro", &R::aggro),
      field("target_operator_id", &R::target_operator_id, Presence::Optional),
      field("sandworm_phase", &R::sandworm_phase, Presence::Optional),
      field("sandworm_phase_t", &R::sandworm_phase_t, Presence::Default),
      field("sandworm_exposure", &R::sandworm_exposure, Presence::Default),
  };
};

struct WorldNpcState {
  NpcId npc_id = NpcId::EmissaryVaelKor;
  f32 home_yaw = 0.0f;
  f32 facing_yaw = 0.0f;
  f32 convo_reset_timer = 0.0f;

  friend bool operator==(const WorldNpcState&, const WorldNpcState&) = default;
};

template <>
struct JsonRecord<WorldNpcState> {
  using R = WorldNpcState;
  static constexpr std::string_view name = "struct WorldNpcState";
  // No field here carries a Presence mark, unlike the tuples of the other records.
  static constexpr auto fields = std::tuple{
      field("npc_id", &R::npc_id),
      field("home_yaw", &R::home_yaw),
      field("facing_yaw", &R::facing_yaw),
      field("convo_reset_timer", &R::convo_reset_timer),
  };
};

// [SECTION] WorldCorpseState, WorldSkiffState, WorldGuardState, WorldGroundItemState

struct WorldCorpseState {
  u64 corpse_id = 0;
  MobKind mob_kind = MobKind::DesertSnake;
  std::string mob_name;
  u8 level = 0;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 age_secs = 0.0f;
  f32 decay_secs = 0.0f;
  std::optional<std::string> locked_by_operator_id{};
  bool has_loot = false;
  // False when absent. The mob_kind and mob_name fields keep their place in the layout whatever
  // this flag says, so check it before treating them as a description of a mob.
  bool is_player_corpse = false;
  std::optional<std::string> owner_operator_id{};
  bool rezzed = false;

  friend bool operator==(const WorldCorpseState&, const WorldCorpseState&) = default;
};

template <>
struct JsonRecord<WorldCorpseState> {
  using R = WorldCorpseState;
  static constexpr std::string_view name = "struct WorldCorpseState";
  // The y field is marked Default while x and z are not: an entry without a height decodes with y
  // = 0, which is indistinguishable from a corpse really at height 0.
  static constexpr auto fields = std::tuple{
      field("corpse_id", &R::corpse_id),
      field("mob_kind", &R::mob_kind),
      field("mob_name", &R::mob_name),
      field("level", &R::level, Presence::Default),
      field("x", &R::x),
      field("y", &R::y, Presence::Default),
      field("z", &R::z),
      field("yaw", &R::yaw),
      field("age_secs", &R::age_secs),
      field("decay_secs", &R::decay_secs),
      field("locked_by_operator_id", &R::locked_by_operator_id, Presence::Optional),
      field("has_loot", &R::has_loot, Presence::Default),
      field("is_player_corpse", &R::is_player_corpse, Presence::Default),
      field("owner_operator_id", &R::owner_operator_id, Presence::Optional),
      field("rezzed", &R::rezzed, Presence::Default),
  };
};

struct WorldSkiffState {
  u8 skiff_id = 0;
  // Unlike the kind of a mob, this one is marked Default in the tuple, so an entry without the key
  // decodes as an Mk1.
  SkiffKind kind = SkiffKind::Mk1;
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  // The pilot and passenger members are four independent optionals. An id without its alias can be
  // represented, so test each one before reading it.
  std::optional<std::string> pilot_id{};
  std::optional<std::string> pilot_alias{};
  std::optional<std::string> passenger_id{};
  std::optional<std::string> passenger_alias{};

  friend bool operator==(const WorldSkiffState&, const WorldSkiffState&) = default;
};

template <>
struct JsonRecord<WorldSkiffState> {
  using R = WorldSkiffState;
  static constexpr std::string_view name = "struct WorldSkiffState";
  static constexpr auto fields = std::tuple{
      field("skiff_id", &R::skiff_id),
      field("kind", &R::kind, Presence::Default),
      field("x", &R::x),
      field("z", &R::z),
      field("yaw", &R::yaw),
      field("vx", &R::vx, Presence::Default),
      field("vz", &R::vz, Presence::Default),
      field("pilot_id", &R::pilot_id, Presence::Optional),
      field("pilot_alias", &R::pilot_alias, Presence::Optional),
      field("passenger_id", &R::passenger_id, Presence::Optional),
      field("passenger_alias", &R::passenger_alias, Presence::Optional),
  };
};

struct WorldGuardState {
  u8 guard_id = 0;
  std::string name;
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  f32 vx = 0.0f;
  f32 vz = 0.0f;
  u32 attack_seq = 0;

  friend bool operator==(const WorldGuardState&, const WorldGuardState&) = default;
};

template <>
struct JsonRecord<WorldGuardState> {
  using R = WorldGuardState;
  static constexpr std::string_view name = "struct WorldGuardState";
  // Items 2 and 3 of the array form are x and z, as there is no height here either.
  static constexpr auto fields = std::tuple{
      field("guard_id", &R::guard_id),
      field("name", &R::name),
      field("x", &R::x),
      field("z", &R::z),
      field("yaw", &R::yaw),
      field("vx", &R::vx, Presence::Default),
      field("vz", &R::vz, Presence::Default),
      field("attack_seq", &R::attack_seq, Presence::Default),
  };
};

struct WorldGroundItemState {
  u64 ground_id = 0;
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  std::string id_key;
  // Starts at 1 rather than 0, so an entry that leaves out the count stands for a single item.
  u32 count = 1;
  ItemContents contents;

  // Also compares contents, so ItemContents needs its own equality operator; without one this
  // defaulted operator is deleted and any comparison of ground items fails to compile.
  friend bool operator==(const WorldGroundItemState&, const WorldGroundItemState&) = default;
};

template <>
struct JsonRecord<WorldGroundItemState> {
  using R = WorldGroundItemState;
  static constexpr std::string_view name = "struct WorldGroundItemState";
  // Yaw is marked Default but sits before id_key, so an array can't simply drop it: id_key would
  // move from item 5 to item 4 and be read as the wrong field.
  static constexpr auto fields = std::tuple{
      field("ground_id", &R::ground_id),
      field("x", &R::x),
      field("y", &R::y),
      field("z", &R::z),
      field("yaw", &R::yaw, Presence::Default),
      field("id_key", &R::id_key),
      field("count", &R::count, Presence::Default),
      field("contents", &R::contents, Presence::Default),
  };
};

// Decoded in world_states.cpp; other files call the one instance.
extern template DecodeResult<RemoteOperatorState> decode_record<RemoteOperatorState>(BufferedValue);
// An extern line stops including files from instantiating the decoder themselves. Each one needs a
// matching explicit instantiation definition, or callers fail at link time.
extern template DecodeResult<WorldMobState> decode_record<WorldMobState>(BufferedValue);
extern template DecodeResult<WorldNpcState> decode_record<WorldNpcState>(BufferedValue);
extern template DecodeResult<WorldCorpseState> decode_record<WorldCorpseState>(BufferedValue);
extern template DecodeResult<WorldSkiffState> decode_record<WorldSkiffState>(BufferedValue);
extern template DecodeResult<WorldGuardState> decode_record<WorldGuardState>(BufferedValue);
extern template DecodeResult<WorldGroundItemState> decode_record<WorldGroundItemState>(BufferedValue);

// [SECTION] List decoders

inline DecodeResult<RemoteOperatorState> decode_remote_operator_state(BufferedValue v) {
  // Goes straight to the record decoder for a single entry; the function below expects a whole
  // list of them.
  return decode_record<RemoteOperatorState>(v);
}
inline DecodeResult<std::vector<RemoteOperatorState>> decode_remote_operator_state_list(BufferedValue v) {
  // The empty braces pass a value-initialised second argument to read, and the other list decoders
  // do the same. Callers must check the returned DecodeResult before using the vector.
  return JsonDecode<std::vector<RemoteOperatorState>>::read(v, {});
}
inline DecodeResult<std::vector<WorldMobState>> decode_world_mob_state_list(BufferedValue v) {
  return JsonDecode<std::vector<WorldMobState>>::read(v, {});
}
inline DecodeResult<std::vector<WorldNpcState>> decode_world_npc_state_list(BufferedValue v) {
  return JsonDecode<std::vector<WorldNpcState>>::read(v, {});
}
inline DecodeResult<std::vector<WorldCorpseState>> decode_world_corpse_state_list(BufferedValue v) {
  return JsonDecode<std::vector<WorldCorpseState>>::read(v, {});
}
inline DecodeResult<std::vector<WorldSkiffState>> decode_world_skiff_state_list(BufferedValue v) {
  return JsonDecode<std::vector<WorldSkiffState>>::read(v, {});
}
inline DecodeResult<std::vector<WorldGuardState>> decode_world_guard_state_list(BufferedValue v) {
  return JsonDecode<std::vector<WorldGuardState>>::read(v, {});
}
inline DecodeResult<std::vector<WorldGroundItemState>> decode_world_ground_item_state_list(BufferedValue v) {
  // The vector reader picks up the element layout through the type alone, so a new record type
  // needs only its JsonRecord and a wrapper like this one, plus the extern pair if it follows the
  // same pattern.
  return JsonDecode<std::vector<WorldGroundItemState>>::read(v, {});
}

}  // namespace talvo
