// The editor's NORMAL and INSERT keys: motions, word motions, entering
// INSERT, opening, deleting, splitting and joining lines, single-character
// edits and undo. The buffer always holds exactly five lines; columns count
// characters, never bytes.
#include <algorithm>

#include "base/unicode.hpp"
#include "client/macros/vifs_editor.hpp"

namespace talvo {
namespace {

constexpr u8 kLastRow = MACRO_LINES - 1;

// The reference belongs to the row at the time of the call; after ed.row changes it still names
// the old line, so call again.
std::string& cur(VifsEditor& ed) { return ed.working.lines[ed.row]; }
std::size_t chars(const std::string& s) { return count_chars(s); }

// The character at index i; an invalid byte reads as U+FFFD.
char32_t char_at(const std::string& s, std::size_t i) {
  const std::optional<Utf8Char> c = decode_utf8_char(s, char_offset(s, i));
  return c ? c->code_point : U'\uFFFD';
}

// Letters and digits of any script count as word characters; the
// punctuation blocks and symbols do not.
bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  if (c == 0xFFFD || is_control_char(c)) return false;
  if (c >= 0xA0 && c <= 0xBF) return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA ||
                                     (c >= 0xBC && c <= 0xBE);
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  // Together with the range above, this leaves out U+FF10 to U+FF19, the fullwidth digits, which
  // stay word characters.
  if (c >= 0xFF1A && c <= 0xFF20) return false;
  return true;
}

enum class CharClass : u8 { Space, Word, Other };
// White space is tested first because U+3000 would otherwise come out as Other. Word motions stop
// where the class changes, so "foo-bar" is three words: foo, - and bar.
CharClass class_of(char32_t c) {
  if (is_unicode_white_space(c)) return CharClass::Space;
  return is_word_char(c) ? CharClass::Word : CharClass::Other;
}

void enter_insert(VifsEditor& ed) {
  ed.mode = VifsMode::Insert;
  ed.status = std::string(kVifsInsertStatus);
}

// Lines from..3 move down one place (the fifth is dropped); line `from` empties.
void shift_down_from(VifsEditor& ed, u8 from) {
  auto& l = ed.working.lines;
  for (u8 i = kLastRow; i > from; --i) l[i] = std::move(l[i - 1]);
  l[from].clear();
}
// Lines from+1..4 move up one place onto `from`; the fifth empties.
void shift_up_onto(VifsEditor& ed, u8 from) {
  auto& l = ed.working.lines;
  // Runs from the top for the same reason. With `from` on the last row the loop is skipped and
  // that line is just emptied.
  for (u8 i = from; i < kLastRow; ++i) l[i] = std::move(l[i + 1]);
  l[kLastRow].clear();
}

void delete_line(VifsEditor& ed) {
  vifs_push_undo(ed);
  shift_up_onto(ed, ed.row);
  vifs_clamp_column(ed);
  ed.status = std::string(kVifsLineDeleted);
}

// With text on the fifth line there is no room to shift, so the line below is emptied and reused;
// the snapshot taken first lets undo bring it back. On the last row the text stays and INSERT
// starts at its column 0.
void open_below(VifsEditor& ed) {
  vifs_push_undo(ed);
  if (ed.row < kLastRow) {
    if (ed.working.lines[kLastRow].empty()) shift_down_from(ed, ed.row + 1);
    else ed.working.lines[ed.row + 1].clear();
    ++ed.row;
  }
  ed.col = 0;
  enter_insert(ed);
}

void open_above(VifsEditor& ed) {
  vifs_push_undo(ed);
  if (ed.working.lines[kLastRow].empty()) shift_down_from(ed, ed.row);
  else ed.working.lines[ed.row].clear();
  ed.col = 0;
  enter_insert(ed);
}

// Restores the lines alone: the row stays and the column is clamped to the restored text. The
// replaced lines are not kept, so an undo cannot itself be undone.
void undo(VifsEditor& ed) {
  if (ed.undo.empty()) {
    ed.status = std::string(kVifsNoUndo);
    return;
  }
  ed.working.lines = std::move(ed.undo.back());
  ed.undo.pop_back();
  vifs_clamp_column(ed);
  ed.status = std::string(kVifsUndone);
}

std::size_t first_non_blank(const std::string& s) {
  const std::size_t n = chars(s);
  for (std::size_t i = 0; i < n; ++i)
    if (!is_unicode_white_space(char_at(s, i))) return i;
  return 0;
}

// Skips the rest of the run under the cursor, then white space: in "say hi" column 0 advances to
// 3, then 4. From 4 the line runs out, so the cursor goes to the next line's first non-blank, or
// on the last row to the last character.
void word_forward(VifsEditor& ed) {
  const std::string& s = cur(ed);
  const std::size_t n = chars(s);
  std::size_t i = ed.col;
  if (i < n) {
    const CharClass first = class_of(char_at(s, i));
    if (first != CharClass::Space)
      while (i < n && class_of(char_at(s, i)) == first) ++i;
    while (i < n && class_of(char_at(s, i)) == CharClass::Space) ++i;
    if (i < n) {
      ed.col = i;
      return;
    }
  }
  if (ed.row == kLastRow) {
    ed.col = n == 0 ? 0 : n - 1;
    return;
  }
  ++ed.row;
  ed.col = first_non_blank(cur(ed));
  vifs_clamp_column(ed);
}

// The start of the word at or before i (after skipping white space back).
std::optional<std::size_t> word_start_back(const std::string& s, std::size_t i) {
  while (i > 0 && class_of(char_at(s, i)) == CharClass::Space) --i;
  // `s` must not be empty and `i` must lie inside it. White space all the way back to the start
  // gives none, and word_back then tries the line above or settles for column 0.
  if (class_of(char_at(s, i)) == CharClass::Space) return std::nullopt;
  const CharClass c = class_of(char_at(s, i));
  while (i > 0 && class_of(char_at(s, i - 1)) == c) --i;
  return i;
}

void word_back(VifsEditor& ed) {
  const std::string& s = cur(ed);
  const std::size_t n = chars(s);
  if (ed.col > 0 && n > 0) {
    // Starting one column before the cursor lets a cursor at a word's start reach the previous
    // word: in "a  bc" column 3 searches from 2 and finds 0, while column 4 searches from 3 and
    // finds 3.
    if (const std::optional<std::size_t> at = word_start_back(s, std::min(ed.col, n) - 1)) {
      ed.col = *at;
      return;
    }
  }
  if (ed.row == 0) {
    ed.col = 0;
    return;
  }
  --ed.row;
  const std::string& prev = cur(ed);
  const std::size_t m = chars(prev);
  ed.col = m == 0 ? 0 : word_start_back(prev, m - 1).value_or(0);
}

void delete_char_normal(VifsEditor& ed) {
  if (cur(ed).empty()) return;
  vifs_push_undo(ed);
  remove_char_at(cur(ed), ed.col);
  vifs_clamp_column(ed);
}

void move_row(VifsEditor& ed, int delta) {
  // Widened to int so that row 0 minus 1 clamps to 0 instead of wrapping to 255. The column is
  // left for the caller to fit.
  ed.row = static_cast<u8>(std::clamp(static_cast<int>(ed.row) + delta, 0, static_cast<int>(kLastRow)));
}

// Needs a row above. `m`, the upper line's length before the append, is the seam where the cursor
// lands: "ab" and "cd" give "abcd" with column 2. A join past 64 characters, such as 40 + 30, is
// refused whole.
void join_previous(VifsEditor& ed) {
  auto& l = ed.working.lines;
  const std::size_t m = chars(l[ed.row - 1]);
  if (m + chars(l[ed.row]) > VIFS_LINE_MAX_CHARS) return;
  l[ed.row - 1] += l[ed.row];
  shift_up_onto(ed, ed.row);
  --ed.row;
  ed.col = m;
}

void join_next(VifsEditor& ed) {
  auto& l = ed.working.lines;
  const std::size_t m = chars(l[ed.row + 1]);
  // An empty next line is not pulled up, so the lines below it stay in place.
  if (m == 0 || chars(l[ed.row]) + m > VIFS_LINE_MAX_CHARS) return;
  l[ed.row] += l[ed.row + 1];
  shift_up_onto(ed, ed.row + 1);
}

// Needs a row below and an empty fifth line, which Enter checks. The tail goes in after the shift
// because the shift empties the row it belongs in. "abcd" at column 2 becomes "ab" and "cd".
void split_line(VifsEditor& ed) {
  std::string tail = split_line_at(cur(ed), ed.col);
  shift_down_from(ed, ed.row + 1);
  ed.working.lines[ed.row + 1] = std::move(tail);
  ++ed.row;
  ed.col = 0;
}

}  // namespace

