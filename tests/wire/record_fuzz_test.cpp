// Seeded mutations of valid record texts through every decoder: each input
// must give a value or a failure with a text, never a crash (run under the
// sanitizers), and a decoded value must come out the same when decoded again.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/random.hpp"
#include "support/json_decode_helpers.hpp"
#include "support/json_mutation.hpp"
#include "wire/character_skills.hpp"
#include "wire/character_snapshot.hpp"
#include "wire/ids.hpp"
#include "wire/item_shapes.hpp"
#include "wire/ledger_records.hpp"
#include "wire/social_records.hpp"
#include "wire/trade_records.hpp"
#include "wire/world_states.hpp"

namespace talvo {
namespace {

// Valid starting texts in both object and array form, some with optional fields left out, so
// mutations begin close to what the decoders accept. The static vector is built on the first call
// and returned by reference, which keeps the caller's reference to a seed valid for the whole run.
const std::vector<std::string>& seeds() {
  static const std::vector<std::string> s = {
      R"({"operator_id":"o1","alias":"Ash","client_kind":"desk","x":1,"y":2,"z":3,"yaw":0.5,"level":4,"skiff_id":3,"casting_ability":"mend"})",
      R"(["o1","Ash","desk",1,2,3,0.5,0,0,false,null,0,24,24,4])",
      R"({"mob_id":7,"kind":"giant_rat","level":3,"x":1,"z":2,"yaw":0.5,"hp":10,"max_hp":12,"aggro":true,"sandworm_phase":{"apex_loom":null}})",
      R"([7,"ancient_sandworm",3,1,2,0.5,-2,0,10,12,true,"o9","surface_eruption",0.5,1])",
      R"({"npc_id":"kraa_vek","home_yaw":0.5,"facing_yaw":1,"convo_reset_timer":3})",
      R"([9,"large_rat","a large rat",12,1,5,2,0.25,4,300,"o1",true,true,"o2",true])",
      R"({"skiff_id":4,"kind":"tandem","x":10,"z":20,"yaw":1.5,"pilot_id":"o1"})",
      R"([1,"Warden",1,2,3,0.5,-0.5,4294967295])",
      R"({"ground_id":5,"x":1,"y":2,"z":3,"yaw":1,"id_key":"pack","count":0,"contents":[null,["snake_egg",2]]})",
      R"({"level":5,"xp":1200,"fishing_skill":3,"vepp_balance":2,"equipped_json":{"items":[]},"bags_json":[null],"last_x":10,"last_z":-4,"cursor_item":["k",3],"cursor_contents":[null,["a",1]],"scribed_waveforms":["mend"]})",
      R"({"one_hand_blunt":1,"kick":4294967295,"fishing":0})",
      R"([null,{"id_key":"a","count":2},["b",1,0,null],null])",
      R"([["k",-5,3],{"id_key":"k","price_cp":1,"quantity":2}])",
      R"([3,null,1])",
      R"([{"operator_id":"o1","alias":"Ash","hp":10,"max_hp":20},["o1","Ash",10,20,7,"conduit",3,4,5,6]])",
      R"([["Bo",false,"elos_04",9,"explorer",true],{"alias":"Cy","online":true}])",
      R"([{"alias":"Bo","incoming":true}])",
      R"([{"channel":"#say","from_alias":"a","text":"h\u00e9","ts_unix_ms":-1},["#ooc","b","x",5]])",
      R"([["Ash","member","desk",3,true,null,"term_01"]])",
      R"([{"level_id":2,"title":"C","entries":[{"rank":1,"display_name":"A","score":9000000000,"detail":"w"},[2,2,"o2","Bo","ghost",10]]}])",
      R"([["solo",1,"Ash","01:02.3","ab12","2024-01-01"]])",
      R"([[[],[null,["k",1]]],[1.5,2,3]])",
  };
  return s;
}

// Pieces that steer a mutation towards the decoders' edges.
constexpr std::string_view kRecordTokens[] = {
    "null", "true", "false", "0", "-1", "-0", "1.0", "1e39", "255", "256", "4294967296",
    "18446744073709551615", "18446744073709551616", "-9223372036854775809", "\"\"", "\"kick\"",
    "{}", "[]", "[null]", "{\"kick\":{}}", "\"detail\"", "\"level\"", ",", ":", "[", "]", "{", "}", "\"",
    "\\u0000", "\\ud800",
};

// Applies one or two random edits and returns the result. The text is taken by value, so the
// shared seeds stay unchanged. The result need not be valid JSON; the caller sorts out texts that
// do not parse.
std::string mutate_record(std::string text, Random& r) {
  const int steps = static_cast<int>(r.d(2));
  for (int s = 0; s < steps; ++s) {
    // r.d(n) rolls from 1 to n, hence the -1 for an index. The position is rolled again for each
    // step because the previous one may have shortened the text. An empty text gives 0, which
    // erase, insert, substr and resize all accept.
    const std::size_t pos = text.empty() ? 0 : r.d(static_cast<u32>(text.size())) - 1;
    // Twelve outcomes share six kinds of edit plus truncation. Inserting an element has three of
    // them and replacing a value has four, which favours edits that tend to keep the text parsable
    // and so get past the parser to the decoders.
    switch (r.d(12)) {
      case 1:  // flip one byte
        // The new byte may be anything from 0 to 255, including quotes, control bytes and bytes
        // that are not valid UTF-8.
        if (!text.empty()) text[pos] = static_cast<char>(r.d(256) - 1);
        break;
      case 2:  // drop a range
        text.erase(pos, r.d(8));
        break;
      case 3:  // insert a token anywhere
        text.insert(pos, kRecordTokens[r.d(std::size(kRecordTokens)) - 1]);
        break;
      case 4:
      case 5:
      case 11: {  // insert an element after a bracket or comma
        // The search starts at pos, so there may be no bracket or comma left; the step then
        // changes nothing. The one found may also lie inside a string.
        const std::size_t at = text.find_first_of("[,", pos);
        if (at == std::string::npos) break;
        // The added comma separates the token from what follows: "[1]" becomes "[null,1]". In an
        // empty list it leaves "[null,]", which is malformed and exercises the parser instead.
        text.insert(at + 1, std::string(kRecordTokens[r.d(std::size(kRecordTokens)) - 1]) + ",");
        break;
      }
      case 6: {  // repeat a range (repeated keys, longer arrays)
        // The piece is copied before the insert and goes in right in front of the original, so up
        // to 24 bytes appear twice in a row.
        const std::string piece = text.substr(pos, r.d(24));
        text.insert(pos, piece);
        break;
      }
      case 7:
      case 8:
      case 9:
      case 10: {  // replace the next number or string with a token
        testing::replace_next_value(text, pos, kRecordTokens[r.d(std::size(kRecordTokens)) - 1]);
        break;
      }
      default:  // cut the text short
        // Since pos is below the size of a non-empty text, at least one byte goes; a pos of 0
        // leaves an empty text.
        text.resize(pos);
        break;
    }
  }
  return text;
}

// Decodes as T; a value must decode the same way twice, a failure must say something.
template <class T>
void run_one(BufferedValue v, int& values, int& failures) {
  auto first = JsonDecode<T>::read(v, {});
  if (first) {
    ++values;
    // Reads the same parsed value again, so a decoder that altered its input or left state behind
    // would give a different result here.
    auto again = JsonDecode<T>::read(v, {});
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(*again == *first);
  } else {
    ++failures;
    // A failed ASSERT returns from this helper alone, not from the test; the loop has to look for
    // it afterwards.
    ASSERT_FALSE(first.error().message.empty());
  }
}

TEST(WireRecordFuzz, MutatedTextsGiveAValueOrAFailure) {
  // A fixed seed gives the same sequence of inputs on each run, so a failure can be repeated.
  Xoshiro256 r(0x7A1F0C0DEull);
  int values = 0;
  int failures = 0;
  int unparsable = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string& seed = seeds()[r.d(static_cast<u32>(seeds().size())) - 1];
    const std::string text = mutate_record(seed, r);
    BufferedDoc doc;
    auto root = parse_json(text, doc);
    if (!root) {
      ++unparsable;
      ASSERT_FALSE(root.error().message.empty());
      continue;
    }
    // One parsed value is offered to 23 types, whatever record its seed came from. Wrong shapes
    // are thus tested as much as right ones, and one input can add up to 23 to the two counters.
    const BufferedValue v = *root;
    run_one<RemoteOperatorState>(v, values, failures);
    run_one<WorldMobState>(v, values, failures);
    run_one<WorldNpcState>(v, values, failures);
    run_one<WorldCorpseState>(v, values, failures);
    run_one<WorldSkiffState>(v, values, failures);
    run_one<WorldGuardState>(v, values, failures);
    run_one<WorldGroundItemState>(v, values, failures);
    run_one<OasisStateSnapshot>(v, values, failures);
    run_one<CharacterSkills>(v, values, failures);
    run_one<TradeOfferSlots>(v, values, failures);
    run_one<std::vector<MerchantStockEntry>>(v, values, failures);
    run_one<SoldSlot>(v, values, failures);
    run_one<std::vector<PartyMemberState>>(v, values, failures);
    run_one<std::vector<PalEntryWire>>(v, values, failures);
    run_one<std::vector<PalPendingWire>>(v, values, failures);
    run_one<std::vector<ChatWireEvent>>(v, values, failures);
    run_one<std::vector<WhoEntry>>(v, values, failures);
    run_one<std::vector<HmgLevelBoard>>(v, values, failures);
    run_one<std::vector<HmgWireEntry>>(v, values, failures);
    run_one<std::vector<ItemContents>>(v, values, failures);
    run_one<Pos3>(v, values, failures);
    run_one<AbilityId>(v, values, failures);
    run_one<SectorId>(v, values, failures);
    // Stops at the first input with a fatal failure and prints its text, which is needed to
    // reproduce the case. Without the return, the remaining inputs would bury it in repeated
    // reports.
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "input: " << text;
      return;
    }
    // the HTTP boards reader on the same text
    auto boards = decode_hmg_boards_text(text);
    // Reached just for texts that parse_json accepted, since the others left the loop earlier.
    // Success is not compared with anything here; a failure must carry a message.
    if (!boards) {
      ASSERT_FALSE(boards.error().message.empty());
    }
  }
  // the mutations reach both outcomes, not only the parser's failures
  EXPECT_GT(values, 1000);
  // This floor is far higher than the one for values because a text shaped for one record is
  // refused by many of the other types. If mutations or seeds change, these floors show whether
  // the run still reaches the decoders.
  EXPECT_GT(failures, 100000);
  EXPECT_GT(unparsable, 1000);
}

}  // namespace
}  // namespace talvo
