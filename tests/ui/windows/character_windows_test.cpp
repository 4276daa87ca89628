// The character window, its inventory, skills and BIO tabs, the item menus,
// the inspect window and the drop confirmation in real headless ImGui
// frames of the client on the VIEWPORT tab of the offline sandbox.
#include <functional>

#include <gtest/gtest.h>

#include "base/unicode.hpp"
#include "client/chat/chat_deck.hpp"
#include "client/inventory/inventory_keys.hpp"
#include "client/sheet/sheet_fixtures.hpp"
#include "client/sheet/sheet_rules.hpp"
#include "client/world/vector_world.hpp"
#include "ui/ui_test_support.hpp"
#include "ui/windows/character_windows.hpp"
#include "ui/windows/item_painters.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/world/world_heights.hpp"
#include "ui/shell/style.hpp"

#include <cfloat>
#include <imgui_internal.h>

namespace talvo::test {
namespace {

using sheet_test::item;

class CharacterWindowsTest : public UiFrameTest {
 protected:
  ClientApp& world_app() {
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    app.sheet->general = {};
    app.sheet->bags = {};
    app.sheet->character_window_open = true;
    frame();
    frame();
    // A fresh operator entered as a guardian with the starter weapon worn.
    app.sheet->worn.clear();
    return app;
  }
  // One frame with the given buttons held.
  void frame_buttons(ImVec2 at, bool left, bool right, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[1] = right;
    io.KeyShift = shift;
    frame(at, left);
    io.MouseDown[1] = false;
    io.KeyShift = false;
  }
  // Hover, press and release on a widget with a button (0 primary, 1 secondary).
  void press(std::string_view name, int button = 0, bool shift = false) {
    frame();
    std::optional<ProbedWidget> w = find(name);
    ASSERT_TRUE(w.has_value()) << "no widget " << name;
    const ImVec2 c = centre(*w);
    frame_buttons(c, false, false, shift);
    frame_buttons(c, button == 0, button == 1, shift);
    frame_buttons(c, false, false, shift);
  }
};

TEST_F(CharacterWindowsTest, PickUpAndPutDown) {
  ClientApp& app = world_app();
  app.sheet->general[0] = item("snake_scales", 5);
  press("quorvalen_eq_bag_slot/0");
  ASSERT_TRUE(app.sheet->cursor);
  EXPECT_EQ(app.sheet->cursor->count, 5u);
  EXPECT_FALSE(app.sheet->general[0]);
  press("quorvalen_eq_bag_slot/5");
  EXPECT_FALSE(app.sheet->cursor);
  ASSERT_TRUE(app.sheet->general[5]);
  EXPECT_EQ(app.sheet->general[5]->id_key, "snake_scales");
  EXPECT_TRUE(app.sheet->sync_needed);
}

TEST_F(CharacterWindowsTest, BagClickOpensShiftClickPicksUp) {
  ClientApp& app = world_app();
  app.sheet->general[2] = item("an_empty_carapace");
  app.sheet->bags[2] = {item("snake_egg"), std::nullopt, std::nullopt, std::nullopt};
  press("quorvalen_eq_bag_slot/2");
  EXPECT_EQ(app.sheet->open_bag, 2);
  frame();
  EXPECT_TRUE(find("quorvalen_eq_bag_sub/2/3").has_value());
  EXPECT_FALSE(find("quorvalen_eq_bag_sub/2/4").has_value());
  // The bag's sub-slot picks up its item.
  press("quorvalen_eq_bag_sub/2/0");
  ASSERT_TRUE(app.sheet->cursor);
  EXPECT_EQ(app.sheet->cursor->id_key, "snake_egg");
  press("quorvalen_eq_bag_sub/2/2");
  EXPECT_EQ(app.sheet->bags[2][2]->id_key, "snake_egg");
  // Shift+click takes the bag itself, contents and all.
  press("quorvalen_eq_bag_slot/2", 0, true);
  ASSERT_TRUE(app.sheet->cursor);
  EXPECT_EQ(app.sheet->cursor->id_key, "an_empty_carapace");
  EXPECT_EQ(app.sheet->cursor->contents[2]->id_key, "snake_egg");
  EXPECT_FALSE(app.sheet->open_bag);
  // During a trade Shift+click opens it instead.
  press("quorvalen_eq_bag_slot/6");
  app.sheet->trade_open = true;
  press("quorvalen_eq_bag_slot/6", 0, true);
  EXPECT_FALSE(app.sheet->cursor);
  EXPECT_EQ(app.sheet->open_bag, 6);
}

TEST_F(CharacterWindowsTest, WornSlotTakesOffAndEquips) {
  ClientApp& app = world_app();
  app.sheet->worn = {item("tattered_tunic")};
  press("quorvalen_eq_self_worn/9");
  ASSERT_TRUE(app.sheet->cursor);
  EXPECT_TRUE(app.sheet->worn.empty());
  press("quorvalen_eq_self_worn/9");
  EXPECT_FALSE(app.sheet->cursor);
  EXPECT_EQ(app.sheet->worn.size(), 1u);
}

TEST_F(CharacterWindowsTest, ContextMenuActions) {
  ClientApp& app = world_app();
  app.sheet->general[0] = item("tattered_tunic");
  app.sheet->general[1] = item("snake_egg");
  app.sheet->general[3] = item("synth_bandages");
  // Equip from the menu.
  press("quorvalen_eq_bag_slot/0", 1);
  frame();
  EXPECT_TRUE(find("> Equip Item").has_value());
  EXPECT_TRUE(find("> Destroy Item").has_value());
  EXPECT_FALSE(find("> Open Bag").has_value());
  press("> Equip Item");
  EXPECT_FALSE(app.sheet->general[0]);
  ASSERT_EQ(app.sheet->worn.size(), 1u);
  frame();
  EXPECT_FALSE(find("> Equip Item").has_value());  // the menu closed
  // Destroy.
  press("quorvalen_eq_bag_slot/1", 1);
  press("> Destroy Item");
  EXPECT_FALSE(app.sheet->general[1]);
  // Bind wounds becomes the sheet's pending request, carried out by the in-world screen.
  press("quorvalen_eq_bag_slot/3", 1);
  press("> Bind Wounds");
  // At full health the offline rule refuses, and the request is gone.
  EXPECT_FALSE(app.sheet->pending_bandage.has_value());
  EXPECT_EQ(app.chat_deck->lines.back().text, "Synth-Bandages can only bind wounds up to 50% Max HP.");
  // A bag's sub-slot: move to a general slot.
  app.sheet->general[4] = item("an_empty_carapace");
  app.sheet->bags[4] = {std::nullopt, item("snake_egg"), std::nullopt, std::nullopt};
  app.sheet->open_bag = 4;
  press("quorvalen_eq_bag_sub/4/1", 1);
  press("> Move to General");
  EXPECT_FALSE(app.sheet->bags[4][1]);
  EXPECT_EQ(app.sheet->general[0]->id_key, "snake_egg");
}

TEST_F(CharacterWindowsTest, FullBagsKeepTheWornItemAndShowTheRefusal) {
  ClientApp& app = world_app();
  for (auto& g : app.sheet->general) g = item("snake_egg");
  app.sheet->cursor = item("ruined_rat_pelt");
  app.sheet->worn = {item("tattered_tunic")};
  app.sheet->selection = {InventoryArea::Worn, 9};
  app.input_routing.modal_pane = 0;
  // U uses the selected worn item: nowhere to go, it stays worn.
  app.frame_input = {};
  app.frame_input.events.push_back({KeyPress{Key::U, true, false, {}}});
  app.sheet->inventory_focus = true;
  apply_inventory_keys(app.sheet, read_inventory_keys(app.frame_input));
  EXPECT_EQ(app.sheet->worn.size(), 1u);
  ASSERT_TRUE(app.sheet->cursor);
  EXPECT_EQ(app.sheet->cursor->id_key, "ruined_rat_pelt");
  EXPECT_EQ(app.sheet->status, "Your bags and cursor are full.");
  frame();  // the window shows the status without fault
  EXPECT_EQ(app.sheet->worn.size(), 1u);
}

TEST_F(CharacterWindowsTest, ArmourTheClassMayNotWearIsRefusedWithTheItemWording) {
  ClientApp& app = world_app();
  app.sheet->class_id = ClassId::Explorer;
  InventoryItem plate = item("tattered_tunic");
  plate.guardian_only = true;
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"menu equip from a general slot",
       [&] {
         app.sheet->general[0] = plate;
         press("quorvalen_eq_bag_slot/0", 1);
         press("> Equip Item");
         EXPECT_TRUE(app.sheet->general[0]);
       }},
      {"menu equip from a bag",
       [&] {
         app.sheet->general[4] = item("an_empty_carapace");
         app.sheet->bags[4] = {plate, std::nullopt, std::nullopt, std::nullopt};
         app.sheet->open_bag = 4;
         press("quorvalen_eq_bag_sub/4/0", 1);
         press("> Equip Item");
         EXPECT_TRUE(app.sheet->bags[4][0]);
       }},
      {"the cursor's item on its worn slot",
       [&] {
         app.sheet->cursor = plate;
         press("quorvalen_eq_self_worn/9");
         EXPECT_TRUE(app.sheet->cursor);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.sheet->status.reset();
    c.act();
    EXPECT_TRUE(app.sheet->worn.empty());
    EXPECT_EQ(app.sheet->status, CLASS_CANNOT_EQUIP_ITEM_TEXT);
    app.sheet->cursor.reset();
  }
}

TEST_F(CharacterWindowsTest, BioPasteIsCutTo280) {
  ClientApp& app = world_app();
  app.sheet->character_tab = CharacterTab::Bio;
  app.sheet->bio.clear();
  press("quorvalen_bio_text_editor");
  ASSERT_TRUE(app.gui_focus.has_focus(kBioTextFieldId));
  static std::string clip(300, 'x');
  ImGuiIO& io = ImGui::GetIO();
  io.GetClipboardTextFn = [](void*) -> const char* { return clip.c_str(); };
  io.KeyMap[ImGuiKey_V] = 'V';
  io.KeyCtrl = true;
  io.KeysDown['V'] = true;
  app.sheet->bio_dirty = false;
  frame(ImVec2(-1, -1));
  io.KeysDown['V'] = false;
  io.KeyCtrl = false;
  EXPECT_EQ(count_chars(app.sheet->bio), 280u);
  EXPECT_TRUE(app.sheet->bio_dirty);
  // An unchanged frame does not mark it dirty.
  app.sheet->bio_dirty = false;
  frame();
  EXPECT_FALSE(app.sheet->bio_dirty);
  // A long bio from elsewhere is cut when the tab shows it; Japanese counts by character.
  app.sheet->bio.clear();
  for (int i = 0; i < 290; ++i) app.sheet->bio += "経";
  frame();
  EXPECT_EQ(count_chars(app.sheet->bio), 280u);
  EXPECT_TRUE(app.sheet->bio_dirty);
}

TEST_F(CharacterWindowsTest, SkillsTabRequestsAbilities) {
  ClientApp& app = world_app();
  app.sheet->character_tab = CharacterTab::Skills;
  frame();
  // Fishing is the last of the twelve rows of an operator without class.
  press("quorvalen_skill_use_btn/11");
  // The request was taken (and reset) by the host after the window.
  EXPECT_EQ(app.sheet->pending_ability_use, ABILITY_NONE);
  EXPECT_FALSE(find("quorvalen_conduit_chan_use/0").has_value());
  // Dragging the Kick row's pill hands the ability to the hotbutton bar.
  const std::optional<ProbedWidget> pill = find("quorvalen_skill_drag_pill/6");
  ASSERT_TRUE(pill.has_value());
  const ImVec2 c = centre(*pill);
  frame(c, false);
  frame(c, true);
  frame(ImVec2(c.x - 40, c.y + 20), true);
  frame(ImVec2(c.x - 80, c.y + 40), true);
  EXPECT_EQ(app.macros.dragged_ability, 0);
  frame(ImVec2(c.x - 80, c.y + 40), false);
  app.sheet->class_id = ClassId::Conduit;
  frame();
  EXPECT_TRUE(find("quorvalen_conduit_chan_use/2").has_value());
}

TEST_F(CharacterWindowsTest, TabsAndCloseBox) {
  ClientApp& app = world_app();
  press("quorvalen_character_tab/1");
  EXPECT_EQ(app.sheet->character_tab, CharacterTab::Skills);
  press("quorvalen_window_close");
  EXPECT_FALSE(app.sheet->character_window_open);
  EXPECT_TRUE(app.sheet->character_window_placement.stored.has_value());
  EXPECT_FALSE(app.sheet->character_window_placement.pending.has_value());
}

TEST_F(CharacterWindowsTest, InspectWindowShowsAndIgnoresClicks) {
  ClientApp& app = world_app();
  app.sheet->character_window_open = false;
  InspectView view;
  view.alias = "@@ dune_scout";
  view.level_text = "OPERATOR // LVL 01";
  view.bio = "Testing parry windows.";
  view.worn = {{9, "*TTUN", "Tattered_Tunic", "lore"}};
  app.inspect_view = view;
  app.inspect_window_open = true;
  const InspectView before = *app.inspect_view;
  press("quorvalen_eq_inspect_worn/9");
  EXPECT_EQ(*app.inspect_view, before);
  EXPECT_TRUE(app.sheet->worn.empty());
  EXPECT_FALSE(app.sheet->cursor);
  press("quorvalen_window_close");
  EXPECT_FALSE(app.inspect_window_open);
}

// Offline, an operator inspected within range shows the window with its
// built-in profile; a name that has none closes the window undrawn.
TEST_F(CharacterWindowsTest, OfflineInspectShowsTheSandboxProfileAndClosesWithoutOne) {
  ClientApp& app = world_app();
  app.sheet->character_window_open = false;
  const auto drawn = [] {
    const ImGuiWindow* w = ImGui::FindWindowByName("quorvalen_peer_inspect");
    return w != nullptr && w->Active;
  };
  for (const char* name : {"night_owl", "DUNE_SCOUT", "oasis_warden"}) {
    SCOPED_TRACE(name);
    const std::optional<OperatorPosition> at = operator_position(app.world, name);
    ASSERT_TRUE(at);
    app.world->avatar_x = at->x + 1.0f;
    app.world->avatar_z = at->z;
    inspect_target(app, NameRequest::named(name));
    ASSERT_TRUE(app.inspect_window_open);
    frame();
    EXPECT_TRUE(app.inspect_window_open);
    EXPECT_TRUE(drawn());
    EXPECT_TRUE(find("quorvalen_eq_inspect_worn/17").has_value());
  }
  // Opened for a name without a profile (no relay answer either).
  app.inspect_target_alias = "zed";
  frame();
  EXPECT_FALSE(app.inspect_window_open);
  EXPECT_FALSE(drawn());
}

// The longest refusals the inventory shows take two lines, clear of the worn
// slots above and of the key hint below.
TEST_F(CharacterWindowsTest, TheInventoryStatusHasRoomForTwoLines) {
  ClientApp& app = world_app();
  const BakedFont baked = pick_font(app.fonts, kWrappedTextPoints, FontFamily::Monospace);
  ImFont* font = baked.font != nullptr ? baked.font : ImGui::GetFont();
  f32 worn_bottom = 0.0f;
  for (const EquipSlotInfo& info : EQUIP_SLOT_INFO) worn_bottom = std::max(worn_bottom, info.y + 32.0f);
  EXPECT_GE(kInventoryStatusMin.y, worn_bottom);
  EXPECT_LE(kInventoryStatusMax.y, 311.0f);  // the key hint's line
  const f32 width = kInventoryStatusMax.x - kInventoryStatusMin.x;
  for (const std::string_view text : {NESTED_CONTAINER_TEXT, CLASS_CANNOT_EQUIP_ITEM_TEXT}) {
    const ImVec2 size = font->CalcTextSizeA(kWrappedTextPoints, FLT_MAX, width, text.data(), text.data() + text.size());
    EXPECT_LE(size.y, kInventoryStatusMax.y - kInventoryStatusMin.y) << text;
  }
  const std::string_view nested = NESTED_CONTAINER_TEXT;
  EXPECT_GT(font->CalcTextSizeA(kWrappedTextPoints, FLT_MAX, width, nested.data(), nested.data() + nested.size()).y,
            kWrappedTextPoints)
      << "the container refusal takes two lines";
  app.sheet->status = std::string(NESTED_CONTAINER_TEXT);
  frame();  // the window shows the status without fault
}

TEST_F(CharacterWindowsTest, DropConfirmationAnswers) {
  ClientApp& app = world_app();
  app.sheet->cursor = item("snake_egg");
  app.sheet->drop_confirm_request = true;
  frame();  // the box takes its size in its first frames
  frame();
  press("quorvalen_drop_no");
  EXPECT_FALSE(app.sheet->drop_confirm_request);
  EXPECT_TRUE(app.sheet->cursor);
  app.sheet->cursor = item("tattered_deck_key");
  app.sheet->drop_confirm_request = true;
  press("quorvalen_drop_yes");
  EXPECT_FALSE(app.sheet->drop_confirm_request);
  EXPECT_TRUE(app.sheet->cursor);  // NO DROP stays on the cursor
  app.sheet->cursor = item("snake_egg");
  app.sheet->drop_confirm_request = true;
  const std::size_t ground = app.world->ground_items.size();
  press("quorvalen_drop_yes");
  EXPECT_FALSE(app.sheet->cursor);
  EXPECT_EQ(app.world->ground_items.size(), ground + 1);
}

}  // namespace
}  // namespace talvo::test
