#pragma once
// Key streams typed through the real input layer, split into frames every
// way the frame loop hands them over, against the same keys typed slowly.
//
// A stream is strokes: what a hand makes with one key (its press, its
// character, its repeats, its release), a character an input method
// commits with no key, or the window losing the keyboard. Slow typing gives
// each press (with its character), each repeat (with its character) and
// each release a frame of its own, and two idle frames after each stroke.
// The fast splits are one frame for everything, one stroke a frame, and
// random cuts between any two events.
//
// The scenes are the world view's states (a target, a corpse, a ground
// item, a trader near, the merchant's window open, the inventory or
// character window, the drop question, the pals drawer) and the forms off
// it (sign-in, create account, the settings fields, the trade's coin
// fields, BIO, the macro editor). Each run starts from a fresh carry and a
// fresh toolkit context, so nothing held or focused in one run reaches the
// next.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "base/random.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/commands/exchange_commands.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/input/chat_focus.hpp"
#include "client/input/focus_port.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/interaction.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "proto/terrain.hpp"
#include "support/event_wait.hpp"
#include "support/test_relay.hpp"
#include "ui/input/routed_frame_test.hpp"
#include "ui/windows/exchange_windows.hpp"

namespace talvo::test::typed_streams {

// [SECTION] Strokes

// One stroke: its events, and the frames slow typing gives them.
struct Stroke {
  std::string name;
  std::vector<SDL_Event> events;
  std::vector<std::vector<SDL_Event>> slow;
};

inline SDL_Event with_repeat(SDL_Event e) {
  e.key.repeat = 1;
  return e;
}

inline SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// How a hand makes a key: typed (press, its character, release), its
// character before its press, held (the press and `repeats` repeats, each
// with its character, then the release), or held when the window loses the
// keyboard (no release ever comes; the window gets it back later).
enum class Hand : u8 { Tap, TextFirst, Held, Lost };

struct StrokeBuilder {
  Stroke s;
  void frame(std::vector<SDL_Event> events) {
    s.events.insert(s.events.end(), events.begin(), events.end());
    s.slow.push_back(std::move(events));
  }
};

inline Stroke stroke(SDL_Keycode key, const char* text, Hand hand, Uint16 mod = KMOD_NONE, std::string name = {},
                     int repeats = 2) {
  StrokeBuilder b;
  Stroke& s = b.s;
  s.name = name.empty() ? (text != nullptr ? std::string(text) : SDL_GetKeyName(key)) : std::move(name);
  const SDL_Event down = key_event(key, true, mod);
  // A shortcut's or a shifted key's modifier goes down first and up last,
  // as a hand makes it: the toolkit reads Ctrl and Shift off each key event.
  const SDL_Keycode modifier = (mod & KMOD_CTRL) != 0 ? SDLK_LCTRL : (mod & KMOD_SHIFT) != 0 ? SDLK_LSHIFT : 0;
  if (modifier != 0) b.frame({key_event(modifier, true, mod)});
  if (hand == Hand::TextFirst && text != nullptr) b.frame({text_event(text), down});
  else if (text != nullptr) b.frame({down, text_event(text)});
  else b.frame({down});
  if (hand == Hand::Held || hand == Hand::Lost) {
    s.name += hand == Hand::Held ? fmt::format("(held {})", repeats) : "(lost)";
    for (int i = 0; i < repeats; ++i) {
      if (text != nullptr) b.frame({with_repeat(down), text_event(text)});
      else b.frame({with_repeat(down)});
    }
  }
  if (hand == Hand::Lost) {
    b.frame({window_event(SDL_WINDOWEVENT_FOCUS_LOST)});
    b.frame({window_event(SDL_WINDOWEVENT_FOCUS_GAINED)});
    return s;
  }
  b.frame({key_event(key, false, mod)});
  if (modifier != 0) b.frame({key_event(modifier, false)});
  return s;
}

// The frames slow typing gives a stroke written as bare events: each event
// in a frame of its own, a character with the press it follows.
inline std::vector<std::vector<SDL_Event>> slow_frames(const Stroke& s) {
  if (!s.slow.empty()) return s.slow;
  std::vector<std::vector<SDL_Event>> out;
  for (std::size_t i = 0; i < s.events.size(); ++i) {
    const SDL_Event& e = s.events[i];
    const bool after_press = i > 0 && s.events[i - 1].type == SDL_KEYDOWN;
    if (e.type == SDL_TEXTINPUT && after_press) out.back().push_back(e);
    else out.push_back({e});
  }
  return out;
}

// A key pressed and let go whose character has not come (it comes later,
// as `text_only`, or never).
inline Stroke key_only(SDL_Keycode key, std::string name) {
  StrokeBuilder b;
  b.s.name = std::move(name);
  b.frame({key_event(key, true)});
  b.frame({key_event(key, false)});
  return b.s;
}

// A character with no key: an input method's commit, or a key's character
// come late.
inline Stroke text_only(const char* text) {
  StrokeBuilder b;
  b.s.name = fmt::format("({})", text);
  b.frame({text_event(text)});
  return b.s;
}

// The window loses the keyboard and gets it back between two keys.
inline Stroke keyboard_lost() {
  StrokeBuilder b;
  b.s.name = "(focus lost)";
  b.frame({window_event(SDL_WINDOWEVENT_FOCUS_LOST)});
  b.frame({window_event(SDL_WINDOWEVENT_FOCUS_GAINED)});
  return b.s;
}

inline std::vector<Stroke> strokes_of(std::string_view typed) {
  std::vector<Stroke> out;
  for (const char c : typed) {
    if (c == '\n') out.push_back(stroke(SDLK_RETURN, nullptr, Hand::Tap));
    else if (c == '\t') out.push_back(stroke(SDLK_TAB, nullptr, Hand::Tap));
    else if (c == '\x1b') out.push_back(stroke(SDLK_ESCAPE, nullptr, Hand::Tap));
    else if (c == '\b') out.push_back(stroke(SDLK_BACKSPACE, nullptr, Hand::Tap));
    else if (c == ' ') out.push_back(stroke(SDLK_SPACE, " ", Hand::Tap));
    else if (c == '/') out.push_back(stroke(SDLK_SLASH, "/", Hand::Tap));
    else if (c == '_') out.push_back(stroke(SDLK_MINUS, "_", Hand::Tap, KMOD_LSHIFT, "_"));
    else {
      const char text[2] = {c, 0};
      out.push_back(stroke(static_cast<SDL_Keycode>(c), text, Hand::Tap));
    }
  }
  return out;
}

inline std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline std::vector<Stroke> operator+(std::vector<Stroke> a, const Stroke& b) {
  a.push_back(b);
  return a;
}

// [SECTION] Scenes

// The states a stream is typed in.
enum class Scene : u8 {
  Target, Corpse, GroundItem, Trader, Merchant, Inventory, CharacterWindow, DropQuestion, PalsDrawer,
  SignIn, CreateAccount, Settings, TradeCoins, Bio, MacroEditor,
};
inline constexpr Scene kWorldScenes[] = {Scene::Target,   Scene::Corpse,          Scene::GroundItem,
                                         Scene::Trader,   Scene::Merchant,        Scene::Inventory,
                                         Scene::CharacterWindow, Scene::DropQuestion, Scene::PalsDrawer};
inline constexpr Scene kFormScenes[] = {Scene::SignIn, Scene::CreateAccount, Scene::Settings,
                                        Scene::TradeCoins, Scene::Bio, Scene::MacroEditor};
inline const char* scene_name(Scene s) {
  constexpr const char* kNames[] = {"target",        "corpse",   "ground item", "trader",          "merchant",
                                    "inventory",     "character window", "drop question", "pals drawer",
                                    "sign-in",       "create account",   "settings",      "trade coins",
                                    "BIO",           "macro editor"};
  return kNames[static_cast<int>(s)];
}
inline bool is_form(Scene s) { return s >= Scene::SignIn; }

// [SECTION] The keys a stream draws from

// Characters typed ahead of their key, late or with none: what the
// generator keeps owing until a later stroke.
struct StreamDraw {
  std::mt19937& rng;
  std::vector<std::pair<int, Stroke>> owed;  // strokes to go, the late character
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  Hand hand() {
    const int h = pick(100);
    return h < 66 ? Hand::Tap : h < 80 ? Hand::TextFirst : h < 96 ? Hand::Held : Hand::Lost;
  }
  int repeats() { return 1 + pick(4); }
  Stroke letter(const char* letters) {
    const std::string_view all(letters);
    const char c = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
    const char text[2] = {c, 0};
    const int how = pick(100);
    // Its character some strokes later (after its release), as an input
    // method may commit it.
    if (how < 6) {
      owed.emplace_back(1 + pick(2), text_only(text));
      return key_only(static_cast<SDL_Keycode>(c), fmt::format("{}(late)", c));
    }
    // An input method's letter with no key at all.
    if (how < 12) return text_only(text);
    const Hand h = hand();
    return stroke(static_cast<SDL_Keycode>(c), text, h, KMOD_NONE, {}, h == Hand::Held || h == Hand::Lost ? repeats() : 2);
  }
  Stroke shortcut() {
    static constexpr const char* kShortcuts = "acvxz";
    const char c = kShortcuts[pick(5)];
    return stroke(static_cast<SDL_Keycode>(c), nullptr, Hand::Tap, KMOD_LCTRL, fmt::format("^{}", char(c - 32)));
  }
  Stroke editing() {
    static constexpr SDL_Keycode kEditing[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_HOME, SDLK_END, SDLK_DELETE, SDLK_BACKSPACE};
    const SDL_Keycode k = kEditing[pick(6)];
    return stroke(k, nullptr, pick(4) ? Hand::Tap : Hand::Held, KMOD_NONE, {}, repeats());
  }
  Stroke tab() { return stroke(SDLK_TAB, nullptr, Hand::Tap, pick(3) == 0 ? KMOD_LSHIFT : KMOD_NONE, {}); }

