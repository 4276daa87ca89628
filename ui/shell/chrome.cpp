/*
 * Draws the bar along the top of the window, with the animated emblem, title, version, screen tabs
 * and window controls, and builds the relay label. draw_top_bar is the entry: it lays an invisible
 * drag area over the whole bar first, then the title row and its controls on top, then the
 * divider. Clicks change ClientApp directly (tab, palette, language, sign-in panel), while
 * requests to the window itself, such as minimise, move or close, are left in io.commands. The
 * emblem's shape is computed by brand_emblem_geometry, apart from its painting.
 */
#include "ui/shell/chrome.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include <imgui_internal.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "proto/aliases.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {


// Star outline in units of r: tips, shoulders 14 degrees off the tip axis at
// 0.36, inner corners on the diagonals at 0.24.
constexpr f32 kShoulderAcross = 0.0871f;
constexpr f32 kShoulderAlong = 0.3493f;
// 0.24 * cos 45° = 0.1697, the same on both axes.
constexpr f32 kInner = 0.1697f;
// Clockwise on screen from the top tip, as y points down. The order is relied on elsewhere:
// indices 0, 4, 8 and 12 are tips, odd ones are shoulders, and 2, 6, 10 and 14 are inner corners.
const std::array<ImVec2, 16> kStarPoints = {{
    {0, -1}, {kShoulderAcross, -kShoulderAlong}, {kInner, -kInner}, {kShoulderAlong, -kShoulderAcross},
    {1, 0}, {kShoulderAlong, kShoulderAcross}, {kInner, kInner}, {kShoulderAcross, kShoulderAlong},
    {0, 1}, {-kShoulderAcross, kShoulderAlong}, {-kInner, kInner}, {-kShoulderAlong, kShoulderAcross},
    {-1, 0}, {-kShoulderAlong, -kShoulderAcross}, {-kInner, -kInner}, {-kShoulderAcross, -kShoulderAlong},
}};

}  // namespace

// Paints a ring between the outer and inner outlines that fades inwards, then the sharp outline,
// then the small square. The emblem is fitted to the shorter side of the box and centred in it.
void draw_brand_emblem(ImDrawList* dl, ImVec2 min, ImVec2 max, f32 t, Rgba accent) {
  const ImVec2 m((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  const f32 r = std::min(max.x - min.x, max.y - min.y) * 0.5f;
  const EmblemGeometry g = brand_emblem_geometry(m, r, t, accent);
  const ImU32 k = to_imu32(g.colour);
  // Alpha 0 makes the ring fade from the full colour at the outline to transparent at the inner
  // points.
  const ImU32 glow = IM_COL32(g.colour.r / 4, g.colour.g / 4, g.colour.b / 4, 0);
  // Vertices carry texture coordinates even for plain colour; the white pixel of the font atlas
  // leaves their colour unchanged.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // 16 quads of two triangles make 96 indices, over 16 outer and 16 inner vertices. The loops
  // below must write exactly these amounts.
  dl->PrimReserve(16 * 6, 32);
  // Taken after the reserve, which may start a new vertex range and reset the index, and before
  // the writes, each of which advances it.
  const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  for (int i = 0; i < 16; ++i) dl->PrimWriteVtx(g.outer[i], uv, k);
  for (int i = 0; i < 16; ++i) dl->PrimWriteVtx(g.inner[i], uv, glow);
  for (int i = 0; i < 16; ++i) {
    // Wraps round to close the ring: for i = 15, j is 0, and the triangles are 15, 31, 16 and 15,
    // 16, 0.
    const int j = (i + 1) % 16;
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 16 + i));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 16 + j));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 16 + j));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + j));
  }
  // The outline edge by edge: a joined polyline mitres the sharp tips into
  // spikes several pixels past the radius, past the emblem's box.
  for (int i = 0; i < 16; ++i) {
    const ImVec2 edge[2] = {g.outer[i], g.outer[(i + 1) % 16]};
    dl->AddPolyline(edge, 2, k, 0, 1.0f);  // AddLine would shift it half a pixel
  }
  // The first corner is repeated because the polyline is drawn open.
  ImVec2 sq[5] = {g.square[0], g.square[1], g.square[2], g.square[3], g.square[0]};
  // Three quarters of the brightness: a channel of 200 becomes 150. The product is an int, so it
  // does not overflow a byte before the division.
  const Rgba q{static_cast<u8>(g.colour.r * 3 / 4), static_cast<u8>(g.colour.g * 3 / 4),
               static_cast<u8>(g.colour.b * 3 / 4), 255};
  dl->AddPolyline(sq, 5, to_imu32(q), 0, 0.9f);
}

