#pragma once
// The runner's notice: a line for the message log instead of a macro line
// that could not run. A line whose %t names an operator while there is no
// target fit to stand in for it does not run: "no target" or a name with a
// blank would read as a name and text ("/tell %t hi" would tell "no" the
// text "target hi").
//
// Carried as a MacroAction of kind `Notice` with the line in `text`.
#include <string_view>

#include "client/macros/macro_lines.hpp"

namespace talvo {

inline constexpr std::string_view kMacroNoTargetLine = "Macro line skipped: no usable target for %t.";

}  // namespace talvo
