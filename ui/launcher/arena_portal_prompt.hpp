#pragma once
// The arena portal prompt: a small centred panel in the world that offers to
// launch the installed arena game, or to go to the games deck to install it.
// The in-world screen calls draw_arena_portal_prompt while the prompt is
// open, after the merchant window and before the corpse loot window.
#include "client/commands/arena_portal.hpp"
#include "ui/shell/client_app.hpp"

namespace talvo {

// The in-world windows' six colours; a palette above 3 counts as OASIS.
struct PanelColours {
  Rgba accent, deep, mid, signal, alert, text;
};
PanelColours panel_colours(u8 palette);

// The in-world prompts' framed button: black fill, 1-point outline, the
// label at `points`; `size` 0 on an axis fits the label. Pressed on a click,
// or on a primary release over it that the toolkit did not count as one.
bool prompt_button(const UiFonts& fonts, std::string_view text, ImVec2 size, f32 points, Rgba text_colour, Rgba border);

inline constexpr Rgba kPortalRed{225, 28, 40, 255};

// The panel's width in a screen `available` wide: minus 24, within 280..438.
f32 portal_panel_width(f32 available);

// The panel body at `panel_width`; a pressed button writes its action.
void render_arena_portal_prompt(const UiFonts& fonts, f32 panel_width, const PanelColours& colours, bool installed,
                                PortalAction& action);

// One frame of the open prompt: the installed test, the panel, then the
// pressed button's action (which may take the operator to the games deck).
void draw_arena_portal_prompt(ClientApp& app, FrameIo& io);

}  // namespace talvo
