// The frame's input as consumable events: modifier patterns, consuming,
// typed-letter removal, what the GUI toolkit is given, IME composition.
#include <gtest/gtest.h>

#include "client/input/input_frame.hpp"
#include "key_mods.hpp"

namespace talvo {
namespace {

KeyPress press(Key k, KeyMods m = {}, bool repeat = false) { return KeyPress{k, true, repeat, m}; }
KeyPress release(Key k) { return KeyPress{k, false, false, {}}; }

struct Frame {
  InputCarry carry;
  InputFrame f = start_input_frame(carry);
  u32 next = 0;
  Frame& add(InputEventKind k) {
    add_input_event(f, carry, std::move(k), next++);
    return *this;
  }
  void next_frame() {
    (void)finish_input_frame(f, carry);
    f = start_input_frame(carry);
  }
};

TEST(ModPattern, TabFamilyMatchesAsTheToolkitDoes) {
  struct Case {
    ModPattern pattern;
    KeyMods mods;
    bool matches;
  };
  const Case cases[] = {
      {{}, {}, true},
      {{}, kShift, true},           // Tab also matches Shift+Tab
      {{}, kAlt, true},             // and Alt+Tab
      {{}, kCtrl, false},           // never Ctrl+Tab
      {{}, KeyMods{.command = true}, false},
      {{.shift = true}, {}, false},
      {{.shift = true}, kCtrlShift, false},
      {{.ctrl = true}, kCtrl, true},
      {{.ctrl = true}, kCtrlShift, true},  // Ctrl+Tab also matches Ctrl+Shift+Tab
      {{.ctrl = true}, {}, false},
      {{.shift = true, .ctrl = true}, kCtrl, false},
      {{.alt = true}, kAlt, true},
      {{.alt = true}, {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mods_match(c.mods, c.pattern), c.matches)
        << "pattern alt " << c.pattern.alt << " shift " << c.pattern.shift << " ctrl " << c.pattern.ctrl
        << " / mods alt " << c.mods.alt << " shift " << c.mods.shift << " ctrl " << c.mods.ctrl;
}

TEST(InputFrame, ConsumingTakesEveryMatchingPressRepeatsIncludedAndKeepsTheRest) {
  Frame fr;
  fr.add(press(Key::Tab)).add(press(Key::Tab, {}, true)).add(press(Key::Tab, kCtrl)).add(TextInput{"x"});
  EXPECT_EQ(consume_key(fr.f, Key::Tab), 2u);
  EXPECT_EQ(count_presses(fr.f, Key::Tab), 1u);  // the Ctrl+Tab press is left
  EXPECT_TRUE(consume_ctrl_tab(fr.f));
  EXPECT_FALSE(consume_ctrl_tab(fr.f));
  EXPECT_FALSE(fr.f.events[3].consumed);
}

TEST(InputFrame, CtrlShiftTabIsTriedBeforeCtrlTab) {
  Frame fr;
  fr.add(press(Key::Tab, kCtrlShift));
  EXPECT_TRUE(consume_ctrl_shift_tab(fr.f));
  EXPECT_FALSE(consume_ctrl_tab(fr.f));
  Frame any;
  any.add(press(Key::Tab, kCtrlShift)).add(press(Key::Tab, kCtrl)).add(press(Key::Tab, kShift)).add(press(Key::Tab, kAlt));
  consume_any_tab(any.f);
  EXPECT_EQ(count_presses(any.f, Key::Tab), 0u);
}

TEST(InputFrame, TypedLetterRemovalIsCaseBlindAndSingleCharacterOnly) {
  Frame fr;
  fr.add(TextInput{"r"}).add(TextInput{"R"}).add(TextInput{"rr"}).add(TextInput{"s"}).add(TextInput{"`"});
  remove_typed_letter(fr.f, 'R');
  EXPECT_TRUE(fr.f.events[0].consumed);
  EXPECT_TRUE(fr.f.events[1].consumed);
  EXPECT_FALSE(fr.f.events[2].consumed);
  EXPECT_FALSE(fr.f.events[3].consumed);
  remove_typed_text(fr.f, "`");
  EXPECT_TRUE(fr.f.events[4].consumed);
}

// What the toolkit is given: a consumed press never, nor the repeats and
// the release of that key; everything unconsumed as it came.
TEST(InputFrame, AConsumedKeyStaysAwayFromTheToolkitUntilReleased) {
  Frame fr;
  fr.add(press(Key::Escape)).add(press(Key::A)).add(TextInput{"a"});
  ASSERT_TRUE(consume_escape(fr.f));
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), (std::vector<bool>{false, true, true}));
  fr.f = start_input_frame(fr.carry);
  fr.add(press(Key::Escape, {}, true)).add(release(Key::A));  // a repeat nobody consumes
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), (std::vector<bool>{false, true}));
  fr.f = start_input_frame(fr.carry);
  fr.add(release(Key::Escape)).add(press(Key::Escape));
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), (std::vector<bool>{false, true}));  // a fresh press is the GUI's
}