// Pure geometry: the result depends only on the centre, radius, time and accent, and nothing is
// drawn or kept between frames.
EmblemGeometry brand_emblem_geometry(ImVec2 m, f32 r, f32 t, Rgba accent) {
  // The values at rest, used when t is 0 or less: full width, a tilt of 0.065 radians and full
  // brightness.
  f32 w = 1.0f, a = 0.065f, b = 1.0f;
  if (t > 0.0f) {
    // The three periods differ, so the motions drift against one another. The width factor stays
    // within 0.56 to 1, the tilt within 0.03 to 0.1 radians and the brightness within 0.86 to 1.
    w = 0.78f + 0.22f * std::cos(0.95f * t);
    a = 0.065f + 0.035f * std::sin(0.62f * t);
    b = 0.86f + 0.14f * std::fabs(std::sin(1.85f * t));
  }
  auto scale = [&](u8 c) { return static_cast<u8>(std::clamp(static_cast<f32>(c) * b, 0.0f, 255.0f)); };
  EmblemGeometry g;
  g.colour = {scale(accent.r), scale(accent.g), scale(accent.b), 255};
  const f32 ca = std::cos(a), sa = std::sin(a);
  for (int i = 0; i < 16; ++i) {
    // The squeeze is applied before the rotation, so the star narrows along its own axis and is
    // then tilted. Squeezing afterwards would skew it.
    const f32 x = kStarPoints[i].x * w, y = kStarPoints[i].y;
    const ImVec2 p(m.x + (x * ca - y * sa) * r, m.y + (x * sa + y * ca) * r);
    g.outer[i] = p;
    // How far out the inner point lies, by kind of point: tips 0.44, shoulders 0.66, inner corners
    // 0.68. At full width and r = 10 a tip's inner point is 4.4 from the centre, so the fade runs
    // longest in the tips.
    const f32 f = (i % 4 == 0) ? 0.44f : (i % 2 == 1) ? 0.66f : 0.68f;
    g.inner[i] = ImVec2(m.x + f * (p.x - m.x), m.y + f * (p.y - m.y));
  }
  for (int j = 0; j < 4; ++j) {
    // The corners are a quarter turn apart, starting at 45 degrees. The negative factor turns the
    // square anticlockwise on screen, independently of the star's tilt and squeeze.
    const f32 ang = -0.65f * t + std::numbers::pi_v<f32> / 4.0f + static_cast<f32>(j) * std::numbers::pi_v<f32> / 2.0f;
    g.square[j] = ImVec2(m.x + 0.115f * r * std::cos(ang), m.y + 0.115f * r * std::sin(ang));
  }
  return g;
}

// Updates the app's flag at once and passes the new state to the window as a command, so both must
// be set together.
void toggle_fullscreen(ClientApp& app, FrameIo& io) {
  const bool was = app.fullscreen;
  app.fullscreen = !was;
  // Entering fullscreen from the library goes to the viewport; other tabs stay. Leaving fullscreen
  // does not bring the library back.
  if (!was && app.screen_tab == ScreenTab::Library) app.screen_tab = ScreenTab::Viewport;
  io.commands.fullscreen = app.fullscreen;
}

void open_settings_tab(ClientApp& app) {
  // Releasing mouse-look comes with the world view.
  app.screen_tab = ScreenTab::Settings;
}

// Picks the name in order: the session alias, unless the operator was refused, then the identity's
// own alias, then "operator". An alias that is set but empty counts as present and gives an empty
// name.
std::string relay_label_name(const ClientApp& app) {
  const RelayOperator& op = app.relay.op;
  const std::optional<std::string>& chosen =
      op.refused ? app.identity.alias : (op.session_alias ? op.session_alias : app.identity.alias);
  const std::string name = chosen.value_or("operator");
  // Trimmed first, so that a blank in front cannot hide the leading @: " @kestrel" becomes
  // "kestrel".
  return std::string(strip_leading_at(trim_white_space(name)));
}

std::string relay_label_text(const ClientApp& app) {
  std::string name = relay_label_name(app);
  if (app.identity.privacy_mode == PrivacyMode::Ghost) return fmt::format("{} · GHOST", name);
  return name;
}

std::string relay_label_hover(const ClientApp& app) {
  // The round-trip time is optional; without a value the RTT part is left out.
  if (app.relay.link.rtt_ms)
    return fmt::format("TALVO RELAY: {} // RTT: {}ms\nClick for IDENTITY & PRIVACY settings", app.relay_base,
                       *app.relay.link.rtt_ms);
  return fmt::format("TALVO RELAY: {}\nClick for IDENTITY & PRIVACY settings", app.relay_base);
}

