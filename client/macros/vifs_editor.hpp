#pragma once
// The VIFS macro editor: a small modal text editor over one macro button's
// five command lines (NORMAL, INSERT and COMMAND modes, vi-like keys). It
// edits a copy; only a write copies it back into the slot. All of it is
// headless: the window feeds it typed text and named keys, one input event
// at a time, and shows what it holds.
//
//   VifsEditor ed = open_vifs_editor(2, grid.slots[2]);
//   VifsInputResult r = vifs_editor_input(ed, std::nullopt, "ihi");  // INSERT, "hi"
//   r = vifs_editor_input(ed, VifsKey::Escape, std::nullopt);
//
// [SECTION] State
// [SECTION] Operations
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "client/macros/macro_button.hpp"

namespace talvo {

// [SECTION] State

enum class VifsMode : u8 { Normal = 0, Insert = 1, Command = 2 };

enum class VifsKey : u8 {
  ArrowDown = 0, ArrowLeft = 1, ArrowRight = 2, ArrowUp = 3, Escape = 4, Tab = 5, Backspace = 6,
  Enter = 7, Space = 8, Insert = 9, Delete = 10, Home = 11, End = 12,
};

inline constexpr std::size_t VIFS_UNDO_MAX = 32;
inline constexpr std::size_t VIFS_LINE_MAX_CHARS = 64;
inline constexpr std::size_t VIFS_COMMAND_MAX_BYTES = 24;  // appended while at most 23 bytes

inline constexpr std::string_view kVifsOpenStatus = "NORMAL // i/a/o insert \u00b7 h/j/k/l move \u00b7 dd/u \u00b7 :w :q :wq";
inline constexpr std::string_view kVifsNormalStatus = "NORMAL";
inline constexpr std::string_view kVifsInsertStatus = "-- INSERT --";
inline constexpr std::string_view kVifsQuitRefused = "E37: No write since last change (add ! to override)";
inline constexpr std::string_view kVifsUnknownCommand = "E492: Not an editor command: ";
inline constexpr std::string_view kVifsLineDeleted = "1 line deleted";
inline constexpr std::string_view kVifsUndone = "1 change; restored";
inline constexpr std::string_view kVifsNoUndo = "Already at oldest change";

using VifsLines = std::array<std::string, MACRO_LINES>;

struct VifsEditor {
  u8 slot = 0;
  MacroButton working;
  MacroButton saved;
  std::vector<VifsLines> undo;  // oldest first
  std::string command_line;
  std::string status;
  u8 row = 0;
  std::size_t col = 0;  // characters, not bytes
  std::optional<char> pending;  // 'd' or 'g'
  bool label_focused = false;   // set by the window's host each frame
  VifsMode mode = VifsMode::Normal;
};

struct VifsInputResult {
  bool written = false;
  bool close = false;
  VifsInputResult& operator|=(const VifsInputResult& o) {
    written = written || o.written;
    close = close || o.close;
    return *this;
  }
};

// [SECTION] Operations

VifsEditor open_vifs_editor(u8 slot, const MacroButton& button);

// Typed text first, character by character in the mode that holds at each
// one, then the key. Only COMMAND mode yields a result.
VifsInputResult vifs_editor_input(VifsEditor& ed, std::optional<VifsKey> key, std::optional<std::string_view> text);

void vifs_mark_saved(VifsEditor& ed);
bool vifs_is_modified(const VifsEditor& ed);
void vifs_push_undo(VifsEditor& ed);
void vifs_clamp_column(VifsEditor& ed);

// The status text of a write: "macro_slot_3" written.
std::string vifs_written_status(u8 slot);

// The NORMAL and INSERT handlers (one character, one key).
void vifs_normal_char(VifsEditor& ed, char32_t c, std::string_view bytes);
void vifs_normal_key(VifsEditor& ed, VifsKey key);
void vifs_insert_char(VifsEditor& ed, char32_t c, std::string_view bytes);
void vifs_insert_key(VifsEditor& ed, VifsKey key);

// The button a write stores: the label normalised, or when that is empty
// the preset label of the first ability the lines invoke.
MacroButton vifs_written_button(const VifsEditor& ed);

}  // namespace talvo
