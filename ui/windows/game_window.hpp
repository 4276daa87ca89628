#pragma once
// The floating frame every game window shares: no title bar of the
// toolkit's own, not resizable or collapsible, no margins, an opaque black
// fill and a 1-point outline. End is called whatever Begin returned.
//
// Game windows open on their own (a trade offer, a corpse, the merchant's
// greeting), often while the operator types: opening, a window comes to the
// front but leaves the keyboard where it was, so a focused field keeps its
// letters and they never turn into hotkeys. A click gives it the keyboard.
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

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
    window_.emplace(id, nullptr, kGameWindowFlags | ImGuiWindowFlags_NoFocusOnAppearing | extra_flags);
    if (ImGui::IsWindowAppearing()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  }
  explicit operator bool() const { return static_cast<bool>(*window_); }

 private:
  StyleVarGuard vars_;
  StyleColorGuard colours_;
  std::optional<WindowGuard> window_;
};

}  // namespace talvo
