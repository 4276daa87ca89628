// Random sequences of session transitions (sign-in as one of two accounts,
// a character choice and its welcome, /camp, a rejected token, sign-out,
// the offline sandbox, and a game-build check whose results are still on
// their way) with a fixed seed: after each, nothing of what the transition
// ends is left behind, and no late result brings it back.
#include <random>

#include <fmt/ranges.h>

#include "journey_fixture.hpp"

#include "client/session/game_build_tasks.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "support/test_game_build.hpp"
#include "wire/server_msg.hpp"

namespace talvo::test {
namespace {

enum class Step : u8 { SignIn, Choose, Welcome, Camp, Reject, SignOut, Offline, Check };

const char* step_name(Step s) {
  switch (s) {
    case Step::SignIn: return "sign in";
    case Step::Choose: return "choose";
    case Step::Welcome: return "welcome";
    case Step::Camp: return "camp";
    case Step::Reject: return "401";
    case Step::SignOut: return "sign out";
    case Step::Offline: return "offline sandbox";
    case Step::Check: return "build check";
  }
  return "?";
}

const std::array<CharacterRecord, 2> kCharacters{
    CharacterRecord{"c1", 0, "Wexel", "conduit", 9, 555, R"([null,{"count":3,"id_key":"snake_scales"}])"},
    CharacterRecord{"c2", 1, "Brann", "guardian", 7, 12}};

class TransitionProperty : public JourneyTest {
 protected:
  // Everything a world and an account can hold open or pending.
  void fill_world() {
    ClientState& s = *state_;
    s.world->party_members.push_back(PartyMemberState{});
    s.pending_party_invite = "Ora";
    s.world_actions.resurrection_offer = ResurrectionOffer{"Ora"};
    s.sheet->merchant_open = true;
    s.world_actions.merchant.status = "Your inventory is full.";
    s.world_actions.arena_portal_prompt = true;
    s.world->in_arena = true;
    s.inspect_view = InspectView{"Ora"};
    s.inspect_window_open = true;
    s.sheet->character_window_open = true;
    s.field_book.open = true;
    s.world_actions.ledger.open = true;
    s.pals.drawer_open = true;
    replace_pal_state(s.pals, {PalEntryWire{"Ora", true}}, {}, {});
    s.chat_deck->reply_alias = "Ora";
    // Requests whose answers would change the packs, not answered yet.
    s.sheet->requests.listings.push_back(ListingWait{ListingRequest::CorpseTake, s.now(), false});
    s.sheet->requests.merchant.push_back(MerchantRequest{RequestedPlace{2, std::nullopt}, "snake_scales", 1, s.now()});
    s.sheet->requests.bandages.push_back(BandageRequest{RequestedPlace{3, 1}, s.now()});
    s.sheet->requests.pickups.push_back(PickupRequest{41, s.now()});
    s.sheet->requests.listing_owed = true;
    s.sheet->requests.catches.push_back(*item_from_key("mirage_carp", 1));
    // A tell waiting for a key, one kept for sealing again, and the request.
    TellsInFlight& tells = s.dm_session.in_flight;
    tells.awaiting_key.push_back(PendingTell{"ora", SecretText("waiting")});
    tells.recent_tells["ora"].kept.push_back(RecentTell{std::string(64, 'a'), SecretText("sent"), s.now(), {}});
    tells.key_requests["ora"].alias = "ora";
    if (s.account.signed_in) {
      s.build_manifest = BuildManifest{};
      s.install_scan = InstallScan{};
    }
  }

  void expect_world_closed() {
    const ClientState& s = *state_;
    EXPECT_TRUE(s.world->party_members.empty());
    EXPECT_FALSE(s.pending_party_invite);
    EXPECT_FALSE(s.world_actions.resurrection_offer);
    EXPECT_FALSE(s.sheet->merchant_open);
    EXPECT_FALSE(s.world_actions.merchant.status);
    EXPECT_FALSE(s.world_actions.arena_portal_prompt);
    EXPECT_FALSE(s.world->in_arena);
    EXPECT_FALSE(s.inspect_view || s.inspect_window_open);
    EXPECT_FALSE(s.sheet->character_window_open);
    EXPECT_FALSE(s.field_book.open);
    EXPECT_FALSE(s.world_actions.ledger.open);
    EXPECT_FALSE(s.pals.drawer_open);
    // No answer to them comes: the packs are free again.
    EXPECT_EQ(s.sheet->requests, ItemRequests{});
    expect_no_tells_in_flight();
  }

  // No tell of the last session leaves later, under any name.
  void expect_no_tells_in_flight() { EXPECT_TRUE(state_->dm_session.in_flight.empty()); }

