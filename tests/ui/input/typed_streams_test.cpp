// Key streams typed through the real input layer in every state the world
// view has (a target, a corpse, a ground item and a trader in reach, the
// inventory or character window open, the drop question up, the pals
// drawer open), split into frames every way the frame loop hands them
// over: one key a frame, all in one frame, and random cuts between any two
// events (a key's press, its character and its release may fall in
// different frames). Whatever the split, the result is what slow typing
// gives: the lines sent and their channels, the windows, the target, the
// glide, auto-attack, the loot, the line's text and focus.
//
// The streams mix every key the world reads with the line's openers,
// editing keys (tapped and held), Ctrl shortcuts, Escape, non-ASCII text
// and characters that come before their key. Fixed seeds; the rows below
// are the streams that once depended on the split.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "base/random.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/interaction.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "proto/terrain.hpp"
#include "ui/input/routed_frame_test.hpp"

namespace talvo::test::typed_streams {
namespace {

// One key of a stream: the events a hand makes with it.
struct Stroke {
  std::string name;
  std::vector<SDL_Event> events;
};

SDL_Event with_repeat(SDL_Event e) {
  e.key.repeat = 1;
  return e;
}

// A key typed (press, its character, release), its character before its
// press, or held (the press, two repeats with their characters, release).
enum class Hand : u8 { Tap, TextFirst, Held };

Stroke stroke(SDL_Keycode key, const char* text, Hand hand, Uint16 mod = KMOD_NONE, std::string name = {}) {
  Stroke s;
  s.name = name.empty() ? (text != nullptr ? std::string(text) : SDL_GetKeyName(key)) : std::move(name);
  const SDL_Event down = key_event(key, true, mod);
  // A shortcut's or a shifted key's modifier goes down first and up last,
  // as a hand makes it: the toolkit reads Ctrl and Shift off each key event.
  const SDL_Keycode modifier = (mod & KMOD_CTRL) != 0 ? SDLK_LCTRL : (mod & KMOD_SHIFT) != 0 ? SDLK_LSHIFT : 0;
  if (modifier != 0) s.events.push_back(key_event(modifier, true, mod));
  if (hand == Hand::TextFirst && text != nullptr) s.events.push_back(text_event(text));
  s.events.push_back(down);
  if (hand != Hand::TextFirst && text != nullptr) s.events.push_back(text_event(text));
  if (hand == Hand::Held) {
    s.name += "(held)";
    for (int i = 0; i < 2; ++i) {
      s.events.push_back(with_repeat(down));
      if (text != nullptr) s.events.push_back(text_event(text));
    }
  }
  s.events.push_back(key_event(key, false, mod));
  if (modifier != 0) s.events.push_back(key_event(modifier, false));
  return s;
}

// The keys a stream draws from.
Stroke random_stroke(std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 99);
  const auto hand = [&] {
    const int h = pick(rng);
    return h < 70 ? Hand::Tap : h < 85 ? Hand::TextFirst : Hand::Held;
  };
  const int k = pick(rng);
  // The world's keys.
  static constexpr const char* kWorldLetters = "ergihclqb";
  if (k < 30) {
    const char c = kWorldLetters[pick(rng) % 9];
    const char text[2] = {c, 0};
    return stroke(static_cast<SDL_Keycode>(c), text, hand());
  }
  if (k < 33) return stroke(SDLK_BACKQUOTE, "`", hand());
  if (k < 36) return stroke(SDLK_1, "1", Hand::Tap);
  if (k < 40) return stroke(SDLK_TAB, nullptr, Hand::Tap, pick(rng) % 2 ? KMOD_LSHIFT : KMOD_NONE);
  // The openers.
  if (k < 48) return stroke(SDLK_RETURN, nullptr, Hand::Tap);
  if (k < 52) return stroke(SDLK_SLASH, "/", hand());
  if (k < 54) return stroke(SDLK_SEMICOLON, ":", Hand::Tap, KMOD_LSHIFT, ":");
  if (k < 56) return stroke(SDLK_SLASH, "?", Hand::Tap, KMOD_LSHIFT, "?");
  // Editing keys, Escape.
  if (k < 60) return stroke(SDLK_ESCAPE, nullptr, Hand::Tap);
  if (k < 65) return stroke(SDLK_BACKSPACE, nullptr, pick(rng) % 3 ? Hand::Tap : Hand::Held);
  if (k < 72) {
    static constexpr SDL_Keycode kEditing[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_HOME, SDLK_END, SDLK_DELETE};
    return stroke(kEditing[pick(rng) % 5], nullptr, pick(rng) % 4 ? Hand::Tap : Hand::Held);
  }
  // Ctrl shortcuts.
  if (k < 78) {
    static constexpr const char* kShortcuts = "acvxz";
    const char c = kShortcuts[pick(rng) % 5];
    return stroke(static_cast<SDL_Keycode>(c), nullptr, Hand::Tap, KMOD_LCTRL, fmt::format("^{}", char(c - 32)));
  }
  // Text no world key reads, and text no key names.
  if (k < 95) {
    static constexpr const char* kPlain = "ouyn";
    const char c = kPlain[pick(rng) % 4];
    const char text[2] = {c, 0};
    return stroke(static_cast<SDL_Keycode>(c), text, hand());
  }
  Stroke s;
  s.name = "é";
  s.events = {text_event("é")};
  return s;
}

// A line of the log: its channel (tag, and the peer of a tell) and text.
struct LogLine {
  ChatLineTag tag = ChatLineTag::System;
  std::string peer;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// Everything a run leaves that a user or another player sees.
struct Outcome {
  std::vector<LogLine> lines;
  u8 glide = 0;
  bool auto_attack = false;
  // The kind of target: which creature is nearest moves with the sandbox's
  // creatures, which the frames' count moves.
  int target = -1;
  bool character_window = false, inventory_tab = false, field_book = false, pals_drawer = false, loot = false;
  bool merchant = false, drop_question = false;
  std::size_t corpse_items = 0, ground_items = 0;
  bool cursor_item = false;
  std::string line_text;
  bool line_open = false;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "lines:";
  for (const LogLine& l : o.lines) os << "\n  [" << int(l.tag) << (l.peer.empty() ? "" : " " + l.peer) << "] " << l.text;
  return os << "\nglide " << int(o.glide) << " attack " << o.auto_attack << " target "
            << o.target << " window " << o.character_window << "/" << o.inventory_tab
            << " book " << o.field_book << " pals " << o.pals_drawer << " loot " << o.loot << " merchant "
            << o.merchant << " question " << o.drop_question << " corpse items " << o.corpse_items << " ground "
            << o.ground_items << " cursor " << o.cursor_item << "\nline '" << o.line_text << "' open " << o.line_open;
}

// The states a stream is typed in.
enum class Scene : u8 { Target, Corpse, GroundItem, Trader, Inventory, CharacterWindow, DropQuestion, PalsDrawer };
constexpr Scene kScenes[] = {Scene::Target,    Scene::Corpse,          Scene::GroundItem,   Scene::Trader,
                             Scene::Inventory, Scene::CharacterWindow, Scene::DropQuestion, Scene::PalsDrawer};
const char* scene_name(Scene s) {
  constexpr const char* kNames[] = {"target",    "corpse",           "ground item",   "trader",
                                    "inventory", "character window", "drop question", "pals drawer"};
  return kNames[static_cast<int>(s)];
}

class TypedStreams : public RoutedFrameTest {
 protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    idle();
  }

