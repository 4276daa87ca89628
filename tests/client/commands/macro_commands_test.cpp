// The macro grid, Field Book and VIFS editor on the client state: the
// profile of each operator key on disk, memorising and scribing (offline and
// against the test relay), macro actions, and what sign-out ends.
#include <fstream>

#include "commands_fixture.hpp"
#include "base/file_io.hpp"
#include "client/commands/chat_command_line.hpp"
#include "client/commands/macro_commands.hpp"
#include "client/macros/macro_notice.hpp"
#include "client/macros/macro_profile.hpp"
#include "client/session/account_actions.hpp"
#include "support/event_wait.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "client/world/vector_world.hpp"
#include "client/chat/chat_deck.hpp"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Adds the path of a macro profile to the shared commands fixture, so the tests can check on disk
// what a call saved and also what it left unwritten.
class MacroStateTest : public CommandsTest {
 protected:
  // Takes the finished profile key, such as "op42x", not the raw operator id: the slash in "Op/42
  // X" would point into another directory.
  std::filesystem::path profile(std::string_view key) const { return dir_.path() / "macros" / fmt::format("hotbuttons_{}.json", key); }
};

// The macro and Field Book calls take an ability as a plain u8, and an enum class does not convert
// to one by itself.
constexpr u8 id(AbilityId a) { return static_cast<u8>(a); }

// [SECTION] Profile

TEST_F(MacroStateTest, EachOperatorKeyKeepsItsOwnButtons) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  EXPECT_EQ(s.macros.profile_key, "offline_sandbox");
  // The drop saves by itself: the file must exist straight after it, with no save call in between.
  drop_ability_on_slot(s, 4, id(AbilityId::Mend));
  ASSERT_TRUE(std::filesystem::exists(profile("offline_sandbox")));

  // Signing in switches to the operator's own key and file.
  s.identity.operator_id = "Op/42 X";
  s.account.signed_in = true;
  // The id "Op/42 X" becomes the key "op42x", lower-cased and without the slash and the space. The
  // refresh also swaps the buttons, with no explicit load here, so slot 4 must come up empty
  // rather than keep the sandbox's Mend.
  refresh_local_operator(s);
  EXPECT_EQ(s.macros.profile_key, "op42x");
  EXPECT_TRUE(macro_button_is_empty(s.macros.slots[4]));
  drop_ability_on_slot(s, 5, id(AbilityId::Fish));
  EXPECT_TRUE(std::filesystem::exists(profile("op42x")));

  // The relay's operator id wins over the stored one while signed in.
  s.relay.op.session_operator_id = "op42x";
  load_macro_profile(s);
  EXPECT_EQ(s.macros.slots[5].label, "FISH");

  // Back offline: the sandbox's buttons again.
  s.account.signed_in = false;
  // The switch to "op42x" had emptied slot 4 in memory, so Mend can come back only from the
  // sandbox's file. Fish in slot 5 belongs to the other key and must not follow.
  refresh_local_operator(s);
  EXPECT_EQ(s.macros.slots[4].label, "MEND");
  EXPECT_TRUE(macro_button_is_empty(s.macros.slots[5]));
}

TEST_F(MacroStateTest, ClassChangeWithoutFileTakesTheClassPresets) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  // The key stays the same across both loads and no file exists for it, so the second load has to
  // replace the first one's buttons because of the class alone.
  s.sheet->class_id = ClassId::Conduit;
  load_macro_profile(s);
  EXPECT_EQ(s.macros.slots[0].label, "MEND");
  EXPECT_EQ(s.macros.slots[1].label, "WARD");
  EXPECT_FALSE(std::filesystem::exists(profile("offline_sandbox")));  // nothing saved by a load
}

