// Item requests whose answer comes too late, or never, as a user meets them
// over the test relay's WebSocket. The relay here keeps the last sheet it
// was told as its copy and carries each request out on it at once: a
// purchase, sale, pick-up, bandage use or scribe answered past the time
// limit, with a move made before it, costs the connection, and the next
// welcome lays the relay's copy, in which nothing paid is lost or kept
// twice. The class choice's answer lays the packs over no move made while
// it was out. Two players pressing E on one ground item: the second's
// pick-up costs no connection once the item has left the world, and the log
// says at the limit that the relay did not answer. A picked-up item whose
// world snapshot comes before its answer is held once, here and in the
// relay's copy, whatever comes between.
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <fmt/ranges.h>

#include "base/json_value.hpp"
#include "client/commands/exchange_commands.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/commands/prompt_answers.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/inventory/merchant_rules.hpp"
#include "client/sheet/sheet_json.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "journey_fixture.hpp"
#include "proto/item_catalog.hpp"
#include "support/temp_dir.hpp"

namespace talvo::test {
namespace {

constexpr std::string_view kScales = R"({"count":4,"id_key":"snake_scales"})";

// Snake Scales x4 in BAG 1, `bag2` in BAG 2, the rest empty.
std::string packs(std::string_view bag2, std::string_view bag3 = "null") {
  return fmt::format("[{},{},{},null,null,null,null,null]", kScales, bag2, bag3);
}

const std::string kBandages = R"({"count":2,"id_key":"synth_bandages"})";
const std::string kSchematic = R"({"count":1,"id_key":"schematic_aegis_harmonic"})";

i64 dart_price() {
  for (const MerchantOffer& o : KRAA_VEK_OFFERS)
    if (o.id_key == "micro_dart") return o.price_cp;
  return 0;
}
i64 bandages_paid() { return 2 * sale_unit_price(static_cast<i64>(find_item_def("synth_bandages")->value)); }

// A world snapshot with one ground item (or none) at the avatar's feet.
std::string ground_snapshot(const ClientState& s, std::optional<std::string_view> key) {
  JsonValue g = JsonValue::array();
  if (key) {
    JsonValue item = JsonValue::object();
    item["ground_id"] = 41;
    item["id_key"] = std::string(*key);
    item["count"] = 1;
    item["x"] = s.world->avatar_x;
    item["y"] = 0.0;
    item["z"] = s.world->avatar_z;
    item["yaw"] = 0.0;
    g.push_back(item);
  }
  JsonValue m = JsonValue::object();
  m["type"] = "world_snapshot";
  m["operators"] = JsonValue::array();
  m["ground_items"] = g;
  return m.dump();
}

// E on ground item 41.
void pick_up_41(ClientState& s) {
  SessionRequestSink sink(s);
  WorldActionContext ctx = world_action_context(s, sink);
  pick_up_ground_item(ctx, 41, false);
}

void open_kraa_vek(ClientState& s) {
  s.sheet->merchant_open = true;
  s.world_actions.merchant.trader = Trader::KraaVek;
}

constexpr std::string_view kPackUnansweredLine =
    "[SYS] // The relay did not answer your pick-up of Reinforced Field Pack in 10s: it may have gone to someone "
    "else.";
constexpr std::string_view kPackPickedUp = "You pick up a Reinforced Field Pack.";

struct LateAnswer {
  std::string name;
  std::string bag2;  // what BAG 2 holds at the start
  bool ground_item = false;  // a Reinforced Field Pack lies at the avatar's feet
  void (*ask)(ClientState&) = nullptr;
  std::string request;  // the frame the relay reads: its type and fields
  std::string request_fields;
  std::string answer;  // sent after the limit, on a connection already given up
  // The relay's copy once it carried the request out.
  std::string bags;
  i64 coins = 300;
  std::string cursor = "null";
  std::string scribed = "null";
  bool move_waits = false;  // the answer carries the relay's listing: nothing moves meanwhile
};

void PrintTo(const LateAnswer& row, std::ostream* os) { *os << row.name; }

std::vector<LateAnswer> late_answers() {
  return {
      {"purchase", kBandages, false,
       [](ClientState& s) {
         open_kraa_vek(s);
         apply_merchant_action(s, MerchantAction::buy("micro_dart", false));
       },
       "merchant_buy", R"({"id_key":"micro_dart","is_dynamic":false})",
       fmt::format(R"({{"type":"merchant_tx_result","ok":true,"message":"Bought a Micro-Dart.","new_coin_cp":{},)"
                   R"("bought_id_key":"micro_dart","dynamic_stock":[]}})",
                   300 - dart_price()),
       packs(kBandages, R"({"count":1,"id_key":"micro_dart"})"), 300 - dart_price()},
      {"sale", kBandages, false,
       [](ClientState& s) {
         open_kraa_vek(s);
         apply_merchant_action(s, MerchantAction::sell("synth_bandages", 1, std::nullopt, 2));
       },
       "merchant_sell", R"({"id_key":"synth_bandages","bag_slot":1,"sub_slot":null,"count":2})",
       fmt::format(R"({{"type":"merchant_tx_result","ok":true,"message":"Sold 2 Synth-Bandages.","new_coin_cp":{},)"
                   R"("sold_slot":[1,null,2],"dynamic_stock":[]}})",
                   300 + bandages_paid()),
       packs("null"), 300 + bandages_paid()},
      {"ground pick-up", kBandages, true, pick_up_41, "pickup_ground_item", R"({"ground_id":41})",
       R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"reinforced_field_pack","count":1,)"
       R"("contents":[],"message":"You pick up a Reinforced Field Pack."})",
       packs(kBandages), 300, R"(["reinforced_field_pack",1])"},
      {"Bind Wound", kBandages, false,
       [](ClientState& s) {
         s.sheet->pending_bandage = InventoryPlace{1, std::nullopt};
         take_bandage_request(s);
       },
       "use_bandage", R"({"bag_slot":1})",
       R"({"type":"bandage_used","ok":true,"bag_slot":1,"hp":20,"max_hp":40,"message":"You bind your wounds."})",
       packs(R"({"count":1,"id_key":"synth_bandages"})"), 300},
      {"scribe", kSchematic, false,
       [](ClientState& s) {
         s.sheet->pending_scribe = PendingScribe{"schematic_aegis_harmonic", InventoryPlace{1, std::nullopt}};
         scribe_schematic(s);
       },
       "scribe_waveform_item", R"({"id_key":"schematic_aegis_harmonic","bag_slot":1})",
       R"({"type":"waveform_scribed","ok":true,"waveform_slug":"aegis_harmonic",)"
       R"("scribed_waveforms":["bastion_pulse","aegis_harmonic"],"message":"You scribe Aegis Harmonic."})",
       packs("null"), 300, "null", R"(["bastion_pulse","aegis_harmonic"])", true},
  };
}

class ItemAnswerJourney : public JourneyTest {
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
  std::vector<std::string> item_types(std::size_t conn) const {
    std::vector<std::string> out;
    for (const std::string& t : item_frames(conn)) out.push_back(frame_type(t));
    return out;
  }
  // The log's lines that name `part`, in order.
  std::vector<std::string> lines_naming(std::string_view part) const {
    std::vector<std::string> out;
    for (const ChatLine& l : state_->chat_deck->lines)
      if (l.text.find(part) != std::string::npos) out.push_back(l.text);
    return out;
  }

