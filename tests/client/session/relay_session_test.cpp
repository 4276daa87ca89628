// The relay session task against the test relay, over real sockets.
#include "client/session/relay_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "relay_session_support.hpp"
#include "support/relay_frames.hpp"
#include "wire/client_msg.hpp"
#include "support/event_wait.hpp"

namespace talvo::testing {
namespace {

using Kind = WsFrame::Kind;

// std::get throws std::bad_variant_access when the event holds another kind, so a test that calls
// this on the wrong event fails there. The reference points into `ev`; for an element of `applied`
// it is good only until the next drain, which may move the vector's storage.
const net_event::Disconnected& disconnected(const NetEvent& ev) { return std::get<net_event::Disconnected>(ev.body); }

// Used for both sides of a check: pushed on the queue as a command, and passed to
// encode_client_ws_msg to build the text the relay should have received.
ClientWsMsg chat(std::string text) {
  client_msg::Chat c;
  c.channel = "#say";
  c.text = std::move(text);
  return c;
}

// With these settings the relay records the request but the session never reaches Connected, which
// holds it in its connecting phase until the deadline or a stop.
WsSettings stalled_handshake() {
  WsSettings w;
  w.stall_handshake = true;
  return w;
}

// Copies the matching frames in the order the relay recorded them, so that a check on one kind
// does not depend on other frames in between.
std::vector<WsFrame> of_kind(const std::vector<WsFrame>& frames, Kind kind) {
  std::vector<WsFrame> out;
  for (const auto& f : frames) {
    if (f.kind == kind) out.push_back(f);
  }
  return out;
}

TEST(RelaySession, ConnectsWithTheTokenInTheQueryAndOnlyStandardHeaders) {
  // The relay comes before the harness in each test because the harness keeps a reference to it.
  // Locals are destroyed in reverse order, so the session is released while the relay still
  // exists.
  TestRelay relay;
  SessionHarness s(relay);
  // The inner space of the token must arrive as `+`, while the outer spaces of the char_id below
  // are trimmed away.
  auto config = s.config("se cret");
  config.char_id = " char-9 ";
  s.start(config);
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  ASSERT_EQ(s.kinds(), (std::vector<u64>{kConnected}));
  EXPECT_EQ(s.applied[0].generation, s.generation());
  ASSERT_TRUE(relay.wait_for_ws_connections(1, kEventWait));
  const RecordedRequest up = relay.ws_upgrade(0);
  EXPECT_EQ(up.target, "/v1/ws?token=se+cret&client_ver=0.2.25&char_id=char-9");
  EXPECT_FALSE(up.header("user-agent"));
  EXPECT_FALSE(up.header("authorization"));
  EXPECT_TRUE(up.header("sec-websocket-key"));
}

// Nothing listens at the base URL, so each attempt ends in a Disconnected carrying the wait before
// the next one. The waits count session seconds of 20 ms: five events need 20 + 40 + 100 + 100 =
// 260 ms of backoff.
TEST(RelaySession, RetriesAfterOneTwoThenFiveSeconds) {
  TestRelay relay;
  SessionHarness s(relay);
  auto config = s.config();
  config.base_url = TestRelay::refused_base_url();
  s.start(config);
  const auto& evs = s.wait_events(5, kEventWait);
  ASSERT_EQ(evs.size(), 5u);
  std::vector<u64> delays;
  for (const auto& ev : evs) delays.push_back(disconnected(ev).retry_secs);
  EXPECT_EQ(delays, (std::vector<u64>{1, 2, 5, 5, 5}));
  EXPECT_FALSE(disconnected(evs[0]).reason.empty());
}

// Nine events are due: Connected and Disconnected for each of the three dropped connections, then
// Connected, the welcome and Disconnected on the fourth. The welcome is therefore at index 7. A
// Connected alone does not reset the count, or the first three delays would all be 1; without the
// reset by the welcome the last delay would be 5.
TEST(RelaySession, AWelcomeRestartsTheBackoffCount) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  // Three dropped connections without a welcome: 1, 2, 5.
  for (std::size_t conn = 0; conn < 3; ++conn) {
    // Connections are numbered from 0 in the order the relay accepts them, so number `conn` exists
    // only once `conn + 1` have been counted.
    ASSERT_TRUE(relay.wait_for_ws_connections(conn + 1, kEventWait));
    relay.ws_drop(conn);
  }
  ASSERT_TRUE(relay.wait_for_ws_connections(4, kEventWait));
  relay.ws_send_text(3, relay_frame("welcome"));
  relay.ws_send_close(3);
  ASSERT_EQ(s.wait_events(9, kEventWait).size(), 9u);
  std::vector<u64> delays;
  std::vector<std::string> reasons;
  for (const auto& ev : s.applied) {
    if (const auto* d = std::get_if<net_event::Disconnected>(&ev.body)) {
      delays.push_back(d->retry_secs);
      reasons.push_back(d->reason);
    }
  }
  EXPECT_EQ(delays, (std::vector<u64>{1, 2, 5, 1}));
  // The reason tells the two endings apart: a socket that just goes away is "stream ended", a
  // Close frame is "relay closed socket".
  EXPECT_EQ(reasons, (std::vector<std::string>{"stream ended", "stream ended", "stream ended", "relay closed socket"}));
  EXPECT_EQ(s.kinds()[7], kMessage0);  // the welcome, before the last Disconnected
}

// Unlike other refused upgrades, a 401 is final. The pause below is longer than the first three
// backoff waits together (20 + 40 + 100 = 160 ms), so a retry would show up as a second request.
TEST(RelaySession, A401EndsTheSessionWithExactlyOneAuthRejected) {
  TestRelay relay;
  relay.ws_settings({.reject_token = "revoked"});
  SessionHarness s(relay);
  s.start(s.config("revoked"));
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kAuthRejected}));
  // No retry follows: nothing more arrives, the relay sees one upgrade only,
  // and the ended session refuses pushes.
  std::this_thread::sleep_for(300ms);
  // wait_events stopped draining at the first event, so a later one would still sit in the channel
  // without this call.
  s.drain();
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kAuthRejected}));
  EXPECT_EQ(relay.request_count(), 1u);
  EXPECT_FALSE(s.handle->queue.push(chat("after")));
}