TEST_F(MacroStateTest, SignedInWithoutUsableIdSavesNothing) {
  ClientState& s = offline_state();
  // An accented letter in UTF-8 followed by path characters: nothing of it may enter a file name,
  // so the key comes out empty.
  s.identity.operator_id = "\xc3\xa9/..";
  s.account.signed_in = true;
  load_macro_profile(s);
  EXPECT_EQ(s.macros.profile_key, "");
  // With an empty key the drop still changes the slot in memory but writes nothing. Even the
  // macros directory must not appear.
  drop_ability_on_slot(s, 0, id(AbilityId::Mend));
  EXPECT_EQ(s.macros.slots[0].label, "MEND");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "macros"));
}

TEST_F(MacroStateTest, DamagedProfileIsSetAsideAtLoad) {
  ClientState& s = offline_state();
  std::filesystem::create_directories(dir_.path() / "macros");
  // The stream is a temporary, closed at the end of this statement, so the broken bytes are on
  // disk before the load reads them.
  std::ofstream(profile("offline_sandbox")) << "{\"slots\": [";  // an interrupted write
  load_macro_profile(s);
  EXPECT_EQ(s.macros.slots, default_macro_profile(ClassId::None));
  // This drop saves a new profile under the usual name. The scan below then shows that the damaged
  // bytes were kept in a separate file and not overwritten.
  drop_ability_on_slot(s, 0, id(AbilityId::Mend));
  std::size_t aside = 0;
  // The end of the set-aside name varies, so the files are matched by prefix. The count matters
  // too: without it the test would pass when no such file exists.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "macros"))
    if (e.path().filename().string().starts_with("hotbuttons_offline_sandbox.json.bad-")) {
      ++aside;
      EXPECT_EQ(*read_file_bytes(e.path()), "{\"slots\": [");
    }
  EXPECT_EQ(aside, 1u);
}

// [SECTION] Memorise

TEST_F(MacroStateTest, MemoriseCompletesAfterThreeSecondsSeated) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  s.world->sitting = true;
  s.field_book.open = true;
  // An empty result means that the memorise has begun. The slot index counts from zero, so 5 here
  // is the "Slot 6" of the message below.
  ASSERT_FALSE(begin_vifs_memorize(s.field_book.rig, id(AbilityId::Mend), 5, true, s.sheet->level).has_value());
  // Eleven steps of 0.25 s make 2.75 s, just short of the three seconds, so the slot must still be
  // empty after the loop.
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(step_vifs_memorize(s, 0.25f)) << i;
  EXPECT_TRUE(macro_button_is_empty(s.macros.slots[5]));
  // The finishing step returns true as well, so the return value does not tell a running memorise
  // from a completed one; the filled slot does.
  EXPECT_TRUE(step_vifs_memorize(s, 0.4f));  // clamped to 0.25: 3.0 s reached
  EXPECT_EQ(s.macros.slots[5], macro_preset_button(id(AbilityId::Mend)));
  EXPECT_EQ(last_line(), "[BOOK] // Memorized [Mend] into VIFS Rig Slot 6.");
  EXPECT_EQ(s.field_book.rig.status, "[BOOK] // Memorized [Mend] into VIFS Rig Slot 6.");
  ASSERT_EQ(s.sound_cues.size(), 1u);
  EXPECT_EQ(s.sound_cues[0].sound_kind, 10);
  EXPECT_TRUE(s.sound_cues[0].variant);
  // Completion saves the profile without a further call, so the button is read back from the file
  // and not just from memory.
  const Result<std::vector<MacroButton>> saved = read_macro_profile(*read_file_bytes(profile("offline_sandbox")));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)[5].label, "MEND");
}

