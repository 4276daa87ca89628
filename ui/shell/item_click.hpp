#pragma once
// Whether the last item was clicked by a primary release in this frame: the
// pointer is over it and the press that the release ends began on the item
// itself. A drag begun elsewhere (on a card, in the world view) and let go
// over a button is no click: the buttons that use this choose for good.
#include <imgui.h>

namespace talvo {

inline bool item_click_released() {
  if (!ImGui::IsMouseReleased(ImGuiMouseButton_Left) ||
      !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    return false;
  const ImVec2 at = ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left];
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  return at.x >= min.x && at.x < max.x && at.y >= min.y && at.y < max.y;
}

}  // namespace talvo
