// The tell protocol between clients in one process, message by message.
#include "client/chat/tell_protocol.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "client/chat/chat_events.hpp"
#include "support/temp_dir.hpp"
#include "tell_test_clients.hpp"

namespace talvo {
namespace {

using testing::TellRouter;
using testing::TellTestClient;

// Alice and Bob, welcomed, with the relay between them: the fixture's pair,
// or a fresh one for each case of a table.
struct TellPair {
  testing::TempDir dir;
  TellTestClient alice{"Alice", "op-alice", dir / "alice/tell_pins.json"};
  TellTestClient bob{"Bob", "op-bob", dir / "bob/tell_pins.json"};
  TellRouter relay;

  TellPair() {
    relay.add(alice);
    relay.add(bob);
    alice.welcome();
    bob.welcome();
    relay.run();
  }
};

class TellProtocol : public ::testing::Test {
 protected:
  TellPair pair;
  const testing::TempDir& dir = pair.dir;
  TellTestClient& alice = pair.alice;
  TellTestClient& bob = pair.bob;
  TellRouter& relay = pair.relay;

  static std::vector<std::string> texts(const std::vector<const ChatLine*>& lines) {
    std::vector<std::string> out;
    for (const ChatLine* l : lines) out.push_back(l->text);
    return out;
  }
  static std::vector<TellMark> marks(const std::vector<const ChatLine*>& lines) {
    std::vector<TellMark> out;
    for (const ChatLine* l : lines) out.push_back(l->kind.mark);
    return out;
  }
};

TEST_F(TellProtocol, FirstContactPinsTheSignerOwnerOnly) {
  alice.tell("@Bob ", "hello bob");
  EXPECT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().at(0).target_alias, "bob");
  const auto delivered = relay.run();
  ASSERT_EQ(delivered.size(), 1u);
  ASSERT_EQ(bob.lines_of(ChatLineTag::TellIn).size(), 1u);
  EXPECT_EQ(bob.lines_of(ChatLineTag::TellIn)[0]->text, "hello bob");
  EXPECT_EQ(bob.lines_of(ChatLineTag::TellIn)[0]->sender, "alice");
  ASSERT_EQ(alice.lines_of(ChatLineTag::TellOut).size(), 1u);
  EXPECT_EQ(alice.lines_of(ChatLineTag::TellOut)[0]->kind.peer, "bob");

  const TellPin* pin = alice.pins().by_operator("op-bob");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->signer_pubkey_hex, bob.device().public_key_hex);
  EXPECT_EQ(pin->alias, "bob");
  // Bob pinned Alice from her first tell.
  ASSERT_NE(bob.pins().by_operator("OP-ALICE"), nullptr);

  struct stat st {};
  ASSERT_EQ(::stat((dir / "alice/tell_pins.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A fresh load reads the same pin back.
  auto reloaded = TellPins::load(dir / "alice/tell_pins.json");
  EXPECT_FALSE(reloaded.notice);
  ASSERT_NE(reloaded.pins.by_alias("bob"), nullptr);
  EXPECT_EQ(*reloaded.pins.by_alias("bob"), *pin);
  EXPECT_TRUE(alice.system_texts().empty());
}

TEST_F(TellProtocol, TenTellsToAnUnknownPeerAskOnceAndAllGoInOrder) {
  for (int i = 0; i < 10; ++i) queue_tell(alice.deck(), "bob", "t" + std::to_string(i), alice.now());
  alice.flush();
  EXPECT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  EXPECT_EQ(alice.session().in_flight.awaiting_key.size(), 10u);
  relay.run();
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back("t" + std::to_string(i));
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellOut)), expected);
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), expected);
  EXPECT_TRUE(alice.session().in_flight.awaiting_key.empty());
}

TEST_F(TellProtocol, TextIsTrimmedAndCutTo320Characters) {
  alice.tell("bob", "  " + std::string(400, 'y') + " ");
  relay.run();
  ASSERT_EQ(bob.lines_of(ChatLineTag::TellIn).size(), 1u);
  EXPECT_EQ(bob.lines_of(ChatLineTag::TellIn)[0]->text, std::string(320, 'y'));
  alice.tell("bob", " \t ");
  EXPECT_TRUE(alice.take_outgoing().empty());
}

TEST_F(TellProtocol, RotationUnderTheSameSignerIsSilentAndResendsRecentTells) {
  alice.tell("bob", "one");
  relay.run();
  alice.advance(5.0);
  alice.tell("bob", "two");
  relay.run();
  // Bob's client restarts its tell session with the same device key.
  reset_dm_session(bob.session());
  bob.welcome();
  relay.run();
  const std::size_t lines_before = alice.deck().lines.size();
  alice.advance(8.0);  // "one" is now 13 s old, "two" 8 s
  // Pushed unasked, the new key only makes Alice ask; the answer seals again.
  alice.receive(relay.bundle_of("bob"));
  EXPECT_TRUE(alice.outgoing_of<client_msg::EncryptedTell>().empty());
  EXPECT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  const auto resent = relay.run();
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(resent[0].recipient_ephem_x25519_pubkey_hex, bob.session().key->public_key_hex);
  EXPECT_EQ(alice.deck().lines.size(), lines_before);  // no warning, no new line
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"one", "two", "two"}));
  EXPECT_FALSE(alice.has_system_line_containing("FAULT"));
}