  // The relay welcomes `conn` with its copy of the character: packs, purse,
  // cursor and scribed waveforms.
  void welcome_with(std::size_t conn, const CharacterRecord& c, const JsonValue& bags, const JsonValue& cursor,
                    const JsonValue& scribed) {
    JsonValue w = JsonValue::parse(welcome_of("op-A", c));
    w["oasis_state"]["bags_json"] = bags;
    if (!cursor.is_null()) w["oasis_state"]["cursor_item"] = cursor;
    if (!scribed.is_null()) w["oasis_state"]["scribed_waveforms"] = scribed;
    relay_.ws_send_text(conn, w.dump());
    ASSERT_TRUE(frames_until([&] { return state_->relay.link.state_received; }));
  }

  // Signed in as op-A with one character, welcomed on the returned connection.
  std::size_t enter(const CharacterRecord& c) {
    relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(c)})));
    start_client();
    sign_in("op-A", "acct-quorra", "tok-A");
    EXPECT_TRUE(frames_until([&] { return state_->relay.link.connected; }));
    const std::size_t conn = relay_.ws_connection_count() - 1;
    welcome(conn, "op-A", c);
    EXPECT_TRUE(frames_until([&] { return !frames_of(conn, "register_dm_key").empty(); }));
    return conn;
  }

  // A second player's client in this process, with its own data folder and
  // clock, on the same relay.
  std::unique_ptr<ClientState> other_client(const std::filesystem::path& dir, ManualClock& clock) {
    auto c = std::make_unique<ClientState>();
    ClientStateDeps deps;
    deps.env = [this](const char* name) -> std::optional<std::string> {
      const auto it = env_.find(name);
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
    deps.clock = &clock;
    deps.data_dir = dir;
    deps.runtime_options.workers = 2;
    deps.runtime_options.blocking_threads = 2;
    prepare_client_state(*c, std::move(deps));
    start_client_tasks(*c, std::nullopt);
    c->relay_timings = testing::fast_timings();
    c->relay_timings.connect_deadline_secs = static_cast<u64>(testing::kEventWait / c->relay_timings.second);
    return c;
  }
  // The frame's headless steps on that client.
  static void frame_of(ClientState& c) {
    (void)drain_task_results(c);
    drain_relay_events(c);
    (void)drain_character_results(c, false);
    (void)run_camp_countdown(c);
    flush_relay_outbox(c);
    run_relay_state_sync(c);
  }
  static bool frames_of_until(ClientState& c, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      frame_of(c);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

class LateAnswerJourney : public ItemAnswerJourney, public ::testing::WithParamInterface<LateAnswer> {};

// A request answered past the limit, with a move of the Snake Scales from
// BAG 1 to BAG 3 before it: the connection is renewed, the log says why,
// the late answer dies with its connection, and the welcome lays what the
// relay did (the move, which it was never told, is undone). The relay is
// told no sheet while the answer is out: it would keep it as its copy.
TEST_P(LateAnswerJourney, AnAnswerPastTheLimitLeavesThePacksAsTheRelayHoldsThem) {
  const LateAnswer& row = GetParam();
  const CharacterRecord wexel{"c1", 0, "Wexel", "guardian", 6, 300, packs(row.bag2)};
  const std::size_t conn = enter(wexel);
  ClientState& s = *state_;
  ASSERT_TRUE(s.relay.link.connected);
  if (row.ground_item) {
    relay_.ws_send_text(conn, ground_snapshot(s, "reinforced_field_pack"));
    ASSERT_TRUE(frames_until([&] { return !s.world->ground_items.empty(); }));
  }

  row.ask(s);
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, row.request).empty(); }));
  // The player moves the scales before the answer.
  s.sheet->status.reset();
  place_cursor_in_general_slot(s.sheet, 0);
  place_cursor_in_general_slot(s.sheet, 2);
  frame();
  if (row.move_waits) {
    EXPECT_EQ(s.sheet->status, ITEMS_AWAIT_RELAY_TEXT);
    EXPECT_TRUE(s.sheet->general[0].has_value());
  } else {
    EXPECT_FALSE(s.sheet->general[0].has_value()) << "the move is made";
    ASSERT_TRUE(s.sheet->general[2].has_value());
    EXPECT_EQ(s.sheet->general[2]->id_key, "snake_scales");
  }

  // The limit passes: the connection is given up, and the log says why.
  clock_.advance(ITEM_REQUEST_WAIT_SECS);
  frame();
  ASSERT_FALSE(s.relay.link.connected);
  EXPECT_TRUE(log_shows(kItemAnswerOverdueLine));
  relay_.ws_send_text(conn, row.answer);  // too late: that connection is gone
  ASSERT_TRUE(relay_.wait_for_ws_end(conn, testing::kEventWait));

  // Every frame the old connection carried: the request, and no sheet
  // after it.
  const std::vector<std::string> got = item_frames(conn);
  EXPECT_EQ(item_types(conn), (std::vector<std::string>{"register_dm_key", row.request}))
      << fmt::format("{}", fmt::join(got, "\n"));
  ASSERT_GE(got.size(), 2u);
  const JsonValue asked = JsonValue::parse(got[1]);
  const JsonValue fields = JsonValue::parse(row.request_fields);
  for (const auto& [key, value] : fields.items()) EXPECT_EQ(asked[key], value) << key;

  // The relay's copy: the last sheet it was told, else what it read with
  // the request carried out.
  JsonValue bags = JsonValue::parse(row.bags), cursor = JsonValue::parse(row.cursor),
            scribed = JsonValue::parse(row.scribed);
  for (std::size_t i = 2; i < got.size(); ++i) {
    if (frame_type(got[i]) != "sync_oasis_state") continue;
    const JsonValue sync = JsonValue::parse(got[i]);
    bags = sync["bags_json"];
    cursor = sync["cursor_item"];
    scribed = sync["scribed_waveforms"];
  }

  // The next connection's welcome lays it.
  const std::optional<std::size_t> next = connection_for(wexel.char_id, conn + 1);
  ASSERT_TRUE(next);
  ASSERT_TRUE(frames_until([&] { return s.relay.link.connected; }));
  CharacterRecord after = wexel;
  after.coins = row.coins;
  welcome_with(*next, after, bags, cursor, scribed);
  EXPECT_FALSE(item_requests_out(s.sheet));

  // What the player sees: what the relay did, once.
  const OperatorSheet& sheet = s.sheet;
  EXPECT_EQ(sheet_inventory_json(sheet).bags, JsonValue::parse(row.bags));
  EXPECT_EQ(sheet.coins, row.coins);
  const JsonValue held_cursor = sheet.cursor ? JsonValue::array({sheet.cursor->id_key, sheet.cursor->count}) : JsonValue();
  EXPECT_EQ(held_cursor, JsonValue::parse(row.cursor));
  EXPECT_EQ(sheet.scribed.contains(static_cast<u8>(AbilityId::AegisHarmonic)), row.scribed != "null")
      << "the waveform the relay scribed";
  EXPECT_FALSE(log_shows(JsonValue::parse(row.answer)["message"].get<std::string>())) << "the late answer is dropped";

  // The next move tells the relay the sheet as it is now.
  place_cursor_in_general_slot(s.sheet, 7);  // the cursor's item, if any, into BAG 8
  place_cursor_in_general_slot(s.sheet, 0);  // the scales onto the cursor
  ASSERT_TRUE(frames_until([&] { return !frames_of(*next, "sync_oasis_state").empty(); }));
  EXPECT_EQ(item_types(*next), (std::vector<std::string>{"register_dm_key", "sync_oasis_state"}));
  const JsonValue told = JsonValue::parse(frames_of(*next, "sync_oasis_state").back());
  EXPECT_EQ(told["bags_json"], sheet_inventory_json(s.sheet).bags);
  EXPECT_EQ(told["cursor_item"], JsonValue::parse(R"(["snake_scales",4])"));
}

