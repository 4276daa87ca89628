/*
 * Runs one frame of the world view inside an ImGui window, from input to pixels. The free region
 * becomes an invisible button, and the pointer state read against it goes into run_world_frame
 * together with the application's input. If that yields a camera, the scene is drawn, its pick
 * results go back through finish_world_frame and the HUD is painted on top; otherwise the frame is
 * finished with nothing to click. Cursor commands and the repaint request come last, because both
 * are read from the finished output.
 */
#include "ui/vector_world/viewport_host.hpp"

#include <imgui.h>

#include <algorithm>

#include "client/world/click_targeting.hpp"
#include "ui/vector_world/imgui_painter.hpp"
#include "ui/vector_world/polygons.hpp"
#include "ui/vector_world/viewport_hud.hpp"

namespace talvo {

namespace {

// The pointer's part of the frame, read from the GUI and the window.
PointerFrame read_pointer(const ViewportRect& rect, SDL_Window* window) {
  // The item queries below refer to the last item submitted to ImGui, so this has to run straight
  // after the viewport's button.
  const ImGuiIO& io = ImGui::GetIO();
  PointerFrame p;
  p.hovered = ImGui::IsItemHovered();
  p.contains_pointer = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  p.held_on = ImGui::IsItemActive();
  // The threshold of 0 replaces ImGui's default drag distance, so a left press on the viewport
  // counts as a drag before the pointer has moved.
  p.dragged = p.held_on && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
  if (ImGui::IsMousePosValid()) {
    p.gui_pointer = ScreenPoint{io.MousePos.x, io.MousePos.y};
    p.pointer_delta = {io.MouseDelta.x, io.MouseDelta.y};
    // The pointer is inside the rectangle but this window is not the hovered one, so another
    // window or popup covers it there.
    p.other_layer_on_top = rect.contains(*p.gui_pointer) &&
                           !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                                   ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  p.primary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  p.primary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  p.secondary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  p.secondary_released = ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  p.primary_held = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  p.secondary_held = ImGui::IsMouseDown(ImGuiMouseButton_Right);
  p.wheel = io.MouseWheel * kWheelPointsPerNotch;
  if (window) {
    const Uint32 flags = SDL_GetWindowFlags(window);
    p.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    p.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
    // Device motion keeps coming while the cursor is locked.
    int dx = 0, dy = 0;
    // SDL returns the motion since the previous call and resets it, so a second reader in the same
    // frame would take part of it.
    SDL_GetRelativeMouseState(&dx, &dy);
    if (dx != 0 || dy != 0) p.raw_motion = ScreenPoint{static_cast<f32>(dx), static_cast<f32>(dy)};
  }
  return p;
}

// The click material of the frame's drawing; in the Hall also the portal's
// rectangle seen from the frame's camera.
ClickMaterial click_material(const WorldDrawing& d, const WorldDrawingInput& in) {
  ClickMaterial m;
  m.hall_pass = d.pass == DrawingPass::Hall;
  m.figure_picks = d.screen_picks;
  m.operator_picks = d.operator_picks;
  m.skiff_boxes = d.skiff_boxes;
  m.monument_boxes = d.monument_boxes;
  m.nearest_monument = d.nearest_monument;
  // Built from the same viewport, eye and angles as the drawing, so the clickable rectangle
  // matches the portal on screen.
  if (m.hall_pass)
    m.portal_rect = portal_screen_rect(ViewportScreen::for_viewport(in.viewport), ViewportCamera(in.eye, in.yaw, in.pitch));
  return m;
}

// The result holds only a view of the text, so the prompt passed in must outlive the painting.
std::optional<HudPrompt> hud_prompt(const std::optional<InteractionPrompt>& p) {
  if (!p) return std::nullopt;
  return HudPrompt{p->text, Rgba{p->colour.r, p->colour.g, p->colour.b, 255}};
}

}  // namespace

// Without a window even Show and Hide are skipped, although those SDL calls take no window.
void apply_cursor_commands(const std::vector<CursorCommand>& commands, SDL_Window* window) {
  if (!window) return;
  for (const CursorCommand& c : commands) {
    switch (c.action) {
      case CursorAction::Hide:
        SDL_ShowCursor(SDL_DISABLE);
        break;
      case CursorAction::Show:
        SDL_ShowCursor(SDL_ENABLE);
        break;
      case CursorAction::Lock:
        // In relative mode SDL hides the cursor and reports motion only, which read_pointer picks
        // up as raw_motion.
        SDL_SetRelativeMouseMode(SDL_TRUE);
        break;
      case CursorAction::Unlock:
        SDL_SetRelativeMouseMode(SDL_FALSE);
        break;
      case CursorAction::Warp:
        SDL_WarpMouseInWindow(window, static_cast<int>(c.at.x), static_cast<int>(c.at.y));
        break;
    }
  }
}

void run_world_viewport(WorldFrameOutput& out, ClientApp& app, WorldPointerState& pointer_state,
                        WorldViewScene& scene, FrameIo& io,
                        const WorldViewportFlags& flags, const OperatorFrameStats& stats, SDL_Window* window) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size{std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)};
  WorldFrameInput in;
  in.viewport = {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
  // ImGui does not accept a zero-sized button. Below kTinyViewport in either direction none is
  // submitted, and in.pointer keeps its defaults, focus and minimized included.
  if (size.x >= kTinyViewport && size.y >= kTinyViewport) {
    ImGui::InvisibleButton("##world_viewport", size,
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    in.pointer = read_pointer(in.viewport, window);
  } else {
    ImGui::Dummy(size);  // an empty size is allowed here, unlike a button
  }
  in.minimized = in.pointer.minimized;
  in.pad = app.frame_input.gamepad;
  in.world_input_suspended = flags.world_input_suspended;
  in.game_window_open = flags.game_window_open;
  in.keyboard_claimed = flags.keyboard_claimed;
  in.pad_cancel_unused = flags.pad_cancel_unused;
  in.ui_language_japanese = app.japanese;
  in.viewport_palette = app.palette;
  in.now = app.now();

  run_world_frame(out, app.world, pointer_state, in, app.frame_input, app.gui_focus, stats);
  // Drops the last frame's picks even when there is no camera and draw() does not run.
  scene.drawing.clear();
  if (out.camera) {
    WorldDrawingInput draw;
    draw.viewport = in.viewport;
    draw.eye = {out.camera->camera.x, out.camera->camera.y, out.camera->camera.z};
    draw.yaw = out.camera->yaw;
    draw.pitch = out.camera->pitch;
    // The remainder keeps the value within the four palettes, so 6 becomes 2.
    draw.palette = static_cast<ViewportPalette>(app.palette % 4);
    draw.operator_level = stats.level;
    if (!stats.main_hand_key.empty()) draw.gear.weapon = stats.main_hand_key;
    if (!stats.second_key.empty()) draw.gear.chest = stats.second_key;
    draw.speech = flags.speech;
    draw.ledger_rows = flags.ledger_rows;
    DrawListPainter painter(ImGui::GetWindowDrawList(), app.fonts);
    scene.drawer.draw(app.world, painter, draw, scene.drawing);
    // The clicks act on this frame's picks, before the HUD shows the result.
    finish_world_frame(out, app.world, pointer_state, in, click_material(scene.drawing, draw));
    paint_hud_overlay(app.world, painter, in.viewport, stats,
                      {app.palette, app.japanese, in.pointer.gui_pointer, hud_prompt(out.prompt)});
    // The shake animates without input.
    if (scene.drawing.tremor.wants_repaint && out.repaint != RepaintRequest::None) out.repaint = RepaintRequest::Now;
  } else {
    // The frame still has to be finished, but empty material gives the clicks no picks from a
    // drawing.
    finish_world_frame(out, app.world, pointer_state, in, ClickMaterial{});
  }

  apply_cursor_commands(out.cursor, window);
  // The toolkit's backend shows the cursor each frame unless told otherwise.
  if (pointer_state.pointer_captured) ImGui::SetMouseCursor(ImGuiMouseCursor_None);
  switch (out.repaint) {
    case RepaintRequest::None:
      break;
    case RepaintRequest::Now:
      io.request_repaint(0.0);
      break;
    case RepaintRequest::After:
      io.request_repaint(out.repaint_after);
      break;
  }
}

}  // namespace talvo
