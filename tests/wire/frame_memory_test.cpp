// What decoding a large frame may take: each frame decodes or is refused
// within a small multiple of its size, the next small frame decodes as
// usual, and the thread's reused buffer lets a large frame's memory go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/alloc_meter.hpp"
#include "wire/server_msg.hpp"

namespace talvo {
namespace {

using testing::AllocMeter;

constexpr std::size_t kFrameBytes = std::size_t{4} << 20;

constexpr std::string_view kOperator =
    R"({"operator_id":"op-1","alias":"Ash","client_kind":"desktop","x":1.5,"y":2,"z":-3e2,"yaw":0.25,)"
    R"("vx":0.5,"vz":-0.25,"sitting":false,"skiff_id":2,"skiff_seat":0,"hp":100,"max_hp":200,"level":7,)"
    R"("xp":12345,"attack_seq":3,"kick_seq":1,"is_linkdead":false,"is_afk":true,"class_id":"conduit",)"
    R"("mana":50,"max_mana":80,"casting_ability":"mend","cast_progress":0.5,"equipped_chest_id":"padded_vest"})";
constexpr std::string_view kOperatorArray = R"(["o1","Ash","desk",1,2,3,0.5,0,0,false,null,0,24,24,4])";

// `head`, then `unit` repeated until the frame is about `bytes` long, then `tail`.
std::string filled(std::string_view head, std::string_view unit, std::string_view sep, std::string_view tail,
                   std::size_t bytes = kFrameBytes) {
  std::string s(head);
  s.reserve(bytes + unit.size() + tail.size());
  for (bool first = true; s.size() + unit.size() + tail.size() < bytes; first = false) {
    if (!first) s += sep;
    s += unit;
  }
  s += tail;
  return s;
}

std::string deep_and_padded() {
  // 126 levels, the frame's own included: one short of the limit.
  std::string s = filled(R"({"type":"system_notice","text":")", "padding ", "", R"(","deep":)", kFrameBytes - 260);
  s.append(125, '[');
  s.append(125, ']');
  s += '}';
  return s;
}

void expect_next_frame_decodes() {
  auto pong = decode_server_ws_msg(R"({"type":"pong","seq":5})");
  ASSERT_TRUE(pong.has_value());
  EXPECT_EQ(std::get<server_msg::Pong>(*pong).seq, 5u);
}

struct LargeFrame {
  const char* name;
  std::string text;
  bool decodes;
};

// A node costs 16 bytes for a value of two bytes of text, so a frame of
// tiny values must not be held in the buffer only to be refused; a record
// decoded from its compact array form is larger than its text by five
// times, so its list must not grow by doubling. Frames of a common shape
// stay below 2x.
TEST(FrameMemory, LargeFramesDecodeOrAreRefusedWithinASmallMultipleOfTheirSize) {
  const LargeFrame frames[] = {
      {"deep and padded", deep_and_padded(), true},
      {"tiny list elements", filled(R"({"type":"world_snapshot","operators":[)", "1", ",", "]}"), false},
      {"tiny elements after a record",
       filled(std::string(R"({"type":"world_snapshot","operators":[)") + std::string(kOperator) + ",", "1", ",",
              "]}"),
       false},
      {"tiny elements, tag last", filled(R"({"mobs":[)", "0", ",", R"(],"type":"world_snapshot"})"), false},
      {"escaped text", filled(R"({"type":"system_notice","text":")", R"(\n\u00e9\")", "", R"("})"), true},
      {"escaped aliases",
       filled(R"({"type":"world_snapshot","operators":[)",
              R"({"operator_id":"op\n1","alias":"A\u00e9\"sh\t\t\t\t\t\t\t\t\t\t","client_kind":"d","x":1,"y":2,"z":3,)"
              R"("yaw":0,"level":1})", ",",
              "]}"),
       true},
      {"records", filled(R"({"type":"world_snapshot","operators":[)", kOperator, ",", "]}"), true},
      {"records, tag last", filled(R"({"operators":[)", kOperator, ",", R"(],"type":"world_snapshot"})"), true},
      {"array-form records", filled(R"({"type":"world_snapshot","operators":[)", kOperatorArray, ",", "]}"), true},
      {"array-form records, tag last", filled(R"({"operators":[)", kOperatorArray, ",", R"(],"type":"world_snapshot"})"),
       true},
      {"array-form records refused last",
       filled(R"({"type":"world_snapshot","operators":[)", kOperatorArray, ",", R"(,["o1"]]})"), false},
      {"tiny objects", filled(R"({"type":"world_snapshot","operators":[)", "{}", ",", "]}"), false},
      {"tiny lists", filled(R"({"type":"world_snapshot","operators":[)", "[]", ",", "]}"), false},
      {"tiny texts", filled(R"({"type":"world_snapshot","operators":[)", R"("")", ",", "]}"), false},
      {"tiny elements, then bad text", filled(R"({"type":"world_snapshot","mobs":[)", "1", ",", "]x"), false},
      {"tiny elements, another kind", filled(R"({"mobs":[)", "0", ",", R"(],"type":"pong"})"), true},
      {"ignored entry of another kind", filled(R"({"type":"pong","mobs":[)", "[0]", ",", "]}"), true},
      {"a number given a huge list",
       filled(R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","client_kind":"d",)"
              R"("x":1,"y":2,"z":3,"yaw":0,"level":[)",
              "1", ",", "]}]}"),
       false},
      {"array frame of tiny elements", filled(R"(["world_snapshot",[)", "1", ",", "]]"), false},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    const auto size = static_cast<std::int64_t>(f.text.size());
    std::int64_t peak = 0;
    {
      AllocMeter meter;
      const bool decoded = decode_server_ws_msg(f.text).has_value();
      peak = meter.peak();
      EXPECT_EQ(decoded, f.decodes);
    }
    const std::int64_t bound = 8 * size;
    EXPECT_LT(peak, bound) << "peak " << peak << " bytes for a frame of " << size << " (" << peak * 100 / size
                           << "%)";
    std::printf("[ figures  ] %-32s frame %8lld bytes, peak %9lld bytes (%.2fx)\n", f.name,
                static_cast<long long>(size), static_cast<long long>(peak),
                static_cast<double>(peak) / static_cast<double>(size));
    expect_next_frame_decodes();
  }
}

template <class T>
constexpr bool holds_json_value = std::is_same_v<T, JsonValue>;
template <class T>
constexpr bool holds_json_value<std::optional<T>> = holds_json_value<T>;

constexpr std::size_t kSweepBytes = std::size_t{64} << 10;

// Every field of kind I given a long list of tiny values, in each frame
// form: each frame over the bound, with its ratio.
template <std::size_t I>
void sweep_kind(std::vector<std::pair<double, std::string>>& over) {
  using K = std::variant_alternative_t<I, ServerWsMsg>;
  using R = ServerMsgPayload<K>;
  const std::string tag(K::tag);
  std::size_t pos = 0;
  const auto one = [&](const auto& f) {
    const std::size_t i = pos++;
    using M = typename std::remove_cvref_t<decltype(f)>::Member;
    // A JSON value keeps whatever it holds, a node for each.
    if constexpr (!holds_json_value<M>) {
      const std::string key(f.key);
      std::string array_head = R"([")" + tag + '"';
      for (std::size_t j = 0; j < i; ++j) array_head += ",null";
      for (const std::string_view unit : {"1", "[0]", "{}", "true"}) {
        const std::string forms[] = {
            filled(R"({"type":")" + tag + R"(",")" + key + R"(":[)", unit, ",", "]}", kSweepBytes),
            filled(R"({")" + key + R"(":[)", unit, ",", R"(],"type":")" + tag + R"("})", kSweepBytes),
            filled(array_head + ",[", unit, ",", "]]", kSweepBytes),
        };
        for (const auto& frame : forms) {
          // A fresh doc: a warm one's room would hide what the frame takes.
          AllocMeter meter;
          BufferedDoc doc;
          (void)decode_server_ws_msg(frame, doc);
          const double ratio = static_cast<double>(meter.peak()) / static_cast<double>(frame.size());
          if (ratio >= 2.0) over.emplace_back(ratio, frame.substr(0, 60));
        }
      }
    }
  };
  std::apply([&](const auto&... field) { (one(field), ...); }, JsonRecord<R>::fields);
}

