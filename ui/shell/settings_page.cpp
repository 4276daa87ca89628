// The settings page frame and its identity section.
#include "ui/shell/settings_page.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "client/session/account_actions.hpp"
#include "client/sheet/operator_sheet.hpp"
#include "proto/aliases.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {


using SectionBody = void (*)(ClientApp&, const ChromePalette&, const UiStrings&, SettingsActions&);

// Draws one bordered section. The box lives until `body` has returned, so everything the body
// draws falls inside its frame. What the user asks for is added to `out` and carried out later by
// apply_settings_actions.
void section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, Rgba outline, SectionBody body,
             SettingsActions& out) {
  FramedBox box(ImVec2(14, 14), ImVec2(14, 14), kBlack, outline, true);
  body(app, pal, s, out);
}

void draw_identity_grid(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out) {
  const UiFonts& f = app.fonts;
  StyleVarGuard v;
  // Pushed before the table begins because ImGui takes the cell padding at that point. Being
  // declared first, the guard also outlives the table.
  v.push(ImGuiStyleVar_CellPadding, ImVec2(7.0f, 4.0f));
  // Inside the section's right margin.
  TableGuard grid("quorvalen_identity_grid", 2, ImGuiTableFlags_SizingFixedFit,
                  ImVec2(ImGui::GetContentRegionAvail().x - 14.0f, 0.0f));
  if (!grid) return;
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
  // Display and Copy share this string, so Copy yields the full text even while the mask is shown,
  // and the placeholder when no zvid is stored.
  const std::string zvid = app.identity.zvid.value_or(std::string(kZvidPlaceholder));

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[UiText::ZvidLabel], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  {
    StyleVarGuard sp;
    sp.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 4.0f));
    if (app.zvid_revealed) label(f, zvid, 12.0f, pal.ok);
    else label(f, kZvidMasked, 12.0f, pal.mid);
    ImGui::SameLine();
    // The value to the left is already drawn when the flag flips, so a click shows from the next
    // frame on.
    if (panel_button(f, app.zvid_revealed ? s[UiText::Hide] : s[UiText::Reveal], pal.accent, pal.dim))
      app.zvid_revealed = !app.zvid_revealed;
    ImGui::SameLine();
    if (panel_button(f, s[UiText::Copy], pal.ok, pal.dim)) ImGui::SetClipboardText(zvid.c_str());
  }

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[UiText::AliasLabel], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  label(f, app.identity.alias.value_or("operator"), 12.0f, pal.accent);
  if (app.identity.privacy_mode == PrivacyMode::Ghost) {
    ImGui::SameLine();
    label(f, fmt::format("-> {}", ghost_alias(app.identity.operator_id.value_or("local-operator"), "GHOST")), 11.0f,
          pal.warn);
  }

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[UiText::PrivacyModeLabel], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  {
    constexpr PrivacyMode values[3] = {PrivacyMode::Public, PrivacyMode::Anon, PrivacyMode::Ghost};
    constexpr UiText labels[3] = {UiText::PrivacyPublic, UiText::PrivacyAnonymous, UiText::PrivacyGhost};
    for (int i = 0; i < 3; ++i) {
      // The loop index keeps the three ids apart whatever the translated labels say.
      IdGuard id(i);
      const bool on = app.identity.privacy_mode == values[i];
      FontScope font(f, 10.8f);
      StyleColorGuard c;
      c.push(ImGuiCol_Text, on ? pal.ok : pal.text);
      const std::string text(s[labels[i]]);
      const bool clicked = ImGui::RadioButton(text.c_str(), on);
      probe_last_item(privacy_mode_name(values[i]));
      // The stored mode is untouched here, so the mark moves only after the action has been
      // applied. RadioButton also reports a click on the mode already chosen, which queues the
      // action again.
      if (clicked) out.push_back(SettingsChoosePrivacy{values[i]});
    }
  }

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[UiText::BioLabel], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  {
    // Compared after the cut below, so only a lasting change counts as an edit: a character typed
    // at the end of a full draft is cut off again and does not restart the save delay.
    const std::string before = app.bio_draft;
    {
      FramedBox frame(ImVec2(8, 8), ImVec2(5, 5), kSunken, pal.dim, true);
      FontScope font(f, 11.0f);
      StyleColorGuard c;
      c.push(ImGuiCol_Text, pal.text).push(ImGuiCol_FrameBg, kSunken).push(ImGuiCol_Border, kSunken);
      ImGui::InputTextMultiline("##quorvalen_bio", &app.bio_draft,
                                ImVec2(frame.inner_width(), ImGui::GetTextLineHeight() * 3 + 4));
      probe_last_item("##quorvalen_bio");
    }
    if (count_chars(app.bio_draft) > kBioMaxChars) app.bio_draft = cut_to_chars(app.bio_draft, kBioMaxChars);
    if (app.bio_draft != before) {
      app.bio_edited_at = app.now();
      app.sheet->bio = app.bio_draft;  // the character window's BIO tab shows the same text
    }
    if (panel_button(f, s[UiText::SaveBio], pal.ok, pal.ok)) out.push_back(SettingsSaveBio{});
    ImGui::SameLine();
    label(f, fmt::format("{} / {}", count_chars(app.bio_draft), kBioMaxChars), 10.0f, pal.mid);
  }
}

}  // namespace