INSTANTIATE_TEST_SUITE_P(Requests, LateAnswerJourney, ::testing::ValuesIn(late_answers()),
                         [](const ::testing::TestParamInfo<LateAnswer>& info) {
                           std::string name;
                           for (char c : info.param.name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// The class choice is a request whose answer lays the packs: a pick-up of
// the Snake Scales before it waits, so the answer lays them once, and
// putting them back makes four, not eight.
TEST_F(ItemAnswerJourney, TheClassChoicesAnswerLaysThePacksOverNoMove) {
  const CharacterRecord wexel{"c1", 0, "Wexel", "", 2, 300, packs("null")};
  const std::size_t conn = enter(wexel);
  ClientState& s = *state_;
  ASSERT_EQ(s.sheet->class_id, ClassId::None);
  choose_class(s, ClassId::Guardian);
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "select_class").empty(); }));

  s.sheet->status.reset();
  place_cursor_in_general_slot(s.sheet, 0);
  frame();
  EXPECT_EQ(s.sheet->status, ITEMS_AWAIT_RELAY_TEXT);
  EXPECT_FALSE(s.sheet->cursor.has_value());

  // The relay's answer: the class, with the packs it holds.
  relay_.ws_send_text(conn, fmt::format(R"({{"type":"class_selected","class_id":"guardian","skills":{{"fishing":1}},)"
                                        R"("hp":30,"max_hp":30,"mana":20,"max_mana":20,)"
                                        R"("equipped_json":{{"items":[]}},"bags_json":{}}})",
                                        packs("null")));
  ASSERT_TRUE(frames_until([&] { return log_shows("Class selected: GUARDIAN attuned for field duty."); }));
  EXPECT_FALSE(item_requests_out(s.sheet));
  EXPECT_FALSE(s.sheet->cursor.has_value());
  ASSERT_TRUE(s.sheet->general[0].has_value());
  EXPECT_EQ(s.sheet->general[0]->count, 4u);

  // Now the scales come up and go back: four of them.
  place_cursor_in_general_slot(s.sheet, 0);
  place_cursor_in_general_slot(s.sheet, 0);
  ASSERT_TRUE(s.sheet->general[0].has_value());
  EXPECT_EQ(s.sheet->general[0]->count, 4u);
  place_cursor_in_general_slot(s.sheet, 0);
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "sync_oasis_state").empty(); }));
  const std::vector<std::string> got = item_frames(conn);
  EXPECT_EQ(item_types(conn), (std::vector<std::string>{"register_dm_key", "select_class", "sync_oasis_state"}))
      << fmt::format("{}", fmt::join(got, "\n"));
  EXPECT_EQ(frames_of(conn, "select_class").front(), R"({"type":"select_class","class_id":"guardian"})");
  const JsonValue told = JsonValue::parse(frames_of(conn, "sync_oasis_state").back());
  EXPECT_TRUE(told["bags_json"][0].is_null());
  EXPECT_EQ(told["cursor_item"], JsonValue::parse(R"(["snake_scales",4])"));
}

