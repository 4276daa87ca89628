/*
 * Runs whole client frames against a fresh app and checks what the in-world screen leaves behind
 * in the world, the chat log, the character sheet and the audio block. Most tests share one
 * fixture: a test first chooses an account state, then changes world or sheet fields directly,
 * runs frames or clicks buttons by their label, and reads the result back. The later tests need no
 * app and check layout and window-toggling functions with fixed numbers. An app's screen state
 * exists only after its first frame, so tests that touch it run one beforehand.
 */
#include "ui/windows/in_world_screen.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cfloat>
#include <string>
#include <vector>

#include "../ui_test_support.hpp"
#include "client/input/hotkeys.hpp"
#include "client/world/vector_world.hpp"
#include "client/world/world_looting.hpp"
#include "client/world/world_upkeep.hpp"
#include "ui/audio/engine_state.hpp"
#include "ui/audio/scene_block.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/world_prompts.hpp"

namespace talvo::test {
namespace {

// Empties the engine's event queue and returns what was in it. The cursor restarts at zero on each
// call, so a test that drains twice counts on the first call's events not coming back.
std::vector<DrainedEvent> drain(AudioEngine& engine) {
  std::vector<DrainedEvent> out;
  u64 cursor = 0;
  while (auto e = drain_one_event(*engine.block, cursor)) out.push_back(*e);
  return out;
}

KeyPress key_event(Key key, bool pressed) {
  KeyPress k;
  k.key = key;
  k.pressed = pressed;
  return k;
}

class InWorldScreenTest : public UiFrameTest {
 protected:
  // The account choice is left open here, so the account panel covers the world until a test goes
  // offline or signs in. The avatar starts at (30, 30), which the resurrection test moves away
  // from.
  void SetUp() override {
    UiFrameTest::SetUp();
    make_app();
    app_->screen_tab = ScreenTab::Viewport;
    app_->world->avatar_x = 30.0f;
    app_->world->avatar_z = 30.0f;
  }

  void enter_offline() { app_->account.offline_chosen = true; }

  // One whole client frame with `keys` pressed in it.
  void frame_with_keys(std::vector<Key> keys, WindowReport window = {}) {
    // Follows the order of a real frame: key events are collected and routed before ImGui opens
    // its frame, and the client then runs on the routed input.
    FrameIo fio;
    fio.window = window;
    app_->frame_input = start_input_frame(carry_);
    for (Key k : keys) add_input_event(app_->frame_input, carry_, key_event(k, true), 0);
    route_client_input(*app_, fio, nullptr);
    ImGui::NewFrame();
    run_client_frame(*app_, fio);
    ImGui::Render();
    for (Key k : keys) {
      // The releases go into a frame that is thrown away; only their effect on carry_ matters.
      // Without them the keys would still count as held when the next frame starts.
      InputFrame release = start_input_frame(carry_);
      add_input_event(release, carry_, key_event(k, false), 0);
    }
    clock_.advance(1.0 / 60.0);
  }

  std::vector<std::string> last_lines(std::size_t n) const {
    std::vector<std::string> out;
    const auto& lines = app_->chat_deck->lines;
    // The size is compared with n before subtracting, because the unsigned difference would wrap
    // when the log is shorter than n. In that case every line is returned.
    for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) out.push_back(lines[i].text);
    return out;
  }