  // The world's keys, the line's openers, editing keys, shortcuts, text no
  // world key reads and text no key names.
  Stroke world() {
    const int k = pick(100);
    if (k < 26) return letter("ergihclqb");
    if (k < 30) return stroke(SDLK_BACKQUOTE, "`", hand());
    if (k < 33) return stroke(SDLK_1, "1", Hand::Tap);
    if (k < 37) return tab();
    if (k < 45) return stroke(SDLK_RETURN, nullptr, Hand::Tap);
    if (k < 49) return stroke(SDLK_SLASH, "/", hand());
    if (k < 51) return stroke(SDLK_SEMICOLON, ":", Hand::Tap, KMOD_LSHIFT, ":");
    if (k < 53) return stroke(SDLK_SLASH, "?", Hand::Tap, KMOD_LSHIFT, "?");
    if (k < 57) return stroke(SDLK_ESCAPE, nullptr, Hand::Tap);
    if (k < 67) return editing();
    if (k < 73) return shortcut();
    if (k < 93) return letter("ouyn");
    if (k < 95) return keyboard_lost();
    return text_only("é");
  }
  // The merchant's pane keys among the world's.
  Stroke merchant() {
    const int k = pick(100);
    if (k < 45) return letter("hjkluedjk");
    if (k < 55) {
      static constexpr SDL_Keycode kArrows[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
      return stroke(kArrows[pick(4)], nullptr, pick(2) ? Hand::Tap : Hand::Held, KMOD_NONE, {}, repeats());
    }
    if (k < 62) return stroke(SDLK_SPACE, " ", hand(), KMOD_NONE, {}, repeats());
    return world();
  }
  // A form's keys: what its fields take, Tab and Shift+Tab between them,
  // Enter, Escape, editing keys and shortcuts.
  Stroke form(Scene scene) {
    const int k = pick(100);
    const char* letters = scene == Scene::TradeCoins ? "0123456789" : scene == Scene::MacroEditor ? "iaoxdwqu0" : "kesrg0";
    if (k < 45) return letter(letters);
    if (k < 50) return letter("ergihclqb");
    if (k < 62) return tab();
    if (k < 68) return stroke(SDLK_RETURN, nullptr, Hand::Tap);
    if (k < 71) return stroke(SDLK_ESCAPE, nullptr, Hand::Tap);
    if (k < 75) return stroke(SDLK_SEMICOLON, ":", Hand::Tap, KMOD_LSHIFT, ":");
    if (k < 78) return stroke(SDLK_SPACE, " ", Hand::Tap);
    if (k < 88) return editing();
    if (k < 93) return shortcut();
    if (k < 96) return keyboard_lost();
    return text_only("é");
  }

  // A stream of `keys` strokes for the scene; the characters still owed at
  // its end come last.
  std::vector<Stroke> stream(Scene scene, int keys) {
    std::vector<Stroke> out;
    for (int i = 0; i < keys; ++i) {
      out.push_back(scene == Scene::Merchant ? merchant() : is_form(scene) ? form(scene) : world());
      for (auto it = owed.begin(); it != owed.end();) {
        if (--it->first <= 0) {
          out.push_back(it->second);
          it = owed.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& [left, late] : owed) out.push_back(late);
    owed.clear();
    return out;
  }
};

// [SECTION] What a user sees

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
  // What was bought, sold, stepped to: coins, packs, the merchant's rows.
  i64 coins = 0;
  std::vector<std::string> packs;
  std::string merchant_rows;
  // The forms: each field's text, the field with the keyboard, what was
  // sent and the line under the form.
  std::vector<std::pair<std::string, std::string>> fields;
  std::string keyboard;
  std::vector<std::string> submitted;
  std::string form_line;
  bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "lines:";
  for (const LogLine& l : o.lines) os << "\n  [" << int(l.tag) << (l.peer.empty() ? "" : " " + l.peer) << "] " << l.text;
  os << "\nglide " << int(o.glide) << " attack " << o.auto_attack << " target " << o.target << " window "
     << o.character_window << "/" << o.inventory_tab << " book " << o.field_book << " pals " << o.pals_drawer
     << " loot " << o.loot << " merchant " << o.merchant << " question " << o.drop_question << " corpse items "
     << o.corpse_items << " ground " << o.ground_items << " cursor " << o.cursor_item << "\nline '" << o.line_text
     << "' open " << o.line_open << "\ncoins " << o.coins << " packs";
  for (const std::string& p : o.packs) os << " " << p;
  os << " merchant rows " << o.merchant_rows << "\nfields:";
  for (const auto& [name, text] : o.fields) os << " " << name << "='" << text << "'";
  os << "\nkeyboard " << o.keyboard << "\nsubmitted:";
  for (const std::string& s : o.submitted) os << "\n  " << s;
  return os << "\nform line '" << o.form_line << "'";
}

// [SECTION] The fixture

class TypedStreams : public RoutedFrameTest {
 protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    // Sign-in and account creation reach a relay of the test's, which
    // records what was sent and refuses it.
    relay_.reply("POST", "/v1/auth/login", testing::RelayReply::json(401, R"({"error":"invalid credentials"})"));
    relay_.reply("POST", "/v1/auth/register", testing::RelayReply::json(409, R"({"error":"alias taken"})"));
    env_["TALVO_RELAY_URL"] = relay_.base_url() + "/";
    env_["TALVO_SKIP_SELF_UPDATE"] = "1";
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    relay_base_ = app.relay_base;
    manifest_url_ = app.manifest_url;
    chunks_url_ = app.chunks_url;
    install_dir_ = app.install_dir;
    macros_ = app.macros.slots;
    idle();
    // Each run starts from this world and this sheet: the sandworm's
    // patrol, a fight or a death that the frames of earlier runs brought
    // about stays out of the next one.
    world_ = app.world;
    sheet_ = *app.sheet;
  }
  void TearDown() override {
    if (run_ctx_ != nullptr) {
      ImGui::DestroyContext(run_ctx_);
      run_ctx_ = nullptr;
      ImGui::SetCurrentContext(ctx_);
    }
    UiFrameTest::TearDown();
  }

  // One routed frame, its widgets probed.
  void step(const std::vector<SDL_Event>& events) {
    probed_.clear();
    g_widget_probe = &probed_;
    routed_client_frame(*app_, carry_, feed_, events);
    ImGui::Render();
    g_widget_probe = nullptr;
    clock_.advance(frame_seconds_);
  }
  void rest(int frames = 2) {
    for (int i = 0; i < frames || (feed_.events_left() && i < 4096); ++i) step({});
  }

  // A toolkit context of the run's own over the test's font atlas, with the
  // test's style and display: no active item, focus, held key or text
  // field state of an earlier run. The carry and feed start afresh too.
  void fresh_input() {
    const ImGuiStyle style = ImGui::GetStyle();
    const ImGuiIO& was = ImGui::GetIO();
    ImFont* font = was.FontDefault;
    const f32 scale = was.FontGlobalScale;
    const ImGuiConfigFlags flags = was.ConfigFlags;
    ImGuiContext* ctx = ImGui::CreateContext(was.Fonts);
    ImGui::SetCurrentContext(ctx);
    if (run_ctx_ != nullptr) ImGui::DestroyContext(run_ctx_);
    run_ctx_ = ctx;
    ImGui::GetStyle() = style;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    io.FontDefault = font;
    io.FontGlobalScale = scale;
    io.ConfigFlags = flags;
    carry_ = InputCarry{};
    feed_ = ImGuiFeed{};
  }

  std::optional<ProbedWidget> probed(std::string_view name) const {
    for (const ProbedWidget& w : probed_)
      if (w.label == name) return w;
    return std::nullopt;
  }
  // A click on the probed widget, the pointer then moved off the window.
  void click_on(std::string_view name) {
    rest(2);
    const std::optional<ProbedWidget> w = probed(name);
    ASSERT_TRUE(w.has_value()) << "no widget " << name;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centre(*w);
    step({});
    io.MouseDown[0] = true;
    step({});
    io.MouseDown[0] = false;
    step({});
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    step({});
  }
  void focus_widget(WidgetId id) {
    app_->gui_focus.request_focus(id);
    rest(3);
    ASSERT_TRUE(app_->gui_focus.has_focus(id)) << "the field did not take the keyboard";
  }

  // No line, nothing open, the avatar standing still in the open desert,
  // someone to reply to; then the scene.
  void lay(Scene scene) {
    ClientApp& app = *app_;
    scene_ = scene;
    // The last run's keys are all read first: none may fall into this one.
    rest(1);
    ASSERT_FALSE(feed_.events_left()) << "keys still waiting after the last run";
    fresh_input();
    release_chat_focus(app.chat_deck, app.input_routing.chat, app.gui_focus);
    app.gui_focus.surrender_focus();
    app.input_routing.chat.input_text.clear();
    app.input_routing.chat.window_inputs.clear();
    ImGui::SetClipboardText("pasted");
    app.screen_tab = ScreenTab::Viewport;
    app.account.offline_chosen = true;
    app.account.error.reset();
    app.auth_panel.account_panel_open = false;
    app.auth_panel.auth_mode = AccountPanelMode::SignIn;
    app.auth_panel.auth_sign_in_alias.clear();
    app.auth_panel.auth_sign_in_password.clear();
    app.auth_panel.auth_create_alias.clear();
    app.auth_panel.auth_create_password.clear();
    app.auth_panel.auth_create_confirm.clear();
    app.relay_base = relay_base_;
    app.manifest_url = manifest_url_;
    app.chunks_url = chunks_url_;
    app.install_dir = install_dir_;
    app.macros.editor.reset();
    app.macros.slots = macros_;
    app.trade = {};
    app.sheet->trade_open = false;
    // BIO's text, its draft and its save delay: an edit of an earlier run
    // is saved into no later one.
    *app.sheet = sheet_;
    app.sheet->bio = "hi";
    app.sheet->bio_dirty = false;
    app.bio_draft = "hi";
    app.bio_edited_at.reset();
    app.sheet->coins = 100000;
    app.sheet->general = {};
    app.sheet->general[0] = item_from_key("snake_scales", 5);
    app.sheet->selection = {};
    app.world_actions.loot = {};
    app.world_actions.merchant.tab = 0;
    app.world_actions.merchant.buy_selected = 0;
    app.world_actions.merchant.sell_selected = 0;
    app.world_actions.merchant.row = 0;
    app.world_actions.merchant.status.reset();
    app.sheet->character_window_open = false;
    app.sheet->merchant_open = false;
    app.sheet->drop_confirm_request = false;
    app.sheet->cursor.reset();
    app.field_book.open = false;
    app.pals.drawer_open = false;
    VectorWorld& w = app.world;
    w = world_;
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
      case Scene::Merchant:
        w.avatar_x = KRAA_VEK_PLACE.x;
        w.avatar_z = KRAA_VEK_PLACE.z + 3.0f;
        app.world_actions.merchant.trader = Trader::KraaVek;
        app.sheet->merchant_open = true;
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
      case Scene::SignIn:
      case Scene::CreateAccount:
        app.account.offline_chosen = false;
        app.auth_panel.auth_mode = scene == Scene::SignIn ? AccountPanelMode::SignIn : AccountPanelMode::CreateAccount;
        break;
      case Scene::Settings: app.screen_tab = ScreenTab::Settings; break;
      case Scene::TradeCoins: start_artisan_trade(app, false); break;
      case Scene::Bio:
        app.sheet->character_tab = CharacterTab::Bio;
        app.sheet->character_window_open = true;
        break;
      case Scene::MacroEditor: open_vifs_editor_on(app, 2); break;
    }
    rest(3);
    // The form's first field takes the keyboard, as a click or the form
    // itself gives it.
    switch (scene) {
      case Scene::SignIn: click_on("##quorvalen_auth_signin_alias"); break;
      case Scene::CreateAccount: click_on("##quorvalen_auth_create_alias"); break;
      case Scene::Settings: click_on("##quorvalen_relay_base"); break;
      case Scene::TradeCoins: focus_widget(widget_id("quorvalen_trade_coin_in/vepp")); break;
      case Scene::Bio: focus_widget(kBioTextFieldId); break;
      default: break;
    }
    if (is_form(scene) && scene != Scene::MacroEditor) {
      ASSERT_NE(ImGui::GetActiveID(), 0u) << "no field took the keyboard in " << scene_name(scene);
    }
    deck.scheduled_lines.clear();  // the sandbox's answers and its chatter stay out of the log
    deck.ambient_next_at = 1e12;
    deck.lines.clear();
    requests_before_ = relay_.requests().size();
  }

