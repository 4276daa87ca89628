#pragma once
// The floating frame every game window shares: no title bar of the
// toolkit's own, not resizable or collapsible, no margins, an opaque black
// fill and a 1-point outline. End is called whatever Begin returned.
#include <optional>

#include <imgui.h>

#include "ui/shell/widgets.hpp"

namespace talvo {

inline constexpr ImGuiWindowFlags kGameWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

class GameWindow {
 public:
  GameWindow(const char* id, ImVec2 pos, ImGuiCond cond, ImVec2 size, Rgba outline,
             ImGuiWindowFlags extra_flags = ImGuiWindowFlags_None) {
    ImGui::SetNextWindowPos(pos, cond);
    ImGui::SetNextWindowSize(size);
    vars_.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 1.0f);
    colours_.push(ImGuiCol_WindowBg, kBlack).push(ImGuiCol_Border, outline);
    window_.emplace(id, nullptr, kGameWindowFlags | extra_flags);
  }
  explicit operator bool() const { return static_cast<bool>(*window_); }

 private:
  StyleVarGuard vars_;
  StyleColorGuard colours_;
  std::optional<WindowGuard> window_;
};

}  // namespace talvo
