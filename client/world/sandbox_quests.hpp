#pragma once
// The two NPC exchanges the offline world settles on the client: arena
// tribute to Emissary Vael'Kor (ashen or crimson tokens for experience,
// coins, standing and starter gear) and Sura'Vel shaping a Pristine
// Prismatic Carapace into a cuirass. A refusal changes nothing.
#include <optional>
#include <string>
#include <string_view>

#include "base/random.hpp"
#include "base/types.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo {

struct VectorWorld;

inline constexpr u32 CRIMSON_TRIBUTE_TOKENS = 5;
inline constexpr u32 ASHEN_TRIBUTE_MAX_TOKENS = 20;
inline constexpr i64 CRIMSON_TRIBUTE_COINS = 150;
inline constexpr i64 ASHEN_TRIBUTE_COINS_EACH = 15;
inline constexpr i32 VESKAR_STANDING_MAX = 150;

struct TributeOutcome {
  std::string npc_line;
  std::string system_line;
  u64 xp_gained = 0;
  u64 coins = 0;
  std::optional<std::string_view> reward_item;
  u32 tokens_spent = 0;
  i32 standing_delta = 0;
  bool accepted = false;
  bool levelled_up = false;
};

struct CuirassOutcome {
  std::string npc_line;
  std::optional<std::string> system_line;
  bool accepted = false;
  bool levelled_up = false;
};

TributeOutcome veskar_faction_turn_in(VectorWorld& world, bool crimson, std::string_view alias, OperatorSheet& sheet,
                                      Random& random);

CuirassOutcome carapace_quest_turn_in(VectorWorld& world, std::string_view alias, OperatorSheet& sheet);

// Quest experience of the cuirass at a level.
u64 cuirass_quest_xp(i32 level);

}  // namespace talvo
