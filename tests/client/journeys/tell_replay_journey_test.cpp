// Tells against a relay that stores frames and sends them again: an old
// bundle after a restart, a peer's ordinary reconnect, and a flood from an
// ignored sender before a stored tell. The test plays the peer Bob with his
// own keys; every tell the client sends must open on Bob's side, and every
// line the user sees must be true.
#include <algorithm>
#include <array>
#include <random>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/hex.hpp"
#include "client/chat/tell_crypto.hpp"
#include "client/chat/tell_protocol.hpp"
#include "journey_fixture.hpp"
#include "proto/tell_keys.hpp"

namespace talvo::test {
namespace {

using nlohmann::json;

const CharacterRecord kTellerChar{"c1", 0, "Wexel", "conduit", 9, 555};

// A peer played by the test: a device key and a session key it can replace.
struct TestPeer {
  std::string alias, operator_id;
  Ed25519KeyPairHex device = generate_ed25519_keypair();
  DmSessionKey key = new_dm_session_key();

  std::string signature() const { return sign_dm_key_statement(device.signing_key_hex, operator_id, key.public_key)->ephem_sig_hex; }
  std::string bundle() const {
    return json{{"type", "dm_key_bundle"},        {"alias", alias},
                {"operator_id", operator_id},     {"signer_pubkey_hex", device.public_key_hex},
                {"root_pubkey_hex", ""},          {"ephem_x25519_pubkey_hex", key.public_key_hex},
                {"ephem_sig_hex", signature()}}
        .dump();
  }
  // A tell to `to`, sealed to the client's session key.
  std::string tell(std::string_view to, const std::string& recipient_hex, std::string_view text) const {
    const X25519Key recipient = *hex_decode_array<32>(recipient_hex);
    const SealedTell sealed = *encrypt_tell(key, recipient, alias, to, text);
    return json{{"type", "encrypted_tell"},
                {"from_alias", alias},
                {"from_operator_id", operator_id},
                {"from_signer_pubkey_hex", device.public_key_hex},
                {"from_root_pubkey_hex", ""},
                {"from_ephem_x25519_pubkey_hex", key.public_key_hex},
                {"from_ephem_sig_hex", signature()},
                {"to_alias", to},
                {"recipient_ephem_x25519_pubkey_hex", recipient_hex},
                {"nonce_hex", sealed.nonce_hex},
                {"ciphertext_hex", sealed.ciphertext_hex},
                {"ts_unix_ms", 1700000000000}}
        .dump();
  }
  // The text of a tell the client sent, if it opens with this peer's key.
  std::optional<std::string> open(const std::string& frame, std::string_view from) const {
    const json f = json::parse(frame);
    if (f.at("recipient_ephem_x25519_pubkey_hex").get<std::string>() != key.public_key_hex) return std::nullopt;
    const X25519Key sender = *hex_decode_array<32>(f.at("sender_ephem_x25519_pubkey_hex").get<std::string>());
    auto text = decrypt_tell(key, sender, from, f.at("target_alias").get<std::string>(),
                             f.at("nonce_hex").get<std::string>(), f.at("ciphertext_hex").get<std::string>());
    if (!text) return std::nullopt;
    return std::string(text->view());
  }
};

class TellReplayJourney : public JourneyTest {
 protected:
  TestPeer bob{"Bob", "op-bob"};
  std::size_t conn = 0;
  std::string own_key;  // the client's registered session key
  std::size_t answered = 0;

