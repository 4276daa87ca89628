// The relay session task.
//
// Index
//   [SECTION] Wake-up        one notifier every source of the task pokes
//   [SECTION] Session        shared state, posting events
//   [SECTION] Connect        one attempt under the deadline, abandoned on stop
//   [SECTION] Live loop      fair passes over stop, keepalive, queue, socket
//   [SECTION] Attempt loop   URL, attempts, backoff
//
// Everything of one session runs on one strand: the task, its socket reader
// and its connect attempts. The queue and the stop signal are written from
// the UI thread; they wake the task through its notifier.
//
// Memory running out anywhere in the task ends the connection as a failure
// does: a Disconnected and the usual reconnect. The way there allocates
// nothing: the socket closed first, fixed reasons, and room for the closing
// event made ahead. Every way out of a connection closes its socket.
#include "client/session/relay_session.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "base/json_decode.hpp"
#include "base/random.hpp"
#include "client/runtime/awaiting.hpp"
#include "client/session/client_frame_text.hpp"
#include "client/session/relay_url.hpp"
#include "wire/client_msg.hpp"
#include "wire/server_msg.hpp"

namespace talvo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// [SECTION] Wake-up

// A notify from any thread ends the task's current wait (or the next one, if
// it is not waiting). Spurious wake-ups are allowed: every wait re-checks.
class Wake : public std::enable_shared_from_this<Wake> {
 public:
  explicit Wake(asio::any_io_executor strand) : strand_(strand), timer_(strand) {}

  void notify() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    pending_ = true;
    asio::post(strand_, [self = shared_from_this()] { self->timer_.cancel(); });
  }
  // The same from the strand itself, with no post: nothing to allocate, so
  // no wake-up is lost when memory has run out.
  void notify_here() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      pending_ = true;
    }
    timer_.cancel();
  }
  // On the strand. Returns at `deadline` or after a notify.
  asio::awaitable<void> wait_until(SteadyClock::time_point deadline) {
    {
      std::lock_guard lock(mutex_);
      if (pending_) {
        pending_ = false;
        co_return;
      }
    }
    // The check and this registration run in one step of the strand, and a
    // notify's cancel is posted to the strand: it cannot slip in between.
    timer_.expires_at(deadline);
    co_await timer_.async_wait(kAsTuple);
    std::lock_guard lock(mutex_);
    pending_ = false;
  }
  // No more posting: the task has ended (or the runtime is going away).
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  bool pending_ = false;
  bool closed_ = false;
  asio::any_io_executor strand_;
  asio::steady_timer timer_;
};

// [SECTION] Session

// Why a connection failed: a fixed text, or one the WebSocket client gave.
// Handing either on allocates nothing.
struct Failure {
  Failure() = default;
  // Implicit, so a loop ends with `co_return "stream ended";`.
  Failure(const char* fixed_reason) : fixed(fixed_reason) {}
  explicit Failure(std::string given) : text(std::move(given)) {}

  const char* fixed = nullptr;
  std::string text;
};

constexpr const char* kOutOfMemory = "relay session failed: out of memory";
constexpr const char* kTaskFailed = "relay session failed";
// Room for the longest fixed reason.
constexpr std::size_t kReasonRoom = 64;

struct Session {
  RelaySessionConfig config;
  RelayCommandQueue queue;
  RelayStopSignal stop;
  u64 generation = kNoRelayGeneration;
  NetEventSender events;
  RepaintHandle repaint;
  std::shared_ptr<Wake> wake;
  asio::any_io_executor strand;
  u64 reconnect_attempt = 0;
  // The closing event of a connection (Disconnected, AuthRejected) and its
  // fixed reason go into room made before the connection: telling the UI
  // that the link is down takes no memory.
  ChannelSlot<NetEvent> closing_slot;
  std::string closing_reason;
  // Set when the task ended by an exception and starts again (start_task).
  std::optional<Failure> resumed_after;

  std::chrono::milliseconds secs(u64 n) const { return config.timings.second * static_cast<i64>(n); }

  // The room is made first: an event that cannot be sent for want of it is
  // dropped here, its JSON trees let go before their destructor, which
  // allocates, runs while memory is short.
  void post(NetEventBody body) {
    ChannelSlot<NetEvent> slot;
    try {
      slot = events.reserve();
    } catch (...) {
      if (auto* msg = std::get_if<ServerWsMsg>(&body)) {
        std::visit([](auto& kind) { json_detail::release_json_trees(kind); }, *msg);
      }
      throw;
    }
    events.send(slot, NetEvent{generation, std::move(body)});
    repaint.request_repaint();
  }
  // Makes the room for the next closing event; allocates. The reason's room
  // first: a slot is never there without it.
  void prepare_closing() {
    if (closing_reason.capacity() < kReasonRoom) closing_reason.reserve(kReasonRoom);
    if (closing_slot.empty()) closing_slot = events.reserve();
  }
  // False when there was no room: making it ran out of memory after the
  // previous closing event, which the UI still shows, retry and all.
  bool post_closing(NetEventBody body) {
    if (closing_slot.empty()) return false;
    events.send(closing_slot, NetEvent{generation, std::move(body)});
    repaint.request_repaint();
    return true;
  }
  std::string reason_text(Failure& failure) {
    if (failure.fixed == nullptr) return std::move(failure.text);
    closing_reason.assign(failure.fixed);  // within the room made ahead
    return std::move(closing_reason);
  }
};

