#include "client/world/posture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "client/world/vector_world.hpp"
#include "proto/civic_clock.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/world_heights.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo {

namespace {

constexpr f32 kShelterX = 235.0f;
constexpr f32 kShelterZ = -195.0f;

void leave_any_seat(WorldActionContext& ctx) {
  const Instant now = ctx.clock.monotonic_seconds();
  if (ctx.world.piloting) {
    leave_pilot_seat(ctx.world, now);
  } else if (ctx.world.riding_aft) {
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
  const f32 ax = std::fabs(dx);
  const f32 az = std::fabs(dz);
  if (ax <= 1.2f && dz >= 3.2f && dz <= 5.15f) return 0.0f;  // the doorway
  if (std::max({ax, az, (ax + az) * 0.70710677f}) <= 3.85f) return 0.0f;
  return std::hypot(dx, dz);
}

void location_command(WorldActionContext& ctx) {
  const VectorWorld& w = ctx.world;
  LocationFix fix;
  fix.x = static_cast<f64>(w.avatar_x);
  fix.y = static_cast<f64>(avatar_height(w));
  fix.z = static_cast<f64>(w.avatar_z);
  fix.sector = sector_at_z(fix.z);
  post_system_line(ctx, location_report_text(fix, ctx.sheet.class_id, shelter_distance(w.avatar_x, w.avatar_z)));
}

void afk_command(WorldActionContext& ctx) {
  if (ctx.online()) {
    (void)queue_request(ctx, client_msg::ToggleAfk{});
    return;
  }
  ctx.world.local_afk = !ctx.world.local_afk;
  ctx.deck.afk = ctx.world.local_afk;
  post_system_line(ctx, std::string(ctx.world.local_afk ? kAfkOnLine : kAfkOffLine));
}

void posture_command(WorldActionContext& ctx, bool sit) {
  VectorWorld& w = ctx.world;
  if (sit) {
    leave_any_seat(ctx);
    w.auto_run_mode = 0;
    w.auto_run = false;
    w.sitting = true;
    force_move_sync(ctx);
    return;
  }
  w.sitting = false;
  force_move_sync(ctx);
  if (ctx.hooks.abandon_camp && ctx.hooks.abandon_camp()) post_system_line(ctx, std::string(kCampAbandonedLine));
}

}  // namespace talvo
