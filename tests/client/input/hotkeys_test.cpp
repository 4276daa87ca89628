// Frames of synthetic input through the hotkey and chat routing: the Escape
// chain, Tab for panes and targets, the letter hotkeys and their typed
// letters, party targets, the pad's Back and B, the ping keys, the chat's
// Enter and slash, and what the GUI toolkit is left to see.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/input/chat_focus.hpp"
#include "client/input/hotkeys.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_targeting.hpp"
#include "client/world/world_fixture.hpp"
#include "client/world/world_looting.hpp"
#include "client/sheet/inventory_item.hpp"
#include "client/chat/chat_commands.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "key_mods.hpp"

namespace talvo {
namespace {

struct NoPads final : PadSource {
  std::optional<RawPadState> pad;
  std::optional<RawPadState> get_state(u8 index) override { return index == 0 ? pad : std::nullopt; }
};

class Routing : public ::testing::Test {
 public:
  Routing() {
    state.clock = &clock;
    state.world = make_fixture_world(false);
    state.sheet = new_operator_sheet("");
    state.account.offline_chosen = true;
    gates.world_view_tab = true;
    hooks.run_slash_command = [this](std::string_view line, u8 channel) {
      commands.emplace_back(line);
      channels.push_back(channel);
    };
    hooks.request_consider = [this] { ++considers; };
  }

  // A frame with these events, routed; the events the toolkit would get.
  // Events a frame leaves for the next go in the frames after it, as the
  // window's loop hands them over (a few frames at the most: a line whose
  // field never takes the keyboard keeps the keys that wait for it).
  std::vector<bool> frame(std::vector<InputEventKind> events) {
    events.insert(events.begin(), waiting.begin(), waiting.end());
    waiting.clear();
    std::vector<bool> to_gui;
    for (int frames = 0; frames < 8; ++frames) {
      f = start_input_frame(carry);
      u32 n = 0;
      for (const InputEventKind& e : events) add_input_event(f, carry, e, n++);
      result = route_frame_input(state, routing, f, gui, &pads, gates, hooks);
      clock.advance(0.016);
      const std::vector<bool> forward = finish_input_frame(f, carry);
      to_gui.insert(to_gui.end(), forward.begin(), forward.end());
      if (!f.deferred_source) return to_gui;
      events.erase(events.begin(), events.begin() + *f.deferred_source);
    }
    waiting = std::move(events);
    return to_gui;
  }
  static KeyPress key(Key k, KeyMods m = {}) { return KeyPress{k, true, false, m}; }
  ChatPrompts& chat() { return routing.chat; }

  // The relay is connected; what the client sends is kept.
  RelayCommandQueue connect() {
    state.account.signed_in = true;
    state.relay.link.connected = true;
    state.relay_session = RelaySessionHandle{};
    return state.relay_session->queue;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const ChatLine& l : state.chat_deck->lines) out.push_back(l.text);
    return out;
  }

