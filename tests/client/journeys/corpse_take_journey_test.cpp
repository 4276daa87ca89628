// A right-click take from a corpse, and the user's hand on the packs before
// the relay's answer: the relay's listing is laid over the packs it read,
// so nothing moves in between, no sync goes out in between, and the listing
// goes back to the relay once applied.
#include <fmt/ranges.h>

#include "base/json_value.hpp"
#include "client/commands/exchange_commands.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/vector_world.hpp"
#include "journey_fixture.hpp"

namespace talvo::test {
namespace {

const CharacterRecord kLooter{"c1", 0, "Wexel", "guardian", 6, 300,
                              R"([{"count":4,"id_key":"snake_scales"},{"count":1,"id_key":"tattered_tunic"}])"};

constexpr std::string_view kOpened =
    R"({"type":"corpse_opened","corpse_id":9,"corpse_name":"a large rat","items":["micro_dart","compressed_ration"]})";
// The relay placed the ration into the first free general slot of the
// packs it read, and lists them.
constexpr std::string_view kListing =
    R"([{"count":4,"id_key":"snake_scales"},{"count":1,"id_key":"tattered_tunic"},{"count":1,"id_key":"compressed_ration"},null,null,null,null,null])";
constexpr std::string_view kLootedLine = "You have looted a Compressed Ration.";

class CorpseTakeJourney : public JourneyTest {
 protected:
  // The frames the relay received, but the avatar's moves and the pings.
  std::vector<std::string> item_frames(std::size_t conn) const {
    std::vector<std::string> out;
    for (const std::string& t : texts(conn)) {
      const std::string type = frame_type(t);
      if (type != "move" && type != "ping") out.push_back(t);
    }
    return out;
  }
};

TEST_F(CorpseTakeJourney, ScalesPickedUpBeforeTheAnswerAreNeitherDoubledNorLost) {
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(kLooter)})));
  start_client();
  ClientState& s = *state_;
  sign_in("op-A", "acct-quorra", "tok-A");
  ASSERT_TRUE(frames_until([&] { return s.relay.link.connected; }));
  const std::size_t conn = relay_.ws_connection_count() - 1;
  welcome(conn, "op-A", kLooter);

  // The relay opens the corpse; the user right-clicks the ration.
  relay_.ws_send_text(conn, std::string(kOpened));
  ASSERT_TRUE(frames_until([&] { return s.world_actions.loot.open; }));
  apply_loot_action(s, LootAction::take(9, 1, true, false));
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "loot_corpse_item").empty(); }));

  // Before the answer the user clicks BAG 1's scales: they stay in BAG 1,
  // the inventory says why, and no sync goes out.
  place_cursor_in_general_slot(s.sheet, 0);
  frame();
  EXPECT_FALSE(s.sheet->cursor.has_value());
  ASSERT_TRUE(s.sheet->general[0].has_value());
  EXPECT_EQ(s.sheet->general[0]->count, 4u);
  EXPECT_EQ(s.sheet->status, ITEMS_AWAIT_RELAY_TEXT);

  // The answer: the relay's listing of the packs it read, with the ration.
  relay_.ws_send_text(conn, fmt::format(R"({{"type":"corpse_updated","corpse_id":9,"items":["micro_dart",null],)"
                                        R"("new_equipped_json":{{"items":[]}},"new_bags_json":{},)"
                                        R"("looted_count":1,"message":"{}"}})",
                                        kListing, kLootedLine));
  ASSERT_TRUE(frames_until([&] { return log_shows(kLootedLine); }));
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "sync_oasis_state").empty(); }));
  // What the user sees: four scales in BAG 1, the ration beside the tunic,
  // an empty cursor and the corpse's slot emptied.
  ASSERT_TRUE(s.sheet->general[0] && s.sheet->general[2]);
  EXPECT_EQ(s.sheet->general[0]->count, 4u);
  EXPECT_EQ(s.sheet->general[2]->id_key, "compressed_ration");
  EXPECT_FALSE(s.sheet->cursor.has_value());
  EXPECT_FALSE(s.world_actions.loot.slots[1].has_value());

  // Now the scales come up, and the next sync says so.
  place_cursor_in_general_slot(s.sheet, 0);
  ASSERT_TRUE(s.sheet->cursor.has_value());
  EXPECT_EQ(s.sheet->cursor->count, 4u);
  ASSERT_TRUE(frames_until([&] { return frames_of(conn, "sync_oasis_state").size() == 2; }));

  // Every frame the relay received but the avatar's moves, in order: the
  // tell key of the welcome, the take, the listing sent back, then the
  // scales on the cursor.
  const std::vector<std::string> got = item_frames(conn);
  std::vector<std::string> kinds;
  for (const std::string& t : got) kinds.push_back(frame_type(t));
  ASSERT_EQ(kinds, (std::vector<std::string>{"register_dm_key", "loot_corpse_item", "sync_oasis_state",
                                             "sync_oasis_state"}))
      << fmt::format("{}", fmt::join(got, "\n"));
  const std::size_t before = 1;
  EXPECT_EQ(got[before], R"({"type":"loot_corpse_item","corpse_id":9,"slot_idx":1,"auto_slot":true})");
  const JsonValue listed = JsonValue::parse(got[before + 1]);
  EXPECT_EQ(listed["type"], "sync_oasis_state");
  EXPECT_EQ(listed["bags_json"], JsonValue::parse(kListing));
  EXPECT_EQ(listed["equipped_json"], JsonValue::parse(R"({"items":[]})"));
  EXPECT_TRUE(listed["cursor_item"].is_null());
  const JsonValue held = JsonValue::parse(got[before + 2]);
  EXPECT_EQ(held["type"], "sync_oasis_state");
  EXPECT_EQ(held["bags_json"][0], JsonValue(nullptr));
  EXPECT_EQ(held["bags_json"][2], JsonValue::parse(R"({"count":1,"id_key":"compressed_ration"})"));
  EXPECT_EQ(held["cursor_item"], JsonValue::parse(R"(["snake_scales",4])"));
}

}  // namespace
}  // namespace talvo::test