// Two players press E on one ground item. The relay gives it to the first
// and has no answer for the second; once the item has left the second's
// world, its pick-up is over: a line says so, nothing waits, the trade
// window it has open stays open, and the connection is kept past the limit.
TEST_F(ItemAnswerJourney, APickUpLostToAnotherPlayerEndsWithALineAndKeepsTheConnection) {
  const CharacterRecord wexel{"c1", 0, "Wexel", "guardian", 6, 300, packs("null")};
  const std::size_t conn_a = enter(wexel);
  ClientState& a = *state_;

  const CharacterRecord brann{"c2", 0, "Brann", "guardian", 6, 50, packs("null")};
  testing::TempDir dir_b;
  ManualClock clock_b{1'700'000'000.0};
  relay_.reply("POST", "/v1/auth/login", testing::RelayReply::json(200, login_json("op-B", "acct-brann", "tok-B")));
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(brann)})));
  std::unique_ptr<ClientState> owned_b = other_client(dir_b.path(), clock_b);
  ClientState& b = *owned_b;
  start_sign_in(b, "acct-brann", "pw-123456");
  ASSERT_TRUE(frames_of_until(b, [&] { return b.relay.link.connected; }));
  const std::size_t conn_b = relay_.ws_connection_count() - 1;
  ASSERT_NE(conn_b, conn_a);
  relay_.ws_send_text(conn_b, welcome_of("op-B", brann));
  ASSERT_TRUE(frames_of_until(b, [&] { return b.relay.link.state_received && !frames_of(conn_b, "register_dm_key").empty(); }));

  // Brann is trading with Wexel.
  relay_.ws_send_text(conn_b, R"({"type":"trade_state","peer_alias":"Wexel","my_items":[null,null,null,null],)"
                              R"("peer_items":[null,null,null,null],"my_coins_cp":0,"peer_coins_cp":0,)"
                              R"("my_accepted":false,"peer_accepted":false})");
  ASSERT_TRUE(frames_of_until(b, [&] { return b.trade.open; }));

  // The pack lies at both players' feet; both press E.
  relay_.ws_send_text(conn_a, ground_snapshot(a, "reinforced_field_pack"));
  relay_.ws_send_text(conn_b, ground_snapshot(b, "reinforced_field_pack"));
  ASSERT_TRUE(frames_until([&] { return !a.world->ground_items.empty(); }));
  ASSERT_TRUE(frames_of_until(b, [&] { return !b.world->ground_items.empty(); }));
  pick_up_41(a);
  pick_up_41(b);
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn_a, "pickup_ground_item").empty(); }));
  ASSERT_TRUE(frames_of_until(b, [&] { return !frames_of(conn_b, "pickup_ground_item").empty(); }));

  // The relay gives it to Wexel, and it leaves the world.
  relay_.ws_send_text(conn_a, R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"reinforced_field_pack",)"
                              R"("count":1,"contents":[],"message":"You pick up a Reinforced Field Pack."})");
  relay_.ws_send_text(conn_a, ground_snapshot(a, std::nullopt));
  relay_.ws_send_text(conn_b, ground_snapshot(b, std::nullopt));
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn_a, "sync_oasis_state").empty(); }));
  ASSERT_TRUE(a.sheet->cursor.has_value());
  EXPECT_EQ(a.sheet->cursor->id_key, "reinforced_field_pack");

  // Brann's pick-up no longer waits; the relay may still answer it, so
  // nothing is said yet.
  ASSERT_TRUE(frames_of_until(b, [&] { return b.world->ground_items.empty(); }));
  const auto b_shows = [&](std::string_view text) {
    return std::ranges::any_of(b.chat_deck->lines, [&](const ChatLine& l) { return l.text == text; });
  };
  EXPECT_FALSE(b_shows(kPackUnansweredLine));
  EXPECT_FALSE(item_requests_out(b.sheet));
  EXPECT_FALSE(b.sheet->cursor.has_value());

  // Past the limit the log says what is known; the connection stays, and
  // so does the trade window.
  const u64 generation = b.relay_session->generation;
  clock_b.advance(ITEM_REQUEST_WAIT_SECS + 1.0);
  frame_of(b);
  frame_of(b);
  EXPECT_TRUE(b_shows(kPackUnansweredLine));
  EXPECT_TRUE(b.relay.link.connected);
  EXPECT_EQ(b.relay_session->generation, generation);
  EXPECT_FALSE(b_shows(kItemAnswerOverdueLine));
  EXPECT_TRUE(b.trade.open) << "the trade window stays open";

  // Brann cancels the trade: the last frame the relay gets from him.
  cancel_trade(b);
  ASSERT_TRUE(frames_of_until(b, [&] { return !frames_of(conn_b, "trade_cancel").empty(); }));
  EXPECT_EQ(item_types(conn_b), (std::vector<std::string>{"register_dm_key", "pickup_ground_item", "trade_cancel"}));
  EXPECT_EQ(frames_of(conn_b, "pickup_ground_item").front(), R"({"type":"pickup_ground_item","ground_id":41})");
  EXPECT_EQ(item_types(conn_a), (std::vector<std::string>{"register_dm_key", "pickup_ground_item", "sync_oasis_state"}));
  EXPECT_EQ(relay_.ws_connection_count(), 2u) << "no connection was renewed";
}


