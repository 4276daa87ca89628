// The pending world commands: the order of the pass, that each request is
// taken once, inspect, trade, /played, the camp start with its countdown,
// and the requests that go to the relay over a real session.
#include <limits>

#include "client/world/vector_world.hpp"
#include "commands_fixture.hpp"
#include "client/session/frame_upkeep.hpp"
#include "client/session/relay_control.hpp"
#include "client/session/relay_session_support.hpp"
#include "client/world/npc_hail.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_heights.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/civic_clock.hpp"
#include "proto/landscape_tables.hpp"
#include "support/event_wait.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

template <class M>
std::string tag_of() {
  return std::string(M::tag);
}

// The flag is overwritten either way, so the tests do not depend on what the item table says about
// this item.
InventoryItem cursor_item(bool no_drop) {
  ItemSlot item = item_from_key("synth_bandages", 1);
  // GoogleTest's ASSERT macros return without a value and so fit only void functions; hence
  // EXPECT.
  EXPECT_TRUE(item.has_value());
  item->no_drop = no_drop;
  return *item;
}

class PassTest : public CommandsTest {};

// [SECTION] Order and reset

TEST_F(PassTest, OnlineRequestsLeaveInStepOrderAndAreTakenOnce) {
  ClientState& s = online_state();
  // A reference into the deck, so the comparison after the pass reads the live requests and not a
  // copy.
  ChatDeckRequests& rq = s.chat_deck->requests;
  // Recorded in the reverse of the pass's order.
  rq.afk_request = true;
  rq.trade_request = NameRequest::named("bob");
  rq.played_request = true;
  // Deny and consent name the same operator. Both are sent, consent first, so the deny is the
  // later word.
  rq.deny_request = "kes";
  rq.consent_request = "kes";
  rq.corpse_request = true;
  rq.invite_request = NameRequest::named("zed");
  rq.inspect_request = NameRequest::named("wren");
  s.chat_deck->said_lines.push_back("hail");  // online: drained, unanswered
  const std::size_t lines_before = s.chat_deck->lines.size();
  run_pending_world_commands(s);
  EXPECT_EQ(tags(sent()), (std::vector<std::string>{"inspect", "party_invite", "summon_corpse", "consent_corpse",
                                                    "deny_corpse", "request_played", "trade_initiate", "toggle_afk"}));
  // Compared with a fresh object, so one request left standing is enough to fail.
  EXPECT_EQ(rq, ChatDeckRequests{});
  EXPECT_TRUE(s.chat_deck->said_lines.empty());
  // Online the pass prints nothing of its own for these, not even for /played.
  EXPECT_EQ(s.chat_deck->lines.size(), lines_before);

  run_pending_world_commands(s);  // nothing left to do
  EXPECT_TRUE(sent().empty());
}

TEST_F(PassTest, WindowHooksRunInOrderAndBadSlotsAreIgnored) {
  ClientState& s = offline_state();
  // The hooks write into this list, which therefore shows the order of the calls as well as their
  // number.
  std::vector<std::string> calls;
  s.world_command_hooks.toggle_field_book = [&] { calls.push_back("book"); };
  s.world_command_hooks.toggle_pals_drawer = [&] { calls.push_back("pals"); };
  s.world_command_hooks.open_vifs_editor = [&](u64 slot) { calls.push_back("vifs " + std::to_string(slot)); };
  // Set ahead of the book request, yet the book's hook is expected first: the order comes from the
  // pass, not from the recording.
  s.chat_deck->requests.pals_request = true;
  s.chat_deck->requests.book_request = true;
  s.chat_deck->requests.vifs_slot_request = 2;
  run_pending_world_commands(s);
  // Slot 8 reaches no hook, but the request is still used up, as the last comparison shows; slot 2
  // is handed on unchanged.
  s.chat_deck->requests.vifs_slot_request = 8;
  run_pending_world_commands(s);
  EXPECT_EQ(calls, (std::vector<std::string>{"book", "pals", "vifs 2"}));
  EXPECT_EQ(s.chat_deck->requests, ChatDeckRequests{});
}

