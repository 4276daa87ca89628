/*
 * Shuts the merchant and loot windows by distance from the avatar. Each check returns early if its
 * window is closed, then looks up the place anew on every call, so a corpse that has vanished
 * closes its window as well.
 */
#include "client/world/walk_away.hpp"

#include <algorithm>

#include "client/sheet/operator_sheet.hpp"
#include "client/world/world_lists.hpp"
#include "client/world/world_looting.hpp"

namespace talvo {

namespace {

const TraderPlace& place_of(Trader trader) { return trader == Trader::KaelZir ? KAEL_ZIR_PLACE : KRAA_VEK_PLACE; }

void merchant_walk_away(WorldActionContext& ctx) {
  if (!ctx.sheet.merchant_open) return;
  const TraderPlace& at = place_of(ctx.state.merchant.trader);
  // Exactly 8 away still counts as near.
  if (plane_distance_from_avatar(ctx.world, at.x, at.z) > kMerchantWalkAway) ctx.sheet.merchant_open = false;
}

void corpse_walk_away(WorldActionContext& ctx) {
  CorpseLootSession& loot = ctx.state.loot;
  if (!loot.open || !loot.local_sandbox) return;
  const auto& corpses = lists_of(ctx.world).corpses;
  // An unset id also yields end(), so it takes the same silent path as a corpse no longer listed.
  const auto it = loot.corpse_id ? std::find_if(corpses.begin(), corpses.end(),
                                                [&](const WorldCorpse& c) { return c.corpse_id == *loot.corpse_id; })
                                 : corpses.end();
  if (it == corpses.end()) {
    // The corpse decayed or was never named: nothing to say about it.
    close_corpse_loot(loot);
    loot.text.reset();
    return;
  }
  if (plane_distance_from_avatar(ctx.world, it->x, it->z) <= kCorpseWalkAway) return;
  close_corpse_loot(loot);
  post_system_line(ctx, std::string(kCorpseTooFarLine));
}

}  // namespace

void apply_walk_away_closes(WorldActionContext& ctx) {
  merchant_walk_away(ctx);
  corpse_walk_away(ctx);
}

}  // namespace talvo
