// World snapshot frames are read straight from the text, wherever their
// "type" stands; the buffered decode of the same frame is the reference.
// They must agree on every input: the same message, or a failure in both.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/random.hpp"
#include "support/json_mutation.hpp"
#include "wire/server_msg.hpp"

namespace talvo {
namespace {

// The inside of a payload object: entries without the braces.
const std::string kPayloads[] = {
    R"("operators":[])",
    R"("operators":[{"operator_id":"op-1","alias":"Ash","client_kind":"desktop","x":1.5,"y":2,"z":-3e2,"yaw":0.25,)"
    R"("vx":0.5,"vz":-0.25,"sitting":false,"skiff_id":2,"skiff_seat":0,"hp":100,"max_hp":200,"level":7,"xp":12345,)"
    R"("attack_seq":3,"kick_seq":1,"is_linkdead":false,"is_afk":true,"class_id":"conduit","mana":50,"max_mana":80,)"
    R"("phase_ward_secs":0,"poisoned_secs":2,"casting_ability":"mend","cast_progress":0.5,"cast_complete_seq":1,)"
    R"("heal_effect_seq":2,"in_arena":false,"equipped_chest_id":"padded_vest","ducking":false,)"
    R"("combat_target_mob_id":10007}],"mobs":[{"mob_id":10000,"kind":"giant_rat","level":3,"x":-50,"z":900.5,)"
    R"("yaw":0.31,"vx":0.1,"vz":-0.05,"hp":20,"max_hp":40,"aggro":true,"target_operator_id":"op-1",)"
    R"("sandworm_phase":null,"sandworm_phase_t":0.0,"sandworm_exposure":0.0}])",
    // declaration order broken, unknown keys, escapes, array forms
    R"("mobs":[[7,"ancient_sandworm",3,1,2,0.5,-2,0,10,12,true,"o9","surface_eruption",0.5,1]],"extra":{"a":[1,{}]},)"
    R"("operators":[{"level":4,"z":3,"alias":"A\u00e9\"sh","x":1,"yaw":0.5,"y":2,"client_kind":"desk",)"
    R"("operator_id":"o\\1","skiff_id":null,"unknown":[null,true]}],"npcs":[{"npc_id":"kraa_vek","home_yaw":0.5,)"
    R"("facing_yaw":1,"convo_reset_timer":3}])",
    R"("operators":[["o1","Ash","desk",1,2,3,0.5,0,0,false,null,0,24,24,4]],"corpses":[{"corpse_id":500000,)"
    R"("mob_kind":"large_rat","mob_name":"a large_rat corpse","level":2,"x":10,"y":1.25,"z":700,"yaw":0.2,)"
    R"("age_secs":1.5,"decay_secs":300.0,"locked_by_operator_id":null,"has_loot":true,"is_player_corpse":false,)"
    R"("owner_operator_id":null,"rezzed":false}],"ground_items":[{"ground_id":5,"x":1,"y":2,"z":3,"yaw":1,)"
    R"("id_key":"pack","count":1,"contents":[null,["snake_egg",2]]}],"skiffs":[{"skiff_id":4,"kind":"tandem",)"
    R"("x":10,"z":20,"yaw":1.5,"pilot_id":"o1"}],"guards":[[1,"Warden",1,2,3,0.5,-0.5,4294967295]])",
};

constexpr std::string_view kTokens[] = {
    "null", "true", "false", "0", "-1", "-0", "1.0", "1e39", "255", "256", "4294967296",
    "18446744073709551615", "-9223372036854775809", "\"\"", "\"type\"", "\"world_snapshot\"", "{}", "[]",
    "[null]", ",", ":", "[", "]", "{", "}", "\"", "\\u0000", "\\ud800", "\"operators\"", "\"x\"",
};

std::string mutate(std::string text, Random& r) {
  const int steps = static_cast<int>(r.d(3)) - 1;
  for (int s = 0; s < steps; ++s) {
    const std::size_t pos = text.empty() ? 0 : r.d(static_cast<u32>(text.size())) - 1;
    switch (r.d(6)) {
      case 1:  // flip one byte
        if (!text.empty()) text[pos] = static_cast<char>(r.d(256) - 1);
        break;
      case 2:  // drop a range
        text.erase(pos, r.d(8));
        break;
      case 3:  // insert a token
        text.insert(pos, kTokens[r.d(std::size(kTokens)) - 1]);
        break;
      case 4: {  // repeat a range (repeated keys, longer lists)
        const std::string piece = text.substr(pos, r.d(40));
        text.insert(pos, piece);
        break;
      }
      default: {  // replace the next number or string with a token
        testing::replace_next_value(text, pos, kTokens[r.d(std::size(kTokens)) - 1]);
        break;
      }
    }
  }
  return text;
}

TEST(FrameStream, TextAndBufferAgreeOnMutatedSnapshots) {
  Xoshiro256 r(0x51DE5EEDull);
  BufferedDoc doc;
  BufferedDoc buffer_doc;
  int values = 0;
  int failures = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string inner = mutate(kPayloads[r.d(std::size(kPayloads)) - 1], r);
    const std::string first = R"({"type":"world_snapshot",)" + inner + "}";
    const std::string last = "{" + inner + R"(,"type":"world_snapshot"})";
    auto a = decode_server_ws_msg(first, doc);
    auto b = decode_server_ws_msg_buffered(last, buffer_doc);
    ASSERT_EQ(a.has_value(), b.has_value()) << inner << "\n" << (a ? b.error() : a.error()).to_string();
    // The same frame through the buffer: the very same failure, position
    // included (a frame refused for a record is not read into the buffer).
    auto a_buffered = decode_server_ws_msg_buffered(first, buffer_doc);
    ASSERT_EQ(a.has_value(), a_buffered.has_value()) << first;
    if (!a) {
      ASSERT_EQ(a.error(), a_buffered.error()) << first;
    }
    // With the tag last the streamed read must agree with the buffer on the
    // very same frame: failures are named by the buffer either way.
    auto c = decode_server_ws_msg(last);
    ASSERT_EQ(c.has_value(), b.has_value()) << last;
    if (c) {
      ASSERT_TRUE(*c == *b) << last;
    } else {
      ASSERT_EQ(c.error(), b.error()) << last;
    }
    if (a) {
      ++values;
      ASSERT_TRUE(*a == *b) << inner;
    } else {
      ++failures;
      // Syntax failures sit at other places in the two frames (and may
      // swallow the trailing tag), but payload failures must read the same.
      if (a.error().line == 0 && b.error().line == 0) {
        EXPECT_EQ(a.error().message, b.error().message) << inner;
      }
    }
  }
  EXPECT_GT(values, 5000);
  EXPECT_GT(failures, 5000);
}

