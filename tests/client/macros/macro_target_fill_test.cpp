// %t in a macro line with a target whose name holds blanks: text says the
// whole name; a command whose text names an operator does not run, since
// the name would read there as a shorter name followed by text.
#include <gtest/gtest.h>

#include "client/macros/macro_lines.hpp"
#include "client/macros/macro_notice.hpp"

namespace talvo {
namespace {

MacroAction said(std::string text) { return {MacroActionKind::SlashLine, MACRO_NO_ABILITY, std::move(text)}; }
MacroAction skipped() { return {MacroActionKind::Notice, MACRO_NO_ABILITY, std::string(kMacroNoTargetLine)}; }

TEST(MacroTargetFill, NamesWithBlanksFillTextButNeverAnOperatorName) {
  constexpr std::string_view kNames[] = {"Snake Scales", "Emissary Vael'Kor", "SAND_SKIFF // MK-I"};
  struct Case {
    std::string_view line;
    bool fills;  // the name goes into the text; otherwise the line is skipped with the notice
  };
  const Case cases[] = {
      {"/say watch %t", true},
      {"/s watch %t", true},
      {"/g pulling %T now", true},
      {"/gsay pulling %t", true},
      {"/ooc %t and %T", true},
      {"/tell %t hi", false},
      {"/t %t hi", false},
      {"/invite %t", false},
      {"/follow %t", false},
      {"/target %t", false},
      {"/tar %t", false},
  };
  for (const std::string_view name : kNames) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.line << " / " << name);
      std::optional<RunningMacro> m = RunningMacro{{std::string(c.line), "/say after", "", "", ""}, 0, 0.0f};
      std::string filled(c.line);
      for (const std::string_view mark : {"%t", "%T"})
        for (std::size_t at = filled.find(mark); at != std::string::npos; at = filled.find(mark, at + name.size()))
          filled.replace(at, mark.size(), name);
      // Either way the macro goes on with its next line.
      const std::vector<MacroAction> want = {c.fills ? said(filled) : skipped(), said("/say after")};
      EXPECT_EQ(run_macro(m, 0.0f, name), want);
    }
  }
}

// A one-word name still fills every place, and no target fills text only.
TEST(MacroTargetFill, OneWordNamesAndNoTarget) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> target;
    MacroAction action;
  };
  const Case cases[] = {
      {"/tell %t hi", "Rook", said("/tell Rook hi")},
      {"/invite %t", " Rook ", said("/invite Rook")},
      {"/follow %t", "Sura'Vel", said("/follow Sura'Vel")},
      {"/say done %t", std::nullopt, said("/say done no target")},
      {"/ooc %t", "", said("/ooc no target")},
      {"/follow %t", std::nullopt, skipped()},
      {"/say hi %t", "line\x01" "break", skipped()},
  };
  for (const Case& c : cases) {
    std::optional<RunningMacro> m = RunningMacro{{std::string(c.line), "", "", "", ""}, 0, 0.0f};
    EXPECT_EQ(run_macro(m, 0.0f, c.target), std::vector{c.action}) << c.line;
  }
}

}  // namespace
}  // namespace talvo
