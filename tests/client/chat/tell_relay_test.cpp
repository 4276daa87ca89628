// Two clients in one process exchange tells through the test relay: each has
// its own relay session (command queue, WebSocket, NetEvents) and its own
// tell state; the relay's router pairs key requests with the registered keys
// and hands sealed tells to their targets, as the real relay would.
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/unicode.hpp"
#include "client/runtime/runtime.hpp"
#include "client/session/net_event_channel.hpp"
#include "client/session/relay_session.hpp"
#include "support/temp_dir.hpp"
#include "support/test_relay.hpp"
#include "tell_test_clients.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::TellTestClient;
using testing::TestRelay;

// The relay's part of the tell protocol. Connection n is client n.
class TellRelayRouter {
 public:
  struct Identity {
    std::string alias, operator_id;
  };
  explicit TellRelayRouter(std::vector<Identity> ids) : ids_(std::move(ids)) {}

  std::vector<testing::WsOutbound> route(std::size_t from, const std::string& text) {
    std::lock_guard lock(mutex_);
    const json msg = json::parse(text);
    const std::string type = msg.at("type").get<std::string>();
    std::vector<testing::WsOutbound> out;
    if (type == "register_dm_key") {
      keys_[from] = msg;
      // Whoever asked for this operator's key before gets the new one.
      for (std::size_t asker : askers_[from]) out.push_back({asker, bundle(from)});
    } else if (type == "request_dm_key") {
      const auto target = find(msg.at("target_alias").get<std::string>());
      if (target && keys_.contains(*target)) {
        askers_[*target].insert(from);
        out.push_back({from, bundle(*target)});
      } else {
        out.push_back({from, json{{"type", "dm_key_unavailable"},
                                  {"target_alias", msg.at("target_alias")},
                                  {"reason", "TALVO // OPERATOR NOT ONLINE"}}
                                 .dump()});
      }
    } else if (type == "encrypted_tell") {
      const auto target = find(msg.at("target_alias").get<std::string>());
      if (!target) return out;
      const json& key = keys_.at(from);
      json tell{{"type", "encrypted_tell"},
                {"from_alias", ids_[from].alias},
                {"from_operator_id", ids_[from].operator_id},
                {"from_signer_pubkey_hex", key.at("signer_pubkey_hex")},
                {"from_root_pubkey_hex", ""},
                {"from_ephem_x25519_pubkey_hex", msg.at("sender_ephem_x25519_pubkey_hex")},
                {"from_ephem_sig_hex", key.at("ephem_sig_hex")},
                {"to_alias", msg.at("target_alias")},
                {"recipient_ephem_x25519_pubkey_hex", msg.at("recipient_ephem_x25519_pubkey_hex")},
                {"nonce_hex", msg.at("nonce_hex")},
                {"ciphertext_hex", msg.at("ciphertext_hex")},
                {"ts_unix_ms", 1700000000000}};
      delivered_.push_back(tell);
      out.push_back({*target, tell.dump()});
    }
    return out;
  }

  std::vector<json> delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
  }

 private:
  std::optional<std::size_t> find(const std::string& alias) const {
    for (std::size_t i = 0; i < ids_.size(); ++i)
      if (ascii_ieq(ids_[i].alias, trim_white_space(alias))) return i;
    return std::nullopt;
  }
  std::string bundle(std::size_t of) const {
    const json& key = keys_.at(of);
    return json{{"type", "dm_key_bundle"},
                {"alias", ids_[of].alias},
                {"operator_id", ids_[of].operator_id},
                {"signer_pubkey_hex", key.at("signer_pubkey_hex")},
                {"root_pubkey_hex", ""},
                {"ephem_x25519_pubkey_hex", key.at("ephem_x25519_pubkey_hex")},
                {"ephem_sig_hex", key.at("ephem_sig_hex")}}
        .dump();
  }

  mutable std::mutex mutex_;
  std::vector<Identity> ids_;
  std::map<std::size_t, json> keys_;
  std::map<std::size_t, std::set<std::size_t>> askers_;
  std::vector<json> delivered_;
};

// One client: its tell state and its relay session.
struct Peer {
  Peer(std::string alias, std::string op, std::filesystem::path pins) : tell(std::move(alias), std::move(op), std::move(pins)) {}
  TellTestClient tell;
  std::pair<NetEventSender, NetEventReceiver> channel = make_net_event_channel();
  std::optional<RelaySessionHandle> handle;
  bool connected = false;

