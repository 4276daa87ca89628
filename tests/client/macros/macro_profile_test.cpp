// The macro buttons' label rule, presets and defaults, and the profile file:
// its exact text, the reader's rules, and loading and saving on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "client/macros/macro_profile.hpp"
#include "support/temp_dir.hpp"

namespace talvo {
namespace {

TEST(MacroLabel, FollowsTheLabelRule) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // The cut to eight characters counts leading blanks, and trimming comes after it: "  kick it
  // now" is cut to "  kick i" and ends as "KICK I". Characters are counted, not bytes, so a
  // two-byte letter takes one place. Only ASCII letters are raised to capitals; brackets and
  // control characters are dropped.
  const Case cases[] = {
      {"  kick it now", "KICK I"},
      {"[mend]", "MEND"},
      {"abcdefghijk", "ABCDEFGH"},
      {"[[x]]", "X"},
      {" [ ] ", ""},
      {"\x01kick\x7f", "KICK"},
      {"\xc3\xa9t\xc3\xa9-ab\xc3\xa7" "de", "\xc3\xa9T\xc3\xa9-AB\xc3\xa7" "D"},  // non-ASCII kept, counted as one
      {"[kick!]", "KICK!"},
      {"\xc2\x85" "ab", "AB"},  // a C1 control character is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_macro_label(c.in), c.out) << c.in;
}

TEST(MacroButtons, EmptinessIgnoresBlankText) {
  MacroButton b;
  EXPECT_TRUE(macro_button_is_empty(b));
  b.lines[3] = " \t ";
  EXPECT_TRUE(macro_button_is_empty(b));
  // Text on the last line alone is enough, so the check has to look at all the lines.
  b.lines[4] = "x";
  EXPECT_FALSE(macro_button_is_empty(b));
  // A label without any command also makes a button non-empty.
  MacroButton labelled;
  labelled.label = "A";
  EXPECT_FALSE(macro_button_is_empty(labelled));
}

TEST(MacroButtons, DefaultLayoutPerClass) {
  struct Case {
    ClassId cls;
    std::array<std::string_view, 4> labels;
  };
  // ClassId::None and a value outside the known classes, here 7, both fall back to the Guardian's
  // buttons, so a bad class id still gives a usable layout.
  const Case cases[] = {
      {ClassId::Guardian, {"KICK", "TAUNT", "SENSE", "FISH"}},
      {ClassId::Conduit, {"MEND", "WARD", "SENSE", "FISH"}},
      {ClassId::Explorer, {"SENSE", "BIND", "KICK", "FISH"}},
      {ClassId::None, {"KICK", "TAUNT", "SENSE", "FISH"}},
      {static_cast<ClassId>(7), {"KICK", "TAUNT", "SENSE", "FISH"}},
  };
  for (const Case& c : cases) {
    const MacroSlots slots = default_macro_profile(c.cls);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(slots[i].label, c.labels[i]) << static_cast<int>(c.cls) << " " << i;
    // The presets fill the first four slots, and the other four must be blank, not merely
    // unlabelled.
    for (std::size_t i = 4; i < 8; ++i) EXPECT_TRUE(macro_button_is_empty(slots[i]));
  }
  const MacroButton fish = default_macro_profile(ClassId::Guardian)[3];
  EXPECT_EQ(fish.lines[0], "/doability fish");
  EXPECT_EQ(fish.color_idx, 2);
}

TEST(MacroLineEdits, CountCharactersNotBytes) {
  // The literal is split so that "bc", both hex digits, is not taken into the \xa9 escape. The
  // accented letter is two bytes, and removing position 1 must take both or the text would no
  // longer be valid UTF-8.
  std::string line = "a\xc3\xa9" "bc";  // a, e-acute, b, c
  remove_char_at(line, 1);
  EXPECT_EQ(line, "abc");
  // Position 3 is just past the end of "abc", and removing there changes nothing.
  remove_char_at(line, 3);
  EXPECT_EQ(line, "abc");
  std::string seven = "/cast m";
  // The line keeps what stands before the position and the rest is returned: at 4, "/cast m"
  // becomes "/cas" and gives back "t m".
  EXPECT_EQ(split_line_at(seven, 4), "t m");
  EXPECT_EQ(seven, "/cas");
  std::string short_line = "abc";
  // A split at the very end is allowed and returns an empty tail.
  EXPECT_EQ(split_line_at(short_line, 3), "");
  EXPECT_EQ(short_line, "abc");
}

// The guardian defaults as the file holds them, byte for byte.
constexpr std::string_view kGuardianDefaultFile = R"({
  "slots": [
    {
      "label": "KICK",
      "color_idx": 0,
      "lines": [
        "/doability kick",
        "",
        "",
        "",
        ""
      ]
    },
    {
      "label": "TAUNT",
      "color_idx": 3,
      "lines": [
        "/doability taunt",
        "",
        "",
        "",
        ""
      ]
    },
    {
      "label": "SENSE",
      "color_idx": 4,
      "lines": [
        "/doability sense",
        "",
        "",
        "",
        ""
      ]
    },
    {
      "label": "FISH",
      "color_idx": 2,
      "lines": [
        "/doability fish",
        "",
        "",
        "",
        ""
      ]
    },
    {
      "label": "",
      "color_idx": 0,
      "lines": [
        "",
        "",
        "",
        "",
        ""
      ]
    },
    {
      "label": "",
      "color_idx": 0,
      "lines": [
        "",
        "",
        "",
        "",
        ""
      ]
    },
    {
      "label": "",
      "color_idx": 0,
      "lines": [
        "",
        "",
        "",
        "",
        ""
      ]
    },
    {
      "label": "",
      "color_idx": 0,
      "lines": [
        "",
        "",
        "",
        "",
        ""
      ]
    }
  ]
})";

