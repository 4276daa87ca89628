// The settings page frame and its identity section.
#include "ui/shell/settings_page.hpp"

#include "ui/account/sign_out.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "proto/aliases.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {


void section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, Rgba outline,
             void (*body)(ClientApp&, const ChromePalette&, const UiStrings&)) {
  FramedBox box(ImVec2(14, 14), ImVec2(14, 14), kBlack, outline, true);
  body(app, pal, s);
}

void draw_identity_grid(ClientApp& app, const ChromePalette& pal, const UiStrings& s) {
  const UiFonts& f = app.fonts;
  StyleVarGuard v;
  v.push(ImGuiStyleVar_CellPadding, ImVec2(7.0f, 4.0f));
  // Inside the section's right margin.
  TableGuard grid("quorvalen_identity_grid", 2, ImGuiTableFlags_SizingFixedFit,
                  ImVec2(ImGui::GetContentRegionAvail().x - 14.0f, 0.0f));
  if (!grid) return;
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
  const std::string zvid = app.identity.zvid.value_or(std::string(kZvidPlaceholder));

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[75], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  {
    StyleVarGuard sp;
    sp.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 4.0f));
    if (app.zvid_revealed) label(f, zvid, 12.0f, pal.ok);
    else label(f, kZvidMasked, 12.0f, pal.mid);
    ImGui::SameLine();
    if (panel_button(f, app.zvid_revealed ? s[77] : s[76], pal.accent, pal.dim)) app.zvid_revealed = !app.zvid_revealed;
    ImGui::SameLine();
    if (panel_button(f, s[78], pal.ok, pal.dim)) ImGui::SetClipboardText(zvid.c_str());
  }

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[79], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  label(f, app.identity.alias.value_or("operator"), 12.0f, pal.accent);
  if (app.identity.privacy_mode == PrivacyMode::Ghost) {
    ImGui::SameLine();
    label(f, fmt::format("-> {}", ghost_alias(app.identity.operator_id.value_or("local-operator"), "GHOST")), 11.0f,
          pal.warn);
  }

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[80], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  {
    constexpr PrivacyMode values[3] = {PrivacyMode::Public, PrivacyMode::Anon, PrivacyMode::Ghost};
    for (int i = 0; i < 3; ++i) {
      IdGuard id(i);
      const bool on = app.identity.privacy_mode == values[i];
      FontScope font(f, 10.8f);
      StyleColorGuard c;
      c.push(ImGuiCol_Text, on ? pal.ok : pal.text);
      const std::string text(s[81 + i]);
      const bool clicked = ImGui::RadioButton(text.c_str(), on);
      probe_last_item(privacy_mode_name(values[i]));
      if (clicked) choose_privacy_mode(app, values[i]);
    }
  }

  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, s[84], 11.0f, pal.mid);
  ImGui::TableNextColumn();
  {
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
    if (app.bio_draft != before) app.bio_edited_at = app.now();
    if (panel_button(f, s[85], pal.ok, pal.ok)) {
      app.bio_edited_at.reset();
      save_operator_bio(app);
    }
    ImGui::SameLine();
    label(f, fmt::format("{} / {}", count_chars(app.bio_draft), kBioMaxChars), 10.0f, pal.mid);
  }
}

void draw_identity_body(ClientApp& app, const ChromePalette& pal, const UiStrings& s) { draw_identity_section(app, pal, s); }
void draw_audio_body(ClientApp& app, const ChromePalette& pal, const UiStrings& s) { draw_audio_section(app, pal, s); }
void draw_distribution_body(ClientApp& app, const ChromePalette& pal, const UiStrings& s) {
  draw_distribution_section(app, pal, s);
}
void draw_node_body(ClientApp& app, const ChromePalette& pal, const UiStrings& s) { draw_client_node_section(app, pal, s); }

}  // namespace

void choose_privacy_mode(ClientApp& app, PrivacyMode value) {
  if (app.identity.privacy_mode == value) return;
  app.identity.privacy_mode = value;
  (void)save_stored_identity_at(app.identity, app.data_dir / "identity.json");
  refresh_local_operator(app);
  // update_profile goes to the relay once the relay session exists.
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    std::optional<Utf8Char> c = decode_utf8_char(text, i);
    i += c ? c->length : 1;
  }
  return n;
}

std::string cut_to_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) {
    std::optional<Utf8Char> c = decode_utf8_char(text, i);
    i += c ? c->length : 1;
  }
  return std::string(text.substr(0, i));
}

void save_operator_bio(ClientApp& app) {
  app.bio_draft = cut_to_chars(app.bio_draft, kBioMaxChars);
  app.identity.bio = app.bio_draft;
  (void)save_stored_identity_at(app.identity, app.data_dir / "identity.json");
  // update_profile with the bio goes to the relay once the relay session exists.
}

void run_delayed_bio_save(ClientApp& app) {
  if (app.bio_edited_at && app.now() - *app.bio_edited_at >= 0.7) {
    app.bio_edited_at.reset();
    save_operator_bio(app);
  }
}

void draw_identity_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s) {
  const UiFonts& f = app.fonts;
  const f32 right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - 14.0f;
  label(f, s[74], 13.5f, pal.accent);
  if (app.auth_panel.signed_in) {
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - panel_button_width(f, s[86])));
    if (panel_button(f, s[86], Rgba{255, 55, 55, 255}, pal.dim)) sign_out(app);
  }
  ImGui::Dummy(ImVec2(0, 8));
  if (app.auth_panel.signed_in) {
    draw_identity_grid(app, pal, s);
  } else {
    label(f, s[87], 11.0f, pal.warn);
    ImGui::SameLine(0.0f, 12.0f);
    if (panel_button(f, s[4], pal.ok, pal.accent)) {
      app.auth_panel.account_panel_open = true;
      app.auth_panel.auth_error.reset();
    }
  }
}

void draw_settings_page(ClientApp& app, FrameIo&) {
  const ChromePalette& pal = chrome_palette(app.palette);
  const UiStrings& s = ui_strings(app.japanese);
  ChildGuard scroll("quorvalen_settings_scroll", ImVec2(0, 0), false, 0);
  if (!scroll) return;
  // Keep the frames clear of the scroll bar.
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 4.0f));
  section(app, pal, s, pal.accent, draw_identity_body);
  ImGui::Dummy(ImVec2(0, 12));
  section(app, pal, s, pal.dim, draw_audio_body);
  ImGui::Dummy(ImVec2(0, 12));
  section(app, pal, s, pal.dim, draw_distribution_body);
  ImGui::Dummy(ImVec2(0, 12));
  section(app, pal, s, pal.dim, draw_node_body);
}

}  // namespace talvo
