// Two clients in one process exchange tells through the test relay: each has
// its own relay session (command queue, WebSocket, NetEvents) and its own
// tell state; the relay's router pairs key requests with the registered keys
// and hands sealed tells to their targets, as the real relay would.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "proto/text_helpers.hpp"
#include "support/temp_dir.hpp"
#include "tell_relay_support.hpp"
#include "support/event_wait.hpp"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Peer;
using testing::TellRelayRouter;
using testing::TellTestClient;
using testing::TestRelay;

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
    ASSERT_TRUE(relay.wait_for_ws_frames(0, 1, testing::kEventWait));
    ASSERT_TRUE(relay.wait_for_ws_frames(1, 1, testing::kEventWait));
  }

  template <class Pred>
  bool wait_until(Pred pred, std::chrono::milliseconds timeout = testing::kEventWait) {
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
  alice.tell.tell("Bob", "two");  // kept for sealing again, as "one" (sent once the key came) is
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 2; }));
  const std::string old_key = alice.tell.session().peer_keys.at("bob").ephem_x25519_pubkey_hex;
  bob_registers_again(false);
  ASSERT_TRUE(wait_until([&] { return alice.tell.session().peer_keys.at("bob").ephem_x25519_pubkey_hex != old_key; }));
  // Both are sealed again to the new key; no line on Alice's side.
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 4; }));
  EXPECT_EQ(tells_in(bob.tell), (std::vector<std::string>{"one", "two", "one", "two"}));
  EXPECT_TRUE(alice.tell.system_texts().empty());
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellOut).size(), 2u);
  alice.tell.tell("Bob", "three");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 5; }));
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

// A new signer for Bob's operator id under another alias (his account's
// other character, or a relay's forgery) is the warned key change once
// asked for; pushed unasked, it takes nothing over.
TEST_F(TellsThroughTheRelay, ANewSignerUnderAnotherAliasOfAPinnedOperatorTakesNothingUnasked) {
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
  relay.ws_send_text(0, json{{"type", "chat_broadcast"}, {"channel", "#ooc"}, {"from_alias", "Ora"},
                             {"text", "after the bundle"}, {"ts_unix_ms", 1700000000000}}
                            .dump());
  ASSERT_TRUE(wait_until([&] { return !alice.tell.lines_of(ChatLineTag::Ooc).empty(); }));
  EXPECT_TRUE(alice.tell.system_texts().empty());
  EXPECT_FALSE(alice.tell.session().peer_keys.contains("mallory"));
  EXPECT_EQ(TellPins::load(dir / "alice/tell_pins.json").pins.by_operator("op-bob")->signer_pubkey_hex,
            bob.tell.device().public_key_hex);
  // The next tell to Bob still goes to Bob.
  alice.tell.tell("Bob", "still you?");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 2; }));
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
  EXPECT_EQ(tells_in(alice.tell).back(), "forged");
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellIn).back()->kind.mark, TellMark::UnverifiedSigner);
  EXPECT_TRUE(alice.tell.has_system_line_containing("E2EE_KEY_FAULT"));
}

// [SECTION] A relay that stores frames and sends them again

