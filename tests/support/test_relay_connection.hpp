/*
 * Reads one HTTP request from a stream, records it in the shared relay state, and answers it from
 * the scripted routes or turns the stream into a WebSocket. serve is the entry point and picks the
 * path: write_reply for plain answers and refused upgrades, WsConnection when a test plugged in a
 * handler, run_recording otherwise. The stream carries one request only, and it belongs to the
 * caller, so it must outlive the coroutine. Stalling modes simply never return, which keeps the
 * caller's stream open.
 */
#pragma once
// One HTTP request (or WebSocket upgrade) on a stream, for the two files
// that compile it: test_relay_plain.cpp and test_relay_tls.cpp.
#include <string>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "support/test_relay_serve.hpp"

namespace talvo::testing::relay_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

template <class Next>
class WsConnection final : public TestWsConnection {
 public:
  // serve instantiates this with Next = Stream&, so the forward yields an lvalue and the websocket
  // stream refers to the caller's stream instead of owning it.
  WsConnection(Next next, RecordedRequest upgrade) : ws_(std::forward<Next>(next)), upgrade_(std::move(upgrade)) {}

  // The request is taken by value so that it lives in the coroutine frame until the handshake
  // answer is written.
  asio::awaitable<bool> accept(http::request<http::string_body> req) {
    auto [ec] = co_await ws_.async_accept(req, kAsTuple);
    co_return !ec;
  }
  const RecordedRequest& upgrade_request() const override { return upgrade_; }
  asio::awaitable<std::optional<std::string>> read_text() override {
    beast::flat_buffer buf;
    auto [ec, n] = co_await ws_.async_read(buf, kAsTuple);
    // Any read error ends up as nothing, a normal close and a broken connection alike.
    if (ec) co_return std::nullopt;
    co_return beast::buffers_to_string(buf.data());
  }
  asio::awaitable<bool> write_text(std::string text) override {
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(text), kAsTuple);
    co_return !ec;
  }
  asio::awaitable<void> close() override { co_await ws_.async_close(websocket::close_code::normal, kAsTuple); }

 private:
  websocket::stream<Next> ws_;
  RecordedRequest upgrade_;
};

