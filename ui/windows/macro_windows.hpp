#pragma once
// The Field Book window, the hotbutton bar and the VIFS macro editor window,
// with the in-world screen's host steps for them. The state and rules are
// the headless client's (client/macros, client/commands/macro_commands); the
// bodies here draw it and report clicks back as plain values.
//
// Per frame, in this order (run_macro_windows):
//  1 scribe request       2 macro tick         3 readiness facts
//  4 memorise step        5 class waveforms    6 Field Book host
//  7 hotbutton keys and bar                    8 VIFS editor host
//  9 the frame's macro actions
//
// [SECTION] Colours
// [SECTION] Window bodies
// [SECTION] Hosts
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "client/macros/field_book.hpp"
#include "client/macros/macro_grid.hpp"
#include "ui/input/gui_focus.hpp"
#include "ui/shell/colour.hpp"
#include "ui/shell/style.hpp"
#include "ui/windows/window_colours.hpp"

namespace talvo {

struct ClientApp;
struct VectorWorld;

// [SECTION] Colours

inline constexpr std::array<Rgba, kPaletteCount> kBookWarm = {{{240, 155, 0}, {255, 55, 55}, {255, 150, 52}, {232, 172, 54}}};
inline constexpr Rgba kStatBlue{78, 168, 255};
inline constexpr Rgba kStatRed{255, 55, 55};
inline constexpr Rgba kShortOfSrcBlue{56, 92, 148};
inline constexpr Rgba kSharedBar{180, 24, 42, 64};
inline constexpr Rgba kSharedShade{180, 24, 42, 72};
inline constexpr Rgba kCommandText{232, 184, 75};
inline Rgba to_rgba(Rgb c) { return {c.r, c.g, c.b, 255}; }

// The Field Book's card description, split once at the last blank among the
// first 37 characters when it is longer than 36.
std::pair<std::string, std::string> split_card_description(std::string_view text);
std::string_view waveform_description(u8 ability);
// Seconds of the full cooldown of an ability, for the cooldown shades.
f32 full_cooldown_secs(u8 ability);

// [SECTION] Window bodies

struct FieldBookView {
  const std::vector<u8>& cards;
  const std::vector<u8>& shown;
  std::size_t spread_count = 1;
  const VifsRig& rig;
  bool seated = false;
  const AbilityReadiness& readiness;
  const MacroSlots& slots;
  const VectorWorld& world;
  u8 palette = 0;
};
struct FieldBookResult {
  bool close = false;
  std::optional<std::size_t> memorize_slot;
};
// Draws one frame of the book into the current window at `origin`
// (488 by 374); may change spread and selected.
FieldBookResult field_book_window(const UiFonts& fonts, ImVec2 origin, FieldBookState& book, const FieldBookView& view);

// Draws the editor into the current window at `origin` (388 by 286),
// applies mouse edits at once and sets (never clears) written and close.
// The label field is the editor's focus id (kHotbarFocusId) in `focus`.
void render_vifs_editor_window(const UiFonts& fonts, ImVec2 origin, VifsEditor& ed, u8 palette, bool& written,
                               bool& close, ImGuiFocus& focus);

// [SECTION] Hosts

struct HotbuttonBarResult {
  std::optional<std::size_t> start_slot;
  std::optional<std::size_t> open_editor_slot;
  std::optional<std::size_t> drop_slot;
  bool released = false;
};
// The bar of slots 1..6 at the lower left of the area; `dragged` is the
// ability being dragged (255 none).
HotbuttonBarResult draw_hotbutton_bar(const UiFonts& fonts, ImVec2 area_min, ImVec2 area_max, const MacroGridState& grid,
                                      const AbilityReadiness& readiness, const VectorWorld& world, u8 palette);

// The in-world screen's macro steps over the area its windows use; `dt` is
// the frame's step. Returns whether a repaint is wanted soon (a memorise or
// a macro runs).
bool run_macro_windows(ClientApp& app, ImVec2 area_min, ImVec2 area_max, f32 dt);

// The same steps one at a time, as the in-world frame runs them with the
// pals drawer between the Field Book and the hotbutton bar: the scribe
// request (also while a modal blocks the world); the macro tick with the
// readiness facts, the memorise step and the class waveforms; the Field
// Book; the hotbutton keys and bar, the editor and the frame's macro
// actions (true: a repaint is wanted soon).
struct MacroFrame {
  std::vector<MacroAction> actions;
  AbilityReadiness readiness;
  bool seated = false;
};
void run_scribe_request(ClientApp& app);
MacroFrame run_macro_tick(ClientApp& app, f32 dt);
void run_field_book(ClientApp& app, ImVec2 area_min, ImVec2 area_max, const MacroFrame& frame);
bool run_hotbuttons(ClientApp& app, ImVec2 area_min, ImVec2 area_max, MacroFrame& frame);

}  // namespace talvo