// A click may give a field the keyboard and a composition decides whose
// an Enter is: the keys after either wait for the next frame, whoever
// types now.
TEST(InputFrame, TheKeysAfterAClickOrACompositionWaitForTheNextFrame) {
  struct Row {
    const char* what;
    InputEventKind first;
    Typist typist;
  };
  const Row rows[] = {
      {"click, world", PointerButton{PointerButtonId::Primary, true, 4.0f, 4.0f}, Typist::World},
      {"click, field", PointerButton{PointerButtonId::Primary, true, 4.0f, 4.0f}, Typist::Field},
      {"composition ends, field", Composition{""}, Typist::Field},
      {"composition starts, world", Composition{"k"}, Typist::World},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Frame fr;
    fr.add(row.first).add(press(Key::H)).add(TextInput{"h"});
    EXPECT_EQ(frame_cut(fr.f, row.typist), std::optional<std::size_t>(1));
  }
  // A release of the button, or a move, waits for nothing.
  Frame fr;
  fr.add(PointerButton{PointerButtonId::Primary, false, 4.0f, 4.0f}).add(PointerMove{5.0f, 5.0f}).add(press(Key::H));
  EXPECT_EQ(frame_cut(fr.f, Typist::World), std::nullopt);
}

// Every reader sees the modifiers as the frame ends: a key read keeps the
// ones it was pressed with (Ctrl going down after a world letter would
// hide the letter from the world; Shift let go after Shift+Left would make
// it a plain Left), and text typed before Ctrl goes down would be dropped
// by the toolkit, which types nothing while Ctrl shows as held.
TEST(InputFrame, AModifierThatChangesAfterAKeyWasReadEndsTheFrame) {
  const KeyMods ctrl{.ctrl = true};
  const KeyMods shift{.shift = true};
  struct Row {
    const char* what;
    Typist typist;
    std::vector<InputEventKind> events;
    std::optional<std::size_t> cut;
  };
  const std::vector<Row> rows = {
      {"a world letter, then Ctrl down", Typist::World,
       {press(Key::L), TextInput{"l"}, release(Key::L), press(Key::Other, ctrl)}, 3},
      {"Ctrl down, then the world's key with it", Typist::World,
       {press(Key::Other, ctrl), press(Key::A, ctrl), KeyPress{Key::A, false, false, ctrl}}, std::nullopt},
      {"Ctrl+A, then Ctrl up", Typist::Field,
       {press(Key::Other, ctrl), press(Key::A, ctrl), KeyPress{Key::A, false, false, ctrl}, release(Key::Other)}, 3},
      {"text, then Ctrl down", Typist::Field, {TextInput{"x"}, press(Key::Other, ctrl)}, 1},
      {"Shift+Left, then Shift up", Typist::Field,
       {press(Key::Other, shift), press(Key::ArrowLeft, shift), KeyPress{Key::ArrowLeft, false, false, shift},
        release(Key::Other)},
       3},
      {"text, then Shift down and up", Typist::Field,
       {TextInput{"x"}, press(Key::Other, shift), release(Key::Other), TextInput{"y"}}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Frame fr;
    for (const InputEventKind& e : row.events) fr.add(e);
    EXPECT_EQ(frame_cut(fr.f, row.typist), row.cut);
  }
}

// What a world key owes never outlives it: a shifted key types a character
// the client cannot name ("?" for the slash), so it owes none, and a debt
// whose character came before its press ends a frame after the release.
// Neither may eat the same key's character in a later line.
TEST(InputFrame, AWorldKeysCharacterIsOwedOnceAndNeverByALaterLine) {
  struct Row {
    const char* what;
    std::vector<std::vector<InputEventKind>> world_frames;
    Key key;  // then typed into the line, its character first
    std::string text;
  };
  const std::vector<Row> rows = {
      {"Shift+/ typing ?", {{press(Key::Slash, {.shift = true}), TextInput{"?"}, release(Key::Slash)}}, Key::Slash, "/"},
      {"the character a frame before its press", {{TextInput{"y"}}, {press(Key::Y), release(Key::Y)}}, Key::Y, "y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Frame fr;
    for (const std::vector<InputEventKind>& events : row.world_frames) {
      for (const InputEventKind& e : events) fr.add(e);
      spend_text_for_nobody(fr.f, true);
      fr.next_frame();
    }
    // The frame that opens the line, then the line: the same key's
    // character, before its press.
    spend_text_for_nobody(fr.f, true);
    fr.next_frame();
    fr.add(TextInput{row.text}).add(press(row.key)).add(release(row.key));
    spend_text_for_nobody(fr.f, false);
    EXPECT_FALSE(fr.f.events[0].consumed) << "the line lost its " << row.text;
  }
}

// The toolkit sees the release of every key whose press it saw, whoever
// took the repeats in between: it never keeps a key down. A press a reader
// holds (for its step later in the frame) is that reader's: the toolkit
// sees neither it nor its release.
TEST(InputFrame, TheToolkitSeesTheReleaseOfEveryPressItSaw) {
  Frame fr;
  fr.add(press(Key::Escape));
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), std::vector<bool>{true});
  fr.f = start_input_frame(fr.carry);
  fr.add(press(Key::Escape, {}, true)).add(press(Key::Escape, {}, true));
  EXPECT_EQ(consume_escape(fr.f), true);
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), (std::vector<bool>{false, false}));
  fr.f = start_input_frame(fr.carry);
  fr.add(press(Key::Escape, {}, true)).add(release(Key::Escape));
  EXPECT_EQ(consume_escape(fr.f), true);
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), (std::vector<bool>{false, true}));
  // Held for a reader: its repeats are spent, and nothing reaches the toolkit.
  fr.f = start_input_frame(fr.carry);
  fr.add(press(Key::Escape));
  ASSERT_EQ(hold_presses(fr.f, Key::Escape, KeyHolder::Field), 1u);
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), std::vector<bool>{false});
  fr.f = start_input_frame(fr.carry);
  fr.add(press(Key::Escape, {}, true)).add(release(Key::Escape));
  EXPECT_EQ(spend_held_repeats(fr.f), 1u);
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), (std::vector<bool>{false, false}));
}