TEST_F(PassTest, WatchlistIsSavedInTheSettings) {
  ClientState& s = offline_state();
  s.chat_deck->watchlist = {"kes", "wren"};
  // The list is copied to the settings on this flag, and the pass lowers it again.
  s.chat_deck->requests.watchlist_dirty = true;
  run_pending_world_commands(s);
  EXPECT_EQ(s.settings.friends_watchlist, (std::vector<std::string>{"kes", "wren"}));
  EXPECT_FALSE(s.chat_deck->requests.watchlist_dirty);
}

TEST_F(PassTest, HailThenTheGreetingAnswerInOnePass) {
  ClientState& s = offline_state();
  const PlanarPoint kraa = NPC_POSITIONS[2];
  s.world->avatar_x = kraa.x;
  // Five units south of the NPC, near enough to be hailed.
  s.world->avatar_z = kraa.z - 5.0f;
  s.chat_deck->requests.hail_request = NameRequest::for_target();
  // The request and the spoken line are both waiting when the single pass runs. The target must be
  // set and the greeting answered in that one run.
  s.chat_deck->said_lines.push_back("Hail, Kraa'Vek");
  run_pending_world_commands(s);
  EXPECT_EQ(s.world->target, WorldTarget{target::KraaVek{}});
  EXPECT_EQ(s.chat_deck->target_name, "Kraa'Vek");
  EXPECT_EQ(last_line(), kKraaVekLagoonLine);
  EXPECT_EQ(s.chat_deck->lines.back().sender, "Kraa'Vek");
}

TEST_F(PassTest, ConsiderHotkeyAsksThePass) {
  ClientState& s = offline_state();
  HotkeyHooks hooks;
  fill_world_command_hotkeys(hooks, s);
  ASSERT_TRUE(hooks.request_consider);
  // The hook only records the request; the answer comes with the next pass, here a refusal because
  // nothing is targeted.
  hooks.request_consider();
  EXPECT_TRUE(s.chat_deck->requests.consider_request);
  run_pending_world_commands(s);
  EXPECT_EQ(last_line(), "Select a target first (Tab or click) to consider.");
}

// [SECTION] Played time