  // The field the toolkit types into, by name where the form's fields are
  // known.
  std::string keyboard_field() const {
    const ImGuiID active = ImGui::GetActiveID();
    if (active == 0) return "none";
    static constexpr const char* kAuthFields[] = {
        "##quorvalen_auth_signin_alias", "##quorvalen_auth_signin_password", "##quorvalen_auth_create_alias",
        "##quorvalen_auth_create_password", "##quorvalen_auth_create_confirm"};
    if (const ImGuiWindow* panel = ImGui::FindWindowByName("##quorvalen_auth_panel")) {
      for (const char* name : kAuthFields)
        if (ImHashStr(name, 0, panel->ID) == active) return name;
    }
    static constexpr const char* kCoins[] = {"vepp", "vegp", "vesp", "vecp"};
    for (const char* coin : kCoins)
      if (app_->gui_focus.has_focus(widget_id(fmt::format("quorvalen_trade_coin_in/{}", coin)))) return coin;
    if (app_->gui_focus.has_focus(kBioTextFieldId)) return "BIO";
    if (app_->gui_focus.has_focus(kHotbarFocusId)) return "macro label";
    if (app_->gui_focus.has_focus(kChatInputId)) return "chat line";
    return fmt::format("item {:08x}", active);
  }

  // What the relay was asked since the scene was laid: the alias and
  // password of each sign-in and each new account.
  std::vector<std::string> submitted() const {
    std::vector<std::string> out;
    const std::vector<testing::RecordedRequest> all = relay_.requests();
    for (std::size_t i = requests_before_; i < all.size(); ++i) {
      const testing::RecordedRequest& r = all[i];
      if (r.method != "POST" || !r.target.starts_with("/v1/auth/")) continue;
      const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
      const auto field = [&](const char* name) {
        return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>()
                                                                                : std::string("-");
      };
      const bool login = r.target == "/v1/auth/login";
      out.push_back(fmt::format("{} {} / {}", r.target, field(login ? "alias_or_zvid" : "alias"), field("password")));
    }
    return out;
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
    out.coins = app.sheet->coins;
    for (const ItemSlot& s : app.sheet->general)
      out.packs.push_back(s ? fmt::format("{}x{}", s->id_key, s->count) : "-");
    const MerchantWindow& m = app.world_actions.merchant;
    out.merchant_rows = fmt::format("tab {} buy {} sell {}", m.tab, m.buy_selected, m.sell_selected);
    // The forms a scene shows; BIO, the trade and the macro editor in
    // every scene, which world keys may open.
    const AuthPanelState& p = app.auth_panel;
    if (scene_ == Scene::SignIn) out.fields = {{"alias", p.auth_sign_in_alias}, {"password", p.auth_sign_in_password}};
    if (scene_ == Scene::CreateAccount)
      out.fields = {{"alias", p.auth_create_alias},
                    {"password", p.auth_create_password},
                    {"confirm", p.auth_create_confirm}};
    if (scene_ == Scene::Settings)
      out.fields = {{"relay", app.relay_base},
                    {"manifest", app.manifest_url},
                    {"chunks", app.chunks_url},
                    {"install", app.install_dir}};
    out.fields.emplace_back("BIO", app.sheet->bio);
    out.fields.emplace_back("trade", app.trade.open ? fmt::format("{} {} {} {} offer {}", app.trade.coin_texts[0],
                                                                  app.trade.coin_texts[1], app.trade.coin_texts[2],
                                                                  app.trade.coin_texts[3], app.trade.own_coins)
                                                    : "closed");
    if (const std::optional<VifsEditor>& ed = app.macros.editor) {
      out.fields.emplace_back("macro label", ed->working.label);
      for (const std::string& line : ed->working.lines) out.fields.emplace_back("macro line", line);
      out.fields.emplace_back("macro editor", fmt::format("mode {} at {}:{} :{} status '{}'", int(ed->mode), ed->row,
                                                          ed->col, ed->command_line, ed->status));
    } else {
      out.fields.emplace_back("macro editor", "closed");
    }
    out.fields.emplace_back("macro slot 3", app.macros.slots[2].label + "|" + app.macros.slots[2].lines[0]);
    out.keyboard = keyboard_field();
    out.submitted = submitted();
    out.form_line = app.account.error.value_or("") + (app.account.busy ? " (busy)" : "");
    return out;
  }