  // Sits down with auto-follow and auto-attack on: the frame's two events
  // stop both, in this order.
  void press_sit_with_follow_and_attack(WindowReport window = {}) {
    for (int i = 0; i < 3; ++i) frame();  // settle on the ground
    app_->world->auto_follow_alias = "dune_scout";
    app_->world->auto_attack = true;
    // This flare is the one sound the key frame should produce. Draining straight after it clears
    // whatever the settling frames queued, so a test can expect a count of exactly one, or none
    // when the world is silent.
    app_->world->frame_effects.push_back(WorldEffect{DELAYED_FLARE_SOUND, false, std::nullopt, 0.0f});
    (void)drain(app_->audio);
    frame_with_keys({Key::X}, window);
  }
};

// The two chat lines prove the order: following ends before the attack does. The listener is
// compared with a tolerance of 1, so it has to be near the avatar but not exactly on it.
TEST_F(InWorldScreenTest, AppliesTheFramesEventsInOrderAndFeedsAudio) {
  enter_offline();
  press_sit_with_follow_and_attack();
  EXPECT_EQ(last_lines(2), (std::vector<std::string>{"You are no longer auto-following.", "Auto-attack OFF (sitting)."}));
  EXPECT_FALSE(app_->world->auto_attack);
  const AudioSceneBlock& b = *app_->audio.block;
  EXPECT_EQ(b.scene_active.load(), 1);
  EXPECT_NEAR(b.listener_pos[0].load(), app_->world->avatar_x, 1.0f);
  EXPECT_NEAR(b.listener_pos[2].load(), app_->world->avatar_z, 1.0f);
  const std::vector<DrainedEvent> played = drain(app_->audio);
  EXPECT_EQ(played.size(), 1u);
}

// Covers the split between showing and playing: the listener position is still written, yet the
// scene is inactive, the X key does not reach the world and the queued flare makes no sound.
TEST_F(InWorldScreenTest, BehindTheAccountPanelTheWorldOnlyShows) {
  // Neither signed in nor offline: the account panel covers the tab.
  press_sit_with_follow_and_attack();
  EXPECT_TRUE(app_->world->auto_attack) << "no world input behind the panel";
  for (const std::string& line : last_lines(3)) EXPECT_EQ(line.find("Auto-attack"), std::string::npos);
  const AudioSceneBlock& b = *app_->audio.block;
  EXPECT_EQ(b.scene_active.load(), 0);
  EXPECT_NEAR(b.listener_pos[0].load(), app_->world->avatar_x, 1.0f) << "the scene is still written";
  EXPECT_TRUE(drain(app_->audio).empty());
}

// Differs from the account panel case in that the key still works and the chat line appears; only
// the sound is held back.
TEST_F(InWorldScreenTest, AMinimisedWindowPlaysNothingButAppliesTheEvents) {
  enter_offline();
  WindowReport minimised;
  minimised.minimised = true;
  press_sit_with_follow_and_attack(minimised);
  EXPECT_EQ(last_lines(1), std::vector<std::string>{"Auto-attack OFF (sitting)."});
  EXPECT_EQ(app_->audio.block->scene_active.load(), 0);
  EXPECT_TRUE(drain(app_->audio).empty());
}

// Offline, the level decides: at level 1 a frame assigns a class silently, from level 2 the prompt
// is due instead. Signed in, the prompt also waits for state_received, and dropping back to level
// 1 withdraws it.
TEST_F(InWorldScreenTest, AFreshOfflineOperatorTakesTheFirstClassAndALaterOneIsAsked) {
  enter_offline();
  ASSERT_EQ(app_->sheet->class_id, ClassId::None);
  frame();
  EXPECT_EQ(app_->sheet->class_id, ClassId::Guardian) << "level 1 without a class takes class 0";
  // From level 2 an operator without a class is asked, offline as online.
  app_->sheet->class_id = ClassId::None;
  app_->sheet->level = 2;
  EXPECT_TRUE(class_prompt_due(*app_, false));
  app_->account.offline_chosen = false;
  app_->account.signed_in = true;
  EXPECT_FALSE(class_prompt_due(*app_, false)) << "not before this connection's character state is in";
  app_->relay.link.state_received = true;
  EXPECT_TRUE(class_prompt_due(*app_, false));
  app_->sheet->level = 1;
  EXPECT_FALSE(class_prompt_due(*app_, false));
}

// [SECTION] Cursor item

// Vertices of the layer above every window inside [min, max].
int foreground_vertices_in(ImVec2 min, ImVec2 max) {
  // Each comparison adds 0 or 1, and the bounds are inclusive, so a vertex lying exactly on the
  // edge counts.
  int n = 0;
  for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer)
    n += v.pos.x >= min.x && v.pos.x <= max.x && v.pos.y >= min.y && v.pos.y <= max.y;
  return n;
}

