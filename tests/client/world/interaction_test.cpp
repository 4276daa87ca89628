/*
 * Checks what the avatar is offered at a given spot and which single prompt is then shown. Each
 * test puts corpses, items or skiffs at exact distances in a world from world_at, and
 * interaction_candidates turns that world into a set of offers. The prompt tests hand the set to
 * choose_interaction_prompt, which picks one entry by a fixed order of kinds, not by distance.
 */
#include "client/world/interaction.hpp"

#include <gtest/gtest.h>

#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo {
namespace {

// A relay world with every skiff parked far away and the avatar at (x, z).
VectorWorld world_at(f32 x, f32 z) {
  VectorWorld w = make_fixture_world(true);
  // Skiff s lands at x = -900 - 50 * s, so skiff 2 stands at -1000 and no two share a spot. A
  // skiff left near the avatar would change the expected offers.
  for (u8 s = 0; s < SKIFF_COUNT; ++s) place_skiff(w, s, -900.0f - 50.0f * s, -900.0f, 0.0f);
  w.avatar_x = x;
  w.avatar_z = z;
  return w;
}

TEST(InteractionCandidates, ReachesAndWhereTheyApply) {
  struct Case {
    const char* what;
    f32 x, z;
    bool portal, kraa, kael, emissary, ascetic, monument;
  };
  // Positions are written as anchor plus offset along one axis, so the offset is the distance: 8.5
  // + 6.5 puts the avatar at x = 15.0, 6.5 from Kraa'Vek. The 6.5 and 6.6 rows, like 4.5 and 4.6
  // for the portal, bracket the reach from both sides.
  const Case cases[] = {
      {"Kraa'Vek at 6.5", 8.5f + 6.5f, -15.0f, false, true, false, false, false, false},
      {"Kraa'Vek at 6.6", 8.5f + 6.6f, -15.0f, false, false, false, false, false, false},
      {"Kael'Zir at 6.5", 401.5f, 2575.5f - 6.5f, false, false, true, false, false, false},
      {"portal at 4.5", 52.0f + 4.5f, 169.5f, true, false, false, false, false, false},
      {"portal at 4.6", 52.0f + 4.6f, 169.5f, false, false, false, false, false, false},
      {"Emissary at 5.5", 55.0f, 141.5f + 5.5f, false, false, false, true, false, false},
      {"Ascetic at 5.5", 43.8f + 5.5f, 140.2f, false, false, false, false, true, false},
      {"monument east at 5.5", 61.25f - 5.5f, 152.0f, false, false, false, false, false, true},
      {"monument at 4.97", 52.0f, 158.0f, false, false, false, false, false, true},
      {"Hall floor in no reach", 51.0f, 148.0f, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InteractionCandidates got = interaction_candidates(world_at(c.x, c.z));
    EXPECT_EQ(got.portal_near, c.portal);
    EXPECT_EQ(got.kraa_vek_near, c.kraa);
    EXPECT_EQ(got.kael_zir_near, c.kael);
    EXPECT_EQ(got.emissary_near, c.emissary);
    EXPECT_EQ(got.ascetic_near, c.ascetic);
    EXPECT_EQ(got.monument_near, c.monument);
  }
}

// Corpses 8 and 9 tie at 2.0, so the order of insertion decides. The second field of an offer
// carries sandbox_made.
TEST(InteractionCandidates, NearestCorpseAndItemOrTheTargetedOne) {
  VectorWorld w = world_at(0.0f, 100.0f);
  add_corpse(w, 7, "a_far", 4.4f, 100.0f).sandbox_made = true;
  add_corpse(w, 8, "a_near", 2.0f, 100.0f);
  add_corpse(w, 9, "a_tie", -2.0f, 100.0f);
  add_corpse(w, 10, "beyond", 4.6f, 100.0f);
  add_ground_item(w, 20, "bandage", 4.8f, 100.0f).sandbox_made = true;
  add_ground_item(w, 21, "bandage", -4.9f, 100.0f);

  InteractionCandidates c = interaction_candidates(w);
  EXPECT_EQ(c.corpse, (CorpseOnOffer{8, false})) << "the nearer of two at 2.0: the earlier";
  EXPECT_EQ(c.ground_item, (GroundItemOnOffer{20, true})) << "4.8 is in reach, 4.9 is not";

  w.target = target::Corpse{7};
  EXPECT_EQ(interaction_candidates(w).corpse, (CorpseOnOffer{7, true})) << "the targeted corpse, though farther";
  w.target = target::Corpse{10};
  EXPECT_EQ(interaction_candidates(w).corpse, std::nullopt) << "a targeted corpse out of reach offers none";
  w.target = target::Corpse{99};
  EXPECT_EQ(interaction_candidates(w).corpse, std::nullopt) << "a targeted corpse that is gone offers none";
  // Item 21 lies 4.9 away, just out of reach, and item 20 at 4.8 is not offered in its place: a
  // target narrows its own kind and leaves the corpse choice alone.
  w.target = target::GroundItem{21};
  EXPECT_EQ(interaction_candidates(w).ground_item, std::nullopt);
  EXPECT_EQ(interaction_candidates(w).corpse, (CorpseOnOffer{8, false})) << "other kinds stay nearest";
}

TEST(InteractionCandidates, SkiffsOutdoorsAndNothingWhileSeated) {
  VectorWorld w = world_at(200.0f, 0.0f);
  place_skiff(w, 2, 203.2f, 0.0f, 0.0f);
  add_corpse(w, 8, "a_near", 202.0f, 0.0f);
  EXPECT_EQ(interaction_candidates(w).skiff_near, (SkiffOnOffer{2, false}));
  w.skiffs[2].pilot_id = "someone";
  EXPECT_EQ(interaction_candidates(w).skiff_near, (SkiffOnOffer{2, true}));
  place_skiff(w, 2, 203.3f, 0.0f, 0.0f);
  EXPECT_EQ(interaction_candidates(w).skiff_near, std::nullopt);

  // The corpse at x 202 is still 2.0 away and would be offered on foot, so an empty result comes
  // from the seat. Each pass copies w so that one seat flag is set at a time.
  for (bool aft : {false, true}) {
    VectorWorld seated = w;
    (aft ? seated.riding_aft : seated.piloting) = true;
    EXPECT_FALSE(interaction_candidates(seated).any());
  }
}

TEST(InteractionPrompt, FirstThatAppliesWithItsColour) {
  using K = InteractionPromptKind;
  // At z 166 the avatar is 3.5 from the portal at z 169.5, so portal_near is set. The monument is
  // added by hand so that both apply and the portal has to win.
  VectorWorld hall = world_at(52.0f, 166.0f);
  InteractionCandidates hc = interaction_candidates(hall);
  hc.nearest_monument = 1;
  auto p = choose_interaction_prompt(hall, hc, true, 2, false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->kind, K::EnterArena);
  EXPECT_EQ(p->text, "E / RMB: ENTER ARENA // MORROWGALE");
  EXPECT_EQ(p->colour, (PromptRgb{255, 42, 133}));
  // With the flag cleared in the candidates the monument is next, although the avatar has not
  // moved. The last argument selects the Japanese text.
  hc.portal_near = false;
  p = choose_interaction_prompt(hall, hc, true, 3, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text, "E / クリック · 石碑を確認");
  EXPECT_EQ(p->colour, (PromptRgb{46, 158, 91}));
  hc.nearest_monument.reset();
  EXPECT_EQ(choose_interaction_prompt(hall, interaction_candidates(world_at(55.0f, 143.0f)), true, 0, false),
            std::nullopt)
      << "the Emissary has no prompt";

  // Outdoors: a skiff, Kraa'Vek, a corpse and an item all in reach.
  VectorWorld w = world_at(8.5f, -12.0f);
  // Distances from the avatar are 2.0 to the skiff, 3.0 to Kraa'Vek and 1.0 to the corpse and the
  // item. The skiff still wins, which shows that kind ranks before distance.
  place_skiff(w, 0, 8.5f, -10.0f, 0.0f);
  add_corpse(w, 8, "a_corpse", 8.5f, -11.0f);
  add_ground_item(w, 21, "bandage", 8.5f, -13.0f);
  struct Step {
    const char* what;
    K kind;
    const char* text;
  };
  const Step steps[] = {
      {"skiff first", K::PilotSkiff, "JUMP / E · PILOT DESERT SKIFF"},
      {"then the trader", K::TradeKraaVek, "E / RMB: TRADE WITH KRAA'VEK"},
      {"then the corpse", K::LootCorpse, "E / RMB: LOOT CORPSE"},
      {"then the item", K::PickUpGroundItem, "LMB / RMB / E: PICK UP GROUND ITEM"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    p = choose_interaction_prompt(w, interaction_candidates(w), false, 0, false);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, s.kind);
    EXPECT_EQ(p->text, s.text);
    EXPECT_EQ(p->colour, (PromptRgb{16, 190, 108}));
    // Take away what this step showed.
    if (s.kind == K::PilotSkiff) place_skiff(w, 0, -900.0f, -900.0f, 0.0f);
    // Avatar, corpse and item shift together, so the last two stay 1.0 away while Kraa'Vek ends up
    // about 10.4 away, past the 6.5 reach.
    if (s.kind == K::TradeKraaVek) w.avatar_x += 10.0f, w.corpses[0].x += 10.0f, w.ground_items[0].x += 10.0f;
    if (s.kind == K::LootCorpse) w.corpses.clear();
  }
}

TEST(InteractionPrompt, FishingWaitingAndTheBiteBlink) {
  VectorWorld w = world_at(200.0f, 0.0f);
  w.fishing_state = FishingState::LineOut;
  auto p = choose_interaction_prompt(w, interaction_candidates(w), false, 1, false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text, "FISHING...  F · REEL IN");
  EXPECT_EQ(p->colour, (PromptRgb{145, 28, 36}));
  w.fishing_state = FishingState::Bite;
  // The sine argument is 7.5 times the clock, so the bite colour flips about every 0.42 seconds;
  // the two clock values sample one half each.
  w.world_clock = 0.1f;  // sin(0.75) > 0
  p = choose_interaction_prompt(w, interaction_candidates(w), false, 1, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->text, "アタリあり — Fキーで釣り上げる");
  EXPECT_EQ(p->colour, (PromptRgb{225, 28, 40}));
  w.world_clock = 0.5f;  // sin(3.75) < 0
  EXPECT_EQ(choose_interaction_prompt(w, interaction_candidates(w), false, 1, true)->colour, (PromptRgb{255, 55, 55}));
}

}  // namespace
}  // namespace talvo
