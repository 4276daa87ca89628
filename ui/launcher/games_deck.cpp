// Index
//   [SECTION] Shared pieces
//   [SECTION] Library panel
//   [SECTION] Deck bar
//   [SECTION] Screen
#include "ui/launcher/games_deck.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/session/game_build_tasks.hpp"
#include "ui/launcher/patcher_panel.hpp"
#include "ui/shell/chrome.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {

// This width also fixes the left edge of the deck bar and the patcher panel, and both take the
// viewport width minus it, so changing it moves all three panels together.
constexpr f32 kRailWidth = 196.0f;
// Top panel: 14 margin, the 1-point strip, 12 space, the 36-point bar, 14 margin.
constexpr f32 kDeckPanelHeight = 14.0f + 1.0f + 12.0f + kDeckBarHeight + 14.0f;

// Measures in whatever font is current, so the 13-point font of the deck buttons must be pushed
// before the call, or the reserved width and the drawn text disagree. The 24 leaves 12 points on
// each side: a text 220 wide gives 244, while one of 150 gives the minimum of 230.
f32 deck_button_width(std::string_view text) {
  return std::max(kDeckButtonWidth, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 24.0f);
}

}  // namespace

// [SECTION] Shared pieces

bool deck_button(const UiFonts& fonts, std::string_view text, Rgba colour) {
  // Pushed first because the width below is measured in the current font.
  FontScope font(fonts, 13.0f);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, colour).push(ImGuiCol_Border, colour).push(ImGuiCol_Button, kBlack);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FrameBorderSize, 1.5f).push(ImGuiStyleVar_FrameRounding, 0.0f);
  // The toolkit shows only what stands before "##" but hashes the whole string into the id. A
  // label that changes between press and release therefore makes a new item, and that click is not
  // reported.
  const std::string id = fmt::format("{}##quorvalen_deck_action", text);
  const bool clicked = ImGui::Button(id.c_str(), ImVec2(deck_button_width(text), kDeckBarHeight));
  probe_last_item(text);
  return clicked;
}

// Takes the same space as deck_button, so the row does not shift when the action becomes enabled
// or disabled.
void deck_button_disabled(const UiFonts& fonts, std::string_view text, Rgba text_colour, Rgba outline) {
  // Drawn by hand: a toolkit button would react to hovering and fade.
  FontScope font(fonts, 13.0f);
  // Read before the Dummy, which advances the cursor past the rectangle.
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size(deck_button_width(text), kDeckBarHeight);
  const ImVec2 max(min.x + size.x, min.y + size.y);
  // Reserves the rectangle in the layout and becomes the last item, which the probe below refers
  // to. The draw list calls after it take no layout space.
  ImGui::Dummy(size);
  probe_last_item(text);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, to_imu32(kBlack));
  dl->AddRect(min, max, to_imu32(outline), 0.0f, 0, 1.0f);
  const ImVec2 ts = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // Half of the space left over on each axis centres the text: 100 points of text in a 230-point
  // button start 65 points in.
  dl->AddText(ImVec2(min.x + (size.x - ts.x) * 0.5f, min.y + (size.y - ts.y) * 0.5f), to_imu32(text_colour),
              text.data(), text.data() + text.size());
}

// Without a texture the space is still reserved and the outline still drawn, so what stands beside
// the icon keeps its place.
void paint_framed_icon(ImTextureID texture, f32 width, f32 height, Rgba outline) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + height);
  ImGui::Dummy(ImVec2(width, height));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (texture) dl->AddImage(texture, min, max, ImVec2(0, 0), ImVec2(1, 1));
  dl->AddRect(min, max, to_imu32(outline), 0.0f, 0, 1.0f);
}

// Turns a requested effect into changes of state and started tasks. The drawing functions of the
// deck bar and patcher panel take the app as const and only return an effect, so this runs after
// them.
void apply_deck_effect(ClientApp& app, FrameIo& io, DeckEffect effect) {
  switch (effect) {
    case DeckEffect::None: break;
    case DeckEffect::ShowSignIn:
      app.auth_panel.account_panel_open = true;
      // An error left from an earlier attempt would otherwise still be set when the panel opens.
      app.account.error.reset();
      break;
    case DeckEffect::CheckClient: spawn_self_update_task(app); break;
    // Scan and Heal start the same task; only the flag differs.
    case DeckEffect::Scan: spawn_manifest_task(app, false); break;
    case DeckEffect::Heal: spawn_manifest_task(app, true); break;
    case DeckEffect::Launch: {
      // Filled during the launch attempt and applied whatever its result, so notices are passed on
      // also when the launch ends in a request to sign in.
      UiNotices notices;
      if (start_game_launch(app, notices) == LaunchStart::NeedsSignIn) app.auth_panel.account_panel_open = true;
      apply_ui_notices(app, io, notices);
      break;
    }
  }
}