  ManualClock clock{1'700'000'000.0};
  ClientState state;
  InputRouting routing;
  SimpleFocus gui;
  NoPads pads;
  FrameGates gates;
  HotkeyHooks hooks;
  InputCarry carry;
  InputFrame f;
  std::vector<InputEventKind> waiting;  // left for the next frame
  KeyRoutingResult result;
  std::vector<std::string> commands;
  std::vector<u8> channels;
  u32 considers = 0;
};

// [SECTION] Escape

TEST_F(Routing, EscapeClosesTheFrontMostThingOnlyInChainOrder) {
  RelayCommandQueue sent = connect();
  OperatorSheet& sheet = state.sheet;
  WorldActionState& w = state.world_actions;
  sheet.drop_confirm_request = true;
  w.loot.open = true;
  w.loot.corpse_id = 7;
  w.arena_portal_prompt = true;
  sheet.merchant_open = true;
  sheet.trade_open = true;
  chat().focused_prompt = BasePrompt{};
  state.inspect_window_open = true;
  w.ledger.open = true;
  sheet.character_window_open = true;
  state.world->target = target::Operator{"oasis_warden"};

  struct Stage {
    const char* what;
    std::function<bool()> still_open;
  };
  // A chat prompt that holds the keyboard takes Escape before the game
  // windows: only the drop question (answered "no") comes first.
  const std::vector<Stage> chain = {
      {"drop question", [&] { return sheet.drop_confirm_request; }},
      {"chat input", [&] { return chat().focused_prompt.has_value(); }},
      {"corpse loot", [&] { return w.loot.open; }},
      {"arena portal prompt", [&] { return w.arena_portal_prompt; }},
      {"merchant", [&] { return sheet.merchant_open; }},
      {"trade", [&] { return sheet.trade_open; }},
      {"inspect", [&] { return state.inspect_window_open; }},
      {"ledger", [&] { return w.ledger.open; }},
      {"character window", [&] { return sheet.character_window_open; }},
      {"target", [&] { return state.world->target.has_value(); }},
  };
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::vector<bool> to_gui = frame({key(Key::Escape)});
    EXPECT_FALSE(to_gui[0]) << chain[i].what;  // the toolkit never sees it
    for (std::size_t j = 0; j < chain.size(); ++j)
      EXPECT_EQ(chain[j].still_open(), j > i) << "after Escape " << i + 1 << ": " << chain[j].what;
  }
  EXPECT_EQ(w.loot.last_corpse_id, 7u);
  const std::vector<ClientWsMsg> msgs = sent.take_all();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(std::get<client_msg::CloseCorpse>(msgs[0]).corpse_id, 7u);
  EXPECT_TRUE(std::holds_alternative<client_msg::TradeCancel>(msgs[1]));
  // Nothing left: Escape does nothing visible.
  const std::size_t before = state.chat_deck->lines.size();
  frame({key(Key::Escape)});
  EXPECT_EQ(state.chat_deck->lines.size(), before);
}

// An offer that may not come again is never declined by a key pressed as
// often as Escape: the prompt answers only its buttons.
TEST_F(Routing, EscapeNeverAnswersAResurrectionOffer) {
  RelayCommandQueue sent = connect();
  state.world_actions.resurrection_offer = ResurrectionOffer{"mender", 12};
  state.inspect_window_open = true;
  const std::size_t before = state.chat_deck->lines.size();
  frame({key(Key::Escape)});
  frame({key(Key::Escape)});
  EXPECT_TRUE(state.world_actions.resurrection_offer);
  EXPECT_FALSE(state.inspect_window_open) << "Escape went on to the windows";
  EXPECT_EQ(state.chat_deck->lines.size(), before);
  EXPECT_TRUE(sent.take_all().empty());
}

TEST_F(Routing, EscapeModifiersAndTheEditorsThatOwnIt) {
  state.inspect_window_open = true;
  frame({key(Key::Escape, kCtrl)});
  EXPECT_TRUE(state.inspect_window_open);  // Ctrl+Escape is not Escape
  frame({key(Key::Escape, kShift)});
  EXPECT_FALSE(state.inspect_window_open);
  state.inspect_window_open = true;
  frame({key(Key::Escape, kAlt)});
  EXPECT_FALSE(state.inspect_window_open);
  // The macro editor takes Escape for itself; nothing else closes.
  u32 editor_escapes = 0;
  hooks.vifs_editor_open = [] { return true; };
  hooks.vifs_editor_escape = [&] { ++editor_escapes; };
  state.inspect_window_open = true;
  gui.focused = kHotbarFocusId;
  frame({key(Key::Escape)});
  EXPECT_EQ(editor_escapes, 1u);
  EXPECT_TRUE(state.inspect_window_open);
  EXPECT_FALSE(gui.focused);
  EXPECT_TRUE(chat().chat_suppressed);
}

// A focused text field takes Escape as a chat prompt does: the first Escape
// lets the keyboard go (the field keeps its text) and closes no window, not
// even the Field Book; the next one closes the front-most window again.
TEST_F(Routing, EscapeLeavesAFocusedTextFieldBeforeAnyWindow) {
  struct Case {
    const char* focus;
    std::function<void()> set;
    bool takes_escape;  // the first Escape is the field's
  };
  const std::vector<Case> cases = {
      {"BIO field",
       [&] {
         state.sheet->character_tab = CharacterTab::Bio;
         gui.focused = kBioTextFieldId;
       },
       true},
      {"another text field",
       [&] {
         gui.focused = widget_id("another_field");
         gui.text_editing = true;
       },
       true},
      {"chat prompt",
       [&] {
         chat().focused_prompt = BasePrompt{};
         gui.focused = kChatInputId;
         gui.text_editing = true;
       },
       true},
      {"nothing", [] {}, false},
  };
  bool book_open = false;
  hooks.field_book_open = [&] { return book_open; };
  hooks.close_field_book = [&] { book_open = false; };
  for (const Case& c : cases) {
    for (const bool book : {false, true}) {
      SCOPED_TRACE(std::string(c.focus) + (book ? ", Field Book open" : ""));
      book_open = book;
      state.sheet->character_window_open = true;
      state.sheet->character_tab = CharacterTab::Skills;
      state.inspect_window_open = true;
      state.world_actions.ledger.open = true;
      gui.focused.reset();
      gui.text_editing = false;
      c.set();
      const std::vector<bool> to_gui = frame({key(Key::Escape)});
      EXPECT_FALSE(to_gui[0]);  // the toolkit never sees it
      EXPECT_FALSE(gui.focused);
      EXPECT_FALSE(chat().focused_prompt);
      EXPECT_TRUE(state.world_actions.ledger.open);
      EXPECT_TRUE(state.sheet->character_window_open);
      if (c.takes_escape) {
        EXPECT_EQ(book_open, book);
        EXPECT_TRUE(state.inspect_window_open);
        gui.text_editing = false;
        frame({key(Key::Escape)});  // the field is left: the windows' turn
      }
      EXPECT_FALSE(book_open);
      EXPECT_EQ(state.inspect_window_open, book);
      EXPECT_TRUE(state.world_actions.ledger.open);
    }
  }
}

// [SECTION] Tab

TEST_F(Routing, TabMovesThePaneFocusAmongOpenPanes) {
  state.world_actions.loot.open = true;
  state.sheet->merchant_open = true;
  struct Case {
    bool inventory;
    KeyMods mods;
    u8 want;
  };
  const Case cases[] = {{true, {}, 0}, {false, {}, 1}, {true, kShift, 1}, {false, kShift, 1}};
  for (const Case& c : cases) {
    state.sheet->character_window_open = c.inventory;
    routing.modal_pane = 2;
    const std::optional<WorldTarget> target = state.world->target;
    frame({key(Key::Tab, c.mods)});
    EXPECT_EQ(routing.modal_pane, c.want) << c.inventory << c.mods.shift;
    EXPECT_EQ(gui.focused, kModalPaneTabSink);
    EXPECT_EQ(state.world->target, target);  // no target cycling with a pane open
  }
  EXPECT_EQ(next_modal_pane(0, false, false, false, false), 0);
}

TEST_F(Routing, TabShiftTabCtrlTabAndCtrlShiftTabEachCycleTheirWay) {
  // Corpses and the trader around the avatar give both cycles candidates.
  state.world->avatar_x = 8.5f;
  state.world->avatar_z = -5.0f;
  for (u64 id = 1; id <= 3; ++id) add_corpse(state.world, id, "corpse", 8.5f + id * 3.0f, -2.0f);
  struct Case {
    KeyMods mods;
    void (*expected)(VectorWorld&, bool);
    bool reverse;
  };
  const Case cases[] = {{{}, cycle_target_in_view, false},
                        {kShift, cycle_target_in_view, true},
                        {kCtrl, cycle_target_by_distance, false},
                        {kCtrlShift, cycle_target_by_distance, true}};
  for (const Case& c : cases) {
    VectorWorld expected = state.world;
    c.expected(expected, c.reverse);
    const std::vector<bool> to_gui = frame({key(Key::Tab, c.mods)});
    EXPECT_EQ(state.world->target, expected.target) << c.mods.ctrl << c.mods.shift;
    EXPECT_FALSE(to_gui[0]);
    EXPECT_EQ(gui.focused, kWorldTabSink);
  }
  VectorWorld fwd = state.world, back = state.world;
  cycle_target_by_distance(fwd, false);
  cycle_target_by_distance(back, true);
  EXPECT_NE(fwd.target, back.target);  // the cases above told the two apart
}

TEST_F(Routing, ChatOrBioFocusSwallowsEveryTabAndNoLetterHotkeyActs) {
  chat().focused_prompt = BasePrompt{};
  gui.focused = kChatInputId;
  gui.text_editing = true;  // the chat line's field holds the keyboard
  const std::vector<bool> to_gui = frame({key(Key::Tab), key(Key::Tab, kCtrl), key(Key::C), TextInput{"c"}, key(Key::H),
                                          TextInput{"h"}});
  EXPECT_EQ(to_gui, (std::vector<bool>{false, false, true, true, true, true}));
  EXPECT_EQ(considers, 0u);
  EXPECT_TRUE(commands.empty());
  chat().focused_prompt.reset();
  gui.text_editing = false;
  state.sheet->character_window_open = true;
  state.sheet->character_tab = CharacterTab::Bio;
  gui.focused = kBioTextFieldId;
  EXPECT_EQ(frame({key(Key::Tab, kShift), key(Key::R), TextInput{"r"}}), (std::vector<bool>{false, true, true}));
}

// [SECTION] Letters and digits

TEST_F(Routing, LetterHotkeysTakeTheirTypedLetterOnly) {
  state.world->target = target::Operator{"@Vex"};
  const std::vector<bool> to_gui =
      frame({key(Key::C), TextInput{"c"}, key(Key::A), TextInput{"a"}, key(Key::H), TextInput{"H"}, TextInput{"x"}});
  // A key pressed while the world has the keyboard types for nobody: the
  // toolkit gets A's press, not its letter; text no key typed passes.
  EXPECT_EQ(to_gui, (std::vector<bool>{false, false, true, false, false, false, true}));
  EXPECT_EQ(considers, 1u);
  EXPECT_EQ(commands, (std::vector<std::string>{"/hail Vex"}));
  // No target: "Hail" on the current channel. With Ctrl held, no hotkey.
  state.world->target.reset();
  chat().selected_tab = 3;
  frame({key(Key::H)});
  EXPECT_EQ(commands.back(), "Hail");
  EXPECT_EQ(channels.back(), 3);
  frame({key(Key::C, kCtrl), key(Key::H, kAlt)});
  EXPECT_EQ(considers, 1u);
  EXPECT_EQ(commands.size(), 2u);
}

TEST_F(Routing, TheLootAndMerchantPanesKeepTheirLetters) {
  state.world->target = target::Operator{"@Vex"};
  for (const bool loot : {true, false}) {
    state.world_actions.loot.open = loot;
    state.sheet->merchant_open = !loot;
    // The pane reads h as its step to the left, with its typed letter.
    EXPECT_EQ(frame({key(Key::H), TextInput{"h"}}), (std::vector<bool>{false, false})) << loot;
    EXPECT_EQ(routing.pane_keys.dx, -1) << loot;
  }
  EXPECT_TRUE(commands.empty());
}

// Escape in a coin field lets the keyboard go and keeps the typed amount:
// the toolkit never sees it (its own Escape gives the field back the
// amount it held before, which would go out as another offer).
TEST_F(Routing, EscapeStaysWithATypedCoinField) {
  RelayCommandQueue sent = connect();
  state.trade.open = true;
  state.sheet->trade_open = true;
  bool coin_focus = true;
  hooks.trade_coin_focused = [&] { return coin_focus; };
  gui.focused = widget_id("coin field");
  gui.text_editing = true;
  EXPECT_EQ(frame({key(Key::Escape)}), (std::vector<bool>{false}));
  EXPECT_FALSE(gui.focused) << "the field let the keyboard go";
  EXPECT_TRUE(state.trade.open);
  coin_focus = false;
  frame({key(Key::Escape)});
  EXPECT_FALSE(state.trade.open);
  EXPECT_EQ(sent.size(), 1u);  // trade_cancel
}

TEST_F(Routing, AltDigitsTargetTheHighestPartySlotOfTheFrame) {
  add_party_member(state.world, "", "local_op");
  for (int i = 1; i <= 5; ++i) add_party_member(state.world, "op-" + std::to_string(i), "member_" + std::to_string(i));
  VectorWorld expected = state.world;
  target_party_slot(expected, 5);
  ASSERT_TRUE(expected.target);
  frame({key(Key::Num2, kAlt), key(Key::Num5, kAlt)});
  EXPECT_EQ(state.world->target, expected.target);
  EXPECT_EQ(std::get<target::Operator>(*state.world->target).alias, "member_4");
  frame({key(Key::Num3)});  // without Alt nothing
  EXPECT_EQ(state.world->target, expected.target);
}

TEST_F(Routing, ReplyFillsTheChatInputAndFocusesIt) {
  const std::vector<bool> none = frame({key(Key::R), TextInput{"r"}});
  EXPECT_EQ(none, (std::vector<bool>{false, false}));
  EXPECT_EQ(lines().back(), "No recent /tell target in session memory.");
  EXPECT_EQ(state.chat_deck->lines.back().kind.tag, ChatLineTag::Reply);
  EXPECT_FALSE(gui.focused);
  state.chat_deck->reply_alias = " @Wexel_01";
  frame({key(Key::R, kShift), TextInput{"R"}});
  EXPECT_EQ(chat().input_text, "/tell wexel_01 ");
  EXPECT_EQ(gui.focused, kChatInputId);
  ASSERT_TRUE(chat().pending_cursor);
  EXPECT_EQ(std::get<CursorAtIndex>(chat().pending_cursor->placement).index, 15u);
  EXPECT_EQ(gui.relayouts.back(), "quorvalen_r_reply_focus");
}

TEST_F(Routing, GlideCyclesAndStandsUp) {
  state.world->sitting = true;
  state.world->auto_follow_alias = "dune_scout";
  const std::vector<u8> modes = {1, 2, 0};
  for (u8 m : modes) {
    frame({key(Key::G), TextInput{"g"}});
    EXPECT_EQ(state.world->auto_run_mode, m);
    EXPECT_EQ(state.world->auto_run, m != 0);
  }
  EXPECT_FALSE(state.world->sitting);
  const std::vector<std::string> logged = lines();
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "You are no longer auto-following."), 1);
  state.world->riding_aft = true;
  EXPECT_EQ(frame({key(Key::G), TextInput{"g"}}), (std::vector<bool>{false, false}));  // letter still taken
  EXPECT_EQ(state.world->auto_run_mode, 0);
  // A text field being edited keeps G.
  state.world->riding_aft = false;
  gui.focused = widget_id("some_field");
  gui.text_editing = true;
  EXPECT_EQ(frame({key(Key::G), TextInput{"g"}}), (std::vector<bool>{true, true}));
}