  void start(Runtime& runtime, const std::string& base_url) {
    RelaySessionConfig config;
    config.base_url = base_url;
    config.token = "tok-" + tell.alias();
    config.timings.keepalive_secs = 1000;
    handle = spawn_relay_session(runtime, config, channel.first, {});
    tell.use_push([this](ClientWsMsg m) { return handle && handle->queue.push(std::move(m)); });
  }
  // One frame of the client: apply the session's events, then flush.
  void pump() {
    drain_net_events(channel.second, current_relay_generation(handle), [this](NetEvent ev) {
      if (std::holds_alternative<net_event::Connected>(ev.body)) {
        connected = true;
        tell.welcome();  // what the welcome handler does for tells
      } else if (const auto* msg = std::get_if<ServerWsMsg>(&ev.body)) {
        tell.receive(*msg);
      }
    });
    tell.flush();
  }
  ~Peer() { release_relay_session(handle); }
};

class TellsThroughTheRelay : public ::testing::Test {
 protected:
  testing::TempDir dir;
  TellRelayRouter router{{{"Alice", "op-alice"}, {"Bob", "op-bob"}}};  // outlives the relay's thread
  TestRelay relay;
  Runtime runtime{Runtime::Options{2, 2}};
  Peer alice{"Alice", "op-alice", dir / "alice/tell_pins.json"};
  Peer bob{"Bob", "op-bob", dir / "bob/tell_pins.json"};

  void SetUp() override {
    relay.ws_route([this](std::size_t from, const std::string& text) { return router.route(from, text); });
    alice.start(runtime, relay.base_url());
    ASSERT_TRUE(wait_until([&] { return alice.connected; }));
    bob.start(runtime, relay.base_url());
    ASSERT_TRUE(wait_until([&] { return bob.connected && alice.tell.session().key && bob.tell.session().key; }));
    // Both registrations have reached the relay.
    ASSERT_TRUE(relay.wait_for_ws_frames(0, 1, 5s));
    ASSERT_TRUE(relay.wait_for_ws_frames(1, 1, 5s));
  }

  template <class Pred>
  bool wait_until(Pred pred, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      alice.pump();
      bob.pump();
      if (pred()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Pumps a little longer, for checks that nothing more arrives.
  void settle() {
    wait_until([] { return false; }, 300ms);
  }

  static std::vector<std::string> tells_in(TellTestClient& c) {
    std::vector<std::string> out;
    for (const ChatLine* l : c.lines_of(ChatLineTag::TellIn)) out.push_back(l->text);
    return out;
  }
  std::size_t tells_sent_by(std::size_t conn) {
    std::size_t n = 0;
    for (const testing::WsFrame& f : relay.ws_frames(conn))
      if (f.kind == testing::WsFrame::Kind::Text && f.data.find("\"type\":\"encrypted_tell\"") != std::string::npos) ++n;
    return n;
  }
  // Bob's client restarts its tell session (optionally on a new device key)
  // and registers again over the same connection.
  void bob_registers_again(bool new_device) {
    if (new_device) bob.tell.replace_device_key();
    reset_dm_session(bob.tell.session());
    bob.tell.welcome();
  }
};

TEST_F(TellsThroughTheRelay, FirstContactPins) {
  alice.tell.tell("Bob", "hello through the relay");
  ASSERT_TRUE(wait_until([&] { return !tells_in(bob.tell).empty(); }));
  EXPECT_EQ(tells_in(bob.tell), std::vector<std::string>{"hello through the relay"});
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellOut).size(), 1u);
  auto pins = TellPins::load(dir / "alice/tell_pins.json");
  ASSERT_NE(pins.pins.by_operator("op-bob"), nullptr);
  EXPECT_EQ(pins.pins.by_operator("op-bob")->signer_pubkey_hex, bob.tell.device().public_key_hex);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "alice/tell_pins.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Bob answers; Alice's key came with the tell, so no request is needed.
  bob.tell.tell("alice", "hello back");
  ASSERT_TRUE(wait_until([&] { return !tells_in(alice.tell).empty(); }));
  EXPECT_EQ(tells_in(alice.tell), std::vector<std::string>{"hello back"});
  EXPECT_TRUE(alice.tell.system_texts().empty());
  EXPECT_TRUE(bob.tell.system_texts().empty());
}

TEST_F(TellsThroughTheRelay, RotationUnderTheSameSignerIsSilent) {
  alice.tell.tell("Bob", "one");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 1; }));
  alice.tell.tell("Bob", "two");  // kept for sealing again
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 2; }));
  const std::string old_key = alice.tell.session().peer_keys.at("bob").ephem_x25519_pubkey_hex;
  bob_registers_again(false);
  ASSERT_TRUE(wait_until([&] { return alice.tell.session().peer_keys.at("bob").ephem_x25519_pubkey_hex != old_key; }));
  // "two" is sealed again to the new key; no line on Alice's side.
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 3; }));
  EXPECT_EQ(tells_in(bob.tell).back(), "two");
  EXPECT_TRUE(alice.tell.system_texts().empty());
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellOut).size(), 2u);
  alice.tell.tell("Bob", "three");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 4; }));
  EXPECT_TRUE(bob.tell.system_texts().empty());
}