  // No line, nothing open, the avatar standing still in the open desert,
  // someone to reply to; then the scene.
  void lay(Scene scene) {
    ClientApp& app = *app_;
    // The last run's keys are all read first: none may fall into this one.
    idle(1);
    ASSERT_FALSE(feed_.events_left()) << "keys still waiting after the last run";
    release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
    app.gui_focus.surrender_focus();
    app.input_routing.chat.input_text.clear();
    app.input_routing.chat.window_inputs.clear();
    ImGui::SetClipboardText("pasted");
    app.world_actions.loot = {};
    app.sheet->character_window_open = false;
    app.sheet->merchant_open = false;
    app.sheet->drop_confirm_request = false;
    app.sheet->cursor.reset();
    app.field_book.open = false;
    app.pals.drawer_open = false;
    VectorWorld& w = app.world;
    w.avatar_x = 30.0f;
    w.avatar_z = 30.0f;
    w.auto_run_mode = 0;
    w.auto_run = false;
    w.auto_attack = false;
    w.sitting = false;
    w.ducking = false;
    w.corpses.clear();
    w.ground_items.clear();
    // No creature to fight: a fight's luck and length are not the keys'.
    w.sandbox_creatures.clear();
    w.target = target::SelfOperator{};
    w.ability_cooldowns = {};
    w.endurance = 100.0f;
    ChatDeck& deck = app.chat_deck;
    deck.reply_alias = "kes";
    switch (scene) {
      case Scene::Target: w.target = target::Operator{"oasis_warden"}; break;
      case Scene::Corpse: corpse_in_reach(app, true); break;
      case Scene::GroundItem: {
        GroundItem item;
        item.id_key = "cracked_staff";
        item.ground_id = 4;
        item.sandbox_made = true;
        item.x = 31.0f;
        item.z = 30.0f;
        item.y = ground_height(item.x, item.z);
        w.ground_items.push_back(item);
        break;
      }
      case Scene::Trader:
        w.avatar_x = kKraaVekPlace.x + 1.0f;
        w.avatar_z = kKraaVekPlace.z;
        break;
      case Scene::Inventory:
        app.sheet->character_tab = CharacterTab::Inventory;
        app.sheet->character_window_open = true;
        break;
      case Scene::CharacterWindow:
        app.sheet->character_tab = CharacterTab::Skills;
        app.sheet->character_window_open = true;
        break;
      case Scene::DropQuestion:
        app.sheet->cursor = item_from_key("cracked_staff", 1);
        app.sheet->drop_confirm_request = true;
        break;
      case Scene::PalsDrawer: app.pals.drawer_open = true; break;
    }
    idle(3);
    deck.scheduled_lines.clear();  // the sandbox's answers and its chatter stay out of the log
    deck.ambient_next_at = 1e12;
    deck.lines.clear();
  }

