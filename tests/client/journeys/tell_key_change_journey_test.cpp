// Tells while Bob's key changes under the client: a stored bundle given as
// the answer to a request, a restart the client hears of only through his
// first tell, many tells released at once by a stale answer, and a device
// change of an account whose other character spoke last. Each journey ends
// with Bob having opened every tell the user's log shows as sent.
#include "tell_journey_fixture.hpp"

namespace talvo::test {
namespace {

class TellKeyChangeJourney : public TellKeyJourney {
 protected:
  std::vector<std::string> sent_lines() const { return lines_of(ChatLineTag::TellOut); }
  TellMark last_sent_mark() const {
    for (auto it = state_->chat_deck->lines.rbegin(); it != state_->chat_deck->lines.rend(); ++it)
      if (it->kind.tag == ChatLineTag::TellOut) return it->kind.mark;
    return TellMark::None;
  }
};

// Bob restarted before the client knew him; his first tell brings his
// current key. After his link drops, the relay answers the user's request
// with a bundle it stored from Bob's earlier session, then is honest again.
TEST_F(TellKeyChangeJourney, AReplayedOldBundleAnsweredThenAnHonestRelay) {
  enter();
  const std::string stored = bob.bundle();
  bob.key = new_dm_session_key();
  relay_.ws_send_text(conn, bob.tell("Wexel", own_key, "hello"));
  applied("first tell in");
  ASSERT_EQ(state_->dm_session.peer_keys.at("bob").ephem_x25519_pubkey_hex, bob.key.public_key_hex);
  operator_left();
  applied("bob left");
  type_tell("two");
  ASSERT_TRUE(frames_until([&] { return asked() == 1; }));
  // The stored bundle is the answer: nothing tells it from an honest one.
  answer_key_requests_with(stored);
  applied("stored answer in");
  EXPECT_EQ(sent_lines(), std::vector<std::string>{"two"});
  bob_reads_new_tells();
  EXPECT_TRUE(bob_read_.empty());  // sealed to a key Bob no longer holds
  // Bob's link comes back and the relay pushes his key, unasked: the client
  // asks, and the one answer seals "two" again.
  relay_.ws_send_text(conn, bob.bundle());
  serve_until_settled();
  tell_bob("three");
  expect_bob_read_every_sent_tell();
  EXPECT_EQ(bob_read_, (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(sent_lines(), (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(faults(), std::vector<std::string>{});
  // The relay got: the registration, the request, "two" to the stored key,
  // the request the pushed key raised, "two" again to the current key, one
  // more request (the answer named a key that looked replaced), "three".
  EXPECT_EQ(tell_frame_types(), (std::vector<std::string>{"register_dm_key", "request_dm_key", "encrypted_tell",
                                                          "request_dm_key", "encrypted_tell", "request_dm_key",
                                                          "encrypted_tell"}));
}

// Bob restarts without a word; the user's tell goes to the key the client
// cached; the relay says Bob left; Bob writes first from his new key.
TEST_F(TellKeyChangeJourney, ARestartedPeerWhoTellsFirstGetsTheTellSentToHisOldKey) {
  enter();
  tell_bob("one");
  bob_reads_new_tells();
  bob.key = new_dm_session_key();
  type_tell("two");
  applied("sent to the old key");
  EXPECT_EQ(sent_lines(), (std::vector<std::string>{"one", "two"}));
  bob_reads_new_tells();
  EXPECT_EQ(bob_read_, std::vector<std::string>{"one"});
  operator_left();
  applied("bob left");
  relay_.ws_send_text(conn, bob.tell("Wexel", own_key, "back from a restart"));
  applied("bob told first");
  EXPECT_EQ(lines_of(ChatLineTag::TellIn), std::vector<std::string>{"back from a restart"});
  // The client asks rather than taking the key from the tell; the answer
  // seals what went to the old key again.
  ASSERT_TRUE(frames_until([&] { return asked() == 2; }));
  serve_until_settled();
  expect_bob_read_every_sent_tell();
  EXPECT_EQ(bob_read_, (std::vector<std::string>{"one", "one", "two"}));
  EXPECT_EQ(faults(), std::vector<std::string>{});
  EXPECT_EQ(tell_frame_types(), (std::vector<std::string>{"register_dm_key", "request_dm_key", "encrypted_tell",
                                                          "encrypted_tell", "request_dm_key", "encrypted_tell",
                                                          "encrypted_tell"}));
}

// Eight tells wait for Bob's key after his restart; a stored answer releases
// them all to his old key, and the honest answer after it seals every one
// of them again.
TEST_F(TellKeyChangeJourney, EightTellsWaitingOnAStaleAnswerAllReachThePeer) {
  enter();
  tell_bob("one");
  bob_reads_new_tells();
  const std::string stored = bob.bundle();
  bob.key = new_dm_session_key();
  operator_left();
  applied("bob left");
  std::vector<std::string> typed;
  for (int i = 0; i < 8; ++i) {
    typed.push_back(fmt::format("waiting {}", i));
    type_tell(typed.back());
  }
  applied("eight typed");
  EXPECT_EQ(sent_lines(), std::vector<std::string>{"one"});
  ASSERT_TRUE(frames_until([&] { return asked() == 2; }));  // one request for all eight
  answer_key_requests_with(stored);
  ASSERT_TRUE(frames_until([&] { return sent_lines().size() == 9; }));
  bob_reads_new_tells();
  EXPECT_EQ(bob_read_, std::vector<std::string>{"one"});
  relay_.ws_send_text(conn, bob.bundle());
  serve_until_settled();
  expect_bob_read_every_sent_tell();
  std::vector<std::string> read{"one", "one"};
  read.insert(read.end(), typed.begin(), typed.end());
  EXPECT_EQ(bob_read_, read);
  EXPECT_EQ(faults(), std::vector<std::string>{});
  EXPECT_EQ(frames_of(conn, "encrypted_tell").size(), 1u + 8u + 9u);
}

// Bob's account has two characters, Bob and Rob; Rob spoke last. The
// account moves to a new device and Bob is asked for: the one warned key
// change, whichever character brings it.
TEST_F(TellKeyChangeJourney, ADeviceChangeAfterAnotherCharacterOfTheAccountSpoke) {
  enter();
  tell_bob("hi bob");
  bob_reads_new_tells();
  relay_.ws_send_text(conn, bob.tell("Wexel", own_key, "rob here, same account", "Rob"));
  applied("rob spoke");
  ASSERT_EQ(state_->tell_pins.by_operator("op-bob")->alias, "rob");
  // The old device's session ends; Bob signs in on a new device.
  operator_left();
  applied("bob left");
  bob.device = generate_ed25519_keypair();
  bob.key = new_dm_session_key();
  type_tell("are you there");
  ASSERT_TRUE(frames_until([&] { return asked() == 2; }));
  answer_key_requests();
  ASSERT_TRUE(frames_until([&] { return faults().size() == 2; }));
  const std::vector<std::string> shown = faults();
  EXPECT_TRUE(shown[0].starts_with("E2EE_KEY_FAULT // The tell key of Bob changed: pinned signer ")) << shown[0];
  EXPECT_EQ(shown[1], "E2EE_TELL_ERR // 1 waiting /tell to Bob not sent because the key changed; send again to "
                      "use the new key.");
  const TellPin* pin = state_->tell_pins.by_operator("op-bob");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->signer_pubkey_hex, bob.device.public_key_hex);
  EXPECT_EQ(pin->alias, "bob");
  EXPECT_TRUE(pin->key_changed);
  // Sent again after the warning: to the new device, marked, and that
  // settles the change.
  tell_bob("are you there");
  expect_bob_read_every_sent_tell();
  EXPECT_EQ(bob_read_, (std::vector<std::string>{"hi bob", "are you there"}));
  EXPECT_EQ(sent_lines(), (std::vector<std::string>{"hi bob", "are you there"}));
  EXPECT_EQ(last_sent_mark(), TellMark::KeyChanged);
  EXPECT_FALSE(state_->tell_pins.by_operator("op-bob")->key_changed);
  // Twenty seconds on, no line says the relay gave no key.
  clock_.advance(kDmKeyRequestTimeout + 1.0);
  sentinel("later");
  EXPECT_EQ(faults().size(), 2u);
  EXPECT_EQ(tell_frame_types(), (std::vector<std::string>{"register_dm_key", "request_dm_key", "encrypted_tell",
                                                          "request_dm_key", "encrypted_tell"}));
}

// A tell waits for Bob's key when the user picks another character of the
// account: it never leaves later under that character's name.
TEST_F(TellKeyChangeJourney, ATellWaitingAtACharacterChoiceNeverLeavesUnderTheNextName) {
  enter();
  type_tell("from wexel");
  ASSERT_TRUE(frames_until([&] { return asked() == 1; }));
  const CharacterRecord brann{"c2", 1, "Brann", "guardian", 7, 12};
  choose(brann);
  const std::optional<std::size_t> next = connection_for(brann.char_id, conn + 1);
  ASSERT_TRUE(next);
  conn = *next;
  answered = 0;
  welcome(conn, "op-A", brann);
  ASSERT_TRUE(frames_until([&] { return !frames_of(conn, "register_dm_key").empty(); }));
  // Bob's key reaches the new session; the relay answers what it is asked.
  relay_.ws_send_text(conn, bob.bundle());
  sentinel("bob's key in");
  EXPECT_EQ(frames_of(conn, "request_dm_key"), std::vector<std::string>{});
  EXPECT_EQ(frames_of(conn, "encrypted_tell"), std::vector<std::string>{});
  EXPECT_EQ(sent_lines(), std::vector<std::string>{});
  // What Brann types goes, from Brann.
  tell_bob("from brann");
  const std::vector<std::string> tells = frames_of(conn, "encrypted_tell");
  ASSERT_EQ(tells.size(), 1u);
  EXPECT_EQ(bob.open(tells[0], "Brann"), "from brann");
}

}  // namespace
}  // namespace talvo::test