// A frame read straight from the text still names its failures as before.
TEST(FrameStream, FailuresOfStreamedFramesKeepTheirTexts) {
  struct Case {
    std::string_view frame;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"type":"world_snapshot","operators":[],"type":"pong"})", "duplicate field `type` at line 1 column 46"},
      {R"({"type":"world_snapshot","operators":[],"operators":[]})", "duplicate field `operators`"},
      {R"({"type":"world_snapshot","mobs":[]})", "missing field `operators`"},
      {R"({"type":"world_snapshot","operators":[]} x)", "trailing characters at line 1 column 42"},
      {R"({"type":"world_snapshot","operators":[{"x":1}]})", "missing field `operator_id`"},
      {R"({"type":"world_snapshot","operators":[],"mobs":[1,]})", "trailing comma at line 1 column 51"},
  };
  for (const auto& c : cases) {
    auto r = decode_server_ws_msg(c.frame);
    ASSERT_FALSE(r.has_value()) << c.frame;
    EXPECT_EQ(r.error().to_string(), c.error) << c.frame;
  }
}

// The tag may stand anywhere among the keys: the frame reads as the buffer
// reads it, whatever its kind.
TEST(FrameStream, TheTagMayStandAnywhere) {
  struct Case {
    std::string_view frame;
    std::size_t kind;  // kServerWsMsgKinds: the frame fails
  };
  constexpr std::size_t kSnapshot = server_msg_index<server_msg::WorldSnapshot>;
  constexpr std::size_t kPong = server_msg_index<server_msg::Pong>;
  const Case cases[] = {
      {R"({"operators":[],"type":"world_snapshot","mobs":[]})", kSnapshot},
      {R"({"operators":[{"operator_id":"o","alias":"a","client_kind":"d","x":1,"y":2,"z":3,"yaw":0,"level":1}],)"
       R"("mobs":[],"type":"world_snapshot"})", kSnapshot},
      {R"({ "operators" : [] , "type" : "world_snapshot" })", kSnapshot},
      {R"({"operators":[],"type":"world\u005fsnapshot"})", kSnapshot},
      {R"({"typ\u0065":"world_snapshot","operators":[]})", kSnapshot},
      {R"({"seq":5,"type":"pong"})", kPong},
      {R"({"operators":[],"type":"pong"})", kPong},
      {R"({"operators":[{"x":1}],"type":"pong"})", kPong},
      {R"({"operators":[],"type":"world_snapshot","type":"world_snapshot"})", kServerWsMsgKinds},
      {R"({"operators":[],"type":"world_snapshot","operators":[]})", kServerWsMsgKinds},
      {R"({"operators":[]})", kServerWsMsgKinds},
      {R"({"operators":[],"type":6})", kServerWsMsgKinds},
      {R"({"mobs":[],"type":"world_snapshot"})", kServerWsMsgKinds},
      {R"({"operators":[],"type":"world_snapshot"} x)", kServerWsMsgKinds},
  };
  for (const auto& c : cases) {
    BufferedDoc doc;
    auto streamed = decode_server_ws_msg(c.frame);
    auto buffered = decode_server_ws_msg_buffered(c.frame, doc);
    ASSERT_EQ(streamed.has_value(), c.kind != kServerWsMsgKinds) << c.frame;
    ASSERT_EQ(buffered.has_value(), streamed.has_value()) << c.frame;
    if (streamed) {
      EXPECT_EQ(streamed->index(), c.kind) << c.frame;
      EXPECT_TRUE(*streamed == *buffered) << c.frame;
    } else {
      EXPECT_EQ(streamed.error(), buffered.error()) << c.frame;
    }
  }
}