  void expect_account_gone() {
    const ClientState& s = *state_;
    expect_world_closed();
    EXPECT_FALSE(s.account.signed_in);
    EXPECT_FALSE(s.relay_session.has_value());
    EXPECT_FALSE(s.relay.op.welcomed);
    EXPECT_FALSE(s.relay.state_applied);
    EXPECT_FALSE(s.build_manifest || s.install_scan);
    EXPECT_TRUE(s.pals.pals.empty());
    EXPECT_FALSE(s.dm_session.key.has_value());
    EXPECT_EQ(s.sheet->alias, "local_op");
    // No character of the account is chosen, held back or camped from.
    EXPECT_FALSE(s.relay.op.refused || s.relay.op.camped);
    EXPECT_FALSE(s.relay.op.session_operator_id || s.relay.op.session_alias || s.relay.op.last_welcome_char_id);
    EXPECT_TRUE(s.characters.slots.empty());
    EXPECT_FALSE(s.chat_deck->reply_alias);
  }

  // Without an account nothing of a game build shows, whatever a run had
  // left in the channel.
  void expect_no_build_state() {
    const ClientState& s = *state_;
    EXPECT_FALSE(s.build_manifest || s.install_scan);
    EXPECT_TRUE(std::holds_alternative<PhaseIdle>(s.launcher_phase));
  }

  std::size_t manifest_requests(const testing::TestGameBuild& build) const {
    std::size_t n = 0;
    for (const testing::RecordedRequest& r : relay_.http_requests()) n += r.target == build.manifest_path();
    return n;
  }

  bool can(Step step) const {
    const ClientState& s = *state_;
    switch (step) {
      case Step::SignIn: return !s.account.signed_in;
      case Step::Choose: return character_select_shown(s);
      case Step::Welcome: return s.account.signed_in && s.relay_session && s.relay.op.last_welcome_char_id &&
                                 !s.relay.link.state_received;
      case Step::Camp: return (s.account.signed_in && s.relay.link.state_received) || s.account.offline_chosen;
      case Step::Reject: return s.relay_session.has_value();
      case Step::SignOut: return s.account.signed_in;
      case Step::Offline: return !s.account.signed_in && !s.account.offline_chosen;
      case Step::Check: return s.account.signed_in && !launcher_busy(s.launcher_phase);
    }
    return false;
  }

  void sign_in_as(int account) {
    ClientState& s = *state_;
    s.identity.operator_id = account == 0 ? "op-A" : "op-B";
    s.identity.alias = account == 0 ? "acct-quorra" : "acct-dax";  // as the sign-in's answer stores it
    s.identity.session_token = account == 0 ? "tok-A" : "tok-B";
    UiNotices notices;
    enter_signed_in_state(s, notices);
    ASSERT_TRUE(frames_until([&] { return !s.characters.busy; }));
  }