// The relay gives Wexel the pack and it leaves the world; the world
// snapshot without it may come before the answer or after. Either way the
// pack is held once, the relay is told no sheet without it, and the
// connection stays past the limit. The scales move BAG 1 -> BAG 3 while
// the pick-up is out.
struct PickupOrder {
  std::string name;
  bool snapshot_first = false;
};
void PrintTo(const PickupOrder& row, std::ostream* os) { *os << row.name; }

class PickupOrderJourney : public ItemAnswerJourney, public ::testing::WithParamInterface<PickupOrder> {};

TEST_P(PickupOrderJourney, APickedUpItemIsHeldOnceWhicheverComesFirst) {
  const CharacterRecord wexel{"c1", 0, "Wexel", "guardian", 6, 300, packs("null")};
  const std::size_t conn = enter(wexel);
  ClientState& s = *state_;
  relay_.ws_send_text(conn, ground_snapshot(s, "reinforced_field_pack"));
  ASSERT_TRUE(frames_until([&] { return !s.world->ground_items.empty(); }));
  pick_up_41(s);
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "pickup_ground_item").empty(); }));
  place_cursor_in_general_slot(s.sheet, 0);
  place_cursor_in_general_slot(s.sheet, 2);
  frame();

  const std::string answer = R"({"type":"ground_item_picked_up","ground_id":41,"id_key":"reinforced_field_pack",)"
                             R"("count":1,"contents":[],"message":"You pick up a Reinforced Field Pack."})";
  if (GetParam().snapshot_first) {
    relay_.ws_send_text(conn, ground_snapshot(s, std::nullopt));
    ASSERT_TRUE(frames_until([&] { return s.world->ground_items.empty(); }));
    clock_.advance(2.0);
    frame();
    relay_.ws_send_text(conn, answer);
  } else {
    relay_.ws_send_text(conn, answer);
    relay_.ws_send_text(conn, ground_snapshot(s, std::nullopt));
  }
  ASSERT_TRUE(frames_until([&] { return log_shows("You pick up a Reinforced Field Pack.") && s.world->ground_items.empty(); }));
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "sync_oasis_state").empty(); }));

  // Held once: on the cursor, the scales in BAG 3.
  ASSERT_TRUE(s.sheet->cursor.has_value()) << "the pack the relay gave is held";
  EXPECT_EQ(s.sheet->cursor->id_key, "reinforced_field_pack");
  const JsonValue bags = JsonValue::parse(fmt::format("[null,null,{},null,null,null,null,null]", kScales));
  EXPECT_EQ(sheet_inventory_json(s.sheet).bags, bags);

  // The relay was told one sheet, and it holds the pack.
  const std::vector<std::string> got = item_frames(conn);
  EXPECT_EQ(item_types(conn), (std::vector<std::string>{"register_dm_key", "pickup_ground_item", "sync_oasis_state"}))
      << fmt::format("{}", fmt::join(got, "\n"));
  const JsonValue told = JsonValue::parse(frames_of(conn, "sync_oasis_state").back());
  EXPECT_EQ(told["cursor_item"], JsonValue::parse(R"(["reinforced_field_pack",1])"));
  EXPECT_EQ(told["bags_json"], bags);

  // No renewal past the limit, and no word but the relay's: the pick-up
  // was answered.
  clock_.advance(ITEM_REQUEST_WAIT_SECS + 1.0);
  frame();
  frame();
  EXPECT_TRUE(s.relay.link.connected);
  EXPECT_FALSE(log_shows(kItemAnswerOverdueLine));
  EXPECT_EQ(relay_.ws_connection_count(), 1u);
  EXPECT_EQ(lines_naming("Reinforced Field Pack"), std::vector<std::string>{std::string(kPackPickedUp)});
}

