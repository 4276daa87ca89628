/*
 * Checks how much experience a resurrection gives back and what answering an offer does on each
 * kind of link. Offline, accepting is worked out locally from the matching corpse: experience,
 * level, position, target, sounds and chat line all change at once. Online, the answer is sent to
 * the relay and local experience stays as it was. While reconnecting, the answer is refused and
 * the offer is kept. The rig supplies the world, sheet, relay and chat that the context points to.
 */
#include "client/world/resurrection.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_test_support.hpp"
#include "proto/levels.hpp"

namespace talvo {
namespace {

using test::ActionRig;
using test::Link;

// Halves round up: 5 at 50% is 2.5 and gives 3, while 1 at 49% is 0.49 and gives 0. Percentages
// above 100 count as 100. The kMax rows need arithmetic that does not wrap, since kMax times 50
// exceeds 64 bits; half of that odd number ends in .5 and rounds up to kMax / 2 + 1.
TEST(Resurrection, RestoredExperienceCapsThePercentAndRoundsHalfUp) {
  struct Case {
    u64 lost;
    u32 percent;
    u64 restored;
  };
  constexpr u64 kMax = std::numeric_limits<u64>::max();
  for (const Case c : {Case{1000, 33, 330}, Case{5, 50, 3}, Case{3, 50, 2}, Case{1, 49, 0}, Case{1000, 150, 1000},
                       Case{0, 100, 0}, Case{999, 0, 0}, Case{kMax, 100, kMax}, Case{kMax, 50, kMax / 2 + 1}})
    EXPECT_EQ(restored_experience(c.lost, c.percent), c.restored) << c.lost << " at " << c.percent << "%";
}

WorldCorpse player_corpse(u64 id, u64 lost_xp, bool rezzed = false) {
  WorldCorpse c;
  c.corpse_id = id;
  c.is_player_corpse = true;
  c.lost_xp = lost_xp;
  c.rezzed = rezzed;
  return c;
}

struct LocalCase {
  const char* name;
  u64 xp_before;
  std::vector<WorldCorpse> corpses;
  u32 percent;
  u64 xp_after;
  bool level_up_cue;
  const char* line;
};

TEST(Resurrection, AcceptedOfflineRestoresFromTheCorpse) {
  // A third of 1000 is 330, so 100 becomes 430. At the cap the total stops at XP_CAP but the line
  // still reports the full 1000. In the last row the first corpse 9 is already resurrected and is
  // passed over, so 50% of 40 gives 20. The level-up cue is expected in just those rows that
  // restore something.
  const std::vector<LocalCase> cases = {
      {"a third of 1000", 100, {player_corpse(9, 1000)}, 33, 430, true, "You awaken beside your corpse (+330 EXP restored)."},
      {"capped at the top of level 60", 6161000, {player_corpse(9, 1000)}, 100, XP_CAP, true,
       "You awaken beside your corpse (+1000 EXP restored)."},
      {"no such corpse restores nothing", 100, {player_corpse(8, 1000)}, 100, 100, false,
       "You awaken beside your corpse (+0 EXP restored)."},
      {"an already resurrected corpse restores nothing", 100, {player_corpse(9, 1000, true)}, 100, 100, false,
       "You awaken beside your corpse (+0 EXP restored)."},
      {"the first fitting corpse of that id", 0, {player_corpse(9, 10, true), player_corpse(9, 40)}, 50, 20, true,
       "You awaken beside your corpse (+20 EXP restored)."},
  };
  for (const LocalCase& c : cases) {
    ActionRig rig(Link::Offline);
    rig.sheet.xp = c.xp_before;
    rig.sheet.level = static_cast<i32>(level_for_total(c.xp_before));
    rig.world.corpses = c.corpses;
    // The offer names corpse 9 in all rows, so a row with only corpse 8 tests a missing one. The
    // last three numbers are the place of arrival.
    rig.state.resurrection_offer = ResurrectionOffer{"mender", 9, c.percent, 40.0f, 3.0f, -12.0f};
    // Kept from before the answer, because arriving must not turn the avatar.
    const f32 yaw = rig.world.avatar_yaw;
    auto ctx = rig.ctx();
    answer_resurrection(ctx, true);
    EXPECT_FALSE(rig.state.resurrection_offer) << c.name;
    EXPECT_EQ(rig.sheet.xp, c.xp_after) << c.name;
    EXPECT_EQ(rig.sheet.level, static_cast<i32>(level_for_total(c.xp_after))) << c.name;
    EXPECT_EQ(rig.world.avatar_x, 40.0f) << c.name;
    EXPECT_EQ(rig.world.avatar_z, -12.0f) << c.name;
    EXPECT_EQ(rig.world.avatar_yaw, yaw) << c.name;
    // The target is an optional variant, so both layers are tested before the corpse id is read.
    const target::Corpse* aimed = rig.world.target ? std::get_if<target::Corpse>(&*rig.world.target) : nullptr;
    ASSERT_NE(aimed, nullptr) << c.name;
    EXPECT_EQ(aimed->corpse_id, 9u) << c.name;
    EXPECT_GT(rig.world.self_heal_flash, 0.8f) << c.name;
    // The order matters in the comparison below: the spell release comes before the level-up cue.
    std::vector<u8> cues = {static_cast<u8>(SoundKind::SpellRelease)};
    if (c.level_up_cue) cues.push_back(static_cast<u8>(SoundKind::LevelUp));
    std::vector<u8> played;
    for (const WorldEffect& e : rig.sounds) {
      played.push_back(e.sound_kind);
      EXPECT_FALSE(e.position) << c.name << ": not placed";
    }
    EXPECT_EQ(played, cues) << c.name;
    EXPECT_EQ(rig.last_line(), c.line) << c.name;
    EXPECT_TRUE(rig.relay.sent.empty()) << c.name;
  }
  // The corpse is marked.
  ActionRig rig(Link::Offline);
  rig.world.corpses = {player_corpse(9, 1000)};
  // No position is given here; this part looks only at the mark that stops a corpse from paying
  // out twice.
  rig.state.resurrection_offer = ResurrectionOffer{"mender", 9, 50};
  auto ctx = rig.ctx();
  answer_resurrection(ctx, true);
  EXPECT_TRUE(rig.world.corpses[0].rezzed);
}

struct AnswerCase {
  const char* name;
  Link link;
  bool accept;
  bool sender;
  bool offer_stays;
  std::vector<ClientWsMsg> sent;
  std::vector<std::string> lines;
};

TEST(Resurrection, AnswersGoToTheRelayOrAreRefusedWhileReconnecting) {
  const std::string refusal(RECONNECTING_REFUSAL_TEXT);
  // An online accept without a sender still uses up the offer, with nothing sent and no line. The
  // two reconnecting rows keep the offer, whichever way it was answered.
  const std::vector<AnswerCase> cases = {
      {"online accept", Link::Online, true, true, false, {client_msg::RespondResurrection{9, true}}, {}},
      {"online decline", Link::Online, false, true, false, {client_msg::RespondResurrection{9, false}}, {}},
      {"online without a sender", Link::Online, true, false, false, {}, {}},
      {"offline decline", Link::Offline, false, true, false, {}, {"You decline the resurrection."}},
      {"reconnecting accept", Link::Reconnecting, true, true, true, {}, {refusal}},
      {"reconnecting decline", Link::Reconnecting, false, true, true, {}, {refusal}},
  };
  for (const AnswerCase& c : cases) {
    ActionRig rig(c.link);
    rig.world.corpses = {player_corpse(9, 1000)};
    rig.sheet.xp = 50;
    rig.state.resurrection_offer = ResurrectionOffer{"mender", 9, 50, 1.0f, 2.0f, 3.0f};
    auto ctx = rig.ctx();
    if (!c.sender) ctx.relay = nullptr;
    answer_resurrection(ctx, c.accept);
    EXPECT_EQ(rig.state.resurrection_offer.has_value(), c.offer_stays) << c.name;
    EXPECT_EQ(rig.relay.sent, c.sent) << c.name;
    EXPECT_EQ(rig.lines(), c.lines) << c.name;
    // The corpse holds 1000 and the offer is 50%, so a local restoration would show up as 550
    // here.
    EXPECT_EQ(rig.sheet.xp, 50u) << c.name << ": nothing applied locally";
    EXPECT_FALSE(rig.world.corpses[0].rezzed) << c.name;
  }
}

}  // namespace
}  // namespace talvo
