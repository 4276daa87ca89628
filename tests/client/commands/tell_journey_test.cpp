// Journeys of tells in a client state as its operator drives it, against the
// test relay's WebSocket; the peer is a second client with its own session.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "client/chat/chat_deck.hpp"
#include "client/chat/tell_relay_support.hpp"
#include "client/commands/chat_command_line.hpp"
#include "commands_fixture.hpp"
#include "support/event_wait.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class TellJourneyTest : public CommandsTest {
 protected:
  // Connection 0 is the client under test; 1 and 2 are Bob's first and second sessions.
  std::shared_ptr<testing::TellRelayRouter> router = std::make_shared<testing::TellRelayRouter>(
      std::vector<testing::TellRelayRouter::Identity>{{"Alice", "op-alice"}, {"Bob", "op-bob"}, {"Bob", "op-bob"}});

  // One frame of both clients.
  template <class Pred>
  bool pump_until_true(ClientState& s, testing::Peer& bob, Pred pred) {
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      drain_relay_events(s);
      flush_relay_outbox(s);
      bob.pump();
      if (pred()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  std::vector<std::string> lines_of(ChatLineTag tag) const {
    std::vector<std::string> out;
    for (const ChatLine& l : state_->chat_deck->lines)
      if (l.kind.tag == tag) out.push_back(l.text);
    return out;
  }
};

TEST_F(TellJourneyTest, APeerThatLeftAndSignedInAgainIsAskedForItsNewKey) {
  relay_.ws_route([r = router](std::size_t from, const std::string& text) { return r->route(from, text); });
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);
  reset_chat_deck(s.chat_deck, local_operator_identity(s));  // the sign-in's fresh log: tells go to the relay
  relay_.ws_send_text(
      0, R"({"type":"welcome","operator_id":"op-alice","zvid":"ZVID-9","alias":"Alice","server_unix_ms":0,)"
         R"("online_count":2,"oasis_state":{"level":5,"xp":1200,"fishing_skill":3,"vepp_balance":0,)"
         R"("equipped_json":{"items":[]},"bags_json":[null,null],"last_x":10.0,"last_z":-20.0},)"
         R"("recent_chat":[],"hmg_top":[]})");
  testing::Peer bob{"Bob", "op-bob", dir_ / "bob/tell_pins.json"};
  bob.start(*s.runtime, relay_.base_url());
  ASSERT_TRUE(pump_until_true(s, bob, [&] { return s.dm_session.key && bob.connected; }));
  ASSERT_TRUE(relay_.wait_for_ws_frames(1, 1, testing::kEventWait));

  run_slash_command(s, "/tell Bob see you", ChatInputDeck{0});
  ASSERT_TRUE(pump_until_true(s, bob, [&] { return bob.tell.lines_of(ChatLineTag::TellIn).size() == 1; }));

  // Bob signs out; the relay says so. Then he signs in again, with a new tell key.
  bob.sign_out();
  router->leave(1);
  ASSERT_TRUE(relay_.wait_for_ws_end(1, testing::kEventWait));
  relay_.ws_send_text(0, R"({"type":"operator_left","operator_id":"OP-BOB","alias":"Bob"})");
  relay_.ws_send_text(0, R"({"type":"chat_broadcast","channel":"#say","from_alias":"Wren","text":"marker","ts_unix_ms":1})");
  ASSERT_TRUE(pump_until_true(s, bob, [&] { return !s.chat_deck->lines.empty() && s.chat_deck->lines.back().text == "marker"; }));
  bob.start(*s.runtime, relay_.base_url());
  ASSERT_TRUE(pump_until_true(s, bob, [&] { return bob.connected; }));
  ASSERT_TRUE(relay_.wait_for_ws_frames(2, 1, testing::kEventWait));

  // The clock has not moved: "see you" went to the old key seconds ago, so the
  // new key's answer seals it again, silently, before the tell that waited.
  const std::size_t seen = bob.tell.lines_of(ChatLineTag::TellIn).size();
  run_slash_command(s, "/tell Bob welcome back", ChatInputDeck{0});
  ASSERT_TRUE(pump_until_true(s, bob, [&] { return bob.tell.lines_of(ChatLineTag::TellIn).size() == seen + 2; }));
  const auto in = bob.tell.lines_of(ChatLineTag::TellIn);
  EXPECT_EQ(in[seen]->text, "see you");
  EXPECT_EQ(in[seen + 1]->text, "welcome back");
  EXPECT_TRUE(bob.tell.system_texts().empty());
  EXPECT_EQ(lines_of(ChatLineTag::TellOut), (std::vector<std::string>{"see you", "welcome back"}));
  std::vector<std::string> sent;
  json last;
  for (const testing::WsFrame& f : relay_.ws_frames(0)) {
    if (f.kind != testing::WsFrame::Kind::Text) continue;
    last = json::parse(f.data);
    std::string what = last.at("type").get<std::string>();
    if (last.contains("target_alias")) what += " " + last.at("target_alias").get<std::string>();
    sent.push_back(std::move(what));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"register_dm_key", "request_dm_key bob", "encrypted_tell Bob",
                                            "request_dm_key bob", "encrypted_tell Bob", "encrypted_tell Bob"}));
  EXPECT_EQ(last.at("recipient_ephem_x25519_pubkey_hex").get<std::string>(), bob.tell.session().key->public_key_hex);
}

}  // namespace
}  // namespace talvo::test