TEST_F(TellProtocol, AnUnaskedSignerChangeOnlyAsksAndTheAnswerWarnsAndPins) {
  alice.tell("bob", "before");
  relay.run();
  const std::string old_signer = bob.device().public_key_hex;
  const std::string old_key = alice.session().peer_keys.at("bob").ephem_x25519_pubkey_hex;
  bob.replace_device_key();
  reset_dm_session(bob.session());
  bob.welcome();
  relay.run();
  // Nobody asked for it: nothing shown, pinned, marked or cached; Alice asks.
  alice.receive(relay.bundle_of("bob"));
  EXPECT_TRUE(alice.outgoing_of<client_msg::EncryptedTell>().empty());
  EXPECT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  EXPECT_TRUE(alice.system_texts().empty());
  for (const TellPins& pins : {alice.pins(), TellPins::load(dir / "alice/tell_pins.json").pins}) {
    EXPECT_EQ(pins.by_operator("op-bob")->signer_pubkey_hex, old_signer);
    EXPECT_FALSE(pins.by_operator("op-bob")->key_changed);
  }
  EXPECT_EQ(alice.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, old_key);
  // The answer warns, pins the new signer marked changed, and sends nothing again.
  EXPECT_TRUE(relay.run().empty());
  const auto sys = alice.system_texts();
  ASSERT_EQ(sys.size(), 1u);
  EXPECT_NE(sys[0].find("E2EE_KEY_FAULT"), std::string::npos);
  EXPECT_NE(sys[0].find("Bob"), std::string::npos);
  EXPECT_NE(sys[0].find(key_fingerprint(old_signer)), std::string::npos);
  EXPECT_NE(sys[0].find(key_fingerprint(bob.device().public_key_hex)), std::string::npos);
  for (const TellPins& pins : {alice.pins(), TellPins::load(dir / "alice/tell_pins.json").pins}) {
    EXPECT_EQ(pins.by_operator("op-bob")->signer_pubkey_hex, bob.device().public_key_hex);
    EXPECT_TRUE(pins.by_operator("op-bob")->key_changed);
  }
  // Typed after the warning: sealed to the new key, its line marked; that
  // settles the change.
  alice.tell("bob", "after");
  relay.run();
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellOut)), (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(marks(alice.lines_of(ChatLineTag::TellOut)), (std::vector<TellMark>{TellMark::None, TellMark::KeyChanged}));
  EXPECT_EQ(alice.pins().by_operator("op-bob")->signer_pubkey_hex, bob.device().public_key_hex);
  EXPECT_FALSE(alice.pins().by_operator("op-bob")->key_changed);
  EXPECT_FALSE(TellPins::load(dir / "alice/tell_pins.json").pins.by_operator("op-bob")->key_changed);
}

TEST_F(TellProtocol, AnUnchangedBundleResendsNothing) {
  alice.tell("bob", "hi");
  relay.run();
  alice.tell("bob", "recent");
  relay.run();
  alice.receive(relay.bundle_of("bob"));
  EXPECT_TRUE(alice.outgoing_of<client_msg::EncryptedTell>().empty());
  EXPECT_TRUE(alice.system_texts().empty());
}

TEST_F(TellProtocol, ABundleBeforeOurKeyIsCachedAndTheNextOneSendsTheWaitingTells) {
  queue_tell(alice.deck(), "bob", "waiting", alice.now());
  alice.flush();
  alice.take_outgoing();
  auto key = std::move(alice.session().key);
  alice.session().key.reset();
  alice.receive(relay.bundle_of("bob"));
  EXPECT_TRUE(alice.session().peer_keys.contains("bob"));
  EXPECT_EQ(alice.session().in_flight.awaiting_key.size(), 1u);
  EXPECT_TRUE(alice.take_outgoing().empty());
  alice.session().key = std::move(key);
  alice.receive(relay.bundle_of("bob"));
  relay.run();
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), std::vector<std::string>{"waiting"});
}

TEST_F(TellProtocol, TellsWaitingWhenTheSignerChangedAreNotSent) {
  // Alice knows Bob's signer from an earlier session; this session starts cold.
  alice.tell("bob", "first");
  relay.run();
  reset_dm_session(alice.session());
  alice.welcome();
  bob.replace_device_key();
  reset_dm_session(bob.session());
  bob.welcome();
  relay.run();
  alice.tell("bob", "typed before the warning");
  relay.run();
  EXPECT_EQ(bob.lines_of(ChatLineTag::TellIn).size(), 1u);
  EXPECT_TRUE(alice.has_system_line_containing("E2EE_KEY_FAULT"));
  EXPECT_TRUE(alice.has_system_line_containing("1 waiting /tell to Bob not sent"));
  EXPECT_TRUE(alice.session().in_flight.awaiting_key.empty());
  // Asked for, the new signer is pinned, marked changed: Bob's tells carry
  // the mark until Alice sends him one by hand.
  EXPECT_EQ(alice.pins().by_alias("bob")->signer_pubkey_hex, bob.device().public_key_hex);
  EXPECT_TRUE(alice.pins().key_changed_for("bob"));
  bob.tell("alice", "hi, new laptop");
  relay.run();
  alice.tell("bob", "noted");
  relay.run();
  bob.tell("alice", "thanks");
  relay.run();
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"hi, new laptop", "thanks"}));
  EXPECT_EQ(marks(alice.lines_of(ChatLineTag::TellIn)), (std::vector<TellMark>{TellMark::KeyChanged, TellMark::None}));
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellOut)), (std::vector<std::string>{"first", "noted"}));
  EXPECT_EQ(marks(alice.lines_of(ChatLineTag::TellOut)), (std::vector<TellMark>{TellMark::None, TellMark::KeyChanged}));
  EXPECT_FALSE(alice.pins().key_changed_for("bob"));
}