TEST_F(InWorldScreenTest, TheCursorItemRidesThePointerAndDropsOnTheGroundAfterYes) {
  enter_offline();
  frame(ImVec2(300, 300));
  // The icon is 32 wide and starts 12 right of and below the pointer, so for (300, 300) it covers
  // 312 to 344. The box is one unit larger on each side. This count without an item shows the area
  // is otherwise empty.
  EXPECT_EQ(foreground_vertices_in(ImVec2(311, 311), ImVec2(345, 345)), 0);
  app_->sheet->cursor = *item_from_key("snake_scales", 12);
  frame(ImVec2(300, 300));
  EXPECT_GT(foreground_vertices_in(ImVec2(311, 311), ImVec2(345, 345)), 8) << "the icon beside the pointer";
  // ImGui uses -FLT_MAX for a mouse position that is not available, which sends the icon to its
  // corner place: left 1232, top 42.
  frame(ImVec2(-FLT_MAX, -FLT_MAX));
  EXPECT_GT(foreground_vertices_in(ImVec2(1231, 41), ImVec2(1265, 75)), 8) << "top right without a pointer";

  // Counted before the drop, since the world may already hold ground items; the new one is then
  // expected at the back of the list.
  const std::size_t ground = app_->world->ground_items.size();
  app_->sheet->drop_confirm_request = true;
  click("quorvalen_drop_yes");
  EXPECT_FALSE(app_->sheet->drop_confirm_request);
  EXPECT_FALSE(app_->sheet->cursor);
  ASSERT_EQ(app_->world->ground_items.size(), ground + 1);
  const GroundItem& dropped = app_->world->ground_items.back();
  EXPECT_EQ(dropped.count, 12u);
  EXPECT_EQ(dropped.x, app_->world->avatar_x);
  EXPECT_EQ(dropped.z, app_->world->avatar_z);
  EXPECT_EQ(last_lines(1), std::vector<std::string>{"You drop Snake Scales on the ground."});
  EXPECT_EQ(foreground_vertices_in(ImVec2(10, 10), ImVec2(44, 44)), 0) << "no icon without an item";
}

// [SECTION] Step order

using S = InWorldStep;

// Includes both ends and relies on the steps having consecutive values in running order. The
// counter is a u8, so last must stay below 255 or the loop would not end.
std::vector<InWorldStep> steps_between(InWorldStep first, InWorldStep last) {
  std::vector<InWorldStep> out;
  for (u8 s = static_cast<u8>(first); s <= static_cast<u8>(last); ++s) out.push_back(static_cast<InWorldStep>(s));
  return out;
}

// Takes the list by value, so the caller's full list stays intact for the next case. Both ends of
// the removed range are included.
std::vector<InWorldStep> without(std::vector<InWorldStep> all, InWorldStep first, InWorldStep last) {
  std::erase_if(all, [&](InWorldStep s) { return s >= first && s <= last; });
  return all;
}

// One app state and the exact steps a frame should then run. The setup is a plain function
// pointer, so its lambda cannot capture anything and must work through the app it is given.
struct StepOrderCase {
  const char* name;
  void (*setup)(ClientApp&);
  std::vector<InWorldStep> steps;
};

