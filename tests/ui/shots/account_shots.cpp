// The account panel and the character select screen in the real window under
// Xvfb: each panel tab, busy, an error, the recovery key notice, and the
// select screen with no and with three operators. Keeps a screenshot of each
// and fails when one is blank.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "ui/shell/client_app.hpp"
#include "client/launcher/startup.hpp"
#include "ui/shell/window_host.hpp"

#include "screenshot.hpp"
#include "output_folder.hpp"
#include "client/world/world_target.hpp"

namespace talvo::shots::account_shots_driver {

using namespace talvo;

namespace {

// One picture to take: setup puts the running app into the wanted state, and name becomes the
// PNG's file name, so names must differ or a later shot would overwrite an earlier one.
struct Shot {
  std::string name;
  std::function<void(ClientApp&)> setup;
};

// Setup and saving are the first and last of these frames, which leaves the frames between for the
// window to redraw in the new state.
constexpr int kFramesPerShot = 5;

// Builds one operator for the select screen from plain text; the class goes through
// parse_class_name, and an operator without gear keeps the null default for equipped.
CharacterSlotSummary slot(std::string id, i16 index, std::string alias, std::string cls, i32 level, std::string zone,
                          JsonValue equipped = nullptr) {
  return CharacterSlotSummary{std::move(id), index, std::move(alias), parse_class_name(cls), level, std::move(zone),
                              std::move(equipped)};
}

void signed_out_viewport(ClientApp& a) {
  a.screen_tab = ScreenTab::Viewport;
  // Replacing the whole panel state drops the mode, text fields and key view that an earlier shot
  // left, since all shots share one app.
  a.auth_panel = AuthPanelState{};
  a.auth_panel.auth_sign_in_alias = "wexel_01";
  a.auth_panel.auth_sign_in_password = "hunter22";
}

void select_screen(ClientApp& a) {
  a.screen_tab = ScreenTab::Viewport;
  a.auth_panel = AuthPanelState{};
  a.account.signed_in = true;
  // The account flow waits for this same flag after signing in, before it opens the select screen.
  a.relay.op.refused = true;
  a.identity.zvid = "ZVID-7K4M-9P2X";
  reset_character_select(a.char_select);
}

}  // namespace

int run(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder =
      talvo::shots::fresh_output_folder(argc, argv, "account_shots", talvo::shots::DataFolder::Inside);
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  const std::vector<Shot> shots = {
      {"panel_sign_in", signed_out_viewport},
      {"panel_create",
       [](ClientApp& a) {
         // The base state comes first: it replaces auth_panel, so panel fields set before this
         // call would be lost.
         signed_out_viewport(a);
         a.auth_panel.auth_mode = AccountPanelMode::CreateAccount;
         a.auth_panel.auth_create_alias = "wexel_01";
       }},
      {"panel_recover",
       [](ClientApp& a) {
         signed_out_viewport(a);
         a.auth_panel.auth_mode = AccountPanelMode::Recover;
         a.auth_panel.auth_recover_id = "ZVID-7K4M-9P2X";
         a.auth_panel.auth_recover_key = "TALVO-RK-1111-2222-3333-4444-5555";
       }},
      {"panel_busy",
       [](ClientApp& a) {
         signed_out_viewport(a);
         a.account.busy = true;
       }},
      {"panel_error",
       [](ClientApp& a) {
         signed_out_viewport(a);
         a.account.error = "Invalid credentials";
       }},
      {"recovery_notice",
       [](ClientApp& a) {
         signed_out_viewport(a);
         a.account.signed_in = true;
         // Filled in by hand, so the notice needs no registration with a relay.
         a.account.issued_key =
             IssuedRecoveryKey{"ZVID-7K4M-9P2X", "wexel_01", "TALVO-RK-1111-2222-3333-4444-5555",
                               RecoveryKeyOrigin::Created};
         a.auth_panel.key_view.reveal_key = true;
         // Only display text: this setup writes no key file.
         a.auth_panel.key_view.key_status = "SAVED -> /home/operator/Desktop/orlem-recovery-key-wexel_01.txt";
       }},
      {"select_empty",
       [](ClientApp& a) {
         // The operator list is left as it stands, so this shot has to run before select_three,
         // which fills it.
         select_screen(a);
         a.char_select.create_open = true;
         a.char_select.alias_input = "dune_runner";
       }},
      {"select_three",
       [](ClientApp& a) {
         select_screen(a);
         JsonValue prismatic = JsonValue::parse(
             R"({"items":[{"slot":17,"id_key":"lockjaw_fang_sabre"},{"slot":9,"id_key":"prismatic_carapace_cuirass"}]})");
         // Only the first operator carries equipped items.
         a.characters.slots = {slot("c1", 0, "Kestrel", "guardian", 7, "Oasis of Alos", prismatic),
                                slot("c2", 1, "@Wexel", "conduit", 12, "Glass Flats"),
                                slot("c3", 2, "Marrow", "explorer", 0, "Saltpan Verge")};
         a.characters.status_text = "Operator Marrow initialized.";
       }},
  };

  int failures = 0;
  RunnerOptions options;
  options.title = kWindowTitle;
  // Eight shots of five frames plus one give 41.
  options.max_frames = shots.size() * kFramesPerShot + 1;
  options.after_frame = [&](u64 frame, ClientApp& app, FrameIo& io) {
    io.request_repaint(0.02);  // the viewport screens wait for input otherwise
    // Frames 0 to 4 belong to shot 0, 5 to 9 to shot 1; frame 40 gives index 8, past the end, and
    // is skipped below.
    const std::size_t index = frame / kFramesPerShot;
    if (index >= shots.size()) return;
    if (frame % kFramesPerShot == 0) shots[index].setup(app);
    if (frame % kFramesPerShot != kFramesPerShot - 1) return;
    // A failed save is counted and the remaining shots still run.
    if (!shots::save_frame(out, shots[index].name + ".png")) ++failures;
  };
  return shots::run_client_window(options, failures, out);
}

}  // namespace talvo::shots::account_shots_driver