// [SECTION] F11, the pads, ping, gates

TEST_F(Routing, F11TogglesOnceAndIsLeftInTheInput) {
  gates.world_view_tab = false;
  gui.focused = widget_id("some_field");
  gui.text_editing = true;
  const std::vector<bool> to_gui = frame({key(Key::F11), key(Key::F11, kShift)});
  EXPECT_TRUE(result.toggle_fullscreen);
  EXPECT_EQ(to_gui, (std::vector<bool>{true, true}));
  frame({});
  EXPECT_FALSE(result.toggle_fullscreen);
}

TEST_F(Routing, WorldKeysWaitForTheWorldScreen) {
  state.inspect_window_open = true;
  for (int gate = 0; gate < 4; ++gate) {
    gates = FrameGates{};
    gates.world_view_tab = gate != 0;
    gates.account_overlay = gate == 1;
    gates.game_running = gate == 2;
    state.relay.op.refused = gate == 3;
    EXPECT_EQ(frame({key(Key::Escape)}), std::vector<bool>{true}) << gate;
    EXPECT_TRUE(state.inspect_window_open);
  }
}

TEST_F(Routing, PadBackYAndB) {
  RelayCommandQueue sent = connect();
  state.relay.op.refused = false;
  pads.pad = RawPadState{pad_button::kBack};
  frame({});
  EXPECT_TRUE(result.toggle_world_view);
  EXPECT_TRUE(result.repaint_after == 0.0);
  pads.pad = RawPadState{};
  frame({});
  // Back does nothing while the chat composes.
  chat().focused_prompt = BasePrompt{};
  pads.pad = RawPadState{pad_button::kBack};
  frame({});
  EXPECT_FALSE(result.toggle_world_view);
  chat().focused_prompt.reset();
  // Y is the inventory key.
  pads.pad = RawPadState{pad_button::kY};
  frame({});
  EXPECT_TRUE(state.sheet->character_window_open);
  EXPECT_EQ(state.sheet->character_tab, CharacterTab::Inventory);
  EXPECT_EQ(frame({key(Key::I)}), std::vector<bool>{false});
  EXPECT_FALSE(state.sheet->character_window_open);
  // B: the trade first (with the corpse loot), then nothing left.
  state.sheet->trade_open = true;
  state.world_actions.loot.open = true;
  pads.pad = RawPadState{pad_button::kB};
  frame({});
  EXPECT_FALSE(state.sheet->trade_open);
  EXPECT_FALSE(state.world_actions.loot.open);
  EXPECT_FALSE(f.gamepad_back_unclaimed);
  pads.pad = RawPadState{};
  frame({});
  pads.pad = RawPadState{pad_button::kB};
  frame({});
  EXPECT_TRUE(f.gamepad_back_unclaimed);
  const std::vector<ClientWsMsg> msgs = sent.take_all();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<client_msg::TradeCancel>(msgs[0]));
}