// Whatever field of whatever kind a long list of numbers, short lists,
// empty maps or booleans stands in, in whichever frame form: only what the
// field's reader looks at is held, so such a frame, which no field decodes
// whole, takes less than twice its size (a node alone is 16 bytes for two
// or four bytes of text).
TEST(FrameMemory, EveryFieldGivenALongListOfTinyValuesHoldsOnlyWhatItsReaderLooksAt) {
  std::vector<std::pair<double, std::string>> over;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (sweep_kind<I>(over), ...);
  }(std::make_index_sequence<kServerWsMsgKinds>{});
  std::sort(over.rbegin(), over.rend());
  for (std::size_t i = 0; i < over.size() && i < 20; ++i) {
    ADD_FAILURE() << over[i].first << "x for " << over[i].second << "...";
  }
  EXPECT_TRUE(over.empty()) << over.size() << " frames over the bound";
}

// A frame whose text fails late (its syntax, or its tag) is named from the
// text alone: the buffer's nodes for everything before the failure, more
// than the records read straight from the text take, are never built.
TEST(FrameMemory, LateFailuresOfTheTextAreNamedWithoutTheBuffer) {
  const std::string snapshot = R"({"type":"world_snapshot","operators":[)";
  const std::string untagged = R"({"operators":[)";
  const std::string frames[] = {
      filled(snapshot, kOperatorArray, ",", ",x]}"),
      filled(snapshot, kOperatorArray, ",", ""),
      filled(snapshot, kOperatorArray, ",", R"(,["o1",1x]]})"),
      filled(untagged, kOperatorArray, ",", R"(,x],"type":"world_snapshot"})"),
      filled(untagged, kOperatorArray, ",", R"(],"type":"world_snapshot","type":"pong"})"),
      filled(untagged, kOperatorArray, ",", R"(],"type":"world_snapshots"})"),
      filled(untagged, kOperatorArray, ",", "]}"),
      filled(R"(["world_snapshot",[)", kOperatorArray, ",", ",x]]"),
      filled(R"({"type":"world_snapshot","mobs":[)", R"([7,"giant_rat",3,1,2,0.5,-2,0,10,12,true])", ",", ",x]}"),
      filled(R"({"type":"merchant_stock_update","dynamic_stock":[)", R"(["k",-5,3])", ",", ",x]}"),
      filled(R"({"type":"corpse_opened","slot_contents":[)", R"([null,["k",1]])", ",", ",x]}"),
  };
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.substr(frame.size() - 40));
    BufferedDoc reference_doc;
    const auto reference = decode_server_ws_msg_buffered(frame, reference_doc);
    ASSERT_FALSE(reference.has_value());
    std::int64_t peak = 0;
    {
      AllocMeter meter;
      BufferedDoc doc;
      const auto msg = decode_server_ws_msg(frame, doc);
      peak = meter.peak();
      ASSERT_FALSE(msg.has_value());
      EXPECT_EQ(msg.error(), reference.error());
    }
    const auto size = static_cast<std::int64_t>(frame.size());
    EXPECT_LT(peak, 8 * size) << "peak " << peak << " bytes for a frame of " << size;
    std::printf("[ figures  ] late failure: frame %8lld bytes, peak %9lld bytes (%.2fx): %s\n",
                static_cast<long long>(size), static_cast<long long>(peak),
                static_cast<double>(peak) / static_cast<double>(size), reference.error().to_string().substr(0, 50).c_str());
  }
}