  // Sign-in with one character (or, after a restart, the stored session),
  // the welcome, and the client's registration.
  void enter(bool restored = false) {
    relay_.reply("GET", "/v1/characters", testing::RelayReply::json(200, list_json({slot_of(kTellerChar)})));
    answered = 0;
    const std::size_t before = relay_.ws_connection_count();
    if (restored) {
      relay_.reply("GET", "/v1/auth/me", testing::RelayReply::json(200, login_json("op-A", "acct-quorra", "tok-A")));
      store_session(dir_.path(), "op-A", "tok-A");
      start_client();
      ASSERT_TRUE(frames_until([&] { return state_->account.signed_in; }));
    } else {
      start_client();
      sign_in("op-A", "acct-quorra", "tok-A");
    }
    // The client's own Connected names the connection: the newest one.
    ASSERT_TRUE(frames_until([&] { return state_->relay.link.connected; }));
    ASSERT_GT(relay_.ws_connection_count(), before);
    conn = relay_.ws_connection_count() - 1;
    welcome(conn, "op-A", kTellerChar);
    ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "register_dm_key").empty(); }));
    own_key = json::parse(frames_of(conn, "register_dm_key").back()).at("ephem_x25519_pubkey_hex").get<std::string>();
  }

  // The relay's part: every key request is answered with Bob's key of now.
  void answer_key_requests() {
    const std::vector<std::string> asked = frames_of(conn, "request_dm_key");
    for (; answered < asked.size(); ++answered) {
      EXPECT_EQ(ascii_lowered(json::parse(asked[answered]).at("target_alias").get<std::string>()), "bob");
      relay_.ws_send_text(conn, bob.bundle());
    }
  }
  bool frames_serving_until(const std::function<bool()>& done) {
    return frames_until([&] {
      answer_key_requests();
      return done();
    });
  }

  // Types a tell to Bob and waits until the relay has it.
  void tell_bob(std::string_view text) {
    const std::size_t sent = frames_of(conn, "encrypted_tell").size();
    run_command_line(*state_, fmt::format("/tell Bob {}", text));
    ASSERT_TRUE(frames_serving_until([&] { return frames_of(conn, "encrypted_tell").size() > sent; }));
  }
  // Frames sent before this one have been applied once its line shows.
  void sentinel(std::string_view text) {
    relay_.ws_send_text(conn, json{{"type", "chat_broadcast"}, {"channel", "#ooc"}, {"from_alias", "Ora"},
                                   {"text", text}, {"ts_unix_ms", 1700000000000}}
                                  .dump());
    ASSERT_TRUE(frames_serving_until([&] { return log_mentions(text).has_value(); }));
  }

  std::vector<std::string> lines_of(ChatLineTag tag) const {
    std::vector<std::string> out;
    for (const ChatLine& l : state_->chat_deck->lines)
      if (l.kind.tag == tag) out.push_back(l.text);
    return out;
  }
  std::vector<std::string> faults() const {
    std::vector<std::string> out;
    for (const std::string& t : lines_of(ChatLineTag::System))
      if (t.starts_with("E2EE")) out.push_back(t);
    return out;
  }
  // What Bob can read of the client's tells on the connection, in order.
  std::vector<std::string> opened_by_bob() const {
    std::vector<std::string> out;
    for (const std::string& f : frames_of(conn, "encrypted_tell")) out.push_back(bob.open(f, "Wexel").value_or("<unreadable>"));
    return out;
  }
  std::vector<std::string> tell_frame_types() const {
    std::vector<std::string> out;
    for (const std::string& t : types(conn))
      if (t == "register_dm_key" || t == "request_dm_key" || t == "encrypted_tell") out.push_back(t);
    return out;
  }
};

// [SECTION] Which key is current: only an asked answer decides

class TellKeyJourney : public TellReplayJourney {
 protected:
  // Frames until a line sent after everything before it shows; key
  // requests stay unanswered.
  void applied(std::string_view text) {
    relay_.ws_send_text(conn, json{{"type", "chat_broadcast"}, {"channel", "#ooc"}, {"from_alias", "Ora"},
                                   {"text", text}, {"ts_unix_ms", 1700000000000}}
                                  .dump());
    ASSERT_TRUE(frames_until([&] { return log_mentions(text).has_value(); }));
  }
  void type_tell(std::string_view text) { run_command_line(*state_, fmt::format("/tell Bob {}", text)); }
  std::size_t asked() const { return frames_of(conn, "request_dm_key").size(); }

