/*
 * Runs the world viewport inside real Dear ImGui frames and checks what each frame hands back: the
 * rectangle, camera, cursor commands, prompt, events and repaint request. The frame helper sets
 * the mouse, opens the input frame and the ImGui frame, runs the viewport in an 800 x 600 window
 * and then advances the clock. Pointer state, scene and world live on between frames, which is how
 * a press in one frame becomes a click or a drag in a later one. Tests therefore play gestures as
 * a series of frames and read the result of the last.
 */
#include "ui/vector_world/viewport_host.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include "../ui_test_support.hpp"
#include "client/world/hud_texts.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_fixture.hpp"

namespace talvo::test {
namespace {

class ViewportHostTest : public UiFrameTest {
 protected:
  // Has to outlive a single frame: it remembers the capture that a later release must undo.
  WorldPointerState pointer_state;
  WorldViewScene scene;
  // Read after a frame, it describes that frame only; after click() that is the frame of the
  // release.
  WorldFrameOutput out;
  FrameIo io;
  WorldViewportFlags flags;
  OperatorFrameStats stats;

  void SetUp() override {
    UiFrameTest::SetUp();
    // Must come before the lines below, which write into the app's world.
    make_app();
    app_->world->avatar_x = 30.0f;
    app_->world->avatar_z = 30.0f;
  }

