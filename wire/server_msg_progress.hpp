/*
 * Declares the messages on combat, casting and character progress, each as a plain struct with a
 * JsonRecord table that maps JSON keys to members. The generic decoders walk the table to fill the
 * struct, either from a buffered payload or straight from the parser, and store it in the
 * ServerWsMsg alternative of that type. The initial values matter, because the streamed path
 * starts from a default-built struct. The tables check single fields only, so rules that link two
 * members, such as a value and its maximum, are left to the code that reads the message.
 */
#pragma once
// Relay messages about fighting and the operator's progress: blows, casts,
// ability results, class choice, skill rises, experience, death penalties,
// quests and scribed waveforms.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.hpp"
#include "base/json_value.hpp"
#include "base/types.hpp"
#include "wire/character_skills.hpp"
#include "wire/ids.hpp"

namespace talvo {

namespace server_msg {

// The outcome flags are separate booleans and nothing here makes them exclusive, so a reader must
// choose its own order of tests, for example missed before damage.
struct CombatEvent {
  static constexpr std::string_view tag = "combat_event";
  std::string attacker_alias;
  std::string target_name;
  i32 damage = 0;
  bool missed = false;
  bool dodged = false;
  bool grazed = false;
  // This fallback can be missing too. With an empty verb and no weapon_skill the message names no
  // action, and the reader has to supply wording of its own.
  std::optional<WeaponSkill> weapon_skill;  // stands for the verb when `verb` is empty
  std::string verb;
  i32 target_hp = 0;
  i32 target_max_hp = 0;
  bool killed = false;
  // The target may be given as a mob number, an operator id, both or neither as far as the table
  // is concerned. Test each optional before use, and note that 0 is a present mob_id, not a
  // missing one.
  std::optional<u32> mob_id;
  std::optional<std::string> target_operator_id;
  std::optional<std::string> respawned_operator_id;
  friend bool operator==(const CombatEvent&, const CombatEvent&) = default;
};

struct CastStarted {
  static constexpr std::string_view tag = "cast_started";
  std::string caster_operator_id;
  std::string caster_alias;
  // The braces value-initialise the id. Without them, a struct that is emplaced before its fields
  // are read could hold an indeterminate value.
  AbilityId ability{};
  std::string target_name;
  // No range is set for the duration, so check for zero or a negative number before dividing by
  // it, for example to work out a progress fraction.
  f32 cast_time_secs = 0.0f;
  friend bool operator==(const CastStarted&, const CastStarted&) = default;
};

struct CastInterrupted {
  static constexpr std::string_view tag = "cast_interrupted";
  std::string caster_operator_id;
  std::string reason;
  friend bool operator==(const CastInterrupted&, const CastInterrupted&) = default;
};

// A max below 1 means the matching current value is not reported.
struct AbilityResult {
  static constexpr std::string_view tag = "ability_result";
  AbilityId ability{};
  std::string caster_alias;
  std::string target_name;
  std::optional<std::string> target_operator_id;
  i32 heal_amount = 0;
  i32 damage = 0;
  bool taunted = false;
  i32 ward_ac_bonus = 0;
  i32 ward_hp_bonus = 0;
  u32 ward_duration_secs = 0;
  // Look at the maximum first. A caster_mana of 0 with a caster_max_mana of 120 is a real report
  // of no mana left, while 0 with a maximum of 0 says nothing and must not overwrite a known
  // value. The same holds for target_hp and target_max_hp.
  i32 caster_mana = 0;
  i32 caster_max_mana = 0;
  i32 target_hp = 0;
  i32 target_max_hp = 0;
  std::string message;
  friend bool operator==(const AbilityResult&, const AbilityResult&) = default;
};

struct ClassSelected {
  static constexpr std::string_view tag = "class_selected";
  // The class is kept as text and not as an enumeration, so an unknown id passes the decoder and
  // has to be handled by the reader.
  std::string class_id;
  CharacterSkills skills;
  i32 hp = 0;
  i32 max_hp = 0;
  i32 mana = 0;
  i32 max_mana = 0;
  // Both stay undecoded JSON trees, and errors in their inner layout come to light only when a
  // reader interprets them.
  JsonValue equipped_json;
  JsonValue bags_json;
  friend bool operator==(const ClassSelected&, const ClassSelected&) = default;
};

struct SkillUp {
  static constexpr std::string_view tag = "skill_up";
  SkillId skill{};
  u32 new_value = 0;
  // The full skill set is sent along with the single raised value. Nothing compares new_value with
  // the entry for the same skill in this set.
  CharacterSkills skills;
  friend bool operator==(const SkillUp&, const SkillUp&) = default;
};

struct XpGain {
  static constexpr std::string_view tag = "xp_gain";
  u32 xp_gained = 0;
  i64 new_xp = 0;
  i32 new_level = 0;
  // The field has no Presence mark in its table, so a plain gain is expressed by an explicit 0 and
  // not by leaving the key out.
  u32 party_bonus_pct = 0;  // non-zero: party experience
  friend bool operator==(const XpGain&, const XpGain&) = default;
};

struct DeathPenalty {
  static constexpr std::string_view tag = "death_penalty";
  // The loss is unsigned, so it is a positive amount to show as a loss. An xp_lost of 50 means 50
  // less, and new_xp already holds the resulting figure.
  u64 xp_lost = 0;
  i64 new_xp = 0;
  i32 new_level = 0;
  bool deleveled = false;
  std::optional<JsonValue> new_equipped_json;
  std::optional<JsonValue> new_bags_json;
  // None and 0 mean different things: none gives no coin figure, while 0 is an amount. Do not
  // collapse them with value_or(0).
  std::optional<i64> new_coin_cp;
  friend bool operator==(const DeathPenalty&, const DeathPenalty&) = default;
};

struct QuestCompleted {
  static constexpr std::string_view tag = "quest_completed";
  std::string quest_name;
  friend bool operator==(const QuestCompleted&, const QuestCompleted&) = default;
};

struct WaveformScribed {
  static constexpr std::string_view tag = "waveform_scribed";
  bool ok = false;
  std::string waveform_slug;
  // Replace the held set with this list and do not append to it. If "a" is held and the answer
  // lists "a" and "b", appending would leave "a" twice.
  std::vector<std::string> scribed_waveforms;  // the whole set after this answer
  std::optional<JsonValue> new_bags_json;
  std::string message;
  friend bool operator==(const WaveformScribed&, const WaveformScribed&) = default;
};

}  // namespace server_msg

// Adding a member to a struct has no effect on decoding until its table names it. The compiler
// does not notice the omission, and the member then silently keeps its initial value.
template <>
struct JsonRecord<server_msg::CombatEvent> {
  using K = server_msg::CombatEvent;
  static constexpr std::string_view name = "struct variant ServerWsMsg::CombatEvent";
  // The missed flag has no Presence mark, but dodged and grazed are marked Default, so the three
  // are not treated alike when a key is absent. An empty verb is what sends the reader to
  // weapon_skill.
  static constexpr auto fields = std::tuple{
      field("attacker_alias", &K::attacker_alias),
      field("target_name", &K::target_name),
      field("damage", &K::damage),
      field("missed", &K::missed),
      field("dodged", &K::dodged, Presence::Default),
      field("grazed", &K::grazed, Presence::Default),
      field("weapon_skill", &K::weapon_skill, Presence::Optional),
      field("verb", &K::verb, Presence::Default),
      field("target_hp", &K::target_hp),
      field("target_max_hp", &K::target_max_hp),
      field("killed", &K::killed),
      field("mob_id", &K::mob_id, Presence::Optional),
      field("target_operator_id", &K::target_operator_id, Presence::Optional),
      field("respawned_operator_id", &K::respawned_operator_id, Presence::Optional),
  };
};

template <>
struct JsonRecord<server_msg::CastStarted> {
  using K = server_msg::CastStarted;
  static constexpr std::string_view name = "struct variant ServerWsMsg::CastStarted";
  static constexpr auto fields = std::tuple{
      field("caster_operator_id", &K::caster_operator_id),
      field("caster_alias", &K::caster_alias),
      field("ability", &K::ability),
      field("target_name", &K::target_name),
      field("cast_time_secs", &K::cast_time_secs),
  };
};

template <>
struct JsonRecord<server_msg::CastInterrupted> {
  using K = server_msg::CastInterrupted;
  static constexpr std::string_view name = "struct variant ServerWsMsg::CastInterrupted";
  static constexpr auto fields =
      std::tuple{field("caster_operator_id", &K::caster_operator_id), field("reason", &K::reason)};
};

template <>
struct JsonRecord<server_msg::AbilityResult> {
  using K = server_msg::AbilityResult;
  static constexpr std::string_view name = "struct variant ServerWsMsg::AbilityResult";
  // The amounts are marked Presence::Default, which suits a result where only some effects apply.
  // Both maxima start at 0, the value that stands for not reported, so do not give them another
  // initial value.
  static constexpr auto fields = std::tuple{
      field("ability", &K::ability),
      field("caster_alias", &K::caster_alias),
      field("target_name", &K::target_name),
      field("target_operator_id", &K::target_operator_id, Presence::Optional),
      field("heal_amount", &K::heal_amount, Presence::Default),
      field("damage", &K::damage, Presence::Default),
      field("taunted", &K::taunted, Presence::Default),
      field("ward_ac_bonus", &K::ward_ac_bonus, Presence::Default),
      field("ward_hp_bonus", &K::ward_hp_bonus, Presence::Default),
      field("ward_duration_secs", &K::ward_duration_secs, Presence::Default),
      field("caster_mana", &K::caster_mana, Presence::Default),
      field("caster_max_mana", &K::caster_max_mana, Presence::Default),
      field("target_hp", &K::target_hp, Presence::Default),
      field("target_max_hp", &K::target_max_hp, Presence::Default),
      field("message", &K::message),
  };
};

template <>
struct JsonRecord<server_msg::ClassSelected> {
  using K = server_msg::ClassSelected;
  static constexpr std::string_view name = "struct variant ServerWsMsg::ClassSelected";
  // The two JSON trees have no Presence mark here, unlike the optional ones in DeathPenalty, so
  // both belong to the message each time a class is selected.
  static constexpr auto fields = std::tuple{
      field("class_id", &K::class_id),   field("skills", &K::skills),
      field("hp", &K::hp),               field("max_hp", &K::max_hp),
      field("mana", &K::mana),           field("max_mana", &K::max_mana),
      field("equipped_json", &K::equipped_json), field("bags_json", &K::bags_json),
  };
};

template <>
struct JsonRecord<server_msg::SkillUp> {
  using K = server_msg::SkillUp;
  static constexpr std::string_view name = "struct variant ServerWsMsg::SkillUp";
  static constexpr auto fields =
      std::tuple{field("skill", &K::skill), field("new_value", &K::new_value), field("skills", &K::skills)};
};

template <>
struct JsonRecord<server_msg::XpGain> {
  using K = server_msg::XpGain;
  static constexpr std::string_view name = "struct variant ServerWsMsg::XpGain";
  static constexpr auto fields = std::tuple{
      field("xp_gained", &K::xp_gained),
      field("new_xp", &K::new_xp),
      field("new_level", &K::new_level),
      field("party_bonus_pct", &K::party_bonus_pct),
  };
};

template <>
struct JsonRecord<server_msg::DeathPenalty> {
  using K = server_msg::DeathPenalty;
  static constexpr std::string_view name = "struct variant ServerWsMsg::DeathPenalty";
  // The last three entries are optional one by one. A reader should update just the parts that are
  // present and keep its own state for the others.
  static constexpr auto fields = std::tuple{
      field("xp_lost", &K::xp_lost),
      field("new_xp", &K::new_xp),
      field("new_level", &K::new_level),
      field("deleveled", &K::deleveled),
      field("new_equipped_json", &K::new_equipped_json, Presence::Optional),
      field("new_bags_json", &K::new_bags_json, Presence::Optional),
      field("new_coin_cp", &K::new_coin_cp, Presence::Optional),
  };
};

template <>
struct JsonRecord<server_msg::QuestCompleted> {
  using K = server_msg::QuestCompleted;
  static constexpr std::string_view name = "struct variant ServerWsMsg::QuestCompleted";
  static constexpr auto fields = std::tuple{field("quest_name", &K::quest_name)};
};

template <>
struct JsonRecord<server_msg::WaveformScribed> {
  using K = server_msg::WaveformScribed;
  static constexpr std::string_view name = "struct variant ServerWsMsg::WaveformScribed";
  // new_bags_json is the one entry in these tables marked OptionalElementRequired. DeathPenalty
  // marks its member of the same name and type Optional, so do not copy one entry over the other.
  static constexpr auto fields = std::tuple{
      field("ok", &K::ok),
      field("waveform_slug", &K::waveform_slug),
      field("scribed_waveforms", &K::scribed_waveforms),
      field("new_bags_json", &K::new_bags_json, Presence::OptionalElementRequired),
      field("message", &K::message),
  };
};

// Decoded in server_msg_progress.cpp; other files call the one instance.
extern template DecodeResult<server_msg::CombatEvent> decode_record<server_msg::CombatEvent>(BufferedValue);
// Every file that includes this header sees the extern lines, the defining source file among them.
// The language allows a declaration like this to be followed by the explicit instantiation itself.
extern template DecodeResult<server_msg::CastStarted> decode_record<server_msg::CastStarted>(BufferedValue);
extern template DecodeResult<server_msg::CastInterrupted> decode_record<server_msg::CastInterrupted>(BufferedValue);
extern template DecodeResult<server_msg::AbilityResult> decode_record<server_msg::AbilityResult>(BufferedValue);
extern template DecodeResult<server_msg::ClassSelected> decode_record<server_msg::ClassSelected>(BufferedValue);
extern template DecodeResult<server_msg::SkillUp> decode_record<server_msg::SkillUp>(BufferedValue);
extern template DecodeResult<server_msg::XpGain> decode_record<server_msg::XpGain>(BufferedValue);
extern template DecodeResult<server_msg::DeathPenalty> decode_record<server_msg::DeathPenalty>(BufferedValue);
extern template DecodeResult<server_msg::QuestCompleted> decode_record<server_msg::QuestCompleted>(BufferedValue);
// Add the extern line for a new kind here and its definition in the source file in the same
// change.
extern template DecodeResult<server_msg::WaveformScribed> decode_record<server_msg::WaveformScribed>(BufferedValue);

}  // namespace talvo