TEST(MacroProfileFile, GuardianDefaultsAreByteEqual) {
  const std::string text = write_macro_profile(default_macro_profile(ClassId::Guardian));
  // The whole text is compared, so a change to key order, indentation or spacing in the writer
  // fails here even if the reader would still accept the result.
  EXPECT_EQ(text, kGuardianDefaultFile);
  // Each slot takes 11 lines, so eight slots make 88, and the two opening and two closing lines
  // around them bring the total to 92.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 91);  // 92 lines, no final newline
}

TEST(MacroProfileFile, EscapesAndRoundTrips) {
  MacroSlots slots = default_macro_profile(ClassId::Conduit);
  slots[5].label = "Q\"\\";
  // Quotes, a line break and a tab need escaping in JSON, while the three-byte character tests
  // that text beyond ASCII comes back unchanged.
  slots[5].lines = {"/say \"hi\"\n", "\xe6\x97\xa5", "", "/t a", "\t"};
  slots[5].color_idx = 7;
  const Result<std::vector<MacroButton>> back = read_macro_profile(write_macro_profile(slots));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  ASSERT_EQ(back->size(), 8u);
  EXPECT_EQ((*back)[5].lines, slots[5].lines);
  EXPECT_EQ((*back)[5].color_idx, 7);  // kept as set; painted as entry 2
  EXPECT_EQ(macro_colour(7), MACRO_PALETTE[2]);
}

TEST(MacroProfileReader, AcceptsTheDocumentedForms) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::size_t buttons;
  };
  // A record may be an object with named fields or an array with its values in field order. So the
  // outer array in "array top" holds one value, the slots, and "array slot" gives label, colour
  // and lines. The reader does not insist on eight buttons; merge_stored_profile fits whatever
  // count it gets to the slots.
  const Case cases[] = {
      {"object", R"({"slots":[{"label":"a","color_idx":1,"lines":["x","","","",""]}]})", 1},
      {"array top", R"([[{"label":"a","color_idx":1,"lines":["","","","",""]}]])", 1},
      {"array slot", R"({"slots":[["lbl",4,["","","","",""]]]})", 1},
      {"unknown keys skipped", R"({"v":2,"slots":[{"zz":1,"label":"","color_idx":0,"lines":["","","","",""]}]})", 1},
      {"empty slots", R"({"slots":[]})", 0},
      {"trailing white space", "{\"slots\":[]} \n\t", 0},
  };
  for (const Case& c : cases) {
    const Result<std::vector<MacroButton>> r = read_macro_profile(c.text);
    // ASSERT leaves the test at a failure, so the size below is not read from a result that holds
    // an error.
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().to_string();
    EXPECT_EQ(r->size(), c.buttons) << c.name;
  }
}