// An account's characters share its operator id, and a statement binds the
// id, not the alias: a new signer is that operator's one warned key change,
// whichever character brings it, though the pin holds the alias last seen.
TEST_F(TellProtocol, ANewSignerForAPinnedOperatorIsTheWarnedChangeWhicheverAliasBringsIt) {
  alice.tell("bob", "hi");
  relay.run();
  ASSERT_EQ(alice.pins().by_operator("op-bob")->alias, "bob");
  // Rob, another character of Bob's account, on the account's new device.
  const auto device = generate_ed25519_keypair();
  const DmSessionKey key = new_dm_session_key();
  const auto sig = *sign_dm_key_statement(device.signing_key_hex, "op-bob", key.public_key);
  const server_msg::DmKeyBundle rob{"Rob", "op-bob", sig.signer_pubkey_hex, "", key.public_key_hex, sig.ephem_sig_hex};
  // Unasked it changes nothing and says nothing.
  alice.take_outgoing();
  alice.receive(rob);
  EXPECT_TRUE(alice.system_texts().empty());
  EXPECT_TRUE(alice.take_outgoing().empty());
  EXPECT_FALSE(alice.session().peer_keys.contains("rob"));
  EXPECT_EQ(alice.pins().by_operator("op-bob")->signer_pubkey_hex, bob.device().public_key_hex);
  // Asked for, it warns and pins the new signer under Rob, marked changed;
  // the tell typed before the warning is not sent, and a line says so.
  alice.tell("rob", "typed before");
  ASSERT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  alice.take_outgoing();
  alice.receive(rob);
  const auto sys = alice.system_texts();
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_TRUE(sys[0].starts_with("E2EE_KEY_FAULT // The tell key of Rob changed: pinned signer " +
                                 key_fingerprint(bob.device().public_key_hex)))
      << sys[0];
  EXPECT_EQ(sys[1],
            "E2EE_TELL_ERR // 1 waiting /tell to Rob not sent because the key changed; send again to use the new key.");
  for (const TellPins& pins : {alice.pins(), TellPins::load(dir / "alice/tell_pins.json").pins}) {
    EXPECT_EQ(pins.by_operator("op-bob")->signer_pubkey_hex, device.public_key_hex);
    EXPECT_EQ(pins.by_operator("op-bob")->alias, "rob");
    EXPECT_TRUE(pins.by_operator("op-bob")->key_changed);
  }
  EXPECT_TRUE(alice.session().in_flight.key_requests.empty());
  // Sent again: sealed to Rob's key, marked, and Rob can open it.
  alice.tell("rob", "sent again");
  const auto sent = alice.outgoing_of<client_msg::EncryptedTell>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].recipient_ephem_x25519_pubkey_hex, key.public_key_hex);
  auto opened = decrypt_tell(key, alice.session().key->public_key, "Alice", "Rob", sent[0].nonce_hex,
                             sent[0].ciphertext_hex);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->view(), "sent again");
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellOut)), (std::vector<std::string>{"hi", "sent again"}));
  EXPECT_EQ(alice.lines_of(ChatLineTag::TellOut).back()->kind.mark, TellMark::KeyChanged);
  EXPECT_FALSE(alice.pins().key_changed_for("rob"));
}

// What is refused is a bundle naming our own operator id under another
// signer, or one of our own aliases.
TEST_F(TellProtocol, ABundleClaimingOurOperatorIdOrAliasIsRefused) {
  struct Case {
    const char* alias;
    const char* operator_id;
  };
  for (const Case c : {Case{"Mallory", "op-alice"}, Case{"ALICE", "op-mallory"}}) {
    SCOPED_TRACE(c.alias);
    queue_tell(alice.deck(), c.alias, "for you", alice.now());
    alice.flush();
    const auto device = generate_ed25519_keypair();
    const DmSessionKey key = new_dm_session_key();
    const auto sig = *sign_dm_key_statement(device.signing_key_hex, c.operator_id, key.public_key);
    alice.receive(server_msg::DmKeyBundle{c.alias, c.operator_id, sig.signer_pubkey_hex, "", key.public_key_hex,
                                          sig.ephem_sig_hex});
    EXPECT_EQ(alice.system_texts().back(),
              fmt::format("E2EE_VERIFY_FAULT // Dropped unverified DM key for {}: it names our own operator id or "
                          "alias under another signer",
                          c.alias));
    EXPECT_FALSE(alice.session().peer_keys.contains(ascii_lowered(c.alias)));
  }
  EXPECT_TRUE(alice.outgoing_of<client_msg::EncryptedTell>().empty());
  EXPECT_TRUE(alice.pins().all().empty());
}

TEST_F(TellProtocol, AnAliasThatMovedToAnotherOperatorIsAKeyChangeThatOnlyARequestPins) {
  alice.tell("bob", "hi");
  relay.run();
  const auto other = generate_ed25519_keypair();
  const DmSessionKey key = new_dm_session_key();
  const auto sig = *sign_dm_key_statement(other.signing_key_hex, "op-impostor", key.public_key);
  const server_msg::DmKeyBundle moved{"BOB", "op-impostor", sig.signer_pubkey_hex, "", key.public_key_hex,
                                      sig.ephem_sig_hex};
  alice.receive(moved);
  // Unasked: no warning, no mark, the cached key stays; Alice asks.
  EXPECT_FALSE(alice.has_system_line_containing("E2EE_KEY_FAULT"));
  EXPECT_EQ(alice.pins().by_alias("bob")->operator_id, "op-bob");
  EXPECT_FALSE(alice.pins().key_changed_for("bob"));
  EXPECT_EQ(alice.session().peer_keys.at("bob").operator_id, "op-bob");
  ASSERT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  alice.take_outgoing();
  // The answer warns and moves the alias to the other operator, marked.
  alice.receive(moved);
  ASSERT_TRUE(alice.has_system_line_containing("E2EE_KEY_FAULT"));
  EXPECT_TRUE(alice.has_system_line_containing(key_fingerprint(bob.device().public_key_hex)));
  EXPECT_EQ(alice.pins().by_alias("bob")->operator_id, "op-impostor");
  EXPECT_EQ(alice.pins().by_operator("op-bob")->alias, "");
  EXPECT_TRUE(alice.pins().key_changed_for("bob"));
  // Typed after the warning: sent, marked, and that settles the change.
  alice.tell("bob", "who are you");
  EXPECT_FALSE(alice.pins().key_changed_for("bob"));
  const auto sent = alice.outgoing_of<client_msg::EncryptedTell>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].recipient_ephem_x25519_pubkey_hex, key.public_key_hex);
  EXPECT_EQ(alice.lines_of(ChatLineTag::TellOut).back()->text, "who are you");
  EXPECT_EQ(alice.lines_of(ChatLineTag::TellOut).back()->kind.mark, TellMark::KeyChanged);
}