INSTANTIATE_TEST_SUITE_P(Orders, PickupOrderJourney,
                         ::testing::Values(PickupOrder{"AnswerFirst", false}, PickupOrder{"SnapshotFirst", true}),
                         [](const ::testing::TestParamInfo<PickupOrder>& info) { return info.param.name; });

// The socket dies under a sync the client has just queued: the relay never
// read it. The same character's next welcome owes no listing, so the client
// keeps its sheet, and the relay is told it again.
TEST_F(ItemAnswerJourney, ASheetQueuedOnADroppedSocketIsToldOnTheNextConnection) {
  const CharacterRecord wexel{"c1", 0, "Wexel", "guardian", 6, 300, packs("null")};
  const std::size_t conn = enter(wexel);
  ClientState& s = *state_;
  relay_.ws_drop(conn);
  ASSERT_TRUE(relay_.wait_for_ws_end(conn, testing::kEventWait));

  // The move is made before the client has read the loss: its sync goes
  // into the dead connection's queue.
  place_cursor_in_general_slot(s.sheet, 0);
  place_cursor_in_general_slot(s.sheet, 2);
  ASSERT_TRUE(s.sheet->sync_needed);
  run_relay_state_sync(s);
  ASSERT_FALSE(s.sheet->sync_needed) << "the sync was queued";

  ASSERT_TRUE(frames_until([&] { return relay_.ws_connection_count() > conn + 1 && s.relay.link.connected; }));
  const std::optional<std::size_t> next = relay_.ws_connection_count() - 1;
  EXPECT_TRUE(frames_of(conn, "sync_oasis_state").empty()) << "the relay never read it";
  welcome(*next, "op-A", wexel);
  EXPECT_FALSE(item_requests_out(s.sheet));
  const JsonValue bags = JsonValue::parse(fmt::format("[null,null,{},null,null,null,null,null]", kScales));
  EXPECT_EQ(sheet_inventory_json(s.sheet).bags, bags) << "the client keeps its sheet";
  ASSERT_TRUE(frames_until([&] { return !frames_of(*next, "sync_oasis_state").empty(); }))
      << "the relay is never told the move it missed";
  EXPECT_EQ(JsonValue::parse(frames_of(*next, "sync_oasis_state").back())["bags_json"], bags);
}


// A place named while an answer is out, after a move the relay has not been
// told (the sheet waits for the answer): the relay reads the place in its
// own copy, where something else lies. Bought a Micro-Dart, the scales moved
// BAG 1 -> BAG 3, then the scales sold from BAG 3: the sale waits until the
// relay has been told the move.
TEST_F(ItemAnswerJourney, APlaceNamedAfterAnUntoldMoveWaitsForTheSheet) {
  const CharacterRecord wexel{"c1", 0, "Wexel", "guardian", 6, 300, packs(kBandages)};
  const std::size_t conn = enter(wexel);
  ClientState& s = *state_;
  open_kraa_vek(s);
  apply_merchant_action(s, MerchantAction::buy("micro_dart", false));
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "merchant_buy").empty(); }));
  place_cursor_in_general_slot(s.sheet, 0);
  place_cursor_in_general_slot(s.sheet, 2);
  frame();
  apply_merchant_action(s, MerchantAction::sell("snake_scales", 2, std::nullopt, 4));
  frame();
  EXPECT_TRUE(log_shows(ITEMS_AWAIT_RELAY_TEXT));

  relay_.ws_send_text(conn, fmt::format(R"({{"type":"merchant_tx_result","ok":true,"message":"Bought a Micro-Dart.",)"
                                        R"("new_coin_cp":{},"bought_id_key":"micro_dart","dynamic_stock":[]}})",
                                        300 - dart_price()));
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "sync_oasis_state").empty(); }));
  apply_merchant_action(s, MerchantAction::sell("snake_scales", 2, std::nullopt, 4));
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "merchant_sell").empty(); }));
  const std::vector<std::string> got = item_frames(conn);
  EXPECT_EQ(item_types(conn), (std::vector<std::string>{"register_dm_key", "merchant_buy", "sync_oasis_state",
                                                         "merchant_sell"}))
      << fmt::format("{}", fmt::join(got, "\n"));
  const JsonValue told = JsonValue::parse(frames_of(conn, "sync_oasis_state").front());
  EXPECT_EQ(told["bags_json"][2], JsonValue::parse(kScales)) << "the relay reads the scales where the sale names them";
}


// [SECTION] Pick-ups whose item left the world before the answer
//
// A relay played by hand: its copy of the character is the last sheet it
// read (or its welcome), it hands a picked-up item to that copy's cursor
// the moment it reads the pick-up, and a purchase to its first free slot.
// Every welcome lays that copy. The item must be held exactly once, here
// and in that copy, whatever comes between the pick-up and its answer.
class HandRelayJourney : public ItemAnswerJourney {
 protected:
  static constexpr std::string_view kPack = "reinforced_field_pack";
  static constexpr std::string_view kDart = "micro_dart";

