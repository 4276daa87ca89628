// A frame's payload is read knowing its kind: a value keeps only what the
// kind's field looks at. Whatever the values, where the tag stands and
// whichever entries repeat or are unknown, the frame must decode as its
// whole payload decodes, to the same record or the same failure.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_value.hpp"
#include "base/random.hpp"
#include "support/relay_frames.hpp"
#include "wire/server_msg.hpp"

namespace talvo {
namespace {

using Reference = DecodeResult<ServerWsMsg> (*)(const std::string&);

// The payload text decoded whole, as the kind's record.
template <std::size_t I>
DecodeResult<ServerWsMsg> decode_whole_payload(const std::string& payload) {
  using K = std::variant_alternative_t<I, ServerWsMsg>;
  auto r = decode_json_text<ServerMsgPayload<K>>(payload);
  if (!r) return std::unexpected(std::move(r).error());
  return ServerWsMsg(std::in_place_index<I>, K{std::move(*r)});
}

constexpr auto kReferences = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<Reference, kServerWsMsgKinds>{&decode_whole_payload<I>...};
}(std::make_index_sequence<kServerWsMsgKinds>{});

struct Entry {
  std::string key;
  std::string value;
};

struct Seed {
  std::size_t kind;
  std::vector<Entry> entries;
};

// Values of the shapes the fields' readers cut short: lists longer or
// shorter than a position or an item stack, lists of what a list field
// holds and of what it refuses, names as maps.
std::vector<std::string> value_tokens() {
  std::vector<std::string> t = {
      "null", "true", "false", "0", "1", "-1", "1.5", "4294967296", R"("")", R"("a")", R"("kick")", R"("mend")",
      "[]", "[1]", "[1,2]", "[1,2,3]", "[1,2,3,4]", "[1,2,3,4,5]", R"(["a",1])", R"(["a",1,2])", R"(["a"])",
      "[null]", R"([null,["k",1]])", R"([null,["k",1,2]])", "[[]]", "[[],[null]]", R"([["k",1],["k",1,2]])",
      R"([[1,null,1],[2,3,4,5]])", "{}", R"({"a":1})", R"({"kick":null})", R"({"kick":{}})", R"({"kick":1,"a":2})",
      R"(["a","b"])", R"([1,"x"])", "[{},[]]", "[true,false]", "[[1,2,3],[4,5,6]]", R"([null,null,null,null])",
      R"([null,{"id_key":"a","count":1},null,null])", R"([null,null,null,null,null])",
  };
  const auto repeat = [](std::string_view unit, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i == 0 ? "" : ",") + std::string(unit);
    return s + "]";
  };
  for (const std::string_view unit : {"1", "[0]", "{}", R"("")", "null", "[]", "true"}) t.push_back(repeat(unit, 40));
  t.push_back(R"([["k",1],)" + repeat("1", 30).substr(1));
  t.push_back(R"([1,2,3,)" + repeat("[]", 30).substr(1));
  return t;
}

std::vector<Seed> object_seeds() {
  std::vector<Seed> seeds;
  for (const auto& c : testing::load_relay_frames()) {
    if (c.expect != testing::RelayFrameCase::Expect::Ok || c.frame.empty() || c.frame.front() != '{') continue;
    JsonValue frame;
    try {
      frame = JsonValue::parse(c.frame);
    } catch (const JsonValue::exception&) {
      continue;
    }
    if (!frame.is_object()) continue;
    Seed s{};
    bool known = false;
    for (std::size_t i = 0; i < kServerWsMsgTags.size(); ++i) {
      if (kServerWsMsgTags[i] == c.tag) {
        s.kind = i;
        known = true;
      }
    }
    if (!known) continue;
    for (const auto& [key, value] : frame.items()) {
      if (key != "type") s.entries.push_back({key, value.dump()});
    }
    seeds.push_back(std::move(s));
  }
  return seeds;
}

std::string join(const std::vector<Entry>& entries, std::size_t tag_at, std::string_view tag) {
  std::string s = "{";
  for (std::size_t i = 0; i <= entries.size(); ++i) {
    if (i == tag_at) {
      if (s.size() > 1) s += ',';
      s += R"("type":")" + std::string(tag) + '"';
    }
    if (i == entries.size()) break;
    if (s.size() > 1) s += ',';
    s += '"' + entries[i].key + "\":" + entries[i].value;
  }
  return s + "}";
}

TEST(PayloadReaders, ObjectFramesOfEveryKindDecodeAsTheirWholePayload) {
  const std::vector<Seed> seeds = object_seeds();
  ASSERT_GT(seeds.size(), 40u);
  const std::vector<std::string> tokens = value_tokens();
  // Values of other frames too: real shapes under keys that do not expect them.
  std::vector<std::string> pool = tokens;
  for (const auto& s : seeds) {
    for (const auto& e : s.entries) pool.push_back(e.value);
  }
  Xoshiro256 r(78);
  int decoded = 0;
  constexpr int kFrames = 30000;
  for (int n = 0; n < kFrames; ++n) {
    const Seed& seed = seeds[r.d(static_cast<u32>(seeds.size())) - 1];
    std::vector<Entry> entries = seed.entries;
    const auto random_value = [&] {
      return r.d(2) == 1 ? tokens[r.d(static_cast<u32>(tokens.size())) - 1] : pool[r.d(static_cast<u32>(pool.size())) - 1];
    };
    const int steps = static_cast<int>(r.d(3));
    for (int k = 0; k < steps; ++k) {
      const std::size_t at = entries.empty() ? 0 : r.d(static_cast<u32>(entries.size())) - 1;
      switch (r.d(5)) {
        case 1:  // an unknown key
          entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{"extra", random_value()});
          break;
        case 2:  // a key repeated
          if (!entries.empty()) entries.push_back(Entry{entries[at].key, random_value()});
          break;
        case 3:  // a key left out
          if (!entries.empty()) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:  // a value of another shape
          if (!entries.empty()) entries[at].value = random_value();
          break;
      }
    }
    const std::string_view tag = kServerWsMsgTags[seed.kind];
    const std::string payload = join(entries, entries.size() + 1, tag);
    const auto whole = kReferences[seed.kind](payload);
    const std::size_t tag_ats[] = {0, entries.size(), r.d(static_cast<u32>(entries.size() + 1)) - 1};
    for (const std::size_t tag_at : tag_ats) {
      const std::string frame = join(entries, tag_at, tag);
      BufferedDoc doc;
      const auto read = {decode_server_ws_msg(frame), decode_server_ws_msg_buffered(frame, doc)};
      for (const auto& msg : read) {
        ASSERT_EQ(msg.has_value(), whole.has_value())
            << frame << "\n" << (msg ? whole.error().message : msg.error().message);
        if (msg) {
          EXPECT_TRUE(*msg == *whole) << frame;
        } else {
          EXPECT_EQ(msg.error().message, whole.error().message) << frame;
        }
      }
    }
    decoded += whole.has_value();
  }
  // Both outcomes are well represented.
  EXPECT_GT(decoded, kFrames / 10);
  EXPECT_LT(decoded, kFrames - kFrames / 10);
}

}  // namespace
}  // namespace talvo