void vifs_normal_char(VifsEditor& ed, char32_t c, std::string_view) {
  const std::optional<char> p = ed.pending;
  // Cleared before anything runs, so a first letter waits for just one more character. "dd"
  // deletes; in "dw" the d is dropped and w moves as usual.
  ed.pending.reset();
  if (p) {
    if (c == static_cast<char32_t>(*p)) {
      if (*p == 'd') {
        delete_line(ed);
      } else {
        ed.row = 0;
        ed.col = 0;
        ed.status = std::string(kVifsNormalStatus);
      }
      return;
    }
    ed.status = std::string(kVifsNormalStatus);
  }
  const std::size_t n = chars(cur(ed));
  switch (c) {
    case 'h': ed.col = ed.col > 0 ? ed.col - 1 : 0; break;
    case 'l': if (n > 0) ed.col = std::min(ed.col + 1, n - 1); break;
    case 'j': move_row(ed, 1); vifs_clamp_column(ed); break;
    case 'k': move_row(ed, -1); vifs_clamp_column(ed); break;
    case '0': ed.col = 0; break;
    case '$': ed.col = n == 0 ? 0 : n - 1; break;
    case 'w': word_forward(ed); break;
    case 'b': word_back(ed); break;
    case 'G': ed.row = kLastRow; vifs_clamp_column(ed); break;
    case 'g': ed.pending = 'g'; ed.status = "g..."; break;
    case 'd': ed.pending = 'd'; ed.status = "d..."; break;
    case 'x': delete_char_normal(ed); break;
    case 'u': undo(ed); break;
    // The snapshot taken on entering INSERT stands for the whole session: INSERT edits take none
    // of their own, so one u reverts them together.
    case 'i': vifs_push_undo(ed); ed.col = std::min(ed.col, n); enter_insert(ed); break;
    case 'I': vifs_push_undo(ed); ed.col = first_non_blank(cur(ed)); enter_insert(ed); break;
    case 'a': vifs_push_undo(ed); ed.col = n == 0 ? 0 : std::min(ed.col + 1, n); enter_insert(ed); break;
    case 'A': vifs_push_undo(ed); ed.col = n; enter_insert(ed); break;
    case 'o': open_below(ed); break;
    case 'O': open_above(ed); break;
    case ':': ed.mode = VifsMode::Command; ed.command_line.clear(); break;
    default: break;
  }
}