TEST_F(Routing, PadsArePolledOnlyWhileTheWindowIsInUse) {
  pads.pad = RawPadState{pad_button::kA};
  gates.window_unfocused = true;
  frame({});
  EXPECT_FALSE(f.gamepad.active);
  gates.window_unfocused = false;
  frame({});
  EXPECT_TRUE(f.gamepad.a);
  gates.window_minimised = true;  // A held meanwhile, released and pressed again later
  frame({});
  gates.window_minimised = false;
  frame({});
  EXPECT_TRUE(f.gamepad.active);
  EXPECT_FALSE(f.gamepad.a);  // held since before: not pressed again
}

TEST_F(Routing, CtrlCEndsThePingUnlessTheComposedLineHoldsText) {
  state.chat_deck->online = true;  // the ping runs online only
  state.chat_deck->ping.running = true;
  chat().focused_prompt = BasePrompt{};
  gui.focused = kChatInputId;
  gui.text_editing = true;  // the line's field holds the keyboard
  chat().input_text = "draft";
  EXPECT_EQ(frame({key(Key::C, kCtrl)}), std::vector<bool>{true});
  EXPECT_TRUE(state.chat_deck->ping.running);
  ASSERT_TRUE(result.repaint_after);
  EXPECT_LE(*result.repaint_after, 0.25);
  chat().input_text.clear();
  EXPECT_EQ(frame({key(Key::C, kCtrl)}), std::vector<bool>{false});
  EXPECT_FALSE(state.chat_deck->ping.running);
}