TEST_F(TellsThroughTheRelay, SignerChangeWarnsAndResendsNothing) {
  alice.tell.tell("Bob", "before");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 1; }));
  alice.tell.tell("Bob", "recent");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 2; }));
  const std::size_t sent_before = tells_sent_by(0);
  const std::string old_signer = bob.tell.device().public_key_hex;
  bob_registers_again(true);
  ASSERT_TRUE(wait_until([&] { return alice.tell.has_system_line_containing("E2EE_KEY_FAULT"); }));
  settle();
  EXPECT_EQ(tells_sent_by(0), sent_before);
  EXPECT_EQ(tells_in(bob.tell).size(), 2u);
  const std::string warning = alice.tell.system_texts().at(0);
  EXPECT_NE(warning.find("Bob"), std::string::npos);
  EXPECT_NE(warning.find(key_fingerprint(old_signer)), std::string::npos);
  EXPECT_NE(warning.find(key_fingerprint(bob.tell.device().public_key_hex)), std::string::npos);
  // Typed after the warning: to the new key.
  alice.tell.tell("Bob", "after");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 3; }));
  EXPECT_EQ(tells_in(bob.tell).back(), "after");
}

TEST_F(TellsThroughTheRelay, ForgedBundleForAnotherAliasesOperatorIdIsRefused) {
  alice.tell.tell("Bob", "hi");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 1; }));
  const auto mallory = generate_ed25519_keypair();
  const DmSessionKey key = new_dm_session_key();
  const auto sig = *sign_dm_key_statement(mallory.signing_key_hex, "op-bob", key.public_key);
  relay.ws_send_text(0, json{{"type", "dm_key_bundle"},
                             {"alias", "Mallory"},
                             {"operator_id", "op-bob"},
                             {"signer_pubkey_hex", sig.signer_pubkey_hex},
                             {"ephem_x25519_pubkey_hex", key.public_key_hex},
                             {"ephem_sig_hex", sig.ephem_sig_hex}}
                            .dump());
  ASSERT_TRUE(wait_until([&] { return alice.tell.has_system_line_containing("Dropped unverified DM key for Mallory"); }));
  EXPECT_FALSE(alice.tell.session().peer_keys.contains("mallory"));
  EXPECT_EQ(TellPins::load(dir / "alice/tell_pins.json").pins.by_operator("op-bob")->signer_pubkey_hex,
            bob.tell.device().public_key_hex);
}

TEST_F(TellsThroughTheRelay, ReplayedTellWithSwappedAliasIsNotShownAsOurs) {
  alice.tell.tell("Bob", "for bob");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 1; }));
  bob.tell.tell("Alice", "for alice");
  ASSERT_TRUE(wait_until([&] { return tells_in(alice.tell).size() == 1; }));
  // Bob's tell replayed to Alice with the aliases swapped: it claims to be
  // Alice's own tell to Bob.
  json replay = router.delivered().back();
  replay["from_alias"] = "Alice";
  replay["to_alias"] = "Bob";
  relay.ws_send_text(0, replay.dump());
  ASSERT_TRUE(wait_until([&] { return alice.tell.has_system_line_containing("E2EE_DECRYPT_FAULT"); }));
  // Bob, who holds the Alice-Bob key, seals one that does open: still not ours.
  DmSession& b = bob.tell.session();
  const auto sealed = *encrypt_tell(*b.key, alice.tell.session().key->public_key, "Alice", "Carol", "forged");
  json forged = router.delivered().back();
  forged["from_alias"] = "Alice";
  forged["to_alias"] = "Carol";
  forged["nonce_hex"] = sealed.nonce_hex;
  forged["ciphertext_hex"] = sealed.ciphertext_hex;
  relay.ws_send_text(0, forged.dump());
  ASSERT_TRUE(wait_until([&] { return tells_in(alice.tell).size() == 2; }));
  settle();
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellOut).size(), 1u);  // only "for bob"
  EXPECT_EQ(tells_in(alice.tell).back(), std::string(kUnverifiedTellMark) + "forged");
  EXPECT_TRUE(alice.tell.has_system_line_containing("E2EE_KEY_FAULT"));
}

}  // namespace
}  // namespace talvo
