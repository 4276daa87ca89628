#pragma once
// `MacroGridState`: the eight macro buttons with the profile they were
// loaded for, the running macro, the open VIFS editor and the ability being
// dragged towards a hotbutton. One lives in ClientState, owned by the UI
// thread.
#include <optional>
#include <string>

#include "client/macros/macro_button.hpp"
#include "client/macros/macro_lines.hpp"
#include "client/macros/vifs_editor.hpp"

namespace talvo {

struct MacroGridState {
  MacroSlots slots = default_macro_profile(ClassId::Guardian);
  std::string profile_key;                 // empty until the first load
  ClassId profile_class = ClassId::Guardian;
  bool profile_loaded = false;             // the first load has run
  std::optional<RunningMacro> running;
  std::optional<VifsEditor> editor;
  u8 dragged_ability = MACRO_NO_ABILITY;
};

}  // namespace talvo