TEST_F(InWorldScreenTest, StepsRunInTheirOrderAndModalsSkipTheMacroSteps) {
  const std::vector<InWorldStep> all = steps_between(S::Keyboard, S::ReleaseLists);
  const std::vector<StepOrderCase> cases = {
      {"offline in the world", [](ClientApp& a) { a.account.offline_chosen = true; }, all},
      {"behind the account panel only the world shows", [](ClientApp&) {}, steps_between(S::Keyboard, S::Backdrop)},
      {"the arena game runs",
       [](ClientApp& a) {
         a.account.offline_chosen = true;
         a.launcher_phase = PhaseGameRunning{};
       },
       without(all, S::MacroTick, S::Hotbuttons)},
      {"the class prompt is due",
       [](ClientApp& a) {
         a.account.signed_in = true;
         a.relay.link.state_received = true;
         a.sheet->level = 2;
       },
       without(all, S::MacroTick, S::Hotbuttons)},
  };
  for (const StepOrderCase& c : cases) {
    // A new app for each case keeps one case's account, phase or level from leaking into the next.
    make_app();
    app_->screen_tab = ScreenTab::Viewport;
    c.setup(*app_);
    frame();  // the screen's state exists from the first frame
    std::vector<InWorldStep> seen;
    // The recorder is attached after the first frame because in_world does not exist earlier, so
    // seen holds the steps of the second frame alone.
    app_->in_world->step_recorder = [&seen](InWorldStep s) { seen.push_back(s); };
    frame();
    EXPECT_EQ(seen, c.steps) << c.name;
  }
}

TEST_F(InWorldScreenTest, TheTargetNameAndOverheadLinesFollowTheWorld) {
  enter_offline();
  app_->world->target = target::KraaVek{};
  // Seven seconds is past a bubble's lifetime, so one frame removes this entry and keeps the one
  // stamped now.
  app_->chat_deck->speech_bubbles.push_back({"old", "said long ago", app_->now() - 7.0});
  app_->chat_deck->speech_bubbles.push_back({"new", "just said", app_->now()});
  frame();
  EXPECT_EQ(app_->chat_deck->target_name, "Kraa'Vek");
  ASSERT_EQ(app_->chat_deck->speech_bubbles.size(), 1u);
  EXPECT_EQ(app_->chat_deck->speech_bubbles[0].alias, "new");
  app_->world->target.reset();
  frame();
  EXPECT_TRUE(app_->chat_deck->target_name.empty());
}

// The first frame creates the in_world state, which outlives the tab change; the capture flag has
// to be cleared by a frame that runs on another tab.
TEST_F(InWorldScreenTest, LeavingTheTabEndsMouseLook) {
  enter_offline();
  frame();
  ASSERT_TRUE(app_->in_world);
  app_->in_world->pointer.pointer_captured = true;
  app_->screen_tab = ScreenTab::Library;
  frame();
  EXPECT_FALSE(app_->in_world->pointer.pointer_captured);
}

// [SECTION] Control strip and prompts

TEST_F(InWorldScreenTest, TheControlStripCyclesGlideAndTogglesTheCharacterWindow) {
  enter_offline();
  app_->world->auto_follow_alias = "dune_scout";
  app_->world->sitting = true;
  // Buttons are found by their full label, spaces included, and this label shows the current mode.
  // Each click therefore also proves the previous one took effect: OFF (0), CRUISE (1), FULL (2),
  // then OFF again.
  click(" GLIDE: OFF ");
  EXPECT_EQ(app_->world->auto_run_mode, 1);
  EXPECT_TRUE(app_->world->auto_run);
  EXPECT_FALSE(app_->world->sitting);
  EXPECT_FALSE(app_->world->auto_follow_alias);
  EXPECT_EQ(last_lines(1), std::vector<std::string>{"You are no longer auto-following."});
  // Taken after the first click, which wrote the auto-follow line; the two further clicks must add
  // nothing.
  const std::size_t lines = app_->chat_deck->lines.size();
  click(" GLIDE: CRUISE ");
  EXPECT_EQ(app_->world->auto_run_mode, 2);
  click(" GLIDE: FULL ");
  EXPECT_EQ(app_->world->auto_run_mode, 0);
  EXPECT_FALSE(app_->world->auto_run);
  EXPECT_EQ(app_->chat_deck->lines.size(), lines) << "the follow ended once";
  // SKILLS opens the skills tab; INV switches to the inventory, then closes.
  click(" SKILLS (K) ");
  EXPECT_TRUE(app_->sheet->character_window_open);
  EXPECT_EQ(app_->sheet->character_tab, CharacterTab::Skills);
  click(" INV (I) ");
  EXPECT_TRUE(app_->sheet->character_window_open);
  EXPECT_EQ(app_->sheet->character_tab, CharacterTab::Inventory);
  click(" INV (I) ");
  EXPECT_FALSE(app_->sheet->character_window_open);
}

