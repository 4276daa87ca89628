/*
 * Draws three small self-sizing windows over the world view: a strip of HUD buttons, a
 * resurrection offer and a group invitation. For each, a draw function places the window and a
 * render function fills it and returns what was clicked. The two prompts appear only while their
 * optional value in the app is set, and their answer is acted on after the window has ended. The
 * strip differs in that its glide button acts at once from inside the render function, while its
 * other buttons are only reported to the caller.
 */
#include "ui/windows/world_prompts.hpp"

#include <algorithm>
#include <array>
#include <cfloat>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "client/commands/prompt_answers.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/session/relay_control.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/resurrection.hpp"
#include "client/world/world_keys.hpp"
#include "proto/aliases.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/imgui_layout.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {
namespace {

// The windows take their size from their contents and their position from code each frame, so
// there is nothing to save. NoFocusOnAppearing keeps a prompt that pops up from taking the focus
// from what the player is using.
constexpr ImGuiWindowFlags kAreaFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoFocusOnAppearing;

// A black area with a 1-point outline and no margin of its own; End is
// called whatever Begin returned.
class PromptArea {
 public:
  // Padding, border and colours must be pushed before the window begins, because Begin reads them.
  // That is why the window is an optional, filled in last.
  PromptArea(const char* id, Rgba outline, ImVec2 padding) {
    vars_.push(ImGuiStyleVar_WindowPadding, padding)
        .push(ImGuiStyleVar_WindowBorderSize, 1.0f)
        .push(ImGuiStyleVar_WindowRounding, 0.0f)
        .push(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    colours_.push(ImGuiCol_WindowBg, kBlack).push(ImGuiCol_Border, outline);
    window_.emplace(id, nullptr, kAreaFlags);
    // Prompts stand in front of the game windows drawn before them.
    if (*window_) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  }
  // False means the contents can be skipped this frame; the window still ends with the object.
  explicit operator bool() const { return static_cast<bool>(*window_); }

 private:
  // Members are destroyed in reverse order, so the window ends before its colours and style values
  // are popped. Keep window_ declared last.
  StyleVarGuard vars_;
  StyleColorGuard colours_;
  std::optional<WindowGuard> window_;
};

// The last frame's size of a window, zero before its first frame.
ImVec2 last_size(const char* id) {
  // The id must be the very string given to Begin, which is why both uses share one constant.
  const ImGuiWindow* w = ImGui::FindWindowByName(id);
  return w != nullptr ? w->Size : ImVec2(0.0f, 0.0f);
}

// The left-top that centres `size` on `centre`, kept inside min..max.
ImVec2 centred_inside(ImVec2 centre, ImVec2 size, ImVec2 min, ImVec2 max) {
  // The minimum is applied last, so a box larger than the area keeps its left-top visible. With
  // centre 100, width 424 and an area of 0..300, the inner step gives -124 and the result is 0.
  // std::clamp would not do here, since its bounds would be reversed in that case.
  const f32 x = std::max(min.x, std::min(centre.x - size.x * 0.5f, max.x - size.x));
  const f32 y = std::max(min.y, std::min(centre.y - size.y * 0.5f, max.y - size.y));
  return {x, y};
}

// The wrap position is measured from the window's left, so the cursor's own offset is added to the
// width. TextUnformatted takes the end pointer and no format, so the view needs no closing zero
// and a percent sign prints as it is.
void wrapped(const UiFonts& fonts, std::string_view text, f32 points, Rgba colour, f32 width) {
  FontScope font(fonts, points);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

constexpr const char* kResurrectionArea = "##quorvalen_resurrection_prompt";
constexpr const char* kInviteArea = "##quorvalen_party_invite_prompt";
constexpr const char* kStripArea = "##quorvalen_hud_control_strip";

}  // namespace

// [SECTION] HUD control strip

ImVec2 control_strip_anchor(const ViewportRect& v) { return {v.right - 548.0f, v.top + 8.0f}; }

// The caller must have begun a window, since this only adds items to it. Skills and inventory
// clicks come back as flags, while a glide click goes straight to cycle_glide with the event list.
ControlStripClicks render_auto_follow_notice(const UiFonts& fonts, VectorWorld& world, const UiStrings& texts,
                                             u8 palette, std::vector<WorldEvent>& events, bool game_window_open) {
  const PanelColours c = panel_colours(palette);
  ControlStripClicks clicks;
  StyleVarGuard spacing;
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
  static constexpr std::array<UiText, 3> kGlide = {UiText::GlideOff, UiText::GlideCruise, UiText::GlideFull};
  // Capped at 2 so that it can index both three-entry arrays; a mode of 5 would show as GlideFull.
  // It is read before the click, so the button shows a new mode from the next frame.
  const u8 mode = std::min<u8>(avatar_of(world).auto_run_mode, 2);
  const std::array<Rgba, 3> glide_colour = {c.mid, c.accent, c.signal};
  if (prompt_button(fonts, texts[kGlide[mode]], ImVec2(0.0f, 22.0f), 10.0f, glide_colour[mode], c.deep))
    cycle_glide(world, events);
  // Refers to the item drawn just before, so it has to stay directly behind its button.
  if (ImGui::IsItemHovered()) hover_text(texts[UiText::GlideTip]);
  ImGui::SameLine();
  if (prompt_button(fonts, texts[UiText::SkillsButton], ImVec2(0.0f, 22.0f), 10.0f, c.mid, c.deep)) clicks.skills = true;
  if (ImGui::IsItemHovered()) hover_text(texts[UiText::InventoryTip]);
  ImGui::SameLine();
  // The button is lit while a game window is open.
  const Rgba inv_text = game_window_open ? c.accent : c.mid;
  const Rgba inv_border = game_window_open ? c.accent : c.deep;
  if (prompt_button(fonts, texts[UiText::InventoryButton], ImVec2(0.0f, 22.0f), 10.0f, inv_text, inv_border))
    clicks.inventory = true;
  if (ImGui::IsItemHovered()) hover_text(texts[UiText::InventoryTip]);
  ImGui::SameLine();
  {
    FramedBox frame(ImVec2(6, 6), ImVec2(4, 4), kBlack, c.deep, false);
    label(fonts, texts[UiText::KeysHint], 9.5f, c.mid);
  }
  return clicks;
}

ControlStripClicks draw_control_strip(ClientApp& app, const ViewportRect& viewport, std::vector<WorldEvent>& events,
                                      bool game_window_open) {
  ImGui::SetNextWindowPos(control_strip_anchor(viewport), ImGuiCond_Always);
  // The strip starts 548 left of the viewport's right edge, so a limit of 536 leaves at least 12
  // free. With the edge at 1280 it starts at 732 and ends by 1268.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(536.0f, FLT_MAX));
  StyleVarGuard vars;
  // With no padding or border the first button stands exactly on the anchor.
  vars.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0)).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
  WindowGuard area(kStripArea, nullptr, kAreaFlags | ImGuiWindowFlags_NoBackground);
  if (!area) return {};
  return render_auto_follow_notice(app.fonts, app.world, ui_strings(app.japanese), app.palette, events,
                                   game_window_open);
}

