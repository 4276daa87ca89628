#pragma once
// The client's own window chrome: the top bar with the emblem, the tabs,
// the window controls, the language and palette switches and the sign-in
// button or relay label.
#include <string>

#include "ui/shell/client_app.hpp"
#include "ui/shell/ui_strings.hpp"

namespace talvo {

// Height of the bar: 8 + 24 + 6 + 1 + 8.
inline constexpr f32 kTopBarHeight = 47.0f;

// Draws the bar as a window pinned to the top edge. t is the emblem time
// (0 draws it still).
void draw_top_bar(ClientApp& app, FrameIo& io, const ChromePalette& pal, const UiStrings& s, f32 t);

void toggle_fullscreen(ClientApp& app, FrameIo& io);
void open_settings_tab(ClientApp& app);

// The relay status label's text (without its padding spaces) and hover text.
std::string relay_label_name(const ClientApp& app);
std::string relay_label_text(const ClientApp& app);
std::string relay_label_hover(const ClientApp& app);

// The emblem's screen points, for tests: the 16 outline points.
struct EmblemGeometry {
  ImVec2 outer[16];
  ImVec2 inner[16];
  ImVec2 square[4];
  Rgba colour;
};
EmblemGeometry brand_emblem_geometry(ImVec2 centre, f32 r, f32 t, Rgba accent);
// Paints the emblem into the box [min, max]; nothing it paints leaves the box.
void draw_brand_emblem(ImDrawList* list, ImVec2 min, ImVec2 max, f32 t, Rgba accent);

}  // namespace talvo