TEST_F(InWorldScreenTest, AcceptingAResurrectionOfflineWakesBesideTheCorpse) {
  enter_offline();
  WorldCorpse corpse;
  corpse.corpse_id = 77;
  corpse.is_player_corpse = true;
  corpse.lost_xp = 1000;
  app_->world->corpses.push_back(corpse);
  app_->sheet->xp = 0;
  // The offer names corpse 77, the one added above, and 75 percent of its 1000 lost experience
  // gives the 750 expected below. The last three numbers are the place where the avatar wakes,
  // well away from its start at (30, 30).
  app_->world_actions.resurrection_offer = ResurrectionOffer{"@@mender", 77, 75, 44.0f, 0.0f, 52.0f};
  frame();
  ASSERT_TRUE(find(" ACCEPT ")) << "the prompt shows";
  click(" ACCEPT ");
  EXPECT_FALSE(app_->world_actions.resurrection_offer);
  EXPECT_EQ(app_->sheet->xp, 750u);
  EXPECT_NEAR(app_->world->avatar_x, 44.0f, 0.5f);
  EXPECT_NEAR(app_->world->avatar_z, 52.0f, 0.5f);
  EXPECT_EQ(last_lines(1), std::vector<std::string>{"You awaken beside your corpse (+750 EXP restored)."});
  frame();
  EXPECT_FALSE(find(" ACCEPT ")) << "gone once answered";
}

// Offline, declining leaves no trace in the chat log, hence the unchanged line count.
TEST_F(InWorldScreenTest, DecliningTheInvitationOfflineOnlyClearsIt) {
  enter_offline();
  app_->pending_party_invite = "dune_scout";
  const std::size_t lines = app_->chat_deck->lines.size();
  click(" DECLINE ");
  EXPECT_FALSE(app_->pending_party_invite);
  EXPECT_EQ(app_->chat_deck->lines.size(), lines);
}

// Signing in, received state and level 2 together make the prompt due. Choosing a class also
// refills the macro bar, which the first slot's label shows.
TEST_F(InWorldScreenTest, TheClassModalAppliesTheChosenClassAndIsGone) {
  app_->account.signed_in = true;
  app_->relay.link.state_received = true;
  app_->sheet->level = 2;
  frame();
  ASSERT_TRUE(find("SELECT GUARDIAN")) << "the modal shows";
  click("SELECT CONDUIT");
  EXPECT_EQ(app_->sheet->class_id, ClassId::Conduit);
  EXPECT_EQ(app_->macros.slots[0].label, "MEND");
  // No relay to tell: the choice is logged.
  EXPECT_EQ(last_lines(1), std::vector<std::string>{"Class selected: CONDUIT attuned for field duty."});
  frame();
  EXPECT_FALSE(find("SELECT GUARDIAN"));
}

// A screen and the modal and card sizes expected on it.
struct ModalCase {
  ViewportRect screen;
  f32 width, height;
  f32 card_width;
};