// A 404 is an ordinary connect failure: it is reported with its HTTP status and a retry delay,
// where a 401 would have ended the session.
TEST(RelaySession, UpgradeOnAnotherPathFailsAndRetries) {
  TestRelay relay;
  WsSettings elsewhere;
  elsewhere.path = "/elsewhere";
  relay.ws_settings(elsewhere);
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  EXPECT_EQ(disconnected(s.applied[0]).retry_secs, 1u);
  EXPECT_EQ(disconnected(s.applied[0]).reason, "WebSocket upgrade refused: HTTP 404");
}

TEST(RelaySession, AStalledHandshakeFailsAtTheDeadline) {
  TestRelay relay;
  relay.ws_settings(stalled_handshake());
  SessionHarness s(relay);
  auto config = s.config();
  config.timings = short_deadline_timings();
  // Taken before the start, so the measured span covers the whole deadline. Only the lower bound
  // of 12 * 20 = 240 ms is checked, since a loaded machine can make the event later but not
  // earlier.
  const auto start = std::chrono::steady_clock::now();
  s.start(config);
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 12 * fast_timings().second);
  EXPECT_EQ(disconnected(s.applied[0]), (net_event::Disconnected{"WebSocket connect timeout", 1}));
}

TEST(RelaySession, AStopWhileConnectingOrInBackoffEndsWithoutAnEvent) {
  TestRelay relay;
  relay.ws_settings(stalled_handshake());
  SessionHarness s(relay);
  auto config = s.config();
  // With the 250 session seconds from fast_timings the deadline is now 250 s, so no timeout event
  // can come up during this test.
  config.timings.second = 1000ms;  // a deadline far away
  s.start(config);
  // The request has reached the relay and gets no answer, so the release below meets a session in
  // the middle of its handshake.
  ASSERT_TRUE(relay.wait_for_requests(1, kEventWait));
  // A copy taken before the release, so the queue can still be asked whether it is closed once the
  // handle has been given up.
  const RelayCommandQueue queue = s.handle->queue;
  release_relay_session(s.handle);
  std::this_thread::sleep_for(100ms);
  s.drain();
  EXPECT_TRUE(s.applied.empty());
  EXPECT_TRUE(queue.is_closed());

  // In the backoff wait.
  config.base_url = TestRelay::refused_base_url();
  // A session second is still 1000 ms here, so the first backoff wait lasts a full second and the
  // release falls inside it.
  s.start(config);
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  // Read while the session is still held. The loop below takes events straight from the channel
  // and compares this number itself, because drain would filter out events of a generation that is
  // no longer current.
  const u64 old = s.generation();
  release_relay_session(s.handle);
  std::this_thread::sleep_for(100ms);
  while (auto ev = s.events_rx.try_recv()) EXPECT_NE(ev->generation, old) << "event after the stop";
}