// A recording connection: one coroutine reads and records, one writes what
// the test queued; the connection ends when the reader does.
template <class Next>
asio::awaitable<void> run_recording(TestRelay::Impl& relay, websocket::stream<Next>& ws,
                                    std::shared_ptr<WsHubConn> conn, std::size_t index) {
  using namespace asio::experimental::awaitable_operators;
  // A message above 64 MiB fails the read, which ends the connection.
  ws.read_message_max(64 * 1024 * 1024);
  // Beast calls this from inside a pending read, so control frames are recorded only while the
  // reader runs. Beast answers pings and Closes itself. The payload view is valid only during the
  // call, hence the copy.
  ws.control_callback([&relay, conn, index](websocket::frame_type kind, beast::string_view payload) {
    WsFrame f;
    f.kind = kind == websocket::frame_type::ping   ? WsFrame::Kind::Ping
             : kind == websocket::frame_type::pong ? WsFrame::Kind::Pong
                                                   : WsFrame::Kind::Close;
    f.data = std::string(payload);
    f.at = std::chrono::steady_clock::now();
    relay.received_ws(*conn, index, std::move(f));
  });
  auto reader = [&]() -> asio::awaitable<void> {
    for (;;) {
      beast::flat_buffer buf;
      auto [ec, n] = co_await ws.async_read(buf, kAsTuple);
      if (ec) break;
      WsFrame f;
      f.kind = ws.got_text() ? WsFrame::Kind::Text : WsFrame::Kind::Binary;
      f.data = beast::buffers_to_string(buf.data());
      f.at = std::chrono::steady_clock::now();
      relay.received_ws(*conn, index, std::move(f));
    }
    // Marked ended before the wake-up, so a waiting writer finds the flag set when it resumes. If
    // the writer is busy sending, the cancel does nothing and it sees the flag on its next pass.
    relay.ended_ws(*conn);
    conn->wake->cancel();
  };
  auto writer = [&]() -> asio::awaitable<void> {
    for (;;) {
      std::optional<WsOut> next;
      {
        // The lock covers only the queue access and is released before any co_await, since holding
        // it across a suspension would block test threads and the io thread. The entry is moved
        // out so its data stays alive during the send.
        std::lock_guard lock(relay.mutex);
        if (conn->ended) co_return;
        if (!conn->out.empty()) {
          next = std::move(conn->out.front());
          conn->out.pop_front();
        }
      }
      if (!next) {
        // The timer never expires by itself; cancelling it is the wake-up signal. The result is
        // ignored because the loop checks the queue and the ended flag again.
        conn->wake->expires_at(asio::steady_timer::time_point::max());
        co_await conn->wake->async_wait(kAsTuple);
        continue;
      }
      beast::error_code ec;
      switch (next->kind) {
        case WsOut::Kind::Text:
        case WsOut::Kind::Binary:
          // The text or binary setting sticks to the stream, so it is set again for each message.
          ws.text(next->kind == WsOut::Kind::Text);
          std::tie(ec, std::ignore) = co_await ws.async_write(asio::buffer(next->data), kAsTuple);
          break;
        case WsOut::Kind::Ping:
          // A ping payload holds at most 125 bytes, and this conversion stops at the first zero
          // byte.
          std::tie(ec) = co_await ws.async_ping(websocket::ping_data(next->data.c_str()), kAsTuple);
          break;
        case WsOut::Kind::Close:
          std::tie(ec) = co_await ws.async_close(websocket::close_code::normal, kAsTuple);
          break;
        case WsOut::Kind::Drop:
          // Closing the socket under the WebSocket layer sends no Close frame. The reader's
          // pending read then fails and marks the connection ended.
          beast::get_lowest_layer(ws).close(ec);
          co_return;
      }
      if (ec) co_return;
    }
  };
  // Waits for both. Send errors are returned as values, not thrown, so a writer that stops early
  // does not cancel the reader, which runs on until its read fails.
  co_await (reader() && writer());
}

