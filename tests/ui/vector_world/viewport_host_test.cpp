#include "ui/vector_world/viewport_host.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include "../ui_test_support.hpp"

namespace talvo::test {
namespace {

class ViewportHostTest : public UiFrameTest {
 protected:
  WorldPointerState pointer_state;
  WorldViewScene scene;
  WorldFrameOutput out;
  FrameIo io;
  WorldViewportFlags flags;
  OperatorFrameStats stats;

  void SetUp() override {
    UiFrameTest::SetUp();
    make_app();
    app_->world.avatar_x = 30.0f;
    app_->world.avatar_z = 30.0f;
  }

  // One frame: a full-window panel, optionally with the viewport squeezed
  // into a child region of `region`.
  void frame(ImVec2 pointer, bool down, ImVec2 region = ImVec2(0, 0)) {
    ImGuiIO& gui = ImGui::GetIO();
    gui.MousePos = pointer;
    gui.MouseDown[0] = down;
    io = FrameIo{};
    app_->frame_input = start_input_frame(carry_);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("world_panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    const bool child = region.x > 0.0f;
    if (child) ImGui::BeginChild("squeezed", region);
    run_world_viewport(out, *app_, pointer_state, scene, io, flags, stats, nullptr);
    if (child) ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
    clock_.advance(1.0 / 60.0);
  }
};

TEST_F(ViewportHostTest, ClaimsTheRemainingSpaceAndAsksForTheNextFrame) {
  frame(ImVec2(-1, -1), false);
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  EXPECT_FLOAT_EQ(out.viewport.left, pad.x);
  EXPECT_FLOAT_EQ(out.viewport.top, pad.y);
  EXPECT_FLOAT_EQ(out.viewport.right, 800.0f - pad.x);
  EXPECT_FLOAT_EQ(out.viewport.bottom, 600.0f - pad.y);
  EXPECT_TRUE(out.camera.has_value());
  ASSERT_TRUE(io.repaint_after.has_value());
  EXPECT_DOUBLE_EQ(*io.repaint_after, out.repaint == RepaintRequest::Now ? 0.0 : out.repaint_after);
}

TEST_F(ViewportHostTest, ATinyRegionRunsNothing) {
  frame(ImVec2(-1, -1), false, ImVec2(15, 300));
  EXPECT_FALSE(out.camera.has_value());
  EXPECT_LT(out.viewport.right - out.viewport.left, kTinyViewport);
  EXPECT_FALSE(io.repaint_after.has_value());
}

TEST_F(ViewportHostTest, ADragHidesTheCursorAndTheReleaseBringsItBack) {
  const ImVec2 at(400, 300);
  frame(at, false);
  frame(at, true);
  EXPECT_TRUE(out.cursor.empty());
  frame(ImVec2(410, 300), true);
  EXPECT_EQ(out.cursor, (std::vector<CursorCommand>{{CursorAction::Hide, {}}, {CursorAction::Lock, {}}}));
  EXPECT_TRUE(pointer_state.pointer_captured);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_None);
  ASSERT_TRUE(io.repaint_after.has_value());
  EXPECT_EQ(*io.repaint_after, 0.0);  // the orbit moved
  frame(ImVec2(410, 300), false);
  ASSERT_EQ(out.cursor.size(), 3u);
  EXPECT_EQ(out.cursor[0].action, CursorAction::Unlock);
  EXPECT_EQ(out.cursor[1].action, CursorAction::Show);
  EXPECT_EQ(out.cursor[2], (CursorCommand{CursorAction::Warp, {410.0f, 300.0f}}));
  EXPECT_FALSE(pointer_state.pointer_captured);
}

TEST_F(ViewportHostTest, TheWheelOverTheViewportZooms) {
  app_->world.camera_distance = 5.0f;
  frame(ImVec2(400, 300), false);
  ImGui::GetIO().MouseWheel = -1.0f;
  frame(ImVec2(400, 300), false);
  EXPECT_NEAR(app_->world.camera_distance, 5.0f + 0.04f * kWheelPointsPerNotch, 1e-4f);
}

}  // namespace
}  // namespace talvo::test