TEST(RelaySession, KeepaliveGoesOutAfterOnePeriodThenEveryPeriod) {
  TestRelay relay;
  SessionHarness s(relay);
  auto config = s.config();
  config.timings.keepalive_secs = 5;  // 100 ms
  // The 5 repeats `keepalive_secs` above; the two must change together or the bounds at the end
  // check the wrong period.
  const auto period = 5 * config.timings.second;
  // The handshake ends after the start; the test sees it end only later,
  // and on a loaded machine much later, so the start is what bounds the pings.
  const auto started = std::chrono::steady_clock::now();
  s.start(config);
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  // Each keepalive is two frames, a WebSocket Ping and then a JSON ping as text, so four frames
  // are two rounds.
  ASSERT_TRUE(relay.wait_for_ws_frames(0, 4, kEventWait));
  const auto frames = relay.ws_frames(0);
  ASSERT_EQ(frames[0].kind, Kind::Ping);
  EXPECT_EQ(frames[0].data, "talvo");
  ASSERT_EQ(frames[1].kind, Kind::Text);
  // Only the prefix is compared because the timestamp after it differs on each run.
  EXPECT_TRUE(frames[1].data.starts_with(R"({"type":"ping","seq":0,"client_ts_us":)")) << frames[1].data;
  ASSERT_EQ(frames[2].kind, Kind::Ping);
  ASSERT_EQ(frames[3].kind, Kind::Text);
  // The first pair one period after the handshake, the next one period later.
  EXPECT_GE(frames[0].at - started, period);
  EXPECT_GE(frames[2].at - started, 2 * period);
}

// Both pongs yield an RttMeasured, but only the one with seq 7 also comes through as a message,
// after its RTT. That makes four events: Connected, two RTTs and the message of kind 46.
TEST(RelaySession, PongsGiveRttAndOnlyNonZeroSeqPongsArePassedOn) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  const u64 now = unix_time_micros();
  relay.ws_send_text(0, fmt::format(R"({{"type":"pong","seq":0,"client_ts_us":{}}})", now));
  relay.ws_send_text(0, fmt::format(R"({{"type":"pong","seq":7,"client_ts_us":{}}})", now));
  ASSERT_EQ(s.wait_events(4, kEventWait).size(), 4u);
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kConnected, kRtt, kRtt, 46}));
  // The body is a variant in a variant: first the relay message is taken from the event, then the
  // Pong from the message.
  EXPECT_EQ(std::get<server_msg::Pong>(std::get<ServerWsMsg>(s.applied[3].body)).seq, 7u);
}

