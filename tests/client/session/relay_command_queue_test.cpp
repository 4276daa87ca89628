/*
 * Checks the path between the client and a relay session in both directions. Outgoing messages go
 * through a queue whose copies share one state, so the session keeps working on its copy after the
 * client has released the handle. Incoming events carry the generation of the session that sent
 * them, and the drain passes on those of the current generation and discards the rest. Releasing a
 * handle ties the two together: it signals stop, closes the queue and leaves no current
 * generation.
 */
#include "client/session/relay_command_queue.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "client/session/net_event_channel.hpp"
#include "client/session/relay_session_handle.hpp"

namespace talvo {
namespace {

ClientWsMsg chat(std::string text) {
  client_msg::Chat c;
  c.text = std::move(text);
  return c;
}

TEST(RelayCommandQueue, KeepsOrderAcrossCopies) {
  RelayCommandQueue q;
  // The copy is no second queue: what is pushed through either one comes out of the first in a
  // single order.
  const RelayCommandQueue copy = q;
  EXPECT_TRUE(q.push(chat("a")));
  EXPECT_TRUE(copy.push(client_msg::CampLogout{}));
  EXPECT_TRUE(q.push(chat("b")));
  const auto all = q.take_all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], chat("a"));
  EXPECT_TRUE(std::holds_alternative<client_msg::CampLogout>(all[1]));
  EXPECT_EQ(all[2], chat("b"));
  // Taking all the messages emptied the queue, so a single take finds none.
  EXPECT_FALSE(q.try_take());
}

TEST(RelayCommandQueue, RefusesPushesOnceClosedButKeepsWhatWasQueued) {
  RelayCommandQueue q;
  ASSERT_TRUE(q.push(chat("kept")));
  q.close();
  EXPECT_TRUE(q.is_closed());
  EXPECT_FALSE(q.push(chat("refused")));
  // Closing stops new messages but not the delivery of old ones, so the message accepted earlier
  // can still be taken.
  EXPECT_EQ(q.size(), 1u);
  EXPECT_EQ(q.try_take(), std::optional<ClientWsMsg>(chat("kept")));
  EXPECT_FALSE(q.try_take());
}

TEST(RelayCommandQueue, ListenerHearsEveryAcceptedPushAndTheClose) {
  RelayCommandQueue q;
  int calls = 0;
  q.set_listener([&] { ++calls; });
  q.push(chat("1"));
  q.push(chat("2"));
  q.close();
  q.push(chat("3"));  // refused: no call
  q.close();          // already closed: no call
  // Two accepted pushes and the first close make three calls.
  EXPECT_EQ(calls, 3);
}

TEST(RelayCommandQueue, ManyProducersLoseNothing) {
  RelayCommandQueue q;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Numbers do not overlap between threads: thread 1 sends 2000 to 3999, for example.
      for (int i = 0; i < kEach; ++i) q.push(chat(std::to_string(t * kEach + i)));
    });
  }
  std::size_t taken = 0;
  // Takes while the producers are still pushing. The loop ends once 4 * 2000 = 8000 messages are
  // out, so a lost one would show as a test that does not finish.
  while (taken < kThreads * kEach) {
    if (q.try_take()) ++taken;
  }
  for (auto& th : threads) th.join();
  // Looked at after the join, when no push can follow; an empty queue means nothing was delivered
  // on top of the 8000.
  EXPECT_EQ(q.size(), 0u);
}

TEST(RelaySessionHandle, ReleaseStopsClosesAndEmptiesTheHandle) {
  RelaySessionHandle h;
  h.generation = next_relay_generation();
  int stops = 0;
  h.stop.set_listener([&] { ++stops; });
  // Copies made before the move act as the session's side, through which the effects stay visible
  // once the handle is gone.
  const RelayCommandQueue session_side = h.queue;
  const RelayStopSignal stop_side = h.stop;
  std::optional<RelaySessionHandle> handle = std::move(h);
  ASSERT_TRUE(handle->queue.push(chat("last words")));

  release_relay_session(handle);
  EXPECT_FALSE(handle.has_value());
  EXPECT_EQ(current_relay_generation(handle), kNoRelayGeneration);
  EXPECT_TRUE(stop_side.stop_requested());
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(session_side.is_closed());
  EXPECT_EQ(session_side.size(), 1u);  // still sent by the session before it closes
  release_relay_session(handle);       // nothing to release: harmless
}

