#pragma once
// What the operator can interact with this frame, and the one prompt that
// names it. The candidates are taken before the keys and the movement, so
// E acts on where the operator stood when the frame began; the prompt is
// chosen after the drawing, when the Hall pass has named the monument in
// reach, and repeats the skiff test at the avatar's new place.
//
// Nothing is on offer while the operator pilots a skiff or rides the
// tandem's aft seat.
#include <array>
#include <optional>
#include <string_view>

#include "base/types.hpp"

namespace talvo {

struct VectorWorld;

// Reaches, plane distances from the avatar (bounds included).
inline constexpr f32 kSkiffBoardReach = 3.2f;
inline constexpr f32 kPortalPromptReach = 4.5f;
inline constexpr f32 kTraderPromptReach = 6.5f;
inline constexpr f32 kHallNpcReach = 5.5f;
inline constexpr f32 kHallMonumentReach = 5.5f;
inline constexpr f32 kCorpseReach = 4.5f;
inline constexpr f32 kGroundItemReach = 4.8f;

struct InteractionPlace {
  f32 x;
  f32 z;
};
inline constexpr InteractionPlace kPortalPlace{52.0f, 169.5f};
inline constexpr InteractionPlace kKraaVekPlace{8.5f, -15.0f};
inline constexpr InteractionPlace kKaelZirPlace{401.5f, 2575.5f};
inline constexpr InteractionPlace kEmissaryPlace{55.0f, 141.5f};
inline constexpr InteractionPlace kAsceticPlace{43.8f, 140.2f};
// The Hall's four ledger monuments, by monument id.
inline constexpr std::array<InteractionPlace, 4> kMonumentPlaces{{
    {48.8f, 161.8f}, {55.2f, 161.8f}, {42.75f, 152.0f}, {61.25f, 152.0f}}};

// The avatar stands within `reach` of the place, measured on the ground.
bool place_in_reach(const VectorWorld& world, InteractionPlace place, f32 reach);

struct SkiffOnOffer {
  u8 slot = 0;                  // as board_skiff takes it
  bool passenger_only = false;  // only the tandem's aft seat is open
  friend bool operator==(const SkiffOnOffer&, const SkiffOnOffer&) = default;
};
struct CorpseOnOffer {
  u64 corpse_id = 0;
  bool expires_locally = false;  // the sandbox's own corpse: looted here
  friend bool operator==(const CorpseOnOffer&, const CorpseOnOffer&) = default;
};
struct GroundItemOnOffer {
  u64 ground_id = 0;
  bool local = false;  // the sandbox's own item: picked up here
  friend bool operator==(const GroundItemOnOffer&, const GroundItemOnOffer&) = default;
};

struct InteractionCandidates {
  std::optional<SkiffOnOffer> skiff_near;  // outdoors
  bool portal_near = false;                // in the Hall
  bool kraa_vek_near = false;              // outdoors
  bool kael_zir_near = false;              // outdoors
  bool emissary_near = false;              // in the Hall
  bool ascetic_near = false;               // in the Hall
  bool monument_near = false;              // in the Hall
  std::optional<CorpseOnOffer> corpse;
  std::optional<GroundItemOnOffer> ground_item;
  // Filled after the Hall pass: the monument nearest the avatar in reach.
  std::optional<u8> nearest_monument;

  // Whether anything is on offer (a held E then does not sidestep).
  bool any() const;
  // Whether the controller's X counts as E: a skiff, the portal, one of the
  // four NPCs, a corpse or a ground item (a plaque alone does not).
  bool takes_pad_x() const;
  friend bool operator==(const InteractionCandidates&, const InteractionCandidates&) = default;
};

// Computed once a frame, after the pointer and before the keys. A targeted
// corpse or ground item stands for its kind (on offer only while in reach);
// otherwise the nearest in reach, the earlier on equal distances.
InteractionCandidates interaction_candidates(const VectorWorld& world);

// [SECTION] The prompt

enum class InteractionPromptKind : u8 {
  EnterArena,
  InspectPlaque,
  BoardTandemPassenger,
  PilotSkiff,
  TradeKraaVek,
  TradeKaelZir,
  LootCorpse,
  PickUpGroundItem,
  FishingWaiting,
  FishingBite,
};

struct PromptRgb {
  u8 r = 0, g = 0, b = 0;
  friend bool operator==(const PromptRgb&, const PromptRgb&) = default;
};

struct InteractionPrompt {
  InteractionPromptKind kind = InteractionPromptKind::EnterArena;
  std::string_view text;  // static text, in the client's language
  PromptRgb colour;
  friend bool operator==(const InteractionPrompt&, const InteractionPrompt&) = default;
};

// At most one prompt a frame, the first that applies; `in_hall` is the
// test that chose the drawing pass, `palette` the viewport palette 0..3;
// the world clock times the bite's blink. The Emissary and the Ascetic have
// no prompt.
std::optional<InteractionPrompt> choose_interaction_prompt(const VectorWorld& world,
                                                           const InteractionCandidates& candidates, bool in_hall,
                                                           u8 palette, bool japanese);

}  // namespace talvo
