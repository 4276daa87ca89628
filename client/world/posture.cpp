/*
 * Carries out the location, away, sit and stand commands against the avatar's state. The away
 * switch is decided by the relay when online and locally otherwise, while sitting and standing
 * change the avatar at once and then ask for a movement sync through an optional hook.
 */
#include "client/world/posture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "client/chat/chat_deck.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/world_heights.hpp"
#include "proto/civic_clock.hpp"

namespace talvo {

namespace {

constexpr f32 kShelterX = 235.0f;
constexpr f32 kShelterZ = -195.0f;

// The seats are tried pilot first, and at most one is left per call. On foot this does nothing.
void leave_any_seat(WorldActionContext& ctx) {
  const Instant now = ctx.clock.monotonic_seconds();
  if (avatar_of(ctx.world).piloting) {
    leave_pilot_seat(ctx.world, now);
  } else if (avatar_of(ctx.world).riding_aft) {
    leave_passenger_seat(ctx.world, now);
  }
}

void force_move_sync(WorldActionContext& ctx) {
  if (ctx.hooks.force_move_sync) ctx.hooks.force_move_sync();
}

}  // namespace

f32 shelter_distance(f32 x, f32 z) {
  const f32 dx = x - kShelterX;
  const f32 dz = z - kShelterZ;
  // The walls form an octagon around the centre: both axis offsets and the diagonal one must stay
  // within 3.85. At offsets 3 and 3 the diagonal is 6 * 0.7071 = 4.24, so that point is outside
  // although each axis alone would pass.
  const f32 ax = std::fabs(dx);
  const f32 az = std::fabs(dz);
  if (ax <= 1.2f && dz >= 3.2f && dz <= 5.15f) return 0.0f;  // the doorway
  if (std::max({ax, az, (ax + az) * 0.70710677f}) <= 3.85f) return 0.0f;
  // Outside, the distance runs to the shelter's centre, not to its wall, so the result steps from
  // 0 to more than 3.85 at a wall.
  return std::hypot(dx, dz);
}

void location_command(WorldActionContext& ctx) {
  const VectorWorld& w = ctx.world;
  const AvatarState& avatar = avatar_of(w);
  LocationFix fix;
  fix.x = static_cast<f64>(avatar.avatar_x);
  fix.y = static_cast<f64>(avatar_height(w));
  fix.z = static_cast<f64>(avatar.avatar_z);
  fix.sector = sector_at_z(fix.z);
  post_system_line(ctx, location_report_text(fix, ctx.sheet.class_id, shelter_distance(avatar.avatar_x, avatar.avatar_z)));
}

void afk_command(WorldActionContext& ctx) {
  AvatarState& avatar = avatar_of(ctx.world);
  // Online only the request is queued; the local flag and the deck stay as they are.
  if (ctx.online()) {
    (void)queue_request(ctx, client_msg::ToggleAfk{});
    return;
  }
  avatar.local_afk = !avatar.local_afk;
  ctx.deck.afk = avatar.local_afk;
  post_system_line(ctx, std::string(avatar.local_afk ? kAfkOnLine : kAfkOffLine));
}

void posture_command(WorldActionContext& ctx, bool sit) {
  VectorWorld& w = ctx.world;
  AvatarState& avatar = avatar_of(w);
  if (sit) {
    // The seat is left and auto-run cleared before the sync, so the synced state is already that
    // of a seated avatar on foot.
    leave_any_seat(ctx);
    avatar.auto_run_mode = 0;
    avatar.auto_run = false;
    avatar.sitting = true;
    force_move_sync(ctx);
    return;
  }
  avatar.sitting = false;
  force_move_sync(ctx);
  // The line appears only when the hook reports that a countdown was really running.
  if (ctx.hooks.abandon_camp && ctx.hooks.abandon_camp()) post_system_line(ctx, std::string(kCampAbandonedLine));
}

}  // namespace talvo