TEST_F(TellProtocol, ARenameUnderTheSameSignerIsSilent) {
  alice.tell("bob", "hi");
  relay.run();
  server_msg::DmKeyBundle renamed = relay.bundle_of("bob");
  renamed.alias = "Robert";
  // Unasked it changes nothing; the answer to a tell's request renames.
  alice.receive(renamed);
  EXPECT_FALSE(alice.session().peer_keys.contains("robert"));
  EXPECT_EQ(alice.pins().by_operator("op-bob")->alias, "bob");
  queue_tell(alice.deck(), "robert", "hi robert", alice.now());
  alice.flush();
  ASSERT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  alice.receive(renamed);
  EXPECT_TRUE(alice.system_texts().empty());
  EXPECT_EQ(alice.pins().by_operator("op-bob")->alias, "robert");
  EXPECT_TRUE(alice.session().peer_keys.contains("robert"));
}

TEST_F(TellProtocol, BundleWithBlankSignerIsVerifiedWithTheRootKey) {
  queue_tell(alice.deck(), "bob", "asks for the key", alice.now());
  alice.flush();
  server_msg::DmKeyBundle b = relay.bundle_of("bob");
  b.root_pubkey_hex = b.signer_pubkey_hex;
  b.signer_pubkey_hex = "  ";
  alice.receive(b);
  EXPECT_TRUE(alice.system_texts().empty());
  EXPECT_TRUE(alice.session().peer_keys.contains("bob"));
}

TEST_F(TellProtocol, LowOrderSessionKeyIsRefusedAtTheBundle) {
  queue_tell(alice.deck(), "bob", "waiting", alice.now());
  alice.flush();
  alice.take_outgoing();
  const X25519Key zero{};
  const auto sig = *sign_dm_key_statement(bob.device().signing_key_hex, "op-bob", zero);
  alice.receive(server_msg::DmKeyBundle{"Bob", "op-bob", sig.signer_pubkey_hex, "", std::string(64, '0'),
                                        sig.ephem_sig_hex});
  EXPECT_TRUE(alice.has_system_line_containing(
      "E2EE_VERIFY_FAULT // Dropped unverified DM key for Bob: rejected low-order X25519 public key"));
  EXPECT_FALSE(alice.session().peer_keys.contains("bob"));
  EXPECT_EQ(alice.pins().by_operator("op-bob"), nullptr);
  EXPECT_EQ(alice.session().in_flight.awaiting_key.size(), 1u);  // still waiting for a usable key
}

TEST_F(TellProtocol, ReplayedTellWithSwappedAliasesDoesNotOpen) {
  alice.tell("bob", "for bob only");
  auto delivered = relay.run();
  ASSERT_EQ(delivered.size(), 1u);
  server_msg::EncryptedTell swapped = delivered[0];
  std::swap(swapped.from_alias, swapped.to_alias);
  bob.receive(swapped);
  EXPECT_TRUE(bob.has_system_line_containing("E2EE_DECRYPT_FAULT // Could not open /tell from Bob"));
  EXPECT_TRUE(bob.lines_of(ChatLineTag::TellOut).empty());
}

TEST_F(TellProtocol, ATellNamingOurAliasFromAnotherOperatorIsNeverShownAsOurs) {
  alice.tell("bob", "hi");
  relay.run();
  // Bob seals a tell that claims to be from Alice to Carol; he holds the
  // Alice-Bob key, so it opens on Alice's side.
  auto sealed = *encrypt_tell(*bob.session().key, alice.session().key->public_key, "alice", "carol", "forged");
  server_msg::EncryptedTell forged{"alice",
                                   "op-bob",
                                   bob.device().public_key_hex,
                                   "",
                                   bob.session().key->public_key_hex,
                                   relay.bundle_of("bob").ephem_sig_hex,
                                   "carol",
                                   alice.session().key->public_key_hex,
                                   sealed.nonce_hex,
                                   sealed.ciphertext_hex,
                                   0};
  const std::size_t sent_before = alice.lines_of(ChatLineTag::TellOut).size();
  alice.receive(forged);
  EXPECT_EQ(alice.lines_of(ChatLineTag::TellOut).size(), sent_before);
  const auto in = alice.lines_of(ChatLineTag::TellIn);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0]->text, "forged");
  EXPECT_EQ(in[0]->kind.mark, TellMark::UnverifiedSigner);
  EXPECT_TRUE(alice.has_system_line_containing("E2EE_KEY_FAULT"));
}

TEST_F(TellProtocol, OurOwnTellNeedsOurOperatorIdAndSigner) {
  DmSession& s = alice.session();
  auto sealed = *encrypt_tell(*s.key, s.key->public_key, "alice", "bob", "mine");
  server_msg::EncryptedTell own{"Alice", "op-alice", alice.device().public_key_hex, "", s.key->public_key_hex,
                                "",      "bob",      s.key->public_key_hex,         sealed.nonce_hex,
                                sealed.ciphertext_hex, 0};
  own.from_ephem_sig_hex = sign_dm_key_statement(alice.device().signing_key_hex, "op-alice", s.key->public_key)->ephem_sig_hex;
  alice.receive(own);
  const auto out = alice.lines_of(ChatLineTag::TellOut);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->kind.peer, "bob");
  EXPECT_EQ(out[0]->text, "mine");
}