// [SECTION] The chat's keys

TEST_F(Routing, EnterOrSlashOpensTheComposePromptAndNothingSubmitsThatFrame) {
  chat().input_text = "unfinished";
  std::vector<bool> to_gui = frame({key(Key::Enter), key(Key::Slash), TextInput{"/"}});
  // Enter wins; the slash step does not run, and the "/" typed after the
  // Enter is the prompt's, after its text.
  EXPECT_EQ(to_gui, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(gui.focused, kChatInputId);
  ASSERT_TRUE(chat().pending_cursor);
  EXPECT_EQ(std::get<CursorAtIndex>(chat().pending_cursor->placement).index, 11u);
  EXPECT_EQ(gui.relayouts.back(), "quorvalen_enter_focus");
  // The input line in the same frame, asked to take the focus: no submit.
  f.events.push_back({KeyPress{Key::Enter, true, true, {}}, 9, false});
  EXPECT_FALSE(chat_enter_submits(f, true, false, false));
  end_chat_frame(state.chat_deck, chat(), gui, {});
  EXPECT_FALSE(chat().pending_cursor);
  EXPECT_EQ(chat().input_text, "unfinished/");

  // ":" typed with nothing focused opens the prompt holding only ":".
  chat().focused_prompt.reset();
  gui.focused.reset();
  to_gui = frame({TextInput{":"}});
  EXPECT_EQ(to_gui, std::vector<bool>{false});
  EXPECT_EQ(chat().input_text, ":");
  EXPECT_EQ(std::get<CursorAtIndex>(chat().pending_cursor->placement).index, 1u);
  EXPECT_EQ(gui.relayouts.back(), "quorvalen_slash_focus");
  // With the prompt holding the keyboard, Escape closes it and Tab stays out.
  end_chat_frame(state.chat_deck, chat(), gui, {});
  EXPECT_EQ(frame({key(Key::Tab)}), std::vector<bool>{false});
  EXPECT_TRUE(chat().focused_prompt);
  EXPECT_EQ(gui.focused, kChatInputId);
  EXPECT_EQ(frame({key(Key::Escape)}), std::vector<bool>{false});
  EXPECT_FALSE(chat().focused_prompt);
  EXPECT_FALSE(gui.focused);
}

TEST_F(Routing, EnterBelongsToTheInputMethodWhileItComposes) {
  gui.focused = kChatInputId;
  gui.text_editing = true;
  chat().focused_prompt = BasePrompt{};
  const std::vector<bool> to_gui = frame({Composition{"かな"}, key(Key::Enter)});
  EXPECT_EQ(to_gui, (std::vector<bool>{true, false}));  // the field never sees that Enter
  EXPECT_FALSE(chat_enter_submits(f, false, true, false));
  // Committed: the next Enter submits, and only the field's.
  frame({TextInput{"仮名"}});
  f = start_input_frame(carry);
  add_input_event(f, carry, key(Key::Enter), 0);
  EXPECT_FALSE(f.composing);
  EXPECT_TRUE(chat_enter_submits(f, false, true, false));
  EXPECT_FALSE(enter_pressed(f));  // consumed by the submit
}

// The composition ended (the input method cleared it), the next Enter is
// the field's: in the frame that ended it as in the frame after.
TEST_F(Routing, TheEnterAfterACompositionEndsSubmitsInItsFrameAsInTheNext) {
  gui.focused = kChatInputId;
  gui.text_editing = true;
  chat().focused_prompt = BasePrompt{};
  // Slowly: the composition ends in one frame, Enter comes in the next.
  frame({Composition{"かな"}});
  frame({Composition{""}});
  frame({key(Key::Enter)});
  ASSERT_TRUE(chat_enter_submits(f, false, true, false));
  frame({KeyPress{Key::Enter, false, false, {}}});
  // Fast: both in one frame.
  frame({Composition{"かな"}});
  frame({Composition{""}, key(Key::Enter)});
  EXPECT_TRUE(chat_enter_submits(f, false, true, false)) << "the Enter went to an input method that had stopped";
}

// An Enter that opens the line, then an input method's first composition
// (the key it composes with is its own and never comes): the line opens,
// in one frame or two.
TEST_F(Routing, TheEnterBeforeACompositionStartsOpensTheLineInItsFrameAsAlone) {
  frame({key(Key::Enter)});
  ASSERT_TRUE(chat().focused_prompt.has_value());
  frame({KeyPress{Key::Enter, false, false, {}}});
  close_chat_input(chat(), gui);
  end_chat_frame(state.chat_deck, chat(), gui, {});
  ASSERT_FALSE(chat_has_keyboard_focus(state.chat_deck, chat(), gui));
  frame({key(Key::Enter), Composition{"k"}});
  EXPECT_TRUE(chat().focused_prompt.has_value()) << "the Enter went to an input method that had not begun";
}

TEST_F(Routing, EnterDoesNotTakeTheFocusFromAnotherFieldOrABlockingWindow) {
  gui.focused = widget_id("another_field");
  frame({key(Key::Enter)});
  EXPECT_EQ(gui.focused, widget_id("another_field"));
  // The open pals drawer with rows owns Enter; the routing says so itself,
  // and holds the press for it: the toolkit never sees it.
  gui.focused.reset();
  hooks.pals_drawer_open = [] { return true; };
  hooks.pals_drawer_has_rows = [] { return true; };
  EXPECT_EQ(frame({key(Key::Enter)}), std::vector<bool>{false});
  EXPECT_EQ(key_holder(f, Key::Enter), KeyHolder::Windows);
  EXPECT_TRUE(chat().enter_focus_blocked);
  EXPECT_EQ(frame({key(Key::Slash)}), std::vector<bool>{false});  // the slash key still opens it
  EXPECT_EQ(chat().input_text, "/");
}

// The drawer keeps Enter only while nothing else holds the keyboard: with
// the class choice or the arena portal prompt up, Enter is the chat's.
TEST_F(Routing, ThePalsDrawerKeepsNoEnterWhileTheKeyboardIsCaptured) {
  hooks.pals_drawer_open = [] { return true; };
  hooks.pals_drawer_has_rows = [] { return true; };
  struct Case {
    const char* capture;
    std::function<void(bool)> set;
  };
  const std::vector<Case> cases = {
      {"class choice", [&](bool on) { state.sheet->level = on ? 3 : 1; }},
      {"arena portal prompt", [&](bool on) { state.world_actions.arena_portal_prompt = on; }},
  };
  ASSERT_EQ(state.sheet->class_id, ClassId::None);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture);
    c.set(true);
    chat().focused_prompt.reset();
    chat().pending_cursor.reset();
    gui.focused.reset();
    EXPECT_EQ(frame({key(Key::Enter)}), std::vector<bool>{false});
    EXPECT_FALSE(chat().enter_focus_blocked);
    EXPECT_TRUE(chat().focused_prompt.has_value());  // the compose prompt opened
    c.set(false);
    chat().focused_prompt.reset();
    chat().pending_cursor.reset();
    gui.focused.reset();
    EXPECT_EQ(frame({key(Key::Enter)}), std::vector<bool>{false});  // held for the drawer
    EXPECT_TRUE(chat().enter_focus_blocked);
    EXPECT_EQ(key_holder(f, Key::Enter), KeyHolder::Windows);
  }
}