// Times are in microseconds and the result in milliseconds: 1499 µs gives 1 and 1500 µs gives 2. A
// sent time 5 µs ahead of now gives 0, not a wrapped difference.
TEST(RelaySessionRtt, RoundsHalfUpAndClampsFutureTimes) {
  EXPECT_EQ(relay_rtt_ms(1'000'000, 1'000'000 - 1'499), 1u);
  EXPECT_EQ(relay_rtt_ms(1'000'000, 1'000'000 - 1'500), 2u);
  EXPECT_EQ(relay_rtt_ms(1'000'000, 1'000'000 + 5), 0u);
  EXPECT_EQ(relay_rtt_ms(1'000'000, 1'000'000), 0u);
}

// Of the five frames sent before the Close only the system_notice, kind 40, becomes an event. It
// comes after the bad frames, so its arrival also shows that they did not end the connection.
TEST(RelaySession, IgnoresBinaryAndBadFramesAnswersPingsAndReportsAClose) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  relay.ws_send_binary(0, std::string("\x01\x02", 2));
  relay.ws_send_text(0, "{not json");
  relay.ws_send_text(0, R"({"type":"no_such_kind"})");
  relay.ws_send_ping(0, "hi");
  relay.ws_send_text(0, R"({"type":"system_notice","text":"still here"})");
  // The answer first: a Close on its way would swallow it.
  ASSERT_TRUE(relay.wait_for_ws_frames(0, 1, kEventWait));
  relay.ws_send_close(0);
  ASSERT_EQ(s.wait_events(3, kEventWait).size(), 3u);
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kConnected, 40, kDisconnected}));
  EXPECT_EQ(disconnected(s.applied[2]), (net_event::Disconnected{"relay closed socket", 1}));
  // Filtered by kind, since the relay may also have recorded a frame that belongs to the closing.
  const auto pongs = of_kind(relay.ws_frames(0), Kind::Pong);
  ASSERT_EQ(pongs.size(), 1u);
  EXPECT_EQ(pongs[0].data, "hi");
}

// The expected kinds are built by running the same decoder on each fixture frame. A frame that
// does not decode adds nothing, a pong with seq 0 adds only an RTT, another pong adds an RTT and
// itself, and any other message adds itself.
TEST(RelaySession, EveryFixtureFrameArrivesAsItsMessageOrNotAtAll) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  std::vector<u64> expected{kConnected};
  for (const auto& c : load_relay_frames()) {
    relay.ws_send_text(0, c.frame);
    auto decoded = decode_server_ws_msg(c.frame);
    // Checks the decoder against the fixture's own verdict first, so that a disagreement is
    // reported with its fixture line and not as a mismatch in the long list below.
    ASSERT_EQ(decoded.has_value(), c.expect != RelayFrameCase::Expect::Error) << "fixture line " << c.line;
    if (!decoded) continue;
    if (const auto* pong = std::get_if<server_msg::Pong>(&*decoded)) {
      expected.push_back(kRtt);
      if (pong->seq == 0) continue;
    }
    // The kind of a message event is its index in the message variant, so the two can be compared
    // directly.
    expected.push_back(decoded->index());
  }
  ASSERT_EQ(s.wait_events(expected.size(), kEventWait).size(), expected.size());
  EXPECT_EQ(s.kinds(), expected);
}

TEST(RelaySession, ADropWithoutCloseIsAStreamEnd) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  relay.ws_drop(0);
  ASSERT_EQ(s.wait_events(2, kEventWait).size(), 2u);
  EXPECT_EQ(disconnected(s.applied[1]), (net_event::Disconnected{"stream ended", 1}));
  EXPECT_TRUE(relay.wait_for_ws_connections(2, kEventWait));  // and it reconnects
}

// The text is one byte over the limit, 4,194,305 bytes. Its content is not JSON either, but a bad
// frame within the limit would be skipped without an event, so the Disconnected here comes from
// the size.
TEST(RelaySession, AMessageAboveTheCapEndsTheConnectionThenReconnects) {
  TestRelay relay;
  SessionHarness s(relay);
  auto config = s.config();
  config.message_limit = 4 * 1024 * 1024;
  s.start(config);
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  relay.ws_send_text(0, std::string(4 * 1024 * 1024 + 1, ' '));
  ASSERT_EQ(s.wait_events(3, kEventWait).size(), 3u);
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kConnected, kDisconnected, kConnected}));
  EXPECT_EQ(disconnected(s.applied[1]).reason, "relay message larger than 4 MiB refused; connection dropped");
  EXPECT_EQ(disconnected(s.applied[1]).retry_secs, 1u);
}