// A list's room from the last list of its records is taken once its first
// record decodes: a short list of anything else after a long list of
// records is not given room for thousands of records.
TEST(FrameMemory, ALongListOfRecordsLeavesNoRoomForTheNextListOfSomethingElse) {
  ASSERT_TRUE(decode_server_ws_msg(filled(R"({"type":"world_snapshot","operators":[)", kOperator, ",", "]}")));
  for (const std::string_view frame : {R"({"type":"world_snapshot","operators":[1]})",
                                       R"({"type":"world_snapshot","operators":[{}]})"}) {
    SCOPED_TRACE(frame);
    AllocMeter meter;
    BufferedDoc doc;
    EXPECT_FALSE(decode_server_ws_msg(frame, doc).has_value());
    EXPECT_LT(meter.peak(), std::int64_t{64} << 10);
  }
}

// A frame read straight from the text that fails at its last record is
// decoded again through the buffer: what the first read filled must not be
// held beside the second.
TEST(FrameMemory, AFrameThatFailsLateTakesNoMoreThanTheBufferAlone) {
  std::string frame = filled(R"({"type":"world_snapshot","operators":[)", kOperator, ",", "");
  frame += R"(,{"operator_id":"op-2","alias":"Bad","client_kind":"d","x":"bad","y":2,"z":3,"yaw":0,"level":1}]})";
  std::int64_t buffered = 0;
  {
    BufferedDoc doc;
    AllocMeter meter;
    EXPECT_FALSE(decode_server_ws_msg_buffered(frame, doc).has_value());
    buffered = meter.peak();
  }
  BufferedDoc doc;
  AllocMeter meter;
  EXPECT_FALSE(decode_server_ws_msg(frame, doc).has_value());
  EXPECT_LT(meter.peak(), buffered + buffered / 8) << "the buffer alone takes " << buffered;
}