TEST(ChatFocus, MinimisedOrMissingWindowsLoseTheFocus) {
  ChatDeck deck;
  ChatPrompts p;
  SimpleFocus gui;
  BreakoutWindow group;
  group.filter = ChatFilterGroup{};
  group.minimised = true;
  deck.breakout_windows.push_back(group);
  gui.focused = prompt_widget_id(WindowPrompt{ChatFilterGroup{}});
  EXPECT_FALSE(chat_has_keyboard_focus(deck, p, gui));  // a minimised window is not tested
  deck.breakout_windows[0].minimised = false;
  EXPECT_TRUE(chat_has_keyboard_focus(deck, p, gui));
  p.compose_target = WindowPrompt{ChatFilterTell{"gone"}};
  p.focused_prompt = WindowPrompt{ChatFilterTell{"gone"}};
  retarget_chat_focus(deck, p);
  EXPECT_TRUE(std::holds_alternative<BasePrompt>(p.compose_target));
  EXPECT_FALSE(p.focused_prompt);
  // The end of the frame follows what the windows reported.
  end_chat_frame(deck, p, gui, ChatFocusReport{0, true});
  EXPECT_TRUE(same_prompt(*p.focused_prompt, WindowPrompt{ChatFilterGroup{}}));
  EXPECT_TRUE(same_prompt(p.compose_target, WindowPrompt{ChatFilterGroup{}}));
  end_chat_frame(deck, p, gui, {});
  EXPECT_FALSE(p.focused_prompt);
  EXPECT_TRUE(same_prompt(p.compose_target, WindowPrompt{ChatFilterGroup{}}));
  // "/" opens the window's prompt holding only "/".
  gui.focused.reset();
  p.window_inputs[chat_window_id(ChatFilterGroup{})] = "half a line";
  InputCarry carry;
  InputFrame f = start_input_frame(carry);
  add_input_event(f, carry, TextInput{"/"}, 0);
  run_chat_frame_keys(deck, p, f, gui);
  EXPECT_EQ(p.window_inputs[chat_window_id(ChatFilterGroup{})], "/");
  EXPECT_EQ(gui.focused, prompt_widget_id(WindowPrompt{ChatFilterGroup{}}));
  // Suppressed: no prompt holds the keyboard.
  p.chat_suppressed = true;
  InputFrame none;
  run_chat_frame_keys(deck, p, none, gui);
  EXPECT_FALSE(chat_has_keyboard_focus(deck, p, gui));
}

