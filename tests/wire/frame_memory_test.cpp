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
  if (s.size() + unit.size() + tail.size() < bytes) {
    s += unit;
    // Then sep and unit while there is room, appended a block at a time.
    const std::string step = std::string(sep) + std::string(unit);
    const std::size_t fixed = unit.size() + tail.size();
    std::size_t steps = s.size() + fixed < bytes ? (bytes - s.size() - fixed + step.size() - 1) / step.size() : 0;
    std::string block;
    for (std::size_t i = 0; i < std::min<std::size_t>(steps, 4096); ++i) block += step;
    for (; steps >= 4096; steps -= 4096) s += block;
    s.append(block, 0, steps * step.size());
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

// [SECTION] Refused frames of look-alike elements

// A text of T that decodes, as short as it comes: records in object form
// with their required fields, the other types from a few candidates.
template <class T>
std::string valid_text() {
  if constexpr (JsonRecordType<T>) {
    std::string s = "{";
    std::apply(
        [&](const auto&... f) {
          const auto one = [&](const auto& field) {
            using M = typename std::remove_cvref_t<decltype(field)>::Member;
            if (field.presence != Presence::Required) return;
            if (s.size() > 1) s += ',';
            s += '"' + std::string(field.key) + "\":" + valid_text<M>();
          };
          (one(f), ...);
        },
        JsonRecord<T>::fields);
    return s + "}";
  } else if constexpr (json_detail::IsOptionalValue<T>::value) {
    return "null";
  } else if constexpr (json_detail::IsVectorValue<T>::value) {
    return "[]";
  } else if constexpr (WireEnum<T>) {
    return '"' + std::string(wire_name(T{})) + '"';
  } else {
    for (const std::string_view c : {"0", R"("a")", "false", R"(["a",1])", R"(["a",1,1])", "[0,0,0]", "[]", "{}"}) {
      if (decode_json_text<T>(c)) return std::string(c);
    }
    return "";
  }
}

// Elements that pass the quick look a list takes of its elements (what it
// counts to reserve its room, and what the payload reader keeps) but fail
// to decode, shortest first: an array form of zeros just long enough, an
// object form of unknown keys just large enough, or a short value.
template <class T>
std::vector<std::string> look_alikes() {
  std::vector<std::string> candidates;
  if constexpr (JsonRecordType<T>) {
    const u32 elements = std::max<u32>(json_detail::required_elements<T>, 1);
    for (const std::string_view unit : {"0", R"("")", "[]", "{}", "null"}) {
      std::string a = "[";
      for (u32 i = 0; i < elements; ++i) a += (i ? "," : "") + std::string(unit);
      candidates.push_back(a + "]");
    }
    if (json_detail::required_entries<T> > 0) {
      std::string o = "{";
      for (u32 i = 0; i < json_detail::required_entries<T>; ++i) o += i ? R"(,"":0)" : R"("":0)";
      candidates.push_back(o + "}");
    }
  } else {
    candidates = {"0", "[0]", "{}", R"("")", "[[0]]"};
  }
  std::vector<std::string> out;
  bool array_form = false;
  for (const auto& c : candidates) {
    BufferedDoc doc;
    auto v = parse_json(c, doc);
    if (!v || !json_detail::could_decode<T>(*v) || JsonDecode<T>::read(*v, {})) continue;
    // One of each form: the shortest array form, and the object form.
    if (c[0] == '[' && JsonRecordType<T>) {
      if (array_form) continue;
      array_form = true;
    }
    out.push_back(c);
    if (!JsonRecordType<T>) break;
  }
  return out;
}

struct RefusedFrame {
  std::string name;
  std::string text;
};

// Every list field of kind I: one element that decodes, then look-alikes.
template <std::size_t I>
void add_look_alike_frames(std::vector<RefusedFrame>& out, std::size_t bytes) {
  using K = std::variant_alternative_t<I, ServerWsMsg>;
  using R = ServerMsgPayload<K>;
  const std::string tag(K::tag);
  std::apply(
      [&](const auto&... f) {
        const auto one = [&](const auto& field) {
          using M = typename std::remove_cvref_t<decltype(field)>::Member;
          if constexpr (json_detail::IsVectorValue<M>::value) {
            using T = typename M::value_type;
            for (const auto& look : look_alikes<T>()) {
              const std::string head =
                  R"({"type":")" + tag + R"(",")" + std::string(field.key) + R"(":[)" + valid_text<T>() + ",";
              out.push_back({tag + "." + std::string(field.key) + " " + look, filled(head, look, ",", "]}", bytes)});
            }
          }
        };
        (one(f), ...);
      },
      JsonRecord<R>::fields);
}

// Every list field of every kind at `bytes`; the relay's largest frames
// (16 MiB) for a few, the costs being in proportion to the size.
std::vector<RefusedFrame> refused_frames(std::size_t bytes) {
  constexpr std::size_t kLargest = std::size_t{16} << 20;
  std::vector<RefusedFrame> out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (add_look_alike_frames<I>(out, bytes), ...);
  }(std::make_index_sequence<kServerWsMsgKinds>{});
  out.push_back({"largest pals [0,0]", filled(R"({"type":"pal_state_sync","pals":[{"alias":"Bo","online":true},)",
                                                "[0,0]", ",", "]}", kLargest)});
  out.push_back({"largest operators [0,...]", filled(R"({"type":"world_snapshot","operators":[)",
                                                       "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", ",", "]}", kLargest)});
  // A text where a number belongs, of bytes its failure text writes as six.
  out.push_back({"largest DEL text for a number", filled(R"({"type":"pong","seq":")", "\x7f", "", R"("})", kLargest)});
  out.push_back({"DEL text for a text list",
                 filled(R"({"type":"waveform_scribed","scribed_waveforms":[")", "\x7f", "", R"(",1]})", bytes)});
  return out;
}

// A refused frame decodes to nothing: whatever its elements look like, it
// takes less than eight times its size, in the streamed and the buffered
// read alike.
TEST(FrameMemory, RefusedFramesOfLookAlikeElementsTakeLessThanEightTimesTheirSize) {
  const auto frames = refused_frames(kFrameBytes);
  ASSERT_GT(frames.size(), 20u);
  double worst = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    const auto size = static_cast<std::int64_t>(f.text.size());
    std::int64_t peak = 0;
    {
      AllocMeter meter;
      BufferedDoc doc;
      EXPECT_FALSE(decode_server_ws_msg(f.text, doc).has_value());
      peak = meter.peak();
    }
    const double ratio = static_cast<double>(peak) / static_cast<double>(size);
    worst = std::max(worst, ratio);
    EXPECT_LT(peak, 8 * size) << "peak " << peak << " bytes for a frame of " << size;
    std::printf("[ figures  ] refused %-44s peak %.2fx\n", f.name.c_str(), ratio);
  }
  std::printf("[ figures  ] refused frames: worst peak %.2fx their size\n", worst);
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
