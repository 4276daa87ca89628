// /hail's choice of NPC and the offline answers to said lines: who answers,
// within what range, what the answer changes.
#include "client/world/npc_hail.hpp"

#include <cmath>

#include "action_test_support.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_targeting.hpp"
#include "proto/dialogue.hpp"
#include "proto/landscape_tables.hpp"

namespace talvo::test {
namespace {

// The indices rely on the order of NPC_POSITIONS; reordering that table would give these names to
// the wrong NPCs.
constexpr PlanarPoint kEmissary = NPC_POSITIONS[0];
constexpr PlanarPoint kAscetic = NPC_POSITIONS[1];
constexpr PlanarPoint kKraaVek = NPC_POSITIONS[2];
constexpr PlanarPoint kKaelZir = NPC_POSITIONS[3];
constexpr PlanarPoint kSuraVel = NPC_POSITIONS[4];

// A point at distance ra from a and rb from b, on the side of larger z.
PlanarPoint between(PlanarPoint a, PlanarPoint b, f32 ra, f32 rb) {
  // Intersects the circle of radius ra around a with that of radius rb around b. along is how far
  // the foot of the perpendicular lies from a towards b, and h is the offset from that foot. With
  // d = 10, ra = 6 and rb = 8, along is (36 - 64 + 100) / 20 = 3.6 and h is 4.8. The two centres
  // must differ, since d is a divisor.
  const f64 dx = b.x - a.x, dz = b.z - a.z;
  const f64 d = std::hypot(dx, dz);
  const f64 along = (ra * ra - rb * rb + d * d) / (2 * d);
  // The max keeps the root real when the circles do not meet; the point then falls on the line
  // through a and b, and the requested distances no longer hold.
  const f64 h = std::sqrt(std::max(ra * ra - along * along, 0.0));
  const f64 ux = dx / d, uz = dz / d;
  const f64 px = a.x + along * ux, pz = a.z + along * uz;
  // Both perpendiculars; take the one further north.
  const f64 z1 = pz + h * ux, z2 = pz - h * ux;
  // h enters x and z with opposite signs, which keeps the step at right angles to the line from a
  // to b, so each x has to stay paired with its own z.
  return z1 >= z2 ? PlanarPoint{static_cast<f32>(px - h * uz), static_cast<f32>(z1)}
                  : PlanarPoint{static_cast<f32>(px + h * uz), static_cast<f32>(z2)};
}

// South of an NPC at a distance (south of Kraa'Vek is open sand).
PlanarPoint south_of(PlanarPoint p, f32 d) { return {p.x, p.z - d}; }

void stand_at(ActionRig& rig, PlanarPoint p) {
  rig.world.avatar_x = p.x;
  rig.world.avatar_z = p.z;
}

// before is the target held when the hail starts and after the one expected at the end, where
// empty means no target. Without a typed name the request goes out as for_target.
struct HailCase {
  const char* what;
  PlanarPoint at;
  std::optional<WorldTarget> before;
  std::optional<std::string> typed;
  std::optional<WorldTarget> after;
};

TEST(HailTarget, ChoosesTheNpcInRange) {
  // In the Hall and at the Post the nearer NPC wins, unless one in range is already the target:
  // the Ascetic is kept at 7.0 although the Emissary stands at 5.0. Kraa'Vek's range ends between
  // 8.4 and 8.6. A creature target gives way in the Hall but stays outside, even 3.0 from
  // Kraa'Vek. A typed name works from 30.0 away, yet Kael'Zir at 6.0 overrides a typed Sura'Vel at
  // 9.0.
  const HailCase cases[] = {
      {"Hall: Ascetic nearer", between(kAscetic, kEmissary, 5.0f, 7.0f), std::nullopt, std::nullopt,
       target::AsceticVaelThun{}},
      {"Hall: Emissary nearer", between(kAscetic, kEmissary, 7.0f, 5.0f), std::nullopt, std::nullopt,
       target::EmissaryVaelKor{}},
      {"Hall: Ascetic kept as target", between(kAscetic, kEmissary, 7.0f, 5.0f), target::AsceticVaelThun{},
       std::nullopt, target::AsceticVaelThun{}},
      {"Hall: both beyond 8", between(kAscetic, kEmissary, 8.2f, 8.2f), std::nullopt, std::nullopt, std::nullopt},
      {"Hall: a creature target is replaced", between(kAscetic, kEmissary, 5.0f, 7.0f), target::SandboxDesertSnake{1},
       std::nullopt, target::AsceticVaelThun{}},
      {"Kraa'Vek at 8.4", south_of(kKraaVek, 8.4f), std::nullopt, std::nullopt, target::KraaVek{}},
      {"Kraa'Vek at 8.6", south_of(kKraaVek, 8.6f), std::nullopt, std::nullopt, std::nullopt},
      {"outside with a creature targeted", south_of(kKraaVek, 3.0f), target::SandboxDesertSnake{1}, std::nullopt,
       target::SandboxDesertSnake{1}},
      {"Post: Sura'Vel nearer", between(kSuraVel, kKaelZir, 5.0f, 9.5f), std::nullopt, std::nullopt,
       target::SuraVel{}},
      {"Post: Kael'Zir nearer", between(kSuraVel, kKaelZir, 7.5f, 7.0f), std::nullopt, std::nullopt,
       target::KaelZir{}},
      {"Post: Sura'Vel kept as target", between(kSuraVel, kKaelZir, 7.5f, 7.0f), target::SuraVel{}, std::nullopt,
       target::SuraVel{}},
      {"typed name first, nobody near", south_of(kKraaVek, 30.0f), std::nullopt, std::string("kraa'vek"),
       target::KraaVek{}},
      {"typed name, Kael'Zir in range wins", between(kSuraVel, kKaelZir, 9.0f, 6.0f), std::nullopt,
       std::string("sura'vel"), target::KaelZir{}},
  };
  for (const HailCase& c : cases) {
    SCOPED_TRACE(c.what);
    ActionRig rig;
    rig.world.sidewinders[1].hp = 5;
    stand_at(rig, c.at);
    rig.world.target = c.before;
    rig.world.auto_attack = true;
    // A leftover name shows whether the call rewrites it; with no target it has to become empty.
    std::string shown = "stale";
    WorldActionContext ctx = rig.ctx();
    choose_hail_target(ctx, c.typed ? NameRequest::named(*c.typed) : NameRequest::for_target(), shown);
    EXPECT_EQ(rig.world.target, c.after);
    EXPECT_EQ(shown, target_display_name(rig.world).value_or(""));  // refreshed in every case
    // Auto attack is checked where range picked a new NPC. Rows that keep their target, end
    // without one or type a name say nothing about it.
    const bool npc_chosen = c.after && c.after != c.before && !c.typed;
    if (npc_chosen) {
      EXPECT_FALSE(rig.world.auto_attack);
    }
  }
}

struct SaidCase {
  const char* what;
  PlanarPoint at;
  const char* line;
  std::optional<std::string> speaker;  // none: no answer
};

TEST(SaidLines, AnswersWithinEarshot) {
  // Earshot ends between 8.9 and 9.1. The match ignores case and has to begin a word: hailstorm
  // counts, thail does not. With both at 6.0, the Ascetic answers before the Emissary.
  const SaidCase cases[] = {
      {"hail at 8.9 from Kraa'Vek", south_of(kKraaVek, 8.9f), "hail", "Kraa'Vek"},
      {"hail at 9.1 from Kraa'Vek", south_of(kKraaVek, 9.1f), "hail", std::nullopt},
      {"a hail after a space", south_of(kKraaVek, 2.0f), "well Hail there", "Kraa'Vek"},
      {"hailstorm begins with hail", south_of(kKraaVek, 2.0f), "hailstorm coming", "Kraa'Vek"},
      {"thail is no hail", south_of(kKraaVek, 2.0f), "thail", std::nullopt},
      {"Kael'Zir greets a hail", between(kKaelZir, kSuraVel, 3.0f, 11.0f), "hail friend", "Kael'Zir"},
      {"Sura'Vel takes a grotto question before a hail", between(kSuraVel, kKaelZir, 4.0f, 12.0f),
       "hail, where is the crystal grotto?", "Sura'Vel"},
      {"Emissary greets in the Hall", between(kAscetic, kEmissary, 9.5f, 3.0f), "greetings", "Emissary Vael'Kor"},
      {"Ascetic first when both hear", between(kAscetic, kEmissary, 6.0f, 6.0f), "hail", "Ascetic Vael'Thun"},
      {"nobody near", {200.0f, 400.0f}, "hail", std::nullopt},
  };
  for (const SaidCase& c : cases) {
    SCOPED_TRACE(c.what);
    ActionRig rig;
    stand_at(rig, c.at);
    std::deque<std::string> lines{c.line};
    WorldActionContext ctx = rig.ctx();
    answer_said_lines(ctx, lines);
    EXPECT_TRUE(lines.empty());
    if (!c.speaker) {
      EXPECT_TRUE(rig.deck.lines.empty());
      continue;
    }
    ASSERT_FALSE(rig.deck.lines.empty());
    EXPECT_EQ(rig.deck.lines.front().sender, c.speaker);
    EXPECT_EQ(rig.deck.lines.front().kind.tag, ChatLineTag::Say);
    // Answering also makes the speaker the current target.
    EXPECT_EQ(target_display_name(rig.world), c.speaker);
  }
}

TEST(SaidLines, KraaVekLagoonLineAndFacing) {
  ActionRig rig;
  stand_at(rig, south_of(kKraaVek, 4.0f));
  // Zeroed so that the timer value read below must have been set by the answer.
  for (WorldNpcState& n : rig.world.npcs) n.convo_reset_timer = 0.0f;
  std::deque<std::string> lines{"hail"};
  WorldActionContext ctx = rig.ctx();
  answer_said_lines(ctx, lines);
  EXPECT_EQ(rig.last_line(), kKraaVekLagoonLine);
  for (const WorldNpcState& n : rig.world.npcs) {
    if (n.npc_id != NpcId::KraaVek) continue;
    // The avatar differs from Kraa'Vek by -4 in z and by nothing in x, which makes the expected
    // yaw exactly pi.
    EXPECT_NEAR(n.facing_yaw, std::numbers::pi_v<f32>, 1e-5f);  // facing south, toward the avatar
    EXPECT_EQ(n.convo_reset_timer, kNpcConversationSecs);
  }
}

TEST(SaidLines, OnlineNothingAnswersAndTheQueueEmpties) {
  ActionRig rig(Link::Online);
  stand_at(rig, south_of(kKraaVek, 2.0f));
  std::deque<std::string> lines{"hail", "hail again"};
  WorldActionContext ctx = rig.ctx();
  answer_said_lines(ctx, lines);
  // Online the lines are dropped without a local answer, and nothing goes to the relay either.
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(rig.deck.lines.empty());
  EXPECT_TRUE(rig.relay.sent.empty());
}

TEST(SaidLines, AsceticTeachesMeditationOnceFromLevelEight) {
  ActionRig rig;
  stand_at(rig, between(kAscetic, kEmissary, 3.0f, 9.0f));
  rig.sheet.class_id = ClassId::Guardian;
  rig.sheet.skills.meditation = 0;

  rig.sheet.level = 7;
  std::deque<std::string> ask{"teach me the ways of meditation"};
  // One context serves all three asks, so it has to see the level changed on rig.sheet in between.
  WorldActionContext ctx = rig.ctx();
  answer_said_lines(ctx, ask);
  EXPECT_EQ(rig.last_line(),
            "Still your breath, Guardian. Your mind is yet too restless for the deep silence. Return to me when you "
            "have endured the eighth circle of discipline.");
  EXPECT_EQ(rig.sheet.skills.meditation, 0u);

  rig.sheet.level = 8;
  ask = {"teach me the ways of meditation"};
  answer_said_lines(ctx, ask);
  EXPECT_EQ(rig.sheet.skills.meditation, 1u);
  EXPECT_TRUE(rig.sheet.sync_needed);
  ASSERT_GE(rig.deck.lines.size(), 2u);
  // The lesson comes first and the awakening line last; both are read from the back because the
  // refusal from level 7 is still in the deck.
  EXPECT_EQ(rig.deck.lines[rig.deck.lines.size() - 2].text, meditation_lesson_line(ClassId::Guardian));
  EXPECT_EQ(rig.last_line(), kMeditationAwakensLine);
  EXPECT_EQ(rig.deck.lines.back().kind.tag, ChatLineTag::Highlight);
  ASSERT_EQ(rig.world.frame_effects.size(), 1u);
  EXPECT_EQ(rig.world.frame_effects[0].sound_kind, kSkillLearnedEffect);

  ask = {"meditation please"};
  answer_said_lines(ctx, ask);
  EXPECT_EQ(rig.last_line(), meditation_known_line(ClassId::Guardian));
  EXPECT_EQ(rig.sheet.skills.meditation, 1u);
  // Still the one effect from the lesson: asking again neither raises the skill nor adds a second
  // cue.
  EXPECT_EQ(rig.world.frame_effects.size(), 1u);
}

TEST(SaidLines, EmissaryTurnInCuesOnce) {
  ActionRig rig;
  stand_at(rig, between(kAscetic, kEmissary, 9.5f, 3.0f));
  rig.world.ashen_tokens = 3;
  std::deque<std::string> lines{"I bring ashen tribute"};
  WorldActionContext ctx = rig.ctx();
  answer_said_lines(ctx, lines);
  // The cue may land in either list, so both are counted; holding three tokens still gives a
  // single cue.
  const auto coins = std::ranges::count_if(rig.world.frame_effects, [](const WorldEffect& e) { return e.sound_kind == 13; }) +
                     std::ranges::count_if(rig.sounds, [](const WorldEffect& e) { return e.sound_kind == 13; });
  EXPECT_EQ(coins, 1);
  EXPECT_EQ(rig.deck.lines.front().sender, "Emissary Vael'Kor");
}

}  // namespace
}  // namespace talvo::test