TEST_F(TellProtocol, IncomingTellToAStaleKeyFailsAndCachesNothing) {
  alice.tell("bob", "hi");
  relay.run();
  bob.tell("alice", "reply");
  auto delivered = relay.run();
  ASSERT_EQ(delivered.size(), 1u);
  reset_dm_session(alice.session());
  alice.welcome();
  alice.take_outgoing();
  alice.receive(delivered[0]);
  EXPECT_TRUE(alice.has_system_line_containing(
      "E2EE_DECRYPT_FAULT // Could not open /tell from Bob: incoming E2EE tell addressed to stale ephemeral session key"));
  EXPECT_FALSE(alice.session().peer_keys.contains("bob"));
}

TEST_F(TellProtocol, RejectedPushWritesNoSentLine) {
  alice.tell("bob", "hi");  // sent when the bundle came: kept for re-sending all the same
  relay.run();
  alice.tell("bob", "kept");
  relay.run();
  alice.close_link();
  alice.tell("bob", "lost");
  EXPECT_EQ(alice.lines_of(ChatLineTag::TellOut).size(), 2u);
  EXPECT_TRUE(alice.has_system_line_containing("Cannot send E2EE /tell while disconnected from TALVO relay."));
  EXPECT_EQ(alice.session().in_flight.recent_tells["bob"].kept.size(), 2u);
}

TEST_F(TellProtocol, DisconnectedTellsEachGetALineAndAreNotKept) {
  alice.disconnect();
  queue_tell(alice.deck(), "bob", "a", alice.now());
  queue_tell(alice.deck(), "bob", "b", alice.now());
  alice.flush();
  EXPECT_EQ(alice.system_texts(), (std::vector<std::string>(2, "Cannot send E2EE /tell while disconnected from TALVO relay.")));
  EXPECT_TRUE(alice.session().in_flight.awaiting_key.empty());
}

TEST_F(TellProtocol, SealingFailureNamesItsCause) {
  alice.tell("bob", "hi");
  relay.run();
  alice.session().peer_keys["bob"].x25519_public_key = X25519Key{};
  alice.tell("bob", "again");
  EXPECT_TRUE(alice.has_system_line_containing("E2EE_TELL_ERR // rejected low-order all-zero X25519 shared secret"));
  EXPECT_FALSE(alice.has_system_line_containing("Dropped unverified"));
}

TEST_F(TellProtocol, UnansweredKeyRequestShowsOneLineAndIsAskedAgainAtTheNextWelcome) {
  queue_tell(alice.deck(), "Ora", "are you there", alice.now());
  alice.flush();
  alice.take_outgoing();  // the relay never answers
  alice.advance(kDmKeyRequestTimeout - 1.0);
  alice.flush();
  EXPECT_TRUE(alice.system_texts().empty());
  alice.advance(1.0);
  alice.flush();
  alice.advance(30.0);
  alice.flush();
  ASSERT_EQ(alice.system_texts().size(), 1u);
  EXPECT_NE(alice.system_texts()[0].find("No DM key for ora"), std::string::npos);
  // A reconnect to the same operator keeps the key and asks again.
  const std::string key_before = alice.session().key->public_key_hex;
  alice.welcome();
  EXPECT_EQ(alice.session().key->public_key_hex, key_before);
  const auto requests = alice.outgoing_of<client_msg::RequestDmKey>();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target_alias, "ora");
  EXPECT_EQ(alice.outgoing_of<client_msg::RegisterDmKey>().size(), 1u);
}

TEST_F(TellProtocol, WelcomeForAnotherOperatorWipesTheSession) {
  queue_tell(alice.deck(), "Ora", "lost", alice.now());
  alice.flush();
  const std::string key_before = alice.session().key->public_key_hex;
  TellEnv e = alice.env();
  register_dm_session_key(alice.session(), e, alice.device().signing_key_hex, "op-other");
  EXPECT_TRUE(alice.session().in_flight.awaiting_key.empty());
  EXPECT_NE(alice.session().key->public_key_hex, key_before);
  EXPECT_EQ(alice.session().session_operator, "op-other");
}

TEST_F(TellProtocol, UnavailablePeerDropsItsTellsAndShowsTheReasonOnly) {
  queue_tell(alice.deck(), "vex", "1", alice.now());
  queue_tell(alice.deck(), "ora", "2", alice.now());
  queue_tell(alice.deck(), "Vex", "3", alice.now());
  alice.flush();
  alice.take_outgoing();
  alice.receive(server_msg::DmKeyUnavailable{"VEX", "TALVO // VEX IS NOT ONLINE"});
  ASSERT_EQ(alice.session().in_flight.awaiting_key.size(), 1u);
  EXPECT_EQ(alice.session().in_flight.awaiting_key[0].text.view(), "2");
  EXPECT_EQ(alice.system_texts(), (std::vector<std::string>{"TALVO // VEX IS NOT ONLINE"}));
}

TEST_F(TellProtocol, RegisterFailureIsShown) {
  DmSession fresh;
  TellEnv e = alice.env();
  register_dm_session_key(fresh, e, "not hex", "op-alice");
  EXPECT_FALSE(fresh.key.has_value());
  EXPECT_TRUE(alice.has_system_line_containing("E2EE_DM_KEY_ERR // invalid Ed25519 signing key hex"));
}

TEST_F(TellProtocol, NoSessionKeyYet) {
  reset_dm_session(alice.session());
  alice.tell("bob", "x");
  EXPECT_EQ(alice.system_texts(),
            (std::vector<std::string>{"E2EE_TELL_ERR // E2EE session key is not initialized yet."}));
}