// [SECTION] The pane that takes the inventory keys

// [SECTION] Keys held and typed fast

// A line typed key by key, each key with the character it types.
std::vector<InputEventKind> typed_line(std::string_view line) {
  std::vector<InputEventKind> out;
  for (const char c : line) {
    out.emplace_back(KeyPress{c == ' ' ? Key::Space : c == '/' ? Key::Slash : letter_key(c), true, false, {}});
    out.emplace_back(TextInput{std::string(1, c)});
  }
  return out;
}

// E by the trader with the character window open: the press is the world's
// (the inventory does not open the selected bag), and so are its repeats
// once the trader's window is up: they do nothing and reach no one. A press
// made in the open window is the window's, repeats included.
TEST_F(Routing, TheWorldsEKeepsItsRepeatsAndTheWindowsKeepTheirs) {
  OperatorSheet& sheet = state.sheet;
  state.world->avatar_x = KRAA_VEK_PLACE.x;
  state.world->avatar_z = KRAA_VEK_PLACE.z + 3.0f;
  sheet.general[0] = *item_from_key("reinforced_field_pack", 1);
  sheet.selection = {InventoryArea::General, 0};
  sheet.character_window_open = true;
  sheet.character_tab = CharacterTab::Inventory;
  frame({});
  ASSERT_EQ(routing.key_pane, 0);
  // Held for the world's step: neither the press nor its letter (typed for
  // nobody) reaches the toolkit.
  EXPECT_EQ(frame({key(Key::E), TextInput{"e"}}), (std::vector<bool>{false, false}));
  EXPECT_EQ(key_holder(f, Key::E), KeyHolder::World);
  EXPECT_FALSE(sheet.open_bag) << "the inventory took the world's E";
  sheet.merchant_open = true;  // the greeting, applied in the frame
  const KeyPress repeat{Key::E, true, true, {}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(frame({repeat, TextInput{"e"}}), (std::vector<bool>{false, false}));
    EXPECT_EQ(routing.key_pane, 2);
    EXPECT_FALSE(routing.pane_keys.equip_pressed) << "repeat " << i;
  }
  frame({KeyPress{Key::E, false, false, {}}});
  frame({key(Key::E), TextInput{"e"}});
  EXPECT_TRUE(routing.pane_keys.equip_pressed);
  EXPECT_EQ(key_holder(f, Key::E), KeyHolder::Merchant);
  frame({repeat, TextInput{"e"}});
  EXPECT_TRUE(routing.pane_keys.equip_pressed);
}

// Enter and a line in one frame: the line holds every character, no letter
// acts (h hails, c considers, i opens the inventory, g glides). A second
// Enter sends the line: what follows it is the world's again.
TEST_F(Routing, TheKeysAfterTheEnterThatOpensTheChatLineAreTheLines) {
  state.world->target = target::Operator{"oasis_warden"};
  std::vector<InputEventKind> events{key(Key::Enter)};
  for (InputEventKind& e : typed_line("/tell bea hi icg")) events.push_back(std::move(e));
  const std::vector<bool> to_gui = frame(events);
  EXPECT_EQ(chat().input_text, "/tell bea hi icg");
  EXPECT_EQ(std::get<CursorAtIndex>(chat().pending_cursor->placement).index, 16u);
  EXPECT_EQ(to_gui, std::vector<bool>(events.size(), false));
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(considers, 0u);
  EXPECT_FALSE(state.sheet->character_window_open);
  EXPECT_EQ(state.world->auto_run_mode, 0);

  close_chat_input(chat(), gui);
  chat().input_text.clear();
  events = {key(Key::Enter)};
  for (InputEventKind& e : typed_line("hi")) events.push_back(std::move(e));
  events.emplace_back(key(Key::Enter));
  for (InputEventKind& e : typed_line("g")) events.push_back(std::move(e));
  EXPECT_EQ(frame(events), std::vector<bool>(events.size(), false));
  EXPECT_EQ(chat().input_text, "");
  EXPECT_FALSE(chat_has_keyboard_focus(state.chat_deck, chat(), gui));
  EXPECT_EQ(lines(), std::vector<std::string>{"hi"});
  EXPECT_EQ(state.world->auto_run_mode, 1);
}

