#pragma once
// Unbounded multi-producer, single-consumer channel. Sends never block. The
// UI thread drains with try_recv; a task awaits recv. When the receiver is
// gone, send fails and the value is dropped; when every sender is gone (or
// the channel is closed) and the queue is empty, recv yields nothing.
//
// A sender that must be heard when memory has run out (a task's last event)
// reserves a slot ahead; a send into it allocates nothing.
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "client/runtime/wait_list.hpp"

namespace talvo {

namespace channel_detail {
template <class T>
struct State {
  std::mutex mutex;
  // A list, so that a value made ahead (ChannelSlot) joins it without allocating.
  std::list<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool closed = false;
  WaitList waiters;
};
}  // namespace channel_detail

template <class T>
class ChannelSender;

// Room for one value in a channel, allocated ahead (ChannelSender::reserve).
template <class T>
class ChannelSlot {
 public:
  bool empty() const noexcept { return node_.empty(); }

 private:
  friend class ChannelSender<T>;
  std::list<T> node_;
};

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<channel_detail::State<T>> s) : state_(std::move(s)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  ChannelSender(const ChannelSender& o) : ChannelSender(o.state_ ? ChannelSender(o.state_) : ChannelSender()) {}
  ChannelSender(ChannelSender&& o) noexcept : state_(std::move(o.state_)) {}
  ChannelSender& operator=(ChannelSender o) noexcept {
    std::swap(state_, o.state_);
    return *this;
  }
  ~ChannelSender() { release(); }

  // False when the receiver is gone or the channel is closed: the value is dropped.
  bool send(T value) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive || state_->closed) return false;
    state_->queue.push_back(std::move(value));
    state_->waiters.wake_all();
    return true;
  }
  // Allocates the room of one value (a default T) for a later send.
  ChannelSlot<T> reserve() const {
    ChannelSlot<T> slot;
    slot.node_.emplace_back();
    return slot;
  }
  // As send, into the room of `slot`, which is then empty: allocates
  // nothing (but for waking a task that awaits recv). False also when the
  // slot is empty; a refused value is dropped.
  bool send(ChannelSlot<T>& slot, T&& value) const {
    if (!state_ || slot.empty()) return false;
    slot.node_.front() = std::move(value);
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive || state_->closed) return false;
    state_->queue.splice(state_->queue.end(), slot.node_);
    state_->waiters.wake_all();
    return true;
  }
  // Ends the channel for every sender; queued values can still be received.
  void close() const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->waiters.wake_all();
  }
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->closed || !state_->receiver_alive;
  }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->waiters.wake_all();
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<channel_detail::State<T>> s) : state_(std::move(s)) {}
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& o) noexcept {
    release();
    state_ = std::move(o.state_);
    return *this;
  }
  ~ChannelReceiver() { release(); }

  // The next value without waiting, or nothing when the queue is empty.
  std::optional<T> try_recv() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    T v = std::move(state_->queue.front());
    state_->queue.pop_front();
    return v;
  }

  // Waits for the next value; nothing once the channel has ended and is empty.
  asio::awaitable<std::optional<T>> recv() {
    auto s = state_;
    std::optional<T> out;
    co_await s->waiters.wait(
        s->mutex, [&] { return !s->queue.empty() || s->senders == 0 || s->closed; },
        [&] {
          if (!s->queue.empty()) {
            out = std::move(s->queue.front());
            s->queue.pop_front();
          }
        });
    co_return out;
  }

  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->waiters.wake_all();
  }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto s = std::make_shared<channel_detail::State<T>>();
  return {ChannelSender<T>(s), ChannelReceiver<T>(s)};
}

}  // namespace talvo
