/*
 * Runs fishing as a small state machine kept in the world: advance_fishing is called with the
 * input and elapsed time, and returns the event that step produced. One timer serves two states,
 * first as the wait for a bite and then as the time left to react. The spot kind is saved at the
 * cast, so the catch depends on where the line went in and not on where the avatar looks later.
 * Random draws advance the world's generator, so adding or reordering one changes the draws that
 * follow.
 */
#include "client/world/fishing.hpp"

#include <array>

#include "base/clock.hpp"
#include "client/world/hall_collision.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_casts.hpp"
#include "client/world/world_heights.hpp"
#include "proto/regions.hpp"

namespace talvo {

namespace {

// A row's weight is the gap between its bound and the previous one, so rows must ascend and the
// last bound must be 99 to cover rolls 0..99.
struct CatchRow {
  u32 last_roll;  // inclusive upper bound of the row's rolls
  std::string_view key;
};

// Chances out of 100 are 32, 26, 18, 14 and 10; roll 57 still gives cobalt_darter and 58 gives
// oasis_glass_eel.
constexpr std::array<CatchRow, 5> LAGOON_CATCH = {{
    {31, "mirage_carp"}, {57, "cobalt_darter"}, {75, "oasis_glass_eel"}, {89, "sunken_data_shard"},
    {99, "tattered_sandals"},
}};
constexpr std::array<CatchRow, 3> SPRING_CATCH = {{
    {45, "blind_crystal_loach"}, {85, "pale_cavern_prawn"}, {99, "sunken_data_shard"},
}};
constexpr std::array<CatchRow, 4> SEA_CATCH = {{
    {37, "terminator_brine_fin"}, {67, "obsidian_rock_crab"}, {89, "spore_fed_reef_eel"}, {99, "sunken_data_shard"},
}};

// Must be a key that item_from_key accepts, because land_catch dereferences the second lookup
// without testing it.
constexpr std::string_view FALLBACK_CATCH = "mirage_carp";

template <std::size_t N>
std::string_view pick(const std::array<CatchRow, N>& rows, u32 roll) {
  for (const CatchRow& row : rows) {
    if (roll <= row.last_roll) return row.key;
  }
  // Reached only by a roll above the last bound, which then counts as the last row.
  return rows.back().key;
}

// The values index FISH_LINES, so both lists must keep the same order.
enum class FishLine : u8 { CastLagoon, CastSpring, CastSea, Bite, EmptyReel, BiteMissed, Moved };

struct LineText {
  std::string_view english;
  std::string_view japanese;
};

constexpr std::array<LineText, 7> FISH_LINES = {{
    {"[FISH] // You cast your line into the calm Oasis lagoon...", "[釣り] // 静かなオアシスの水面に釣り糸を垂らした..."},
    {"[FISH] // You cast your line into the subterranean Crystal Hot Spring...",
     "[釣り] // 地下水晶温泉の澄んだ水面に釣り糸を垂らした..."},
    {"[FISH] // You cast your line out into the dark Terminator Sea...",
     "[釣り] // ターミネーター海の暗い波間に釣り糸を投げ入れた..."},
    {"[FISH] // Something tugs sharply at your line! [PRESS F]", "[釣り] // ウキが鋭く沈んだ！ [Fキーで釣り上げる]"},
    {"[FISH] // You reel in your line empty-handed.", "[釣り] // 何もかかっていない釣り糸を引き上げた。"},
    {"[FISH] // Too slow! Something stole your bait and slipped away.",
     "[釣り] // 逃げられた！ エサだけ取られてしまった。"},
    {"[FISH] // You reel in your line as you move.", "[釣り] // 移動したため釣り糸を巻き上げた。"},
}};

WorldEvent fish_line(FishLine line, bool japanese) {
  const LineText& t = FISH_LINES[static_cast<std::size_t>(line)];
  return world_event::LogLine{std::string(japanese ? t.japanese : t.english)};
}

// Shared by the cast and by fishing_spot_ahead, so both give the same answer for the same world
// and time. Standing in the Hall or being aboard a skiff rules out fishing before any water is
// searched.
std::optional<FishingCastPoint> cast_point(const VectorWorld& world) {
  if (in_hall_rect(world.avatar_x, world.avatar_z) || world.piloting || world.riding_aft) return std::nullopt;
  const FishingCastPoint p =
      find_fishing_cast_point(world.avatar_x, avatar_height(world), world.avatar_z, world.avatar_yaw, world_time_now());
  if (p.kind == FishingWaterKind::none) return std::nullopt;
  return p;
}

// Draws twice from the generator, first for the catch and then for the skill roll, even when the
// fallback item is used.
WorldEvent land_catch(VectorWorld& world) {
  world.fishing_state = FishingState::Idle;
  const std::string_view key = fishing_catch_key(world.fishing_spot_kind, world_roll(world, 100));
  ItemSlot item = item_from_key(key, 1);
  if (!item) item = item_from_key(FALLBACK_CATCH, 1);
  // True for rolls 0..49, half of them.
  const bool skill_roll = world_roll(world, 100) < 50;
  return world_event::LootItem{skill_roll, std::move(*item)};
}

}  // namespace

std::string_view fishing_catch_key(u8 spot_kind, u32 roll) {
  switch (spot_kind) {
    case 1:
      return pick(SPRING_CATCH, roll);
    case 2:
      return pick(SEA_CATCH, roll);
    // Takes 0 and also every value without a table of its own.
    default:
      return pick(LAGOON_CATCH, roll);
  }
}

u32 world_roll(VectorWorld& world, u32 n) {
  // world_random scales the low 32 bits of x >> 16 by 2^-32; undo it exactly.
  const auto bits = static_cast<u32>(world_random(world) * 4294967296.0);
  // An n of 0 would divide by zero; as 1 it gives 0, though the generator has still advanced.
  return bits % (n == 0 ? 1 : n);
}

// Without a cast point it returns before touching the world or drawing a number, so a failed cast
// leaves no trace.
std::optional<WorldEvent> cast_fishing_line(VectorWorld& world, bool japanese) {
  const std::optional<FishingCastPoint> p = cast_point(world);
  if (!p) return std::nullopt;
  // A cast ends auto-attack and auto-run; a step with moved set would reel the new line straight
  // back in.
  world.auto_attack = false;
  world.auto_run = false;
  world.auto_run_mode = 0;
  const u32 wait = world_roll(world, 701);
  world.fishing_state = FishingState::LineOut;
  // fishing_catch_key switches on this number, so the enum's values and its cases must stay
  // aligned.
  world.fishing_spot_kind = static_cast<u8>(p->kind);
  world.bobber_x = p->x;
  world.bobber_z = p->z;
  // The roll is 0..700, so the wait runs from 5.00 to 12.00 seconds; a roll of 250 gives 7.5.
  world.fishing_timer = 5.0f + 0.01f * static_cast<f32>(wait);
  const FishLine line = p->kind == FishingWaterKind::crystal_hot_spring ? FishLine::CastSpring
                        : p->kind == FishingWaterKind::terminator_sea   ? FishLine::CastSea
                                                                        : FishLine::CastLagoon;
  return fish_line(line, japanese);
}

bool fishing_spot_ahead(const VectorWorld& world) { return cast_point(world).has_value(); }

std::vector<WorldEvent> advance_fishing(VectorWorld& world, bool pressed, bool moved, f32 dt, bool japanese) {
  // Movement is tested before the press, so a press in the same step is lost. While idle, movement
  // is ignored and a press can still cast.
  if (moved && world.fishing_state != FishingState::Idle) {
    world.fishing_state = FishingState::Idle;
    return {fish_line(FishLine::Moved, japanese)};
  }
  switch (world.fishing_state) {
    case FishingState::Idle: {
      if (!pressed) return {};
      std::optional<WorldEvent> cast = cast_fishing_line(world, japanese);
      if (!cast) return {};
      return {std::move(*cast)};
    }
    case FishingState::LineOut:
      // Tested before the countdown, so a press in the step where the bite was due still reels in
      // nothing.
      if (pressed) {
        world.fishing_state = FishingState::Idle;
        return {fish_line(FishLine::EmptyReel, japanese)};
      }
      if (dt > 0.0f) {
        world.fishing_timer -= dt;
        if (world.fishing_timer <= 0.0f) {
          world.fishing_state = FishingState::Bite;
          // The full window starts here; time by which the step overshot the wait is not taken off
          // it.
          world.fishing_timer = FISHING_BITE_WINDOW_SECS;
          return {fish_line(FishLine::Bite, japanese)};
        }
      }
      return {};
    case FishingState::Bite:
      // The press comes before the countdown, so it still lands the catch in the step that would
      // have closed the window.
      if (pressed) return {land_catch(world)};
      if (dt > 0.0f) {
        world.fishing_timer -= dt;
        if (world.fishing_timer <= 0.0f) {
          world.fishing_state = FishingState::Idle;
          return {fish_line(FishLine::BiteMissed, japanese)};
        }
      }
      return {};
  }
  return {};
}

}  // namespace talvo