  // The relay answers every request until none is outstanding and the
  // client holds the key Bob holds.
  void serve_until_settled() {
    ASSERT_TRUE(frames_serving_until([&] {
      const DmSession& d = state_->dm_session;
      return !d.in_flight.key_requests.contains("bob") && d.peer_keys.contains("bob") &&
             d.peer_keys.at("bob").ephem_x25519_pubkey_hex == bob.key.public_key_hex;
    }));
  }
  // Every encrypted tell the relay got, opened with the key Bob held when
  // it arrived: call after each step that may send one.
  void bob_reads_new_tells() {
    const std::vector<std::string> all = frames_of(conn, "encrypted_tell");
    for (; read_ < all.size(); ++read_) {
      if (auto text = bob.open(all[read_], "Wexel")) bob_read_.push_back(*text);
    }
  }
  bool bob_read_all_sent() {
    bob_reads_new_tells();
    return std::ranges::all_of(lines_of(ChatLineTag::TellOut),
                               [&](const std::string& t) { return std::ranges::find(bob_read_, t) != bob_read_.end(); });
  }
  // Each tell the user's log shows as sent, Bob has read (waiting for the
  // frames still on their way to the relay).
  void expect_bob_read_every_sent_tell() {
    (void)frames_until([&] { return bob_read_all_sent(); });
    for (const std::string& sent : lines_of(ChatLineTag::TellOut))
      EXPECT_NE(std::ranges::find(bob_read_, sent), bob_read_.end()) << "shown as sent, never readable: " << sent;
  }

  std::size_t read_ = 0;
  std::vector<std::string> bob_read_;
};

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
  relay_.ws_send_text(conn, json{{"type", "operator_left"}, {"operator_id", "op-bob"}, {"alias", "Bob"}}.dump());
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
// order: the user types, the held tell comes, Bob's new bundle is pushed
// unasked, his old one is sent again, Bob tells from his new key, and the
// relay answers what was asked. One client runs every order in turn.
TEST_F(TellKeyJourney, EveryOrderOfBundlesAnswersAndTellsReachesThePeer) {
  enter();
  tell_bob("start");
  enum Step : int { Type, Held, Pushed, Stale, BobTells, Answer, kSteps };
  std::array<int, kSteps> order{Type, Held, Pushed, Stale, BobTells, Answer};
  std::mt19937 rng(86);
  std::size_t n = 0;
  for (int run = 0; run < 16; ++run) {
    std::shuffle(order.begin(), order.end(), rng);
    std::string trace;
    for (int step : order) trace += "THPSBA"[step];
    SCOPED_TRACE(trace);
    bob_reads_new_tells();
    const std::string held = bob.tell("Wexel", own_key, fmt::format("held {}", run));
    const std::string stale = bob.bundle();
    bob.key = new_dm_session_key();
    for (int step : order) {
      switch (step) {
        case Type: type_tell(fmt::format("t{}", n++)); break;
        case Held: relay_.ws_send_text(conn, held); break;
        case Pushed: relay_.ws_send_text(conn, bob.bundle()); break;
        case Stale: relay_.ws_send_text(conn, stale); break;
        case BobTells: relay_.ws_send_text(conn, bob.tell("Wexel", own_key, fmt::format("new {}", run))); break;
        case Answer: answer_key_requests(); break;
      }
      applied(fmt::format("run {} step {}", run, step));
      bob_reads_new_tells();
    }
    // The relay answers whatever is still asked; one more tell by hand.
    serve_until_settled();
    tell_bob(fmt::format("t{}", n++));
    expect_bob_read_every_sent_tell();
  }
  EXPECT_EQ(lines_of(ChatLineTag::TellOut).size(), n + 1);
  for (const std::string& f : faults()) EXPECT_FALSE(f.starts_with("E2EE_DECRYPT_FAULT")) << f;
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
  relay_.ws_send_text(conn, json{{"type", "operator_left"}, {"operator_id", "op-bob"}, {"alias", "Bob"}}.dump());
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