void vifs_normal_key(VifsEditor& ed, VifsKey key) {
  switch (key) {
    case VifsKey::ArrowDown: ed.pending.reset(); vifs_normal_char(ed, 'j', "j"); break;
    case VifsKey::ArrowUp: ed.pending.reset(); vifs_normal_char(ed, 'k', "k"); break;
    case VifsKey::ArrowLeft: ed.pending.reset(); vifs_normal_char(ed, 'h', "h"); break;
    case VifsKey::ArrowRight: ed.pending.reset(); vifs_normal_char(ed, 'l', "l"); break;
    case VifsKey::Home: ed.pending.reset(); ed.col = 0; break;
    case VifsKey::End: ed.pending.reset(); vifs_normal_char(ed, '$', "$"); break;
    case VifsKey::Delete: ed.pending.reset(); delete_char_normal(ed); break;
    case VifsKey::Escape: ed.pending.reset(); ed.status = std::string(kVifsNormalStatus); break;
    default: break;  // Tab, Backspace, Enter, Space, Insert: nothing, pending kept
  }
}

void vifs_insert_char(VifsEditor& ed, char32_t c, std::string_view bytes) {
  if (is_control_char(c)) return;
  std::string& line = cur(ed);
  if (chars(line) >= VIFS_LINE_MAX_CHARS) return;
  line.insert(char_offset(line, ed.col), bytes);
  ++ed.col;
}

void vifs_insert_key(VifsEditor& ed, VifsKey key) {
  // Belongs to the row at entry; Up and Down change the row and so count again.
  const std::size_t n = chars(cur(ed));
  switch (key) {
    case VifsKey::Escape:
      ed.mode = VifsMode::Normal;
      ed.pending.reset();
      // Steps from the gap back onto the character before it: after typing "abc", column 3 becomes
      // 2. The next line applies NORMAL's limit of n - 1.
      ed.col = ed.col > 0 ? ed.col - 1 : 0;
      ed.col = n == 0 ? 0 : std::min(ed.col, n - 1);
      ed.status = std::string(kVifsNormalStatus);
      break;
    case VifsKey::ArrowLeft: ed.col = ed.col > 0 ? ed.col - 1 : 0; break;
    case VifsKey::ArrowRight: ed.col = std::min(ed.col + 1, n); break;
    case VifsKey::ArrowDown: move_row(ed, 1); ed.col = std::min(ed.col, chars(cur(ed))); break;
    case VifsKey::ArrowUp: move_row(ed, -1); ed.col = std::min(ed.col, chars(cur(ed))); break;
    case VifsKey::Home: ed.col = 0; break;
    case VifsKey::End: ed.col = n; break;
    case VifsKey::Backspace:
      if (ed.col > 0) {
        --ed.col;
        remove_char_at(cur(ed), ed.col);
      } else if (ed.row > 0) {
        join_previous(ed);
      }
      break;
    case VifsKey::Delete:
      if (ed.col < n) remove_char_at(cur(ed), ed.col);
      else if (ed.row < kLastRow) join_next(ed);
      break;
    case VifsKey::Enter:
      if (ed.row == kLastRow) break;
      // Splits when text follows the cursor and the fifth line is free; otherwise Enter just moves
      // down a line, with the column fitted to it.
      if (ed.col < n && ed.working.lines[kLastRow].empty()) {
        split_line(ed);
      } else {
        move_row(ed, 1);
        vifs_clamp_column(ed);
      }
      break;
    default: break;
  }
}

}  // namespace talvo
