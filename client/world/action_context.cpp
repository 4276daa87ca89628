/*
 * Gives the action code its short ways to write chat lines stamped by the context's clock, cue
 * sounds, queue relay messages, measure distance and add coins.
 */
#include "client/chat/chat_deck.hpp"
#include "client/world/action_context.hpp"
#include "client/world/avatar_state.hpp"

#include <cmath>
#include <limits>

namespace talvo {

void post_system_line(WorldActionContext& ctx, std::string text) {
  push_sys_line(ctx.deck, std::move(text), ctx.clock.monotonic_seconds());
}

void post_skill_line(WorldActionContext& ctx, std::string text) {
  push_log_line(ctx.deck, ChatLineKind::of(ChatLineTag::Highlight), std::nullopt, std::move(text),
                ctx.clock.monotonic_seconds());
}

void post_say_line(WorldActionContext& ctx, std::string speaker, std::string text) {
  push_log_line(ctx.deck, ChatLineKind::of(ChatLineTag::Say), std::move(speaker), std::move(text),
                ctx.clock.monotonic_seconds());
}

void push_cue(WorldActionContext& ctx, SoundKind kind, bool variant) {
  if (ctx.world_is_live && ctx.sounds != nullptr) ctx.sounds->push_back(sound_cue(kind, variant));
}

bool queue_request(WorldActionContext& ctx, ClientWsMsg msg) {
  // False when there is no relay or its queue is closed; the message was moved in, so the caller
  // can't send it again.
  return ctx.relay != nullptr && ctx.relay->push(std::move(msg));
}

f32 plane_distance_from_avatar(const VectorWorld& world, f32 x, f32 z) {
  return std::hypot(avatar_of(world).avatar_x - x, avatar_of(world).avatar_z - z);
}

i64 add_coins_saturating(i64 purse, i64 amount) {
  // Comparing with the maximum less the amount avoids overflowing in the test itself. Negative
  // amounts skip it and are simply added.
  if (amount > 0 && purse > std::numeric_limits<i64>::max() - amount) return std::numeric_limits<i64>::max();
  return purse + amount;
}

}  // namespace talvo
