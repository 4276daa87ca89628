#pragma once
// A frame test whose frames go through the real input layer: SDL events
// routed by the client, the rest fed to the toolkit, one frame rendered,
// the clock a sixtieth of a second on (or `frame_seconds_`).
#include <SDL.h>

#include <vector>

#include <imgui.h>

#include "ui/input/routed_frame_support.hpp"
#include "ui/ui_test_support.hpp"

namespace talvo::test {

class RoutedFrameTest : public UiFrameTest {
 protected:
  void routed_frame(const std::vector<SDL_Event>& events) {
    routed_client_frame(*app_, carry_, feed_, events);
    ImGui::Render();
    clock_.advance(frame_seconds_);
  }
  // Frames with no new events: at least `frames`, and on while events a
  // frame left wait (the window's loop draws again at once for them).
  void idle(int frames = 2) {
    for (int i = 0; i < frames || (feed_.events_left() && i < 4096); ++i) routed_frame({});
  }

  ImGuiFeed feed_;
  f64 frame_seconds_ = 1.0 / 60.0;
};

}  // namespace talvo::test