// Shared by the save button and the delayed save. Clearing the edit time first means a manual save
// also cancels the pending delayed one. The draft and the sheet then both take the text that
// save_operator_bio returns, which replaces what was typed.
void commit_bio_draft(ClientApp& app) {
  app.bio_edited_at.reset();
  app.bio_draft = save_operator_bio(app, app.bio_draft);
  app.sheet->bio = app.bio_draft;
}

void run_delayed_bio_save(ClientApp& app) {
  // The character window's BIO tab edits the same bio: its change starts the
  // same delay.
  if (app.sheet->bio_dirty) {
    // Cleared so that one edit is taken over once. Left set, it would renew the edit time on every
    // call and the save would never fall due.
    app.sheet->bio_dirty = false;
    app.bio_draft = app.sheet->bio;
    app.bio_edited_at = app.now();
  }
  // Each edit restarts the wait: with changes at 10.0 and 10.5, the first call at 11.2 or later
  // saves, once, since the commit clears the time.
  if (app.bio_edited_at && app.now() - *app.bio_edited_at >= 0.7) commit_bio_draft(app);
}

void draw_identity_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out) {
  const UiFonts& f = app.fonts;
  const f32 right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 14.0f;
  label(f, s[UiText::IdentityTitle], 13.5f, pal.accent);
  if (app.account.signed_in) {
    // Right-aligns the button: with `right` at 600 and a width of 80 it starts at 520. The max
    // keeps it from starting left of the section's content when the window is narrow.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - panel_button_width(f, s[UiText::SignOut])));
    if (panel_button(f, s[UiText::SignOut], Rgba{255, 55, 55, 255}, pal.dim)) out.push_back(SettingsSignOut{});
  }
  ImGui::Dummy(ImVec2(0, 8));
  if (app.account.signed_in) {
    draw_identity_grid(app, pal, s, out);
  } else {
    label(f, s[UiText::Unauthenticated], 11.0f, pal.warn);
    ImGui::SameLine(0.0f, 12.0f);
    // Opening the account panel touches only panel state, so it happens at once instead of being
    // queued. An error from an earlier attempt is cleared with it.
    if (panel_button(f, s[UiText::SignIn], pal.ok, pal.accent)) {
      app.auth_panel.account_panel_open = true;
      app.account.error.reset();
    }
  }
}

// Draws the four sections and returns the requests in the order they were made, or none when the
// scroll area is not visible. Deferring them keeps a sign-out from changing the account halfway
// through the drawing.
SettingsActions draw_settings_page(ClientApp& app) {
  const ChromePalette& pal = chrome_palette(app.palette);
  const UiStrings& s = ui_strings(app.japanese);
  SettingsActions out;
  ChildGuard scroll("quorvalen_settings_scroll", ImVec2(0, 0), false, 0);
  if (!scroll) return out;
  // Keep the frames clear of the scroll bar.
  StyleVarGuard v;
  // Declared after the child, so the style is popped before the child ends, as ImGui's stacks
  // require.
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 4.0f));
  section(app, pal, s, pal.accent, draw_identity_section, out);
  ImGui::Dummy(ImVec2(0, 12));
  section(app, pal, s, pal.dim, draw_audio_section, out);
  ImGui::Dummy(ImVec2(0, 12));
  section(app, pal, s, pal.dim, draw_distribution_section, out);
  ImGui::Dummy(ImVec2(0, 12));
  section(app, pal, s, pal.dim, draw_client_node_section, out);
  return out;
}

// Runs the queued requests in order, once the page has been drawn. An action type without a branch
// here would compile and do nothing.
void apply_settings_actions(ClientApp& app, FrameIo& io, SettingsActions actions) {
  for (SettingsAction& action : actions) {
    std::visit(
        [&](auto& a) {
          using A = std::remove_cvref_t<decltype(a)>;
          if constexpr (std::is_same_v<A, SettingsSignOut>) {
            apply_ui_notices(app, io, sign_out(app));
          } else if constexpr (std::is_same_v<A, SettingsChoosePrivacy>) {
            choose_privacy_mode(app, a.mode);
          } else if constexpr (std::is_same_v<A, SettingsSaveBio>) {
            commit_bio_draft(app);
          } else if constexpr (std::is_same_v<A, SettingsSaveSettings>) {
            (void)save_settings(app);  // the values stay in effect for this run
          } else if constexpr (std::is_same_v<A, SettingsChatLimit>) {
            choose_chat_history_limit(app, a.limit);
          } else if constexpr (std::is_same_v<A, SettingsRescan>) {
            UiNotices notices;
            // Leaves only the visitor, not the loop: when the rescan returns false, its notices
            // and the switch to the library are skipped, but later actions still run.
            if (!rescan_and_apply(app, notices)) return;
            apply_ui_notices(app, io, notices);
            leave_world_view(app);
          } else if constexpr (std::is_same_v<A, SettingsResetPaths>) {
            reset_default_paths(app);
          }
        },
        action);
  }
}

}  // namespace talvo
