/*
 * Feeds made-up keyboard and gamepad frames to read_world_keys and checks what comes out: changes
 * to the world, events consumed in the frame, world events queued and the result. A test fills an
 * InputFrame through an InputCarry, hands it to KeyRun::run with gates for open windows or a
 * claimed keyboard, and reads everything back from the KeyRun. The world, the gui focus and the
 * event list live on between runs of one KeyRun, so a test that runs twice sees the second frame
 * act on what the first one left.
 */
#include "client/world/world_keys.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_targeting.hpp"
#include "world_test_support.hpp"

namespace talvo {
namespace {

constexpr KeyMods kNone{};
constexpr KeyMods kShift{.shift = true};
constexpr KeyMods kCtrl{.ctrl = true};
constexpr KeyMods kAlt{.alt = true};
constexpr KeyMods kCtrlShift{.ctrl = true, .shift = true};
constexpr KeyMods kAltShift{.alt = true, .shift = true};
// Designated initialisers must follow the order in which KeyMods declares its fields, so alt is
// written before ctrl here whatever the constant's name says.
constexpr KeyMods kCtrlAlt{.alt = true, .ctrl = true};

struct Press {
  Key key;
  KeyMods mods{};
};

// Builds one frame of key presses with no releases, so each key also counts as held. The carry is
// local, so nothing held here reaches a later frame. The presses are numbered 0, 1, 2 in list
// order.
InputFrame frame_of(std::initializer_list<Press> presses) {
  InputCarry carry;
  InputFrame f = start_input_frame(carry);
  u32 n = 0;
  for (const Press& p : presses) add_input_event(f, carry, KeyPress{p.key, true, false, p.mods}, n++);
  return f;
}

// Dry open ground north of the spawn lagoon, facing north, with two relay
// creatures ahead (5 and 20 away) and two corpses (3 and 30 away); the
// Sentinels and skiffs far off.
VectorWorld relay_field() {
  VectorWorld w = make_fixture_world(true);
  w.avatar_x = 30.0f;
  w.avatar_z = 30.0f;
  // With both angles at 0 the view runs along +z. The creatures and corpses all stand at x 30, so
  // the distance to each is simply its z minus 30.
  w.avatar_yaw = 0.0f;
  w.camera_yaw_offset = 0.0f;
  add_relay_mob(w, 1, MobKind::DesertSnake, 3, 30.0f, 35.0f);
  add_relay_mob(w, 2, MobKind::DesertSnake, 3, 30.0f, 50.0f);
  add_corpse(w, 7, "a_desert_snake", 30.0f, 33.0f);
  add_corpse(w, 8, "a_desert_snake", 30.0f, 60.0f);
  // Left at their fixture places, these could turn up among the expected targets in the lists
  // sorted by distance.
  for (Sentinel& s : w.sentinels) s.x = s.z = 900.0f;
  for (u8 i = 0; i < SKIFF_COUNT; ++i) place_skiff(w, i, -900.0f, 900.0f + 10.0f * i, 0.0f);
  return w;
}

// Holds all that one call reads and writes. Each run replaces result but only adds to events, so a
// test that counts the events of a single frame has to clear the list first.
struct KeyRun {
  explicit KeyRun(VectorWorld world) : w(std::move(world)) {}
  VectorWorld w;
  SimpleFocus gui;
  std::vector<WorldEvent> events;
  WorldKeyResult result;