  // The stream's frames take no time on the clock and the rules draw from
  // the same seed: how many frames a split makes must not move a creature,
  // end a cooldown or change a roll, or the comparison would be of luck. A
  // request the stream sent is answered before the next frame.
  Outcome run(Scene scene, const std::vector<std::vector<SDL_Event>>& frames) {
    lay(scene);
    static_cast<Xoshiro256&>(thread_random()) = Xoshiro256(0x7a1b0u);
    app_->world->rng_state = 0x5eed5eedu;
    frame_seconds_ = 0.0;
    // A request a frame sent is answered before the next frame: how soon
    // the relay answers must not decide whether a later Enter finds the
    // form busy.
    for (const std::vector<SDL_Event>& f : frames) {
      step(f);
      answered();
    }
    // Every key read, then the frames a focus takes to land.
    for (int i = 0; i < 1 || (feed_.events_left() && i < 4096); ++i) {
      step({});
      answered();
    }
    for (int i = 0; i < 4; ++i) {
      step({});
      answered();
    }
    frame_seconds_ = 1.0 / 60.0;
    return outcome();
  }
  // Frames without keys until the form's request is answered. The keys a
  // frame left for the next one wait too: typed slowly, they would come
  // after the answer.
  void answered() {
    const auto until = std::chrono::steady_clock::now() + testing::kEventWait;
    while (app_->account.busy && std::chrono::steady_clock::now() < until) {
      const std::vector<SDL_Event> left = feed_.with_left({});
      while (app_->account.busy && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step({});
      }
      if (!left.empty()) step(left);
    }
  }