  const CharacterRecord wexel_{"c1", 0, "Wexel", "guardian", 6, 300, packs("null")};
  JsonValue bags_ = JsonValue::parse(packs("null"));
  JsonValue cursor_;
  i64 coins_ = 300;
  std::map<u64, std::string> ground_;  // what a pick-up of each id hands over
  std::size_t conn_ = 0;
  std::size_t read_ = 0;

  void start() {
    conn_ = enter(wexel_);
    read_until_now();
  }

  // The relay reads what reached it on the live connection, in order.
  void read_until_now() {
    const std::vector<std::string> got = texts(conn_);
    for (; read_ < got.size(); ++read_) {
      const JsonValue m = JsonValue::parse(got[read_]);
      const std::string type = m["type"].get<std::string>();
      if (type == "sync_oasis_state") {
        bags_ = m["bags_json"];
        cursor_ = m["cursor_item"];
      } else if (type == "pickup_ground_item") {
        const auto it = ground_.find(m["ground_id"].get<u64>());
        if (it != ground_.end() && cursor_.is_null()) cursor_ = JsonValue::array({it->second, 1});
      } else if (type == "merchant_buy") {
        coins_ -= dart_price();
        for (JsonValue& slot : bags_)
          if (slot.is_null()) {
            slot = JsonValue::parse(R"({"count":1,"id_key":"micro_dart"})");
            break;
          }
      }
    }
  }

  // One frame; a connection the client left (renewed) or lost is read to
  // its end, and the next one is welcomed with the relay's copy.
  void step() {
    frame();
    read_until_now();
    if (state_->relay.link.state_received) return;
    ASSERT_TRUE(frames_until([&] { return relay_.ws_connection_count() > conn_ + 1; })) << "a new connection follows";
    ASSERT_TRUE(relay_.wait_for_ws_end(conn_, testing::kEventWait));
    read_until_now();
    conn_ = relay_.ws_connection_count() - 1;
    read_ = 0;
    ASSERT_TRUE(frames_until([&] { return state_->relay.link.connected; }));
    CharacterRecord now = wexel_;
    now.coins = coins_;
    welcome_with(conn_, now, bags_, cursor_, JsonValue());
    read_until_now();
  }

  void at(f64 secs, f64& clock) {
    clock_.advance(secs - clock);
    clock = secs;
    step();
  }

  void snapshot(std::optional<std::string_view> key) {
    relay_.ws_send_text(conn_, ground_snapshot(*state_, key));
    ASSERT_TRUE(frames_until([&] { return state_->world->ground_items.empty() != key.has_value(); }));
  }

  void answer_pickup(std::string_view key, std::string_view message) {
    relay_.ws_send_text(conn_, fmt::format(R"({{"type":"ground_item_picked_up","ground_id":41,"id_key":"{}",)"
                                           R"("count":1,"contents":[],"message":"{}"}})",
                                           key, message));
    ASSERT_TRUE(frames_until([&] { return log_shows(message); }));
  }

  // How many of `key` the client holds, and the relay's copy.
  u64 held_here(std::string_view key) const {
    const OperatorSheet& sheet = state_->sheet;
    return count_in(sheet_inventory_json(sheet).bags,
                    sheet.cursor ? JsonValue::array({sheet.cursor->id_key, sheet.cursor->count}) : JsonValue(), key);
  }
  u64 held_by_relay(std::string_view key) const { return count_in(bags_, cursor_, key); }
  static u64 count_in(const JsonValue& bags, const JsonValue& cursor, std::string_view key) {
    u64 n = 0;
    for (const JsonValue& slot : bags)
      if (slot.is_object() && slot["id_key"].get<std::string>() == key) n += slot["count"].get<u64>();
    if (cursor.is_array() && cursor[0].get<std::string>() == key) n += cursor[1].get<u64>();
    return n;
  }
};

// The relay gives Wexel the pack at once, but its snapshot without the pack
// comes first, and its answer (if the connection lives to send it) only
// after the limit: the client cannot tell this from a lost race. Then a
// move of the scales, a purchase the relay leaves unanswered, a dropped
// socket, in the rows' combinations. Whoever lays the sheet last, the pack
// is held once, here and in the relay's copy.
struct GonePickup {
  std::string name;
  bool move_at_3s = false;
  bool purchase_at_11s = false;  // answered never: the connection is renewed at 21.5 s
  bool drop_at_12s = false;
};
void PrintTo(const GonePickup& row, std::ostream* os) { *os << row.name; }

class GonePickupJourney : public HandRelayJourney, public ::testing::WithParamInterface<GonePickup> {};