  // One frame: a full-window panel, optionally with the viewport squeezed
  // into a child region of `region`.
  void frame(ImVec2 pointer, bool down, ImVec2 region = ImVec2(0, 0), bool right_down = false) {
    ImGuiIO& gui = ImGui::GetIO();
    // The mouse has to be in place before start_input_frame and NewFrame, as ImGui works out
    // clicks and hovering from it in NewFrame.
    gui.MousePos = pointer;
    gui.MouseDown[0] = down;
    gui.MouseDown[1] = right_down;
    // Starts empty each frame, so a repaint_after found later was set by this frame and is not
    // left over.
    io = FrameIo{};
    app_->frame_input = start_input_frame(carry_);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("world_panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    // A region of zero width, the default, means that no child is opened and the viewport gets the
    // whole window.
    const bool child = region.x > 0.0f;
    if (child) ImGui::BeginChild("squeezed", region);
    run_world_viewport(out, *app_, pointer_state, scene, io, flags, stats, nullptr);
    // ImGui wants EndChild for every BeginChild, whatever BeginChild returned, so both hang on the
    // same flag.
    if (child) ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
    clock_.advance(1.0 / 60.0);
  }

  // A press and release of one button at `at`, the frames before and after
  // the release.
  void click(ImVec2 at, bool right = false) {
    // The first frame brings the pointer to the spot with no button down, so the press that
    // follows starts there and is not taken for a drag.
    frame(at, false);
    frame(at, !right, ImVec2(0, 0), right);
    frame(at, false);
  }

  // A relay world (no sandbox figures) with the avatar 5 m north of
  // Kraa'Vek, facing him in first person.
  void face_kraa_vek() {
    app_->world = make_fixture_world(true);
    // Moves the skiffs to x = -900, -950 and so on, far from the avatar, so that none gets in the
    // way of the figure to be clicked.
    for (u8 s = 0; s < SKIFF_COUNT; ++s) place_skiff(app_->world, s, -900.0f - 50.0f * s, -900.0f, 0.0f);
    app_->world->avatar_x = 8.5f;
    app_->world->avatar_z = -10.0f;
    app_->world->avatar_yaw = 3.14159265f;
    // Distance 0 puts the camera in first person, so the avatar does not stand between it and the
    // merchant.
    app_->world->camera_distance = 0.0f;
    app_->world->camera_pitch = -0.1f;
  }

  // Log texts of the latest frame only, in the order of their events.
  std::vector<std::string> lines() const {
    std::vector<std::string> got;
    for (const WorldEvent& e : out.events)
      if (const auto* l = std::get_if<world_event::LogLine>(&e)) got.push_back(l->text);
    return got;
  }
};

TEST_F(ViewportHostTest, ClaimsTheRemainingSpaceAndAsksForTheNextFrame) {
  frame(ImVec2(-1, -1), false);
  // The window has no title bar or scrollbar, so what remains is the 800 x 600 area less the
  // padding on each side.
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  EXPECT_FLOAT_EQ(out.viewport.left, pad.x);
  EXPECT_FLOAT_EQ(out.viewport.top, pad.y);
  EXPECT_FLOAT_EQ(out.viewport.right, 800.0f - pad.x);
  EXPECT_FLOAT_EQ(out.viewport.bottom, 600.0f - pad.y);
  EXPECT_TRUE(out.camera.has_value());
  ASSERT_TRUE(io.repaint_after.has_value());
  // A request for "now" reaches the host as a delay of 0 seconds; otherwise the frame's own delay
  // is passed on.
  EXPECT_DOUBLE_EQ(*io.repaint_after, out.repaint == RepaintRequest::Now ? 0.0 : out.repaint_after);
}

// One narrow side is enough: 15 wide falls under the limit although the region is 300 high. The
// rectangle is still reported, but there is no camera and no repaint request.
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
  // The press alone captures nothing, since it may still turn out to be a click; the 10 px move in
  // the next frame makes it a drag.
  EXPECT_TRUE(out.cursor.empty());
  frame(ImVec2(410, 300), true);
  EXPECT_EQ(out.cursor, (std::vector<CursorCommand>{{CursorAction::Hide, {}}, {CursorAction::Lock, {}}}));
  EXPECT_TRUE(pointer_state.pointer_captured);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_None);
  ASSERT_TRUE(io.repaint_after.has_value());
  EXPECT_EQ(*io.repaint_after, 0.0);  // the orbit moved
  frame(ImVec2(410, 300), false);
  // The release undoes the capture in reverse, unlocking before showing, and then warps to x =
  // 410, where the pointer was captured, not to 400, where the button went down.
  ASSERT_EQ(out.cursor.size(), 3u);
  EXPECT_EQ(out.cursor[0].action, CursorAction::Unlock);
  EXPECT_EQ(out.cursor[1].action, CursorAction::Show);
  EXPECT_EQ(out.cursor[2], (CursorCommand{CursorAction::Warp, {410.0f, 300.0f}}));
  EXPECT_FALSE(pointer_state.pointer_captured);
}

TEST_F(ViewportHostTest, TheWheelOverTheViewportZooms) {
  app_->world->camera_distance = 5.0f;
  frame(ImVec2(400, 300), false);
  // Set after a first frame because ImGui clears the wheel at the end of each one, and that frame
  // also puts the pointer over the viewport. One notch down moves the camera away.
  ImGui::GetIO().MouseWheel = -1.0f;
  frame(ImVec2(400, 300), false);
  EXPECT_NEAR(app_->world->camera_distance, 5.0f + 0.04f * kWheelPointsPerNotch, 1e-4f);
}

TEST_F(ViewportHostTest, ClicksActOnThePicksOfTheSameFrameAndThePromptFollows) {
  face_kraa_vek();
  frame(ImVec2(-1, -1), false);
  ASSERT_TRUE(out.prompt.has_value());
  EXPECT_EQ(out.prompt->text, "E / RMB: TRADE WITH KRAA'VEK");
  const FigurePick* merchant = nullptr;
  for (const FigurePick& p : scene.drawing.screen_picks)
    if (std::holds_alternative<target::KraaVek>(p.target)) merchant = &p;
  ASSERT_NE(merchant, nullptr) << "Kraa'Vek is drawn in front of the avatar";
  // Copies the centre of the pick's rectangle now, because the pointer into screen_picks may not
  // survive the next frame.
  const ImVec2 at((merchant->x0 + merchant->x1) * 0.5f, (merchant->y0 + merchant->y1) * 0.5f);

  click(at);
  EXPECT_EQ(app_->world->target, std::optional<WorldTarget>(target::KraaVek{}));
  click(at, true);
  bool greeted = false;
  for (const WorldEvent& e : out.events) greeted = greeted || std::holds_alternative<world_event::GreetKraaVek>(e);
  EXPECT_TRUE(greeted);

  // From 7 m the same right click is refused.
  app_->world->avatar_z = -8.0f;
  frame(ImVec2(-1, -1), false);
  // The avatar has moved, so the merchant fills another part of the screen and must be looked up
  // again in the new picks.
  merchant = nullptr;
  for (const FigurePick& p : scene.drawing.screen_picks)
    if (std::holds_alternative<target::KraaVek>(p.target)) merchant = &p;
  ASSERT_NE(merchant, nullptr);
  // The prompt goes by reach as the click does: present at 5 m, gone at 7 m.
  EXPECT_FALSE(out.prompt.has_value());
  click(ImVec2((merchant->x0 + merchant->x1) * 0.5f, (merchant->y0 + merchant->y1) * 0.5f), true);
  EXPECT_EQ(lines(), std::vector<std::string>{"You must move closer to Kraa'Vek to trade."});
}

TEST_F(ViewportHostTest, AClickOnTheVitalsPanelSelectsSelfAndOneOnTheSkyNothing) {
  face_kraa_vek();
  app_->world->target = target::KraaVek{};
  frame(ImVec2(-1, -1), false);
  // Needs a finished frame, as the column is laid out from the viewport rectangle that frame
  // reported.
  const HudColumn col = hud_column(out.viewport);
  click(ImVec2((col.left + col.right) * 0.5f, (col.vitals_top + col.vitals_bottom) * 0.5f));
  EXPECT_EQ(app_->world->target, std::optional<WorldTarget>(target::SelfOperator{}));
  // The panel takes the click for itself, so no world event goes out alongside the new target.
  EXPECT_TRUE(out.events.empty());

  click(ImVec2(400.0f, 30.0f));
  EXPECT_EQ(app_->world->target, std::optional<WorldTarget>(target::SelfOperator{})) << "the target stays";
  ASSERT_EQ(out.events.size(), 1u);
  // A click that meets no figure still goes out as this event, only with an empty target, and the
  // stored press is cleared.
  const auto* world_click = std::get_if<world_event::GiveItemToNpc>(&out.events[0]);
  ASSERT_NE(world_click, nullptr);
  EXPECT_FALSE(world_click->target.has_value());
  EXPECT_FALSE(app_->world->pointer_press.has_value());
}

}  // namespace
}  // namespace talvo::test
