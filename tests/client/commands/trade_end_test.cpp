// Every way a trade ends on this side (the window's CANCEL, Escape, the
// pad's B, /camp, sign-out), with the accept confirmed by the relay or not:
// the trade closes at once, the relay hears of it while it runs the trade,
// and the packs are the user's again once the accept's answer is in or has
// counted as lost.
#include <array>

#include <fmt/format.h>

#include "client/commands/exchange_commands.hpp"
#include "client/events/item_tally.hpp"
#include "client/events/server_msg_apply.hpp"
#include "client/input/focus_port.hpp"
#include "client/input/hotkeys.hpp"
#include "client/session/account_actions.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "commands_fixture.hpp"
#include "wire/server_msg.hpp"

namespace talvo::test {
namespace {

enum class Way : u8 { Cancel, Escape, PadB, Camp, SignOut };
constexpr std::array<std::string_view, 5> kWayNames = {"CANCEL", "Escape", "pad B", "/camp", "sign-out"};

struct PadB final : PadSource {
  bool pressed = false;
  std::optional<RawPadState> get_state(u8 index) override {
    if (index != 0) return std::nullopt;
    return pressed ? RawPadState{pad_button::kB} : RawPadState{};
  }
};

class TradeEndTest : public CommandsTest {
 protected:
  void apply_frame(ClientState& s, std::string_view text) {
    auto msg = decode_server_ws_msg(text);
    ASSERT_TRUE(msg.has_value()) << text;
    apply_server_ws_msg(s, std::move(*msg));
  }
  static std::string trade_state(bool my_accepted) {
    return fmt::format(R"({{"type":"trade_state","peer_alias":"Bo","my_items":[null,null,null,null],)"
                       R"("peer_items":[null,null,null,null],"my_coins_cp":0,"peer_coins_cp":0,)"
                       R"("my_accepted":{},"peer_accepted":false}})",
                       my_accepted);
  }
  // Online, scales in BAG 4, a trade open and accepted (confirmed by the
  // relay or not).
  ClientState& accepted_trade(bool confirmed) {
    ClientState& s = online_state();
    s.sheet->general[3] = item_from_key("snake_scales", 3);
    apply_frame(s, trade_state(false));
    TradeWindowResult accept;
    accept.action.kind = TradeAction::Kind::SetAccepted;
    accept.action.accepted = true;
    apply_trade_window_result(s, accept);
    if (confirmed) apply_frame(s, trade_state(true));
    return s;
  }
  // One frame of keys and pads through the client's own routing.
  void route(ClientState& s, std::vector<InputEventKind> events, bool pad_b) {
    pads_.pressed = pad_b;
    InputFrame f = start_input_frame(carry_);
    u32 n = 0;
    for (InputEventKind& e : events) add_input_event(f, carry_, std::move(e), n++);
    FrameGates gates;
    gates.world_view_tab = true;
    HotkeyHooks hooks;
    hooks.run_slash_command = [](std::string_view, u8) {};
    hooks.request_consider = [] {};
    (void)route_frame_input(s, routing_, f, gui_, &pads_, gates, hooks);
    (void)finish_input_frame(f, carry_);
  }
  void end_by(ClientState& s, Way way) {
    switch (way) {
      case Way::Cancel: {
        TradeWindowResult cancel;
        cancel.action.kind = TradeAction::Kind::Cancel;
        apply_trade_window_result(s, cancel);
        return;
      }
      case Way::Escape: return route(s, {KeyPress{Key::Escape, true, false, {}}}, false);
      case Way::PadB:
        route(s, {}, false);
        return route(s, {}, true);
      case Way::Camp: return camp_command(s);
      case Way::SignOut: (void)sign_out(s); return;
    }
  }

  InputRouting routing_;
  InputCarry carry_;
  SimpleFocus gui_;
  PadB pads_;
};

TEST_F(TradeEndTest, EveryWayOfEndingATradeLeavesTheMovesFree) {
  for (const Way way : {Way::Cancel, Way::Escape, Way::PadB, Way::Camp, Way::SignOut}) {
    for (const bool confirmed : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, accept {}", kWayNames[static_cast<std::size_t>(way)],
                               confirmed ? "confirmed" : "not confirmed"));
      ClientState& s = accepted_trade(confirmed);
      OperatorSheet& sheet = s.sheet;
      ASSERT_TRUE(awaits_listing(sheet));
      (void)sent();

      end_by(s, way);
      EXPECT_FALSE(s.trade.open);
      EXPECT_FALSE(sheet.trade_open);
      if (way != Way::SignOut) {
        EXPECT_EQ(of_kind<client_msg::TradeCancel>(sent()).size(), 1u) << "the relay hears of it";
      }

      // The relay says nothing more. Once the time limit has passed, the
      // accept's answer counts as lost; a new connection's welcome lays
      // the relay's listing, and the packs are the user's.
      clock_.advance(ITEM_REQUEST_WAIT_SECS);
      drain_relay_events(s);
      if (sheet.requests.listing_owed)
        apply_frame(s, items::welcome_frame(items::worn({}), items::array({nullptr, nullptr, nullptr,
                                                                              items::entry("snake_scales", 3)})));
      sheet.status.reset();
      place_cursor_in_general_slot(sheet, 3);
      EXPECT_NE(sheet.status, ITEMS_AWAIT_RELAY_TEXT);
      EXPECT_TRUE(sheet.cursor && sheet.cursor->id_key == "snake_scales") << "the move is taken";
    }
  }
}

// The relay's own answer to the cancel frees the packs at once.
TEST_F(TradeEndTest, TheRelaysAbortAnswersTheAccept) {
  for (const Way way : {Way::Cancel, Way::Escape, Way::PadB, Way::Camp}) {
    SCOPED_TRACE(kWayNames[static_cast<std::size_t>(way)]);
    ClientState& s = accepted_trade(true);
    OperatorSheet& sheet = s.sheet;
    end_by(s, way);
    apply_frame(s, R"({"type":"trade_aborted","reason":"Trade cancelled."})");
    EXPECT_FALSE(item_requests_out(sheet));
    place_cursor_in_general_slot(sheet, 3);
    EXPECT_TRUE(sheet.cursor.has_value());
  }
}

}  // namespace
}  // namespace talvo::test
