#pragma once
// The NetEvent channel between the relay session tasks and the UI thread,
// and the frame update's drain of it.
#include <type_traits>
#include <utility>

#include "client/runtime/channel.hpp"
#include "client/session/net_event.hpp"

namespace talvo {

using NetEventSender = ChannelSender<NetEvent>;
using NetEventReceiver = ChannelReceiver<NetEvent>;

inline std::pair<NetEventSender, NetEventReceiver> make_net_event_channel() { return make_channel<NetEvent>(); }

// Takes every event waiting in the channel, in order, and hands those of
// `current_generation` to `apply`; the others came from a session that has
// been replaced or stopped and are dropped (a late welcome must not bind the
// client to the old account). Returns how many were applied.
//
// `current` is the generation, or a callable giving it: pass the callable
// when `apply` may release or replace the session (AuthRejected does), so
// the events behind it in the same drain are judged against the new value.
template <class Current, class Apply>
std::size_t drain_net_events(NetEventReceiver& events, Current&& current, Apply&& apply) {
  std::size_t applied = 0;
  while (auto ev = events.try_recv()) {
    u64 generation = kNoRelayGeneration;
    if constexpr (std::is_invocable_r_v<u64, Current&>) {
      generation = current();
    } else {
      generation = current;
    }
    if (generation == kNoRelayGeneration || ev->generation != generation) continue;
    apply(std::move(*ev));
    ++applied;
  }
  return applied;
}

}  // namespace talvo
