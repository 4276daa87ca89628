// A trader's window opens on the trader's greeting, whatever an earlier
// visit ended on: here the relay refuses a purchase of the first account's
// character, the account signs out, and another account's character walks
// up to each trader.
#include "client/commands/world_commands_pass.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "journey_fixture.hpp"

namespace talvo::test {
namespace {

const CharacterRecord kBuyerWexel{"c1", 0, "Wexel", "conduit", 9, 555};
const CharacterRecord kBuyerKestrel{"k1", 0, "Kestrel", "explorer", 4, 20};

constexpr std::string_view kRefusedPurchase = "Your inventory is full.";

class MerchantGreetingJourney : public JourneyTest {
 protected:
  // The operator walks up to the trader, targets it and speaks to it.
  void visit(Trader trader) {
    ClientState& s = *state_;
    const TraderPlace& place = trader == Trader::KaelZir ? KAEL_ZIR_PLACE : KRAA_VEK_PLACE;
    s.world->avatar_x = place.x;
    s.world->avatar_z = place.z + 3.0f;
    if (trader == Trader::KaelZir) s.world->target = WorldTarget{target::KaelZir{}};
    else s.world->target = WorldTarget{target::KraaVek{}};
    SessionRequestSink sink(s);
    WorldActionContext ctx = world_action_context(s, sink);
    interact_with_target(ctx);
    frame();
  }

  void leave() {
    state_->sheet->merchant_open = false;
    frame();
  }

  std::size_t signed_in_as(std::string_view operator_id, std::string_view alias, std::string_view token,
                           const CharacterRecord& c) {
    sign_in(operator_id, alias, token);
    EXPECT_TRUE(frames_until([&] { return state_->relay.link.connected; }));
    const std::size_t conn = relay_.ws_connection_count() - 1;
    welcome(conn, operator_id, c);
    return conn;
  }
};

TEST_F(MerchantGreetingJourney, EachVisitOpensOnTheTradersGreetingAfterASignOut) {
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(kBuyerWexel)})));
  relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(kBuyerKestrel)})));
  start_client();
  ClientState& s = *state_;
  const std::size_t first = signed_in_as("op-A", "acct-quorra", "tok-A", kBuyerWexel);

  // The first character asks Kraa'Vek for his stock; the relay refuses a
  // purchase.
  visit(Trader::KraaVek);
  ASSERT_TRUE(s.sheet->merchant_open);
  EXPECT_EQ(s.world_actions.merchant.status, std::string(KRAA_VEK_PLACE.greeting));
  ASSERT_TRUE(frames_until([&] { return !frames_of(first, "request_merchant_stock").empty(); }));
  relay_.ws_send_text(first, fmt::format(R"({{"type":"merchant_tx_result","ok":false,"new_coin_cp":555,)"
                                         R"("dynamic_stock":[],"message":"{}"}})",
                                         kRefusedPurchase));
  ASSERT_TRUE(frames_until([&] { return s.world_actions.merchant.status == std::string(kRefusedPurchase); }));
  leave();

  // Signed out: the answer went with the session.
  (void)sign_out(s);
  EXPECT_FALSE(s.world_actions.merchant.status);

  // Another account's character visits both traders: each greets it.
  signed_in_as("op-B", "acct-dax", "tok-B", kBuyerKestrel);
  ASSERT_EQ(s.sheet->alias, "Kestrel");
  EXPECT_FALSE(s.world_actions.merchant.status);
  visit(Trader::KraaVek);
  ASSERT_TRUE(s.sheet->merchant_open);
  EXPECT_EQ(s.world_actions.merchant.status, std::string(KRAA_VEK_PLACE.greeting));
  leave();
  visit(Trader::KaelZir);
  ASSERT_TRUE(s.sheet->merchant_open);
  EXPECT_EQ(s.world_actions.merchant.status, std::string(KAEL_ZIR_PLACE.greeting));
}

}  // namespace
}  // namespace talvo::test