// The buffer, which names every failure, gives a list room only for the
// elements that could decode: one record followed by millions of numbers
// takes the nodes of those numbers, not room for millions of records.
TEST(FrameMemory, TheBufferGivesAListRoomOnlyForElementsThatCouldDecode) {
  const std::string frame =
      filled(std::string(R"({"type":"world_snapshot","operators":[)") + std::string(kOperator) + ",", "1", ",", "]}");
  BufferedDoc doc;
  AllocMeter meter;
  EXPECT_FALSE(decode_server_ws_msg_buffered(frame, doc).has_value());
  // Sixteen bytes a node for two bytes of text, and a level's growth.
  EXPECT_LT(meter.peak(), 16 * static_cast<std::int64_t>(frame.size()));
}

// Records in array form are read one at a time through the buffer; their
// nodes go as each record is read, so the doc keeps no frame-sized levels.
TEST(FrameMemory, ArrayFormRecordsLeaveNoNodesBehind) {
  const std::string frame = filled(R"({"type":"world_snapshot","operators":[)", kOperatorArray, ",", "]}");
  BufferedDoc doc;
  auto msg = decode_server_ws_msg(frame, doc);
  ASSERT_TRUE(msg.has_value());
  EXPECT_GT(std::get<server_msg::WorldSnapshot>(*msg).operators.size(), 50000u);
  EXPECT_LT(doc.capacity_bytes(), std::size_t{64} << 10);
}

// The thread's own doc gives back a large frame's buffers: after it only a
// fixed amount stays, however large the frame was.
TEST(FrameMemory, TheThreadsDocLetsALargeFrameGo) {
  expect_next_frame_decodes();  // the doc exists, warm from a small frame
  // One escape makes the whole text a resolved copy.
  const std::string frame =
      filled(R"({"type":"system_notice","text":"\n)", "padding ", "", R"("})", std::size_t{12} << 20);
  AllocMeter meter;
  {
    auto msg = decode_server_ws_msg(frame);
    ASSERT_TRUE(msg.has_value());
  }
  EXPECT_LT(meter.live(), std::int64_t{256} << 10);
  expect_next_frame_decodes();
}

}  // namespace
}  // namespace talvo
