/*
 * Works out what the avatar can act on where it stands and picks the single line of text shown for
 * it. interaction_candidates measures the distance to fixed places, skiffs, corpses and ground
 * items and returns the result as a plain value. choose_interaction_prompt later reads that value
 * together with the world and goes through its cases in a fixed order, returning at the first that
 * holds. Neither changes the world. nearest_monument has to be filled between the two calls, since
 * the plaque prompt depends on it and nothing here sets it.
 */
#include "client/world/interaction.hpp"

#include <cmath>

#include "client/world/action_context.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/skiff_seats.hpp"
#include "client/world/vector_world.hpp"

namespace talvo {

bool place_in_reach(const VectorWorld& world, InteractionPlace place, f32 reach) {
  return plane_distance_from_avatar(world, place.x, place.z) <= reach;
}

namespace {

// The targeted record of the kind when it is in reach (none when it is
// out of reach or gone); otherwise the nearest in reach, the earlier on
// equal distances.
template <class Record, class Id>
const Record* nearest_in_reach(const VectorWorld& w, const std::vector<Record>& records, Id Record::*id,
                               std::optional<Id> targeted, f32 reach) {
  if (targeted) {
    for (const Record& r : records) {
      if (r.*id != *targeted) continue;
      return plane_distance_from_avatar(w, r.x, r.z) <= reach ? &r : nullptr;
    }
    return nullptr;
  }
  const Record* best = nullptr;
  f32 best_d = 0.0f;
  for (const Record& r : records) {
    const f32 d = plane_distance_from_avatar(w, r.x, r.z);
    if (d > reach) continue;
    // The strict less-than keeps the earlier record on a tie. The null test lets the first record
    // in reach through, because best_d starts at 0 and no distance is below that.
    if (best == nullptr || d < best_d) {
      best = &r;
      best_d = d;
    }
  }
  return best;
}

// Gives an id only when the target holds type T. With a ground item targeted, the corpse search
// therefore gets no id and falls back to the nearest corpse.
template <class T>
std::optional<u64> targeted_id(const VectorWorld& w, u64 T::*field) {
  if (!w.target) return std::nullopt;
  if (const T* t = std::get_if<T>(&*w.target)) return t->*field;
  return std::nullopt;
}

// The four colour tables share one index, the palette, so another palette needs an entry in each
// of them and a new modulus in choose_interaction_prompt.
constexpr std::array<PromptRgb, 4> kAccent{{{16, 190, 108}, {225, 28, 40}, {0, 240, 255}, {46, 158, 91}}};
constexpr std::array<PromptRgb, 4> kPortalColour{{{225, 28, 40}, {225, 28, 40}, {255, 42, 133}, {208, 162, 64}}};
constexpr std::array<PromptRgb, 4> kWaitingColour{{{145, 28, 36}, {145, 28, 36}, {182, 52, 114}, {158, 122, 54}}};
constexpr std::array<PromptRgb, 4> kAlertColour{{{240, 155, 0}, {255, 55, 55}, {255, 150, 52}, {232, 172, 54}}};

}  // namespace

bool InteractionCandidates::any() const {
  return skiff_near || portal_near || kraa_vek_near || kael_zir_near || emissary_near || ascetic_near ||
         monument_near || corpse || ground_item;
}

bool InteractionCandidates::takes_pad_x() const {
  return skiff_near || portal_near || kraa_vek_near || kael_zir_near || emissary_near || ascetic_near || corpse ||
         ground_item;
}

InteractionCandidates interaction_candidates(const VectorWorld& w) {
  InteractionCandidates c;
  if (w.piloting || w.riding_aft) return c;
  if (in_hall_rect(w.avatar_x, w.avatar_z)) {
    const f32 dx = w.avatar_x - kPortalPlace.x, dz = w.avatar_z - kPortalPlace.z;
    // Compares squares and so needs no root. With the avatar at (52, 165), dz is -4.5 and 20.25 <=
    // 20.25 still counts as near.
    c.portal_near = dx * dx + dz * dz <= kPortalPromptReach * kPortalPromptReach;
    c.emissary_near = place_in_reach(w, kEmissaryPlace, kHallNpcReach);
    c.ascetic_near = place_in_reach(w, kAsceticPlace, kHallNpcReach);
    for (const InteractionPlace& m : kMonumentPlaces) c.monument_near = c.monument_near || place_in_reach(w, m, kHallMonumentReach);
  } else {
    if (const std::optional<BoardCandidate> b = nearest_boardable_skiff(w); b && b->distance <= kSkiffBoardReach)
      c.skiff_near = SkiffOnOffer{b->skiff_slot, b->aft};
    c.kraa_vek_near = place_in_reach(w, kKraaVekPlace, kTraderPromptReach);
    c.kael_zir_near = place_in_reach(w, kKaelZirPlace, kTraderPromptReach);
  }
  // Corpses and ground items are searched on both sides of the Hall test and independently of each
  // other, so both can be on offer at once.
  if (const WorldCorpse* k = nearest_in_reach(w, w.corpses, &WorldCorpse::corpse_id,
                                              targeted_id(w, &target::Corpse::corpse_id), kCorpseReach))
    c.corpse = CorpseOnOffer{k->corpse_id, k->sandbox_made};
  if (const GroundItem* g = nearest_in_reach(w, w.ground_items, &GroundItem::ground_id,
                                             targeted_id(w, &target::GroundItem::ground_id), kGroundItemReach))
    c.ground_item = GroundItemOnOffer{g->ground_id, g->sandbox_made};
  return c;
}

std::optional<InteractionPrompt> choose_interaction_prompt(const VectorWorld& w, const InteractionCandidates& c,
                                                           bool in_hall, u8 palette, bool japanese) {
  using K = InteractionPromptKind;
  const std::size_t p = palette % 4;
  const PromptRgb accent = kAccent[p];
  const auto prompt = [](K kind, std::string_view text, PromptRgb colour) {
    return std::optional<InteractionPrompt>(InteractionPrompt{kind, text, colour});
  };
  // This branch returns in every case, so the skiff, trader, corpse, ground item and fishing
  // prompts below appear only outside the Hall.
  if (in_hall) {
    if (c.portal_near) return prompt(K::EnterArena, "E / RMB: ENTER ARENA // MORROWGALE", kPortalColour[p]);
    if (c.nearest_monument)
      return prompt(K::InspectPlaque, japanese ? "E / クリック · 石碑を確認" : "E / CLICK · INSPECT PLAQUE", accent);
    return std::nullopt;
  }
  if (!w.piloting && !w.riding_aft) {
    // Asks the world again instead of reading c.skiff_near, because the avatar may have moved
    // since the candidates were taken. The order matters from here on: a skiff in reach hides a
    // trader, and a trader hides a corpse.
    if (const std::optional<BoardCandidate> b = nearest_boardable_skiff(w); b && b->distance <= kSkiffBoardReach) {
      if (b->aft) return prompt(K::BoardTandemPassenger, "E / F: BOARD TANDEM SKIFF // PASSENGER SEAT", accent);
      return prompt(K::PilotSkiff, japanese ? "ジャンプ / E · スキフに搭乗" : "JUMP / E · PILOT DESERT SKIFF", accent);
    }
  }
  if (c.kraa_vek_near) return prompt(K::TradeKraaVek, "E / RMB: TRADE WITH KRAA'VEK", accent);
  if (c.kael_zir_near) return prompt(K::TradeKaelZir, "E / RMB: TRADE WITH KAEL'ZIR", accent);
  if (c.corpse) return prompt(K::LootCorpse, "E / RMB: LOOT CORPSE", accent);
  if (c.ground_item) return prompt(K::PickUpGroundItem, "LMB / RMB / E: PICK UP GROUND ITEM", accent);
  if (w.fishing_state == FishingState::LineOut)
    return prompt(K::FishingWaiting, japanese ? "ウキを監視中...  F · 引き上げる" : "FISHING...  F · REEL IN",
                  kWaitingColour[p]);
  // A bite swaps the two colours with the sign of the sine. At 7.5 radians per unit of world_clock
  // a full cycle takes about 0.84, so each colour holds for about 0.42.
  if (w.fishing_state != FishingState::Idle)
    return prompt(K::FishingBite, japanese ? "アタリあり — Fキーで釣り上げる" : "BITE ON LINE — PRESS F TO REEL IN",
                  std::sin(7.5f * w.world_clock) >= 0.0f ? accent : kAlertColour[p]);
  return std::nullopt;
}

}  // namespace talvo