TEST_F(MacroStateTest, StandingUpCancelsTheMemorise) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  s.world->sit_blend = 0.5f;  // half way down counts as seated
  ASSERT_FALSE(begin_vifs_memorize(s.field_book.rig, id(AbilityId::Mend), 5, true, 1).has_value());
  for (int i = 0; i < 11; ++i) (void)step_vifs_memorize(s, 0.25f);
  // After 2.75 s the next 0.25 s step would reach 3.0 s and fill the slot. Falling just below 0.5
  // at that moment shows that the posture is checked before completion.
  s.world->sit_blend = 0.49f;
  EXPECT_FALSE(step_vifs_memorize(s, 0.25f));
  EXPECT_EQ(last_line(), kCompileAbortedLine);
  EXPECT_TRUE(macro_button_is_empty(s.macros.slots[5]));
  EXPECT_FALSE(std::filesystem::exists(profile("offline_sandbox")));
}

// [SECTION] Scribing

TEST_F(MacroStateTest, ScribingOffline) {
  ClientState& s = offline_state();
  s.sheet->general[3] = item_from_key("schematic_revive_spark", 2);
  // The spaces around the key are deliberate: the request must still match the item in general
  // slot 3. An empty second part of the place means the slot itself, not a place inside a bag.
  s.sheet->pending_scribe = PendingScribe{" schematic_revive_spark ", InventoryPlace{3, std::nullopt}};
  scribe_schematic(s);
  EXPECT_FALSE(s.sheet->pending_scribe.has_value());
  EXPECT_TRUE(s.sheet->scribed.contains(id(AbilityId::ReviveSpark)));
  // Scribing uses up one of the stack of two, and the changed packs are marked for a sync.
  EXPECT_EQ(s.sheet->general[3]->count, 1u);
  EXPECT_TRUE(s.sheet->sync_needed);
  EXPECT_EQ(last_line(), "[BOOK] // You scribe [Revive Spark] into your Field Book!");
  EXPECT_EQ(s.sound_cues.size(), 1u);

  // Already known: the item stays.
  s.sheet->pending_scribe = PendingScribe{"schematic_revive_spark", InventoryPlace{3, std::nullopt}};
  scribe_schematic(s);
  EXPECT_EQ(s.sheet->general[3]->count, 1u);
  EXPECT_EQ(last_line(), "[BOOK] // Revive Spark is already scribed in your Field Book.");

  // An empty place or another item does nothing.
  const std::size_t lines_before = s.chat_deck->lines.size();
  s.sheet->pending_scribe = PendingScribe{"schematic_solar_lance", InventoryPlace{4, 2}};
  scribe_schematic(s);
  // Slot 3 still holds the remaining Revive Spark schematic, so the key asked for does not match
  // the item found there. The unchanged line count shows that both requests end silently.
  s.sheet->pending_scribe = PendingScribe{"synth_bandages", InventoryPlace{3, std::nullopt}};
  scribe_schematic(s);
  EXPECT_FALSE(s.sheet->scribed.contains(id(AbilityId::SolarLance)));
  EXPECT_EQ(s.chat_deck->lines.size(), lines_before);
}

TEST_F(MacroStateTest, ScribingOnlineAsksTheRelay) {
  ClientState& s = connected_relay_state();
  ASSERT_TRUE(s.relay.link.connected);
  s.sheet->general[2] = item_from_key("schematic_solar_lance", 1);
  s.sheet->pending_scribe = PendingScribe{"schematic_solar_lance", InventoryPlace{2, std::nullopt}};
  scribe_schematic(s);
  // The frame reaches the test relay asynchronously, so its list of frames is read only after this
  // wait.
  ASSERT_TRUE(relay_.wait_for_ws_frames(0, 1, testing::kEventWait));
  bool seen = false;
  for (const testing::WsFrame& f : relay_.ws_frames(0)) {
    // Other frames may share the connection, so they are skipped, and the flag makes the test fail
    // if the scribe request is not among those received.
    if (f.data.find("\"scribe_waveform_item\"") == std::string::npos) continue;
    seen = true;
    EXPECT_NE(f.data.find("\"id_key\":\"schematic_solar_lance\""), std::string::npos) << f.data;
    EXPECT_NE(f.data.find("\"bag_slot\":2"), std::string::npos) << f.data;
    EXPECT_NE(f.data.find("\"sub_slot\":null"), std::string::npos) << f.data;
  }
  EXPECT_TRUE(seen);
  // Nothing changes locally until the relay answers.
  EXPECT_TRUE(s.sheet->general[2].has_value());
  EXPECT_FALSE(s.sheet->scribed.contains(id(AbilityId::SolarLance)));
}