namespace {

// Refers to the last item submitted, so it must be called directly after the widget it describes.
void hover_tooltip(std::string_view text) {
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
}

// True if the main deck or a break-out window has unread messages. The deck pointer is used
// unchecked and must be set.
bool chat_has_unread(const ClientApp& app) {
  if (app.chat_deck->unread_count != 0) return true;
  // Break-out windows have no open flag of their own yet: every listed one is open.
  for (const BreakoutWindow& w : app.chat_deck->breakout_windows)
    if (w.unread != 0) return true;
  return false;
}

// Vertically centres an item of height h in the 24-point row starting at row_y.
void centre_in_row(f32 row_y, f32 h) { ImGui::SetCursorPosY(row_y + std::floor((24.0f - h) * 0.5f)); }

void draw_window_controls(ClientApp& app, FrameIo& io, const ChromePalette& pal, const UiStrings& s, f32 row_y,
                          f32 right_edge) {
  const UiFonts& f = app.fonts;
  const std::string lang = app.japanese ? " JP " : " EN ";
  // Indexed by palette, then language, with 1 for Japanese. The modulo keeps the first index
  // inside the table.
  const std::string_view palette_label = kPaletteLabels[app.palette % kPaletteCount][app.japanese ? 1 : 0];
  const bool signed_in = app.account.signed_in;
  // The same string is measured and drawn, so the width reserved for it fits the button.
  const std::string last = signed_in ? " " + relay_label_text(app) + " " : std::string(s[UiText::SignIn]);

  // Left to right: [sign-in | relay] 6 [palette] 4 [lang] 6 [_] 4 [□] 4 [×].
  const f32 total = panel_button_width(f, last) + 6 + panel_button_width(f, palette_label) + 4 +
                    panel_button_width(f, lang) + 6 + panel_button_width(f, " _ ") + 4 +
                    panel_button_width(f, " □ ") + 4 + panel_button_width(f, " × ");
  // The row is laid out from its left end, so the total must match the buttons and gaps drawn
  // below. A changed gap or label has to be changed in both places.
  const f32 start = right_edge - total;
  // The cursor is already back at the start of the line here, so the max only keeps a very wide
  // row from starting left of that.
  ImGui::SameLine(std::max(start, ImGui::GetCursorPosX()), 0.0f);
  ImGui::SetCursorPosY(row_y);

  if (signed_in) {
    // The button's colour tells whether the relay link is up, and a click leads to the settings;
    // while signed out the same place holds the sign-in button.
    if (panel_button(f, last, app.relay.link.connected ? pal.ok : pal.warn, pal.dim)) open_settings_tab(app);
    hover_tooltip(relay_label_hover(app));
  } else if (panel_button(f, last, pal.accent, pal.dim)) {
    app.auth_panel.account_panel_open = true;
    app.account.error.reset();
  }
  ImGui::SameLine(0.0f, 6.0f);
  if (panel_button(f, palette_label, pal.ok, pal.dim)) {
    // Steps through the palettes and returns to 0 after the last. The style is applied at once,
    // but pal was passed in by the caller, so the rest of this row still uses its colours.
    app.palette = static_cast<u8>((app.palette + 1) % kPaletteCount);
    apply_style(app.palette, ImGui::GetStyle());
  }
  hover_tooltip(s[UiText::PaletteTip]);
  ImGui::SameLine(0.0f, 4.0f);
  if (panel_button(f, lang, pal.accent, pal.dim)) app.japanese = !app.japanese;
  hover_tooltip(s[UiText::LanguageTip]);
  ImGui::SameLine(0.0f, 6.0f);
  if (panel_button(f, " _ ", pal.mid, pal.dim)) io.commands.minimise = true;
  ImGui::SameLine(0.0f, 4.0f);
  if (panel_button(f, " □ ", app.fullscreen ? pal.accent : pal.mid, pal.dim)) toggle_fullscreen(app, io);
  hover_tooltip(s[UiText::FullscreenTip]);
  ImGui::SameLine(0.0f, 4.0f);
  if (panel_button(f, " × ", pal.accent, pal.dim)) io.commands.close = true;
}

void draw_title_row(ClientApp& app, FrameIo& io, const ChromePalette& pal, const UiStrings& s, f32 t) {
  const UiFonts& f = app.fonts;
  // Kept because each centred item moves the cursor down by a different amount; every later item
  // is placed from this value.
  const f32 row_y = ImGui::GetCursorPosY();
  // 1. Emblem box, no input.
  centre_in_row(row_y, 22.0f);
  const ImVec2 box = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(22.0f, 22.0f));
  probe_last_item("quorvalen_brand_emblem");
  draw_brand_emblem(ImGui::GetWindowDrawList(), box, ImVec2(box.x + 22.0f, box.y + 22.0f), t, pal.accent);
  // 2./3. Title and version.
  ImGui::SameLine(0.0f, 6.0f);
  {
    // The line height depends on the font, so the label's own size is pushed for measuring: a
    // 13-point line in the 24-point row starts 5 points down.
    FontScope font(f, 13.0f);
    centre_in_row(row_y, ImGui::GetTextLineHeight());
  }
  label(f, "ORLEM // TALVO", 13.0f, pal.accent);
  ImGui::SameLine();
  {
    FontScope font(f, 11.0f);
    centre_in_row(row_y, ImGui::GetTextLineHeight());
  }
  label(f, fmt::format("v{}", kClientVersion), 11.0f, pal.mid);
  // 4. Tabs.
  ImGui::SameLine(0.0f, 10.0f);
  // Undoes the offset used to centre the version text, as the tab buttons start at the top of the
  // row.
  ImGui::SetCursorPosY(row_y);
  const bool lib = app.screen_tab == ScreenTab::Library;
  if (panel_button(f, s[UiText::TabLibrary], lib ? pal.accent : pal.mid, lib ? pal.accent : pal.dim))
    leave_world_view(app);
  ImGui::SameLine(0.0f, 4.0f);
  bool clicked = false;
  // Unread chat is marked only while another tab is showing; on the viewport tab itself the plain
  // label is used.
  if (app.screen_tab == ScreenTab::Viewport) clicked = panel_button(f, s[UiText::TabViewport], pal.accent, pal.accent);
  else if (chat_has_unread(app)) clicked = panel_button(f, s[UiText::TabViewportUnread], pal.warn, pal.accent);
  else clicked = panel_button(f, s[UiText::TabViewport], pal.mid, pal.dim);
  if (clicked) app.screen_tab = ScreenTab::Viewport;
  ImGui::SameLine(0.0f, 4.0f);
  const bool set = app.screen_tab == ScreenTab::Settings;
  if (panel_button(f, s[UiText::TabSettings], set ? pal.accent : pal.mid, set ? pal.accent : pal.dim))
    open_settings_tab(app);
  // 5. Window controls from the right edge.
  draw_window_controls(app, io, pal, s, row_y, ImGui::GetWindowContentRegionMax().x);
}

}  // namespace

