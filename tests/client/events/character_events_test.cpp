// class_selected, skill_up, casts, ability results, experience and death.
#include <fmt/format.h>

#include "events_fixture.hpp"

namespace talvo::test {
namespace {

using CharacterTest = EventsTest;

// Splices its arguments into the frame as raw JSON, so each must have the right shape: cls is a
// bare word that lands between quotes, vitals is a run of members without braces or outer commas,
// and bags is a whole JSON value. Doubled braces are how fmt writes a literal brace. Skills and
// equipment are the same in each frame.
std::string class_frame(std::string_view cls, std::string_view vitals, std::string_view bags) {
  return fmt::format(
      R"({{"type":"class_selected","class_id":"{}","skills":{{"fishing":0}},{},"equipped_json":{{"items":[]}},"bags_json":{}}})",
      cls, vitals, bags);
}

TEST_F(CharacterTest, ClassSelectedFillsTheBagsFromTheFirstEightElements) {
  // A stack of two already sits in slot 3. The frame's element 3 must leave a count of 1 there, so
  // a slot that was kept or merged would show.
  state.sheet->general[3] = item_from_key("snake_scales", 2);
  // The queued choice makes the coming frame an answer to a request. Without it the packs would
  // stay as held, which the next test checks.
  state.sheet->requests.listings.push_back(ListingWait{ListingRequest::ClassChoice, 0.0, false, std::nullopt});
  const std::size_t mark = lines().size();
  // By index: 0 is null and stays empty, 1 asks for 50 and gets 20, 2 asks for -3 and gets 1, 3
  // asks for 2.5 and gets 1. Index 4 has an unknown key and 5 is a number, so both stay empty.
  // Index 8 is a valid item past the first eight and must be dropped. The class word is padded and
  // in mixed case, and is still recognised.
  apply(class_frame(" GuarDian ", R"("hp":0,"max_hp":0,"mana":50,"max_mana":0)",
                    R"([null,{"id_key":"snake_scales","count":50},{"id_key":"snake_scales","count":-3},)"
                    R"({"id_key":"snake_scales","count":2.5},{"id_key":"no_such_item"},7,null,null,{"id_key":"snake_scales"}])"));
  const OperatorSheet& s = state.sheet;
  EXPECT_EQ(s.class_id, ClassId::Guardian);
  EXPECT_FALSE(s.general[0].has_value());
  ASSERT_TRUE(s.general[1].has_value());
  EXPECT_EQ(s.general[1]->count, 20u);  // clamped by the catalog's stack limit
  EXPECT_EQ(s.general[2]->count, 1u);
  EXPECT_EQ(s.general[3]->count, 1u);
  for (std::size_t i = 4; i < GENERAL_SLOTS; ++i) EXPECT_FALSE(s.general[i].has_value()) << i;
  // Both maximums arrive as 0 and are raised to 1. Neither current value is the sent one clamped:
  // hp ends full although the frame says 0, and src ends at 0 although it says mana 50.
  EXPECT_EQ(s.max_hp, 1);
  EXPECT_EQ(s.hp, 1);
  EXPECT_EQ(s.max_src, 1);
  EXPECT_EQ(s.src, 0);
  // The skills record keeps the relay's raw 0, while fishing_skill has a floor of 1.
  EXPECT_EQ(s.skills.fishing, 0u);
  EXPECT_EQ(s.fishing_skill, 1u);
  EXPECT_FALSE(s.sync_needed);
  EXPECT_EQ(lines_since(mark), std::vector<std::string>{"Class selected: GUARDIAN attuned for field duty."});
}

// A class_selected no choice of this connection asked for (sent twice, or
// after a move that a renewal laid over) is the relay's class, skills and
// vitals, but lays no packs over what is held.
TEST_F(CharacterTest, AnUnaskedClassSelectedLaysNoPacks) {
  OperatorSheet& sheet = state.sheet;
  sheet.general[0] = item_from_key("snake_scales", 4);
  // A copy, not a reference, because sheet refers to the live state that the frame is about to
  // change.
  const std::array<ItemSlot, GENERAL_SLOTS> general = sheet.general;
  // No ClassChoice is queued here. The frame lists 8 scales against the 4 held, so keeping (4),
  // replacing (8) and merging (12) would each give a different count.
  apply(class_frame("conduit", R"("hp":30,"max_hp":30,"mana":50,"max_mana":55)",
                    R"([{"id_key":"snake_scales","count":8},null,null,null,null,null,null,null])"));
  EXPECT_EQ(sheet.class_id, ClassId::Conduit);
  EXPECT_EQ(sheet.max_hp, 30);
  ASSERT_TRUE(sheet.general[0].has_value());
  EXPECT_EQ(sheet.general[0]->count, 4u) << "the packs as held, not as listed";
  EXPECT_EQ(sheet.general, general);
}

// The frame still decodes, since apply asserts that, so the unknown class is turned away when the
// message is applied. Its vitals must go with it: comparing the whole sheet catches a partly
// applied frame.
TEST_F(CharacterTest, ClassSelectedWithAnUnknownWordChangesNothing) {
  const OperatorSheet before = state.sheet;
  apply(class_frame("wizard", R"("hp":5,"max_hp":9,"mana":1,"max_mana":1)", "[]"));
  EXPECT_EQ(state.sheet, before);
}

TEST_F(CharacterTest, SkillUpLogsAHighlightedLine) {
  // The two numbers differ on purpose. The log line takes new_value 4, while the sheet takes the
  // skills map, where 0 becomes 1.
  apply(R"({"type":"skill_up","skill":"fishing","new_value":4,"skills":{"fishing":0}})");
  EXPECT_EQ(state.chat_deck->lines.back().text, "You have become better at Fishing! (4)");
  EXPECT_EQ(state.chat_deck->lines.back().kind.tag, ChatLineTag::Highlight);
  EXPECT_EQ(state.sheet->fishing_skill, 1u);
}

TEST_F(CharacterTest, OwnCastHasAMinimumDurationAndSelfTargetIgnoresCase) {
  // The target is the local alias in another case, and 0.05 seconds lies below the shortest
  // duration, so it is raised to 0.2.
  apply(fmt::format(R"({{"type":"cast_started","caster_operator_id":"{}","caster_alias":"Vex","ability":"mend","target_name":"vEX","cast_time_secs":0.05}})",
                    LOCAL_ID));
  EXPECT_EQ(state.world->cast_kind, static_cast<u8>(AbilityId::Mend));
  EXPECT_FLOAT_EQ(state.world->cast_duration, 0.2f);
  EXPECT_TRUE(state.world->cast_on_self);
  // A cast on oneself is told by the flag alone, and no target name is kept beside it.
  EXPECT_FALSE(state.world->cast_target_name.has_value());
  EXPECT_EQ(sound_kinds(), std::vector<u8>{9});
}

TEST_F(CharacterTest, OtherCastIsHeardWithin32Units) {
  // cast_started carries no position, so the distance comes from where this snapshot put the
  // caster. One stands exactly at 32, which still counts as near, the other just beyond.
  apply(R"({"type":"world_snapshot","operators":[{"operator_id":"near","alias":"N","client_kind":"desktop","x":32,"y":0,"z":0,"yaw":0,"level":1},{"operator_id":"far","alias":"F","client_kind":"desktop","x":32.01,"y":0,"z":0,"yaw":0,"level":1}]})");
  state.world->avatar_x = 0.0f;
  state.world->avatar_z = 0.0f;
  // The far cast goes first because nothing empties the cue list in between: an empty list here,
  // then one cue, shows which of the two was heard.
  apply(R"({"type":"cast_started","caster_operator_id":"far","caster_alias":"F","ability":"mend","target_name":"x","cast_time_secs":1})");
  EXPECT_TRUE(state.sound_cues.empty());
  apply(R"({"type":"cast_started","caster_operator_id":"near","caster_alias":"N","ability":"mend","target_name":"x","cast_time_secs":1})");
  ASSERT_EQ(sound_kinds(), std::vector<u8>{9});
  EXPECT_FALSE(state.sound_cues[0].variant);
  // Another operator's cast is heard but never takes over the local cast state.
  EXPECT_EQ(state.world->cast_kind, NO_CAST);
}

TEST_F(CharacterTest, AbilityResultCooldownsAndWard) {
  // Set by hand so that a mend is under way when the kick's result comes in. Only the matching
  // mend result may end it.
  state.world->cast_kind = static_cast<u8>(AbilityId::Mend);
  apply(R"({"type":"ability_result","ability":"kick","caster_alias":"Vex","target_name":"rat","message":""})");
  EXPECT_EQ(state.world->cast_kind, static_cast<u8>(AbilityId::Mend));  // a kick ends no cast
  EXPECT_FLOAT_EQ(state.world->ability_cooldowns[0], 8.0f);
  apply(R"({"type":"ability_result","ability":"mend","caster_alias":"Vex","target_name":"rat","message":"mended"})");
  EXPECT_EQ(state.world->cast_kind, NO_CAST);
  EXPECT_FLOAT_EQ(state.world->cast_complete_flash, 0.6f);
  EXPECT_FLOAT_EQ(state.world->ability_cooldowns[2], 2.5f);
  EXPECT_TRUE(state.sound_cues.empty());  // no target health, no ward: no flash, no sound
  // Caster and target play separate parts: the ward goes up because Vex is the target, while the
  // cooldown would need Vex to be the caster.
  apply(R"({"type":"ability_result","ability":"phase_ward","caster_alias":"x","target_name":"Vex","ward_ac_bonus":3,"ward_hp_bonus":4,"ward_duration_secs":30,"message":""})");
  EXPECT_TRUE(state.sheet->ward_active);
  EXPECT_EQ(state.sheet->ward_secs, 30u);
  EXPECT_FLOAT_EQ(state.world->ability_cooldowns[3], 0.0f);  // someone else's cast starts no cooldown here
  EXPECT_EQ(sound_kinds(), std::vector<u8>{10});
  // The ward's message is empty and adds no line, so the mend's text is still the last one.
  EXPECT_EQ(state.chat_deck->lines.back().text, "mended");
}

TEST_F(CharacterTest, XpGainLinesAndTheLevelUp) {
  state.sheet->level = 1;
  state.sheet->xp = 0;
  apply(R"({"type":"xp_gain","xp_gained":50,"new_xp":50,"new_level":1,"party_bonus_pct":0})");
  EXPECT_EQ(state.chat_deck->lines.back().text, "[COMBAT] // You gain experience!! (+50 XP)");
  state.japanese = true;
  const std::size_t mark = lines().size();
  // A party bonus above 0 changes the wording and drops the amount. With Japanese on, the party
  // line stays in English and only the level-up line is translated.
  apply(R"({"type":"xp_gain","xp_gained":5000,"new_xp":99999,"new_level":3,"party_bonus_pct":10})");
  const std::vector<std::string> got = lines_since(mark);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "[COMBAT] // You gain party experience!!");
  // The maximum is read back from the sheet, so the test does not depend on the health a level
  // gives.
  EXPECT_EQ(got[1], fmt::format("[戦闘] // レベルアップ！ LVL 3 に到達しました！ (最大HP: {})", state.sheet->max_hp));
  // The list covers both frames, so the first gain, which raised no level, added no cue.
  EXPECT_EQ(sound_kinds(), std::vector<u8>{15});
}

// One death: the level held beforehand, the frame's members after its type, and the exact line
// expected.
struct DeathCase {
  i32 level_before;
  std::string_view frame_tail;
  std::string_view line;
};
// The loss is named only when it is above 0 and the level is high enough: 300 lost at level 4 is
// left out, 300 lost at 12 is told. The last row goes from 10 to 9 and adds the lost level after
// the XP.
constexpr DeathCase DEATH_CASES[] = {
    {4, R"("xp_lost":300,"new_xp":10,"new_level":4,"deleveled":false)", "[COMBAT] // You have been slain!"},
    {12, R"("xp_lost":0,"new_xp":10,"new_level":12,"deleveled":false)", "[COMBAT] // You have been slain!"},
    {12, R"("xp_lost":300,"new_xp":10,"new_level":12,"deleveled":false)",
     "[COMBAT] // You have been slain! You lost 300 XP."},
    {10, R"("xp_lost":300,"new_xp":10,"new_level":9,"deleveled":true)",
     "[COMBAT] // You have been slain! You lost 300 XP. You LOST a level! You are now level 9!"},
};

TEST_F(CharacterTest, DeathTexts) {
  for (const DeathCase& c : DEATH_CASES) {
    // All rows share one state, so each sets its own level instead of inheriting the one the last
    // frame left.
    state.sheet->level = c.level_before;
    apply(fmt::format(R"({{"type":"death_penalty",{}}})", c.frame_tail));
    EXPECT_EQ(state.chat_deck->lines.back().text, c.line);
  }
}

TEST_F(CharacterTest, DeathTakesTheCursorItemUnlessItIsLore) {
  state.sheet->cursor = item_from_key("snake_scales", 1);
  // The purse is sent as -4 and stored as 0. The second frame leaves the coin field out altogether
  // and must still decode.
  apply(R"({"type":"death_penalty","xp_lost":0,"new_xp":0,"new_level":1,"deleveled":false,"new_coin_cp":-4})");
  EXPECT_FALSE(state.sheet->cursor.has_value());
  EXPECT_EQ(state.sheet->coins, 0);
  state.sheet->cursor = item_from_key("tattered_deck_key", 1);
  apply(R"({"type":"death_penalty","xp_lost":0,"new_xp":0,"new_level":1,"deleveled":false})");
  EXPECT_TRUE(state.sheet->cursor.has_value());
}

}  // namespace
}  // namespace talvo::test