// A press made while the world had the keyboard types for nobody: its
// character and those of its repeats are spent, whether each comes right
// after its repeat, before it, or a frame later (an input method's own
// schedule), and whoever types by then (the line the key opened). The
// repeats of a press the world took are spent too. A new press of the key
// made while something types, and what it types, is its own.
TEST(InputFrame, HeldRepeatsAreSpentWithTheirLettersWhereverTheLettersFall) {
  enum class Letters : u8 { After, Before, FrameLater };
  for (const Letters when : {Letters::After, Letters::Before, Letters::FrameLater}) {
    SCOPED_TRACE(static_cast<int>(when));
    Frame fr;
    fr.add(press(Key::R));
    if (when != Letters::FrameLater) fr.add(TextInput{"r"});
    spend_text_for_nobody(fr.f, true);
    ASSERT_EQ(take_presses(fr.f, Key::R, KeyHolder::World), 1u);
    u32 unspent = 0;
    for (int i = 0; i < 4; ++i) {
      fr.next_frame();
      if (when == Letters::After) fr.add(press(Key::R, {}, true)).add(TextInput{"r"});
      else fr.add(TextInput{"r"}).add(press(Key::R, {}, true));
      spend_text_for_nobody(fr.f, false);
      EXPECT_EQ(spend_held_repeats(fr.f), 1u);
      for (const InputEvent& e : fr.f.events) unspent += e.consumed ? 0 : 1;
    }
    fr.next_frame();
    if (when == Letters::FrameLater) fr.add(TextInput{"r"});
    fr.add(release(Key::R));
    spend_text_for_nobody(fr.f, false);
    spend_held_repeats(fr.f);
    for (const InputEvent& e : fr.f.events) unspent += !e.consumed && std::holds_alternative<TextInput>(e.kind);
    EXPECT_EQ(unspent, 0u);
    // A new press: its letter is the reader's, not the spent presses'.
    fr.next_frame();
    fr.add(TextInput{"r"}).add(press(Key::R)).add(TextInput{"r"});
    spend_text_for_nobody(fr.f, false);
    spend_held_repeats(fr.f);
    EXPECT_FALSE(fr.f.events[1].consumed);
    EXPECT_FALSE(fr.f.events[2].consumed);
    EXPECT_EQ(fr.f.events[0].consumed, false) << "nothing was owed any more";
  }
}