// [SECTION] Resurrection and invitation prompts

f32 resurrection_prompt_width(f32 screen_width) { return std::clamp(screen_width - 24.0f, 260.0f, 424.0f); }

// A caster "@Mira" with 25 gives "Mira attempts to resurrect you (25% EXP recovery)."
std::string resurrection_offer_text(std::string_view caster, u32 percent) {
  return fmt::format("{} attempts to resurrect you ({}% EXP recovery).", strip_leading_at(caster), percent);
}

// Header, rule and body all span the given width, so the window must have no padding of its own.
// The text wraps at width - 24, which allows for 12 of padding on each side. The answer stays None
// in frames without a click.
PromptAnswer render_resurrection_prompt(const UiFonts& fonts, f32 width, std::string_view caster, u32 percent,
                                        const PanelColours& c) {
  PromptAnswer answer = PromptAnswer::None;
  {
    FramedBox header(ImVec2(12, 12), ImVec2(7, 7), kBlack, kBlack, width);
    wrapped(fonts, "RESURRECTION // REVIVE SPARK", 11.0f, c.signal, width - 24.0f);
  }
  {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Drawing on the draw list takes up no layout space, so the dummy item reserves the 1-point
    // row the rule is drawn in.
    ImGui::Dummy(ImVec2(width, 1.0f));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + width, p.y + 0.5f), to_imu32(c.deep), 1.0f);
  }
  FramedBox body(ImVec2(12, 12), ImVec2(12, 12), kBlack, kBlack, width);
  StyleVarGuard spacing;
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 10.0f));
  wrapped(fonts, resurrection_offer_text(caster, percent), 10.8f, c.accent, width - 24.0f);
  // The two buttons and their gap need 112 + 10 + 112 = 234, which just fits the 236 left inside
  // the narrowest prompt of 260.
  if (prompt_button(fonts, " ACCEPT ", ImVec2(112, 28), 11.0f, c.signal, c.signal)) answer = PromptAnswer::Accept;
  ImGui::SameLine(0.0f, 10.0f);
  if (prompt_button(fonts, " DECLINE ", ImVec2(112, 28), 11.0f, c.mid, c.deep)) answer = PromptAnswer::Decline;
  return answer;
}