// The order matters: the drag area is submitted first, so that the widgets drawn over it can take
// the mouse, and the cursor is put back before the row is laid out.
void draw_top_bar(ClientApp& app, FrameIo& io, const ChromePalette& pal, const UiStrings& s, f32 t) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(ImVec2(vp->Size.x, kTopBarHeight));
  StyleVarGuard vars;
  vars.push(ImGuiStyleVar_WindowPadding, ImVec2(14.0f, 8.0f)).push(ImGuiStyleVar_WindowBorderSize, 0.0f);
  vars.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 0.0f));
  // At the back over the black clear, like the screens' panels: no fill.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;
  WindowGuard window("##quorvalen_top_bar", nullptr, flags);
  if (!window) return;

  // 1. One interaction area under everything drawn later.
  const ImVec2 origin = ImGui::GetCursorPos();
  // Starts at the window's corner, ignoring the padding, so the edges of the bar can be dragged
  // too.
  ImGui::SetCursorScreenPos(vp->Pos);
  // Overlap mode: the bar counts as hovered only when no later widget was
  // hovered in the previous frame, so presses on its buttons stay theirs.
  ImGui::InvisibleButton("##quorvalen_top_bar_drag", ImVec2(vp->Size.x, kTopBarHeight),
                         static_cast<ImGuiButtonFlags>(ImGuiButtonFlags_AllowItemOverlap));
  ImGui::SetItemAllowOverlap();
  // 2. Double click toggles fullscreen; a press starts a window move. Only
  // presses that land on the bar itself count, not those on its buttons.
  const bool pressed_bar = ImGui::IsItemActivated();
  // The double click is tested first, so its second press toggles fullscreen instead of starting a
  // move.
  if (pressed_bar && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    toggle_fullscreen(app, io);
  } else if (!app.fullscreen && pressed_bar && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    // Only requested here, and not in fullscreen, where a press on the bar leaves the window in
    // place.
    io.commands.start_move = true;
  }
  ImGui::SetCursorPos(origin);

  // 3. Title row.
  draw_title_row(app, io, pal, s, t);
  // 4. Divider.
  ImGui::SetCursorPosY(origin.y + 24.0f + 6.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const f32 w = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(w, 1.0f));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + w, p.y + 0.5f), to_imu32(pal.dim), 1.0f);
}

}  // namespace talvo