// A frame refused for a record the tree names is not read into the buffer:
// the rest of it is only checked, and it fails as the buffer would fail it
// (its text, its tag, then the record), or decodes as the kind its tag
// names.
TEST(FrameStream, FramesRefusedForARecordFailAsTheBufferFailsThem) {
  const std::string_view frames[] = {
      R"({"type":"world_snapshot","operators":[1,1]})",
      R"({"type":"world_snapshot","operators":[{},{"x":1}]})",
      R"({"type":"world_snapshot","operators":[[],"x"],"mobs":[]})",
      R"({"type":"world_snapshot","operators":[["o1"]],"operators":[]})",
      R"({"type":"world_snapshot","operators":[],"mobs":[{"mob_id":1}],"npcs":[1]})",
      R"({"type":"world_snapshot","operators":[1,1)",
      R"({"type":"world_snapshot","operators":[1,{"a":"\q"}]})",
      R"({"type":"world_snapshot","operators":[1,{"a":1,}]})",
      R"({"type":"world_snapshot","operators":[1],"mobs":[1,]})",
      R"({"type":"world_snapshot","operators":[1],"mobs":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[)"
      R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[)"
      R"(]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
      R"({"type":"world_snapshot","operators":[1]} x)",
      R"({"type":"world_snapshot","operators":[1]}})",
      R"({"type":"world_snapshot","operators":[1],"type":"world_snapshot"})",
      R"({"type":"world_snapshot","operators":[1],"type":"pong"})",
      R"({"operators":[1],"type":"world_snapshot"})",
      R"({"operators":[1]})",
      R"({"operators":[1],"type":"world_snapshot","type":"world_snapshot"})",
      R"({"operators":[1],"type":"nope"})",
      R"({"operators":[1],"type":6})",
      R"({"operators":[1],"type":"pong","seq":"x"})",
      R"({"mobs":[{"mob_id":1}],"operators":[],"type":"world_snapshot"})",
      R"({"operators":[],"type":"world_snapshot","mobs":[1,2])",
      // a number, flag or text given a list or map
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","client_kind":"d","x":1,"y":2,"z":3,"yaw":0,"level":[1,2]}]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","client_kind":"d","x":1,"y":2,"z": {"a":[1]} ,"yaw":0,"level":1}]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":{},"client_kind":"d","x":1,"y":2,"z":3,"yaw":0,"level":1}]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","client_kind":"d","x":1,"y":2,"z":3,"yaw":0,"skiff_id":[null],"sitting":[]}]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","client_kind":"d","x":1,"y":2,"z":3,"yaw":0,"is_afk":[true]}]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","level":[1],"level":2}]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","level":[1,]}]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","level":[1]}],"mobs":[1,]})",
      R"({"type":"world_snapshot","operators":[{"operator_id":"o1","alias":"A","level":-[1]}]})",
      R"({"operators":[{"operator_id":"o1","alias":"A","level":[1]}],"type":"world_snapshot"})",
      R"({"operators":[{"operator_id":"o1","alias":"A","level":[1]}],"type":"pong","seq":1})",
      // decode as the kind the tag names, the snapshot's entries ignored
      R"({"operators":[1],"type":"pong"})",
      R"({"operators":[1],"type":"pong","seq":4})",
      R"({"mobs":[{}],"seq":3,"type":"pong","operators":[[[1]]]})",
      R"({"type":"pong","seq":2,"operators":[1,[{"a":[]}]],"client_ts_us":9})",
  };
  for (const std::string_view frame : frames) {
    BufferedDoc doc;
    auto streamed = decode_server_ws_msg(frame);
    auto buffered = decode_server_ws_msg_buffered(frame, doc);
    ASSERT_EQ(streamed.has_value(), buffered.has_value()) << frame;
    if (streamed) {
      EXPECT_TRUE(*streamed == *buffered) << frame;
    } else {
      EXPECT_EQ(streamed.error(), buffered.error()) << frame;
    }
  }
  // A few texts pinned.
  EXPECT_EQ(decode_server_ws_msg(frames[0]).error().to_string(),
            "invalid type: integer `1`, expected struct RemoteOperatorState");
  EXPECT_EQ(decode_server_ws_msg(frames[1]).error().to_string(), "missing field `operator_id`");
  EXPECT_EQ(decode_server_ws_msg(frames[5]).error().to_string(), "EOF while parsing a list at line 1 column 41");
  EXPECT_EQ(decode_server_ws_msg(frames[15]).error().to_string(), "missing field `type` at line 1 column 17");
  EXPECT_EQ(decode_server_ws_msg(frames[22]).error().to_string(), "invalid type: sequence, expected i32");
  EXPECT_EQ(decode_server_ws_msg(frames[23]).error().to_string(), "invalid type: map, expected f32");
}