TEST_F(TellsThroughTheRelay, ATellSentAgainIsShownOnceWhateverItsStamp) {
  // Bob's clock runs ten minutes after the relay's stamp: his line shows the
  // time the tell arrived. Within a minute, the relay's stamp stays.
  struct Case {
    i64 bob_clock_ms;
    i64 shown_ms;
  };
  const Case cases[] = {
      {testing::kTestRelayStampMs + 30'000, testing::kTestRelayStampMs},
      {testing::kTestRelayStampMs + 600'000, testing::kTestRelayStampMs + 600'000},
  };
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bob_clock_ms);
    bob.tell.set_unix_ms(c.bob_clock_ms);
    const std::string text = "only once " + std::to_string(n);
    alice.tell.type("/tell Bob " + text);
    ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == n + 1; }));
    EXPECT_EQ(bob.tell.lines_of(ChatLineTag::TellIn).back()->stamp, format_clock_hms(c.shown_ms));
    const std::size_t bob_frames = relay.ws_frames(1).size();
    const std::size_t faults = bob.tell.system_texts().size();
    // The same frame, then the same under a later stamp.
    json replay = router.delivered().back();
    relay.ws_send_text(1, replay.dump());
    replay["ts_unix_ms"] = 1800000000000;
    relay.ws_send_text(1, replay.dump());
    ASSERT_TRUE(wait_until([&] { return bob.tell.system_texts().size() == faults + 2; }));
    settle();
    EXPECT_EQ(tells_in(bob.tell).size(), n + 1);
    EXPECT_EQ(tells_in(bob.tell).back(), text);
    for (std::size_t i = faults; i < faults + 2; ++i)
      EXPECT_EQ(bob.tell.system_texts()[i], "E2EE_REPLAY_FAULT // Dropped a repeated /tell from Alice: it was shown already.");
    EXPECT_EQ(relay.ws_frames(1).size(), bob_frames);  // Bob answered nothing
    ++n;
  }
  // Bob's answer still goes through.
  bob.tell.type("/r got it");
  ASSERT_TRUE(wait_until([&] { return tells_in(alice.tell).size() == 1; }));
  EXPECT_EQ(tells_in(alice.tell)[0], "got it");
}

TEST_F(TellsThroughTheRelay, AnOldBundleSentAfterARotationSealsNothing) {
  alice.tell.type("/tell Bob one");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 1; }));
  alice.tell.type("/tell Bob two");  // kept for sealing again, as "one" is
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 2; }));
  const std::string old_bundle = router.bundle_of(1);
  // Bob rotates his session key; the relay hands Alice the new one, and she
  // seals both again to it.
  bob_registers_again(false);
  const std::string new_key = bob.tell.session().key->public_key_hex;
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 4; }));
  ASSERT_EQ(alice.tell.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, new_key);
  alice.tell.type("/tell Bob three");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 5; }));
  const std::size_t sent = tells_sent_by(0);
  const std::size_t alice_frames = relay.ws_frames(0).size();
  const std::size_t sent_lines = alice.tell.lines_of(ChatLineTag::TellOut).size();

  // Sent again unasked, the old key only makes Alice ask; the relay's
  // answer is the key Bob holds, and nothing is sealed again.
  relay.ws_send_text(0, old_bundle);
  ASSERT_TRUE(wait_until([&] { return relay.ws_frames(0).size() > alice_frames; }));
  ASSERT_TRUE(wait_until([&] { return alice.tell.session().in_flight.key_requests.empty(); }));
  settle();
  EXPECT_TRUE(alice.tell.system_texts().empty());
  EXPECT_EQ(tells_sent_by(0), sent);
  EXPECT_EQ(relay.ws_frames(0).size(), alice_frames + 1);
  EXPECT_NE(relay.ws_frames(0).back().data.find("\"type\":\"request_dm_key\""), std::string::npos);
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellOut).size(), sent_lines);
  EXPECT_EQ(alice.tell.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, new_key);
  // The next tell goes to the key Bob holds.
  alice.tell.type("/tell Bob four");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 6; }));
  EXPECT_EQ(tells_in(bob.tell), (std::vector<std::string>{"one", "two", "one", "two", "three", "four"}));
  EXPECT_FALSE(bob.tell.has_system_line_containing("E2EE_DECRYPT_FAULT"));
}