TEST(WorldPrompts, ClassModalSizeAndCards) {
  // The width is the screen less 24, held between 320 and 620: 640 gives 616, 300 would give 276
  // and gets 320, 1280 gets 620. The cards fit (616 - 42) / 2 = 287 and (620 - 42) / 2 = 289,
  // while 320 would give 139 and gets 140.
  for (const ModalCase c : {ModalCase{{0, 0, 640, 480}, 616, 376, 287}, ModalCase{{0, 0, 300, 250}, 320, 260, 140},
                            ModalCase{{0, 47, 1280, 720}, 620, 376, 289}}) {
    const ClassModalRects r = class_modal_rects(c.screen);
    EXPECT_EQ(r.modal.width(), c.width) << c.screen.width();
    EXPECT_EQ(r.modal.height(), c.height) << c.screen.width();
    // Centring holds even when the modal is wider than the screen: 320 on a 300 wide screen runs
    // from -10 to 310.
    EXPECT_EQ((r.modal.left + r.modal.right) * 0.5f, (c.screen.left + c.screen.right) * 0.5f);
    EXPECT_EQ(r.cards[0].width(), c.card_width) << c.screen.width();
    EXPECT_EQ(r.cards[1].left, r.cards[0].right + 14.0f);
    EXPECT_EQ(r.buttons[1].height(), 26.0f);
    EXPECT_EQ(r.buttons[1].bottom, r.cards[1].bottom - 10.0f);
  }
}

TEST(WorldPrompts, ResurrectionTextAndWidth) {
  // The leading @@ of the sender's name is left out of the text.
  EXPECT_EQ(resurrection_offer_text("@@mender", 75), "mender attempts to resurrect you (75% EXP recovery).");
  // Same 24 margin as the class modal, with its own limits: 300 gives 276, 200 would give 176 and
  // is raised to 260, and 1280 stops at 424.
  EXPECT_EQ(resurrection_prompt_width(1280), 424.0f);
  EXPECT_EQ(resurrection_prompt_width(300), 276.0f);
  EXPECT_EQ(resurrection_prompt_width(200), 260.0f);
  EXPECT_EQ(control_strip_anchor({0, 47, 1280, 720}).x, 732.0f);
  EXPECT_EQ(control_strip_anchor({0, 47, 1280, 720}).y, 55.0f);
}

TEST(InWorldScreen, InventoryAndSkillsRequestsToggleTheirTab) {
  OperatorSheet sheet;
  toggle_character_window(sheet, CharacterTab::Skills);
  EXPECT_TRUE(sheet.character_window_open);
  EXPECT_EQ(sheet.character_tab, CharacterTab::Skills);
  // A placement still waiting to be applied must not survive closing, or it would be there at the
  // next opening.
  sheet.character_window_placement.pending = ScreenPoint{5, 5};
  toggle_character_window(sheet, CharacterTab::Inventory);  // switches, does not close
  EXPECT_TRUE(sheet.character_window_open);
  EXPECT_EQ(sheet.character_tab, CharacterTab::Inventory);
  toggle_character_window(sheet, CharacterTab::Inventory);
  EXPECT_FALSE(sheet.character_window_open);
  EXPECT_FALSE(sheet.character_window_placement.pending.has_value());
}

// The rectangles are left, top, right, bottom, in the order target panel, hotbutton bar,
// right-hand column.
struct AvoidCase {
  const char* name;
  ChatRect viewport;
  bool target;
  std::array<ChatRect, 3> rects;
};

TEST(InWorldScreen, HudAvoidRectangles) {
  // The panel is 230 wide, centred, and ends 10 above the bottom: (1280 - 230) / 2 = 525. On the
  // narrow screen centring gives 85, so 100 + 8 = 108 wins. The column starts 60 from the right
  // and is 186 high; there 38 + 186 would pass 200, so it moves up to 14. On the tiny screen it
  // would start at -20 and -86 and is held at 0, running past the far edges.
  const std::vector<AvoidCase> cases = {
      {"1280 x 673 with a target", {0, 47, 1280, 720}, true,
       {{{525, 622, 755, 710}, {10, 558, 110, 710}, {1220, 85, 1268, 271}}}},
      {"without a target the panel is 52 high", {0, 47, 1280, 720}, false,
       {{{525, 658, 755, 710}, {10, 558, 110, 710}, {1220, 85, 1268, 271}}}},
      {"narrow: the panel keeps 8 from the left", {100, 0, 300, 200}, true,
       {{{108, 102, 338, 190}, {110, 38, 210, 190}, {240, 14, 288, 200}}}},
      {"tiny: the column stays inside", {0, 0, 40, 100}, false,
       {{{8, 38, 238, 90}, {10, 36, 110, 188}, {0, 0, 48, 186}}}},
  };
  for (const AvoidCase& c : cases) EXPECT_EQ(hud_avoid_rects(c.viewport, c.target), c.rects) << c.name;
}