// [SECTION] Macros

TEST_F(MacroStateTest, UnknownTargetNameIsReported) {
  ClientState& s = offline_state();
  // The leading "@@" is not part of the name: the reply must quote plain 'Nobody'.
  apply_macro_actions(s, {{MacroActionKind::TargetName, MACRO_NO_ABILITY, "@@Nobody"}});
  EXPECT_EQ(last_line(), "Unable to find target 'Nobody'.");
  apply_macro_actions(s, {{MacroActionKind::TargetSelf, MACRO_NO_ABILITY, {}}});
  EXPECT_TRUE(s.world->target && std::holds_alternative<target::SelfOperator>(*s.world->target));
}

TEST_F(MacroStateTest, HostileTargetNameCannotStartACommand) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  // With the target's name filled in, the line reads "/say hi x /camp". The "/camp" inside it has
  // to stay part of the spoken text and start no camp.
  s.macros.slots[6].lines = {"/say hi %t", "", "", "", ""};
  s.world->target = target::Operator{"x /camp"};
  s.chat_deck->target_name = "x /camp";
  apply_macro_actions(s, start_macro_slot(s, 6));
  EXPECT_FALSE(s.camp.active);
  EXPECT_EQ(last_line(), "hi x /camp") << "said, not run";
}

// "/tell %t hi" without a target told "no" the text "target hi": the line now
// stops with one system line and the macro goes on.
TEST_F(MacroStateTest, ALineNeedingAMissingTargetStopsWithOneLine) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  s.macros.slots[6].lines = {"/tell %t hi", "/say done", "", "", ""};
  s.world->target.reset();
  s.chat_deck->target_name.clear();
  const std::size_t before = s.chat_deck->lines.size();
  apply_macro_actions(s, start_macro_slot(s, 6));
  std::vector<std::pair<ChatLineTag, std::string>> added;
  // Collects just the lines this macro added, with their tags and in order, so an extra line or a
  // swapped pair fails the comparison too.
  for (std::size_t i = before; i < s.chat_deck->lines.size(); ++i)
    added.emplace_back(s.chat_deck->lines[i].kind.tag, s.chat_deck->lines[i].text);
  EXPECT_EQ(added, (std::vector<std::pair<ChatLineTag, std::string>>{
                       {ChatLineTag::System, std::string(kMacroNoTargetLine)}, {ChatLineTag::Say, "done"}}));
  // The stopped tell must leave no one behind as the person to reply to.
  EXPECT_FALSE(s.chat_deck->reply_alias.has_value());
}

// A macro's plain line is said where the main chat input would say it: on
// the deck's channel, not always on the first tab.
TEST_F(MacroStateTest, APlainLineIsSaidOnTheDecksChannel) {
  ClientState& s = offline_state();
  struct Case {
    u8 channel;
    ChatLineTag tag;
  };
  for (const Case c : {Case{0, ChatLineTag::Say}, Case{2, ChatLineTag::Group}, Case{3, ChatLineTag::Arena}}) {
    SCOPED_TRACE(static_cast<int>(c.channel));
    // The text has no leading slash, so the channel passed as the last argument decides where it
    // is said: 2 gives a group line, for example.
    apply_macro_actions(s, {{MacroActionKind::SlashLine, MACRO_NO_ABILITY, "regroup at the well"}}, true, c.channel);
    ASSERT_FALSE(s.chat_deck->lines.empty());
    EXPECT_EQ(s.chat_deck->lines.back().text, "regroup at the well");
    EXPECT_EQ(s.chat_deck->lines.back().kind.tag, c.tag);
  }
}

