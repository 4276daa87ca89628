#pragma once
// The runner's notice: a line for the message log instead of a macro line
// that could not run. A line that needs %t while there is no target fit to
// stand in for it does not run: text such as "no target" would read as
// arguments ("/tell %t hi" would tell "no" the text "target hi").
//
// Carried as a MacroAction of kind `Notice` with the line in `text`.
#include <string_view>

#include "client/macros/macro_lines.hpp"

namespace talvo {

inline constexpr std::string_view kMacroNoTargetLine = "Macro line skipped: no usable target for %t.";

}  // namespace talvo