inline asio::awaitable<void> forever() {
  asio::steady_timer t(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await t.async_wait(kAsTuple);
}

// Write errors are mostly dropped: a client that hangs up early is normal in these tests.
template <class Stream>
asio::awaitable<void> write_reply(Stream& stream, const RelayReply& reply) {
  if (reply.delay.count() > 0) {
    asio::steady_timer t(co_await asio::this_coro::executor, reply.delay);
    co_await t.async_wait(kAsTuple);
  }
  switch (reply.mode) {
    case RelayReply::Mode::StallBeforeHead:
      co_await forever();
      co_return;
    case RelayReply::Mode::CloseWithoutReply:
      co_return;
    case RelayReply::Mode::StallInBody: {
      // The head is written by hand because it must promise more than is sent: a 20-byte first
      // part declares 1020, leaving the client waiting for 1000 bytes.
      std::string head = fmt::format("HTTP/1.1 {} X\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n",
                                     reply.status, reply.body.size() + 1000);
      head += reply.body;
      co_await asio::async_write(stream, asio::buffer(head), kAsTuple);
      co_await forever();
      co_return;
    }
    case RelayReply::Mode::Trickle: {
      std::string head = fmt::format("HTTP/1.1 {} X\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
                                     "Connection: close\r\n\r\n",
                                     reply.status, reply.body.size());
      auto [hec, hn] = co_await asio::async_write(stream, asio::buffer(head), kAsTuple);
      if (hec) co_return;
      asio::steady_timer t(co_await asio::this_coro::executor);
      const std::size_t size = reply.body.size();
      for (std::size_t i = 0; i < reply.pieces; ++i) {
        // The wait comes before each piece, so 4 pieces at 50 ms finish no sooner than 200 ms
        // after the head.
        t.expires_after(reply.every);
        co_await t.async_wait(kAsTuple);
        // Integer bounds cover the body without gaps or overlap: 10 bytes in 3 pieces go out as
        // 0-3, 3-6 and 6-10. With more pieces than bytes, some are empty.
        const std::size_t from = size * i / reply.pieces;
        const std::size_t to = size * (i + 1) / reply.pieces;
        auto [ec, n] = co_await asio::async_write(stream, asio::buffer(reply.body.data() + from, to - from), kAsTuple);
        if (ec) co_return;  // the client is gone
      }
      co_return;
    }
    case RelayReply::Mode::Normal:
      break;
  }
  http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
  // set replaces a header of the same name, so the last duplicate wins. Connection and the
  // computed Content-Length come afterwards and override scripted values.
  for (const auto& [k, v] : reply.headers) res.set(k, v);
  res.set(http::field::connection, "close");
  res.body() = reply.body;
  res.prepare_payload();
  co_await http::async_write(stream, res, kAsTuple);
}

template <class Stream>
asio::awaitable<void> serve(TestRelay::Impl& relay, Stream& stream, beast::flat_buffer& buffer) {
  http::request_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  auto [ec, n] = co_await http::async_read(stream, buffer, parser, kAsTuple);
  // A request that is malformed, cut short or over the body limit is neither recorded nor
  // answered.
  if (ec) co_return;
  auto req = parser.release();
  RecordedRequest rec;
  rec.method = std::string(req.method_string());
  rec.target = std::string(req.target());
  for (const auto& f : req) rec.headers.emplace_back(lower(f.name_string()), std::string(f.value()));
  rec.body = req.body();
  if (websocket::is_upgrade(req)) {
    const TestWsHandler handler = relay.websocket_handler();
    if (handler) {
      // Recorded as a copy, because the connection object takes the original on the next line.
      relay.record(rec);
      WsConnection<Stream&> ws(stream, std::move(rec));
      // The websocket stream takes the stream by reference; accept, then run.
      if (!co_await ws.accept(std::move(req))) co_return;
      co_await handler(ws);
      co_return;
    }
    const WsSettings settings = relay.websocket_settings();
    const std::string path = rec.target.substr(0, rec.target.find('?'));
    std::optional<RelayReply> refusal;
    // The path is checked first, so a wrong path gets 404 even with the rejected token. For
    // "/v1/ws?token=a" the compared path is "/v1/ws".
    if (path != settings.path) {
      refusal = RelayReply::json(404, R"({"error":"no route"})");
    } else if (settings.reject_token && query_value(rec.target, "token") == *settings.reject_token) {
      refusal = RelayReply::json(401, R"({"error":"unauthorized"})");
    }
    // Recorded before the refusal or stall, so tests can also see upgrades that never became
    // connections.
    relay.record(rec);
    if (refusal) {
      co_await write_reply(stream, *refusal);
      co_return;
    }
    if (settings.stall_handshake) {
      co_await forever();
      co_return;
    }
    // Numbered before the handshake answer goes out: once the client sees
    // its connection, the test can queue frames for it.
    auto [conn, index] = relay.add_ws_conn(std::move(rec));
    websocket::stream<Stream&> ws(stream);
    auto [aec] = co_await ws.async_accept(req, kAsTuple);
    if (aec) {
      // A failed handshake keeps its number but counts as ended, so it does not stay among the
      // open connections.
      relay.ended_ws(*conn);
      co_return;
    }
    co_await run_recording(relay, ws, std::move(conn), index);
    co_return;
  }
  std::string path = rec.target.substr(0, rec.target.find('?'));
  // The reply is picked before the request is recorded: a test that waits for the request and then
  // scripts another reply cannot change this answer. Recording also moves rec away, so its method
  // must be read first.
  const RelayReply reply = relay.next_reply(rec.method, path);
  relay.record(std::move(rec));
  co_await write_reply(stream, reply);
}

}  // namespace talvo::testing::relay_detail