TEST(MacroProfileReader, RejectsWhatBreaksTheRules) {
  const std::string_view line5 = R"(["","","","",""])";
  // In the format string a doubled brace stands for one literal brace and the innermost pair takes
  // the fields, so slot("X") gives {"slots":[{X}]}.
  const auto slot = [&](std::string_view fields) { return fmt::format(R"({{"slots":[{{{}}}]}})", fields); };
  // Each text fails on its own account: JSON that cannot be read, a wrong type, a missing or
  // repeated field, a colour outside u8, or a count of values that does not fit. Unlike unknown
  // keys, which are skipped, a repeated known key is an error.
  const std::string cases[] = {
      "",
      "{",
      "null",
      "\"slots\"",
      R"({})",
      R"({"slots":{}})",
      R"({"slots":[],"slots":[]})",
      R"([])",
      R"([[],[]])",
      R"({"slots":[]} x)",
      R"({"slots":[7]})",
      slot(fmt::format(R"("color_idx":0,"lines":{})", line5)),
      slot(R"("label":"a","color_idx":0)"),
      slot(fmt::format(R"("label":"a","lines":{})", line5)),
      slot(fmt::format(R"("label":1,"color_idx":0,"lines":{})", line5)),
      slot(fmt::format(R"("label":"a","color_idx":256,"lines":{})", line5)),
      slot(fmt::format(R"("label":"a","color_idx":-1,"lines":{})", line5)),
      slot(fmt::format(R"("label":"a","color_idx":1.5,"lines":{})", line5)),
      slot(fmt::format(R"("label":"a","color_idx":"1","lines":{})", line5)),
      slot(R"("label":"a","color_idx":0,"lines":["","","",""])"),
      slot(R"("label":"a","color_idx":0,"lines":["","","","","",""])"),
      slot(R"("label":"a","color_idx":0,"lines":["","","","",5])"),
      slot(fmt::format(R"("label":"a","label":"b","color_idx":0,"lines":{})", line5)),
      R"({"slots":[["a",0]]})",
      R"({"slots":[["a",0,["","","","",""],1]]})",
  };
  for (const std::string& text : cases) EXPECT_FALSE(read_macro_profile(text).has_value()) << text;
}

