// Key streams typed through the real input layer in every state the world
// view has and in the forms off it, split into frames every way the frame
// loop hands them over. Whatever the split, the result is what slow typing
// gives: the lines sent and their channels, the windows, the target, the
// glide, auto-attack, the loot, what was bought, the line's text and focus,
// each field's text, the field with the keyboard and what a form sent.
//
// Fixed seeds; the rows below are the streams that depended on the split.
#include <functional>

#include "ui/input/typed_streams.hpp"

namespace talvo::test::typed_streams {
namespace {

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

// The forms typed at once, a pane key's repeats falling into frames
// unevenly, the reply key's character ahead of it, and a late character
// after an input method's own: a user sees what slow typing gives.
TEST_F(TypedStreams, FormsPaneKeysAndLateCharactersGiveWhatSlowTypingGives) {
  const Stroke reply = stroke(SDLK_r, "r", Hand::Tap);
  const Stroke reply_text_first = stroke(SDLK_r, "r", Hand::TextFirst);
  struct Row {
    const char* what;
    Scene scene;
    std::vector<Stroke> strokes;
    std::function<void(const Outcome&)> slowly;  // what slow typing gives, as a user reads it
    std::vector<std::vector<std::size_t>> cuts = {};  // splits to try beside the usual ones
  };
  const std::vector<Row> rows = {
      {"sign-in: alias, Tab, password, Enter", Scene::SignIn, strokes_of("kes\tsecret99\n"),
       [](const Outcome& o) {
         EXPECT_EQ(o.submitted, std::vector<std::string>{"/v1/auth/login kes / secret99"});
       }},
      {"sign-in: Shift+Tab back to the alias", Scene::SignIn,
       strokes_of("ke\tsecret99") + stroke(SDLK_TAB, nullptr, Hand::Tap, KMOD_LSHIFT) +
           stroke(SDLK_END, nullptr, Hand::Tap) + strokes_of("s\n"),
       [](const Outcome& o) {
         EXPECT_EQ(o.submitted, std::vector<std::string>{"/v1/auth/login kes / secret99"});
       }},
      {"create account: alias, Tab, password, Tab, password, Enter", Scene::CreateAccount,
       strokes_of("kes_01\tsecret99\tsecret99\n"),
       [](const Outcome& o) {
         EXPECT_EQ(o.submitted, std::vector<std::string>{"/v1/auth/register kes_01 / secret99"});
       }},
      {"reply, then a reply key whose character comes first", Scene::Target,
       std::vector<Stroke>{reply, reply_text_first} + strokes_of("lo"),
       [](const Outcome& o) { EXPECT_EQ(o.line_text, "/tell kes rlo"); }},
      {"reply then a line in one burst", Scene::Target, strokes_of("rfast reply"),
       [](const Outcome& o) { EXPECT_EQ(o.line_text, "/tell kes fast reply"); }},
      {"a pane key held in the merchant's window", Scene::Merchant,
       std::vector<Stroke>{stroke(SDLK_j, "j", Hand::Held, KMOD_NONE, {}, 4)},
       [](const Outcome& o) { EXPECT_EQ(o.merchant_rows, "tab 0 buy 5 sell 0") << "a step per press and repeat"; }},
      {"the buy key held in the merchant's window", Scene::Merchant,
       std::vector<Stroke>{stroke(SDLK_e, "e", Hand::Held, KMOD_NONE, {}, 3)},
       [](const Outcome& o) { EXPECT_EQ(o.coins, 100000 - 4 * 13) << "a purchase per press and repeat"; }},
      {"arrows and Space held in the merchant's window", Scene::Merchant,
       std::vector<Stroke>{stroke(SDLK_DOWN, nullptr, Hand::Held, KMOD_NONE, {}, 3),
                           stroke(SDLK_UP, nullptr, Hand::Held, KMOD_NONE, {}, 1),
                           stroke(SDLK_SPACE, " ", Hand::Held, KMOD_NONE, {}, 2)},
       [](const Outcome& o) { EXPECT_EQ(o.merchant_rows, "tab 0 buy 2 sell 0"); }},
      {"an input method's r, then the reply key whose character comes late", Scene::Target,
       std::vector<Stroke>{text_only("r")} + strokes_of("o") + key_only(SDLK_r, "r(late)") + text_only("r") +
           strokes_of("lo"),
       [](const Outcome& o) { EXPECT_EQ(o.line_text, "/tell kes lo") << "the reply key's own character landed"; },
       // The input method's r with the O's press; the O's character, the
       // reply key's press and release in the next frame; its character
       // after them.
       {{2, 6}}},
      {"Tab then a digit in the trade's coin fields", Scene::TradeCoins, strokes_of("\t3"),
       [](const Outcome& o) { EXPECT_EQ(o.keyboard, "vegp") << "Tab left the first coin field"; }},
      {"Tab then a held letter in the settings", Scene::Settings,
       strokes_of("\t") + stroke(SDLK_s, "s", Hand::Held, KMOD_NONE, {}, 1),
       [](const Outcome& o) {
         EXPECT_EQ(o.fields[1], (std::pair<std::string, std::string>{"manifest", "ss"})) << "Tab selected the next field";
       }},
      {"Tab pressed again in the frame of its release, in the settings", Scene::Settings, strokes_of("\t\ts"),
       [](const Outcome& o) {
         EXPECT_EQ(o.fields[2], (std::pair<std::string, std::string>{"chunks", "s"})) << "two Tabs, two fields on";
       },
       // The second Tab's press in the frame of the first one's release.
       {{1, 3}}},
      {"Enter, Tab and a character in create account", Scene::CreateAccount,
       strokes_of("\n\t") + stroke(SDLK_SEMICOLON, ":", Hand::Tap, KMOD_LSHIFT, ":"),
       [](const Outcome& o) {
         EXPECT_EQ(o.fields[0], (std::pair<std::string, std::string>{"alias", ":"})) << "Tab gave the alias field back";
       }},
      {"Enter twice in sign-in", Scene::SignIn, strokes_of("kes\tsecret99\n\n"),
       [](const Outcome& o) {
         EXPECT_EQ(o.submitted, (std::vector<std::string>{"/v1/auth/login kes / secret99",
                                                          "/v1/auth/login kes / secret99"}))
             << "the second Enter, with no field holding the keyboard, submits again";
       }},
      {"a sale on the SELL tab, then back to BUY", Scene::Merchant,
       strokes_of("ul") + key_only(SDLK_j, "j(no character)") + strokes_of("e") + stroke(SDLK_LEFT, nullptr, Hand::Tap),
       [](const Outcome& o) { EXPECT_EQ(o.merchant_rows, "tab 0 buy 0 sell 0") << "the sold row's place"; }},
      {"the reply key held, then Backspace held in its line", Scene::Target,
       std::vector<Stroke>{stroke(SDLK_r, "r", Hand::Held), stroke(SDLK_BACKSPACE, nullptr, Hand::Held, KMOD_NONE, {}, 4),
                           stroke(SDLK_BACKSPACE, nullptr, Hand::Tap)},
       [](const Outcome& o) { EXPECT_EQ(o.line_text, "/tell ke"); },
       // The reply key's repeats across frames, Backspace's repeats a
       // frame each, the last two with the next press.
       {{3, 5, 8, 9, 10, 14}}},
      {"the book's key held when the window loses the keyboard", Scene::Target,
       std::vector<Stroke>{stroke(SDLK_b, "b", Hand::Lost, KMOD_NONE, {}, 1)},
       [](const Outcome& o) { EXPECT_TRUE(o.field_book) << "B's press opens the book"; },
       // The press alone; its character, a repeat and the loss in the next frame.
       {{1}}},
  };
  std::mt19937 rng(0x7e5a12u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.slowly(typed_slowly(row.scene, row.strokes));
    expect_every_split_as_slow(row.scene, row.strokes, rng, 4, row.what, row.cuts);
  }
}

// Random streams over every key, in every scene.
TEST_F(TypedStreams, RandomStreamsInEverySceneGiveWhatSlowTypingGives) {
  random_streams(0x51a7e5u, kWorldScenes, 3, 2);
  random_streams(0x51a7e6u, kFormScenes, 3, 2);
}

}  // namespace
}  // namespace talvo::test::typed_streams