// The task's hold on a connection's socket. However the attempt ends (a
// failure, a stop, camp_logout, an exception, the runtime going away) the
// socket is closed here, so the reader ends with it and no connection
// lives on beside the next one. Closing allocates nothing and cannot throw.
struct SocketRelease {
  const std::shared_ptr<WsClient>& ws;
  ~SocketRelease() {
    if (ws) ws->abort();
  }
};

// Unhooks the UI side's wake-ups when the task ends, however it ends (the
// runtime may destroy the task while it waits), unless an exception ends
// it: the task then starts again (start_task) and the session goes on.
struct SessionEnd {
  Session& s;
  int unwinding = std::uncaught_exceptions();
  ~SessionEnd() {
    if (std::uncaught_exceptions() > unwinding) return;
    s.wake->close();
    s.queue.set_listener({});
    s.stop.set_listener({});
    // Pushes after the end are refused, so callers learn nothing was sent.
    s.queue.close();
  }
};

// Examines two or four sources in cyclic order from a random start.
std::size_t random_start(std::size_t n) { return static_cast<std::size_t>(thread_random().next_u64() % n); }

// [SECTION] Connect

enum class ConnectOutcome : u8 { Connected, Stopped, Rejected, Failed };

struct ConnectResult {
  ConnectOutcome outcome = ConnectOutcome::Failed;
  Failure failure;
};

struct ConnectDone {
  bool finished = false;
  bool out_of_memory = false;
  std::optional<WsConnectFailure> failure;
};

asio::awaitable<ConnectResult> connect_once(Session& s, const std::shared_ptr<WsClient>& ws, const std::string& url) {
  // The attempt runs beside the task so that a stop or the deadline can
  // abandon it without waiting for it. It ends seen, however it ends.
  auto done = std::make_shared<ConnectDone>();
  asio::co_spawn(
      s.strand,
      [ws, done, wake = s.wake, url]() -> asio::awaitable<void> {
        try {
          done->failure = co_await ws->connect(url);
        } catch (...) {
          done->out_of_memory = true;
        }
        done->finished = true;
        wake->notify_here();
      },
      asio::detached);
  const auto deadline = SteadyClock::now() + s.secs(s.config.timings.connect_deadline_secs);
  for (;;) {
    const bool stop_first = random_start(2) == 0;
    if (stop_first && s.stop.stop_requested()) break;
    if (done->finished) {
      if (done->out_of_memory) co_return ConnectResult{ConnectOutcome::Failed, Failure{kOutOfMemory}};
      if (!done->failure) co_return ConnectResult{ConnectOutcome::Connected, {}};
      if (done->failure->http_status == 401) co_return ConnectResult{ConnectOutcome::Rejected, {}};
      co_return ConnectResult{ConnectOutcome::Failed, Failure{std::move(done->failure->text)}};
    }
    if (!stop_first && s.stop.stop_requested()) break;
    if (SteadyClock::now() >= deadline) {
      ws->abort();
      co_return ConnectResult{ConnectOutcome::Failed, Failure{"WebSocket connect timeout"}};
    }
    co_await s.wake->wait_until(deadline);
  }
  ws->abort();
  co_return ConnectResult{ConnectOutcome::Stopped, {}};
}

// [SECTION] Live loop

// The socket's messages, read ahead by one long-lived reader: cancelling a
// read part-way would leave the stream unusable.
struct Inbox {
  std::deque<WsIncoming> items;
  // Why the reader stopped on an exception (out of memory), once the items
  // before it are taken: the connection then ends as after a failure.
  std::exception_ptr failure;
};

void start_reader(Session& s, const std::shared_ptr<WsClient>& ws, const std::shared_ptr<Inbox>& inbox) {
  asio::co_spawn(
      s.strand,
      [ws, inbox, wake = s.wake]() -> asio::awaitable<void> {
        // Nothing may end the reader unseen: the live loop would wait for
        // its next message for ever while the link looks up. Keeping the
        // exception and the wake-up take no memory.
        try {
          for (;;) {
            WsIncoming in = co_await ws->read();
            const bool last = in.kind != WsIncoming::Kind::Text && in.kind != WsIncoming::Kind::Binary;
            inbox->items.push_back(std::move(in));
            wake->notify_here();
            if (last) co_return;
          }
        } catch (...) {
          inbox->failure = std::current_exception();
        }
        wake->notify_here();
      },
      asio::detached);
}

