// Sound event mapping and the single-producer ring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/audio/engine_state.hpp"

namespace talvo {
namespace {

// The first three fields describe the event; `voice` and `placed` are the expected result.
struct MapCase {
  SoundEventKind kind;
  bool flag;
  bool has_position;
  VoiceKind voice;
  bool placed;
};

// For kinds with own and other twins, the flag picks the own voice, which is unplaced even when a
// position is given. For RingBurst the flag only picks the alternate voice and placement still
// follows the position. ItemHandled, PlayerHurt and PalLinkPulse stay unplaced despite having a
// position.
TEST(SoundEventMapping, TwinsFlagsAndPlacement) {
  const MapCase cases[] = {
      {SoundEventKind::WeaponHit, true, true, VoiceKind::weapon_hit_own, false},
      {SoundEventKind::WeaponHit, false, true, VoiceKind::weapon_hit_other, true},
      {SoundEventKind::WeaponHit, false, false, VoiceKind::weapon_hit_other, false},
      {SoundEventKind::KickHit, true, false, VoiceKind::kick_hit_own, false},
      {SoundEventKind::CastBegin, true, true, VoiceKind::cast_begin_own, false},
      {SoundEventKind::CastBegin, false, true, VoiceKind::cast_begin_other, true},
      {SoundEventKind::HealChime, false, true, VoiceKind::heal_chime_other, true},
      {SoundEventKind::KickSwing, true, true, VoiceKind::kick_swing_own, false},
      {SoundEventKind::RingBurst, false, true, VoiceKind::ring_burst, true},
      {SoundEventKind::RingBurst, true, true, VoiceKind::ring_burst_alt, true},
      {SoundEventKind::RingBurst, true, false, VoiceKind::ring_burst_alt, false},
      {SoundEventKind::SerpentStrike, true, true, VoiceKind::serpent_hiss, true},
      {SoundEventKind::SandwormStrike, false, false, VoiceKind::sandworm_rumble, false},
      {SoundEventKind::ItemHandled, false, true, VoiceKind::item_sparkle, false},
      {SoundEventKind::PlayerHurt, false, true, VoiceKind::hurt_thump, false},
      {SoundEventKind::WaterSplash, false, false, VoiceKind::water_splash, false},
      {SoundEventKind::WadeStep, false, true, VoiceKind::wade_step, true},
      {SoundEventKind::SwimStroke, false, true, VoiceKind::swim_stroke, true},
      {SoundEventKind::QuestFinished, false, false, VoiceKind::quest_fanfare, false},
      {SoundEventKind::PalLinkPulse, true, true, VoiceKind::pal_link_chime, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SoundEvent e{.kind = c.kind, .flag = c.flag, .position = {}};
    if (c.has_position) e.position = SoundPosition{1, 2, 3};
    const MappedSound m = map_sound_event(e);
    EXPECT_EQ(m.voice, c.voice);
    EXPECT_EQ(m.placed, c.placed);
  }
}

// The sound is raised 0.45 above the given position, so y goes from 2.0 to 2.45. Kind 13 yields no
// event, so the result must be tested before use.
TEST(SoundEventMapping, MobStrikes) {
  auto e = mob_strike_sound(6, {10.0f, 2.0f, -4.0f});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, SoundEventKind::SandwormStrike);
  EXPECT_FLOAT_EQ(e->position->y, 2.45f);
  EXPECT_EQ(mob_strike_sound(0, {})->kind, SoundEventKind::SerpentStrike);
  EXPECT_EQ(mob_strike_sound(9, {})->kind, SoundEventKind::ChitinStrike);
  EXPECT_EQ(mob_strike_sound(12, {})->kind, SoundEventKind::BeastStrike);
  EXPECT_FALSE(mob_strike_sound(13, {}));
}

// Holds both ends of one ring: next_event is the producer's count and cursor the consumer's. Both
// start at 0 and must only move through push() and drain(), or the two ends stop agreeing on the
// slot.
class EventRingTest : public testing::Test {
 protected:
  std::shared_ptr<AudioSceneBlock> block = make_audio_scene_block({});
  u64 next_event = 0;
  u64 cursor = 0;