  void run(InputFrame& f, const WorldKeyGates& gates = {}, const GamepadFrame& pad = {}) {
    result = read_world_keys(w, f, gui, pad, gates, events);
  }
};

TEST(WorldKeys, TabFamilyPrecedence) {
  struct Case {
    const char* name;
    KeyMods mods;
    WorldTarget expected;
  };
  // Every case starts with no target, so forward takes the first entry of a list and backward the
  // last. Plain Tab walks the creatures in view, 1 at 5 and 2 at 20. Ctrl+Tab walks the corpses, 7
  // at 3 and 8 at 30, and passes over the creatures between them.
  const Case cases[] = {
      {"Tab cycles in view forward", kNone, target::Mob{1}},
      {"Shift+Tab cycles in view backward", kShift, target::Mob{2}},
      {"Ctrl+Tab cycles by distance forward", kCtrl, target::Corpse{7}},
      {"Ctrl+Shift+Tab cycles by distance backward", kCtrlShift, target::Corpse{8}},
      {"an extra Alt does not stop Tab", kAlt, target::Mob{1}},
      {"an extra Alt does not stop Shift+Tab", kAltShift, target::Mob{2}},
      {"an extra Alt does not stop Ctrl+Tab", kCtrlAlt, target::Corpse{7}},
  };
  for (const Case& c : cases) {
    KeyRun r{relay_field()};
    InputFrame f = frame_of({{Key::Tab, c.mods}});
    r.run(f);
    ASSERT_TRUE(r.w.target.has_value()) << c.name;
    EXPECT_EQ(*r.w.target, c.expected) << c.name;
    // Tab also moves the gui focus to the world's sink and is consumed, so the gui does not use
    // the same press to step between its widgets.
    EXPECT_EQ(r.gui.focused, kWorldTabSink) << c.name;
    EXPECT_EQ(count_presses(f, Key::Tab), 0u) << c.name;
    EXPECT_TRUE(r.result.frame_busy) << c.name;
  }
}

TEST(WorldKeys, TabIsLeftAloneWhileTextIsEditedOrAGameWindowIsOpen) {
  {
    KeyRun r{relay_field()};
    r.gui.focused = kChatInputId;
    r.gui.text_editing = true;
    InputFrame f = frame_of({{Key::Tab}});
    r.run(f);
    EXPECT_FALSE(r.w.target.has_value());
    EXPECT_EQ(r.gui.focused, kChatInputId);
    EXPECT_EQ(count_presses(f, Key::Tab), 1u);
  }
  {
    KeyRun r{relay_field()};
    // An open game window holds back all three keys, and the unhandled presses stay in the frame
    // for the window. M is not held back: it still opens the skills where K does not.
    InputFrame f = frame_of({{Key::Tab}, {Key::Backtick}, {Key::K}});
    r.run(f, {.game_window_open = true});
    EXPECT_FALSE(r.w.target.has_value());
    EXPECT_EQ(count_presses(f, Key::Tab), 1u);
    EXPECT_EQ(count_presses(f, Key::Backtick), 1u);
    EXPECT_FALSE(r.result.open_skills);
    InputFrame m = frame_of({{Key::M}});
    r.run(m, {.game_window_open = true});
    EXPECT_TRUE(r.result.open_skills);
  }
}

TEST(WorldKeys, BacktickTargetsTheNearestAndSwallowsItsText) {
  KeyRun r{relay_field()};
  InputCarry carry;
  InputFrame f = start_input_frame(carry);
  add_input_event(f, carry, KeyPress{Key::Backtick, true, false, {}}, 0);
  // The character typed by the key press arrives as an event of its own. It has to be consumed
  // along with the key, or a text field reading the frame later would receive it; the unrelated x
  // must survive.
  add_input_event(f, carry, TextInput{"`"}, 0);
  add_input_event(f, carry, TextInput{"x"}, 1);
  r.run(f);
  // Corpse 7 is closer, 3 against 5, but Backtick passes over corpses and takes the creature.
  EXPECT_EQ(r.w.target, WorldTarget{target::Mob{1}});
  std::vector<std::string> texts;
  for (const InputEvent& e : f.events)
    if (const auto* t = std::get_if<TextInput>(&e.kind); t && !e.consumed) texts.push_back(t->text);
  EXPECT_EQ(texts, std::vector<std::string>{"x"});

  // Nothing in reach: the target stays and auto-attack goes off.
  KeyRun empty{make_fixture_world(true)};
  empty.w.avatar_x = empty.w.avatar_z = 30.0f;
  empty.w.auto_attack = true;
  InputFrame g = frame_of({{Key::Backtick}});
  empty.run(g);
  EXPECT_FALSE(empty.w.target.has_value());
  EXPECT_FALSE(empty.w.auto_attack);
}

TEST(WorldKeys, PartySlotKeys) {
  struct Case {
    const char* name;
    std::vector<Press> presses;
    bool game_window_open;
    std::optional<WorldTarget> expected;
  };
  const auto op = [](const char* a) { return std::optional<WorldTarget>{target::Operator{a}}; };
  const std::optional<WorldTarget> self = target::SelfOperator{};
  // Alt+n and Fn both mean party slot n, with the local operator in slot 1, so Alt+4 is m3 and F5
  // is m4. When several arrive in one frame, the highest Alt digit wins even over Alt+1. With the
  // F keys, F1 wins over the others, and the highest counts only without it.
  const std::vector<Case> cases = {
      {"Alt+1 is the local operator", {{Key::Num1, kAlt}}, false, self},
      {"Alt+1 and Alt+4 take the highest", {{Key::Num1, kAlt}, {Key::Num4, kAlt}}, false, op("m3")},
      {"Alt+6 is the fifth other member", {{Key::Num6, kAlt}}, false, op("m5")},
      {"a digit without Alt does nothing", {{Key::Num3}}, false, std::nullopt},
      {"F1 and F3 take the local operator", {{Key::F1}, {Key::F3}}, false, self},
      {"F2 and F5 take the highest", {{Key::F2}, {Key::F5}}, false, op("m4")},
      {"F3 alone", {{Key::F3}}, false, op("m2")},
      {"Alt digits wait while a game window is open", {{Key::Num2, kAlt}}, true, std::nullopt},
      {"F keys still work with a game window open", {{Key::F2}}, true, op("m1")},
  };
  for (const Case& c : cases) {
    KeyRun r{make_fixture_world(false)};
    r.w.avatar_x = r.w.avatar_z = 30.0f;
    // This alias belongs to the local operator, so the entry answers as SelfOperator and the five
    // others fill slots 2 to 6.
    add_party_member(r.w, "id0", "@Local_Op");
    for (int i = 1; i <= 5; ++i) add_party_member(r.w, "id" + std::to_string(i), "m" + std::to_string(i));
    InputCarry carry;
    InputFrame f = start_input_frame(carry);
    for (const Press& p : c.presses) add_input_event(f, carry, KeyPress{p.key, true, false, p.mods}, 0);
    r.run(f, {.game_window_open = c.game_window_open});
    EXPECT_EQ(r.w.target, c.expected) << c.name;
  }
}

TEST(WorldKeys, ConsiderOncePerFrameAndNeverWithCtrl) {
  KeyRun r{relay_field()};
  InputFrame f = frame_of({{Key::C}, {Key::C}});
  r.run(f);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(world_event_kind(r.events[0]), WorldEventKind::ConsiderTarget);
  // Without this the ConsiderTarget from the first frame would still be in the list and the check
  // for an empty one would fail.
  r.events.clear();
  InputFrame g = frame_of({{Key::C, kCtrl}});
  r.run(g);
  EXPECT_TRUE(r.events.empty());
}

TEST(WorldKeys, DuckingBreaksACast) {
  for (bool relay : {false, true}) {
    KeyRun r{make_fixture_world(relay)};
    r.w.avatar_x = r.w.avatar_z = 30.0f;
    // Cast kind 0 is a real cast; only NO_CAST means that nothing is being cast.
    r.w.cast_kind = 0;
    r.w.sitting = true;
    r.w.sit_blend = 1.0f;
    InputFrame f = frame_of({{Key::Z}});
    r.run(f);
    EXPECT_TRUE(r.w.ducking);
    EXPECT_FALSE(r.w.sitting);
    EXPECT_EQ(r.w.sit_blend, 0.0f);
    EXPECT_EQ(r.w.cast_kind, NO_CAST);
    ASSERT_EQ(r.events.size(), 1u);
    // With a relay the broken cast is reported as an event of its own, while offline the player
    // gets the log line directly. The world fields change at once in both.
    if (relay) {
      EXPECT_EQ(world_event_kind(r.events[0]), WorldEventKind::CancelCastDuck);
    } else {
      ASSERT_EQ(world_event_kind(r.events[0]), WorldEventKind::LogLine);
      EXPECT_EQ(std::get<world_event::LogLine>(r.events[0]).text, "[SYS] // Your concentration is broken!");
    }
    // A second Z stands up again without another event.
    InputFrame g = frame_of({{Key::Z}});
    r.run(g);
    EXPECT_FALSE(r.w.ducking);
    EXPECT_EQ(r.events.size(), 1u);
  }
}

TEST(WorldKeys, SwimmingTurnsZIntoDiving) {
  ScopedWorldTime pinned(0.0);
  KeyRun r{make_fixture_world(false)};
  r.w.avatar_x = 300.0f;
  r.w.avatar_z = 3000.0f;
  r.w.ducking = true;
  ASSERT_TRUE(swimming_test(r.w)) << "the test point must be open sea";
  // swimming_test has just cleared the flag. It is set again so that the check after the run shows
  // that read_world_keys clears it too.
  r.w.ducking = true;
  InputCarry carry;
  InputFrame f = start_input_frame(carry);
  add_input_event(f, carry, KeyPress{Key::Z, true, false, {}}, 0);
  r.run(f);
  EXPECT_TRUE(r.result.keys.swimming);
  EXPECT_FALSE(r.w.ducking);  // the test itself clears it, Z does not toggle
  EXPECT_TRUE(r.result.keys.descend_held);
}

TEST(WorldKeys, ClaimedKeyboardSilencesKeysAndPadButNotAGuiClaim) {
  GamepadFrame pad;
  pad.active = true;
  pad.left_stick_y = 0.5f;
  {
    KeyRun r{relay_field()};
    InputFrame f = frame_of({{Key::W}, {Key::Space}});
    // A claimed keyboard silences the pad as well, so its 0.5 does not reach forward. Suspended
    // world input, further down, does the same.
    r.run(f, {.keyboard_claimed = true}, pad);
    EXPECT_EQ(r.result.keys.forward, 0.0f);
    EXPECT_FALSE(r.result.keys.jump_pressed);
    EXPECT_FALSE(r.result.frame_busy);
  }
  {
    KeyRun r{relay_field()};
    r.gui.focused = kChatInputId;
    r.gui.text_editing = true;
    InputFrame f = frame_of({{Key::W}, {Key::Space}});
    // Text editing in the gui stops only the keys: W would give 1.0, so 0.5 can come from nothing
    // but the stick.
    r.run(f, {}, pad);
    EXPECT_EQ(r.result.keys.forward, 0.5f);  // the pad alone
    EXPECT_FALSE(r.result.keys.jump_pressed);
  }
  {
    KeyRun r{relay_field()};
    InputFrame f = frame_of({{Key::W}});
    r.run(f, {.world_input_suspended = true}, pad);
    EXPECT_EQ(r.result.keys.forward, 0.0f);
    EXPECT_FALSE(r.result.frame_busy);
  }
  {
    KeyRun r{relay_field()};
    InputFrame f = frame_of({{Key::W}});
    // Key and stick are added before the limit: 1.0 + 0.8 = 1.8 becomes 1.0. The blocks above rely
    // on the earlier 0.5, so this one has to stay last.
    pad.left_stick_y = 0.8f;
    r.run(f, {}, pad);
    EXPECT_EQ(r.result.keys.forward, 1.0f);  // clamped
  }
}

TEST(WorldKeys, HeldKeysGiveAxesAndSlowTurns) {
  struct Case {
    const char* name;
    std::vector<Press> presses;
    bool interaction;
    f32 forward, turn, strafe;
    bool turn_keys;
  };
  // Opposite keys cancel, so A and D together turn by -1 + 1 = 0. turn_keys_held is set for the
  // slow Shift turn but not for a plain D. A Shift+Tab in the same frame keeps it false, while the
  // turn axis stays at -1.
  const std::vector<Case> cases = {
      {"W and D", {{Key::W}, {Key::D}}, false, 1.0f, 1.0f, 0.0f, false},
      {"S and A cancel with D", {{Key::S}, {Key::A}, {Key::D}}, false, -1.0f, 0.0f, 0.0f, false},
      {"E with nothing to do sidesteps", {{Key::E}}, false, 0.0f, 0.0f, 1.0f, false},
      {"E with something in reach does not", {{Key::E}}, true, 0.0f, 0.0f, 0.0f, false},
      {"Shift with A turns slowly", {{Key::A, kShift}}, false, 0.0f, -1.0f, 0.0f, true},
      {"Shift+Tab that frame keeps it off", {{Key::A, kShift}, {Key::Tab, kShift}}, false, 0.0f, -1.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    KeyRun r{relay_field()};
    InputCarry carry;
    InputFrame f = start_input_frame(carry);
    for (const Press& p : c.presses) add_input_event(f, carry, KeyPress{p.key, true, false, p.mods}, 0);
    r.run(f, {.interaction_on_offer = c.interaction});
    EXPECT_EQ(r.result.keys.forward, c.forward) << c.name;
    EXPECT_EQ(r.result.keys.turn, c.turn) << c.name;
    EXPECT_EQ(r.result.keys.strafe, c.strafe) << c.name;
    EXPECT_EQ(r.result.keys.turn_keys_held, c.turn_keys) << c.name;
  }
}

// An E that acts on something in reach is the world's: no later reader of
// the frame (a window it opens) sees the press or its letter. With nothing
// in reach E only sidesteps and its press is left to others.
TEST(WorldKeys, AnEThatActsIsSpent) {
  struct Case {
    const char* name;
    KeyMods mods;
    bool interaction;
  };
  const std::vector<Case> cases = {
      {"E by something in reach", kNone, true},
      {"Shift+E by something in reach", kShift, true},
      {"Ctrl+E by something in reach", kCtrl, true},
      {"E with nothing in reach", kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRun r{relay_field()};
    InputCarry carry;
    InputFrame f = start_input_frame(carry);
    add_input_event(f, carry, KeyPress{Key::E, true, false, c.mods}, 0);
    add_input_event(f, carry, TextInput{"e"}, 1);
    r.run(f, {.interaction_on_offer = c.interaction});
    // The press is reported in every case, with or without something in reach; only whether it is
    // consumed depends on the offer.
    EXPECT_TRUE(r.result.keys.interact_pressed);
    EXPECT_EQ(key_pressed(f, Key::E), !c.interaction);
    // Index 1 is the typed letter because it was added second, after the key press.
    EXPECT_EQ(f.events[1].consumed, c.interaction) << "the typed e";
  }
}

TEST(WorldKeys, PadShouldersWrapThroughEveryTargetByDistance) {
  KeyRun r{relay_field()};
  add_remote_operator(r.w, "pal", 30.0f, 40.0f);
  r.w.auto_attack = true;
  GamepadFrame rb;
  rb.active = true;
  rb.right_shoulder = true;
  GamepadFrame lb;
  lb.active = true;
  lb.left_shoulder = true;
  // Sorted: creature 1 (5), pal (10), creature 2 (20), Kraa'Vek (about 50).
  struct Step {
    const GamepadFrame* pad;
    WorldTarget expected;
    bool auto_attack;
  };
  // The list leaves out corpses, or corpse 7 at distance 3 would come first. Auto-attack survives
  // the first step, from no target to a creature, goes off on reaching pal and does not come back
  // on later creatures. From creature 1, LB wraps round to the far end.
  const Step steps[] = {
      {&rb, target::Mob{1}, true},         {&rb, target::Operator{"pal"}, false},
      {&rb, target::Mob{2}, false},        {&rb, target::KraaVek{}, false},
      {&rb, target::Mob{1}, false},        {&lb, target::KraaVek{}, false},
      {&lb, target::Mob{2}, false},
  };
  int n = 0;
  for (const Step& s : steps) {
    // The frame has no keys, so the pad alone acts. The same pad state steps again on each run,
    // with no release needed between.
    InputFrame f = frame_of({});
    r.run(f, {}, *s.pad);
    ASSERT_TRUE(r.w.target.has_value()) << n;
    EXPECT_EQ(*r.w.target, s.expected) << "step " << n;
    EXPECT_EQ(r.w.auto_attack, s.auto_attack) << "step " << n;
    EXPECT_TRUE(r.result.frame_busy);
    ++n;
  }
  EXPECT_EQ(r.w.recall_target, WorldTarget{target::Mob{2}});
  // From no target LB takes the farthest.
  r.w.target.reset();
  InputFrame f = frame_of({});
  r.run(f, {}, lb);
  EXPECT_EQ(r.w.target, WorldTarget{target::KraaVek{}});
}

TEST(WorldKeys, PadGlideCycle) {
  KeyRun r{relay_field()};
  r.w.auto_follow_alias = "pal";
  r.w.sitting = true;
  GamepadFrame click;
  click.active = true;
  click.left_stick_button = true;
  // Each click moves one mode on, 0 to 1 to 2 and back to 0, and auto_run has to agree with the
  // mode after every one. The fourth click shows the wrap.
  const u8 modes[] = {1, 2, 0, 1};
  for (u8 expected : modes) {
    InputFrame f = frame_of({});
    r.run(f, {}, click);
    EXPECT_EQ(r.w.auto_run_mode, expected);
    EXPECT_EQ(r.w.auto_run, expected != 0);
  }
  EXPECT_FALSE(r.w.sitting);
  ASSERT_EQ(r.events.size(), 1u);  // the follow notice only once
  EXPECT_EQ(std::get<world_event::LogLine>(r.events[0]).text, "You are no longer auto-following.");
}

}  // namespace
}  // namespace talvo