TEST(RelaySession, CommandsGoOutInOrderAndReleaseFlushesThemBeforeTheClose) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  ASSERT_TRUE(s.handle->queue.push(chat("one")));
  // Once "one" has arrived the session is known to be sending. The next three are pushed right
  // before the release, so they test that queued commands still go out ahead of the Close.
  ASSERT_TRUE(relay.wait_for_ws_frames(0, 1, kEventWait));
  for (const char* t : {"two", "three", "four"}) ASSERT_TRUE(s.handle->queue.push(chat(t)));
  release_relay_session(s.handle);
  ASSERT_TRUE(relay.wait_for_ws_end(0, kEventWait));
  const auto frames = relay.ws_frames(0);
  ASSERT_EQ(frames.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].kind, Kind::Text);
    EXPECT_EQ(frames[i].data, encode_client_ws_msg(chat(std::array{"one", "two", "three", "four"}[i])));
  }
  EXPECT_EQ(frames[4].kind, Kind::Close);
  // An empty payload means that the Close carries no status code or reason.
  EXPECT_EQ(frames[4].data, "");
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(s.events_rx.try_recv());  // and no event at all
}

TEST(RelaySession, CampLogoutClosesAndEndsWithNoEvent) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  // Copied so that the last check can push on the queue of the session that has ended.
  const RelayCommandQueue queue = s.handle->queue;
  // Queued together: the session takes them one by one.
  queue.push(chat("bye"));
  queue.push(client_msg::CampLogout{});
  queue.push(chat("never sent"));
  ASSERT_TRUE(relay.wait_for_ws_end(0, kEventWait));
  // Three frames although four could have gone out: the logout ends the sending, and the chat
  // queued behind it is discarded.
  const auto frames = relay.ws_frames(0);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].data, encode_client_ws_msg(chat("bye")));
  EXPECT_EQ(frames[1].data, R"({"type":"camp_logout"})");
  EXPECT_EQ(frames[2].kind, Kind::Close);
  std::this_thread::sleep_for(100ms);
  s.drain();
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kConnected}));
  // A reconnect would have come after a first backoff of 20 ms, well within the pause above.
  EXPECT_EQ(relay.ws_connection_count(), 1u);
  EXPECT_FALSE(queue.push(chat("late")));
}

TEST(RelaySession, CommandsQueuedWhileDisconnectedAreDropped) {
  TestRelay relay;
  relay.ws_settings(stalled_handshake());
  SessionHarness s(relay);
  auto config = s.config();
  config.timings = short_deadline_timings();
  s.start(config);
  // Pushed during the stalled handshake. When the 240 ms deadline passes, the command must be
  // dropped and not kept for the next connection.
  s.handle->queue.push(chat("lost"));
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);  // the timeout
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kDisconnected}));
  // Default settings lift the stall, so a later retry can complete its handshake.
  relay.ws_settings({});
  // The short deadline holds for the retries too: on a loaded machine a
  // handshake may miss it and be retried, so the session is connected once
  // Connected arrives, on the last connection the relay accepted.
  const auto connected = [&] {
    const std::vector<u64> kinds = s.kinds();
    return std::find(kinds.begin(), kinds.end(), kConnected) != kinds.end();
  };
  // Each pass waits for one more event, starting at 2 because the timeout is already in. If one
  // retry misses its deadline the events are Disconnected, Disconnected, Connected, and the loop
  // ends after n = 3. A pass with no new event fails the test.
  for (std::size_t n = 2; !connected(); ++n) ASSERT_EQ(s.wait_events(n, kEventWait).size(), n);
  const std::size_t conn = relay.ws_connection_count() - 1;
  ASSERT_TRUE(s.handle->queue.push(chat("sent")));
  ASSERT_TRUE(relay.wait_for_ws_frames(conn, 1, kEventWait));
  // "sent" being the very first frame shows that "lost" did not go out ahead of it; the loop below
  // covers the earlier connections.
  EXPECT_EQ(relay.ws_frames(conn)[0].data, encode_client_ws_msg(chat("sent")));
  for (std::size_t i = 0; i < conn; ++i)
    for (const WsFrame& f : relay.ws_frames(i)) EXPECT_NE(f.data, encode_client_ws_msg(chat("lost")));
}