// A profile that breaks the rules is refused in the words every record of
// the client uses, naming the stored records, with the place in the text
// (the end of the document for a record's fault, as for every decoder).
TEST(MacroProfileReader, FailuresNameTheStoredRecords) {
  const std::string_view line5 = R"(["","","","",""])";
  const auto slot = [&](std::string_view fields) { return fmt::format(R"({{"slots":[{{{}}}]}})", fields); };
  struct Case {
    // The text is owned because slot() returns a temporary string, and a view of it would dangle
    // once the table is built.
    std::string text;
    std::string_view failure;
  };
  // The columns follow the length of the text: colour 256 is reported at 66 and -1, one character
  // shorter, at 65. Trailing characters are reported where they stand instead, here at the x in
  // column 14. Too few and too many values are worded differently: four lines give "expected an
  // array of length 5", six give "expected 5 elements in sequence". A whole number outside u8 is
  // an invalid value, but 1.5 is an invalid type.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"null", "invalid type: null, expected struct PersistedMacroProfile at line 1 column 4"},
      {"\"slots\"", "invalid type: string \"slots\", expected struct PersistedMacroProfile at line 1 column 7"},
      {R"({})", "missing field `slots` at line 1 column 2"},
      {R"({"slots":{}})", "invalid type: map, expected a sequence at line 1 column 12"},
      {R"({"slots":[],"slots":[]})", "duplicate field `slots` at line 1 column 23"},
      {R"([])", "invalid length 0, expected struct PersistedMacroProfile with 1 element at line 1 column 2"},
      {R"([[],[]])", "invalid length 2, expected 1 element in sequence at line 1 column 7"},
      {R"({"slots":[]} x)", "trailing characters at line 1 column 14"},
      {R"({"slots":[7]})", "invalid type: integer `7`, expected struct MacroButtonDef at line 1 column 13"},
      {slot(R"("label":"a","color_idx":0)"), "missing field `lines` at line 1 column 39"},
      {slot(fmt::format(R"("label":1,"color_idx":0,"lines":{})", line5)),
       "invalid type: integer `1`, expected a string at line 1 column 62"},
      {slot(fmt::format(R"("label":"a","color_idx":256,"lines":{})", line5)),
       "invalid value: integer `256`, expected u8 at line 1 column 66"},
      {slot(fmt::format(R"("label":"a","color_idx":-1,"lines":{})", line5)),
       "invalid value: integer `-1`, expected u8 at line 1 column 65"},
      {slot(fmt::format(R"("label":"a","color_idx":1.5,"lines":{})", line5)),
       "invalid type: floating point `1.5`, expected u8 at line 1 column 66"},
      {slot(R"("label":"a","color_idx":0,"lines":{})"),
       "invalid type: map, expected an array of length 5 at line 1 column 50"},
      {slot(R"("label":"a","color_idx":0,"lines":["","","",""])"),
       "invalid length 4, expected an array of length 5 at line 1 column 61"},
      {slot(R"("label":"a","color_idx":0,"lines":["","","","","",""])"),
       "invalid length 6, expected 5 elements in sequence at line 1 column 67"},
      {slot(R"("label":"a","color_idx":0,"lines":["","","","",5])"),
       "invalid type: integer `5`, expected a string at line 1 column 63"},
      {slot(fmt::format(R"("label":"a","label":"b","color_idx":0,"lines":{})", line5)),
       "duplicate field `label` at line 1 column 76"},
      {R"({"slots":[["a",0]]})",
       "invalid length 2, expected struct MacroButtonDef with 3 elements at line 1 column 19"},
      {R"({"slots":[["a",0,["","","","",""],1]]})",
       "invalid length 4, expected 3 elements in sequence at line 1 column 38"},
  };
  for (const Case& c : cases) {
    const Result<std::vector<MacroButton>> r = read_macro_profile(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    // The match is exact, so rewording an error or renaming a record in the reader means changing
    // this table too.
    EXPECT_EQ(r.error().to_string(), c.failure) << c.text;
  }
}

