/*
 * Drives a book of ability cards and the timed writing of one card into a macro slot.
 * apply_field_book_keys moves the selection, keeps it in range through clamp_field_book and hands
 * a digit key to begin_vifs_memorize, which arms the rig. step_memorize_rig must then be called
 * repeatedly with the time passed until it reports a finished ability, which finish_memorize_into
 * writes into a button. The shared state is rig.ability: MACRO_NO_ABILITY means that nothing is
 * running.
 */
#include "client/macros/field_book.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/macros/macro_lines.hpp"

namespace talvo {

bool is_spell_waveform(u8 ability) {
  return std::find(FIELD_BOOK_ORDER.begin(), FIELD_BOOK_ORDER.end(), ability) != FIELD_BOOK_ORDER.end();
}

std::string waveform_cast_line(u8 ability) {
  return ability < WAVEFORMS.size() ? fmt::format("/cast {}", WAVEFORMS[ability].cast_word) : std::string();
}

// Cards follow FIELD_BOOK_ORDER, and a scribed ability outside it gets no card. The first entry
// stands in when nothing matches, so the list is never empty.
std::vector<u8> field_book_cards(const std::set<u8>& scribed) {
  std::vector<u8> cards;
  for (u8 a : FIELD_BOOK_ORDER)
    if (scribed.contains(a)) cards.push_back(a);
  if (cards.empty()) cards.push_back(FIELD_BOOK_ORDER[0]);
  return cards;
}

// Rounds up, so one card more than a full spread makes two spreads. No cards still count as one
// spread, which keeps spreads - 1 from wrapping below zero.
std::size_t spread_count(std::size_t cards) { return std::max<std::size_t>(1, (cards + CARDS_PER_SPREAD - 1) / CARDS_PER_SPREAD); }

std::vector<u8> clamp_field_book(FieldBookState& book, const std::vector<u8>& cards) {
  const std::size_t spreads = spread_count(cards.size());
  if (book.spread >= spreads) book.spread = spreads - 1;
  const std::size_t from = std::min(book.spread * CARDS_PER_SPREAD, cards.size());
  const std::size_t to = std::min(from + CARDS_PER_SPREAD, cards.size());
  std::vector<u8> shown(cards.begin() + static_cast<std::ptrdiff_t>(from), cards.begin() + static_cast<std::ptrdiff_t>(to));
  // selected counts within the visible spread, not the whole list, so a short last spread can pull
  // it back.
  if (book.selected >= shown.size()) book.selected = shown.empty() ? 0 : shown.size() - 1;
  return shown;
}

// Closing also drops a running memorization: the next step finds no ability and reports neither a
// finish nor an abort.
void close_field_book(FieldBookState& book) {
  book.open = false;
  book.rig.ability = MACRO_NO_ABILITY;
}

void toggle_field_book(FieldBookState& book) {
  if (book.open) close_field_book(book);
  else book.open = true;
}

// Returns text only when a memorization is refused; a successful start returns nothing and shows
// in rig.status.
std::optional<std::string> apply_field_book_keys(FieldBookState& book, const std::vector<u8>& cards,
                                                 const FieldBookKeys& keys, bool seated, i32 level) {
  if (!book.open) return std::nullopt;
  if (keys.escape) {
    close_field_book(book);
    return std::nullopt;
  }
  const std::vector<u8> shown = clamp_field_book(book, cards);
  const std::size_t spreads = spread_count(cards.size());
  // At most one move per call. A key that cannot act, such as prev on the first spread, lets the
  // later ones be tried.
  if (keys.prev && book.spread > 0) {
    --book.spread;
    book.selected = 0;
  } else if (keys.next && book.spread + 1 < spreads) {
    ++book.spread;
    book.selected = 0;
  } else if (keys.down && !shown.empty()) {
    book.selected = (book.selected + 1) % shown.size();
  } else if (keys.up && !shown.empty()) {
    book.selected = book.selected == 0 ? shown.size() - 1 : book.selected - 1;
  }
  if (!keys.digit_slot) return std::nullopt;
  // The page may have turned just above, so the cards are taken anew and the digit applies to the
  // card now selected.
  const std::vector<u8> now_shown = clamp_field_book(book, cards);
  if (book.selected >= now_shown.size()) return std::nullopt;
  return begin_vifs_memorize(book.rig, now_shown[book.selected], *keys.digit_slot, seated, level);
}

// A refusal changes at most the status, so a memorization already running goes on. A successful
// start replaces it and counts from zero.
std::optional<std::string> begin_vifs_memorize(VifsRig& rig, u8 ability, std::size_t slot, bool seated, i32 level) {
  if (slot >= MACRO_SLOTS || ability >= WAVEFORMS.size()) return std::nullopt;
  if (!seated) {
    rig.status = std::string(kMustSitLine);
    return rig.status;
  }
  const WaveformInfo& w = WAVEFORMS[ability];
  if (level < w.level_needed) {
    rig.status = fmt::format("[BOOK] // {} requires Operator Level {:02} to compile.", w.display_name, w.level_needed);
    return rig.status;
  }
  rig.slot = static_cast<u8>(slot);
  rig.elapsed = 0.0f;
  rig.duration = MEMORIZE_SECS;
  rig.ability = ability;
  rig.status = fmt::format("Compiling {} into VIFS Slot {}...", w.display_name, slot + 1);
  return std::nullopt;
}

MemorizeStep step_memorize_rig(VifsRig& rig, f32 dt, bool seated) {
  MemorizeStep out;
  const u8 ability = rig.ability;
  // Cleared first and put back only while time remains, so an abort or a finish leaves the rig
  // idle and is reported once.
  rig.ability = MACRO_NO_ABILITY;
  if (ability == MACRO_NO_ABILITY) return out;
  if (!seated) {
    rig.status = std::string(kCompileAbortedLine);
    out.aborted = true;
    return out;
  }
  // A step adds at most 0.25 s: after a stall of 2 s the rig gains 0.25, and a negative dt adds
  // nothing.
  rig.elapsed = std::min(rig.elapsed + std::clamp(dt, 0.0f, 0.25f), rig.duration);
  // The small margin absorbs float rounding, which could otherwise cost one more step at the end.
  if (rig.duration > rig.elapsed + 0.0001f) {
    rig.ability = ability;
    return out;
  }
  out.finished = ability;
  return out;
}

std::string finish_memorize_into(MacroSlots& slots, u8 ability, std::size_t slot) {
  const std::string_view name = ability < WAVEFORMS.size() ? WAVEFORMS[ability].display_name : std::string_view();
  std::string message = fmt::format("[BOOK] // Memorized [{}] into VIFS Rig Slot {}.", name, slot + 1);
  if (slot >= MACRO_SLOTS) return message;
  MacroButton& button = slots[slot];
  const std::string cast_line = waveform_cast_line(ability);
  const MacroButton preset = macro_preset_button(ability);

  std::size_t non_blank = 0;
  for (const std::string& l : button.lines)
    if (!trim_white_space(l).empty()) ++non_blank;
  const u8 current = macro_button_ability(button);
  // Only a button with nothing to lose is replaced whole. A comma in the first line, as in "/pause
  // 5, /cast X", marks a pause worth keeping.
  const bool simple = macro_button_is_empty(button) ||
                      (non_blank == 1 && button.lines[0].find(',') == std::string::npos && current != MACRO_NO_ABILITY);
  if (simple) {
    button = preset;
    return message;
  }
  // current was read from the lines before they change, so this is the label the old ability's
  // preset would have given.
  std::optional<std::string> old_label;
  if (current < MACRO_PRESETS.size()) old_label = normalize_macro_label(MACRO_PRESETS[current].label);
  bool rewritten = false;
  for (std::string& line : button.lines) {
    if (trim_white_space(line).empty()) continue;
    const MacroLine m = parse_macro_line(line);
    if (!m.command || !is_spell_waveform(macro_line_ability(*m.command))) continue;
    // Only the first line that casts a book ability is swapped, and its pause survives: "/pause 5,
    // /cast Old" becomes "/pause 5, /cast New".
    line = m.kind == MacroLineKind::Pause ? fmt::format("/pause {}, {}", m.tenths, cast_line) : cast_line;
    rewritten = true;
    break;
  }
  if (!rewritten) {
    // Nothing to swap: the cast takes the first blank line, and the first line is overwritten only
    // when the button is full.
    auto blank = std::find_if(button.lines.begin(), button.lines.end(),
                              [](const std::string& l) { return trim_white_space(l).empty(); });
    if (blank != button.lines.end()) *blank = cast_line;
    else button.lines[0] = cast_line;
  }
  // A label that is neither blank nor the old preset's is kept, together with its colour.
  if (trim_white_space(button.label).empty() || (old_label && button.label == *old_label)) {
    button.label = preset.label;
    button.color_idx = preset.color_idx;
  }
  return message;
}

}  // namespace talvo