  Outcome outcome() const {
    const ClientApp& app = *app_;
    Outcome out;
    // Per channel, in order: a command answered in the log answers in the
    // frame's world step, after lines the routing sent in that frame.
    for (const ChatLine& l : app.chat_deck->lines) {
      if (l.kind.tag == ChatLineTag::TellIn || l.text.starts_with("[COMBAT]")) continue;
      std::string text = l.text;
      // A cooldown's seconds left count the frames, not the keys.
      if (text.find("remaining)") != std::string::npos)
        std::ranges::replace_if(text, [](char c) { return c >= '0' && c <= '9'; }, '#');
      out.lines.push_back({l.kind.tag, l.kind.peer, std::move(text)});
    }
    std::ranges::stable_sort(out.lines, [](const LogLine& a, const LogLine& b) {
      return std::tie(a.tag, a.peer) < std::tie(b.tag, b.peer);
    });
    const VectorWorld& w = app.world;
    out.glide = w.auto_run_mode;
    out.auto_attack = w.auto_attack;
    out.target = w.target ? static_cast<int>(w.target->index()) : -1;
    out.character_window = app.sheet->character_window_open;
    out.inventory_tab = app.sheet->character_tab == CharacterTab::Inventory;
    out.field_book = app.field_book.open;
    out.pals_drawer = app.pals.drawer_open;
    out.loot = app.world_actions.loot.open;
    out.merchant = app.sheet->merchant_open;
    out.drop_question = app.sheet->drop_confirm_request;
    for (const WorldCorpse& c : w.corpses) out.corpse_items += c.items.size();
    out.ground_items = w.ground_items.size();
    out.cursor_item = app.sheet->cursor.has_value();
    out.line_text = app.input_routing.chat.input_text;
    out.line_open = chat_has_keyboard_focus(app.chat_deck, app.input_routing.chat, app.gui_focus) ||
                    app.gui_focus.wants_keyboard();
    return out;
  }

