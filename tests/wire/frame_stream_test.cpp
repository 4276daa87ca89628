// World snapshot frames whose "type" comes first are read straight from the
// text; with "type" last the same payload goes through the buffer. Both must
// agree on every input: the same message, or a failure in both.
#include <gtest/gtest.h>

#include <string>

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
  int values = 0;
  int failures = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string inner = mutate(kPayloads[r.d(std::size(kPayloads)) - 1], r);
    const std::string first = R"({"type":"world_snapshot",)" + inner + "}";
    const std::string last = "{" + inner + R"(,"type":"world_snapshot"})";
    auto a = decode_server_ws_msg(first, doc);
    auto b = decode_server_ws_msg(last);
    ASSERT_EQ(a.has_value(), b.has_value()) << inner << "\n" << (a ? b.error() : a.error()).to_string();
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

}  // namespace
}  // namespace talvo