// An array frame's payload read knowing its kind keeps no more of a value
// than its decode looks at; it must decode as the whole payload read into
// the tree does, to the same record or the same failure.
template <class K>
void expect_array_frame_decodes_as_its_payload(std::string_view elements) {
  const std::string frame = std::string(R"([")") + std::string(K::tag) + R"(",)" + std::string(elements) + "]";
  auto whole = decode_json_text<K>("[" + std::string(elements) + "]");
  auto msg = decode_server_ws_msg(frame);
  ASSERT_EQ(msg.has_value(), whole.has_value()) << frame;
  if (msg) {
    EXPECT_TRUE(std::get<K>(*msg) == *whole) << frame;
  } else {
    EXPECT_EQ(msg.error().message, whole.error().message) << frame;
  }
}

TEST(FrameStream, ArrayFramesDecodeAsTheirWholePayload) {
  constexpr std::string_view kOp =
      R"({"operator_id":"o1","alias":"A","client_kind":"d","x":1,"y":2,"z":3,"yaw":0,"level":1})";
  const std::string snapshots[] = {
      "[1,1]",
      R"([{"a":[1]}])",
      "[[1],[[1]]]",
      "[[],[],[],[],[],[],[],[1,2],{}]",
      std::string("[[") + std::string(kOp) + R"(],[1,{"mob_id":[]}]])",
      std::string("[[") + std::string(kOp) + R"(,{"operator_id":"o2"},1]])",
      std::string("[[") + std::string(kOp) + R"(,{"operator_id":"o2","alias":"B","client_kind":"d","x":1,"y":2,"z":3,"yaw":0,"level":[1]}]])",
      std::string("[[") + std::string(kOp) + R"(,["o2","B","d",1,2,3,0],{}]])",
      std::string("[[") + std::string(kOp) + "," + std::string(kOp) + "],[],[]]",
      "[]",
  };
  for (const auto& s : snapshots) expect_array_frame_decodes_as_its_payload<server_msg::WorldSnapshot>(s);
  const std::string_view pongs[] = {"[[1,2],3]", R"([1,{"a":[2]},3])", "[1,2,3,[4],{}]", "[1,2,3]", "[1,[]]"};
  for (const auto s : pongs) expect_array_frame_decodes_as_its_payload<server_msg::Pong>(s);
}

// Decodes `inner` both ways: streamed ("type" first, a reused doc) and
// through the buffer ("type" last). They must agree; returns the streamed.
DecodeResult<ServerWsMsg> decode_both_ways(const std::string& inner, BufferedDoc& doc) {
  auto a = decode_server_ws_msg(R"({"type":"world_snapshot",)" + inner + "}", doc);
  BufferedDoc buffer_doc;
  auto b = decode_server_ws_msg_buffered("{" + inner + R"(,"type":"world_snapshot"})", buffer_doc);
  EXPECT_EQ(a.has_value(), b.has_value()) << inner;
  if (a && b) {
    EXPECT_TRUE(*a == *b) << inner;
  } else if (!a && !b) {
    EXPECT_EQ(a.error().message, b.error().message) << inner;
  }
  return a;
}

// Each of `parts` between `head` and `tail`, decoded both ways (which must
// agree); how many decode.
template <class Parts>
int decoded_between(std::string_view head, const Parts& parts, std::string_view tail) {
  BufferedDoc doc;
  int decoded = 0;
  for (const auto& part : parts) {
    std::string inner(head);
    inner += part;
    inner += tail;
    decoded += decode_both_ways(inner, doc).has_value();
  }
  return decoded;
}

// Enumerations are read by name from the text; every other form, and every
// name that is not one, must end as the buffered decode ends.
TEST(FrameStream, EnumerationsReadByNameAgreeWithTheBuffer) {
  struct Case {
    std::string_view kind;    // the mob's "kind" value as written
    std::string_view phase;   // its "sandworm_phase" value
    std::optional<MobKind> expected;  // none: the frame fails
  };
  const Case cases[] = {
      {R"("giant_rat")", "null", MobKind::GiantRat},
      {R"("a_dune_wyrmling")", R"("apex_loom")", MobKind::Sandwormling},  // a second accepted name
      {R"("lockjaw_matriarch")", R"("submerging")", MobKind::LockjawMatriarch},
      {R"("giant\u005frat")", "null", MobKind::GiantRat},  // an escape inside the name
      {R"({"giant_rat":null})", "null", MobKind::GiantRat},
      {R"({"giant_rat":{}})", R"({"apex_loom":null})", MobKind::GiantRat},
      {R"("Giant_rat")", "null", std::nullopt},
      {R"("giant_rat ")", "null", std::nullopt},
      {R"("")", "null", std::nullopt},
      {R"({"giant_rat":1})", "null", std::nullopt},
      {R"({"giant_rat":null,"large_rat":null})", "null", std::nullopt},
      {"4", "null", std::nullopt},
      {"null", "null", std::nullopt},
      {R"("giant_rat")", R"("apex")", std::nullopt},
      {R"("giant_rat")", "2", std::nullopt},
  };
  BufferedDoc doc;
  for (const auto& c : cases) {
    const std::string inner = std::string(R"("operators":[],"mobs":[{"mob_id":1,"kind":)") + std::string(c.kind) +
                              R"(,"level":3,"x":1,"z":2,"yaw":0.5,"hp":20,"max_hp":40,"aggro":true,)" +
                              R"("sandworm_phase":)" + std::string(c.phase) + "}]";
    auto msg = decode_both_ways(inner, doc);
    ASSERT_EQ(msg.has_value(), c.expected.has_value()) << inner;
    if (!msg) continue;
    const auto& snap = std::get<server_msg::WorldSnapshot>(*msg);
    ASSERT_EQ(snap.mobs.size(), 1u);
    EXPECT_EQ(snap.mobs[0].kind, *c.expected) << inner;
  }
}

// Numbers and booleans are read inline at each field; every form must end
// as the buffered decode ends, in float, signed, unsigned and boolean fields.
TEST(FrameStream, ScalarFormsAgreeWithTheBuffer) {
  const std::string_view fields[] = {"x", "hp", "level", "xp", "sitting"};  // f32, i32, u8, u64, bool
  const std::string_view values[] = {
      "0", "7", "-7", "-0", "0.5", "-0.000", "1800.000", "1234567.5", "16777216.5", "16777217.0",
      "12345678", "-12345678", "1.5e3", "1E2", "0.12345678", "01.5", "01", ".5", "1.", "-", "1.0e",
      "255", "256", "-1", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
      "18446744073709551615", "18446744073709551616", "true", "false", "tru", "falsey", "null", "\"1\"",
      "[]", "{}", " 5 ", "5\t", "-\n5",
  };
  std::vector<std::string> records;
  for (const std::string_view field : fields) {
    for (const std::string_view value : values) {
      std::string record =
          R"({"operator_id":"op-1","alias":"Ash","client_kind":"desktop","x":1.5,"y":2,"z":3,"yaw":0.25,)"
          R"("sitting":false,"hp":100,"level":7,"xp":12345})";
      std::string key = "\"";
      key += field;
      key += "\":";
      const std::size_t at = record.find(key) + key.size();
      record.replace(at, record.find_first_of(",}", at) - at, value);
      records.push_back(record);
    }
  }
  EXPECT_GT(decoded_between(R"("operators":[)", records, "]"), 40);
}

// ["key", count] is read straight from the text too.
TEST(FrameStream, ItemStacksAgreeWithTheBuffer) {
  const std::string_view entries[] = {
      R"(["bandage",2])", R"([ "bandage" , 2 ])", R"(["a\u00e9",1])", R"(["",0])", R"(["bandage",4294967295])",
      R"(["bandage",4294967296])", R"(["bandage",-1])", R"(["bandage",1.0])", R"(["bandage"])", "[]",
      R"(["bandage",1,2])", R"(["bandage",1,])", R"([2,"bandage"])", R"({"id_key":"bandage","count":2})",
      R"("bandage")", "null", "1", R"([["bandage",1]])", R"(["bandage",1)",
  };
  EXPECT_EQ(decoded_between(R"("operators":[],"ground_items":[{"ground_id":5,"x":1,"y":2,"z":3,"id_key":"pack",)"
                            R"("contents":[null,)",
                            entries, "]}]"),
            6);
}

// Fields are tried in declaration order first, their keys compared a word
// at a time: keys that differ in any byte, keys out of order, missing,
// repeated or unknown must all end as the buffered decode ends.
TEST(FrameStream, KeySpellingsAndOrdersAgreeWithTheBuffer) {
  const std::string mob_keys[] = {"mob_id", "kind", "level", "x", "z", "yaw", "vx", "vz", "hp", "max_hp", "aggro",
                                  "target_operator_id", "sandworm_phase", "sandworm_phase_t", "sandworm_exposure"};
  const std::string mob_values[] = {"1", R"("giant_rat")", "3", "1", "2", "0.5", "0", "0", "20", "40", "true",
                                    R"("op-00000007-4c1d-9a7e")", "null", "0.0", "0.0"};
  constexpr std::size_t kFields = std::size(mob_keys);
  const auto mob = [&](const std::vector<std::size_t>& order, std::size_t respelt, const std::string& spelling) {
    std::string out = "{";
    for (const std::size_t i : order) {
      if (out.size() > 1) out += ',';
      out += '"' + (i == respelt ? spelling : mob_keys[i]) + "\":" + mob_values[i];
    }
    return out + "}";
  };
  std::vector<std::size_t> in_order(kFields);
  for (std::size_t i = 0; i < kFields; ++i) in_order[i] = i;
  std::vector<std::string> records;
  // Every byte of every key changed, and the key one byte longer or shorter.
  for (std::size_t f = 0; f < kFields; ++f) {
    const std::string& k = mob_keys[f];
    for (std::size_t b = 0; b < k.size(); ++b) {
      std::string changed = k;
      changed[b] = static_cast<char>(changed[b] ^ 1);
      records.push_back(mob(in_order, f, changed));
    }
    records.push_back(mob(in_order, f, k + "_"));
    records.push_back(mob(in_order, f, k.substr(0, k.size() - 1)));
  }
  // Orders: reversed, one field moved last, one dropped, one repeated, an
  // unknown key between and after, and "type" among a record's keys.
  std::vector<std::size_t> reversed(in_order.rbegin(), in_order.rend());
  records.push_back(mob(reversed, kFields, ""));
  for (std::size_t f = 0; f < kFields; ++f) {
    std::vector<std::size_t> moved = in_order;
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(f));
    std::vector<std::size_t> dropped = moved;
    moved.push_back(f);
    records.push_back(mob(moved, kFields, ""));
    records.push_back(mob(dropped, kFields, ""));
    std::vector<std::size_t> repeated = in_order;
    repeated.push_back(f);
    records.push_back(mob(repeated, kFields, ""));
  }
  const std::string whole = mob(in_order, kFields, "");
  records.push_back(R"({"other":[1,{"x":2}],)" + whole.substr(1));
  records.push_back(whole.substr(0, whole.size() - 1) + R"(,"other":null})");
  records.push_back(whole.substr(0, whole.size() - 1) + R"(,"type":"pong"})");
  records.push_back(R"({"mob_id":1,"type":"pong",)" + whole.substr(whole.find("\"kind\"")));
  records.push_back("{}");
  // Whitespace anywhere between the entries' parts.
  for (const std::string_view gap : {" ", "\n  ", "\t"}) {
    for (const std::string_view part : {",", ":", "{", "}"}) {
      std::string spaced;
      for (const char c : whole) {
        if (c == part[0] && part[0] != '{') spaced += gap;
        spaced += c;
        if (c == part[0]) spaced += gap;
      }
      records.push_back(spaced);
    }
  }
  EXPECT_GT(decoded_between(R"("operators":[],"mobs":[)", records, "]"), 50);
}

// Record lists reserve from the length of the last list of their type:
// lists that grow, shrink, empty and pass the cap keep every record.
TEST(FrameStream, RecordListsOfChangingLengthsKeepEveryRecord) {
  const std::size_t lengths[] = {3, 1, 0, 300, 5000, 2, 5000, 0, 7};
  BufferedDoc doc;
  for (const std::size_t n : lengths) {
    std::string inner = R"("operators":[],"mobs":[)";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) inner += ',';
      inner += R"({"mob_id":)" + std::to_string(i) +
               R"(,"kind":"large_rat","level":1,"x":0.5,"z":-1.25,"yaw":0,"hp":1,"max_hp":2,"aggro":false})";
    }
    inner += "]";
    auto msg = decode_both_ways(inner, doc);
    ASSERT_TRUE(msg.has_value()) << n;
    const auto& mobs = std::get<server_msg::WorldSnapshot>(*msg).mobs;
    ASSERT_EQ(mobs.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(mobs[i].mob_id, i);
  }
}

}  // namespace
}  // namespace talvo