// Between the Enter and the frame its field holds the keyboard, what is
// typed is the line's too; an editing key (Backspace) and what follows it
// wait for the field, which then reads them itself, in their order.
TEST_F(Routing, TheLineTakesWhatIsTypedUntilItsFieldHoldsTheKeyboard) {
  frame({key(Key::Enter)});
  std::vector<InputEventKind> events = typed_line("/tell beq");
  events.emplace_back(key(Key::Backspace));
  for (InputEventKind& e : typed_line("a hi")) events.push_back(std::move(e));
  const std::vector<bool> typed = frame(events);
  EXPECT_EQ(chat().input_text, "/tell beq");
  EXPECT_EQ(typed, std::vector<bool>(18, false)) << "the keys up to the Backspace, the line's";
  EXPECT_TRUE(commands.empty());
  gui.text_editing = true;  // the field holds the keyboard
  std::vector<bool> to_gui;
  for (int i = 0; i < 4 && to_gui.empty(); ++i) to_gui = frame({});
  EXPECT_EQ(to_gui.size(), 9u) << "the Backspace and what follows it";
  EXPECT_TRUE(std::all_of(to_gui.begin(), to_gui.end(), [](bool b) { return b; }));
  EXPECT_EQ(chat().input_text, "/tell beq");
}

// Opening the corpse loot or a merchant gives it the keys from the next
// routed frame on, whichever pane an earlier window left behind; a window
// that opened during a frame never takes keys in it, and neither does any
// pane while a prompt holds the keyboard.
TEST_F(Routing, AnOpeningPaneTakesTheKeysFromTheNextFrame) {
  OperatorSheet& sheet = state.sheet;
  WorldActionState& w = state.world_actions;
  frame({});
  EXPECT_EQ(routing.key_pane, std::nullopt) << "nothing open";
  frame({key(Key::I)});
  frame({});
  EXPECT_EQ(routing.key_pane, 0);
  // The merchant opens during a frame (after its routing): the frame has
  // no keys for it, the next one does, though the inventory stays open.
  sheet.merchant_open = true;
  EXPECT_EQ(routing.key_pane, 0);
  frame({});
  EXPECT_EQ(routing.key_pane, 2);
  // Closed, the pane it leaves behind decides nothing: the loot opens and
  // takes the keys, then the merchant again, as on its first opening.
  sheet.merchant_open = false;
  frame({});
  EXPECT_EQ(routing.key_pane, 0);
  w.loot.open = true;
  w.loot.corpse_id = 9;
  frame({});
  EXPECT_EQ(routing.key_pane, 1);
  w.loot.open = false;
  frame({});
  sheet.merchant_open = true;
  frame({});
  EXPECT_EQ(routing.key_pane, 2);
  // A prompt that holds the keyboard: no pane takes keys.
  w.arena_portal_prompt = true;
  frame({});
  EXPECT_TRUE(routing.keyboard_captured);
  EXPECT_EQ(routing.key_pane, std::nullopt);
  w.arena_portal_prompt = false;
  sheet.level = 2;
  sheet.class_id = ClassId::None;
  frame({});
  EXPECT_TRUE(routing.keyboard_captured);
  EXPECT_EQ(routing.key_pane, std::nullopt);
  sheet.class_id = ClassId::Guardian;
  frame({});
  EXPECT_FALSE(routing.keyboard_captured);
  EXPECT_EQ(routing.key_pane, 2);
}

// Under the arena portal prompt and the class choice the world's keys do
// nothing, and Tab reaches neither the world nor the toolkit (which would
// move the keyboard into a field behind the prompt).
TEST_F(Routing, APromptThatHoldsTheKeyboardStopsTheWorldsKeys) {
  struct Case {
    const char* prompt;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"arena portal prompt", [this] { state.world_actions.arena_portal_prompt = true; }},
      {"class choice",
       [this] {
         state.sheet->level = 2;
         state.sheet->class_id = ClassId::None;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    state.world_actions.arena_portal_prompt = false;
    state.sheet->class_id = ClassId::Guardian;
    state.world->target.reset();
    c.open();
    const u8 glide = state.world->auto_run_mode;
    const std::vector<bool> to_gui = frame({key(Key::Tab), key(Key::G), key(Key::H), key(Key::C), key(Key::L),
                                            key(Key::I), key(Key::R), key(Key::Backtick)});
    EXPECT_FALSE(to_gui[0]) << "Tab";
    EXPECT_FALSE(state.world->target.has_value());
    EXPECT_EQ(state.world->auto_run_mode, glide);
    EXPECT_TRUE(commands.empty()) << "no hail";
    EXPECT_EQ(considers, 0u);
    EXPECT_FALSE(state.sheet->character_window_open);
    EXPECT_FALSE(chat().focused_prompt.has_value()) << "no reply";
  }
}

}  // namespace
}  // namespace talvo
