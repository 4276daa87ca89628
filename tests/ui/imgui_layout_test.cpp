/*
 * Table-driven check of where a dragged window's rectangle lands near screen edges and other
 * windows, each row giving one start and the corner expected back.
 */
#include <gtest/gtest.h>

#include "ui/shell/imgui_layout.hpp"

namespace talvo {
namespace {

TEST(SnapWindowRect, ScreenEdgesAndOtherWindows) {
  const SnapRect screen{0, 0, 1000, 600};
  struct Case {
    const char* what;
    // Edges in the order left, top, right, bottom, not a width and height: {300, 492, 400, 592}
    // ends 8 above the screen's 600, so its top moves to 500.
    SnapRect win;
    std::vector<SnapRect> others;
    // Only the top-left corner; a snap on the right still shows here, as 997 to 1000 shifts x from
    // 4 to 7.
    ImVec2 want;
  };
  const Case cases[] = {
      {"10 from the left snaps", {10, 200, 210, 300}, {}, {0, 200}},
      {"10.5 from the left stays", {10.5f, 200, 210.5f, 300}, {}, {10.5f, 200}},
      {"equally near both sides goes left", {5, 200, 995, 300}, {}, {0, 200}},
      {"the right edge when strictly closer", {4, 200, 997, 300}, {}, {7, 200}},
      {"bottom edge", {300, 492, 400, 592}, {}, {300, 500}},
      {"beside another window", {406, 100, 506, 200}, {{200, 120, 400, 300}}, {400, 100}},
      {"its top to the other's top as well", {406, 125, 506, 225}, {{200, 120, 400, 300}}, {400, 120}},
      {"no sideways snap to a window far below", {406, 100, 506, 200}, {{200, 400, 400, 500}}, {406, 100}},
      {"the nearer of two candidates", {403, 100, 503, 200}, {{200, 90, 400, 300}, {508, 90, 700, 300}}, {400, 90}},
      {"wider than the screen sits at the left", {50, 100, 1150, 200}, {}, {0, 100}},
  };
  for (const Case& c : cases) {
    const ImVec2 p = snap_window_rect(c.win, c.others, screen);
    EXPECT_FLOAT_EQ(p.x, c.want.x) << c.what;
    EXPECT_FLOAT_EQ(p.y, c.want.y) << c.what;
  }
}

}  // namespace
}  // namespace talvo
