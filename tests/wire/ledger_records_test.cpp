/*
 * Checks how leaderboard records decode from JSON, both as objects with named keys and as arrays
 * read by position. The first three tests hand expect_cases a list of texts paired with the record
 * they must give and a list paired with the failure text they must give. The last test sends one
 * boards text through decode_hmg_boards_text and, after parse_json, through
 * decode_hmg_level_board_list, then compares the results. Failure texts are compared exactly, so a
 * change of wording in the decoders breaks these tests.
 */
#include <gtest/gtest.h>

#include "support/json_decode_helpers.hpp"
#include "wire/ledger_records.hpp"

namespace talvo {
namespace {

using test::decode;
using test::expect_cases;
using test::failure;

// Sets just the three fields an object must supply; the rest keep HmgEntry's own defaults, so
// comparing against this record also checks what the decoder leaves in absent fields. The score of
// 5000000000 does not fit in 32 bits, so a narrowed score would show.
HmgEntry entry_min() {
  HmgEntry e;
  e.rank = 1;
  e.display_name = "Ash";
  e.score = 5000000000;
  return e;
}

// The failure cases also fix which error wins. An object holding both "detail" and
// "wave_or_metric" lacks a rank too, yet the duplicate is reported, under the field's main name
// whichever spelling came first. With several required fields absent, the earliest in field order
// is named: {"display_name":"Ash"} lacks rank and score and reports rank.
TEST(HmgEntryWire, Cases) {
  // Shared by two cases: the keys "detail" and "timestamp_unix" must land in the same fields as
  // "wave_or_metric" and "recorded_at_unix". The second case also carries an unknown "note" key,
  // which must be skipped.
  HmgEntry aliased = entry_min();
  aliased.wave_or_metric = "wave 7";
  aliased.recorded_at_unix = 1700000000;
  HmgEntry empty_privacy = entry_min();
  // An empty string that is present must be kept, not replaced by the default, which is "public".
  empty_privacy.privacy_mode = "";
  // The shortest array that decodes: six elements reach as far as score, the last required
  // position, and the seven after it take defaults. Five elements stop before score and fail.
  HmgEntry six = entry_min();
  six.level_id = 2;
  six.operator_id = "o1";
  six.privacy_mode = "ghost";
  HmgEntry full = six;
  full.player_level = 9;
  full.kills = 4;
  full.defeated_by = "a lockjaw";
  // A negative duration must survive, so the field cannot become unsigned.
  full.duration_ticks = -1;
  full.class_id = 2;
  full.wave_or_metric = "w";
  full.recorded_at_unix = 86400;
  expect_cases<HmgEntry>(
      {
          {R"({"rank":1,"display_name":"Ash","score":5000000000})", entry_min()},
          {R"({"rank":1,"display_name":"Ash","score":5000000000,"detail":"wave 7","timestamp_unix":1700000000})",
           aliased},
          {R"({"rank":1,"display_name":"Ash","score":5000000000,"wave_or_metric":"wave 7",)"
           R"("recorded_at_unix":1700000000,"note":[1]})",
           aliased},
          {R"({"rank":1,"display_name":"Ash","score":5000000000,"privacy_mode":""})", empty_privacy},
          {R"([1,2,"o1","Ash","ghost",5000000000])", six},
          {R"([1,2,"o1","Ash","ghost",5000000000,9,4,"a lockjaw",-1,2,"w",86400])", full},
      },
      {
          {R"({"rank":1,"display_name":"Ash"})", "missing field `score`"},
          {R"({"display_name":"Ash"})", "missing field `rank`"},
          {R"({"detail":"a","wave_or_metric":"b"})", "duplicate field `wave_or_metric`"},
          {R"({"wave_or_metric":"b","detail":"a"})", "duplicate field `wave_or_metric`"},
          {R"({"timestamp_unix":1,"timestamp_unix":2})", "duplicate field `recorded_at_unix`"},
          {R"({"privacy_mode":null})", "invalid type: null, expected a string"},
          {R"({"class_id":"conduit"})", "invalid type: string \"conduit\", expected i32"},
          {R"({"rank":2147483648})", "invalid value: integer `2147483648`, expected i32"},
          {R"({"Detail":"x","rank":1,"display_name":"Ash"})", "missing field `score`"},
          {R"([1,2,"o1","Ash","ghost"])", "invalid length 5, expected struct HmgEntry with 13 elements"},
          {R"([1,2,"o1","Ash","ghost",5,9,4,"x",0,2,"w",0,0])", "invalid length 14, expected 13 elements in sequence"},
      });
  // Matching returns a position in the 13-field order, so an alias gives the index of the field it
  // stands for: 11 for wave_or_metric and 12 for recorded_at_unix.
  EXPECT_EQ(match_record_key<HmgEntry>("detail"), 11u);
  EXPECT_EQ(match_record_key<HmgEntry>("timestamp_unix"), 12u);
  // An index equal to the field count, 13, means no match. Keys are case sensitive, so "Detail"
  // counts as unknown.
  EXPECT_EQ(match_record_key<HmgEntry>("Detail"), 13u);
}

TEST(HmgWireEntryRecord, Cases) {
  // This record has no trailing defaults: five of its six elements already fail, and a seventh is
  // refused as well.
  const HmgWireEntry e{"solo", 1, "Ash", "01:02.3", "ab12", "2024-01-01"};
  expect_cases<HmgWireEntry>(
      {
          {R"({"category":"solo","rank":1,"operator":"Ash","clear_time":"01:02.3","phys_hash":"ab12",)"
           R"("recorded_date":"2024-01-01","note":"x"})",
           e},
          {R"(["solo",1,"Ash","01:02.3","ab12","2024-01-01"])", e},
      },
      {
          {R"({"category":"solo","rank":1,"operator":"Ash","clear_time":"01:02.3","recorded_date":"d"})",
           "missing field `phys_hash`"},
          {R"({"rank":"1"})", "invalid type: string \"1\", expected i32"},
          {R"(["solo",1,"Ash","01:02.3","ab12"])", "invalid length 5, expected struct HmgWireEntry with 6 elements"},
          {R"(["solo",1,"Ash","t","h","d",0])", "invalid length 7, expected 6 elements in sequence"},
      });
}

TEST(HmgLevelBoardWire, Cases) {
  // An empty list is a valid board, while a null or absent entries field is a failure. A fault
  // inside an entry comes out with the entry's own text, with no mention of the board around it.
  const HmgLevelBoard empty{99, "Deep", {}};
  expect_cases<HmgLevelBoard>(
      {
          {R"({"level_id":99,"title":"Deep","entries":[]})", empty},
          {R"([99,"Deep",[]])", empty},
      },
      {
          {R"({"level_id":99,"title":"Deep","entries":null})", "invalid type: null, expected a sequence"},
          {R"({"level_id":99,"title":"Deep"})", "missing field `entries`"},
          {R"({"level_id":99,"title":"Deep","entries":[{"rank":1,"display_name":"A","score":1},{"rank":2,"score":1}]})",
           "missing field `display_name`"},
          {R"([99,"Deep"])", "invalid length 2, expected struct HmgLevelBoard with 3 elements"},
          {R"([99,"Deep",[],1])", "invalid length 4, expected 3 elements in sequence"},
      });
  // Inside a list, an element of the wrong shape is reported against the record type expected
  // there; a wrong outer value is reported as a missing sequence.
  EXPECT_EQ(failure<std::vector<HmgLevelBoard>>("[null]"), "invalid type: null, expected struct HmgLevelBoard");
  EXPECT_EQ(failure<std::vector<HmgEntry>>("[3]"), "invalid type: integer `3`, expected struct HmgEntry");
  EXPECT_EQ(failure<std::vector<HmgWireEntry>>("{}"), "invalid type: map, expected a sequence");
}

// The HTTP boards response and the relay's "boards" field go through the
// same tables: the same text gives the same boards, defaults and failures.
TEST(HmgBoardsText, MatchesTheRelayRecord) {
  // Objects and arrays are mixed at both levels on purpose: an object board holds an object entry
  // and an array entry, and the second board is itself an array.
  const std::string boards = R"([
    {"level_id": 2, "title": "Caverns", "entries": [
      {"rank": 1, "display_name": "Ash", "score": 9000000000, "detail": "wave 9", "timestamp_unix": 1700000000},
      [2, 2, "o2", "Bo", "ghost", 10]
    ]},
    [100, "Apex", []]
  ])";
  const auto from_http = decode_hmg_boards_text(boards);
  ASSERT_TRUE(from_http.has_value()) << from_http.error().to_string();
  BufferedDoc doc;
  // The relay side starts from an already parsed value, so the text is parsed into doc first, and
  // doc stays in scope while the boards are read.
  const auto root = parse_json(boards, doc).value();
  const auto from_relay = decode_hmg_level_board_list(root);
  ASSERT_TRUE(from_relay.has_value());
  EXPECT_EQ(*from_http, *from_relay);
  ASSERT_EQ(from_http->size(), 2u);
  EXPECT_EQ((*from_http)[0].entries[0].wave_or_metric, "wave 9");
  EXPECT_EQ((*from_http)[0].entries[0].privacy_mode, "public");
  // The entry gives no level_id, so it keeps the default 1; it does not take the 2 of the board
  // that holds it.
  EXPECT_EQ((*from_http)[0].entries[0].level_id, 1);
  EXPECT_EQ((*from_http)[0].entries[1].privacy_mode, "ghost");

  // the same failures, the HTTP text adding its position
  const std::string bad = R"([{"level_id":2,"title":"C","entries":[{"rank":1,"display_name":"A","score":1.5}]}])";
  const auto http_err = decode_hmg_boards_text(bad);
  ASSERT_FALSE(http_err.has_value());
  BufferedDoc doc2;
  const auto relay_err = decode_hmg_level_board_list(parse_json(bad, doc2).value());
  ASSERT_FALSE(relay_err.has_value());
  // Just the messages are compared, since the HTTP error also carries a position. A score of 1.5
  // must be refused, not cut to 1.
  EXPECT_EQ(http_err.error().message, relay_err.error().message);
  EXPECT_EQ(http_err.error().message, "invalid type: floating point `1.5`, expected i64");
  EXPECT_NE(http_err.error().line, 0u);
  // malformed text fails with the reader's own text
  EXPECT_EQ(decode_hmg_boards_text("[").error().message, "EOF while parsing a list");
  // A complete value followed by more text must fail, even though the list itself is valid.
  EXPECT_EQ(decode_hmg_boards_text("[] x").error().message, "trailing characters");
}

}  // namespace
}  // namespace talvo
