/*
 * Lays out the patcher panel from top to bottom: a framed game header, a notice while signed out,
 * two equal columns and the optional log console. draw_patcher_panel calls one helper per block;
 * those with a button report its click, and it gathers the results into a PatcherActions. The app
 * is const throughout, so starting a scan, opening the sign-in panel or toggling the console is
 * left to the caller, and the effect shows in a later frame.
 */
#include "ui/launcher/patcher_panel.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "core/root_key.hpp"
#include "ui/launcher/games_deck.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {

// A gap of `points` in all below the last item, its item spacing included.
void vertical_gap(f32 points) { ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y))); }

// A full-width line in the middle of a row 1 point high. The position is read before the Dummy
// moves the cursor on.
void strip(Rgba colour) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const f32 w = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(w, 1.0f));
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + w, p.y + 0.5f), to_imu32(colour), 1.0f);
}

// Until the client check has finished, the re-scan button starts that check instead of a scan of
// the files.
DeckEffect rescan_effect(const ClientApp& app) {
  return app.client_check_done ? DeckEffect::Scan : DeckEffect::CheckClient;
}

// Returns None unless the re-scan button was clicked in this frame.
DeckEffect draw_game_header(const ClientApp& app, const UiStrings& s, const DeckColors& c) {
  const UiFonts& f = app.fonts;
  DeckEffect effect = DeckEffect::None;
  paint_framed_icon(app.hero_texture, 64, 64, c.dim);
  ImGui::SameLine(0.0f, 12.0f);
  // Holds title, tagline and build line together as one column to the right of the hero image.
  ImGui::BeginGroup();
  // a. Title, and the re-scan button at the right end of the row.
  label(f, "MORROWGALE", 22.0f, c.accent);
  ImGui::SameLine();
  const std::string_view rescan = s[UiText::RescanLocalFiles];
  // A re-scan is offered only when the launcher is not busy and an account is signed in; the same
  // flag chooses the text colour and is passed to the button.
  const bool enabled = !launcher_busy(app.launcher_phase) && app.account.signed_in;
  const f32 w = panel_button_width(f, rescan);
  // Aligns the button to the right, 14 points in, which matches the header box's padding: with the
  // content edge at 800 and a width of 120 it starts at 666. The max keeps it from sliding back
  // over the title.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 14.0f - w));
  if (panel_button_ex(f, rescan, enabled ? c.mid : c.dim, c.dim, 24.0f, enabled)) effect = rescan_effect(app);
  // b. Tagline.
  label(f, s[UiText::DeckTagline], 11.0f, c.text);
  vertical_gap(5.0f);
  // c. Build line.
  if (std::holds_alternative<PhaseChannelStandby>(app.launcher_phase)) {
    label(f, "BUILD: STANDBY // TARGET: WINDOWS X64", 11.0f, c.busy);
  } else {
    // Null until a manifest has arrived. The three labels below then show placeholders, such as
    // "BUILD: PENDING", so the line keeps its three parts.
    const BuildManifest* m = app.build_manifest ? &*app.build_manifest : nullptr;
    StyleVarGuard v;
    // Changes only the horizontal spacing, to keep the three parts 8 points apart; the vertical
    // value is passed through as it was. The guard ends with this branch.
    v.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, ImGui::GetStyle().ItemSpacing.y));
    label(f, fmt::format("BUILD: {}", m ? m->build_id : "PENDING"), 11.0f, c.ready);
    ImGui::SameLine();
    label(f, fmt::format("// PHYSICS_HASH: {}", m ? m->physics_engine_hash : "VERIFYING..."), 11.0f, c.mid);
    ImGui::SameLine();
    label(f, fmt::format("// TARGET_EXEC: {}", m ? m->executable_rel_path : "Morrowgale.exe"), 11.0f, c.mid);
  }
  ImGui::EndGroup();
  return effect;
}

// Returns true in the frame its button is clicked; the caller turns that into ShowSignIn.
bool draw_sign_in_notice(const ClientApp& app, const DeckColors& c) {
  const UiFonts& f = app.fonts;
  label(f, "SIGN IN WITH ZVID REQUIRED TO ACCESS ALPHA BUILDS", 12.0f, c.busy);
  ImGui::SameLine();
  const std::string_view text = deck_sign_in_text(app.japanese);
  const f32 w = panel_button_width(f, text);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 14.0f - w));
  return panel_button(f, text, c.ready, c.accent);
}

// Only displays, so it returns nothing. The scan line's text and colour come from
// integrity_scan_line, which also looks at the launcher phase.
void draw_integrity_column(const ClientApp& app, const UiStrings& s, const DeckColors& c) {
  const UiFonts& f = app.fonts;
  label(f, s[UiText::BuildIntegrityTitle], 12.0f, c.accent);
  vertical_gap(6.0f);
  const ScanLine line = integrity_scan_line(app.install_scan, app.launcher_phase, app.japanese, s, c);
  label(f, line.text, 11.0f, line.colour);
  vertical_gap(4.0f);
  label(f, fmt::format("INSTALL_PATH: {}", trim_white_space(app.install_dir)), 10.5f, c.text);
  vertical_gap(3.0f);
  const std::string_view key = manifest_root_key_hex();
  // Shows the first and last 16 characters of the key. The key must have at least 16, since the
  // unsigned subtraction would otherwise wrap and substr would throw.
  label(f, fmt::format("ED25519_ROOT: {}..{}", key.substr(0, 16), key.substr(key.size() - 16)), 10.5f, c.mid);
}

