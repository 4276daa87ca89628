// A frame that does not decode, however large and however it fails (out of
// memory included), is dropped and the connection goes on; any other
// failure inside the live loop ends the connection visibly and reconnects.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "relay_session_support.hpp"
#include "support/alloc_meter.hpp"
#include "wire/client_msg.hpp"

namespace talvo::testing {
namespace {

constexpr u64 kPong = server_msg_index<server_msg::Pong>;
constexpr std::size_t kFailFrom = std::size_t{1} << 20;

// A frame of `kind` whose list `key` holds `n` one-digit numbers: refused
// at its first element.
std::string tiny_elements(std::size_t n, std::string_view kind = "world_snapshot", std::string_view key = "operators") {
  std::string s = fmt::format(R"({{"type":"{}","{}":[)", kind, key);
  for (std::size_t i = 0; i < n; ++i) s += i ? ",1" : "1";
  return s + "]}";
}

std::string deep_and_padded() {
  // No "text": refused after the whole frame was read.
  std::string s = R"({"type":"system_notice","pad":")" + std::string(std::size_t{2} << 20, 'p') + R"(","deep":)";
  s.append(125, '[');
  s.append(125, ']');
  return s + "}";
}

std::string pong(u32 seq) { return fmt::format(R"({{"type":"pong","seq":{},"client_ts_us":1}})", seq); }

u32 pong_seq(const NetEvent& ev) { return std::get<server_msg::Pong>(std::get<ServerWsMsg>(ev.body)).seq; }

TEST(RelayFrameFailure, TheConnectionOutlivesFramesThatDoNotDecode) {
  struct Case {
    const char* name;
    std::string frame;
    bool out_of_memory;  // every allocation of a MiB or more fails meanwhile
  };
  const Case cases[] = {
      {"large frame refused", tiny_elements(std::size_t{1} << 20), false},
      {"deep and padded frame", deep_and_padded(), false},
      // A corpse's loot list is read whole into the buffer before it is
      // decoded: 128 Ki values need 2 MiB, and the decode runs out of memory.
      {"decode out of memory", tiny_elements(std::size_t{128} << 10, "corpse_opened", "items"), true},
  };
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1).size(), 1u);
  ASSERT_TRUE(relay.wait_for_ws_connections(1, kEventWait));
  u32 seq = 1;
  std::vector<u64> expected{kConnected};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    relay.ws_send_text(0, pong(seq));
    expected.insert(expected.end(), {kRtt, kPong});
    ASSERT_EQ(s.wait_events(expected.size()).size(), expected.size());
    {
      std::optional<AllocFailure> failing;
      if (c.out_of_memory) failing.emplace(kFailFrom);
      relay.ws_send_text(0, c.frame);
      relay.ws_send_text(0, pong(seq + 1));
      expected.insert(expected.end(), {kRtt, kPong});
      ASSERT_EQ(s.wait_events(expected.size()).size(), expected.size());
    }
    EXPECT_EQ(s.kinds(), expected);
    EXPECT_EQ(pong_seq(s.applied[expected.size() - 3]), seq);
    EXPECT_EQ(pong_seq(s.applied.back()), seq + 1);
    seq += 2;
  }
  EXPECT_EQ(relay.ws_connection_count(), 1u);
}

// Running out of memory anywhere else in the loop (here while a command of
// a few MiB is written out) is no dropped frame: the connection ends with a
// Disconnected and the session connects again.
TEST(RelayFrameFailure, AFailureOutsideTheDecodeEndsTheConnectionVisibly) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1).size(), 1u);
  ASSERT_TRUE(relay.wait_for_ws_connections(1, kEventWait));
  client_msg::Chat chat;
  chat.channel = "#say";
  chat.text = std::string(std::size_t{2} << 20, 'x');
  {
    AllocFailure failing(kFailFrom);
    ASSERT_TRUE(s.handle->queue.push(std::move(chat)));
    ASSERT_EQ(s.wait_events(2).size(), 2u);
  }
  ASSERT_EQ(s.kinds(), (std::vector<u64>{kConnected, kDisconnected}));
  const auto& d = std::get<net_event::Disconnected>(s.applied[1].body);
  EXPECT_EQ(d.reason, "relay session failed: std::bad_alloc");
  EXPECT_EQ(d.retry_secs, 1u);
  // The usual reconnect, and the new connection works.
  ASSERT_EQ(s.wait_events(3).size(), 3u);
  EXPECT_EQ(s.kinds()[2], kConnected);
  ASSERT_TRUE(relay.wait_for_ws_connections(2, kEventWait));
  relay.ws_send_text(1, pong(9));
  ASSERT_EQ(s.wait_events(5).size(), 5u);
  EXPECT_EQ(pong_seq(s.applied[4]), 9u);
}

}  // namespace
}  // namespace talvo::testing
