// The Field Book, the hotbutton bar and the VIFS editor in real headless
// ImGui frames of the client, on the VIEWPORT tab of the offline sandbox:
// clicks reach the state, and the windows report what the host applies.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/chat/chat_deck.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "ui/ui_test_support.hpp"
#include "ui/windows/macro_windows.hpp"
#include "wire/ids.hpp"

namespace talvo::test {
namespace {

// Scribed lists, the rig and the presets hold abilities as plain bytes, which a scoped enum does
// not convert to by itself.
constexpr u8 id(AbilityId a) { return static_cast<u8>(a); }

class MacroWindowsTest : public UiFrameTest {
 protected:
  // The account choice and the tab are set before the frame runs, so the widgets of the world view
  // are already there when the caller gets the client.
  ClientApp& world_app() {
    ClientApp& app = make_app();
    app.account.offline_chosen = true;
    app.screen_tab = ScreenTab::Viewport;
    frame();
    return app;
  }
  // Hover, press, release with the given button.
  void press(std::string_view name, int button = 0) {
    // A fresh frame first, so the widget is found where it stands now and not where an earlier
    // frame left it.
    frame();
    std::optional<ProbedWidget> w = find(name);
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes on,
    // so its later checks may fail as a consequence.
    ASSERT_TRUE(w.has_value()) << "no widget " << name;
    const ImVec2 c = centre(*w);
    frame(c);
    ImGui::GetIO().MouseDown[button] = true;
    frame_with_buttons(c, button, true);
    frame_with_buttons(c, button, false);
    // One more frame lets windows that the click opened or closed be drawn or dropped before the
    // caller looks for widgets.
    frame();
  }
  // Drives the client frame by hand so that any button can be held. The order matters: routing
  // runs before NewFrame, the client draws between NewFrame and Render, and the clock moves on by
  // a sixtieth of a second so that timed work advances.
  void frame_with_buttons(ImVec2 c, int button, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = c;
    io.MouseDown[button] = down;
    probed_.clear();
    g_widget_probe = &probed_;
    FrameIo fio;
    app_->frame_input = start_input_frame(carry_);
    route_client_input(*app_, fio, nullptr);
    ImGui::NewFrame();
    run_client_frame(*app_, fio);
    ImGui::Render();
    g_widget_probe = nullptr;
    clock_.advance(1.0 / 60.0);
  }
};

TEST_F(MacroWindowsTest, HotbuttonBarShowsSixSlotsAndStartsAMacro) {
  ClientApp& app = world_app();
  frame();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(find(fmt::format("quorvalen_macro_sq_slot/{}", i)).has_value()) << i;
  // The bar ends at index 5, although the macro slots go further: the Field Book test below fills
  // slot 6.
  EXPECT_FALSE(find("quorvalen_macro_sq_slot/6").has_value());
  // The pause keeps the macro from reaching /stand during the frames of the click, so the operator
  // still sits and the macro still counts as running.
  app.macros.slots[1].lines = {"/sit", "/pause 50", "/stand", "", ""};
  press("quorvalen_macro_sq_slot/1");
  EXPECT_TRUE(app.world->sitting);
  EXPECT_TRUE(app.macros.running.has_value());
}

TEST_F(MacroWindowsTest, RightClickOpensTheEditorAndSaveWrites) {
  ClientApp& app = world_app();
  press("quorvalen_macro_sq_slot/4", 1);
  ASSERT_TRUE(app.macros.editor.has_value());
  EXPECT_EQ(app.macros.editor->slot, 4);
  EXPECT_TRUE(find("quorvalen_vifs_label").has_value());
  press("quorvalen_vifs_swatch/3");
  ASSERT_TRUE(app.macros.editor.has_value());
  // The swatch changes only the editor's working copy; the slot gets the colour when it is saved.
  EXPECT_EQ(app.macros.editor->working.color_idx, 3);
  app.macros.editor->working.lines[0] = "/cast mend";
  press("quorvalen_vifs_save/0");
  EXPECT_FALSE(app.macros.editor.has_value());
  // The test never sets a label: saving takes it from the "/cast mend" line.
  EXPECT_EQ(app.macros.slots[4].label, "MEND");
  EXPECT_EQ(app.macros.slots[4].color_idx, 3);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "macros" / "hotbuttons_offline_sandbox.json"));
}

