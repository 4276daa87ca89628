#pragma once
// The starting content of the world: every creature, slot, Sentinel, skiff
// and NPC the client places before the first frame, as constant tables.
#include <array>
#include <numbers>
#include <string_view>

#include "base/types.hpp"
#include "wire/ids.hpp"

namespace talvo {

inline constexpr f32 WORLD_PI = std::numbers::pi_v<f32>;
inline constexpr f32 WORLD_TWO_PI = 2.0f * std::numbers::pi_v<f32>;

// Spawn point of the avatar (and the camera eye's z).
inline constexpr f32 SPAWN_X = 0.0f;
inline constexpr f32 SPAWN_Z = -13.4f;

// Fixed seed of the world's own xorshift generator (fishing, bite timers and
// sky particles); the sequence is the same every run.
inline constexpr u64 WORLD_RNG_SEED = 0x5a17c0de9e3779b9ull;

inline constexpr u64 FIRST_SANDBOX_CORPSE_ID = 1'000'000;
inline constexpr u64 FIRST_SANDBOX_GROUND_ID = 2'000'000;

// Skiffs float this far above the ground or lagoon at rest.
inline constexpr f32 SKIFF_REST_CLEARANCE = 0.6f;

struct CreatureRow {
  f32 x;
  f32 z;
  MobKind kind;
  u8 level;
};

// The roaming creature roster; targeting's Creature index is the row index.
inline constexpr std::array<CreatureRow, 50> CREATURE_ROWS{{
    {42, 272, MobKind::Sandwormling, 9},
    {-32, 318, MobKind::Sandwormling, 9},
    {-116, 356, MobKind::Sandwormling, 10},
    {-204, 392, MobKind::Sandwormling, 9},
    {-292, 434, MobKind::Sandwormling, 10},
    {-378, 482, MobKind::Sandwormling, 9},
    {-408, 572, MobKind::Sandwormling, 10},
    {-332, 632, MobKind::Sandwormling, 9},
    {-242, 674, MobKind::Sandwormling, 10},
    {-148, 706, MobKind::Sandwormling, 9},
    {-54, 734, MobKind::Sandwormling, 10},
    {42, 756, MobKind::Sandwormling, 9},
    {138, 732, MobKind::Sandwormling, 10},
    {232, 702, MobKind::Sandwormling, 9},
    {324, 668, MobKind::Sandwormling, 10},
    {412, 708, MobKind::Sandwormling, 9},
    {468, 788, MobKind::Sandwormling, 10},
    {396, 856, MobKind::Sandwormling, 9},
    {304, 902, MobKind::Sandwormling, 10},
    {210, 946, MobKind::Sandwormling, 9},
    {118, 994, MobKind::Sandwormling, 10},
    {34, 1054, MobKind::Sandwormling, 9},
    {-28, 1136, MobKind::Sandwormling, 10},
    {14, 1232, MobKind::Sandwormling, 9},
    {62, 1328, MobKind::Sandwormling, 10},
    {46, 1434, MobKind::Sandwormling, 10},
    {-121.5f, 1711, MobKind::CrystalSpider, 8},
    {-86.5f, 1711.5f, MobKind::CrystalSpider, 9},
    {-122, 1733, MobKind::CrystalSpider, 9},
    {-86, 1732.5f, MobKind::CrystalSpider, 10},
    {-110, 1703.5f, MobKind::GrottoBeetle, 8},
    {-96, 1704, MobKind::GrottoBeetle, 9},
    {-110.5f, 1740.5f, MobKind::GrottoBeetle, 9},
    {-95.5f, 1740, MobKind::GrottoBeetle, 10},
    {-83.5f, 1722, MobKind::PrismaticBeetle, 10},
    {-465, 2415, MobKind::SaltwaterCaiman, 10},
    {-265, 2462, MobKind::SaltwaterCaiman, 11},
    {-165, 2485, MobKind::SaltwaterCaiman, 10},
    {-25, 2524, MobKind::SaltwaterCaiman, 11},
    {145, 2552, MobKind::SaltwaterCaiman, 10},
    {245, 2595, MobKind::SaltwaterCaiman, 11},
    {545, 2665, MobKind::SaltwaterCaiman, 10},
    {635, 2685, MobKind::SaltwaterCaiman, 11},
    {-355, 2480, MobKind::DeepwaterCrocodile, 12},
    {-155, 2526, MobKind::DeepwaterCrocodile, 13},
    {75, 2578, MobKind::DeepwaterCrocodile, 12},
    {235, 2650, MobKind::DeepwaterCrocodile, 13},
    {565, 2716, MobKind::DeepwaterCrocodile, 12},
    {675, 2724, MobKind::DeepwaterCrocodile, 13},
    {285, 2648, MobKind::LockjawMatriarch, 14},
}};

struct SlotRow {
  f32 x;
  f32 z;
  u8 level;
  i32 hp;
  f32 yaw;
  f32 wander_phase;
};

// Creature slots 0..5, the large snakes.
inline constexpr std::array<SlotRow, 6> LARGE_SNAKE_ROWS{{
    {-52, -34, 2, 28, 0.4f, 0.2f},
    {56, -42, 2, 28, 1.45f, 1.33f},
    {-68, 28, 3, 44, 2.5f, 2.46f},
    {74, 24, 3, 44, 3.55f, 3.59f},
    {-32, -76, 4, 60, 4.6f, 4.72f},
    {44, -82, 4, 60, 5.65f, 5.85f},
}};

// Creature slots 6..19, the desert scorpions; yaw and wander phase follow from
// the row index (scorpion_yaw, scorpion_wander_phase).
inline constexpr std::array<SlotRow, 14> SCORPION_ROWS{{
    {-128, -22, 6, 102, 0, 0}, {-146, -74, 6, 102, 0, 0}, {-104, -118, 7, 124, 0, 0},
    {-42, -148, 7, 124, 0, 0}, {24, -162, 8, 148, 0, 0},  {88, -138, 8, 148, 0, 0},
    {136, -86, 9, 176, 0, 0},  {158, -24, 9, 176, 0, 0},  {154, 48, 10, 204, 0, 0},
    {132, 96, 10, 204, 0, 0},  {-18, 128, 11, 235, 0, 0}, {-68, 108, 11, 235, 0, 0},
    {-138, 74, 12, 268, 0, 0}, {-164, 18, 12, 268, 0, 0},
}};
inline constexpr f32 SCORPION_FIRST_COOLDOWN = 0.85f;
constexpr f32 scorpion_yaw(std::size_t row) { return static_cast<f32>(row) * 0.87f + 0.25f; }
constexpr f32 scorpion_wander_phase(std::size_t row) { return static_cast<f32>(row) * 1.29f + 0.4f; }
constexpr f32 creature_yaw(std::size_t row) { return static_cast<f32>(row) * 0.93f + 0.35f; }
constexpr f32 creature_wander_phase(std::size_t row) { return static_cast<f32>(row) * 1.17f + 0.2f; }

struct SidewinderRow {
  f32 x;
  f32 z;
  f32 yaw;
  f32 phase;
};

inline constexpr i32 SIDEWINDER_HP = 18;
inline constexpr f32 SIDEWINDER_STRIKE_TIMER = 1.1f;
inline constexpr std::array<SidewinderRow, 6> SIDEWINDER_ROWS{{
    {17.2121f, 6.2829f, 5.93319f, 0.35f},
    {-7.29228f, 25.4359f, 1.29159f, 1.85f},
    {-29.6407f, 1.23355f, 3.18319f, 3.10f},
    {-13.8165f, -27.7201f, 5.17478f, 4.25f},
    {23.8413f, -29.0277f, 0.883185f, 5.40f},
    {-23.0627f, 15.495f, 3.73319f, 2.55f},
}};

struct SentinelRow {
  std::string_view name;
  f32 x;
  f32 z;
};

inline constexpr f32 SENTINEL_Y = 22.0f;
inline constexpr std::array<SentinelRow, 2> SENTINEL_ROWS{{
    {"Sentinel_Vaelen", 47.2f, 134.8f},
    {"Sentinel_Kaelor", 56.8f, 134.8f},
}};

struct SkiffRow {
  f32 x;
  f32 z;
  f32 yaw;
};

// Home poses by slot; slot 2 is the tandem, heading 2pi - 0.65.
inline constexpr std::array<SkiffRow, 3> SKIFF_ROWS{{
    {13.8f, 8.2f, 0.35f},
    {17.4f, 6.6f, 0.45f},
    {41.5f, 128.5f, WORLD_TWO_PI - 0.65f},
}};

// Home (and facing) yaw of the five NPCs by NpcId.
inline constexpr std::array<f32, 5> NPC_HOME_YAWS{3.58f, 1.18f, -0.52f, 0.42f, -0.48f};

inline constexpr i32 SANDWORM_HP = 12'000;
inline constexpr f32 WORM_ROAM_SPEED = 7.5f;

// The sky's first streak; its direction is a unit vector.
// Fields in SkyStreak order: direction x, y, z, age, life, size, start
// angle, spin, angle.
inline constexpr std::array<f32, 9> FIRST_STREAK{-0.340068f, 0.780156f, 0.525081f, 0.95f, 3.15f,
                                                 0.16f,      1.05f,     0.85f,     1.42f};

}  // namespace talvo