  // The stream's frames take no time and the rules draw from the same
  // seed: how many frames a split makes must not move a creature, end a
  // cooldown or change a roll, or the comparison would be of luck.
  Outcome run(Scene scene, const std::vector<std::vector<SDL_Event>>& frames) {
    lay(scene);
    static_cast<Xoshiro256&>(thread_random()) = Xoshiro256(0x7a1b0u);
    app_->world->rng_state = 0x5eed5eedu;
    frame_seconds_ = 0.0;
    for (const std::vector<SDL_Event>& f : frames) routed_frame(f);
    idle(4);
    frame_seconds_ = 1.0 / 60.0;
    return outcome();
  }

  // At a hand's pace: each key in a frame of its own, then two idle ones.
  Outcome typed_slowly(Scene scene, const std::vector<Stroke>& strokes) {
    std::vector<std::vector<SDL_Event>> frames;
    for (const Stroke& s : strokes) {
      frames.push_back(s.events);
      frames.emplace_back();
      frames.emplace_back();
    }
    return run(scene, frames);
  }

  static std::vector<SDL_Event> all_events(const std::vector<Stroke>& strokes) {
    std::vector<SDL_Event> out;
    for (const Stroke& s : strokes) out.insert(out.end(), s.events.begin(), s.events.end());
    return out;
  }

  // The splits every stream is tried in: all in one frame, one key a
  // frame, and `random` cuts between any two events.
  void expect_every_split_as_slow(Scene scene, const std::vector<Stroke>& strokes, std::mt19937& rng, int random,
                                  const std::string& label) {
    std::string keys;
    for (const Stroke& s : strokes) keys += (keys.empty() ? "" : " ") + s.name;
    SCOPED_TRACE(fmt::format("{} in scene {}: {}", label, scene_name(scene), keys));
    const Outcome slow = typed_slowly(scene, strokes);
    const std::vector<SDL_Event> events = all_events(strokes);
    ASSERT_EQ(run(scene, {events}), slow) << "all in one frame";
    std::vector<std::vector<SDL_Event>> per_key;
    for (const Stroke& s : strokes) per_key.push_back(s.events);
    ASSERT_EQ(run(scene, per_key), slow) << "one key a frame";
    std::bernoulli_distribution cut(0.3);
    for (int n = 0; n < random; ++n) {
      std::vector<std::vector<SDL_Event>> frames(1);
      std::string where;
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0 && cut(rng)) {
          frames.emplace_back();
          where += fmt::format(" {}", i);
        }
        frames.back().push_back(events[i]);
      }
      ASSERT_EQ(run(scene, frames), slow) << "split " << n << " at events" << where;
    }
  }
};