TEST_F(TellsThroughTheRelay, ASignerSwapStaysMarkedAcrossClearAndRestartUntilATellIsSentByHand) {
  const std::filesystem::path pins_file = dir / "alice/tell_pins.json";
  alice.tell.type("/tell Bob first");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 1; }));
  const std::string old_signer = bob.tell.device().public_key_hex;
  // Bob on a new device: the relay pushes his new bundle to Alice unasked;
  // she asks for the key, and the answer warns and pins the new signer.
  bob_registers_again(true);
  ASSERT_TRUE(wait_until([&] { return alice.tell.has_system_line_containing("E2EE_KEY_FAULT"); }));
  settle();
  {
    const TellPin* pin = alice.tell.pins().by_alias("bob");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->signer_pubkey_hex, bob.tell.device().public_key_hex);
    EXPECT_NE(pin->signer_pubkey_hex, old_signer);
    EXPECT_TRUE(pin->key_changed);
  }
  // Bob writes from his new device: marked as a changed key, beside his words.
  bob.tell.type("/tell Alice it is me");
  ASSERT_TRUE(wait_until([&] { return tells_in(alice.tell).size() == 1; }));
  EXPECT_EQ(tells_in(alice.tell)[0], "it is me");
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellIn)[0]->kind.mark, TellMark::KeyChanged);

  // Long enough ago that Bob seals nothing again to Alice's next key.
  bob.tell.advance(kRecentTellWindow + 1.0);
  alice.tell.type("/clear");
  EXPECT_TRUE(alice.tell.deck().lines.empty());
  EXPECT_TRUE(alice.tell.pins().key_changed_for("bob"));  // what the tell window's badge reads
  const std::size_t before_restart = relay.ws_frames(0).size();
  alice.tell.restart();
  alice.tell.welcome();
  EXPECT_TRUE(alice.tell.pins().key_changed_for("bob"));
  ASSERT_TRUE(TellPins::load(pins_file).pins.key_changed_for("bob"));
  ASSERT_TRUE(relay.wait_for_ws_frames(0, before_restart + 1, testing::kEventWait));  // registered again

  // Alice answers by hand: she asks for the key and sends her tell, marked;
  // that settles the change.
  const std::size_t frames_before = before_restart + 1;
  alice.tell.type("/tell Bob who is this");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 2; }));
  EXPECT_EQ(tells_in(bob.tell).back(), "who is this");
  ASSERT_TRUE(relay.wait_for_ws_frames(0, frames_before + 2, testing::kEventWait));
  EXPECT_NE(relay.ws_frames(0)[frames_before].data.find("\"type\":\"request_dm_key\""), std::string::npos);
  EXPECT_NE(relay.ws_frames(0)[frames_before + 1].data.find("\"type\":\"encrypted_tell\""), std::string::npos);
  const auto sent = alice.tell.lines_of(ChatLineTag::TellOut);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->text, "who is this");
  EXPECT_EQ(sent[0]->kind.mark, TellMark::KeyChanged);
  const auto pins = TellPins::load(pins_file);
  ASSERT_NE(pins.pins.by_alias("bob"), nullptr);
  EXPECT_EQ(pins.pins.by_alias("bob")->signer_pubkey_hex, bob.tell.device().public_key_hex);
  EXPECT_FALSE(pins.pins.by_alias("bob")->key_changed);
  // From now on nothing is marked.
  bob.tell.type("/r yes, new laptop");
  ASSERT_TRUE(wait_until([&] { return tells_in(alice.tell).size() == 1; }));
  EXPECT_EQ(tells_in(alice.tell)[0], "yes, new laptop");
  alice.tell.type("/tell Bob ok");
  ASSERT_TRUE(wait_until([&] { return tells_in(bob.tell).size() == 3; }));
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellOut).back()->text, "ok");
  EXPECT_EQ(alice.tell.lines_of(ChatLineTag::TellOut).back()->kind.mark, TellMark::None);
}

TEST_F(TellsThroughTheRelay, ABundleWithAnUnusableAliasIsRefused) {
  const json bob_bundle = json::parse(router.bundle_of(1));
  json bad = bob_bundle;
  bad["alias"] = "/camp\x07";
  ASSERT_NE(bad.dump().find("/camp\\u0007"), std::string::npos);  // as the frame carries it
  relay.ws_send_text(0, bad.dump());
  ASSERT_TRUE(wait_until([&] { return !alice.tell.system_texts().empty(); }));
  EXPECT_EQ(alice.tell.system_texts(),
            std::vector<std::string>{
                "E2EE_VERIFY_FAULT // Refused a DM key whose alias has blanks, control characters or a leading /."});
  EXPECT_TRUE(alice.tell.session().peer_keys.empty());
  EXPECT_TRUE(alice.tell.pins().all().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "alice/tell_pins.json"));
}

}  // namespace
}  // namespace talvo