TEST_F(PassTest, PlayedTimeOfflineAndWithoutASender) {
  struct Case {
    const char* what;
    u64 base;
    // Seconds between the mark and now; empty means that no mark is set.
    std::optional<f64> ago;
    bool online_without_sender;
    u64 expected;
  };
  // Only whole seconds count: 90,061 + 59.7 gives 90,120, not 90,121. In the third case a plain
  // u64 sum of max - 5 and 100 would wrap round to 94, so the result has to stop at the maximum.
  const Case cases[] = {
      {"whole seconds since the base", 90'061, 59.7, false, 90'120},
      {"no instant: the base alone", 500, std::nullopt, false, 500},
      {"saturates", std::numeric_limits<u64>::max() - 5, 100.0, false, std::numeric_limits<u64>::max()},
      {"online without a sender", 90'061, 59.7, true, 90'120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientState& s = c.online_without_sender ? online_state() : offline_state();
    // The state still counts as online but has nothing to send with, so the answer has to be made
    // locally, as it is offline.
    if (c.online_without_sender) s.relay_session.reset();
    s.played_base_secs = c.base;
    s.played_mark.reset();
    // Set back from the state's own clock, so no real time has to pass.
    if (c.ago) s.played_mark = s.now() - *c.ago;
    s.chat_deck->requests.played_request = true;
    run_pending_world_commands(s);
    // The expected text comes from the same formatter, which leaves the number of seconds as the
    // only thing in question.
    EXPECT_EQ(last_line(), operator_log_text(local_operator_identity(s), c.expected));
  }
}

// [SECTION] Inspect

TEST_F(PassTest, InspectOnline) {
  struct Case {
    const char* what;
    std::string typed;
    f32 distance;
    std::string kind;
    bool sent;
    std::string line;  // empty: nothing new
  };
  // The limit of 5.5 is inclusive: 5.5 is sent and 6.0 refused, while a phone is sent even at 300.
  // A name that is not in the world goes to the relay, so REDACTED-9 and [anon], which are not
  // there either, are refused for their form alone.
  const Case cases[] = {
      {"at 5.5", "wren", 5.5f, "desktop", true, ""},
      {"at 6.0", "wren", 6.0f, "desktop", false,
       "Target is too far away to inspect (move within 5.5m). (wren: 6.0m)"},
      {"phone at 300", "wren", 300.0f, "Comms_Mobile", true, ""},
      {"not in the world: the relay decides", "zed", 0.0f, "desktop", true, ""},
      {"cloaked", "GHOST-1A2B", 1.0f, "desktop", false, "Cannot inspect a GHOST cloaked operator."},
      {"redacted", "REDACTED-9", 1.0f, "desktop", false, "Cannot inspect a GHOST cloaked operator."},
      {"bracketed", "[anon]", 1.0f, "desktop", false, "Cannot inspect a GHOST cloaked operator."},
      {"lower-case ghost is a name", "ghost-1a2b", 1.0f, "desktop", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientState& s = online_state();
    // With the avatar at the origin, an operator's x is also the distance.
    s.world->avatar_x = 0.0f;
    s.world->avatar_z = 0.0f;
    add_remote_operator(s.world, "Wren", c.distance, 0.0f).client_kind = c.kind;
    // Stands one unit away, so range cannot be what refuses GHOST-1A2B. The same name in lower
    // case goes through.
    add_remote_operator(s.world, "ghost-1a2b", 1.0f, 0.0f);
    const std::string before = last_line();
    s.chat_deck->requests.inspect_request = NameRequest::named(c.typed);
    run_pending_world_commands(s);
    const auto inspects = of_kind<client_msg::Inspect>(sent());
    EXPECT_EQ(inspects.size(), c.sent ? 1u : 0u);
    // EXPECT_EQ does not stop the test, and the read of the first message belongs only to the
    // cases that expect one.
    if (c.sent) {
      EXPECT_EQ(inspects[0].target_alias, c.typed);
    }
    EXPECT_EQ(last_line(), c.line.empty() ? before : c.line);
    if (c.sent && c.typed == "wren") {
      // The message carries the name as typed, "wren", but the target takes the world's spelling,
      // "Wren".
      EXPECT_EQ(s.world->target, WorldTarget{target::Operator{"Wren"}});
    }
    // Online a refused inspect leaves no target behind, not even for an operator who is merely too
    // far away. Offline it is different: there the target is set before the refusal.
    if (!c.sent) {
      EXPECT_FALSE(s.world->target.has_value());
    }
  }
}

TEST_F(PassTest, InspectOffline) {
  ClientState& s = offline_state();
  s.chat_deck->requests.inspect_request = NameRequest::named("zed");
  run_pending_world_commands(s);
  EXPECT_EQ(last_line(), "Unknown operator zed.");

  // Asks for the current target when there is none. Each pass uses up the request, so it has to be
  // set again before the next run.
  s.chat_deck->requests.inspect_request = NameRequest::for_target();
  run_pending_world_commands(s);
  EXPECT_EQ(last_line(), kInspectNoTargetLine);
  // The language is looked up when the line is written; switching the flag is enough to change the
  // text.
  s.japanese = true;
  s.chat_deck->requests.inspect_request = NameRequest::for_target();
  run_pending_world_commands(s);
  EXPECT_EQ(last_line(), kInspectNoTargetLineJa);
  s.japanese = false;

  // Beside night_owl: the window opens on her profile.
  const std::optional<OperatorPosition> owl = operator_position(s.world, "night_owl");
  // The position is read several times below, so a missing operator has to end the test here.
  ASSERT_TRUE(owl);
  s.world->avatar_x = owl->x + 1.0f;
  s.world->avatar_z = owl->z;
  s.chat_deck->requests.inspect_request = NameRequest::named("night_owl");
  run_pending_world_commands(s);
  EXPECT_EQ(last_line(), "You inspect night_owl.");
  EXPECT_EQ(s.chat_deck->lines.back().kind.tag, ChatLineTag::Reply);
  EXPECT_TRUE(s.inspect_window_open);
  EXPECT_EQ(s.inspect_target_alias, "night_owl");
  EXPECT_EQ(s.world->target, WorldTarget{target::Operator{"night_owl"}});

  // Far away: targeted first, then refused.
  s.inspect_window_open = false;
  // Cleared so that the check at the end shows a target set by this request and not the one left
  // from the visit before.
  s.world->target.reset();
  s.world->avatar_x = owl->x + 40.0f;
  s.chat_deck->requests.inspect_request = NameRequest::named("night_owl");
  run_pending_world_commands(s);
  // Only the start is compared; the measured distance that follows is left open.
  EXPECT_TRUE(last_line().starts_with("Target is too far away to inspect (move within 5.5m). (night_owl: "));
  EXPECT_FALSE(s.inspect_window_open);
  EXPECT_EQ(s.world->target, WorldTarget{target::Operator{"night_owl"}});
}

// [SECTION] Trade

TEST_F(PassTest, TradeRefusalsAndTheArtisan) {
  struct Case {
    const char* what;
    bool online;
    std::string name;
    f32 artisan_distance;  // from her point, to the south
    bool offer_no_drop;
    std::string line;
    bool artisan_opened;
  };
  // The artisan's reach ends between 7.9 and 8.1, and her name is matched in either case. Bob
  // stands nowhere in the world; offline that gives the offline line, and online the NO DROP item
  // is refused before anything is sent.
  const Case cases[] = {
      {"Sura'Vel offline at 7.9", false, "sura'vel", 7.9f, false, "", true},
      {"Sura'Vel offline at 8.1", false, "Sura'Vel", 8.1f, false, std::string(kTradeArtisanFarLine), false},
      {"bob offline", false, "bob", 50.0f, false, std::string(kTradeOfflineLine), false},
      {"NO DROP on the cursor", true, "bob", 50.0f, true, std::string(kTradeNoDropLine), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientState& s = c.online ? online_state() : offline_state();
    bool opened = false;
    s.world_command_hooks.open_artisan_trade = [&](bool) { opened = true; };
    s.world->avatar_x = kArtisanX;
    s.world->avatar_z = kArtisanZ - c.artisan_distance;
    // Open beforehand, so that both outcomes show: opening the artisan's trade closes the
    // merchant, and a refusal leaves it open.
    s.sheet->merchant_open = true;
    if (c.offer_no_drop) s.sheet->cursor = cursor_item(true);
    const std::string before = last_line();
    trade_command(s, NameRequest::named(c.name), c.offer_no_drop);
    EXPECT_EQ(last_line(), c.line.empty() ? before : c.line);
    EXPECT_EQ(opened, c.artisan_opened);
    EXPECT_EQ(s.sheet->trade_open, c.artisan_opened);
    EXPECT_EQ(s.sheet->merchant_open, !c.artisan_opened);
    if (c.artisan_opened) {
      EXPECT_EQ(s.world->target, WorldTarget{target::SuraVel{}});
    }
    // Holds for the artisan too: her trade opens through the hook, without the relay.
    EXPECT_TRUE(sent().empty());
  }
}

TEST_F(PassTest, TradeOnlineRangeLootAndCursor) {
  ClientState& s = online_state();
  s.world->avatar_x = 0.0f;
  s.world->avatar_z = 0.0f;
  // Just past the trade limit: 5.2 against 5.0. The refusal names him as typed, "bob", not as the
  // world spells him.
  add_remote_operator(s.world, "Bob", 5.2f, 0.0f);
  trade_command(s, NameRequest::named("bob"), false);
  EXPECT_EQ(last_line(), "bob is too far away to trade (5.2m > 5.0m).");
  EXPECT_TRUE(sent().empty());

  // The same operator is moved inside the limit, so the second call differs in range and in what
  // has to be tidied up first.
  s.world->remote_operators[0].x = 4.0f;
  s.world_actions.loot.open = true;
  s.world_actions.loot.corpse_id = 77;
  s.sheet->cursor = cursor_item(false);
  s.world->auto_attack = true;
  trade_command(s, NameRequest::named("bob"), true);
  const std::vector<ClientWsMsg> msgs = sent();
  // The open corpse is closed first. The sheet with the cursor item goes ahead of the trade
  // request, so the relay has the item before it reads the offer.
  EXPECT_EQ(tags(msgs), (std::vector<std::string>{"close_corpse", "sync_oasis_state", "trade_initiate"}));
  const auto init = of_kind<client_msg::TradeInitiate>(msgs);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0], (client_msg::TradeInitiate{"bob", true}));
  const auto sync = of_kind<client_msg::SyncOasisState>(msgs);
  ASSERT_EQ(sync.size(), 1u);
  ASSERT_TRUE(sync[0].cursor_item.has_value());
  EXPECT_EQ(sync[0].cursor_item->id_key, "synth_bandages");
  EXPECT_FALSE(s.world_actions.loot.open);
  EXPECT_FALSE(s.world->auto_attack);
  EXPECT_EQ(s.world->target, WorldTarget{target::Operator{"Bob"}});
  // The sync has gone out, so none is owed. This also gives the closed queue below a false value
  // to change.
  EXPECT_FALSE(s.sheet->sync_needed);

  // A queue that no longer takes messages leaves the sheet to sync later.
  s.relay_session->queue.close();
  trade_command(s, NameRequest::named("bob"), true);
  EXPECT_TRUE(s.sheet->sync_needed);
}

// [SECTION] Camp

class CampTest : public CommandsTest {
 protected:
  // Keeps the lines that contain "camp" in lower case, in log order, so other output cannot
  // disturb the countdown checks.
  std::vector<std::string> camp_lines() const {
    std::vector<std::string> out;
    for (const std::string& l : lines())
      if (l.find("camp") != std::string::npos) out.push_back(l);
    return out;
  }
};

TEST_F(CampTest, CountdownAnnouncesEveryFiveSecondsAndCampsOut) {
  ClientState& s = offline_state();
  // Everything that camping has to stop is switched on first: walking, the attack, following and
  // the fishing line.
  s.world->moving = true;
  s.world->auto_attack = true;
  s.world->auto_follow_alias = "Wren";
  s.world->fishing_state = FishingState::LineOut;
  s.chat_deck->requests.camp_request = true;
  run_pending_world_commands(s);
  EXPECT_TRUE(s.camp.active);
  EXPECT_TRUE(s.world->sitting && s.world->grounded);
  EXPECT_FALSE(s.world->moving || s.world->auto_attack || s.world->auto_follow_alias);
  EXPECT_EQ(s.world->fishing_state, FishingState::Idle);
  // Sitting down changes the posture the relay last heard of, so the move is marked stale even
  // though this state is offline.
  EXPECT_TRUE(s.relay.link.move_stale);
  // At most 400 frames of 0.1 s, or 40 s, so a countdown that never ends cannot hang the test.
  // Notices five seconds apart, from 25 down to 5, put the end near 30 s, or about frame 300.
  for (int frame = 0; frame < 40 * 10 && s.camp.active; ++frame) {
    clock_.advance(0.1);
    run_pending_world_commands(s);
    (void)run_camp_countdown(s);
  }
  // The whole list is compared, so a notice that is missing, doubled or out of order fails.
  EXPECT_EQ(camp_lines(), (std::vector<std::string>{std::string(kCampStartLine),
                                                    "It will take about 25 more seconds to prepare your camp.",
                                                    "It will take about 20 more seconds to prepare your camp.",
                                                    "It will take about 15 more seconds to prepare your camp.",
                                                    "It will take about 10 more seconds to prepare your camp.",
                                                    "It will take about 5 more seconds to prepare your camp.",
                                                    "You have camped out."}));
}

TEST_F(CampTest, AbandonedByCampStandAndMovingButNotBySitting) {
  struct Case {
    const char* what;
    // Acts on a camp that is already one frame old; the pass and the countdown then both run once
    // more.
    std::function<void(ClientState&)> act;
    bool still_camping;
  };
  const Case cases[] = {
      {"/camp again", [](ClientState& s) { s.chat_deck->requests.camp_request = true; }, false},
      {"/stand", [](ClientState& s) { s.chat_deck->requests.posture_request = kPostureStand; }, false},
      {"/sit", [](ClientState& s) { s.chat_deck->requests.posture_request = kPostureSit; }, true},
      {"walking off", [](ClientState& s) { s.world->moving = true; }, false},
      {"auto-run", [](ClientState& s) { s.world->auto_run_mode = 1; }, false},
  };
  // The count of one abandon line per case relies on offline_state giving each case a fresh log.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientState& s = offline_state();
    camp_command(s);
    clock_.advance(0.1);
    run_pending_world_commands(s);
    (void)run_camp_countdown(s);
    c.act(s);
    run_pending_world_commands(s);
    (void)run_camp_countdown(s);
    EXPECT_EQ(s.camp.active, c.still_camping);
    const auto camp = camp_lines();
    if (c.still_camping) {
      // The newest camp line is still the one from the start, so sitting neither ended the camp
      // nor began another.
      EXPECT_EQ(camp.back(), kCampStartLine);
    } else {
      EXPECT_EQ(camp.back(), kCampAbandonLine);
      EXPECT_EQ(std::ranges::count(camp, std::string(kCampAbandonLine)), 1);  // one line, not two
    }
  }
}