std::vector<Stroke> strokes_of(std::string_view typed) {
  std::vector<Stroke> out;
  for (const char c : typed) {
    if (c == '\n') out.push_back(stroke(SDLK_RETURN, nullptr, Hand::Tap));
    else if (c == '\t') out.push_back(stroke(SDLK_TAB, nullptr, Hand::Tap));
    else if (c == '\x1b') out.push_back(stroke(SDLK_ESCAPE, nullptr, Hand::Tap));
    else if (c == '\b') out.push_back(stroke(SDLK_BACKSPACE, nullptr, Hand::Tap));
    else if (c == ' ') out.push_back(stroke(SDLK_SPACE, " ", Hand::Tap));
    else if (c == '/') out.push_back(stroke(SDLK_SLASH, "/", Hand::Tap));
    else {
      const char text[2] = {c, 0};
      out.push_back(stroke(static_cast<SDL_Keycode>(c), text, Hand::Tap));
    }
  }
  return out;
}

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The streams that depended on the split: the reply key then letters, Tab
// then a line, a world letter's character after the opening Enter, I and
// E before it, editing keys and shortcuts in the line's first frames, the
// drop question up, Shift+"/" and a late slash character, Escape in a
// field.
TEST_F(TypedStreams, TheStreamsThatOnceDependedOnTheSplit) {
  const Stroke held_backspace = stroke(SDLK_BACKSPACE, nullptr, Hand::Held);
  const Stroke left = stroke(SDLK_LEFT, nullptr, Hand::Tap);
  const Stroke home = stroke(SDLK_HOME, nullptr, Hand::Tap);
  const Stroke del = stroke(SDLK_DELETE, nullptr, Hand::Tap);
  const Stroke paste = stroke(SDLK_v, nullptr, Hand::Tap, KMOD_LCTRL, "^V");
  const Stroke select_all = stroke(SDLK_a, nullptr, Hand::Tap, KMOD_LCTRL, "^A");
  const Stroke question = stroke(SDLK_SLASH, "?", Hand::Tap, KMOD_LSHIFT, "?");
  Stroke late_slash;  // the slash's character two keys after its press
  late_slash.name = "/(late)";
  late_slash.events = {key_event(SDLK_SLASH, true), key_event(SDLK_SLASH, false)};
  std::vector<Stroke> say_late = std::vector<Stroke>{late_slash} + strokes_of("sa");
  Stroke slash_text;
  slash_text.name = "(/)";
  slash_text.events = {text_event("/")};
  say_late.push_back(slash_text);
  say_late = say_late + strokes_of("y hi\n");

  // The letter's character after the Enter that opens the line.
  Stroke g_late;
  g_late.name = "g+⏎(g)";
  g_late.events = {key_event(SDLK_g, true), key_event(SDLK_RETURN, true), key_event(SDLK_RETURN, false),
                   text_event("g"), key_event(SDLK_g, false)};

  struct Row {
    const char* what;
    Scene scene;
    std::vector<Stroke> strokes;
  };
  const std::vector<Row> rows = {
      {"reply then letters", Scene::Target, strokes_of("rhi\n")},
      {"reply then glide letters", Scene::Target, strokes_of("rgo\n")},
      {"reply over a corpse", Scene::Corpse, strokes_of("rhello\n")},
      {"tab then a line", Scene::Target, strokes_of("\t\nhi\n")},
      {"tab then a line, inventory open", Scene::Inventory, strokes_of("\t\nhi\n")},
      {"letter then the opening enter", Scene::Target, strokes_of("g\nhi\n")},
      {"a letter's character after the opening enter", Scene::Target,
       std::vector<Stroke>{g_late} + strokes_of("hi\n")},
      {"i and e before the opening enter", Scene::Corpse, strokes_of("ie\nok")},
      {"held backspace in the opening frame", Scene::Target,
       strokes_of("\nabcd") + std::vector<Stroke>{held_backspace} + strokes_of("\n")},
      {"cursor keys in the opening frame", Scene::Target,
       strokes_of("\nab") + std::vector<Stroke>{left} + strokes_of("c") + std::vector<Stroke>{home, del} +
           strokes_of("\n")},
      {"a line opened under the drop question", Scene::DropQuestion, strokes_of("\nhi\x1b\x1b")},
      {"shortcuts next to enter", Scene::Target,
       strokes_of("\nab") + std::vector<Stroke>{select_all} + strokes_of("x") + std::vector<Stroke>{paste} +
           strokes_of("\n")},
      {"shift slash", Scene::Target, std::vector<Stroke>{question} + strokes_of("hi")},
      {"a slash whose character comes late", Scene::Target, say_late},
      {"a world letter next to a shortcut", Scene::GroundItem, strokes_of("nbl") + std::vector<Stroke>{select_all} +
                                                                   strokes_of("e")},
      {"the book's key after a line sent", Scene::GroundItem,
       strokes_of("y\no\n") + std::vector<Stroke>{stroke(SDLK_b, "b", Hand::Held)} + strokes_of("u")},
      {"undo in the line the reply key opened", Scene::CharacterWindow,
       strokes_of("glr") + std::vector<Stroke>{stroke(SDLK_z, nullptr, Hand::Tap, KMOD_LCTRL, "^Z")} +
           strokes_of("\t")},
      {"undo of what the line's first frame typed", Scene::Target,
       strokes_of("\nab") + std::vector<Stroke>{stroke(SDLK_z, nullptr, Hand::Tap, KMOD_LCTRL, "^Z")} +
           strokes_of("c\n")},
      {"a shifted slash's press then another line", Scene::Target,
       std::vector<Stroke>{question} + strokes_of("\x1b\n") + std::vector<Stroke>{stroke(SDLK_SLASH, "/", Hand::TextFirst)} +
           strokes_of("hi")},
  };
  std::mt19937 rng(0x7e5a11u);
  for (const Row& row : rows) expect_every_split_as_slow(row.scene, row.strokes, rng, 4, row.what);

  // What slow typing gives for a few of them, as a user reads it.
  EXPECT_EQ(typed_slowly(Scene::Target, strokes_of("rhi\n")).lines,
            (std::vector<LogLine>{{ChatLineTag::TellOut, "kes", "hi"}}));
  EXPECT_EQ(typed_slowly(Scene::Target, strokes_of("\t\nhi\n")).lines,
            (std::vector<LogLine>{{ChatLineTag::Say, {}, "hi"}}));
  EXPECT_EQ(typed_slowly(Scene::Target, rows[6].strokes).lines,
            (std::vector<LogLine>{{ChatLineTag::Say, {}, "hi"}}))
      << "the letter's character went into the line";
  const Outcome asked_what = typed_slowly(Scene::Target, rows[12].strokes);
  EXPECT_FALSE(asked_what.line_open) << "Shift+/ opened the line";
  EXPECT_EQ(asked_what.line_text, "");
  const Outcome pasted = typed_slowly(Scene::Target, rows[11].strokes);
  EXPECT_EQ(pasted.lines, (std::vector<LogLine>{{ChatLineTag::Say, {}, "xpasted"}}));
  EXPECT_TRUE(typed_slowly(Scene::GroundItem, rows[15].strokes).field_book) << "the line's field kept the B";
  EXPECT_EQ(typed_slowly(Scene::CharacterWindow, rows[16].strokes).line_text, "/tell kes ")
      << "Ctrl+Z undid an edit of the field's last line";
  EXPECT_EQ(typed_slowly(Scene::Target, rows[18].strokes).line_text, "/hi")
      << "the shifted slash's character was still owed";
  const Outcome asked = typed_slowly(Scene::DropQuestion, rows[10].strokes);
  EXPECT_FALSE(asked.drop_question) << "the first Escape answers the question";
  EXPECT_FALSE(asked.line_open) << "the second closes the line";
  EXPECT_EQ(asked.line_text, "hi");
}

// Random streams over every key, in every scene.
TEST_F(TypedStreams, RandomStreamsInEverySceneGiveWhatSlowTypingGives) {
  std::mt19937 rng(0x51a7e5u);
  std::mt19937 cuts(rng());
  std::uniform_int_distribution<int> length(6, 14);
  for (const Scene scene : kScenes) {
    for (int n = 0; n < 3; ++n) {
      std::vector<Stroke> strokes;
      const int keys = length(rng);
      for (int i = 0; i < keys; ++i) strokes.push_back(random_stroke(rng));
      expect_every_split_as_slow(scene, strokes, cuts, 2, fmt::format("stream {}", n));
    }
  }
}


}  // namespace
}  // namespace talvo::test::typed_streams
