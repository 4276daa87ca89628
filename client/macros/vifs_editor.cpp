// The editor's state, opening, undo, the input entry point and COMMAND mode.
#include "client/macros/vifs_editor.hpp"

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/macros/macro_lines.hpp"

namespace talvo {
namespace {

VifsLines& lines(VifsEditor& ed) { return ed.working.lines; }

// Leaves COMMAND mode before looking at the text, so a refused or unknown command also lands in
// NORMAL with its message in the status. The result flags tell the caller what to do; the slot
// itself is not touched here.
VifsInputResult run_command(VifsEditor& ed) {
  const std::string command(trim_white_space(ed.command_line));
  ed.command_line.clear();
  ed.mode = VifsMode::Normal;
  if (command == "w" || command == "write") {
    vifs_mark_saved(ed);
    ed.status = vifs_written_status(ed.slot);
    return {.written = true};
  }
  if (command == "wq" || command == "x" || command == "wq!" || command == "xit") {
    vifs_mark_saved(ed);
    ed.status = vifs_written_status(ed.slot);
    return {.written = true, .close = true};
  }
  if (command == "q" || command == "quit") {
    // A refusal sets neither flag, so the edits stay open; q! goes past this test.
    if (vifs_is_modified(ed)) {
      ed.status = std::string(kVifsQuitRefused);
      return {};
    }
    return {.close = true};
  }
  if (command == "q!" || command == "quit!") return {.close = true};
  ed.status = fmt::format("{}{}", kVifsUnknownCommand, command);
  return {};
}

VifsInputResult command_key(VifsEditor& ed, VifsKey key) {
  switch (key) {
    case VifsKey::Escape:
      ed.mode = VifsMode::Normal;
      ed.command_line.clear();
      ed.status = std::string(kVifsNormalStatus);
      return {};
    case VifsKey::Backspace:
      if (ed.command_line.empty()) {
        ed.mode = VifsMode::Normal;
        ed.status = std::string(kVifsNormalStatus);
      } else {
        // Drop the last whole character.
        std::size_t at = ed.command_line.size() - 1;
        while (at > 0 && (static_cast<unsigned char>(ed.command_line[at]) & 0xC0) == 0x80) --at;
        // Continuation bytes have the form 10xxxxxx, so the loop stops on the character's lead
        // byte: "wé" is 77 C3 A9, `at` goes from 2 to 1 and "w" remains.
        ed.command_line.resize(at);
      }
      return {};
    case VifsKey::Enter: return run_command(ed);
    default: return {};
  }
}

void command_char(VifsEditor& ed, char32_t c, std::string_view bytes) {
  if (is_control_char(c)) return;
  // The length is tested before the append, so a four-byte character arriving at 23 bytes still
  // goes in whole and makes 27.
  if (ed.command_line.size() < VIFS_COMMAND_MAX_BYTES) ed.command_line.append(bytes);
}

}  // namespace

std::string vifs_written_status(u8 slot) { return fmt::format("\"macro_slot_{}\" written", slot + 1); }

VifsEditor open_vifs_editor(u8 slot, const MacroButton& button) {
  VifsEditor ed;
  ed.slot = slot;
  ed.working = button;
  // Normalised before `saved` is copied, so a label that normalising alters does not count as an
  // edit on opening.
  ed.working.label = normalize_macro_label(button.label);
  ed.saved = ed.working;
  ed.status = std::string(kVifsOpenStatus);
  const std::size_t n = count_chars(ed.working.lines[0]);
  ed.col = n == 0 ? 0 : n - 1;
  return ed;
}

void vifs_mark_saved(VifsEditor& ed) { ed.saved = ed.working; }

// Compares contents, not history: once undo has brought the saved text back, :q closes without
// complaint.
bool vifs_is_modified(const VifsEditor& ed) {
  return ed.working.color_idx != ed.saved.color_idx || ed.working.label != ed.saved.label ||
         ed.working.lines != ed.saved.lines;
}

// Call before changing the lines. A snapshot equal to the newest is skipped, so "i", Escape, "x"
// stores one state and a single undo reverts the "x". With 32 held, the oldest makes room. Cursor,
// label and colour are not kept.
void vifs_push_undo(VifsEditor& ed) {
  if (!ed.undo.empty() && ed.undo.back() == lines(ed)) return;
  if (ed.undo.size() >= VIFS_UNDO_MAX) ed.undo.erase(ed.undo.begin());
  ed.undo.push_back(lines(ed));
}

// INSERT may stand after the last character, the other modes at most on it: with five characters
// the limit is 5 or 4.
void vifs_clamp_column(VifsEditor& ed) {
  const std::size_t n = count_chars(lines(ed)[ed.row]);
  if (ed.mode == VifsMode::Insert) ed.col = std::min(ed.col, n);
  else ed.col = n == 0 ? 0 : std::min(ed.col, n - 1);
}

VifsInputResult vifs_editor_input(VifsEditor& ed, std::optional<VifsKey> key, std::optional<std::string_view> text) {
  VifsInputResult result;
  if (text) {
    std::size_t pos = 0;
    while (pos < text->size()) {
      const std::optional<Utf8Char> c = decode_utf8_char(*text, pos);
      const std::size_t len = c ? c->length : 1;
      // A byte that is no character cannot be typed into a line.
      if (c) {
        const std::string_view bytes = text->substr(pos, len);
        // The mode is read again for each character: in ":wq" the colon switches to COMMAND and
        // "wq" lands in the command line.
        switch (ed.mode) {
          case VifsMode::Normal: vifs_normal_char(ed, c->code_point, bytes); break;
          case VifsMode::Insert: vifs_insert_char(ed, c->code_point, bytes); break;
          case VifsMode::Command: command_char(ed, c->code_point, bytes); break;
        }
      }
      pos += len;
    }
  }
  if (key) {
    switch (ed.mode) {
      case VifsMode::Normal: vifs_normal_key(ed, *key); break;
      case VifsMode::Insert: vifs_insert_key(ed, *key); break;
      case VifsMode::Command: result |= command_key(ed, *key); break;
    }
  }
  return result;
}

MacroButton vifs_written_button(const VifsEditor& ed) {
  MacroButton b;
  b.label = normalize_macro_label(ed.working.label);
  if (b.label.empty()) {
    const u8 a = macro_lines_ability(ed.working.lines);
    // An index outside the preset table leaves the label empty.
    if (a < MACRO_PRESETS.size()) b.label = normalize_macro_label(MACRO_PRESETS[a].label);
  }
  b.lines = ed.working.lines;
  b.color_idx = ed.working.color_idx;
  return b;
}

}  // namespace talvo
