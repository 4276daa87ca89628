// Tells against a relay that stores frames and sends them again: an old
// bundle after a restart, a peer's ordinary reconnect, and a flood from an
// ignored sender before a stored tell. The test plays the peer Bob with his
// own keys; every tell the client sends must open on Bob's side, and every
// line the user sees must be true.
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
