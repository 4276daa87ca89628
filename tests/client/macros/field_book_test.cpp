// The Field Book's cards and keys, memorising into the rig, and what a
// finished memorise writes into a macro slot.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "client/macros/field_book.hpp"
#include "wire/ids.hpp"
#include "ability_ids.hpp"

namespace talvo {
namespace {

// The cards come in the book's own order, not the order of the ids passed in, and ids without a
// card, such as Kick and Fish, are dropped. Mend stands in only when nothing is left, so
// VectorStride alone does not bring it along.
TEST(FieldBookCards, BookOrderAndSpreads) {
  EXPECT_EQ(field_book_cards({}), std::vector<u8>{id(AbilityId::Mend)});
  EXPECT_EQ(field_book_cards({id(AbilityId::Kick), id(AbilityId::Fish)}), std::vector<u8>{id(AbilityId::Mend)});
  EXPECT_EQ(field_book_cards({id(AbilityId::VectorStride)}), std::vector<u8>{id(AbilityId::VectorStride)});
  const std::vector<u8> all = field_book_cards({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  EXPECT_EQ(all, (std::vector<u8>{2, 3, 8, 9, 10, 11, 4}));
  EXPECT_EQ(spread_count(1), 1u);
  EXPECT_EQ(spread_count(4), 1u);
  EXPECT_EQ(spread_count(5), 2u);
  FieldBookState book;
  // Seven cards make two spreads, four and three. Spread 5 is therefore pulled back to 1, and
  // selection 3 to 2, the last card there. The call corrects the book in place and returns the
  // cards of the spread it settled on.
  book.spread = 5;
  book.selected = 3;
  EXPECT_EQ(clamp_field_book(book, all), (std::vector<u8>{10, 11, 4}));
  EXPECT_EQ(book.spread, 1u);
  EXPECT_EQ(book.selected, 2u);
}

FieldBookState open_book(std::size_t spread = 0, std::size_t selected = 0) {
  FieldBookState book;
  book.open = true;
  book.spread = spread;
  book.selected = selected;
  return book;
}

// The slot is zero-based, as in the rig: 4 here means the slot shown to the player as 5.
FieldBookKeys digit(u8 slot) {
  FieldBookKeys keys;
  keys.digit_slot = slot;
  return keys;
}

// Turning to another spread puts the selection back on its first card, while H on the first spread
// changes nothing. J and K wrap within the cards of the current spread: with seven cards, J on
// spread 1 goes from 2 to 0, and K on spread 0 from 0 to 3. When several keys arrive together only
// one acts: Escape before J, and L before J.
TEST(FieldBookKeys, Navigation) {
  const std::vector<u8> seven = {2, 3, 8, 9, 10, 11, 4};
  const std::vector<u8> five = {2, 3, 8, 9, 10};
  struct Case {
    std::string_view name;
    std::vector<u8> cards;
    std::size_t spread, selected;
    std::string_view keys;  // E escape, H prev, L next, J down, K up
    std::size_t want_spread, want_selected;
    bool open;
  };
  const Case cases[] = {
      {"L to next spread", five, 0, 2, "L", 1, 0, true},
      {"L on last spread", five, 1, 0, "L", 1, 0, true},
      {"H on first spread", five, 0, 2, "H", 0, 2, true},
      {"H back", seven, 1, 2, "H", 0, 0, true},
      {"J wraps", seven, 1, 2, "J", 1, 0, true},
      {"K wraps", seven, 0, 0, "K", 0, 3, true},
      {"L beats J", seven, 0, 1, "LJ", 1, 0, true},
      {"Escape closes", seven, 0, 1, "EJ", 0, 1, false},
  };
  for (const Case& c : cases) {
    FieldBookState book = open_book(c.spread, c.selected);
    // Each letter sets one flag wherever it stands in the string, so "LJ" means both keys in the
    // same frame, not one after the other.
    FieldBookKeys keys;
    keys.escape = c.keys.find('E') != std::string_view::npos;
    keys.prev = c.keys.find('H') != std::string_view::npos;
    keys.next = c.keys.find('L') != std::string_view::npos;
    keys.down = c.keys.find('J') != std::string_view::npos;
    keys.up = c.keys.find('K') != std::string_view::npos;
    EXPECT_FALSE(apply_field_book_keys(book, c.cards, keys, true, 10).has_value()) << c.name;
    EXPECT_EQ(book.spread, c.want_spread) << c.name;
    EXPECT_EQ(book.selected, c.want_selected) << c.name;
    EXPECT_EQ(book.open, c.open) << c.name;
  }
}

// Refusals for posture and level return a line and leave the same line in the rig's status. A slot
// out of range is refused silently, with neither. A successful start also returns nothing, so the
// return value alone cannot tell the two apart; whether the rig runs is read from its ability.
// Slots count from 0 but are shown from 1, so slot 2 reads "Slot 3".
TEST(FieldBookMemorize, BeginRefusals) {
  struct Case {
    std::string_view name;
    u8 ability;
    std::size_t slot;
    bool seated;
    i32 level;
    std::optional<std::string_view> message;
    std::optional<std::string_view> status;
    bool running;
  };
  const Case cases[] = {
      {"standing", id(AbilityId::Mend), 2, false, 10, kMustSitLine, kMustSitLine, false},
      {"level", id(AbilityId::ReviveSpark), 2, true, 7, "[BOOK] // Revive Spark requires Operator Level 08 to compile.",
       "[BOOK] // Revive Spark requires Operator Level 08 to compile.", false},
      {"aegis at 1", id(AbilityId::AegisHarmonic), 0, true, 1, "[BOOK] // Aegis Harmonic requires Operator Level 02 to compile.",
       "[BOOK] // Aegis Harmonic requires Operator Level 02 to compile.", false},
      {"slot out of range", id(AbilityId::Mend), 8, true, 10, std::nullopt, std::nullopt, false},
      {"starts", id(AbilityId::SolarLance), 2, true, 1, std::nullopt, "Compiling Solar Lance into VIFS Slot 3...", true},
  };
  for (const Case& c : cases) {
    VifsRig rig;
    EXPECT_EQ(begin_vifs_memorize(rig, c.ability, c.slot, c.seated, c.level), c.message) << c.name;
    EXPECT_EQ(rig.status, c.status) << c.name;
    EXPECT_EQ(rig.ability != MACRO_NO_ABILITY, c.running) << c.name;
  }
}

// The digit picks the macro slot and the selection picks the ability: selection 1 of {2, 3} is id
// 3, PhaseWard. The refused press and the accepted one use the same book, so a refusal must not
// block a later start.
TEST(FieldBookMemorize, DigitKeyMemorisesTheSelectedCard) {
  FieldBookState book = open_book(0, 1);
  const std::vector<u8> cards = {2, 3};
  EXPECT_EQ(apply_field_book_keys(book, cards, digit(2), false, 10), std::optional<std::string>(kMustSitLine));
  EXPECT_FALSE(apply_field_book_keys(book, cards, digit(4), true, 10).has_value());
  EXPECT_EQ(book.rig.ability, id(AbilityId::PhaseWard));
  EXPECT_EQ(book.rig.slot, 4);
}

TEST(FieldBookMemorize, CompletesInThreeSecondsWithClampedFrames) {
  VifsRig rig;
  ASSERT_FALSE(begin_vifs_memorize(rig, id(AbilityId::Mend), 0, true, 1).has_value());
  // Sixty frames a second for three seconds makes 180; adding up 1/60 in floats can move the end
  // by a frame, hence the tolerance. The limit of 1000 turns a rig that never finishes into a
  // failure instead of a hang.
  int frames = 0;
  std::optional<u8> done;
  while (!done && frames < 1000) {
    done = step_memorize_rig(rig, 1.0f / 60.0f, true).finished;
    ++frames;
  }
  EXPECT_EQ(done, id(AbilityId::Mend));
  EXPECT_NEAR(frames, 180, 1);
  // Long frames count 0.25 s each: twelve of them.
  ASSERT_FALSE(begin_vifs_memorize(rig, id(AbilityId::Mend), 0, true, 1).has_value());
  // Eleven clamped frames reach 2.75 s and must not finish; the twelfth reaches 3. Without the
  // clamp, 0.7 s frames would be done at the fifth. The count also shows that a second memorise on
  // the same rig starts from zero.
  for (int i = 0; i < 11; ++i) EXPECT_FALSE(step_memorize_rig(rig, 0.7f, true).finished.has_value()) << i;
  EXPECT_TRUE(step_memorize_rig(rig, 0.7f, true).finished.has_value());
}

TEST(FieldBookMemorize, StandingCancels) {
  VifsRig rig;
  ASSERT_FALSE(begin_vifs_memorize(rig, id(AbilityId::Mend), 0, true, 1).has_value());
  // Ten steps of 0.25 s reach 2.5 s, short of the end. The step that finds the player standing
  // adds no time, so elapsed stays at 2.5.
  for (int i = 0; i < 10; ++i) (void)step_memorize_rig(rig, 0.25f, true);
  const MemorizeStep step = step_memorize_rig(rig, 0.25f, false);
  EXPECT_TRUE(step.aborted);
  EXPECT_FALSE(step.finished.has_value());
  EXPECT_EQ(rig.ability, MACRO_NO_ABILITY);
  EXPECT_EQ(rig.status, std::optional<std::string>(kCompileAbortedLine));
  EXPECT_FLOAT_EQ(rig.elapsed, 2.5f);  // kept, not reset
  EXPECT_FALSE(step_memorize_rig(rig, 0.25f, true).finished.has_value());
}

// The toggle that closes the book also clears the rig's ability, so a memorise cannot go on behind
// a closed book.
TEST(FieldBookMemorize, ClosingCancels) {
  FieldBookState book = open_book();
  ASSERT_FALSE(begin_vifs_memorize(book.rig, id(AbilityId::Mend), 0, true, 1).has_value());
  toggle_field_book(book);
  EXPECT_FALSE(book.open);
  EXPECT_EQ(book.rig.ability, MACRO_NO_ABILITY);
  toggle_field_book(book);
  EXPECT_TRUE(book.open);
}

MacroButton button(std::string label, std::array<std::string, MACRO_LINES> lines, u8 colour = 0) {
  return MacroButton{std::move(label), std::move(lines), colour};
}

// An empty button, or one with a single plain command, becomes the preset entirely: label, line
// and colour. Several lines or a comma make it a script, whose other lines are kept. There the
// existing /cast is rewritten in place; failing that, the first blank line takes the new one, and
// with no blank the first line is overwritten. Label and colour change only if the label was blank
// or a preset's, so "HEAL" keeps its colour 3 while "MEND" turns into "LANCE" with colour 0.
TEST(FieldBookMemorize, FinishWritesTheSlot) {
  struct Case {
    std::string_view name;
    MacroButton before;
    u8 ability;
    MacroButton after;
  };
  const Case cases[] = {
      {"empty gets preset", MacroButton{}, id(AbilityId::Mend), button("MEND", {"/cast mend", "", "", "", ""}, 1)},
      {"simple button replaced", button("KICK", {"/doability kick", "", "", "", ""}), id(AbilityId::SolarLance),
       button("LANCE", {"/cast lance", "", "", "", ""}, 0)},
      {"script keeps lines, preset label follows", button("MEND", {"/cast mend", "/say healing %t", "", "", ""}, 1),
       id(AbilityId::SolarLance), button("LANCE", {"/cast solar_lance", "/say healing %t", "", "", ""}, 0)},
      {"own label stays", button("HEAL", {"/sit", "/cast mend", "", "", ""}, 3), id(AbilityId::SolarLance),
       button("HEAL", {"/sit", "/cast solar_lance", "", "", ""}, 3)},
      {"pause line keeps its tenths", button("MEND", {"/pause 3, /cast mend", "", "", "", ""}, 1),
       id(AbilityId::AegisHarmonic), button("AEGIS", {"/pause 3, /cast aegis_harmonic", "", "", "", ""}, 2)},
      {"pause 30", button("X", {"/pause 30, /cast mend", "/sit", "", "", ""}), id(AbilityId::PhaseWard),
       button("X", {"/pause 30, /cast ward", "/sit", "", "", ""})},
      {"all filled, no cast", button("", {"/say a", "/say b", "/say c", "/say d", "/say e"}), id(AbilityId::Mend),
       button("MEND", {"/cast mend", "/say b", "/say c", "/say d", "/say e"}, 1)},
      {"first blank takes the cast", button("CHAT", {"/say a", "", "/say c", "", ""}), id(AbilityId::Mend),
       button("CHAT", {"/say a", "/cast mend", "/say c", "", ""})},
      {"comma makes a script", button("S", {"/say a, b", "", "", "", ""}), id(AbilityId::Mend),
       button("S", {"/say a, b", "/cast mend", "", "", ""})},
      {"kick line is not a spell", button("K2", {"/doability kick", "/sit", "", "", ""}), id(AbilityId::Mend),
       button("K2", {"/doability kick", "/sit", "/cast mend", "", ""})},
  };
  for (const Case& c : cases) {
    // Fresh slots for each case, so that one button's result cannot become the next one's starting
    // point.
    MacroSlots slots{};
    slots[2] = c.before;
    const std::string line = finish_memorize_into(slots, c.ability, 2);
    EXPECT_EQ(slots[2], c.after) << c.name;
    EXPECT_EQ(line, fmt::format("[BOOK] // Memorized [{}] into VIFS Rig Slot 3.", WAVEFORMS[c.ability].display_name)) << c.name;
  }
  // Index 9 is past the last slot: nothing may be written, and the slots must still equal their
  // defaults.
  MacroSlots slots{};
  EXPECT_EQ(finish_memorize_into(slots, id(AbilityId::Mend), 9), "[BOOK] // Memorized [Mend] into VIFS Rig Slot 10.");
  EXPECT_EQ(slots, MacroSlots{});
}

}  // namespace
}  // namespace talvo
