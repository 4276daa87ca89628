#pragma once
// The arena ledger of the Hall of Morrowgale: announcement lines, ledger
// entries and the per-level boards. The boards come both in relay messages
// and as the relay's HTTP boards response; both go through the same tables.
#include <string>
#include <string_view>
#include <vector>

#include "base/json_decode.hpp"
#include "base/types.hpp"

namespace talvo {

struct HmgWireEntry {
  std::string category;
  i32 rank = 0;
  std::string operator_name;  // key "operator"
  std::string clear_time;
  std::string phys_hash;
  std::string recorded_date;

  friend bool operator==(const HmgWireEntry&, const HmgWireEntry&) = default;
};

template <>
struct JsonRecord<HmgWireEntry> {
  using R = HmgWireEntry;
  static constexpr std::string_view name = "struct HmgWireEntry";
  static constexpr auto fields = std::tuple{
      field("category", &R::category),
      field("rank", &R::rank),
      field("operator", &R::operator_name),
      field("clear_time", &R::clear_time),
      field("phys_hash", &R::phys_hash),
      field("recorded_date", &R::recorded_date),
  };
};

struct HmgEntry {
  i32 rank = 0;
  i32 level_id = 1;
  std::string operator_id;
  std::string display_name;
  std::string privacy_mode = "public";
  i64 score = 0;
  i32 player_level = 0;
  i32 kills = 0;
  std::string defeated_by;
  i64 duration_ticks = 0;
  i32 class_id = 0;  // a number here, not a class key
  std::string wave_or_metric;
  i64 recorded_at_unix = 0;

  friend bool operator==(const HmgEntry&, const HmgEntry&) = default;
};

template <>
struct JsonRecord<HmgEntry> {
  using R = HmgEntry;
  static constexpr std::string_view name = "struct HmgEntry";
  static constexpr auto fields = std::tuple{
      field("rank", &R::rank),
      field("level_id", &R::level_id, Presence::Default),
      field("operator_id", &R::operator_id, Presence::Default),
      field("display_name", &R::display_name),
      field("privacy_mode", &R::privacy_mode, Presence::Default),
      field("score", &R::score),
      field("player_level", &R::player_level, Presence::Default),
      field("kills", &R::kills, Presence::Default),
      field("defeated_by", &R::defeated_by, Presence::Default),
      field("duration_ticks", &R::duration_ticks, Presence::Default),
      field("class_id", &R::class_id, Presence::Default),
      field("wave_or_metric", &R::wave_or_metric, Presence::Default).alias("detail"),
      field("recorded_at_unix", &R::recorded_at_unix, Presence::Default).alias("timestamp_unix"),
  };
};

struct HmgLevelBoard {
  i32 level_id = 0;
  std::string title;
  std::vector<HmgEntry> entries;

  friend bool operator==(const HmgLevelBoard&, const HmgLevelBoard&) = default;
};

template <>
struct JsonRecord<HmgLevelBoard> {
  using R = HmgLevelBoard;
  static constexpr std::string_view name = "struct HmgLevelBoard";
  static constexpr auto fields = std::tuple{
      field("level_id", &R::level_id),
      field("title", &R::title),
      field("entries", &R::entries),
  };
};

// Decoded in ledger_records.cpp; other files call the one instance.
extern template DecodeResult<HmgWireEntry> decode_record<HmgWireEntry>(BufferedValue);
extern template DecodeResult<HmgEntry> decode_record<HmgEntry>(BufferedValue);
extern template DecodeResult<HmgLevelBoard> decode_record<HmgLevelBoard>(BufferedValue);

inline DecodeResult<std::vector<HmgWireEntry>> decode_hmg_wire_entry_list(BufferedValue v) {
  return JsonDecode<std::vector<HmgWireEntry>>::read(v, {});
}
inline DecodeResult<std::vector<HmgEntry>> decode_hmg_entry_list(BufferedValue v) {
  return JsonDecode<std::vector<HmgEntry>>::read(v, {});
}
inline DecodeResult<std::vector<HmgLevelBoard>> decode_hmg_level_board_list(BufferedValue v) {
  return JsonDecode<std::vector<HmgLevelBoard>>::read(v, {});
}

// The HTTP boards response: a JSON array of boards. Failures found in the
// text or in its records carry the reader's line and column.
DecodeResult<std::vector<HmgLevelBoard>> decode_hmg_boards_text(std::string_view text);

}  // namespace talvo
