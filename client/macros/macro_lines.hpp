#pragma once
// Reading a macro button's command lines: pause lines, the ability a line or
// a button invokes, whether an ability can be used now, and the runner that
// turns a started button's lines into actions across frames. Only a fixed
// set of slash commands may run from a macro.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/macros/macro_button.hpp"

namespace talvo {

inline constexpr u32 MACRO_PAUSE_MAX_TENTHS = 600;
inline constexpr f32 MACRO_STEP_MAX_SECS = 0.25f;
inline constexpr std::string_view kMacroNoTargetName = "no target";

enum class MacroLineKind : u8 { Run = 0, Pause = 1 };

struct MacroLine {
  MacroLineKind kind = MacroLineKind::Run;
  u32 tenths = 0;
  std::optional<std::string_view> command;  // borrowed from the line
};

MacroLine parse_macro_line(std::string_view line);

// MACRO_NO_ABILITY when the command invokes none.
u8 macro_line_ability(std::string_view command);
u8 macro_button_ability(const MacroButton& button);
u8 macro_lines_ability(const std::array<std::string, MACRO_LINES>& lines);

struct AbilityReadiness {
  bool friendly_target = false;
  f32 friendly_distance = 0.0f;
  bool hostile_target = false;
  f32 hostile_distance = 0.0f;
  std::optional<std::string> target_name;
  i32 level = 1;
  i32 src = 0;
  f32 endurance = 0.0f;
  bool can_fish = false;
  bool friendly_in_range = false;
  bool revive_target = false;
};

bool ability_ready(u8 ability, f32 cooldown_left, const AbilityReadiness& r);

// The SRC a spell costs at a level; 0 for the abilities without one.
i32 ability_src_cost(u8 ability, i32 level);

struct RunningMacro {
  std::array<std::string, MACRO_LINES> lines;
  u8 next_line = 0;
  f32 pause_left = 0.0f;
};

// `Notice` carries a line for the message log in `text` instead of a macro
// line that could not run (see macro_notice.hpp).
enum class MacroActionKind : u8 { UseAbility = 0, TargetSelf = 1, TargetName = 2, SlashLine = 3, Notice = 4 };

struct MacroAction {
  MacroActionKind kind = MacroActionKind::UseAbility;
  u8 ability = MACRO_NO_ABILITY;
  std::string text;
  friend bool operator==(const MacroAction&, const MacroAction&) = default;
};

// A target name may stand in for %t where it names an operator (/tell, /t,
// /invite, /follow, /target) only when it cannot change what the command
// does: no white space, ',', '/', '%' or control characters. In text it
// stands as it is ("no target" without one) unless it holds control
// characters.
bool macro_target_name_safe(std::string_view name);

// The frame's step clamped to 0..0.25 s.
f32 clamp_macro_step(f32 dt);

// Advances `running` by `dt` (already clamped by the caller) and returns
// the actions due, in order; `running` is emptied when the fifth line has
// been read. %t and %T are filled into a command's argument text only, after
// the line has been read.
std::vector<MacroAction> run_macro(std::optional<RunningMacro>& running, f32 dt,
                                   std::optional<std::string_view> target_name);

}  // namespace talvo