TEST_F(MacroWindowsTest, EditorCloseBoxDropsUnwrittenChanges) {
  ClientApp& app = world_app();
  open_vifs_editor_on(app, 2);
  app.macros.editor->working.lines[0] = "/say changed";
  press("quorvalen_vifs_line/3");
  ASSERT_TRUE(app.macros.editor.has_value());
  EXPECT_EQ(app.macros.editor->row, 3);
  press("quorvalen_vifs_close/0");
  EXPECT_FALSE(app.macros.editor.has_value());
  // The slot still holds the line it started with, since the edit went to the working copy that
  // closing threw away.
  EXPECT_EQ(app.macros.slots[2].lines[0], "/doability sense");
}

TEST_F(MacroWindowsTest, FieldBookCardsRigAndClose) {
  ClientApp& app = world_app();
  // Five scribed abilities and the class card make six. With four cards to a spread, the first is
  // full and two are left for the second.
  app.sheet->scribed = {id(AbilityId::Mend), id(AbilityId::PhaseWard), id(AbilityId::SolarLance), id(AbilityId::AegisHarmonic),
                       id(AbilityId::ReviveSpark)};
  app.field_book.open = true;
  frame();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(find(fmt::format("quorvalen_field_book_wf_card/{}", i)).has_value()) << i;
  EXPECT_TRUE(find("quorvalen_field_book_page/1").has_value());  // two spreads: the page buttons show
  press("quorvalen_field_book_wf_card/2");
  EXPECT_EQ(app.field_book.selected, 2u);
  press("quorvalen_field_book_page/1");
  EXPECT_EQ(app.field_book.spread, 1u);
  // Turning the page sets the selection back to the first card, so card 2 of the old spread does
  // not carry over.
  EXPECT_EQ(app.field_book.selected, 0u);
  // Standing: a click on a rig slot is refused with the must-sit line.
  press("quorvalen_fb_vifs_slot/5");
  EXPECT_EQ(app.field_book.rig.status, std::optional<std::string>(kMustSitLine));
  // Sitting passes the first check, so the same click now gets as far as the level requirement.
  app.world->sitting = true;
  press("quorvalen_fb_vifs_slot/5");
  // The second spread opens on Aegis Harmonic (the class card Bastion Pulse
  // joined the first), which level 1 cannot compile.
  EXPECT_EQ(app.field_book.rig.ability, MACRO_NO_ABILITY);
  EXPECT_EQ(app.field_book.rig.status, "[BOOK] // Aegis Harmonic requires Operator Level 02 to compile.");
  // The refusal goes to the chat as well as to the rig's status line.
  EXPECT_EQ(app_->chat_deck->lines.back().text, "[BOOK] // Aegis Harmonic requires Operator Level 02 to compile.");
  press("quorvalen_field_book_close/0");
  EXPECT_FALSE(app.field_book.open);
}

TEST_F(MacroWindowsTest, MemoriseRunsThroughFramesIntoTheSlot) {
  ClientApp& app = world_app();
  app.world->sitting = true;
  app.field_book.open = true;
  frame();
  press("quorvalen_fb_vifs_slot/6");
  // Nothing was scribed or selected here, so the click takes the first card, the class card.
  ASSERT_EQ(app.field_book.rig.ability, id(AbilityId::BastionPulse));  // the guardian-less class card
  // The rig clears its ability when it has finished. The cap of 200 frames keeps a rig that never
  // finishes from hanging the test.
  for (int i = 0; i < 200 && app.field_book.rig.ability != MACRO_NO_ABILITY; ++i) frame();
  EXPECT_EQ(app.macros.slots[6], macro_preset_button(id(AbilityId::BastionPulse)));
}

// The text is cut at a space, which neither half keeps. One that fits the first line stays whole
// and leaves the second empty.
TEST(MacroWindowTexts, CardDescriptionSplit) {
  const auto [a, b] = split_card_description(waveform_description(static_cast<u8>(AbilityId::SolarLance)));
  EXPECT_EQ(a, "PLASMA BOLT // SEARS HOSTILE TARGET");
  EXPECT_EQ(b, "FOR 16-24 DMG (25M)");
  const auto [c, d] = split_card_description("SHORT TEXT");
  EXPECT_EQ(c, "SHORT TEXT");
  EXPECT_EQ(d, "");
}

}  // namespace
}  // namespace talvo::test