TEST(RelaySession, AReplacedSessionsLateEventsAreDropped) {
  TestRelay relay;
  SessionHarness s(relay);
  s.start(s.config("first"));
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  const u64 first = s.generation();
  // The old session's late welcome is on its way when the UI replaces it.
  relay.ws_send_text(0, relay_frame("welcome"));
  // Nothing is drained during this pause, so the welcome has time to reach the channel and wait
  // there under the first generation.
  std::this_thread::sleep_for(200ms);
  s.start(s.config("second"));
  ASSERT_TRUE(relay.wait_for_ws_connections(2, kEventWait));
  relay.ws_send_text(1, R"({"type":"system_notice","text":"second"})");
  // Removes the first session's Connected. The start did not drain, so the old welcome is still in
  // the channel and meets the generation filter in the next wait_events.
  s.applied.clear();
  ASSERT_EQ(s.wait_events(2, kEventWait).size(), 2u);
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kConnected, 40}));
  for (const auto& ev : s.applied) EXPECT_NE(ev.generation, first);
}

// These faults cannot be cured by trying again, so the single Disconnected has retry_secs 0 and
// the session ends. The 50 ms pause exceeds the first backoff of 20 ms, which would bring a second
// event if it did retry.
TEST(RelaySession, EndsOnABadBaseUrlWithAFault) {
  TestRelay relay;
  SessionHarness s(relay);
  const std::pair<const char*, const char*> cases[] = {
      {"ftp://127.0.0.1", "Unsupported relay URL scheme 'ftp'"},
      {"::", "Invalid TALVO relay base URL"},
      {"http://relay.example.com",
       "refusing plain ws:// to relay.example.com: a token or password must not cross a network in clear text"},
  };
  for (const auto& [base, reason] : cases) {
    auto config = s.config();
    config.base_url = base;
    // Cleared before each start so that index 0 is the event of this case.
    s.applied.clear();
    s.start(config);
    ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
    EXPECT_EQ(disconnected(s.applied[0]), (net_event::Disconnected{reason, 0}));
    std::this_thread::sleep_for(50ms);
    s.drain();
    EXPECT_EQ(s.applied.size(), 1u);
  }
}

TEST(RelaySession, WssWithTheTestCaConnects) {
  TestRelay relay({.tls = true});
  // Set before the harness exists, so the CA is in place when the session connects and stays so
  // until after the session is released.
  ScopedCaFile ca(relay.ca_cert_file());
  SessionHarness s(relay);
  s.start(s.config());
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  EXPECT_EQ(s.kinds(), (std::vector<u64>{kConnected}));
  relay.ws_send_text(0, R"({"type":"system_notice","text":"over tls"})");
  ASSERT_EQ(s.wait_events(2, kEventWait).size(), 2u);
  ASSERT_TRUE(s.handle->queue.push(chat("back")));
  ASSERT_TRUE(relay.wait_for_ws_frames(0, 1, kEventWait));
  EXPECT_EQ(relay.ws_frames(0)[0].data, encode_client_ws_msg(chat("back")));
}

TEST(RelaySession, WssToAHostTheCertificateDoesNotNameFails) {
  // The CA is installed as in the test above, so the host name is the only thing that does not
  // match.
  TestRelay relay({.tls = true, .cert_host = "relay.example", .cert_loopback_ip = false});
  ScopedCaFile ca(relay.ca_cert_file());
  SessionHarness s(relay);
  s.start(s.config());  // https://localhost:port
  ASSERT_EQ(s.wait_events(1, kEventWait).size(), 1u);
  // A failed certificate check counts as a connect failure with a normal retry, and no WebSocket
  // connection is ever made.
  EXPECT_EQ(disconnected(s.applied[0]).retry_secs, 1u);
  EXPECT_EQ(relay.ws_connection_count(), 0u);
}

}  // namespace
}  // namespace talvo::testing
