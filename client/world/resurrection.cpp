/*
 * Settles a pending resurrection offer, either by handing the answer to the relay or by restoring
 * experience and moving the avatar locally. The offer is consumed before either path runs, so one
 * offer is answered at most once, and the local path also marks the corpse so its loss is paid
 * back only once.
 */
#include "client/world/resurrection.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "client/sheet/operator_sheet.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_lists.hpp"
#include "proto/levels.hpp"

namespace talvo {

// For a loss of 155 at 50 percent, the whole hundreds give 1 * 50 = 50 and the rest gives (55 * 50
// + 50) / 100 = 28, so 78 comes back for an exact 77.5.
u64 restored_experience(u64 lost_xp, u32 percent) {
  const u64 pct = std::min<u32>(percent, 100);
  // Split so that a huge loss cannot overflow the product.
  return lost_xp / 100 * pct + ((lost_xp % 100) * pct + 50) / 100;
}

void answer_resurrection(WorldActionContext& ctx, bool accept) {
  if (!ctx.state.resurrection_offer) return;
  // This check must come before the offer is moved out, or a refused answer would lose the offer.
  if (ctx.reconnecting()) {
    post_system_line(ctx, std::string(RECONNECTING_REFUSAL_TEXT));
    return;
  }
  const ResurrectionOffer offer = std::move(*ctx.state.resurrection_offer);
  ctx.state.resurrection_offer.reset();
  if (ctx.online()) {
    // The relay's resurrected message does the rest; a closed queue drops it.
    (void)queue_request(ctx, client_msg::RespondResurrection{offer.corpse_id, accept});
    return;
  }
  if (!accept) {
    post_system_line(ctx, std::string(DECLINE_RESURRECTION_TEXT));
    return;
  }
  VectorWorld& world = ctx.world;
  OperatorSheet& sheet = ctx.sheet;
  u64 lost = 0;
  for (WorldCorpse& c : lists_of(world).corpses) {
    // A corpse already resurrected is passed over. If none matches, the loss stays 0 and the
    // avatar is still moved, with nothing restored.
    if (c.corpse_id != offer.corpse_id || !c.is_player_corpse || c.rezzed) continue;
    c.rezzed = true;
    lost = c.lost_xp;
    break;
  }
  const u64 restored = restored_experience(lost, offer.xp_percent);
  // The room left below the largest u64 is compared first, because adding directly could wrap
  // round to a small total. XP_CAP then limits the result.
  const u64 room = std::numeric_limits<u64>::max() - sheet.xp;
  const u64 total = std::min(restored > room ? std::numeric_limits<u64>::max() : sheet.xp + restored, XP_CAP);
  const bool rose = set_level_and_xp(sheet, level_for_total(total), static_cast<i64>(total));
  place_avatar(world, offer.x, offer.y, offer.z, avatar_of(world).avatar_yaw);
  lists_of(world).target = target::Corpse{offer.corpse_id};
  avatar_of(world).self_heal_flash = HEAL_FLASH_SECS;
  push_cue(ctx, SoundKind::SpellRelease);
  if (rose) push_cue(ctx, SoundKind::LevelUp);
  post_system_line(ctx, fmt::format("You awaken beside your corpse (+{} EXP restored).", restored));
}

}  // namespace talvo
