#pragma once
// The Engraved Ledger: the top runs of the Hall of Morrowgale's four boards,
// ten rows each at most, with tabs between the boards. A plaque in the world
// opens it; a clicked row highlights the operator, targets them when they
// are in the world and pre-fills a /tell. The rows and the window's state
// are the client's (client/social/ledger_view, ledger_window rules).
#include <optional>
#include <span>

#include <imgui.h>

#include "ui/shell/imgui_layout.hpp"

namespace talvo {

struct ClientApp;

// The window step over the in-world area, once per frame after the world
// view; `others` are the other open game windows, for snapping. Returns the
// window's rectangle when it was drawn.
std::optional<SnapRect> show_ledger_window(ClientApp& app, ImVec2 area_min, ImVec2 area_max,
                                           std::span<const SnapRect> others = {});

}  // namespace talvo