// Returns whether the console button was clicked. The button's text takes the accent colour while
// the console is open.
bool draw_parity_column(const ClientApp& app, const UiStrings& s, const DeckColors& c) {
  const UiFonts& f = app.fonts;
  label(f, s[UiText::HallParityTitle], 12.0f, c.accent);
  vertical_gap(6.0f);
  label(f, s[UiText::ServerValidation], 11.0f, c.ready);
  vertical_gap(4.0f);
  {
    FontScope font(f, 10.8f);
    StyleColorGuard col;
    col.push(ImGuiCol_Text, c.text);
    ImGui::PushTextWrapPos(0.0f);
    const std::string_view note = s[UiText::VerificationNote];
    ImGui::TextUnformatted(note.data(), note.data() + note.size());
    ImGui::PopTextWrapPos();
  }
  vertical_gap(8.0f);
  return panel_button(f, s[UiText::PatchConsole], app.patcher_log_open ? c.accent : c.mid, c.dim);
}

void draw_status_log(const ClientApp& app, const DeckColors& c) {
  FontScope font(app.fonts, 10.8f, FontFamily::Monospace);
  for (const std::string& line : app.status_log.lines) {
    // Created inside the loop, so each line's colour is popped before the next is pushed.
    StyleColorGuard col;
    col.push(ImGuiCol_Text, status_line_colour(line, c));
    // Prints the line as it stands; a percent sign in it is not taken as a format specifier.
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
    probe_last_item(line);
  }
}

}  // namespace

// Leaves 8 points free below the console, within 64 to 145: 200 available gives 145, 100 gives 92,
// and 40 gives 64, which is more than there is, so the panel itself overflows.
f32 patch_console_height(f32 available) { return std::min(145.0f, std::max(64.0f, available - 8.0f)); }

PatcherActions draw_patcher_panel(const ClientApp& app, const UiStrings& s, const DeckColors& c) {
  PatcherActions out;
  // 1. Header.
  {
    FramedBox header(ImVec2(14, 14), ImVec2(14, 14), kBlack, c.dim, true);
    out.effect = draw_game_header(app, s, c);
  }
  vertical_gap(12.0f);
  // 2. Sign-in notice.
  if (!app.account.signed_in) {
    {
      FramedBox notice(ImVec2(14, 14), ImVec2(14, 14), kBlack, c.accent, true);
      // Replaces whatever the header returned in this frame, as there is room for one effect only.
      if (draw_sign_in_notice(app, c)) out.effect = DeckEffect::ShowSignIn;
    }
    vertical_gap(12.0f);
  }
  // 3. Two columns, each framed to its full width.
  {
    const f32 gap = ImGui::GetStyle().ItemSpacing.x;
    // Splits the width evenly after taking out the gap: 600 with a gap of 8 gives two columns of
    // 296. The lower bound of 1 keeps the width positive in a very narrow panel.
    const f32 col_w = std::max(1.0f, (ImGui::GetContentRegionAvail().x - gap) * 0.5f);
    // Each column is a group, so the SameLine between them places the second beside the whole
    // first column and not beside its last item.
    ImGui::BeginGroup();
    {
      FramedBox left(ImVec2(12, 12), ImVec2(12, 12), kBlack, c.dim, col_w);
      // The 24 is the box's padding of 12 on both sides, so long paths wrap inside the frame. The
      // pop must come before the group ends its column.
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + col_w - 24.0f);
      draw_integrity_column(app, s, c);
      ImGui::PopTextWrapPos();
    }
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, gap);
    ImGui::BeginGroup();
    {
      FramedBox right(ImVec2(12, 12), ImVec2(12, 12), kBlack, c.dim, col_w);
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + col_w - 24.0f);
      // 4. The toggle.
      out.toggle_console = draw_parity_column(app, s, c);
      ImGui::PopTextWrapPos();
    }
    ImGui::EndGroup();
  }
  // 5. The console.
  if (app.patcher_log_open) {
    // Tests the app's flag, not the click just recorded, so a toggle has no effect on this frame's
    // layout.
    vertical_gap(12.0f);
    strip(c.dim);
    vertical_gap(6.0f);
    label(app.fonts, s[UiText::PatcherLogTitle], 10.5f, c.mid);
    // Measured after the strip and title, so only the height that is really left is used.
    const f32 h = patch_console_height(ImGui::GetContentRegionAvail().y);
    // Zero on an axis leaves the content size of that axis automatic.
    ImGui::SetNextWindowContentSize(ImVec2(0.0f, 0.0f));
    // A width of 0 fills the remaining width. Long log lines are reached with the horizontal
    // scroll bar.
    ChildGuard log("##quorvalen_patch_console", ImVec2(0.0f, h), false, ImGuiWindowFlags_HorizontalScrollbar);
    if (log) draw_status_log(app, c);
  }
  return out;
}

}  // namespace talvo