PromptAnswer render_party_invite_prompt(const UiFonts& fonts, std::string_view inviter, const PanelColours& c) {
  PromptAnswer answer = PromptAnswer::None;
  StyleVarGuard spacing;
  spacing.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 8.0f));
  // Lowers the text to the height of the button labels that follow on the same line.
  ImGui::AlignTextToFramePadding();
  label(fonts, fmt::format("{} invites you to join a group", inviter), 10.5f, c.accent);
  ImGui::SameLine();
  if (prompt_button(fonts, " ACCEPT ", ImVec2(0, 24), 11.0f, c.signal, c.signal)) answer = PromptAnswer::Accept;
  ImGui::SameLine();
  if (prompt_button(fonts, " DECLINE ", ImVec2(0, 24), 11.0f, c.mid, c.deep)) answer = PromptAnswer::Decline;
  return answer;
}

void draw_resurrection_prompt(ClientApp& app, ImVec2 min, ImVec2 max, bool sound_allowed) {
  if (!app.world_actions.resurrection_offer) return;
  const ResurrectionOffer offer = *app.world_actions.resurrection_offer;
  const PanelColours c = panel_colours(app.palette);
  // An area 1000 wide gives 424, one of 400 gives 376, and one of 200 gives 260, which is wider
  // than the area and is then set against its left edge.
  const f32 width = resurrection_prompt_width(max.x - min.x);
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f - 34.0f);
  const ImVec2 size = last_size(kResurrectionArea);
  // The width is already known, so only the height comes from the last frame. In an area 800 high
  // the centre is at 366: a height of 120 puts the top at 306, and an unknown height counts as 0
  // and puts it at 366.
  ImGui::SetNextWindowPos(centred_inside(centre, ImVec2(width, size.y), min, max), ImGuiCond_Always);
  PromptAnswer answer = PromptAnswer::None;
  {
    // The inner scope ends the window and pops its styles before the answer is handled.
    PromptArea area(kResurrectionArea, c.signal, ImVec2(0, 0));
    if (area) answer = render_resurrection_prompt(app.fonts, width, offer.caster, offer.xp_percent, c);
  }
  if (answer == PromptAnswer::None) return;
  // The request sink and context are built only in the frame of a click; the other frames return
  // above.
  SessionRequestSink sink(app);
  WorldActionContext ctx = world_action_context(app, sink, sound_allowed);
  answer_resurrection(ctx, answer == PromptAnswer::Accept);
}

void draw_party_invite_prompt(ClientApp& app, ImVec2 min, ImVec2 max) {
  if (!app.pending_party_invite) return;
  const std::string inviter = *app.pending_party_invite;
  const PanelColours c = panel_colours(app.palette);
  // The pivot puts the window's top centre on this point, so the last size is not needed. An area
  // from 0 to 1280 gives x = 640, with the top 52 below the area's own.
  ImGui::SetNextWindowPos(ImVec2((min.x + max.x) * 0.5f, min.y + 52.0f), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  PromptAnswer answer = PromptAnswer::None;
  {
    PromptArea area(kInviteArea, c.signal, ImVec2(12, 7));
    if (area) answer = render_party_invite_prompt(app.fonts, inviter, c);
  }
  // Declining is passed on as well; only a frame without a click does nothing.
  if (answer != PromptAnswer::None) answer_party_invite(app, answer == PromptAnswer::Accept);
}

}  // namespace talvo