namespace {

// [SECTION] Library panel

void draw_library_panel(const ClientApp& app, const UiStrings& s, const DeckColors& c) {
  const UiFonts& f = app.fonts;
  label(f, s[UiText::LibraryTitles], 10.5f, c.mid);
  ImGui::Dummy(ImVec2(0, 8));
  {
    // The braces end the box's lifetime here, before the gap and the next box are laid out.
    FramedBox card(ImVec2(8, 8), ImVec2(8, 8), kBlack, c.accent, true);
    paint_framed_icon(app.rail_texture, 28, 28, c.dim);
    ImGui::SameLine(0.0f, 4.0f);
    // The group keeps the name and the chip stacked to the right of the icon. Without it the
    // second label would go back to the left edge of the line.
    ImGui::BeginGroup();
    label(f, "Morrowgale", 11.5f, c.accent);
    const DeckChip chip = game_status_chip(app.launcher_phase, app.account.signed_in, app.japanese, s, c);
    label(f, chip.text, 9.5f, chip.colour);
    probe_last_item("quorvalen_game_status_chip");
    ImGui::EndGroup();
  }
  ImGui::Dummy(ImVec2(0, 8));
  {
    FramedBox more(ImVec2(8, 8), ImVec2(8, 8), kBlack, c.dim, true);
    label(f, s[UiText::UnannouncedTitle], 10.5f, c.dim);
  }
  // The memory line at the foot of the panel.
  const std::string memory = fmt::format("{}GB RAM // {}", app.ram_gb, app.platform_label);
  // Must precede the calculation below, which uses the line height of the current font.
  FontScope font(f, 9.5f);
  const f32 foot = ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y - ImGui::GetTextLineHeight();
  // In a window too short for everything the line follows the content instead of being drawn over
  // it.
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), foot));
  StyleColorGuard col;
  col.push(ImGuiCol_Text, c.mid);
  ImGui::TextUnformatted(memory.data(), memory.data() + memory.size());
}

// [SECTION] Deck bar

void draw_segment_bar(const UiFonts& f, f32 progress, Rgba status_colour, Rgba border, std::string_view status) {
  // Paints back to front: black fill, outline, lit segments, then the status text over them. The
  // item is reserved first, so the caller can place the button beside it with SameLine.
  const f32 width = segment_bar_width(ImGui::GetContentRegionAvail().x);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + kDeckBarHeight);
  ImGui::Dummy(ImVec2(width, kDeckBarHeight));
  probe_last_item("quorvalen_deck_segment_bar");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, to_imu32(kBlack));
  dl->AddRect(min, max, to_imu32(border), 0.0f, 0, 1.0f);
  const int n = filled_segments(progress);
  const std::vector<SegmentSpan> spans = segment_spans(min.x + 3.0f, max.x - 3.0f);
  // Ends at whichever runs out first, the lit count or the segments that fit. Progress 0.5 lights
  // 14 of 28; if a narrow bar has room for only 10, all 10 are lit.
  for (std::size_t i = 0; i < spans.size() && static_cast<int>(i) < n; ++i) {
    const ImVec2 a(spans[i].x0, min.y + 3.0f), b(spans[i].x1, max.y - 3.0f);
    dl->AddRectFilled(a, b, to_imu32(segment_fill(status_colour)));
    dl->AddRect(a, b, to_imu32(status_colour), 0.0f, 0, 1.0f);
  }
  FontScope font(f, 11.0f);
  const f32 text_h = ImGui::GetTextLineHeight();
  const ImVec2 clip_min(min.x + 10.0f, min.y + 2.0f), clip_max(max.x - 10.0f, max.y - 2.0f);
  const ImVec2 at(clip_min.x, clip_min.y + std::max(0.0f, (clip_max.y - clip_min.y - text_h) * 0.5f));
  // Cuts a long status at the bar's inner edge, so it cannot run into the button. Each push needs
  // its pop, or later drawing in this window stays clipped.
  dl->PushClipRect(clip_min, clip_max, true);
  dl->AddText(at, to_imu32(status_colour), status.data(), status.data() + status.size());
  dl->PopClipRect();
}

