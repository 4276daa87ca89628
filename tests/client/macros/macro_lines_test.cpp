// Reading macro lines, the abilities they invoke, readiness, and the runner
// across frames, including what a target's name may and may not do.
#include <gtest/gtest.h>

#include "client/macros/macro_lines.hpp"
#include "client/macros/macro_notice.hpp"
#include "wire/ids.hpp"
#include "ability_ids.hpp"

namespace talvo {
namespace {

// A line counts as a pause when its count can be read or a comma follows: "/pause x, /say go"
// still pauses, for 0 tenths, while "/pause x" alone stays an ordinary line, kept whole. Counts
// above 600 are cut to 600, so 601 gives 600, but 99999999999 does not fit a u32 and is treated as
// unreadable, giving 0 and not the cap.
TEST(MacroLineParse, PauseAndRunLines) {
  struct Case {
    std::string_view line;
    MacroLineKind kind;
    u32 tenths;
    // nullopt means there is nothing to run, as for a blank line or a pause without text.
    std::optional<std::string_view> command;
  };
  const Case cases[] = {
      {"", MacroLineKind::Run, 0, std::nullopt},
      {"   ", MacroLineKind::Run, 0, std::nullopt},
      {" /say hi ", MacroLineKind::Run, 0, "/say hi"},
      {"/pause 20", MacroLineKind::Pause, 20, std::nullopt},
      {"/PAUSE 20 /say go", MacroLineKind::Pause, 20, "/say go"},
      {"/pause 20, /say go", MacroLineKind::Pause, 20, "/say go"},
      {"/pause x, /say go", MacroLineKind::Pause, 0, "/say go"},
      {"/pause x", MacroLineKind::Run, 0, "/pause x"},
      {"/pause", MacroLineKind::Run, 0, "/pause"},
      {"/pausex 5", MacroLineKind::Run, 0, "/pausex 5"},
      {"/pause 601", MacroLineKind::Pause, 600, std::nullopt},
      {"/pause +5", MacroLineKind::Pause, 5, std::nullopt},
      {"/pause -5", MacroLineKind::Run, 0, "/pause -5"},
      {"/pause 99999999999, /say x", MacroLineKind::Pause, 0, "/say x"},
      {"/pause 5,", MacroLineKind::Pause, 5, std::nullopt},
      {"/pause\t7\t/sit", MacroLineKind::Pause, 7, "/sit"},
  };
  for (const Case& c : cases) {
    const MacroLine m = parse_macro_line(c.line);
    EXPECT_EQ(m.kind, c.kind) << c.line;
    EXPECT_EQ(m.tenths, c.tenths) << c.line;
    EXPECT_EQ(m.command, c.command) << c.line;
  }
}

// Names match whatever their case, and with spaces, underscores or no gap between the words. Each
// command has its own names, so "mend" means something to /cast but not to /doability, and a
// command further along the line, as in "/say /cast mend", is not looked at.
TEST(MacroLineAbility, CastAndDoability) {
  struct Case {
    std::string_view command;
    u8 ability;
  };
  const Case cases[] = {
      {"/cast mend", id(AbilityId::Mend)},
      {" /CAST Phase Ward", id(AbilityId::PhaseWard)},
      {"/cast solar_lance", id(AbilityId::SolarLance)},
      {"/cast aegisharmonic", id(AbilityId::AegisHarmonic)},
      {"/cast revive spark", id(AbilityId::ReviveSpark)},
      {"/cast nothing", MACRO_NO_ABILITY},
      {"/cast 1", MACRO_NO_ABILITY},
      {"/cast", MACRO_NO_ABILITY},
      {"cast mend", MACRO_NO_ABILITY},
      {"/doability bind wound", id(AbilityId::BindWound)},
      {"/doability BIND_WOUND", id(AbilityId::BindWound)},
      {"/doability fishing", id(AbilityId::Fish)},
      {"/doability sense heading", id(AbilityId::SenseHeading)},
      {"/doability", MACRO_NO_ABILITY},
      {"/doability mend", MACRO_NO_ABILITY},
      {"/say /cast mend", MACRO_NO_ABILITY},
  };
  for (const Case& c : cases) EXPECT_EQ(macro_line_ability(c.command), c.ability) << c.command;

  MacroButton b;
  // Two lines name an ability here; the earlier one decides, so Mend on the third line wins over
  // Kick on the fourth.
  b.lines = {"/say hi", "", "/pause 5, /cast mend", "/doability kick", ""};
  EXPECT_EQ(macro_button_ability(b), id(AbilityId::Mend));  // pause texts count
  b.lines = {"/say hi", "", "", "", ""};
  EXPECT_EQ(macro_button_ability(b), MACRO_NO_ABILITY);
}

TEST(AbilityReady, RulesPerAbility) {
  AbilityReadiness hostile;
  hostile.hostile_target = true;
  hostile.hostile_distance = 5.8f;
  hostile.endurance = 7.96f;
  hostile.level = 1;
  hostile.src = 16;
  AbilityReadiness friendly;
  friendly.friendly_target = true;
  friendly.friendly_in_range = true;
  friendly.friendly_distance = 25.0f;
  friendly.level = 4;
  friendly.src = 12;
  struct Case {
    std::string_view name;
    u8 ability;
    f32 cooldown;
    AbilityReadiness r;
    bool ready;
  };
  // These copies differ from their base in as few fields as possible, so a failing row points to
  // one rule. Taunt reuses this one to show that the reach which stops Kick does not bind it.
  AbilityReadiness far = hostile;
  far.hostile_distance = 5.81f;
  AbilityReadiness tired = hostile;
  tired.endurance = 7.94f;
  AbilityReadiness level5 = friendly;
  level5.level = 5;
  AbilityReadiness level5_rich = level5;
  level5_rich.src = 22;
  AbilityReadiness out_of_range = friendly;
  out_of_range.friendly_distance = 25.01f;
  // Aegis has a level floor: with the same 20 src it is refused at level 1 and ready at level 2.
  AbilityReadiness aegis_low = friendly;
  aegis_low.level = 1;
  aegis_low.src = 20;
  AbilityReadiness aegis_ok = aegis_low;
  aegis_ok.level = 2;
  // Revive goes by its own target flag; friendly_target stays unset here and the ability is still
  // ready.
  AbilityReadiness revive;
  revive.level = 8;
  revive.src = 120;
  revive.revive_target = true;
  AbilityReadiness fishing;
  fishing.can_fish = true;
  const Case cases[] = {
      {"kick at reach", id(AbilityId::Kick), 0.0f, hostile, true},
      {"kick small cooldown", id(AbilityId::Kick), 0.05f, hostile, true},
      {"kick cooling", id(AbilityId::Kick), 0.06f, hostile, false},
      {"kick too far", id(AbilityId::Kick), 0.0f, far, false},
      {"kick tired", id(AbilityId::Kick), 0.0f, tired, false},
      {"taunt", id(AbilityId::Taunt), 0.0f, far, true},
      {"taunt no target", id(AbilityId::Taunt), 0.0f, friendly, false},
      {"sense", id(AbilityId::SenseHeading), 0.0f, AbilityReadiness{}, true},
      {"bind", id(AbilityId::BindWound), 0.0f, AbilityReadiness{}, true},
      {"fish", id(AbilityId::Fish), 0.0f, fishing, true},
      {"fish no water", id(AbilityId::Fish), 0.0f, AbilityReadiness{}, false},
      {"mend level 4", id(AbilityId::Mend), 0.0f, friendly, true},
      {"mend level 5 costs 22", id(AbilityId::Mend), 0.0f, level5, false},
      {"mend level 5 rich", id(AbilityId::Mend), 0.0f, level5_rich, true},
      {"mend out of range", id(AbilityId::Mend), 0.0f, out_of_range, false},
      {"ward costs 18", id(AbilityId::PhaseWard), 0.0f, friendly, false},
      {"aegis level 1", id(AbilityId::AegisHarmonic), 0.0f, aegis_low, false},
      {"aegis level 2", id(AbilityId::AegisHarmonic), 0.0f, aegis_ok, true},
      {"revive", id(AbilityId::ReviveSpark), 0.0f, revive, true},
      {"bastion", id(AbilityId::BastionPulse), 0.0f, hostile, true},
      {"stride short", id(AbilityId::VectorStride), 0.0f, friendly, true},
      {"lance", id(AbilityId::SolarLance), 0.0f, hostile, true},
      {"lance no hostile", id(AbilityId::SolarLance), 0.0f, aegis_ok, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ability_ready(c.ability, c.cooldown, c.r), c.ready) << c.name;
  // The cost of Mend jumps between these two levels, which is why the level 4 caster above can
  // just pay with 12 src while the same 12 at level 5 fall short.
  EXPECT_EQ(ability_src_cost(id(AbilityId::Mend), 4), 12);
  EXPECT_EQ(ability_src_cost(id(AbilityId::Mend), 5), 22);
}

RunningMacro running(std::array<std::string, MACRO_LINES> lines) { return RunningMacro{std::move(lines), 0, 0.0f}; }

// These helpers build the expected actions. Each fills just the part its kind carries, an ability
// or a text, and leaves the other at its none value, since the comparison covers the whole action.
MacroAction use(AbilityId a) { return {MacroActionKind::UseAbility, id(a), {}}; }
MacroAction slash(std::string text) { return {MacroActionKind::SlashLine, MACRO_NO_ABILITY, std::move(text)}; }
MacroAction by_name(std::string text) { return {MacroActionKind::TargetName, MACRO_NO_ABILITY, std::move(text)}; }
MacroAction self() { return {MacroActionKind::TargetSelf, MACRO_NO_ABILITY, {}}; }
MacroAction no_target() { return {MacroActionKind::Notice, MACRO_NO_ABILITY, std::string(kMacroNoTargetLine)}; }

TEST(RunMacro, PausesAcrossClampedFrames) {
  std::optional<RunningMacro> m = running({"/cast mend", "/pause 15", "/say done %t", "", ""});
  // The first call runs lines until it meets the pause, so the cast comes out before the waiting
  // begins.
  EXPECT_EQ(run_macro(m, 0.0f, "Rook"), std::vector{use(AbilityId::Mend)});
  ASSERT_TRUE(m.has_value());
  // Five clamped frames of a 0.4 s step make 1.25 s; the sixth finishes.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(run_macro(m, clamp_macro_step(0.4f), "Rook").empty()) << i;
  // 15 tenths are 1.5 s, which six steps of 0.25 s fill exactly: a wait that reaches zero is over
  // and need not go below it. The target's name is filled in on this call, when the line runs.
  EXPECT_EQ(run_macro(m, clamp_macro_step(0.4f), "Rook"), std::vector{slash("/say done Rook")});
  // The runner empties the optional after the last line; that is how a caller learns that the
  // macro has ended.
  EXPECT_FALSE(m.has_value());
}

TEST(RunMacro, ShortFramesAddUp) {
  std::optional<RunningMacro> m = running({"/pause 10", "/sit", "", "", ""});
  // This call reaches the pause and sets the wait without using up time, so the loop below
  // measures the whole second.
  EXPECT_TRUE(run_macro(m, 0.0f, std::nullopt).empty());
  int frames = 0;
  std::vector<MacroAction> got;
  // The frame limit keeps a macro that fails to finish from hanging the test.
  while (m && frames < 1000) {
    got = run_macro(m, 1.0f / 60.0f, std::nullopt);
    ++frames;
  }
  EXPECT_EQ(got, std::vector{slash("/sit")});
  // Ten tenths at 60 frames a second are 60 frames, but 1/60 is not exact in binary, so the
  // rounded sum may end the wait a frame early or late.
  EXPECT_NEAR(frames, 60, 1);
}

TEST(RunMacro, StepClamp) {
  EXPECT_EQ(clamp_macro_step(0.4f), 0.25f);
  EXPECT_EQ(clamp_macro_step(-1.0f), 0.0f);
  EXPECT_EQ(clamp_macro_step(0.1f), 0.1f);
  // NaN compares false with both bounds and could slip through a plain clamp into the wait, so it
  // has to be turned into a step of no time.
  EXPECT_EQ(clamp_macro_step(std::numeric_limits<f32>::quiet_NaN()), 0.0f);
}

TEST(RunMacro, PauseOnLastLineEndsAtOnce) {
  // A wait only holds back the lines after it. On the last line there are none, so the 5 s are
  // skipped and "/stand" runs in the same call as "/sit".
  std::optional<RunningMacro> m = running({"/sit", "", "", "", "/pause 50, /stand"});
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ(run_macro(m, 0.0f, std::nullopt), (std::vector{slash("/sit"), slash("/stand")}));
  EXPECT_FALSE(m.has_value());
}

TEST(RunMacro, PauseTextRunsBeforeItsWait) {
  std::optional<RunningMacro> m = running({"/pause 5, /say a", "/say b", "", "", ""});
  EXPECT_EQ(run_macro(m, 0.0f, std::nullopt), std::vector{slash("/say a")});
  EXPECT_TRUE(m.has_value());
  // A step of 0.5 s uses up the wait of 5 tenths, and the next line runs in that same call, not
  // one frame later.
  EXPECT_EQ(run_macro(m, 0.5f, std::nullopt), std::vector{slash("/say b")});
}

TEST(RunMacro, CommandsAndTargets) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> target;
    std::vector<MacroAction> actions;
  };
  // An action's text keeps the case and spacing as typed, so "/SAY  hi" goes out unchanged. For
  // /target, leading @ signs are dropped; a lone "@" then gives an empty name, whereas no argument
  // at all means self. The target's name is trimmed before use, so " Rook " fills in as "Rook" and
  // a blank name counts as no target.
  const Case cases[] = {
      {"/target", std::nullopt, {self()}},
      {"/tar SELF", std::nullopt, {self()}},
      {"/target @@Rook", std::nullopt, {by_name("Rook")}},
      {"/target @", std::nullopt, {by_name("")}},
      {"/target %t", "Rook", {by_name("Rook")}},
      {"/shout hi", std::nullopt, {}},
      {"/who", std::nullopt, {}},
      {"/camp", std::nullopt, {}},
      {"/cast nothing", std::nullopt, {}},
      {"/", std::nullopt, {}},
      {"hello there", std::nullopt, {}},
      {"/s hi", std::nullopt, {slash("/s hi")}},
      {"/SAY  hi", std::nullopt, {slash("/SAY  hi")}},
      // Text says "no target" without one; where %t names an operator the
      // line does not run ("/tell %t hi" told "no" "target hi").
      {"/say %t and %T", std::nullopt, {slash("/say no target and no target")}},
      {"/say %t", "   ", {slash("/say no target")}},
      {"/tell %t hi", std::nullopt, {no_target()}},
      {"/target %t", std::nullopt, {no_target()}},
      {"/shout %t", std::nullopt, {}},  // not a macro command: nothing, as before
      {"/say %t and %T", "Rook", {slash("/say Rook and Rook")}},
      {"/tell %t hi", " Rook ", {slash("/tell Rook hi")}},
      {"/doability kick", std::nullopt, {use(AbilityId::Kick)}},
  };
  for (const Case& c : cases) {
    std::optional<RunningMacro> m = running({std::string(c.line), "", "", "", ""});
    EXPECT_EQ(run_macro(m, 0.0f, c.target), c.actions) << c.line;
  }
}

// A target's name fills only the argument text of a command already read:
// it can neither add a command nor change which one runs.
TEST(RunMacro, HostileTargetNameCannotAddACommand) {
  struct Case {
    std::string_view line;
    std::string_view name;
    std::vector<MacroAction> actions;
  };
  // These results depend on reading the command before filling in %t: "/%t now" with the name
  // "camp" does not become "/camp now". The name is put in once and not scanned again, so "a%tb"
  // comes out as it is. Where the name is an argument of its own, as in /tell and /target, one
  // with a space or comma is refused; a line break is refused even in spoken text.
  const Case cases[] = {
      // In text the name is said, not run.
      {"/say hi %t", "x, /camp", {slash("/say hi x, /camp")}},
      {"/say hi %t", "/camp", {slash("/say hi /camp")}},
      {"/say hi %t", "a b", {slash("/say hi a b")}},
      {"/say hi %t", "a%tb", {slash("/say hi a%tb")}},
      {"/say hi %t", "a\nb", {no_target()}},
      {"/tell %t hi", "x, /camp", {no_target()}},
      {"%t", "/camp", {}},
      {"/%t now", "camp", {}},
      {"/pause 5, %t", "/say x", {}},
      {"/target %t", "@x, /camp", {no_target()}},
      {"/say hi %t", "Ra'zik-2", {slash("/say hi Ra'zik-2")}},
  };
  for (const Case& c : cases) {
    std::optional<RunningMacro> m = running({std::string(c.line), "", "", "", ""});
    EXPECT_EQ(run_macro(m, 0.0f, c.name), c.actions) << c.line << " / " << c.name;
  }
  EXPECT_TRUE(macro_target_name_safe("Sura'Vel"));
  // A space is refused because it would end the name early and push the rest into the next
  // argument.
  EXPECT_FALSE(macro_target_name_safe("Desert Snake"));
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xa0 escape.
  EXPECT_FALSE(macro_target_name_safe("a\xc2\xa0" "b"));  // no-break space
}

TEST(RunMacro, NothingRunningGivesNothing) {
  std::optional<RunningMacro> none;
  // An empty optional is valid input, so a caller may call the runner on every frame without
  // checking first.
  EXPECT_TRUE(run_macro(none, 0.25f, "x").empty());
}

}  // namespace
}  // namespace talvo
