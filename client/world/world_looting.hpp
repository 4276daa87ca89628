#pragma once
// The small actions that move goods between the world and the operator:
// opening a corpse, dropping the cursor item, picking a ground item up, the
// interaction with the traders, the reset of the loot and trade state and
// the in-arena flag. Online (for things the relay made) they ask the relay;
// offline, and for what the sandbox made, they move the goods at once.
#include <optional>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/world/action_context.hpp"

namespace talvo {

inline constexpr f32 CORPSE_LOOT_REACH = 4.5f;
inline constexpr f32 GROUND_ITEM_REACH = 4.8f;
inline constexpr f32 TRADER_REACH = 6.5f;
inline constexpr f32 PLAYER_CORPSE_EMPTY_SECS = 0.05f;
inline constexpr f32 CREATURE_CORPSE_EMPTY_SECS = 2.0f;
inline constexpr f32 PLAYER_CORPSE_LOOTED_SECS = 0.02f;  // the last item of one's own corpse taken

struct TraderPlace {
  f32 x = 0.0f;
  f32 z = 0.0f;
  std::string_view greeting;
};
inline constexpr TraderPlace KRAA_VEK_PLACE{8.5f, -15.0f,
                                            "Kraa'Vek regards you amiably -- 'Safe shade by the pond, traveler.'"};
inline constexpr TraderPlace KAEL_ZIR_PLACE{
    401.5f, 2575.5f, "Kael'Zir nods beneath the nomad canopy -- 'Dry packs and salt rations for the shoals, traveler.'"};

// Loot slots of a corpse window: one per key (at least eight, an even
// number), bags filled from their contents; unknown keys give empty slots.
std::vector<ItemSlot> build_loot_slots(const std::vector<std::optional<std::string>>& items,
                                       const std::vector<ItemContents>& slot_contents);

void loot_corpse(WorldActionContext& ctx, u64 corpse_id, bool sandbox);
void loot_command(WorldActionContext& ctx);
void drop_cursor_item_to_ground(WorldActionContext& ctx);
void pick_up_ground_item(WorldActionContext& ctx, u64 ground_id, bool sandbox);
void interact_with_target(WorldActionContext& ctx);
// Opens the trader's window with the trader's greeting as its status line.
void open_trader_window(WorldActionContext& ctx, Trader trader);
// What of the merchant window a session leaves behind: the last answer. The
// tab, the selections and the placement stay.
void end_merchant_session(MerchantWindow& merchant);
// Closes the corpse window: no corpse, no title, eight empty slots, no
// loot request waiting.
void close_corpse_loot(CorpseLootSession& loot);
// Closes it for good: the corpse is remembered (its window must not reopen
// on the relay's late answer) and the text and hover go too.
void reset_corpse_loot(CorpseLootSession& loot);
void reset_exchange_state(WorldActionContext& ctx);
// Takes one slot of a corpse the client loots itself: onto the cursor, or
// placed by the loot rules with `auto_slot`. The window is refreshed, or
// closed once the corpse holds nothing more. Nothing happens for a corpse
// that is gone or not the client's.
void take_local_corpse_slot(WorldActionContext& ctx, u64 corpse_id, std::size_t slot, bool auto_slot);
void set_in_arena(WorldActionContext& ctx, bool in_arena);

}  // namespace talvo