  std::size_t connections_at_choice_ = 0;
  std::optional<CharacterRecord> chosen_;
  std::string operator_id_;
};

TEST_F(TransitionProperty, NoStaleStateAfterAnyTransition) {
  relay_.reply("GET", "/v1/characters",
               testing::RelayReply::json(200, list_json({slot_of(kCharacters[0]), slot_of(kCharacters[1])})));
  // A published build: every check verifies it and finds the install empty.
  const testing::TestGameBuild build({{"bin/game", testing::filler_bytes(6000, 1)}},
                                     {.executable_rel_path = "bin/game", .chunk_size = 4096});
  build.publish(relay_);
  ClientState& s = start_client();
  s.game_build_settings.root_key_hex = build.public_key_hex();
  s.install_dir = (dir_.path() / "install").string();
  std::mt19937 rng(5454);
  std::vector<std::string> path;
  // The sequences that once left state behind come first: a 401 after a
  // camp and a second character, then a sign-in; a check still on its way
  // at a 401 and at sign-out. Random steps follow.
  const std::vector<Step> prefix = {Step::SignIn, Step::Choose, Step::Welcome, Step::Camp,  Step::Choose, Step::Welcome,
                                    Step::Check,  Step::Reject, Step::SignIn,  Step::Check, Step::SignOut};
  // The sequences this property is about, seen at least once each.
  bool camped = false;                // a camp since the last sign-in
  bool rejected_after_camp = false;   // then a 401
  bool signed_in_after_that = false;  // then the next sign-in
  bool check_then_end = false;        // a check's results still on their way when the account ended
  bool check_running = false;
  for (std::size_t i = 0; i < 60; ++i) {
    // What came in since the last step (unless a check was just asked for:
    // its results are to arrive late), and nothing of a build while no
    // account is signed in.
    if (!check_running) {
      SCOPED_TRACE(fmt::format("in the frame after {}", fmt::join(path, " > ")));
      frame();
      if (!s.account.signed_in) expect_no_build_state();
    }
    std::vector<Step> open;
    for (Step step : {Step::SignIn, Step::Choose, Step::Welcome, Step::Camp, Step::Reject, Step::SignOut, Step::Offline,
                      Step::Check})
      if (can(step)) open.push_back(step);
    ASSERT_FALSE(open.empty());
    Step step = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(rng)];
    if (i < prefix.size()) {
      step = prefix[i];
      // The sign-in's own check may still run.
      if (step == Step::Check) ASSERT_TRUE(frames_until([&] { return !launcher_busy(s.launcher_phase); }));
      ASSERT_TRUE(can(step)) << step_name(step);
    }
    path.emplace_back(step_name(step));
    SCOPED_TRACE(fmt::format("after {}", fmt::join(path, " > ")));
    fill_world();
    switch (step) {
      case Step::SignIn: {
        const int account = std::uniform_int_distribution<int>(0, 1)(rng);
        operator_id_ = account == 0 ? "op-A" : "op-B";
        signed_in_after_that = signed_in_after_that || rejected_after_camp;
        camped = false;
        sign_in_as(account);
        EXPECT_TRUE(s.account.signed_in);
        EXPECT_FALSE(s.relay.state_applied);
        // Two characters: the select screen holds the session, whatever the
        // last account did; nothing shows a character of it.
        EXPECT_TRUE(character_select_shown(s));
        EXPECT_FALSE(s.relay_session.has_value());
        EXPECT_FALSE(s.relay.op.session_alias || s.relay.op.session_operator_id);
        EXPECT_EQ(s.sheet->alias, local_operator_identity(s));
        for (const CharacterRecord& c : kCharacters) EXPECT_NE(s.local_display_name, c.alias);
        EXPECT_FALSE(s.chat_deck->reply_alias);
        EXPECT_EQ(s.sheet->requests, ItemRequests{}) << "the old session's requests are not answered";
        expect_no_tells_in_flight();
        break;
      }
      case Step::Choose: {
        chosen_ = kCharacters[std::uniform_int_distribution<std::size_t>(0, 1)(rng)];
        connections_at_choice_ = relay_.ws_connection_count();
        choose(*chosen_);
        expect_world_closed();
        EXPECT_TRUE(s.relay_session.has_value());
        EXPECT_FALSE(s.relay.op.welcomed);
        EXPECT_FALSE(s.relay.state_applied);
        EXPECT_EQ(s.relay.op.last_welcome_char_id, chosen_->char_id);
        break;
      }
      case Step::Welcome: {
        const std::optional<std::size_t> conn = connection_for(chosen_->char_id, connections_at_choice_);
        ASSERT_TRUE(conn);
        welcome(*conn, operator_id_, *chosen_);
        // The chosen character's whole state, whatever the window held.
        EXPECT_EQ(s.sheet->class_id, parse_class_name(chosen_->class_word));
        EXPECT_EQ(s.sheet->level, chosen_->level);
        EXPECT_EQ(s.sheet->coins, chosen_->coins);
        EXPECT_EQ(s.sheet->alias, chosen_->alias);
        EXPECT_TRUE(s.relay.state_applied);
        break;
      }
      case Step::Camp: {
        const bool signed_in = s.account.signed_in;
        camped = camped || signed_in;
        camp_out();
        expect_world_closed();
        EXPECT_FALSE(s.relay_session.has_value());
        EXPECT_FALSE(s.relay.state_applied);
        EXPECT_EQ(s.relay.op.refused, signed_in);
        if (signed_in) {
          ASSERT_TRUE(frames_until([&] { return !s.characters.busy; }));
          EXPECT_TRUE(character_select_shown(s));
        }
        break;
      }
      case Step::Reject: {
        rejected_after_camp = rejected_after_camp || camped;
        check_then_end = check_then_end || check_running;
        check_running = false;
        ASSERT_TRUE(s.net_event_tx.send(NetEvent{current_relay_generation(s.relay_session), net_event::AuthRejected{}}));
        // The rejection is applied before the frame's task results are: a
        // check's results arrive after it.
        drain_relay_events(s);
        expect_account_gone();
        EXPECT_TRUE(log_shows(kSessionExpiredLine));
        break;
      }
      case Step::SignOut: {
        check_then_end = check_then_end || check_running;
        check_running = false;
        (void)sign_out(s);
        expect_account_gone();
        break;
      }
      case Step::Check: {
        // The check is asked for; its results are left for later frames.
        const std::size_t before = manifest_requests(build);
        ASSERT_TRUE(spawn_manifest_task(s, false));
        while (manifest_requests(build) == before)
          ASSERT_TRUE(relay_.wait_for_requests(relay_.request_count() + 1, testing::kEventWait));
        check_running = true;
        break;
      }
      case Step::Offline: {
        enter_offline_sandbox(s);
        expect_world_closed();
        EXPECT_FALSE(s.relay_session.has_value());
        EXPECT_FALSE(s.relay.op.welcomed);
        EXPECT_FALSE(s.relay.state_applied);
        EXPECT_EQ(s.sheet->alias, "local_op");
        break;
      }
    }
    if (step != Step::Check && step != Step::Reject && step != Step::SignOut) check_running = false;
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(rejected_after_camp && signed_in_after_that) << "no sign-in after a 401 that followed a camp";
  EXPECT_TRUE(check_then_end) << "no account ended while a check was on its way";
}

}  // namespace
}  // namespace talvo::test
