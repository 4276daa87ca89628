/*
 * Holds the session and world messages as plain structs, with tables that tie JSON keys to their
 * members. decode_record turns a buffered JSON value into one of these structs or an error, while
 * server_msg_world.cpp also instantiates decoders that yield the enclosing ServerWsMsg and a
 * streaming reader for the world snapshot. The entity, chat and character records nested inside
 * come from the included headers. Some zeros have a meaning of their own, so the starting values
 * in the structs and the marks in the tables have to be changed together.
 */
#pragma once
// Relay messages about the session and the shared world: welcome, world
// snapshot, skiff seat, departures, notices, played time and pong.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.hpp"
#include "base/types.hpp"
#include "wire/character_snapshot.hpp"
#include "wire/ledger_records.hpp"
#include "wire/social_records.hpp"
#include "wire/world_states.hpp"

namespace talvo {

namespace server_msg {

// Opens every session. An all-zero spawn pose means "use oasis_state's".
struct Welcome {
  static constexpr std::string_view tag = "welcome";
  std::string operator_id;
  // Marked Presence::Optional in the table, unlike operator_id, zvid and alias, so test it before
  // use.
  std::optional<std::string> char_id;
  std::string zvid;
  std::string alias;
  i64 server_unix_ms = 0;
  u64 online_count = 0;
  u64 self_xp = 0;  // 0: the experience in oasis_state counts
  // The rule about an all-zero pose concerns the four floats as a group. With x = 0, z = 0 and yaw
  // = 1.5 the pose counts as given, so testing a single coordinate is not enough.
  f32 pos_x = 0.0f;
  f32 pos_y = 0.0f;
  f32 pos_z = 0.0f;
  f32 yaw = 0.0f;
  OasisStateSnapshot oasis_state;
  std::vector<ChatWireEvent> recent_chat;
  std::vector<HmgWireEntry> hmg_top;
  friend bool operator==(const Welcome&, const Welcome&) = default;
};

// A full picture of operators, mobs, corpses and ground items; skiffs,
// guards and NPCs update fixed slots.
struct WorldSnapshot {
  // The vectors start empty, and an empty one looks the same whether the relay sent no elements or
  // no list. For skiffs, guards and npcs, which update fixed slots, an empty list therefore must
  // not be read as a removal.
  static constexpr std::string_view tag = "world_snapshot";
  std::vector<RemoteOperatorState> operators;
  std::vector<WorldMobState> mobs;
  std::vector<WorldCorpseState> corpses;
  std::vector<WorldSkiffState> skiffs;
  std::vector<WorldGuardState> guards;
  std::vector<WorldGroundItemState> ground_items;
  std::vector<WorldNpcState> npcs;
  // Compares the lists element by element and in order, so the same entities in another order give
  // unequal snapshots. The cost grows with the number of records.
  friend bool operator==(const WorldSnapshot&, const WorldSnapshot&) = default;
};

struct SkiffMountAck {
  static constexpr std::string_view tag = "skiff_mount_ack";
  u8 skiff_id = 0;
  u8 seat = 0;  // 1: passenger seat (slot 2 only)
  // The pose has x, z and yaw but no height; code that places the rider has to get y elsewhere.
  f32 x = 0.0f;
  f32 z = 0.0f;
  f32 yaw = 0.0f;
  friend bool operator==(const SkiffMountAck&, const SkiffMountAck&) = default;
};

// Carries both the id and the alias. The same operator_id key names operators in Welcome, so
// matching by id does not depend on the displayed alias.
struct OperatorLeft {
  static constexpr std::string_view tag = "operator_left";
  std::string operator_id;
  std::string alias;
  friend bool operator==(const OperatorLeft&, const OperatorLeft&) = default;
};

struct SystemNotice {
  static constexpr std::string_view tag = "system_notice";
  std::string text;
  friend bool operator==(const SystemNotice&, const SystemNotice&) = default;
};

struct PlayedStats {
  static constexpr std::string_view tag = "played_stats";
  std::string alias;
  u64 played_seconds = 0;
  // Signed and starting at 0, so 0 cannot be told apart from a creation time that was not sent.
  i64 created_at_unix = 0;
  friend bool operator==(const PlayedStats&, const PlayedStats&) = default;
};

// Holds the values as received and no elapsed time. A round trip has to be worked out by the
// reader, against the same clock that produced client_ts_us.
struct Pong {
  static constexpr std::string_view tag = "pong";
  u32 seq = 0;
  u64 client_ts_us = 0;
  u32 online_peers = 0;
  friend bool operator==(const Pong&, const Pong&) = default;
};

}  // namespace server_msg

template <>
struct JsonRecord<server_msg::Welcome> {
  using K = server_msg::Welcome;
  static constexpr std::string_view name = "struct variant ServerWsMsg::Welcome";
  // The marks follow the meaning of zero in the struct: self_xp and the four pose fields carry
  // Presence::Default and start at 0, the value that sends the reader to oasis_state. The
  // oasis_state field itself has no such mark. online_count is the only field here with the usize
  // option.
  static constexpr auto fields = std::tuple{
      field("operator_id", &K::operator_id),
      field("char_id", &K::char_id, Presence::Optional),
      field("zvid", &K::zvid),
      field("alias", &K::alias),
      field("server_unix_ms", &K::server_unix_ms),
      field("online_count", &K::online_count).usize(),
      field("self_xp", &K::self_xp, Presence::Default),
      field("pos_x", &K::pos_x, Presence::Default),
      field("pos_y", &K::pos_y, Presence::Default),
      field("pos_z", &K::pos_z, Presence::Default),
      field("yaw", &K::yaw, Presence::Default),
      field("oasis_state", &K::oasis_state),
      field("recent_chat", &K::recent_chat),
      field("hmg_top", &K::hmg_top),
  };
};

template <>
struct JsonRecord<server_msg::WorldSnapshot> {
  using K = server_msg::WorldSnapshot;
  static constexpr std::string_view name = "struct variant ServerWsMsg::WorldSnapshot";
  // Only operators is listed without a mark; the six other lists carry Presence::Default. This
  // table also covers the kind that server_msg_world.cpp instantiates for streaming.
  static constexpr auto fields = std::tuple{
      field("operators", &K::operators),
      field("mobs", &K::mobs, Presence::Default),
      field("corpses", &K::corpses, Presence::Default),
      field("skiffs", &K::skiffs, Presence::Default),
      field("guards", &K::guards, Presence::Default),
      field("ground_items", &K::ground_items, Presence::Default),
      field("npcs", &K::npcs, Presence::Default),
  };
};

template <>
struct JsonRecord<server_msg::SkiffMountAck> {
  using K = server_msg::SkiffMountAck;
  static constexpr std::string_view name = "struct variant ServerWsMsg::SkiffMountAck";
  static constexpr auto fields = std::tuple{
      field("skiff_id", &K::skiff_id), field("seat", &K::seat), field("x", &K::x),
      field("z", &K::z),               field("yaw", &K::yaw),
  };
};

template <>
struct JsonRecord<server_msg::OperatorLeft> {
  using K = server_msg::OperatorLeft;
  static constexpr std::string_view name = "struct variant ServerWsMsg::OperatorLeft";
  static constexpr auto fields = std::tuple{field("operator_id", &K::operator_id), field("alias", &K::alias)};
};

template <>
struct JsonRecord<server_msg::SystemNotice> {
  using K = server_msg::SystemNotice;
  static constexpr std::string_view name = "struct variant ServerWsMsg::SystemNotice";
  static constexpr auto fields = std::tuple{field("text", &K::text)};
};

template <>
struct JsonRecord<server_msg::PlayedStats> {
  using K = server_msg::PlayedStats;
  static constexpr std::string_view name = "struct variant ServerWsMsg::PlayedStats";
  // created_at_unix is the one marked field, so the alias and the played time are treated more
  // strictly than the creation time.
  static constexpr auto fields = std::tuple{
      field("alias", &K::alias),
      field("played_seconds", &K::played_seconds),
      field("created_at_unix", &K::created_at_unix, Presence::Default),
  };
};

template <>
struct JsonRecord<server_msg::Pong> {
  using K = server_msg::Pong;
  static constexpr std::string_view name = "struct variant ServerWsMsg::Pong";
  // With all three fields marked Presence::Default, seq = 0 does not prove that the reply answers
  // a ping numbered 0.
  static constexpr auto fields = std::tuple{
      field("seq", &K::seq, Presence::Default),
      field("client_ts_us", &K::client_ts_us, Presence::Default),
      field("online_peers", &K::online_peers, Presence::Default),
  };
};

// Decoded in server_msg_world.cpp; other files call the one instance.
extern template DecodeResult<server_msg::Welcome> decode_record<server_msg::Welcome>(BufferedValue);
extern template DecodeResult<server_msg::WorldSnapshot> decode_record<server_msg::WorldSnapshot>(BufferedValue);
extern template DecodeResult<server_msg::SkiffMountAck> decode_record<server_msg::SkiffMountAck>(BufferedValue);
extern template DecodeResult<server_msg::OperatorLeft> decode_record<server_msg::OperatorLeft>(BufferedValue);
extern template DecodeResult<server_msg::SystemNotice> decode_record<server_msg::SystemNotice>(BufferedValue);
extern template DecodeResult<server_msg::PlayedStats> decode_record<server_msg::PlayedStats>(BufferedValue);
extern template DecodeResult<server_msg::Pong> decode_record<server_msg::Pong>(BufferedValue);

}  // namespace talvo