// The answer per platform event: the ones that made no input event (a
// window or controller event, a repaint request) sit between the frame's
// events and pass on; every other one keeps its own event's answer.
TEST(InputFrame, TheToolkitsAnswerFollowsEachEventToItsPlatformEvent) {
  struct Placed {
    u32 source;
    InputEventKind kind;
    bool consume_escape = false;
  };
  struct Case {
    const char* name;
    std::size_t sources;
    std::vector<Placed> events;
    std::vector<bool> want;
  };
  const Case cases[] = {
      {"no input at all", 3, {}, {true, true, true}},
      {"input only", 3,
       {{0, press(Key::Escape), true}, {1, press(Key::A)}, {2, TextInput{"a"}}},
       {false, true, true}},
      {"a repaint before a taken key", 5,
       {{1, press(Key::Escape), true}, {2, press(Key::A)}, {3, TextInput{"a"}}},
       {true, false, true, true, true}},
      {"window events between the press and its text", 6,
       {{0, press(Key::A)}, {3, TextInput{"a"}}, {4, release(Key::A)}, {5, press(Key::Escape), true}},
       {true, true, true, true, true, false}},
      {"two repaints before a click and a taken key", 5,
       {{2, PointerButton{PointerButtonId::Primary, true, 5, 5}}, {3, press(Key::Escape), true}, {4, press(Key::A)}},
       {true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputCarry carry;
    InputFrame f = start_input_frame(carry);
    bool take_escape = false;
    for (const Placed& p : c.events) {
      add_input_event(f, carry, p.kind, p.source);
      take_escape = take_escape || p.consume_escape;
    }
    if (take_escape) ASSERT_TRUE(consume_escape(f));
    const std::vector<bool> gui = finish_input_frame(f, carry);
    EXPECT_EQ(forward_by_source(f, gui, c.sources), c.want);
  }
}

// A press goes to the reader that takes it, and its repeats follow it in
// this frame and the next ones until the key is released; no other reader
// sees them. A repeat of a press nobody took is nobody's to take.
TEST(InputFrame, ARepeatGoesWhereItsPressWentUntilTheKeyIsReleased) {
  Frame fr;
  fr.add(press(Key::E)).add(TextInput{"e"}).add(press(Key::E, {}, true));
  spend_text_for_nobody(fr.f, true);
  EXPECT_EQ(hold_presses(fr.f, Key::E, KeyHolder::World), 1u);  // the press, and the repeat after it with it
  EXPECT_EQ(take_presses(fr.f, Key::E, KeyHolder::Windows), 0u);
  EXPECT_EQ(count_presses(fr.f, Key::E), 0u);
  EXPECT_EQ(take_presses(fr.f, Key::E, KeyHolder::World), 2u);
  fr.next_frame();
  fr.add(press(Key::E, {}, true)).add(TextInput{"e"}).add(press(Key::E, {}, true)).add(TextInput{"e"});
  EXPECT_EQ(key_holder(fr.f, Key::E), KeyHolder::World);
  EXPECT_FALSE(key_pressed(fr.f, Key::E));
  EXPECT_EQ(take_presses(fr.f, Key::E, KeyHolder::Windows), 0u);
  spend_text_for_nobody(fr.f, true);
  EXPECT_EQ(spend_held_repeats(fr.f), 2u);
  for (const InputEvent& e : fr.f.events) EXPECT_TRUE(e.consumed);  // the letters they typed with them
  // Released: the next press is free again, and the windows take it and its repeats.
  fr.add(release(Key::E));
  EXPECT_EQ(key_holder(fr.f, Key::E), KeyHolder::None);
  fr.add(press(Key::E)).add(press(Key::E, {}, true));
  EXPECT_EQ(take_presses(fr.f, Key::E, KeyHolder::Windows), 2u);
  fr.next_frame();
  fr.add(press(Key::E, {}, true));
  EXPECT_EQ(take_presses(fr.f, Key::E, KeyHolder::World), 0u);
  EXPECT_EQ(take_presses(fr.f, Key::E, KeyHolder::Windows), 1u);
  // A press read by nobody: its repeats go to no holder, and stay readable
  // as they were.
  fr.add(release(Key::E));
  fr.add(press(Key::D));
  fr.next_frame();
  fr.add(press(Key::D, {}, true));
  EXPECT_EQ(take_presses(fr.f, Key::D, KeyHolder::Windows), 0u);
  EXPECT_TRUE(key_pressed(fr.f, Key::D));
  // Focus lost: nothing is held by anyone.
  fr.add(press(Key::U));
  EXPECT_EQ(take_presses(fr.f, Key::U, KeyHolder::Windows), 1u);
  release_all_keys(fr.f, fr.carry);
  EXPECT_EQ(key_holder(fr.f, Key::U), KeyHolder::None);
}

TEST(InputFrame, HeldKeysAndModifiersCarryAcrossFramesAndFocusLossClearsThem) {
  Frame fr;
  fr.add(press(Key::W, kShift));
  fr.next_frame();
  EXPECT_TRUE(key_held(fr.f, Key::W));
  EXPECT_FALSE(key_pressed(fr.f, Key::W));
  EXPECT_TRUE(fr.f.modifiers.shift);
  release_all_keys(fr.f, fr.carry);
  EXPECT_FALSE(key_held(fr.f, Key::W));
}

TEST(InputFrame, CompositionLastsUntilCommittedOrCleared) {
  Frame fr;
  fr.add(Composition{"かな"});
  EXPECT_TRUE(fr.f.composing);
  fr.next_frame();
  EXPECT_TRUE(fr.f.composing);  // still composing in a frame without preedit events
  fr.add(TextInput{"仮名"});
  fr.next_frame();
  EXPECT_FALSE(fr.f.composing);
  fr.add(Composition{"a"}).add(Composition{""});
  EXPECT_TRUE(fr.f.composing);  // some preedit of this frame had text
  fr.next_frame();
  EXPECT_FALSE(fr.f.composing);
}

TEST(InputFrame, PrimaryClickIsAReleaseNearItsPress) {
  Frame fr;
  fr.add(PointerButton{PointerButtonId::Primary, true, 10, 10});
  EXPECT_FALSE(primary_click_released(fr.f, fr.carry));
  fr.next_frame();
  fr.add(PointerButton{PointerButtonId::Primary, false, 14, 13});
  EXPECT_TRUE(primary_click_released(fr.f, fr.carry));  // press in the last frame, 5 px away
  Frame drag;
  drag.add(PointerButton{PointerButtonId::Primary, true, 10, 10}).add(PointerButton{PointerButtonId::Primary, false, 30, 10});
  EXPECT_FALSE(primary_click_released(drag.f, drag.carry));
}

// A frame ended before a loss of the keyboard later in its events is read
// as if the loss had not come yet: a character still owed by a key the
// world took is spent in the part the frame keeps, loss or no loss.
TEST(InputFrame, AFrameEndedBeforeTheKeyboardIsLostStillSpendsWhatTheWorldsKeysOwe) {
  for (const bool lost_after_cut : {false, true}) {
    SCOPED_TRACE(lost_after_cut ? "keyboard lost after the cut" : "keyboard kept");
    Frame fr;
    fr.add(press(Key::R));  // the world has the keyboard; the character comes later
    spend_text_for_nobody(fr.f, true);
    fr.next_frame();
    ASSERT_EQ(fr.carry.debts.text_owed[static_cast<std::size_t>(Key::R)], 1);
    fr.add(TextInput{"r"}).add(press(Key::Tab)).add(press(Key::Escape));
    if (lost_after_cut) release_all_keys(fr.f, fr.carry);
    const std::optional<std::size_t> cut = frame_cut(fr.f, Typist::Field);
    ASSERT_EQ(cut, std::optional<std::size_t>(1));
    defer_input_from(fr.f, *cut);
    spend_text_for_nobody(fr.f, false);
    EXPECT_TRUE(fr.f.events[0].consumed) << "the world's R typed into the field";
  }
}

// The part of a frame before the keyboard's loss owes what was owed
// before it, though the loss is laid before the walk: the world's late
// character there is spent, and a late one after the loss is the field's.
TEST(InputFrame, TheEventsBeforeTheKeyboardsLossOweWhatWasOwedBeforeIt) {
  Frame fr;
  fr.add(press(Key::R));
  spend_text_for_nobody(fr.f, true);
  fr.next_frame();
  fr.add(TextInput{"r"});
  release_all_keys(fr.f, fr.carry);
  fr.add(TextInput{"r"});
  spend_text_for_nobody(fr.f, false);
  EXPECT_TRUE(fr.f.events[0].consumed) << "the world's late character before the loss reached the field";
  EXPECT_FALSE(fr.f.events[1].consumed) << "a character after the loss was spent";
}

// The toolkit drops every key and character of a frame in which the
// window lost the keyboard, and keeps a key down for good when the
// keyboard comes back in the same frame: the loss takes a frame of its
// own. What was typed before it stays in this frame and the loss waits
// with what follows it; a loss with nothing typed before it stays, and
// everything after it waits.
TEST(InputFrame, TheKeyboardsLossTakesAFrameOfItsOwn) {
  struct Row {
    const char* what;
    std::vector<InputEventKind> before, after;
    std::size_t kept;  // events left in this frame
    bool loss_kept;    // the loss is this frame's
  };
  const std::vector<Row> rows = {
      {"text before and after", {TextInput{"a"}}, {TextInput{"b"}}, 1, false},
      {"a key before", {press(Key::Enter)}, {}, 1, false},
      {"first in its frame, a key after", {}, {press(Key::H), TextInput{"h"}}, 0, true},
      {"a pointer before, a composition after", {PointerMove{1.0f, 1.0f}}, {Composition{"k"}}, 1, true},
      {"only pointer events around it", {PointerMove{1.0f, 1.0f}}, {PointerMove{2.0f, 2.0f}}, 1, true},
      {"alone", {}, {}, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Frame fr;
    for (const InputEventKind& e : row.before) fr.add(e);
    const u32 loss = fr.next++;
    release_all_keys(fr.f, fr.carry, loss);
    for (const InputEventKind& e : row.after) fr.add(e);
    EXPECT_TRUE(cut_at_keyboard_loss(fr.f));
    EXPECT_EQ(fr.f.events.size(), row.kept);
    EXPECT_EQ(fr.f.keys_lost_at.has_value(), row.loss_kept);
    EXPECT_EQ(fr.f.deferred_source, std::optional<u32>(row.loss_kept ? loss + 1 : loss));
  }
  // A loss nobody says the platform event of is not cut.
  Frame fr;
  fr.add(TextInput{"a"});
  release_all_keys(fr.f, fr.carry);
  EXPECT_FALSE(cut_at_keyboard_loss(fr.f));
}

// Losing the keyboard ends every debt: a key the world took before the
// window lost the keyboard owes no character once it is back, and a
// character typed into a field then (before its key's press, as input
// methods send it) reaches the field.
TEST(InputFrame, AKeyTheWorldTookBeforeTheKeyboardWasLostOwesNothingAfter) {
  Frame fr;
  fr.add(press(Key::O));  // the world has the keyboard; its character never comes
  release_all_keys(fr.f, fr.carry);
  spend_text_for_nobody(fr.f, true);
  fr.next_frame();
  EXPECT_FALSE(fr.carry.debts.world_pressed.test(static_cast<std::size_t>(Key::O)));
  EXPECT_EQ(fr.carry.debts.text_owed[static_cast<std::size_t>(Key::O)], 0);
  // Back, a field has the keyboard: "o" typed, its character first.
  fr.add(TextInput{"o"}).add(press(Key::O)).add(release(Key::O));
  spend_text_for_nobody(fr.f, false);
  EXPECT_FALSE(fr.f.events[0].consumed) << "the field lost the o typed after the keyboard came back";
}

// The toolkit lets go of every key when the window loses the keyboard: a
// press it saw before the loss is not its any more. Back in the window, a
// new press of that key the client consumed keeps its repeats from the
// toolkit, which would read the first as a fresh press.
TEST(InputFrame, AKeyTheToolkitSawBeforeTheKeyboardWasLostIsNotItsAfter) {
  Frame fr;
  fr.add(press(Key::Escape));
  release_all_keys(fr.f, fr.carry);
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), std::vector<bool>{true});
  fr.f = start_input_frame(fr.carry);
  fr.add(press(Key::Escape)).add(press(Key::Escape, {}, true));
  ASSERT_EQ(consume_key(fr.f, Key::Escape), 2u);
  fr.add(press(Key::Escape, {}, true));  // a repeat in a part nobody reads
  EXPECT_EQ(finish_input_frame(fr.f, fr.carry), (std::vector<bool>{false, false, false}));
}

// The world reads one key a frame with its own characters: one per press
// or repeat, none when it came ahead of the press. Another character of
// the same key waits for the next frame, where the key read may have
// opened a line (the reply key) that types it. A pane steps once a frame,
// so each repeat of its keys takes a frame of its own.
TEST(InputFrame, AWorldKeysFrameKeepsOnlyItsOwnCharacters) {
  struct Row {
    const char* what;
    i8 r_owed;  // an earlier press of R still owes this many
    std::vector<InputEventKind> events;
    std::optional<std::size_t> cut;
  };
  const std::vector<Row> rows = {
      {"R, its character, then an R typed ahead of its press", 0,
       {press(Key::R), TextInput{"r"}, release(Key::R), TextInput{"r"}, press(Key::R)}, 3},
      {"a character ahead of the press, then another", 0, {TextInput{"r"}, press(Key::R), TextInput{"r"}}, 2},
      {"an earlier press's late character, then the press and its own", 1,
       {TextInput{"r"}, press(Key::R), TextInput{"r"}}, std::nullopt},
      {"a held world key's repeats with theirs", 0,
       {press(Key::G), TextInput{"g"}, press(Key::G, {}, true), TextInput{"g"}, press(Key::G, {}, true),
        TextInput{"g"}, release(Key::G)},
       std::nullopt},
      {"a pane key's repeat", 0, {press(Key::J), TextInput{"j"}, press(Key::J, {}, true), TextInput{"j"}}, 2},
      {"a pane key's repeat after another key", 0, {press(Key::L), TextInput{"l"}, press(Key::ArrowDown, {}, true)}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InputCarry carry;
    carry.debts.text_owed[static_cast<std::size_t>(Key::R)] = row.r_owed;
    Frame fr{carry};
    for (const InputEventKind& e : row.events) fr.add(e);
    EXPECT_EQ(frame_cut(fr.f, Typist::World), row.cut);
  }
}

// A character ahead of its key's press is that press's only until another
// named key is pressed, in whatever frames the keys fall: an input
// method's own "r", then L, then the reply key leaves R owing its
// character, which must not reach the line R opened.
TEST(InputFrame, ACharacterAheadOfItsKeyIsCreditedUntilAnotherNamedKeyInEventOrder) {
  struct Row {
    const char* what;
    std::vector<InputEventKind> world;
    bool r_owes;
  };
  const std::vector<Row> rows = {
      {"ahead of its press", {TextInput{"r"}, press(Key::R), release(Key::R)}, false},
      {"another key in between", {TextInput{"r"}, press(Key::L), TextInput{"l"}, release(Key::L), press(Key::R)}, true},
      {"a key the client does not name in between", {TextInput{"r"}, press(Key::Other), press(Key::R), release(Key::R)}, false},
  };
  for (const Row& row : rows) {
    // All in one frame, then each event in a frame of its own.
    for (const bool one_frame : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (one_frame ? ", one frame" : ", a frame each"));
      Frame fr;
      for (const InputEventKind& e : row.world) {
        fr.add(e);
        if (one_frame) continue;
        spend_text_for_nobody(fr.f, true);
        fr.next_frame();
      }
      spend_text_for_nobody(fr.f, true);
      fr.next_frame();
      // The line R opened types: R's late character comes.
      fr.add(TextInput{"r"});
      spend_text_for_nobody(fr.f, false);
      EXPECT_EQ(fr.f.events[0].consumed, row.r_owes);
    }
  }
}

// The toolkit moves its focus on a Tab it reads, from a field or from none;
// the field it moves to takes the keyboard when next drawn, so the keys
// after the Tab wait a frame (noted in the carry for one frame).
TEST(InputFrame, ATabTheToolkitReadsIsNotedForOneFrame) {
  struct Row {
    const char* what;
    Typist typist;
    KeyMods mods;
    bool consumed;
    bool noted;
  };
  const Row rows[] = {
      {"Tab in a field", Typist::Field, {}, false, true},
      {"Shift+Tab in a field", Typist::Field, kShift, false, true},
      {"Ctrl+Tab in a field", Typist::Field, kCtrl, false, false},
      {"Tab the client took", Typist::Field, {}, true, false},
      {"Tab in the world, no field holding the keyboard", Typist::World, {}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Frame fr;
    fr.f.typist = row.typist;
    fr.add(press(Key::Tab, row.mods));
    if (row.consumed) fr.f.events[0].consumed = true;
    fr.next_frame();
    EXPECT_EQ(fr.carry.field_tabbed, row.noted);
    fr.next_frame();
    EXPECT_FALSE(fr.carry.field_tabbed);
  }
}

// A character that came a frame ahead of its key's press (credited in the
// carry) is that press's: the press's frame keeps no character of it, so
// a later one of the same key waits for the line the key may have opened.
TEST(InputFrame, APressWhoseCharacterCameAFrameAheadKeepsNoneInItsFrame) {
  Frame fr;
  fr.add(TextInput{"r"});
  spend_text_for_nobody(fr.f, true);
  fr.next_frame();
  ASSERT_EQ(fr.carry.debts.text_owed[static_cast<std::size_t>(Key::R)], -1);
  fr.add(press(Key::R)).add(release(Key::R)).add(TextInput{"r"}).add(press(Key::R));
  EXPECT_EQ(frame_cut(fr.f, Typist::World), std::optional<std::size_t>(2));
}

}  // namespace
}  // namespace talvo