TEST_F(CampTest, LeavesTheSkiffAndClosesTradeAndLoot) {
  ClientState& s = online_state();
  // The skiff is put on the avatar's own spot, so boarding cannot fail for distance.
  place_skiff(s.world, 0, s.world->avatar_x, s.world->avatar_z, 0.0f);
  board_skiff(s.world, 0, s.now());
  ASSERT_TRUE(s.world->piloting);
  // An open trade is recorded in two places, the window and the sheet, and camping has to clear
  // both.
  s.trade.open = true;
  s.sheet->trade_open = true;
  s.world_actions.loot.open = true;
  s.world_actions.loot.corpse_id = 31;
  camp_command(s);
  EXPECT_FALSE(s.world->piloting);
  EXPECT_TRUE(s.world->sitting);
  // The relay hears of both, the trade before the corpse.
  EXPECT_EQ(tags(sent()), (std::vector<std::string>{"trade_cancel", "close_corpse"}));
  EXPECT_FALSE(s.trade.open || s.sheet->trade_open || s.world_actions.loot.open);
  EXPECT_TRUE(s.camp.active);
}

// [SECTION] Over a real session

class PassRelayTest : public CommandsTest {};

TEST_F(PassRelayTest, RequestsAndTheStateSyncReachTheRelay) {
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);

  // A welcome of this connection lets the sync run.
  s.relay.op.welcomed = true;
  s.relay.link.world_synced = true;
  // An unusual value, easy to find again in the text of the move frame.
  s.world->avatar_x = 7.5f;
  s.sheet->cursor = cursor_item(false);
  s.chat_deck->requests.afk_request = true;
  run_pending_world_commands(s);
  trade_command(s, NameRequest::named("bob"), true);
  // Runs last, which is why the move is the fourth frame, behind the toggle and the two messages
  // of the trade.
  run_relay_state_sync(s);
  // Makes sure of four frames, so the reads at index 2 and 3 below stay in range.
  ASSERT_TRUE(relay_.wait_for_ws_frames(0, 4, testing::kEventWait));
  std::vector<std::string> types;
  for (const testing::WsFrame& f : relay_.ws_frames(0)) {
    // Takes the first type key in each frame as plain text. The 8 added below is the length of the
    // searched piece, so the name starts right behind its opening quote. Frames without the key
    // are passed over.
    const auto at = f.data.find("\"type\":\"");
    if (at == std::string::npos) continue;
    const auto start = at + 8;
    types.push_back(f.data.substr(start, f.data.find('"', start) - start));
  }
  EXPECT_EQ(types, (std::vector<std::string>{"toggle_afk", "sync_oasis_state", "trade_initiate", "move"}));
  // Indexes the raw frames, not the filtered names; the two agree as long as no frame was passed
  // over above.
  EXPECT_NE(relay_.ws_frames(0)[2].data.find("\"offer_cursor_item\":true"), std::string::npos);
  EXPECT_NE(relay_.ws_frames(0)[3].data.find("\"x\":7.5"), std::string::npos);
}

}  // namespace
}  // namespace talvo::test
