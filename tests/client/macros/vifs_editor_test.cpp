// The VIFS editor driven by keystroke scripts: typed characters are text
// events, <Name> is a named key. Each case starts from an opened editor.
#include <gtest/gtest.h>

#include <span>

#include "client/macros/vifs_editor.hpp"

namespace talvo {
namespace {

using Lines = std::array<std::string, MACRO_LINES>;

// Exact, case-sensitive lookup of the name between < and > in a key script. An unknown name gives
// nullopt, which play() turns into a test failure, so a misspelt key does not pass unnoticed.
std::optional<VifsKey> key_named(std::string_view name) {
  struct Named {
    std::string_view name;
    VifsKey key;
  };
  static constexpr Named kKeys[] = {
      {"Down", VifsKey::ArrowDown}, {"Left", VifsKey::ArrowLeft}, {"Right", VifsKey::ArrowRight},
      {"Up", VifsKey::ArrowUp},     {"Esc", VifsKey::Escape},     {"Tab", VifsKey::Tab},
      {"BS", VifsKey::Backspace},   {"Enter", VifsKey::Enter},    {"Space", VifsKey::Space},
      {"Ins", VifsKey::Insert},     {"Del", VifsKey::Delete},     {"Home", VifsKey::Home},
      {"End", VifsKey::End}};
  for (const Named& n : kKeys)
    if (n.name == name) return n.key;
  return std::nullopt;
}

// Feeds the script one event at a time and ORs the results.
VifsInputResult play(VifsEditor& ed, std::string_view script) {
  // Flags add up over the whole script: ":w<Enter>:q<Enter>" ends with both written and close set,
  // though two different events set them.
  VifsInputResult all;
  std::size_t i = 0;
  while (i < script.size()) {
    // A '<' always starts a named key, so a script cannot type that character as text, and every
    // '<' needs its closing '>'.
    if (script[i] == '<') {
      const std::size_t end = script.find('>', i);
      // For "<BS>" at i = 0, end is 3 and the name is the two characters from index 1.
      const std::optional<VifsKey> key = key_named(script.substr(i + 1, end - i - 1));
      EXPECT_TRUE(key.has_value()) << script.substr(i);
      all |= vifs_editor_input(ed, key, std::nullopt);
      i = end + 1;
      continue;
    }
    // The first byte of a UTF-8 character tells its length, so the whole character goes in as one
    // text event: \xe6 gives 3 bytes, \xc3 gives 2, and ASCII and control characters stay at 1.
    // The tests run from the highest bound down because a byte of 0xF0 or more would also pass the
    // lower ones.
    std::size_t len = 1;
    const unsigned char c = static_cast<unsigned char>(script[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    all |= vifs_editor_input(ed, std::nullopt, script.substr(i, len));
    i += len;
  }
  return all;
}

// With all five lines filled there is no free line to shift into, which is what the o, O and Enter
// cases on this text depend on. Each of the first two lines has 8 characters, so their last column
// is 7.
const Lines kFive = {"/say one", "/say two", "/say three", "/say four", "/say five"};
// Four free lines below one of 10 characters: NORMAL mode stops at column 9, while INSERT mode can
// stand at 10, after the last character.
const Lines kOne = {"/cast mend", "", "", "", ""};

VifsEditor opened(const Lines& lines) {
  MacroButton b;
  b.lines = lines;
  return open_vifs_editor(0, b);
}

// One script and the state it must leave. Rows and columns count from zero, and columns count
// characters, not bytes: after inserting a three-byte character and an x the column is 2. A status
// of {} is nullopt and goes unchecked, which differs from expecting an empty status.
struct KeyCase {
  std::string_view name;
  Lines start;
  std::string_view script;
  Lines lines;
  u8 row;
  std::size_t col;
  VifsMode mode;
  std::optional<std::string_view> status;  // checked when given
};

// Each case gets a fresh editor, so no undo history or pending key leaks into the next. The result
// of play() is dropped here; written and close are checked only by the command-line table.
void run_cases(std::span<const KeyCase> cases) {
  for (const KeyCase& c : cases) {
    VifsEditor ed = opened(c.start);
    play(ed, c.script);
    EXPECT_EQ(ed.working.lines, c.lines) << c.name;
    EXPECT_EQ(ed.row, c.row) << c.name;
    EXPECT_EQ(ed.col, c.col) << c.name;
    EXPECT_EQ(ed.mode, c.mode) << c.name;
    if (c.status) {
      EXPECT_EQ(ed.status, *c.status) << c.name;
    }
  }
}

// "/cast mend" has 10 characters, so the cursor opens at column 9, and an empty first line opens
// at 0. Opening also tidies the label, " kick" becoming "KICK", and that tidying must not count as
// a change, or a button nobody edited would refuse :q.
TEST(VifsEditorOpen, CursorOnLastCharacterOfLineOne) {
  VifsEditor ed = opened(kOne);
  EXPECT_EQ(ed.col, 9u);
  EXPECT_EQ(ed.status, kVifsOpenStatus);
  EXPECT_EQ(kVifsOpenStatus.size(), 59u);
  EXPECT_EQ(opened(Lines{}).col, 0u);
  MacroButton b;
  b.label = " kick";
  const VifsEditor labelled = open_vifs_editor(3, b);
  EXPECT_EQ(labelled.working.label, "KICK");
  EXPECT_FALSE(vifs_is_modified(labelled));
}

TEST(VifsEditorKeys, NormalMotions) {
  // A slash is a word of its own: from column 0 of "/cast mend", w stops at 1 and then at 6.
  // Digits are no counts, so 3j moves one line. A pending d or g is dropped by another key, which
  // then acts by itself: dw only moves and gx only deletes a character. Tab is the exception, as
  // d<Tab>d still deletes the line.
  const KeyCase cases[] = {
      {"h to start", kOne, "hhhhhhhhhhhh", kOne, 0, 0, VifsMode::Normal, {}},
      {"l stops at last", kOne, "0llllllllllll", kOne, 0, 9, VifsMode::Normal, {}},
      {"j onto empty line", kOne, "j", kOne, 1, 0, VifsMode::Normal, {}},
      {"k at top", kOne, "kk", kOne, 0, 9, VifsMode::Normal, {}},
      {"G to fifth", kOne, "G", kOne, 4, 0, VifsMode::Normal, {}},
      {"gg back", kFive, "Glgg", kFive, 0, 0, VifsMode::Normal, "NORMAL"},
      {"$ and 0", kFive, "j0$", kFive, 1, 7, VifsMode::Normal, {}},
      {"digits do nothing", kFive, "0l123456789", kFive, 0, 1, VifsMode::Normal, {}},
      {"3j moves one", kFive, "3j", kFive, 1, 7, VifsMode::Normal, {}},
      {"w over slash and word", kOne, "0w", kOne, 0, 1, VifsMode::Normal, {}},
      {"w twice", kOne, "0ww", kOne, 0, 6, VifsMode::Normal, {}},
      {"b back to word", kOne, "0wwb", kOne, 0, 1, VifsMode::Normal, {}},
      {"w at end of line 2 goes to line 3", {"a", "/say x", "  /sit", "", ""}, "j$w", {"a", "/say x", "  /sit", "", ""}, 2, 2, VifsMode::Normal, {}},
      {"w on last word of line 5", {"", "", "", "", "/say last"}, "G0www", {"", "", "", "", "/say last"}, 4, 8, VifsMode::Normal, {}},
      {"b at col 0 of line 3", kFive, "jj0b", kFive, 1, 5, VifsMode::Normal, {}},
      {"b at col 0 of line 1", kFive, "0b", kFive, 0, 0, VifsMode::Normal, {}},
      {"arrows as hjkl", kFive, "<Down><Right><Left><Left><Up>", kFive, 0, 5, VifsMode::Normal, {}},
      {"Home and End", kFive, "<Home><End>", kFive, 0, 7, VifsMode::Normal, {}},
      {"pending d abandoned by w", kOne, "0dw", kOne, 0, 1, VifsMode::Normal, "NORMAL"},
      {"gx deletes a char", kOne, "0gx", {"cast mend", "", "", "", ""}, 0, 0, VifsMode::Normal, {}},
      {"Esc sets NORMAL", kOne, "<Esc>", kOne, 0, 9, VifsMode::Normal, "NORMAL"},
      {"Tab keeps pending", kFive, "d<Tab>d", {"/say two", "/say three", "/say four", "/say five", ""}, 0, 7, VifsMode::Normal, "1 line deleted"},
      {"arrow drops pending", kFive, "d<Down>d", kFive, 1, 7, VifsMode::Normal, "d..."},
      {"multi-byte columns", {"\xc3\xa9\xc3\xa9\xc3\xa9", "", "", "", ""}, "0lx", {"\xc3\xa9\xc3\xa9", "", "", "", ""}, 0, 1, VifsMode::Normal, {}},
  };
  run_cases(cases);
}

TEST(VifsEditorKeys, LineEditsAndUndo) {
  // There are always five lines: deleting the third moves the later ones up and leaves an empty
  // line at the end.
  const Lines after_dd = {"/say one", "/say two", "/say four", "/say five", ""};
  const KeyCase cases[] = {
      {"dd on line 3", kFive, "jjdd", after_dd, 2, 7, VifsMode::Normal, "1 line deleted"},
      {"dd then u", kFive, "jjddu", kFive, 2, 7, VifsMode::Normal, "1 change; restored"},
      {"u at once", kFive, "u", kFive, 0, 7, VifsMode::Normal, "Already at oldest change"},
      {"dd on line 5 empties it", kFive, "Gdd", {"/say one", "/say two", "/say three", "/say four", ""}, 4, 0, VifsMode::Normal, {}},
      {"x then u", kOne, "xu", kOne, 0, 8, VifsMode::Normal, {}},
      {"Del in normal", kOne, "0<Del>", {"cast mend", "", "", "", ""}, 0, 0, VifsMode::Normal, {}},
      {"x on empty line", Lines{}, "xu", Lines{}, 0, 0, VifsMode::Normal, "Already at oldest change"},
      {"insert hello then undo", kOne, "0ihello<Esc>u", kOne, 0, 4, VifsMode::Normal, "1 change; restored"},
      {"o with lines free", kOne, "ohi<Esc>", {"/cast mend", "hi", "", "", ""}, 1, 1, VifsMode::Normal, "NORMAL"},
      {"o with all filled empties next", kFive, "jo", {"/say one", "/say two", "", "/say four", "/say five"}, 2, 0, VifsMode::Insert, "-- INSERT --"},
      {"o all filled then undo", kFive, "jo<Esc>u", kFive, 2, 0, VifsMode::Normal, {}},
      {"o on line 5", kFive, "Go", kFive, 4, 0, VifsMode::Insert, "-- INSERT --"},
      {"O on filled line 5", kFive, "GO", {"/say one", "/say two", "/say three", "/say four", ""}, 4, 0, VifsMode::Insert, {}},
      {"O shifts down", kOne, "O", {"", "/cast mend", "", "", ""}, 0, 0, VifsMode::Insert, {}},
      {"I skips blanks", {"  /sit", "", "", "", ""}, "I", {"  /sit", "", "", "", ""}, 0, 2, VifsMode::Insert, {}},
      {"I on blanks", {"   ", "", "", "", ""}, "I", {"   ", "", "", "", ""}, 0, 0, VifsMode::Insert, {}},
      {"a after cursor", kOne, "0a!", {"/!cast mend", "", "", "", ""}, 0, 2, VifsMode::Insert, {}},
      {"A at end", kOne, "A!", {"/cast mend!", "", "", "", ""}, 0, 11, VifsMode::Insert, {}},
      {"a on empty line", Lines{}, "ax", {"x", "", "", "", ""}, 0, 1, VifsMode::Insert, {}},
  };
  run_cases(cases);
  // "dd" as one text event deletes as two events do.
  VifsEditor ed = opened(kFive);
  // Puts the cursor on the third line, the one missing from after_dd.
  play(ed, "jj");
  // Called directly because play() would split the text into two events.
  vifs_editor_input(ed, std::nullopt, "dd");
  EXPECT_EQ(ed.working.lines, after_dd);
}

TEST(VifsEditorKeys, InsertMode) {
  // These lengths sit around the limit of 64 letters a line: 63 takes one more and 64 takes none.
  // Joining 40 and 24 just fits, while 40 and 30 would make 70, so that Backspace must change
  // nothing.
  const std::string l63(63, 'a');
  const std::string l64(64, 'a');
  const std::string l40(40, 'b');
  const std::string l30(30, 'c');
  const std::string l24(24, 'c');
  const KeyCase cases[] = {
      {"Esc at col 0 stays 0", kOne, "0i<Esc>", kOne, 0, 0, VifsMode::Normal, "NORMAL"},
      {"Esc at end of 3 letters", {"abc", "", "", "", ""}, "A<Esc>", {"abc", "", "", "", ""}, 0, 2, VifsMode::Normal, {}},
      {"line of 64 takes nothing", {l64, "", "", "", ""}, "Ax", {l64, "", "", "", ""}, 0, 64, VifsMode::Insert, {}},
      {"line of 63 takes one", {l63, "", "", "", ""}, "Axy", {l63 + "x", "", "", "", ""}, 0, 64, VifsMode::Insert, {}},
      {"control characters ignored", kOne, "A\x01\x7f", kOne, 0, 10, VifsMode::Insert, {}},
      {"Enter at end of line 2 moves", {"a", "bc", "d", "", ""}, "jA<Enter>", {"a", "bc", "d", "", ""}, 2, 1, VifsMode::Insert, {}},
      {"Enter in middle splits", {"a", "bc", "d", "", ""}, "j0a<Enter>", {"a", "b", "c", "d", ""}, 2, 0, VifsMode::Insert, {}},
      {"Enter in middle, line 5 full", kFive, "j0a<Enter>", kFive, 2, 1, VifsMode::Insert, {}},
      {"Enter on line 5", kFive, "GA<Enter>", kFive, 4, 9, VifsMode::Insert, {}},
      {"BS joins too long", {l40, l30, "", "", ""}, "j0i<BS>", {l40, l30, "", "", ""}, 1, 0, VifsMode::Insert, {}},
      {"BS joins", {l40, l24, "x", "", ""}, "j0i<BS>", {l40 + l24, "x", "", "", ""}, 0, 40, VifsMode::Insert, {}},
      {"BS at very start", kOne, "0i<BS>", kOne, 0, 0, VifsMode::Insert, {}},
      {"BS removes empty line", {"a", "", "b", "", ""}, "ji<BS>", {"a", "b", "", "", ""}, 0, 1, VifsMode::Insert, {}},
      {"BS deletes before cursor", kOne, "A<BS><BS>", {"/cast me", "", "", "", ""}, 0, 8, VifsMode::Insert, {}},
      {"Del at end before empty line", {"ab", "", "c", "", ""}, "A<Del>", {"ab", "", "c", "", ""}, 0, 2, VifsMode::Insert, {}},
      {"Del at end joins", {"ab", "cd", "e", "", ""}, "A<Del>", {"abcd", "e", "", "", ""}, 0, 2, VifsMode::Insert, {}},
      {"Del inside", kOne, "0i<Del>", {"cast mend", "", "", "", ""}, 0, 0, VifsMode::Insert, {}},
      {"arrows keep insert column", {"abcdef", "ab", "", "", ""}, "A<Down><Up><Left><Right><Right><Home><End>", {"abcdef", "ab", "", "", ""}, 0, 6, VifsMode::Insert, {}},
      {"Tab Space Ins do nothing", kOne, "A<Tab><Space><Ins>", kOne, 0, 10, VifsMode::Insert, {}},
      {"typed blank arrives as text", Lines{}, "ia b", {"a b", "", "", "", ""}, 0, 3, VifsMode::Insert, {}},
      {"multi-byte insert", Lines{}, "i\xe6\x97\xa5x", {"\xe6\x97\xa5x", "", "", "", ""}, 0, 2, VifsMode::Insert, {}},
  };
  run_cases(cases);
  VifsEditor ed = opened(kOne);
  vifs_editor_input(ed, std::nullopt, "0ihi");  // one text: NORMAL 0, i, then INSERT h i
  EXPECT_EQ(ed.working.lines[0], "hi/cast mend");
}

TEST(VifsEditorCommand, CommandLineTable) {
  struct Case {
    std::string_view name;
    std::string_view script;  // after one change ("x") when `modify` is set
    bool modify;
    bool written;
    bool close;
    // Empty means the script must leave the status as it was, not that the status is empty.
    std::string_view status;
    VifsMode mode;
  };
  // The x and xit commands write even when nothing changed. Plain q closes only an unmodified
  // editor, so it works after :w, which makes the written text the new point of comparison. Blanks
  // around a command are dropped, but case counts, and an empty command is an error too.
  const Case cases[] = {
      {"w", ":w<Enter>", false, true, false, "\"macro_slot_3\" written", VifsMode::Normal},
      {"write", ":write<Enter>", true, true, false, "\"macro_slot_3\" written", VifsMode::Normal},
      {"wq", ":wq<Enter>", true, true, true, "\"macro_slot_3\" written", VifsMode::Normal},
      {"x", ":x<Enter>", false, true, true, "\"macro_slot_3\" written", VifsMode::Normal},
      {"xit", ":xit<Enter>", false, true, true, "\"macro_slot_3\" written", VifsMode::Normal},
      {"wq!", ":wq!<Enter>", false, true, true, "\"macro_slot_3\" written", VifsMode::Normal},
      {"q unmodified", ":q<Enter>", false, false, true, kVifsOpenStatus, VifsMode::Normal},
      {"q modified", ":q<Enter>", true, false, false, kVifsQuitRefused, VifsMode::Normal},
      {"quit modified", ":quit<Enter>", true, false, false, kVifsQuitRefused, VifsMode::Normal},
      {"q! modified", ":q!<Enter>", true, false, true, "", VifsMode::Normal},
      {"q after w", ":w<Enter>:q<Enter>", true, true, true, "\"macro_slot_3\" written", VifsMode::Normal},
      {"empty", ":<Enter>", false, false, false, "E492: Not an editor command: ", VifsMode::Normal},
      {"trimmed", ": w <Enter>", false, true, false, "\"macro_slot_3\" written", VifsMode::Normal},
      {"case matters", ":W<Enter>", false, false, false, "E492: Not an editor command: W", VifsMode::Normal},
      {"Esc forgets", ":wq<Esc>", false, false, false, "NORMAL", VifsMode::Normal},
      {"BS on empty leaves", ":<BS>", false, false, false, "NORMAL", VifsMode::Normal},
      {"BS edits", ":wx<BS><Enter>", false, true, false, "\"macro_slot_3\" written", VifsMode::Normal},
      {"still typing", ":wq", false, false, false, kVifsOpenStatus, VifsMode::Command},
      {"control chars ignored", ":w\x01<Enter>", false, true, false, "\"macro_slot_3\" written", VifsMode::Normal},
  };
  for (const Case& c : cases) {
    MacroButton b;
    b.lines = kOne;
    // Slots count from zero here and from one in the status, so slot 2 is written as
    // "macro_slot_3".
    VifsEditor ed = open_vifs_editor(2, b);
    if (c.modify) play(ed, "x");
    // Taken after the optional x, so only what the command itself does to the status is compared.
    const std::string before = ed.status;
    const VifsInputResult r = play(ed, c.script);
    EXPECT_EQ(r.written, c.written) << c.name;
    EXPECT_EQ(r.close, c.close) << c.name;
    if (c.status.empty()) {
      EXPECT_EQ(ed.status, before) << c.name;
    } else {
      EXPECT_EQ(ed.status, c.status) << c.name;
    }
    EXPECT_EQ(ed.mode, c.mode) << c.name;
    if (c.written) {
      EXPECT_FALSE(vifs_is_modified(ed)) << c.name;
    }
  }
}

TEST(VifsEditorCommand, CommandLineLimit) {
  VifsEditor ed = opened(kOne);
  // Characters past the 24th are dropped and the ones before them stay.
  play(ed, ":" + std::string(30, 'a'));
  EXPECT_EQ(ed.command_line, std::string(24, 'a'));
  VifsEditor wide = opened(kOne);
  // The first three-byte character is taken whole, though it brings the line from 23 to 26 bytes;
  // the second is refused. A character is never cut in the middle to fit.
  play(wide, ":" + std::string(23, 'a') + "\xe6\x97\xa5\xe6\x97\xa5");
  EXPECT_EQ(wide.command_line.size(), 26u);  // one three-byte character past 23 bytes
}

TEST(VifsEditorState, ModifiedAndUndoHistory) {
  VifsEditor ed = opened(kOne);
  // Colour and label are set directly, without any key, to show that the modified state comes from
  // comparing the working button with the opened one. Putting the old value back therefore makes
  // it unmodified again.
  ed.working.color_idx = 3;
  EXPECT_TRUE(vifs_is_modified(ed));
  ed.working.color_idx = 0;
  ed.working.label = "X";
  EXPECT_TRUE(vifs_is_modified(ed));
  ed.working.label.clear();
  EXPECT_FALSE(vifs_is_modified(ed));

  for (int i = 0; i < 33; ++i) {
    // Every snapshot must differ from the one before, since a push equal to the newest is not
    // added.
    ed.working.lines[1] = std::to_string(i);
    vifs_push_undo(ed);
  }
  ASSERT_EQ(ed.undo.size(), VIFS_UNDO_MAX);
  // The 33 pushes held "0" to "32"; "1" at the front shows that the oldest was dropped to make
  // room.
  EXPECT_EQ(ed.undo.front()[1], "1");
  vifs_push_undo(ed);  // equal to the newest: not added
  EXPECT_EQ(ed.undo.size(), VIFS_UNDO_MAX);
  EXPECT_EQ(ed.undo.back()[1], "32");
}

TEST(VifsEditorWrite, EmptyLabelTakesTheFirstAbilitysPreset) {
  struct Case {
    std::string_view label;
    Lines lines;
    std::string_view stored;
  };
  // The preset comes from the first ability found in line order, even behind a comma after another
  // command, as with "/doability fish". It fills only an empty or blank label: "[kick!]" keeps its
  // own text despite "/cast mend", losing the brackets and turning to capitals. With no ability
  // the label stays empty.
  const Case cases[] = {
      {"", {"/say x", "/cast mend", "", "", ""}, "MEND"},
      {"", {"/say x", "", "", "", ""}, ""},
      {"[kick!]", {"/cast mend", "", "", "", ""}, "KICK!"},
      {"  ", {"/pause 3, /doability fish", "", "", "", ""}, "FISH"},
  };
  for (const Case& c : cases) {
    VifsEditor ed = opened(c.lines);
    // Set after opening, so the tidying done by open_vifs_editor() has not touched it and
    // vifs_written_button() must do its own.
    ed.working.label = std::string(c.label);
    EXPECT_EQ(vifs_written_button(ed).label, c.stored) << c.label;
  }
}

}  // namespace
}  // namespace talvo