// What the session saw of a signer's keys is no proof of which is current:
// an answer naming a key that was replaced is taken, never refused, and
// asked for once more; the honest second answer seals the tell again.
TEST_F(TellProtocol, AnAnswerNamingAReplacedKeyIsTakenAndAskedForOnceMore) {
  alice.tell("bob", "one");
  relay.run();
  const server_msg::DmKeyBundle k1 = relay.bundle_of("bob");
  reset_dm_session(bob.session());
  bob.welcome();
  relay.run();
  const server_msg::DmKeyBundle k2 = relay.bundle_of("bob");
  alice.receive(k2);  // a rotation: Alice asks, and the answer takes it
  relay.run();
  ASSERT_EQ(alice.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, k2.ephem_x25519_pubkey_hex);
  // Bob left and came back; a tell waits for his key, and the relay answers
  // with K1, stored from his last session.
  forget_departed_operator(alice.session(), "op-bob");
  alice.tell("bob", "waiting");
  alice.take_outgoing();
  alice.receive(k1);
  EXPECT_TRUE(alice.system_texts().empty());
  const auto sent = alice.outgoing_of<client_msg::EncryptedTell>();
  ASSERT_EQ(sent.size(), 1u);  // "one" went to K1 before
  EXPECT_EQ(sent[0].recipient_ephem_x25519_pubkey_hex, k1.ephem_x25519_pubkey_hex);
  ASSERT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  EXPECT_TRUE(alice.session().in_flight.key_requests.at("bob").recheck);
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellOut)), (std::vector<std::string>{"one", "waiting"}));
  // The relay answers with the key Bob holds: taken as it is (no third
  // request), and "waiting" goes to it.
  const auto delivered = relay.run();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[1].recipient_ephem_x25519_pubkey_hex, k2.ephem_x25519_pubkey_hex);
  EXPECT_TRUE(alice.session().in_flight.key_requests.empty());
  EXPECT_EQ(alice.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, k2.ephem_x25519_pubkey_hex);
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"one", "one", "waiting"}));
  EXPECT_TRUE(alice.system_texts().empty());
}

// A relay answers once with a stored bundle the session never saw, so the
// real key looks replaced: pushed, or in Bob's tells, it is still asked
// for, and one honest answer seals the tell again.
TEST_F(TellProtocol, OneReplayedAnswerDoesNotLockThePeersRealKeyOut) {
  enum class RealKey { Pushed, InATell };
  for (const RealKey how : {RealKey::Pushed, RealKey::InATell}) {
    SCOPED_TRACE(how == RealKey::Pushed ? "pushed" : "in a tell");
    TellPair fresh;
    TellTestClient& a = fresh.alice;
    TellTestClient& b = fresh.bob;
    TellRouter& r = fresh.relay;
    const server_msg::DmKeyBundle stale = r.bundle_of("bob");
    reset_dm_session(b.session());
    b.welcome();
    b.tell("alice", "hi, restarted");  // Alice takes Bob's new key from his tell
    r.run();
    const std::string current = b.session().key->public_key_hex;
    ASSERT_EQ(a.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, current);
    forget_departed_operator(a.session(), "op-bob");
    a.tell("bob", "two");
    a.take_outgoing();
    a.receive(stale);  // taken: nothing tells it from an honest answer
    a.take_outgoing();
    ASSERT_EQ(texts(a.lines_of(ChatLineTag::TellOut)), std::vector<std::string>{"two"});
    if (how == RealKey::Pushed) {
      a.receive(r.bundle_of("bob"));
    } else {
      b.tell("alice", "still here");
    }
    r.run();
    EXPECT_EQ(texts(b.lines_of(ChatLineTag::TellIn)), std::vector<std::string>{"two"});
    EXPECT_EQ(a.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, current);
    EXPECT_TRUE(a.session().in_flight.key_requests.empty());
    EXPECT_FALSE(a.has_system_line_containing("FAULT"));
    a.tell("bob", "three");
    r.run();
    EXPECT_EQ(texts(b.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"two", "three"}));
  }
}

// Bob restarts, Alice's tell goes to his old key, the relay says he left,
// and Bob writes first from his new key: Alice asks rather than taking the
// key from his tell, and the answer seals her tell again.
TEST_F(TellProtocol, AFirstTellFromARestartedPeerSealsAgainWhatWentToHisOldKey) {
  alice.tell("bob", "one");
  relay.run();
  alice.advance(kRecentTellWindow + 1.0);  // "one" is past sealing again
  reset_dm_session(bob.session());
  bob.welcome();
  relay.run();
  alice.tell("bob", "after his restart");  // to the key Alice cached
  relay.run();
  forget_departed_operator(alice.session(), "op-bob");
  bob.tell("alice", "back");
  relay.run();
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellIn)), std::vector<std::string>{"back"});
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"one", "after his restart"}));
  EXPECT_EQ(alice.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, bob.session().key->public_key_hex);
  EXPECT_TRUE(alice.system_texts().empty());
}

