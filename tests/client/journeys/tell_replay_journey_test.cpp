// Tells against a relay that stores frames and sends them again: an old
// bundle after a restart, a peer's ordinary reconnect, and a flood from an
// ignored sender before a stored tell. The test plays the peer Bob with his
// own keys; every tell the client sends must open on Bob's side, and every
// line the user sees must be true.
#include <array>
#include <random>
#include <set>

#include "tell_journey_fixture.hpp"

namespace talvo::test {
namespace {

// Bob's tell waits at the relay while he restarts; the user asks for his
// key and gets the new one, then the old tell arrives.
TEST_F(TellKeyJourney, ATellHeldOverThePeersRestartTakesNothingOver) {
  enter();
  const std::string held = bob.tell("Wexel", own_key, "sent before my restart");
  bob.key = new_dm_session_key();
  tell_bob("one");
  bob_reads_new_tells();
  relay_.ws_send_text(conn, held);
  applied("held tell in");
  EXPECT_EQ(lines_of(ChatLineTag::TellIn), std::vector<std::string>{"sent before my restart"});
  // The tell's old key is not cached; the client asks, and the answer keeps
  // the key it had.
  EXPECT_EQ(state_->dm_session.peer_keys.at("bob").ephem_x25519_pubkey_hex, bob.key.public_key_hex);
  EXPECT_TRUE(frames_until([&] { return asked() == 2; }));
  tell_bob("two");
  // Bob's own bundle, pushed unasked, is not refused as replaced.
  relay_.ws_send_text(conn, bob.bundle());
  sentinel("bundle pushed");
  tell_bob("three");
  sentinel("all heard");
  expect_bob_read_every_sent_tell();
  EXPECT_EQ(bob_read_, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(lines_of(ChatLineTag::TellOut), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// Bob moves to another device and writes first, with no departure
// announced between: the reply waits for the key the relay holds now.
TEST_F(TellKeyJourney, APeerOnANewDeviceWhoTellsFirstIsAskedForHisKey) {
  enter();
  tell_bob("before");
  bob_reads_new_tells();
  bob.device = generate_ed25519_keypair();
  bob.key = new_dm_session_key();
  const std::size_t asked_before = asked();
  relay_.ws_send_text(conn, bob.tell("Wexel", own_key, "it is me, new laptop"));
  applied("new device tell in");
  EXPECT_EQ(lines_of(ChatLineTag::TellIn), std::vector<std::string>{"it is me, new laptop"});
  EXPECT_TRUE(frames_until([&] { return asked() == asked_before + 1; }));
  // Typed before the answer: it waits and is not shown as sent.
  type_tell("who is this");
  applied("reply typed");
  EXPECT_EQ(lines_of(ChatLineTag::TellOut), std::vector<std::string>{"before"});
  // The answer warns and pins the new signer; the reply, typed after the
  // warning on the tell, goes to the new key.
  sentinel("answered");
  ASSERT_TRUE(frames_serving_until([&] { return lines_of(ChatLineTag::TellOut).size() == 2; }));
  tell_bob("and again");
  expect_bob_read_every_sent_tell();
  EXPECT_EQ(lines_of(ChatLineTag::TellOut), (std::vector<std::string>{"before", "who is this", "and again"}));
  EXPECT_EQ(state_->dm_session.peer_keys.at("bob").signer_pubkey_hex, bob.device.public_key_hex);
  const std::vector<std::string> shown = faults();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].starts_with("E2EE_KEY_FAULT // /tell from Bob is signed by")) << shown[0];
  EXPECT_TRUE(shown[1].starts_with("E2EE_KEY_FAULT // The tell key of Bob changed")) << shown[1];
}

// A tell waits for Bob's key; the relay answers with a stored bundle of
// his last session, then the real answer comes.
TEST_F(TellKeyJourney, AReplayedStaleAnswerLosesNoWaitingTell) {
  enter();
  tell_bob("one");
  bob_reads_new_tells();
  const std::string stale = bob.bundle();
  bob.key = new_dm_session_key();
  // Bob's link dropped and came back: the client forgets his keys.
  operator_left();
  applied("bob left");
  type_tell("waiting");
  applied("typed");
  ASSERT_TRUE(frames_until([&] { return asked() == 2; }));
  relay_.ws_send_text(conn, stale);
  relay_.ws_send_text(conn, bob.bundle());
  answered = asked();  // both answers are the relay's
  applied("answers in");
  serve_until_settled();
  expect_bob_read_every_sent_tell();
  EXPECT_EQ(lines_of(ChatLineTag::TellOut), (std::vector<std::string>{"one", "waiting"}));
  EXPECT_EQ(state_->dm_session.peer_keys.at("bob").ephem_x25519_pubkey_hex, bob.key.public_key_hex);
  EXPECT_EQ(faults(), std::vector<std::string>{});
}

// Bob restarts without a word while his last tell is held; then, in every
// order: the user types (five times), the held tell comes, Bob's new bundle
// is pushed unasked (in half the runs only), his old one is sent again,
// unasked or as the answer to a request, Bob tells from his new key, Rob
// (another character of Bob's account) tells from it, the relay answers what
// was asked, and it says, late, that Bob left. One client runs every order
// in turn; after each run the relay is honest (it answers what is asked, and
// after a replayed answer pushes Bob's key as at his next reconnect: nothing
// else could show the client it was given an old one), and Bob has opened
// every tell shown as sent.
TEST_F(TellKeyJourney, EveryOrderOfBundlesAnswersAndTellsReachesThePeer) {
  enter();
  set_chat_history_limit(*state_->chat_deck, 2000);  // every line of every run stays
  tell_bob("start");
  enum Step : int { Type, Held, Pushed, Stale, BobTells, Answer, Left, Replay, RobTells };
  std::array<int, 13> order{Type, Type, Type, Type, Type, Held, Pushed, Stale, BobTells, Answer, Left, Replay, RobTells};
  constexpr unsigned kSeed = 86;
  constexpr int kRuns = 64;
  std::mt19937 rng(kSeed);
  std::size_t n = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::shuffle(order.begin(), order.end(), rng);
    // In half the runs the relay never pushes Bob's new key.
    const bool pushes = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    std::string trace;
    for (int step : order)
      if (step != Pushed || pushes) trace += "THPSBALRN"[step];
    SCOPED_TRACE(fmt::format("seed {} run {}: {}", kSeed, run, trace));
    // The last run's tells are past sealing again: each run starts settled.
    clock_.advance(kRecentTellWindow + 1.0);
    bob_reads_new_tells();
    const std::string held = bob.tell("Wexel", own_key, fmt::format("held {}", run));
    const std::string stale = bob.bundle();
    bob.key = new_dm_session_key();
    bool replayed = false;
    for (int step : order) {
      switch (step) {
        case Type: type_tell(fmt::format("t{}", n++)); break;
        case Held: relay_.ws_send_text(conn, held); break;
        case Pushed:
          if (!pushes) continue;
          relay_.ws_send_text(conn, bob.bundle());
          break;
        case Stale: relay_.ws_send_text(conn, stale); break;
        case BobTells: relay_.ws_send_text(conn, bob.tell("Wexel", own_key, fmt::format("new {}", run))); break;
        case Answer: answer_key_requests(); break;
        case Left: operator_left(); break;
        case Replay: replayed = answer_key_requests_with(stale) > 0; break;
        case RobTells: relay_.ws_send_text(conn, bob.tell("Wexel", own_key, fmt::format("rob {}", run), "Rob")); break;
      }
      applied(fmt::format("run {} step {}", run, step));
      bob_reads_new_tells();
    }
    // An honest relay from here; then one more tell by hand.
    if (replayed) relay_.ws_send_text(conn, bob.bundle());
    serve_until_settled(false);
    tell_bob(fmt::format("t{}", n++));
    expect_bob_read_every_sent_tell();
    if (HasFailure()) break;
  }
  EXPECT_EQ(lines_of(ChatLineTag::TellOut).size(), n + 1);
  EXPECT_EQ(faults(), std::vector<std::string>{});
  // What the runs covered, for the record.
  RecordProperty("seed", static_cast<int>(kSeed));
  RecordProperty("runs", kRuns);
  RecordProperty("tells_shown_as_sent", static_cast<int>(lines_of(ChatLineTag::TellOut).size()));
  RecordProperty("tells_opened_by_peer", static_cast<int>(bob_read_.size()));  // sealed-again copies too
  RecordProperty("distinct_tells_opened",
                 static_cast<int>(std::set<std::string>(bob_read_.begin(), bob_read_.end()).size()));
  RecordProperty("key_requests", static_cast<int>(asked()));
}

TEST_F(TellReplayJourney, AStaleBundleAfterARestartTakesNothingOver) {
  enter();
  tell_bob("one");
  ASSERT_EQ(opened_by_bob(), std::vector<std::string>{"one"});
  const std::string stale = bob.bundle();

  // Bob starts again with a new session key; so does the client.
  bob.key = new_dm_session_key();
  state_.reset();
  enter(true);
  tell_bob("two");
  // The relay sends Bob's old bundle again, unasked.
  relay_.ws_send_text(conn, stale);
  sentinel("old key sent again");
  tell_bob("three");
  relay_.ws_send_text(conn, bob.tell("Wexel", own_key, "four"));
  ASSERT_TRUE(frames_serving_until([&] { return !lines_of(ChatLineTag::TellIn).empty(); }));
  tell_bob("five");
  sentinel("all heard");

  // Both sides opened every tell; nothing is shown as sent that Bob cannot read.
  EXPECT_EQ(opened_by_bob(), (std::vector<std::string>{"two", "three", "five"}));
  EXPECT_EQ(lines_of(ChatLineTag::TellOut), (std::vector<std::string>{"two", "three", "five"}));
  EXPECT_EQ(lines_of(ChatLineTag::TellIn), std::vector<std::string>{"four"});
  EXPECT_EQ(faults(), std::vector<std::string>{});
  // The old bundle only made the client ask; the answer changed nothing.
  EXPECT_EQ(tell_frame_types(), (std::vector<std::string>{"register_dm_key", "request_dm_key", "encrypted_tell",
                                                          "request_dm_key", "encrypted_tell", "encrypted_tell"}));
  EXPECT_EQ(state_->dm_session.peer_keys.at("bob").ephem_x25519_pubkey_hex, bob.key.public_key_hex);
}

TEST_F(TellReplayJourney, APeersReconnectRaisesNoFault) {
  enter();
  tell_bob("one");
  // Bob's link drops and comes back: the relay says he left, then sends the
  // key he registers again, unasked.
  operator_left();
  relay_.ws_send_text(conn, bob.bundle());
  sentinel("bob is back");
  EXPECT_EQ(faults(), std::vector<std::string>{});
  tell_bob("two");
  relay_.ws_send_text(conn, bob.tell("Wexel", own_key, "hi again"));
  sentinel("done");
  EXPECT_EQ(opened_by_bob(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(lines_of(ChatLineTag::TellOut), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(lines_of(ChatLineTag::TellIn), std::vector<std::string>{"hi again"});
  EXPECT_EQ(faults(), std::vector<std::string>{});
  EXPECT_EQ(tell_frame_types(), (std::vector<std::string>{"register_dm_key", "request_dm_key", "encrypted_tell",
                                                          "request_dm_key", "encrypted_tell"}));
}

TEST_F(TellReplayJourney, AFloodFromAnIgnoredSenderCannotBringBackAStoredTell) {
  enter();
  const std::string genuine = bob.tell("Wexel", own_key, "genuine");
  relay_.ws_send_text(conn, genuine);
  ASSERT_TRUE(frames_serving_until([&] { return !lines_of(ChatLineTag::TellIn).empty(); }));
  run_command_line(*state_, "/ignore Spam");
  ASSERT_TRUE(log_shows("Ignoring all incoming transmissions from spam."));

  // A throwaway alias floods the client with more tells than it remembers.
  const TestPeer spam{"Spam", "op-spam"};
  for (std::size_t i = 0; i < kOpenedTellsKept + 16; ++i)
    relay_.ws_send_text(conn, spam.tell("Wexel", own_key, fmt::format("spam {}", i)));
  sentinel("flood over");
  // The relay sends Bob's stored tell again.
  relay_.ws_send_text(conn, genuine);
  sentinel("replayed");

  EXPECT_EQ(lines_of(ChatLineTag::TellIn), std::vector<std::string>{"genuine"});
  EXPECT_EQ(faults(),
            std::vector<std::string>{"E2EE_REPLAY_FAULT // Dropped a repeated /tell from Bob: it was shown already."});
  EXPECT_EQ(log_mentions("spam "), std::nullopt);
  EXPECT_TRUE(frames_of(conn, "encrypted_tell").empty());
}

}  // namespace
}  // namespace talvo::test