// Draws the strip, bar and button from one reading of the app state and returns the operator's
// request without carrying it out. A click is answered before the Enter key is looked at, so one
// frame yields at most one effect.
DeckEffect draw_deck_bar(const ClientApp& app, const UiStrings& s, const DeckColors& c, bool sign_in_shown) {
  const UiFonts& f = app.fonts;
  // 1. The strip.
  {
    // The half point added to y below puts the line in the middle of the 1-point row that the
    // Dummy reserves.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const f32 w = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(w, 1.0f));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + w, p.y + 0.5f), to_imu32(c.dim), 1.0f);
  }
  ImGui::Dummy(ImVec2(0, 12.0f - ImGui::GetStyle().ItemSpacing.y));
  // 2.-3. Status, bar and button.
  const DeckStatus status = deck_status(app.launcher_phase, app.account.signed_in, app.install_scan, app.japanese, s, c);
  draw_segment_bar(f, status.progress, status.colour, c.dim, status.text);
  const DeckButton button =
      deck_action(app.launcher_phase, app.account.signed_in, app.client_check_done, app.japanese, s, c);
  ImGui::SameLine(0.0f, 0.0f);
  const f32 right = ImGui::GetWindowContentRegionMax().x;
  {
    // The same size as inside the two button functions, so the width measured here is the width
    // drawn there.
    FontScope font(f, 13.0f);
    // Aligns the button with the right edge, but never moves it left of the bar's end: with the
    // edge at 1000 and a button of 230 it starts at 770, or further right if the bar ends beyond
    // that.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - deck_button_width(button.label)));
  }
  bool clicked = false;
  if (button.enabled) {
    clicked = deck_button(f, button.label, button.colour);
  } else {
    deck_button_disabled(f, button.label, c.mid, c.dim);
  }
  if (clicked) return button.effect;
  // Enter plays too, unless a field has the keyboard or the sign-in panel shows.
  if (button.effect == DeckEffect::Launch && !sign_in_shown && !ImGui::GetIO().WantTextInput &&
      !ImGui::IsAnyItemActive() && enter_pressed())
    return DeckEffect::Launch;
  return DeckEffect::None;
}

}  // namespace

// [SECTION] Screen

void draw_games_deck_screen(ClientApp& app, FrameIo& io) {
  // Language, palette and the sign-in flag are read once, before any panel is drawn, so all panels
  // of a frame agree. State changes wait until the three panel scopes have closed.
  const UiStrings& s = ui_strings(app.japanese);
  const DeckColors c = deck_colors(app.palette);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const f32 top = vp->Pos.y + kTopBarHeight;
  const f32 h = vp->Size.y - kTopBarHeight;
  const bool sign_in_shown = app.auth_panel.account_panel_open;

  // 1. Library rail.
  {
    ScreenPanel rail("##quorvalen_games_rail", ImVec2(vp->Pos.x, top), ImVec2(kRailWidth, h), ImVec2(12, 12));
    if (rail) draw_library_panel(app, s, c);
  }
  // 2. Deck bar.
  DeckEffect effect = DeckEffect::None;
  {
    // Takes the 77 points below the top bar; the patcher panel starts where it ends and gets the
    // remaining height.
    ScreenPanel deck("##quorvalen_games_deck", ImVec2(vp->Pos.x + kRailWidth, top),
               ImVec2(vp->Size.x - kRailWidth, kDeckPanelHeight), ImVec2(16, 14));
    if (deck) effect = draw_deck_bar(app, s, c, sign_in_shown);
  }
  // 3. Patcher panel.
  PatcherActions patcher;
  {
    ScreenPanel log("##quorvalen_patcher_log", ImVec2(vp->Pos.x + kRailWidth, top + kDeckPanelHeight),
              ImVec2(vp->Size.x - kRailWidth, h - kDeckPanelHeight), ImVec2(18, 12));
    if (log) patcher = draw_patcher_panel(app, s, c);
  }
  // Flipped after drawing, so the console appears or disappears in the next frame.
  if (patcher.toggle_console) app.patcher_log_open = !app.patcher_log_open;
  // If both panels ask for something in the same frame, the patcher's request replaces the deck's.
  if (patcher.effect != DeckEffect::None) effect = patcher.effect;
  apply_deck_effect(app, io, effect);
}

}  // namespace talvo