TEST(MacroProfileKey, Sanitised) {
  struct Case {
    std::string_view raw;
    std::string_view key;
  };
  // Letters are lowered, and whatever is not an ASCII letter, digit, hyphen or underscore is
  // dropped, not replaced. "../../etc" becomes "etc", with no dot or slash left to lead out of the
  // macros folder. The result stops at 40 characters, which is why the letters at the end of the
  // long row vanish. Different names can end in the same key: "Op/42 X" and "op42x" would share a
  // file.
  const Case cases[] = {
      {"Op/42 X", "op42x"},
      {"  abc-DEF_9  ", "abc-def_9"},
      {"../../etc", "etc"},
      {"\xc3\xa9\xc3\xa9", ""},
      {std::string_view("0123456789012345678901234567890123456789ABCDEF"), "0123456789012345678901234567890123456789"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_profile_key(c.raw), c.key) << c.raw;
  const testing::TempDir dir;
  // A name with no usable characters gives an empty key, and that yields no path instead of a file
  // name shared by all such names.
  EXPECT_FALSE(macro_profile_path(dir.path(), "").has_value());
  EXPECT_EQ(*macro_profile_path(dir.path(), "offline_sandbox"), dir.path() / "macros" / "hotbuttons_offline_sandbox.json");
}

TEST(MacroProfileFile, MergesStoredButtonsOverDefaults) {
  std::vector<MacroButton> three(3);
  three[0].label = "A";
  std::vector<MacroButton> ten(10);
  for (std::size_t i = 0; i < ten.size(); ++i) ten[i].label = std::to_string(i);
  const MacroSlots a = merge_stored_profile(three, ClassId::Conduit);
  EXPECT_EQ(a[0].label, "A");
  // A stored button replaces the default in its slot even when it is blank. The Conduit's second
  // default is WARD, yet the slot stays empty, so a button the player cleared does not come back.
  EXPECT_TRUE(macro_button_is_empty(a[1]));
  EXPECT_EQ(a[3].label, "FISH");  // beyond the stored count: the class default
  // Only the first eight of the ten stored buttons have a slot; the last two are left out.
  const MacroSlots b = merge_stored_profile(ten, ClassId::Guardian);
  EXPECT_EQ(b[7].label, "7");
}

TEST(MacroProfileFile, SavesAtomicallyAndLoadsBack) {
  const testing::TempDir dir;
  const std::filesystem::path path = *macro_profile_path(dir.path(), "op42x");
  MacroSlots slots = default_macro_profile(ClassId::Explorer);
  slots[6].label = "SEVEN";
  // Nothing in this test creates the macros folder, so the save has to do it.
  ASSERT_TRUE(save_profile_file(path, slots).has_value());
  // The class given here differs from the one saved, so falling back to defaults could not pass
  // for a successful load.
  const LoadedProfile loaded = load_profile_file(path, ClassId::Guardian, 5);
  EXPECT_EQ(loaded.outcome, ProfileLoad::Loaded);
  EXPECT_EQ(loaded.slots, slots);
  // No temporary sibling is left behind.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path.parent_path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(MacroProfileFile, MissingFileGivesDefaults) {
  const testing::TempDir dir;
  const LoadedProfile loaded = load_profile_file(dir.path() / "macros" / "hotbuttons_x.json", ClassId::Conduit, 5);
  EXPECT_EQ(loaded.outcome, ProfileLoad::Missing);
  EXPECT_EQ(loaded.slots, default_macro_profile(ClassId::Conduit));
  // Having no path, as macro_profile_path gives for an empty key, also leads to the class
  // defaults, so a caller can pass its result on unchecked.
  EXPECT_EQ(load_profile_file(std::nullopt, ClassId::Explorer, 5).slots, default_macro_profile(ClassId::Explorer));
}

TEST(MacroProfileFile, UnreadableFileIsMovedAsideNotOverwritten) {
  const testing::TempDir dir;
  const std::filesystem::path path = *macro_profile_path(dir.path(), "op");
  std::filesystem::create_directories(path.parent_path());
  // The button has four lines where five are required, so this is valid JSON that the reader still
  // refuses.
  const std::string broken = R"({"slots":[{"label":"MINE","color_idx":0,"lines":["/say hi","","",""]}]})";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << broken;
  const LoadedProfile loaded = load_profile_file(path, ClassId::Guardian, 1234);
  EXPECT_EQ(loaded.outcome, ProfileLoad::MovedAside);
  EXPECT_EQ(loaded.slots, default_macro_profile(ClassId::Guardian));
  // The number passed to load_profile_file ends up in the name of the set-aside file.
  const std::filesystem::path aside = path.string() + ".bad-1234";
  ASSERT_TRUE(std::filesystem::exists(aside));
  // The bytes must be exactly those the player had, so that the macros can still be recovered by
  // hand.
  EXPECT_EQ(*read_file_bytes(aside), broken);
  // The next save writes a fresh file and leaves the set-aside one alone.
  ASSERT_TRUE(save_profile_file(path, loaded.slots).has_value());
  EXPECT_EQ(*read_file_bytes(aside), broken);
}

}  // namespace
}  // namespace talvo