// Nothing: the task ends. Else the connection failed.
using LiveEnd = std::optional<Failure>;

std::string too_big_reason(std::size_t limit) {
  return fmt::format("relay message larger than {} MiB refused; connection dropped", limit / (1024 * 1024));
}

// A frame that does not decode is dropped, also when its decode runs out of
// memory: the connection stays and the next frame decodes as usual.
DecodeResult<ServerWsMsg> decode_relay_frame(std::string_view text) {
  try {
    return decode_server_ws_msg(text);
  } catch (const std::bad_alloc&) {
    return std::unexpected(JsonDecodeError{"out of memory", 0, 0});
  }
}

asio::awaitable<LiveEnd> run_live_loop(Session& s, const std::shared_ptr<WsClient>& ws) {
  auto inbox = std::make_shared<Inbox>();
  start_reader(s, ws, inbox);
  const auto period = s.secs(s.config.timings.keepalive_secs);
  auto next_keepalive = SteadyClock::now() + period;

  for (;;) {
    const std::size_t start = random_start(4);
    bool served = false;
    for (std::size_t k = 0; k < 4 && !served; ++k) {
      switch ((start + k) % 4) {
        case 0:  // the stop signal
          if (s.stop.stop_requested()) {
            for (const ClientWsMsg& msg : s.queue.take_all()) {
              if (std::optional<std::string> text = client_frame_text(msg)) (void)co_await ws->write_text(*text);
            }
            // A Close frame there is no memory for is skipped: the socket
            // is closed all the same (SocketRelease) and the task ends.
            try {
              co_await ws->close();
            } catch (const std::bad_alloc&) {
            }
            co_return std::nullopt;
          }
          break;
        case 1:  // the keepalive
          if (SteadyClock::now() >= next_keepalive) {
            if (!co_await ws->ping(kKeepalivePingPayload)) co_return Failure{"ws ping keepalive failed"};
            const ClientWsMsg ping = client_msg::Ping{0, unix_time_micros()};
            if (!co_await ws->write_text(encode_client_ws_msg(ping))) co_return Failure{"ping send failed"};
            // A late tick moves the following ones: no burst of catch-up pings.
            next_keepalive = SteadyClock::now() + period;
            served = true;
          }
          break;
        case 2:  // a queued command
          if (auto cmd = s.queue.try_take()) {
            const bool camp_logout = std::holds_alternative<client_msg::CampLogout>(*cmd);
            // The UI side refuses such messages; none may reach the socket.
            const std::optional<std::string> text = client_frame_text(*cmd);
            if (text && !co_await ws->write_text(*text)) co_return Failure{"outbound send failed"};
            if (camp_logout) {
              try {
                co_await ws->close();
              } catch (const std::bad_alloc&) {
              }
              co_return std::nullopt;
            }
            served = true;
          }
          break;
        case 3:  // the socket
          if (inbox->items.empty() && inbox->failure) std::rethrow_exception(inbox->failure);
          if (!inbox->items.empty()) {
            WsIncoming in = std::move(inbox->items.front());
            inbox->items.pop_front();
            served = true;
            switch (in.kind) {
              case WsIncoming::Kind::Text: {
                auto decoded = decode_relay_frame(in.data);
                if (!decoded) break;  // not a relay message: dropped
                ServerWsMsg& msg = *decoded;
                if (const auto* pong = std::get_if<server_msg::Pong>(&msg)) {
                  s.post(net_event::RttMeasured{relay_rtt_ms(unix_time_micros(), pong->client_ts_us)});
                  // seq 0 answers the keepalive; others a /ping of the chat deck.
                  if (pong->seq == 0) break;
                } else if (std::holds_alternative<server_msg::Welcome>(msg)) {
                  s.reconnect_attempt = 0;
                }
                s.post(std::move(msg));
                break;
              }
              case WsIncoming::Kind::Binary:
                break;
              case WsIncoming::Kind::Closed:
                co_return Failure{"relay closed socket"};
              case WsIncoming::Kind::Ended:
                co_return Failure{"stream ended"};
              case WsIncoming::Kind::TooBig:
                co_return Failure{too_big_reason(s.config.message_limit)};
              case WsIncoming::Kind::Failed:
                co_return Failure{std::move(in.data)};
            }
          }
          break;
      }
    }
    if (!served) co_await s.wake->wait_until(next_keepalive);
  }
}

// [SECTION] Attempt loop