  void push(SoundEvent e) { push_audio_event(*block, next_event, e); }
  std::vector<DrainedEvent> drain() {
    std::vector<DrainedEvent> out;
    while (auto e = drain_one_event(*block, cursor)) out.push_back(*e);
    return out;
  }
};

// Each event carries its index as x, so the drain shows both the order and which one is missing: 0
// to 31 arrive and 32 is lost. The lost push leaves next_event at 32, and 32 modulo 32 is slot 0,
// which is where the next event goes once the drain has freed it.
TEST_F(EventRingTest, ThirtyThirdEventIsLostAndItsSlotReused) {
  for (int i = 0; i < 33; ++i) {
    push({.kind = SoundEventKind::WadeStep, .position = SoundPosition{static_cast<f32>(i), 0, 0}});
  }
  EXPECT_EQ(next_event, 32u);
  auto drained = drain();
  ASSERT_EQ(drained.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(drained[i].x, static_cast<f32>(i));
  push({.kind = SoundEventKind::PlayerHurt, .position = {}});
  EXPECT_EQ(block->events.slots[0].busy.load(), 1);
  EXPECT_EQ(block->events.slots[0].voice.load(), static_cast<u8>(VoiceKind::hurt_thump));
  EXPECT_EQ(next_event, 33u);
}

// The event has a position, but an own cast is unplaced, so the push leaves x and z as they were.
// A slot's coordinates therefore mean something only while `positional` is 1.
TEST_F(EventRingTest, UnplacedEventKeepsTheSlotsOldCoordinates) {
  block->events.slots[0].x = 7.0f;
  block->events.slots[0].z = -2.0f;
  push({.kind = SoundEventKind::CastBegin, .flag = true, .position = SoundPosition{1, 2, 3}});
  const auto& slot = block->events.slots[0];
  EXPECT_EQ(slot.voice.load(), static_cast<u8>(VoiceKind::cast_begin_own));
  EXPECT_EQ(slot.positional.load(), 0);
  EXPECT_EQ(slot.x.load(), 7.0f);
  EXPECT_EQ(slot.z.load(), -2.0f);
}

// The missing position must not stop the event: it is still queued, only without placement.
TEST_F(EventRingTest, SplashWithoutPositionIsUnplaced) {
  push({.kind = SoundEventKind::WaterSplash, .intensity = 0.7f, .position = {}});
  auto d = drain();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].voice, VoiceKind::water_splash);
  EXPECT_FALSE(d[0].positional);
}

// Each coordinate is checked by itself: NaN and infinity become 0 while y keeps 3.0, and the event
// stays placed.
TEST_F(EventRingTest, NonFiniteCoordinatesStoredAsZero) {
  push({.kind = SoundEventKind::RingBurst,
        .position = SoundPosition{std::numeric_limits<f32>::quiet_NaN(), 3.0f, std::numeric_limits<f32>::infinity()}});
  const auto& slot = block->events.slots[0];
  EXPECT_EQ(slot.positional.load(), 1);
  EXPECT_EQ(slot.x.load(), 0.0f);
  EXPECT_EQ(slot.y.load(), 3.0f);
  EXPECT_EQ(slot.z.load(), 0.0f);
}

// The slot is written directly, going round the checks in the push, so the drain must cope alone:
// voice number 40 comes out as sandworm_rumble and an infinite x as 0.
TEST_F(EventRingTest, DrainSanitisesWhatTheSlotHolds) {
  auto& slot = block->events.slots[0];
  slot.voice = 40;
  slot.positional = 1;
  slot.x = std::numeric_limits<f32>::infinity();
  // The busy mark is set last, since it is what offers the slot to the consumer. Draining clears
  // it and moves the cursor on by one, even for an event that had to be corrected.
  slot.busy.store(1);
  auto d = drain();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].voice, VoiceKind::sandworm_rumble);
  EXPECT_EQ(d[0].x, 0.0f);
  EXPECT_EQ(slot.busy.load(), 0);
  EXPECT_EQ(cursor, 1u);
}

}  // namespace
}  // namespace talvo