// An answer can release every tell that waited for it; each is kept to be
// sealed again, within the window, whatever their number. Past the memory
// bound the user is told how many could not be.
TEST_F(TellProtocol, EveryTellAStaleAnswerReleasesIsSealedAgainOrTheUserIsTold) {
  struct Case {
    std::size_t tells;
    std::size_t not_kept;
  };
  for (const Case c : {Case{8, 0}, Case{kRecentTellsPerPeer + 3, 3}}) {
    SCOPED_TRACE(c.tells);
    TellPair fresh;
    TellTestClient& a = fresh.alice;
    TellTestClient& b = fresh.bob;
    TellRouter& r = fresh.relay;
    a.tell("bob", "one");
    r.run();
    a.advance(kRecentTellWindow + 1.0);  // "one" is past sealing again
    const server_msg::DmKeyBundle stale = r.bundle_of("bob");
    reset_dm_session(b.session());
    b.welcome();
    r.run();
    forget_departed_operator(a.session(), "op-bob");
    std::vector<std::string> typed;
    for (std::size_t i = 0; i < c.tells; ++i) {
      typed.push_back("t" + std::to_string(i));
      queue_tell(a.deck(), "bob", typed.back(), a.now());
    }
    a.deck().history_limit = 2000;
    a.flush();
    a.take_outgoing();
    a.receive(stale);  // all of them go to Bob's old key, shown as sent
    EXPECT_EQ(a.outgoing_of<client_msg::EncryptedTell>().size(), c.tells);
    a.take_outgoing();
    a.advance(kRecentTellWindow);  // still within the window
    a.receive(r.bundle_of("bob"));
    r.run();
    std::vector<std::string> read{"one"};
    read.insert(read.end(), typed.begin() + static_cast<std::ptrdiff_t>(c.not_kept), typed.end());
    EXPECT_EQ(texts(b.lines_of(ChatLineTag::TellIn)), read);
    if (c.not_kept == 0) {
      EXPECT_TRUE(a.system_texts().empty());
    } else {
      EXPECT_EQ(a.system_texts(),
                std::vector<std::string>{fmt::format(
                    "E2EE_TELL_ERR // {} /tell to Bob of the last 12 s were too many to keep and were not sealed "
                    "again to the new key; send again what Bob did not get.",
                    c.not_kept)});
    }
  }
}

// A request whose answer was refused says so after the timeout, instead of
// saying that no key came.
TEST_F(TellProtocol, TheTimeoutLineSaysWhenTheAnswerWasRefused) {
  queue_tell(alice.deck(), "bob", "waiting", alice.now());
  alice.flush();
  alice.take_outgoing();
  server_msg::DmKeyBundle forged = relay.bundle_of("bob");
  forged.ephem_sig_hex[0] = forged.ephem_sig_hex[0] == '0' ? '1' : '0';
  alice.receive(forged);
  alice.advance(kDmKeyRequestTimeout);
  alice.flush();
  EXPECT_EQ(alice.system_texts(),
            (std::vector<std::string>{
                "E2EE_VERIFY_FAULT // Dropped unverified DM key for Bob: Ed25519 DM key signature verification failed",
                "E2EE_TELL_ERR // The relay's DM key for bob was refused (Ed25519 DM key signature verification "
                "failed); no other came in 20 s; 1 /tell still waiting (asked again at the next reconnect)."}));
  // A usable answer after that sends the tell.
  alice.receive(relay.bundle_of("bob"));
  relay.run();
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), std::vector<std::string>{"waiting"});
}

TEST_F(TellProtocol, ADepartedOperatorsKeysGoAndItsReconnectIsQuiet) {
  alice.tell("bob", "hi");
  relay.run();
  // The same operator under two aliases.
  PeerDmKey robert = alice.session().peer_keys.at("bob");
  robert.alias = "Robert";
  alice.session().peer_keys["robert"] = robert;
  forget_departed_operator(alice.session(), " OP-BOB ");
  EXPECT_TRUE(alice.session().peer_keys.empty());
  // Bob reconnects and the relay sends his key unasked: it verifies, so no
  // fault; it is not taken either, and nothing needs it yet.
  alice.take_outgoing();
  alice.receive(relay.bundle_of("bob"));
  EXPECT_TRUE(alice.system_texts().empty());
  EXPECT_FALSE(alice.session().peer_keys.contains("bob"));
  EXPECT_TRUE(alice.take_outgoing().empty());
  // The next tell asks for it.
  alice.tell("bob", "back?");
  EXPECT_EQ(alice.outgoing_of<client_msg::RequestDmKey>().size(), 1u);
  relay.run();
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"hi", "back?"}));
}

TEST_F(TellProtocol, ARepeatedTellIsDroppedWithOneLineEach) {
  alice.tell("bob", "once");
  const auto delivered = relay.run();
  ASSERT_EQ(delivered.size(), 1u);
  for (int i = 0; i < 3; ++i) bob.receive(delivered[0]);
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), std::vector<std::string>{"once"});
  EXPECT_EQ(bob.system_texts(),
            std::vector<std::string>(3, "E2EE_REPLAY_FAULT // Dropped a repeated /tell from Alice: it was shown already."));
  // A new session forgets what it opened; the old tell no longer opens anyway.
  reset_dm_session(bob.session());
  EXPECT_TRUE(bob.session().opened.by_signer.empty() && bob.session().opened.total == 0 &&
              bob.session().signer_session_keys.empty());
}

TEST_F(TellProtocol, ABundleWithAnUnusableAliasIsRefused) {
  for (const char* alias : {"/camp\x07", "/camp", "vex\x07", "ka z", "@@", "bob\x7f"}) {
    SCOPED_TRACE(alias);
    server_msg::DmKeyBundle b = relay.bundle_of("bob");
    b.alias = alias;
    alice.receive(b);
    EXPECT_EQ(alice.system_texts().back(),
              "E2EE_VERIFY_FAULT // Refused a DM key whose alias has blanks, control characters or a leading /.");
  }
  EXPECT_TRUE(alice.session().peer_keys.empty());
  EXPECT_TRUE(alice.pins().all().empty());
}

// [SECTION] A relay that decides the order of bundles