TEST_F(MacroStateTest, EmptySlotStartsNothing) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  EXPECT_TRUE(start_macro_slot(s, 7).empty());
  EXPECT_FALSE(s.macros.running.has_value());
  // The pause holds back "/stand". After the first actions the operator is therefore still sitting
  // and the macro still counts as running.
  s.macros.slots[7].lines = {"/sit", "/pause 10", "/stand", "", ""};
  apply_macro_actions(s, start_macro_slot(s, 7));
  EXPECT_TRUE(s.world->sitting);
  EXPECT_TRUE(s.macros.running.has_value());
}

// [SECTION] VIFS editor and sign-out

TEST_F(MacroStateTest, EditorWriteStoresTheSlotAndSaves) {
  ClientState& s = offline_state();
  load_macro_profile(s);
  open_vifs_editor_on(s, 4);
  ASSERT_TRUE(s.macros.editor.has_value());
  (void)vifs_editor_input(*s.macros.editor, std::nullopt, "i/cast mend");
  (void)vifs_editor_input(*s.macros.editor, VifsKey::Escape, std::nullopt);
  VifsInputResult r = vifs_editor_input(*s.macros.editor, std::nullopt, ":wq");
  // The results of the typed ":wq" and of Enter are merged, so whatever either call reports
  // reaches the state through apply_vifs_result, which closes the editor, fills the slot and
  // saves.
  r |= vifs_editor_input(*s.macros.editor, VifsKey::Enter, std::nullopt);
  apply_vifs_result(s, r);
  EXPECT_FALSE(s.macros.editor.has_value());
  // No label was typed; it comes from the ability named in the "/cast mend" line.
  EXPECT_EQ(s.macros.slots[4].label, "MEND");
  EXPECT_EQ(s.macros.slots[4].lines[0], "/cast mend");
  const Result<std::vector<MacroButton>> saved = read_macro_profile(*read_file_bytes(profile("offline_sandbox")));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ((*saved)[4].label, "MEND");
}

TEST_F(MacroStateTest, VifsCommandOpensTheEditorAndBookCommandToggles) {
  ClientState& s = offline_state();
  run_slash_command(s, "/vifs 3", ChatInputDeck{0});
  run_slash_command(s, "/book", ChatInputDeck{0});
  run_pending_world_commands(s);
  ASSERT_TRUE(s.macros.editor.has_value());
  // The command counts slots from one and the editor from zero, so "/vifs 3" opens index 2.
  EXPECT_EQ(s.macros.editor->slot, 2);
  EXPECT_TRUE(s.field_book.open);
}

TEST_F(MacroStateTest, SignOutEndsTheBookEditorAndMacro) {
  ClientState& s = online_state();
  load_macro_profile(s);
  s.field_book.open = true;
  s.field_book.rig.ability = id(AbilityId::Mend);
  open_vifs_editor_on(s, 1);
  // The long pause keeps the macro unfinished, so sign-out has a running one to end.
  s.macros.slots[1].lines = {"/pause 100", "/say later", "", "", ""};
  (void)start_macro_slot(s, 1);
  s.macros.dragged_ability = id(AbilityId::Kick);
  (void)sign_out(s);
  EXPECT_FALSE(s.field_book.open);
  EXPECT_EQ(s.field_book.rig.ability, MACRO_NO_ABILITY);
  EXPECT_FALSE(s.macros.editor.has_value());
  EXPECT_FALSE(s.macros.running.has_value());
  EXPECT_EQ(s.macros.dragged_ability, MACRO_NO_ABILITY);
  // The key returns to the sandbox, so buttons changed after sign-out are not saved under the
  // operator's key.
  EXPECT_EQ(s.macros.profile_key, "offline_sandbox");
}

}  // namespace
}  // namespace talvo::test