TEST_P(GonePickupJourney, TheItemIsHeldOnceWhateverLaysTheSheet) {
  const GonePickup& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ClientState& s = *state_;
  ground_[41] = std::string(kPack);
  ASSERT_NO_FATAL_FAILURE(snapshot(kPack));
  f64 t = 0.0;
  pick_up_41(s);
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn_, "pickup_ground_item").empty(); }));
  const std::size_t asked_on = conn_;
  ASSERT_NO_FATAL_FAILURE(snapshot(std::nullopt));
  ASSERT_NO_FATAL_FAILURE(step());

  if (row.move_at_3s) {
    ASSERT_NO_FATAL_FAILURE(at(3.0, t));
    place_cursor_in_general_slot(s.sheet, 0);
    place_cursor_in_general_slot(s.sheet, 2);
  }
  ASSERT_NO_FATAL_FAILURE(at(10.0, t));
  EXPECT_TRUE(log_shows(kPackUnansweredLine)) << "the limit passed without an answer";
  if (row.purchase_at_11s) {
    ASSERT_NO_FATAL_FAILURE(at(11.0, t));
    open_kraa_vek(s);
    apply_merchant_action(s, MerchantAction::buy(std::string(kDart), false));
    ASSERT_NO_FATAL_FAILURE(step());
  }
  if (row.drop_at_12s) {
    ASSERT_NO_FATAL_FAILURE(at(12.0, t));
    relay_.ws_drop(conn_);
    ASSERT_TRUE(relay_.wait_for_ws_end(conn_, testing::kEventWait));
    ASSERT_TRUE(frames_until([&] { return !s.relay.link.connected; }));
    ASSERT_NO_FATAL_FAILURE(step());
  }
  ASSERT_NO_FATAL_FAILURE(at(15.0, t));
  // The answer goes out on the connection that read the pick-up, if it
  // still stands.
  if (conn_ == asked_on && !row.drop_at_12s) {
    ASSERT_NO_FATAL_FAILURE(answer_pickup(kPack, kPackPickedUp));
  }
  ASSERT_NO_FATAL_FAILURE(at(21.5, t));
  ASSERT_NO_FATAL_FAILURE(at(32.0, t));
  ASSERT_NO_FATAL_FAILURE(step());

  EXPECT_EQ(held_here(kPack), 1u) << "the pack the relay gave is held";
  EXPECT_EQ(held_by_relay(kPack), 1u) << "the relay's copy holds it";
  EXPECT_EQ(held_here(kDart), held_by_relay(kDart));
  EXPECT_EQ(held_here("snake_scales"), 4u);
  EXPECT_EQ(s.sheet->coins, coins_);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GonePickupJourney,
    ::testing::Values(GonePickup{"MoveThenARenewal", true, true, false},
                      GonePickup{"ARenewalWithoutAMove", false, true, false},
                      GonePickup{"MoveThenADroppedSocket", true, false, true},
                      GonePickup{"ADroppedSocketWithoutAMove", false, false, true}),
    [](const ::testing::TestParamInfo<GonePickup>& info) { return info.param.name; });

// The relay reuses a ground id: the pack Wexel asked for went to another
// player and its id now names a Micro-Dart, which he picks up. The dart's
// answer is the dart's pick-up, and is held once; nothing says the dart
// went unanswered, and the pack's line comes before it.
TEST_F(HandRelayJourney, AnAnswerForAReusedGroundIdIsTheNewestPickUps) {
  ASSERT_NO_FATAL_FAILURE(start());
  ClientState& s = *state_;
  ASSERT_NO_FATAL_FAILURE(snapshot(kPack));
  f64 t = 0.0;
  pick_up_41(s);  // the relay has no answer: another player has it
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn_, "pickup_ground_item").empty(); }));
  ASSERT_NO_FATAL_FAILURE(snapshot(std::nullopt));
  ASSERT_NO_FATAL_FAILURE(at(11.0, t));
  EXPECT_TRUE(log_shows(kPackUnansweredLine));
  EXPECT_TRUE(s.relay.link.connected) << "a lost race costs no connection";

  ground_[41] = std::string(kDart);
  ASSERT_NO_FATAL_FAILURE(snapshot(kDart));
  pick_up_41(s);
  ASSERT_TRUE(frames_until([&] { return frames_of(conn_, "pickup_ground_item").size() == 2; }));
  ASSERT_NO_FATAL_FAILURE(step());
  ASSERT_NO_FATAL_FAILURE(answer_pickup(kDart, "You pick up a Micro-Dart."));
  // Then the world without it; a notice behind it shows it was read,
  // unless the client gave the connection up first.
  relay_.ws_send_text(conn_, ground_snapshot(s, std::nullopt));
  relay_.ws_send_text(conn_, R"({"type":"system_notice","text":"snapshot read"})");
  ASSERT_TRUE(frames_until([&] { return log_shows("snapshot read") || !s.relay.link.state_received; }));
  ASSERT_NO_FATAL_FAILURE(step());
  ASSERT_NO_FATAL_FAILURE(at(12.0, t));
  ASSERT_NO_FATAL_FAILURE(at(23.0, t));
  ASSERT_NO_FATAL_FAILURE(step());

  EXPECT_EQ(lines_naming("Micro-Dart"), std::vector<std::string>{"You pick up a Micro-Dart."})
      << fmt::format("{}", fmt::join(lines_naming(""), "\n"));
  std::vector<std::string> order = lines_naming("pick");
  std::erase_if(order, [](const std::string& l) { return l.find("Micro-Dart") == std::string::npos &&
                                                        l.find("Reinforced Field Pack") == std::string::npos; });
  EXPECT_EQ(order, (std::vector<std::string>{std::string(kPackUnansweredLine), "You pick up a Micro-Dart."}));
  EXPECT_EQ(held_here(kDart), 1u);
  EXPECT_EQ(held_by_relay(kDart), 1u);
  EXPECT_EQ(held_here(kPack), 0u);
  EXPECT_FALSE(item_requests_out(s.sheet));
}

}  // namespace
}  // namespace talvo::test