  // At a hand's pace: each press, repeat and release in a frame of its
  // own, two idle frames after each stroke.
  Outcome typed_slowly(Scene scene, const std::vector<Stroke>& strokes) {
    std::vector<std::vector<SDL_Event>> frames;
    for (const Stroke& s : strokes) {
      const std::vector<std::vector<SDL_Event>> slow = slow_frames(s);
      frames.insert(frames.end(), slow.begin(), slow.end());
      frames.emplace_back();
      frames.emplace_back();
    }
    return run(scene, frames);
  }
  Outcome typed_at_once(Scene scene, const std::vector<Stroke>& strokes) { return run(scene, {all_events(strokes)}); }

  static std::vector<SDL_Event> all_events(const std::vector<Stroke>& strokes) {
    std::vector<SDL_Event> out;
    for (const Stroke& s : strokes) out.insert(out.end(), s.events.begin(), s.events.end());
    return out;
  }
  static std::string names(const std::vector<Stroke>& strokes) {
    std::string keys;
    for (const Stroke& s : strokes) keys += (keys.empty() ? "" : " ") + s.name;
    return keys;
  }

  // The splits every stream is tried in: all in one frame, one stroke a
  // frame, and `random` cuts between any two events.
  // `cuts`: further splits to try, each the events at which a frame starts.
  void expect_every_split_as_slow(Scene scene, const std::vector<Stroke>& strokes, std::mt19937& rng, int random,
                                  const std::string& label, const std::vector<std::vector<std::size_t>>& cuts = {}) {
    SCOPED_TRACE(fmt::format("{} in scene {}: {}", label, scene_name(scene), names(strokes)));
    const Outcome slow = typed_slowly(scene, strokes);
    const std::vector<SDL_Event> events = all_events(strokes);
    EXPECT_EQ(run(scene, {events}), slow) << "all in one frame";
    std::vector<std::vector<SDL_Event>> per_key;
    for (const Stroke& s : strokes) per_key.push_back(s.events);
    EXPECT_EQ(run(scene, per_key), slow) << "one stroke a frame";
    for (const std::vector<std::size_t>& at : cuts) {
      std::vector<std::vector<SDL_Event>> frames(1);
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (std::ranges::find(at, i) != at.end()) frames.emplace_back();
        frames.back().push_back(events[i]);
      }
      EXPECT_EQ(run(scene, frames), slow) << "split at events " << fmt::format("{}", fmt::join(at, " "));
    }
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
      EXPECT_EQ(run(scene, frames), slow) << "split " << n << " at events" << where;
    }
  }

  // `streams` random streams in each scene, from one seed.
  void random_streams(std::uint32_t seed, std::span<const Scene> scenes, int streams, int random,
                      bool stop_at_failure = false) {
    std::mt19937 rng(seed);
    std::mt19937 cuts(rng());
    std::uniform_int_distribution<int> length(6, 14);
    StreamDraw draw{rng, {}};
    for (const Scene scene : scenes) {
      for (int n = 0; n < streams; ++n) {
        const std::vector<Stroke> strokes = draw.stream(scene, length(rng));
        expect_every_split_as_slow(scene, strokes, cuts, random, fmt::format("seed {:#x} stream {}", seed, n));
        if (stop_at_failure && HasFailure()) return;
      }
    }
  }

  testing::TestRelay relay_;
  ImGuiContext* run_ctx_ = nullptr;
  std::size_t requests_before_ = 0;
  Scene scene_ = Scene::Target;
  std::string relay_base_, manifest_url_, chunks_url_, install_dir_;
  MacroSlots macros_;
  VectorWorld world_;
  OperatorSheet sheet_;
};

}  // namespace talvo::test::typed_streams