TEST(InWorldScreen, TheChatDeckAndTheCharacterWindowKeepClearOfTheOpenWindows) {
  const std::array<ChatRect, 3> hud = hud_avoid_rects({0, 47, 1280, 720}, false);
  const SnapRect character{800, 80, 1236, 488}, loot{300, 200, 516, 478}, ledger{10, 60, 622, 428};
  // Slots left empty stand for closed windows and add nothing to either list. Slot 0 belongs to
  // the character window; the open ones follow in slot order.
  GameWindowRects windows{};
  windows[0] = character;
  windows[2] = loot;
  windows[5] = ledger;
  const auto as_chat = [](const SnapRect& r) { return ChatRect{r.x0, r.y0, r.x1, r.y1}; };
  EXPECT_EQ(chat_avoid_list(hud, windows),
            (std::vector<ChatRect>{hud[0], hud[1], hud[2], as_chat(character), as_chat(loot), as_chat(ledger)}));
  EXPECT_EQ(chat_avoid_list(hud, {}), (std::vector<ChatRect>(hud.begin(), hud.end())));

  // The chat deck's windows, the target panel and the hotbutton bar, then
  // the open windows without the character window itself.
  const std::vector<ChatRect> deck = {{10, 400, 400, 700}};
  // Two rectangles are missing on purpose: hud[2], the column, and slot 0, since the window would
  // otherwise have to avoid itself. That leaves one deck window, two HUD parts and two open
  // windows.
  const std::vector<SnapRect> occupied = character_occupied_list(deck, hud, windows);
  const auto same = [](const SnapRect& a, const ChatRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
  };
  ASSERT_EQ(occupied.size(), 5u);
  EXPECT_TRUE(same(occupied[0], deck[0]));
  EXPECT_TRUE(same(occupied[1], hud[0]));
  EXPECT_TRUE(same(occupied[2], hud[1]));
  EXPECT_TRUE(same(occupied[3], as_chat(loot)));
  EXPECT_TRUE(same(occupied[4], as_chat(ledger)));
}

TEST(InWorldScreen, TheCursorIconSitsBesideThePointerOrInTheTopRightCorner) {
  struct Case {
    const char* name;
    std::optional<ImVec2> pointer;
    ImVec2 screen_max;
    f32 left, top;
  };
  // With a pointer the offset is 12 both ways: (100, 200) gives (112, 212). Without one the left
  // edge is 48 from the right, 1280 - 48 = 1232, and never less than 8, which the 40 wide screen
  // reaches since 40 - 48 is negative. The top stays at 42 even when the screen is only 30 high.
  for (const Case& c : {Case{"beside the pointer", ImVec2(100, 200), ImVec2(1280, 720), 112, 212},
                        Case{"no pointer", std::nullopt, ImVec2(1280, 720), 1232, 42},
                        Case{"no pointer, tiny screen", std::nullopt, ImVec2(40, 30), 8, 42}}) {
    const PaintRect r = cursor_icon_rect(c.pointer, ImVec2(0, 0), c.screen_max);
    EXPECT_EQ(r.left, c.left) << c.name;
    EXPECT_EQ(r.top, c.top) << c.name;
    EXPECT_EQ(r.width(), 32.0f) << c.name;
    EXPECT_EQ(r.height(), 32.0f) << c.name;
  }
}

}  // namespace
}  // namespace talvo::test
