#pragma once
// The small prompts and controls the in-world screen draws over the world:
// the HUD's GLIDE / SKILLS / INV strip with its key hint, the resurrection
// prompt, the group invitation prompt and the class choice modal. The
// bodies draw and report; the hosts hand what was pressed to the client's
// rules.
//
// [SECTION] HUD control strip
// [SECTION] Resurrection and invitation prompts
// [SECTION] Class choice
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "client/world/viewport_rect.hpp"
#include "client/world/world_event.hpp"
#include "proto/class_id.hpp"
#include "ui/launcher/arena_portal_prompt.hpp"
#include "ui/shell/ui_strings.hpp"

namespace talvo {

struct ClientApp;
struct VectorWorld;
class Painter;

// [SECTION] HUD control strip

struct ControlStripClicks {
  bool skills = false;
  bool inventory = false;
};
// The three labels and the key hint at the cursor. GLIDE cycles the world's
// glide mode (its auto-follow line goes to `events`); SKILLS and INV are
// reported. INV shows the accent colour while a game window is open.
ControlStripClicks render_auto_follow_notice(const UiFonts& fonts, VectorWorld& world, const UiStrings& texts,
                                             u8 palette, std::vector<WorldEvent>& events, bool game_window_open);
// Where the strip's area sits on the world view: (right - 548, top + 8),
// at most 536 wide.
ImVec2 control_strip_anchor(const ViewportRect& viewport);
// The strip's area over the world view this frame.
ControlStripClicks draw_control_strip(ClientApp& app, const ViewportRect& viewport, std::vector<WorldEvent>& events,
                                      bool game_window_open);

// [SECTION] Resurrection and invitation prompts

// One frame's answer of a two-button prompt.
enum class PromptAnswer : u8 { Decline = 0, Accept = 1, None = 2 };

// The prompt's width on a screen `screen_width` wide: minus 24, in 260..424.
f32 resurrection_prompt_width(f32 screen_width);
// "{caster} attempts to resurrect you ({pct}% EXP recovery).", the caster
// without leading at-signs.
std::string resurrection_offer_text(std::string_view caster, u32 percent);

PromptAnswer render_resurrection_prompt(const UiFonts& fonts, f32 width, std::string_view caster, u32 percent,
                                        const PanelColours& colours);
PromptAnswer render_party_invite_prompt(const UiFonts& fonts, std::string_view inviter, const PanelColours& colours);

// Hosts over the screen rectangle: the prompt while its slot is filled, and
// the answer carried out. `sound_allowed` lets a local resurrection play.
void draw_resurrection_prompt(ClientApp& app, ImVec2 screen_min, ImVec2 screen_max, bool sound_allowed);
void draw_party_invite_prompt(ClientApp& app, ImVec2 screen_min, ImVec2 screen_max);

// [SECTION] Class choice

// Where the modal's parts sit on the screen: the modal (screen minus 24, in
// 320..620 by 260..376, centred), the two cards and their buttons.
struct ClassModalRects {
  ViewportRect modal;
  std::array<ViewportRect, 2> cards;
  std::array<ViewportRect, 2> buttons;
};
ClassModalRects class_modal_rects(const ViewportRect& screen);
// The darkened screen, the modal and both cards with their base stats;
// `hovered` turns a button to the hover fill and the signal colour.
void paint_class_modal(Painter& painter, const ViewportRect& screen, const ClassModalRects& rects, u8 palette,
                       std::array<bool, 2> hovered);
// The modal over the screen rectangle; a pressed card's class is chosen
// (choose_class) and returned.
std::optional<ClassId> draw_class_choice_modal(ClientApp& app, ImVec2 screen_min, ImVec2 screen_max);

}  // namespace talvo
