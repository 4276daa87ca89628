#pragma once
// Tells against a relay played by the test: the peer Bob with his own keys
// (a device key and a session key he can replace), the relay's answers to
// key requests, and what Bob can read of every tell the client sent.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/hex.hpp"
#include "client/chat/tell_crypto.hpp"
#include "client/chat/tell_protocol.hpp"
#include "journey_fixture.hpp"
#include "proto/tell_keys.hpp"

namespace talvo::test {

using nlohmann::json;

inline const CharacterRecord kTellerChar{"c1", 0, "Wexel", "conduit", 9, 555};

// A peer played by the test: a device key and a session key it can replace.
struct TestPeer {
  std::string alias, operator_id;
  Ed25519KeyPairHex device = generate_ed25519_keypair();
  DmSessionKey key = new_dm_session_key();

  std::string signature() const { return sign_dm_key_statement(device.signing_key_hex, operator_id, key.public_key)->ephem_sig_hex; }
  // The bundle of the key held now; `as` names another character of the
  // account (the same device and key).
  std::string bundle(std::string_view as = {}) const {
    return json{{"type", "dm_key_bundle"},        {"alias", as.empty() ? alias : std::string(as)},
                {"operator_id", operator_id},     {"signer_pubkey_hex", device.public_key_hex},
                {"root_pubkey_hex", ""},          {"ephem_x25519_pubkey_hex", key.public_key_hex},
                {"ephem_sig_hex", signature()}}
        .dump();
  }
  // A tell to `to`, sealed to the client's session key, from `as` when named.
  std::string tell(std::string_view to, const std::string& recipient_hex, std::string_view text,
                   std::string_view as = {}) const {
    const std::string from = as.empty() ? alias : std::string(as);
    const X25519Key recipient = *hex_decode_array<32>(recipient_hex);
    const SealedTell sealed = *encrypt_tell(key, recipient, from, to, text);
    return json{{"type", "encrypted_tell"},
                {"from_alias", from},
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

  // The relay's part: every key request is answered with Bob's key of now,
  // under the alias asked for (Bob, or Rob, his account's other character).
  void answer_key_requests() {
    const std::vector<std::string> asked = frames_of(conn, "request_dm_key");
    for (; answered < asked.size(); ++answered) {
      const std::string target = json::parse(asked[answered]).at("target_alias").get<std::string>();
      EXPECT_TRUE(ascii_ieq(target, "bob") || ascii_ieq(target, "rob")) << target;
      relay_.ws_send_text(conn, bob.bundle(ascii_ieq(target, "rob") ? "Rob" : "Bob"));
    }
  }
  // A stored bundle of Bob's sent as the answer to every request not yet
  // answered, under the alias asked for; how many it answered.
  std::size_t answer_key_requests_with(const std::string& stored) {
    const std::vector<std::string> asked = frames_of(conn, "request_dm_key");
    const std::size_t before = answered;
    for (; answered < asked.size(); ++answered) {
      const std::string target = json::parse(asked[answered]).at("target_alias").get<std::string>();
      json bundle = json::parse(stored);
      bundle["alias"] = ascii_ieq(target, "rob") ? "Rob" : "Bob";
      relay_.ws_send_text(conn, bundle.dump());
    }
    return answered - before;
  }
  void operator_left() {
    relay_.ws_send_text(conn, json{{"type", "operator_left"}, {"operator_id", bob.operator_id}, {"alias", "Bob"}}.dump());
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
  // client holds the key Bob holds (or none, when nothing asked for one).
  void serve_until_settled(bool key_needed = true) {
    ASSERT_TRUE(frames_serving_until([&] {
      const DmSession& d = state_->dm_session;
      if (!d.in_flight.key_requests.empty()) return false;
      auto cached = d.peer_keys.find("bob");
      if (cached == d.peer_keys.end()) return !key_needed;
      return cached->second.ephem_x25519_pubkey_hex == bob.key.public_key_hex;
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

}  // namespace talvo::test