// After a restart every key is new to the session, so an old bundle sent
// again cannot be told from a rotation by its order: it takes nothing over.
TEST_F(TellProtocol, AStaleBundleAfterARestartTakesNothingOver) {
  alice.tell("bob", "one");
  relay.run();
  const server_msg::DmKeyBundle stale = relay.bundle_of("bob");
  reset_dm_session(bob.session());
  bob.welcome();
  alice.restart();
  alice.welcome();
  relay.run();
  const std::string current = bob.session().key->public_key_hex;
  alice.tell("bob", "two");
  relay.run();
  ASSERT_EQ(alice.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, current);

  alice.receive(stale);
  EXPECT_TRUE(alice.outgoing_of<client_msg::EncryptedTell>().empty());
  EXPECT_EQ(alice.session().peer_keys.at("bob").ephem_x25519_pubkey_hex, current);
  relay.run();  // Alice asked; the answer is the key Bob holds
  alice.tell("bob", "three");
  relay.run();
  bob.tell("alice", "four");
  relay.run();
  alice.tell("bob", "five");
  const auto delivered = relay.run();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].recipient_ephem_x25519_pubkey_hex, current);
  // Every tell shown as sent was opened, and nothing else arrived.
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellOut)), (std::vector<std::string>{"two", "three", "five"}));
  EXPECT_EQ(texts(bob.lines_of(ChatLineTag::TellIn)), (std::vector<std::string>{"one", "two", "three", "five"}));
  EXPECT_EQ(texts(alice.lines_of(ChatLineTag::TellIn)), std::vector<std::string>{"four"});
  EXPECT_TRUE(alice.system_texts().empty());
  EXPECT_TRUE(bob.system_texts().empty());
  // Bob's own bundle is still welcome.
  alice.receive(relay.bundle_of("bob"));
  EXPECT_TRUE(alice.system_texts().empty());
}

// [SECTION] The memory of opened tells

// A flood from one sender, ignored or not, cannot push another sender's
// tell out of the memory: sent again, the genuine tell is still dropped.
TEST(TellReplayMemory, AFloodFromOneSenderLeavesOthersTellsRemembered) {
  struct Case {
    const char* name;
    bool ignored;
  };
  for (const Case c : {Case{"ignored", true}, Case{"not ignored", false}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    TellTestClient alice{"Alice", "op-alice", dir / "alice.json"};
    TellTestClient bob{"Bob", "op-bob", dir / "bob.json"};
    TellTestClient spam{"Spam", "op-spam", dir / "spam.json"};
    TellRouter relay;
    for (TellTestClient* t : {&alice, &bob, &spam}) {
      relay.add(*t);
      t->welcome();
    }
    relay.run();
    bob.deck().history_limit = 3 * kOpenedTellsKept;  // every line stays in view
    if (c.ignored) bob.deck().ignored.insert("spam");
    alice.tell("bob", "genuine");
    const auto genuine = relay.run();
    ASSERT_EQ(genuine.size(), 1u);
    for (std::size_t i = 0; i < kOpenedTellsKept + 8; ++i) {
      spam.tell("bob", "spam " + std::to_string(i));
      ASSERT_EQ(relay.run().size(), 1u);
    }
    const std::size_t from_spam = c.ignored ? 0 : kOpenedTellsKept + 8;
    ASSERT_EQ(bob.lines_of(ChatLineTag::TellIn).size(), 1 + from_spam);

    bob.receive(genuine[0]);
    EXPECT_EQ(bob.lines_of(ChatLineTag::TellIn).size(), 1 + from_spam);
    ASSERT_FALSE(bob.system_texts().empty());
    EXPECT_EQ(bob.system_texts().back(),
              "E2EE_REPLAY_FAULT // Dropped a repeated /tell from Alice: it was shown already.");
    EXPECT_LE(bob.session().opened.total, kOpenedTellsKept);
    // What the flood left behind is bounded too.
    std::size_t kept = 0;
    for (const auto& [signer, w] : bob.session().opened.by_signer) kept += w.order.size();
    EXPECT_EQ(kept, bob.session().opened.total);
  }
}

TEST(DmSessionReset, EmptiesEverythingAndAnEmptySessionStaysEmpty) {
  DmSession s;
  reset_dm_session(s);
  EXPECT_TRUE(s.in_flight.empty());
  s.key = new_dm_session_key();
  s.session_operator = "op";
  s.in_flight.awaiting_key.push_back(PendingTell{"bob", SecretText("x")});
  s.in_flight.recent_tells["bob"].kept.push_back(RecentTell{"00", SecretText("y"), 0.0, {}});
  s.in_flight.key_requests["bob"].alias = "bob";
  s.peer_keys["bob"] = PeerDmKey{};
  reset_dm_session(s);
  EXPECT_FALSE(s.key || s.session_operator || s.session_signer);
  EXPECT_TRUE(s.in_flight.empty() && s.peer_keys.empty());
}

// Tells waiting for a key when the record is reset: one line per peer (its
// name as first typed, ASCII case aside), in the order they were typed, with
// how many; tells already sent and requests alone say nothing.
TEST(TellsInFlightReset, NamesTheWaitingTellsOncePerPeer) {
  TellsInFlight f;
  std::vector<std::string> said;
  f.notices = [&](std::string line) { said.push_back(std::move(line)); };
  for (const char* alias : {"Bob", "cara", "bob", "BOB"}) f.awaiting_key.push_back(PendingTell{alias, SecretText("x")});
  f.recent_tells["dax"].kept.push_back(RecentTell{"00", SecretText("y"), 0.0, {}});
  f.key_requests["eve"].alias = "eve";
  reset_tells_in_flight(f);
  EXPECT_EQ(said, (std::vector<std::string>{
                      "E2EE_TELL_ERR // 3 waiting /tell to Bob not sent because the session ended; send again once "
                      "connected.",
                      "E2EE_TELL_ERR // 1 waiting /tell to cara not sent because the session ended; send again once "
                      "connected."}));
  EXPECT_TRUE(f.empty());
  reset_tells_in_flight(f);
  f.recent_tells["dax"].kept.push_back(RecentTell{"00", SecretText("y"), 0.0, {}});
  f.key_requests["eve"].alias = "eve";
  reset_tells_in_flight(f);
  EXPECT_EQ(said.size(), 2u);
}

}  // namespace
}  // namespace talvo