// True when the task must end: the stop came before the delay ran out. A
// wait that cannot be had for want of memory is tried again; one that
// never can be ends the task by its exception (start_task).
asio::awaitable<bool> wait_backoff_or_stop(Session& s, u64 delay_secs) {
  constexpr int kTries = 64;
  const auto deadline = SteadyClock::now() + s.secs(delay_secs);
  for (int refused = 0;;) {
    if (s.stop.stop_requested()) co_return true;
    if (SteadyClock::now() >= deadline) co_return false;
    try {
      co_await s.wake->wait_until(deadline);
    } catch (const std::bad_alloc&) {
      if (++refused == kTries) throw;
    }
  }
}

asio::awaitable<void> run_relay_session(std::shared_ptr<Session> session) {
  Session& s = *session;
  SessionEnd end{s};
  WsClient::Settings ws_settings;
  ws_settings.message_limit = s.config.message_limit;
  ws_settings.close_timeout = std::min<std::chrono::milliseconds>(ws_settings.close_timeout, s.secs(5));
  std::optional<std::string> url;
  std::optional<Failure> failed = std::exchange(s.resumed_after, std::nullopt);
  for (;;) {
    if (failed) {
      // A released session posts nothing more.
      if (s.stop.stop_requested()) co_return;
      const auto& steps = s.config.timings.backoff_secs;
      const u64 delay = steps[std::min<u64>(s.reconnect_attempt, steps.size() - 1)];
      if (s.reconnect_attempt != std::numeric_limits<u64>::max()) ++s.reconnect_attempt;
      if (!s.closing_slot.empty()) s.post_closing(net_event::Disconnected{s.reason_text(*failed), delay});
      failed.reset();
      if (co_await wait_backoff_or_stop(s, delay)) co_return;
    }
    if (s.stop.stop_requested()) co_return;
    std::shared_ptr<WsClient> ws;
    const SocketRelease release{ws};
    try {
      s.prepare_closing();
      if (!url) {
        auto built = build_relay_ws_url(s.config.base_url, s.config.token, s.config.char_id);
        if (!built) {
          s.post_closing(net_event::Disconnected{std::move(built).error(), 0});
          co_return;
        }
        url = std::move(*built);
      }
      // Commands queued while no connection existed never reach the relay.
      (void)s.queue.take_all();
      ws = WsClient::create(s.strand, ws_settings);
      ConnectResult attempt = co_await connect_once(s, ws, *url);
      switch (attempt.outcome) {
        case ConnectOutcome::Stopped:
          co_return;
        case ConnectOutcome::Rejected:
          s.post_closing(net_event::AuthRejected{});
          co_return;
        case ConnectOutcome::Failed:
          failed = std::move(attempt.failure);
          break;
        case ConnectOutcome::Connected:
          s.post(net_event::Connected{});
          failed = co_await run_live_loop(s, ws);
          if (!failed) co_return;
          break;
      }
    } catch (const std::bad_alloc&) {
      failed = Failure{kOutOfMemory};
    } catch (...) {
      failed = Failure{kTaskFailed};
    }
    // Here the failed connection's socket is closed (release), without a
    // Close frame, before the backoff and the next attempt.
  }
}

// Starts the session's task, and starts it again when an exception ends it
// (only memory running out where the task cannot even wait): the failure is
// reported and retried as any other. When not even that can be started,
// the exception leaves the handler and ends the program.
void start_task(const std::shared_ptr<Session>& session) {
  asio::co_spawn(session->strand, run_relay_session(session), [session](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      session->resumed_after = Failure{kOutOfMemory};
    } catch (...) {
      session->resumed_after = Failure{kTaskFailed};
    }
    start_task(session);
  });
}

}  // namespace

u64 relay_rtt_ms(u64 now_us, u64 client_ts_us) {
  if (client_ts_us >= now_us) return 0;
  return (now_us - client_ts_us + 500) / 1000;
}

u64 unix_time_micros() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  return us < 0 ? 0 : static_cast<u64>(us);
}

RelaySessionHandle spawn_relay_session(Runtime& runtime, RelaySessionConfig config, NetEventSender events,
                                       RepaintHandle repaint) {
  RelaySessionHandle handle;
  handle.generation = next_relay_generation();
  auto session = std::make_shared<Session>();
  session->config = std::move(config);
  session->queue = handle.queue;
  session->stop = handle.stop;
  session->generation = handle.generation;
  session->events = std::move(events);
  session->repaint = std::move(repaint);
  session->strand = asio::make_strand(runtime.executor());
  session->wake = std::make_shared<Wake>(session->strand);
  session->prepare_closing();
  session->queue.set_listener([wake = session->wake] { wake->notify(); });
  session->stop.set_listener([wake = session->wake] { wake->notify(); });
  start_task(session);
  return handle;
}

}  // namespace talvo