TEST(RelaySessionHandle, GenerationsAreFreshAndNeverTheNoneValue) {
  const u64 a = next_relay_generation();
  const u64 b = next_relay_generation();
  EXPECT_NE(a, kNoRelayGeneration);
  EXPECT_GT(b, a);
}

TEST(NetEvent, KindsFollowTheMessagesThenTheSessionEvents) {
  // The kind is the message's place among the server messages, 0 to 46, and the session events
  // continue from 47. Another message type would shift every number after it.
  EXPECT_EQ(net_event_kind(ServerWsMsg{server_msg::Welcome{}}), 0u);
  EXPECT_EQ(net_event_kind(ServerWsMsg{server_msg::Pong{}}), 46u);
  EXPECT_EQ(net_event_kind(net_event::Connected{}), 47u);
  EXPECT_EQ(net_event_kind(net_event::Disconnected{"x", 1}), 48u);
  EXPECT_EQ(net_event_kind(net_event::AuthRejected{}), 49u);
  EXPECT_EQ(net_event_kind(net_event::RttMeasured{3}), 50u);
}

TEST(DrainNetEvents, AppliesOnlyTheCurrentGenerationInOrder) {
  auto [tx, rx] = make_net_event_channel();
  tx.send({1, net_event::Connected{}});
  tx.send({2, net_event::Connected{}});
  tx.send({2, net_event::RttMeasured{5}});
  tx.send({1, ServerWsMsg{server_msg::Welcome{}}});  // late welcome of the old session
  tx.send({2, net_event::Disconnected{"stream ended", 1}});
  std::vector<u64> kinds;
  // The events of generation 2 number three and keep their order. The two of generation 1 are left
  // out of the count but are removed from the channel too, as the last check shows.
  EXPECT_EQ(drain_net_events(rx, u64{2}, [&](NetEvent ev) { kinds.push_back(net_event_kind(ev.body)); }), 3u);
  EXPECT_EQ(kinds, (std::vector<u64>{47, 50, 48}));
  EXPECT_FALSE(rx.try_recv());
}

TEST(DrainNetEvents, DropsEverythingWhileNoSessionRuns) {
  auto [tx, rx] = make_net_event_channel();
  tx.send({3, ServerWsMsg{server_msg::Welcome{}}});
  // An event of any real generation is dropped here, because kNoRelayGeneration is not handed out
  // to a session.
  EXPECT_EQ(drain_net_events(rx, kNoRelayGeneration, [](NetEvent) { FAIL(); }), 0u);
  EXPECT_FALSE(rx.try_recv());
}

TEST(DrainNetEvents, JudgesLaterEventsAgainstASessionReleasedMidDrain) {
  auto [tx, rx] = make_net_event_channel();
  std::optional<RelaySessionHandle> handle = RelaySessionHandle{{}, {}, next_relay_generation()};
  const u64 g = handle->generation;
  tx.send({g, net_event::AuthRejected{}});
  tx.send({g, ServerWsMsg{server_msg::Welcome{}}});
  std::vector<u64> kinds;
  // The generation is passed as a function and asked for again during the drain. Handling the
  // rejection releases the handle, so the welcome behind it no longer matches and just 49 is
  // recorded.
  drain_net_events(rx, [&] { return current_relay_generation(handle); }, [&](NetEvent ev) {
    kinds.push_back(net_event_kind(ev.body));
    if (std::holds_alternative<net_event::AuthRejected>(ev.body)) release_relay_session(handle);
  });
  EXPECT_EQ(kinds, (std::vector<u64>{49}));
}

}  // namespace
}  // namespace talvo
