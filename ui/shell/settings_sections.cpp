// The audio, distribution and client node sections of the settings page.
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "client/accounts/relay_endpoint.hpp"
#include "core/root_key.hpp"
#include "ui/audio/scene_block.hpp"
#include "ui/shell/chrome.hpp"
#include "ui/shell/settings_page.hpp"
#include "ui/shell/widgets.hpp"

namespace talvo {

namespace {

// Leaves ImGui in the second column, so the widget drawn next becomes the row's value.
void grid_label(const UiFonts& f, std::string_view text, const ChromePalette& pal) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  label(f, text, 11.0f, pal.mid);
  ImGui::TableNextColumn();
}

// Two columns, cells 14 apart across and 8 down.
struct GridScope {
  // Members are destroyed in reverse order, so the table ends before the padding is popped. Keep
  // the table guard declared after the style.
  StyleVarGuard v;
  std::optional<TableGuard> table_guard;
  explicit GridScope(const char* id) {
    // Padding applies to each side of a cell, so 7 + 7 gives the 14 across and 4 + 4 the 8 down.
    v.push(ImGuiStyleVar_CellPadding, ImVec2(7.0f, 4.0f));
    // Inside the section's right margin.
    table_guard.emplace(id, 2, ImGuiTableFlags_SizingFixedFit, ImVec2(ImGui::GetContentRegionAvail().x - 14.0f, 0.0f));
    if (open()) {
      ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
      ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
    }
  }
  // False when ImGui skips the table, as in a collapsed window; callers must then add no rows.
  bool open() const { return static_cast<bool>(*table_guard); }
};

// Edits `value` in place as the user types. The field's own border takes the fill colour, so it
// does not show inside the box drawn around it.
void text_field_row(const UiFonts& f, const char* id, std::string& value, const ChromePalette& pal) {
  FramedBox frame(ImVec2(6, 6), ImVec2(4, 4), kSunken, pal.dim, true);
  FontScope font(f, 11.0f);
  StyleColorGuard c;
  c.push(ImGuiCol_Text, pal.accent).push(ImGuiCol_FrameBg, kSunken).push(ImGuiCol_Border, kSunken);
  StyleVarGuard v;
  v.push(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
  ImGui::SetNextItemWidth(frame.inner_width());
  ImGui::InputText(id, &value);
  probe_last_item(id);
}

}  // namespace

// A width below 1 counts as 1, so an empty bar cannot divide by zero, and the clamp keeps the
// result within 0 to 100. With the bar starting at 100 and 200 wide, a pointer at 225 gives 0.625,
// then 62.5, then 63.
u8 slider_value_at(f32 pointer_x, f32 bar_left, f32 bar_width) {
  const f32 fraction = std::clamp((pointer_x - bar_left) / std::max(bar_width, 1.0f), 0.0f, 1.0f);
  return static_cast<u8>(std::round(fraction * 100.0f));  // std::round: halves away from zero
}

// A slider drawn by hand over an invisible button. `changed` is set in each frame that moves the
// value, `committed` in the frame the button is let go, even when the value did not move.
SliderResult volume_slider_row(const UiFonts& f, const char* id, u8& pct, Rgba fill, Rgba idle_outline,
                               Rgba label_colour) {
  SliderResult r;
  StyleVarGuard v;
  v.push(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 4.0f));
  // Keeps 56 for the gap and the percentage: 300 available gives a bar of 244, 500 stops at 280,
  // and 100 still gets 120.
  const f32 width = std::clamp(ImGui::GetContentRegionAvail().x - 56.0f, 120.0f, 280.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + width, min.y + 18.0f);
  ImGui::InvisibleButton(id, ImVec2(width, 18.0f));
  probe_last_item(id);
  // Stays true while the mouse button is held, even off the bar, so a drag past either end rests
  // at 0 or 100.
  const bool active = ImGui::IsItemActive();
  if (active) {
    const u8 value = slider_value_at(ImGui::GetIO().MousePos.x, min.x, width);
    if (value != pct) {
      pct = value;
      r.changed = true;
    }
  }
  if (ImGui::IsItemDeactivated()) r.committed = true;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, to_imu32(kBlack));
  // The outline takes one pixel on each side, so a bar of 280 at 50% fills 139. A stored
  // percentage above 100 draws as full.
  const f32 filled = (width - 2.0f) * std::min(pct / 100.0f, 1.0f);
  if (filled > 0.5f) {
    const Rgba q{static_cast<u8>(fill.r * 3 / 4), static_cast<u8>(fill.g * 3 / 4), static_cast<u8>(fill.b * 3 / 4), 255};
    dl->AddRectFilled(ImVec2(min.x + 1, min.y + 1), ImVec2(min.x + 1 + filled, max.y - 1), to_imu32(q));
  }
  // Asked before the label is drawn, while the button is still ImGui's last item. `active` keeps
  // the bright outline when a drag leaves the bar.
  dl->AddRect(min, max, to_imu32(ImGui::IsItemHovered() || active ? fill : idle_outline), 0.0f, 0, 1.0f);
  ImGui::SameLine();
  label(f, fmt::format("{:>3}%", static_cast<unsigned>(pct)), 11.0f, label_colour);
  return r;
}

void draw_audio_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out) {
  const UiFonts& f = app.fonts;
  label(f, s[UiText::AudioTitle], 13.5f, pal.accent);
  ImGui::Dummy(ImVec2(0, 8));
  bool audio_changed = false;
  bool settings_changed = false;
  {
    GridScope grid("quorvalen_audio_grid");
    if (!grid.open()) return;
    ClientSettings& st = app.settings;
    grid_label(f, s[UiText::AudioLabel], pal);
    const Rgba on_colour = st.audio_enabled ? pal.ok : pal.warn;
    if (panel_button(f, st.audio_enabled ? s[UiText::AudioOn] : s[UiText::AudioMuted], on_colour, on_colour)) {
      st.audio_enabled = !st.audio_enabled;
      audio_changed = settings_changed = true;
    }
    // Read after the button, so a toggle recolours the bars in this frame; the button itself
    // follows in the next.
    const Rgba fill = st.audio_enabled ? pal.ok : pal.mid;
    struct Row { UiText entry; const char* id; u8* pct; };
    const Row rows[] = {{UiText::MasterVolume, "##quorvalen_master_volume", &st.master_volume_pct},
                        {UiText::AmbientVolume, "##quorvalen_ambient_volume", &st.ambient_skiff_volume_pct},
                        {UiText::CombatVolume, "##quorvalen_combat_volume", &st.combat_sfx_volume_pct}};
    for (const Row& row : rows) {
      grid_label(f, s[row.entry], pal);
      SliderResult res = volume_slider_row(f, row.id, *row.pct, fill, pal.dim, pal.text);
      // Combined with |= so that a later, untouched row does not clear an earlier row's flag. A
      // drag changes the sound at every step but asks for a save only on release.
      audio_changed |= res.changed;
      settings_changed |= res.committed;
    }
    grid_label(f, "PAL LINK PULSE:", pal);
    const bool pulse = st.pal_link_pulse_enabled;
    if (panel_button(f, pulse ? " [x] LINK PULSE " : " [ ] LINK PULSE ", pulse ? pal.ok : pal.mid,
                     pulse ? pal.ok : pal.dim)) {
      st.pal_link_pulse_enabled = !pulse;
      app.pals.link_pulse = !pulse;  // the pals drawer's own copy
      settings_changed = true;
    }
  }
  // Without an audio block the settings still change and are still saved. The four values go
  // together, whichever one changed.
  if (audio_changed && app.audio.block) {
    apply_audio_volume_settings(*app.audio.block,
                                AudioVolumeSettings{app.settings.audio_enabled, app.settings.master_volume_pct,
                                                    app.settings.ambient_skiff_volume_pct,
                                                    app.settings.combat_sfx_volume_pct});
  }
  if (settings_changed) out.push_back(SettingsSaveSettings{});
}

void draw_distribution_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out) {
  const UiFonts& f = app.fonts;
  label(f, s[UiText::DistributionTitle], 13.5f, pal.accent);
  ImGui::Dummy(ImVec2(0, 8));
  {
    // The block ends the table before the buttons below, which would otherwise be laid out in its
    // last cell.
    GridScope grid("quorvalen_distribution_grid");
    if (!grid.open()) return;
    grid_label(f, s[UiText::LanguageLabel], pal);
    if (panel_button(f, app.japanese ? " 日本語 -> ENGLISH " : " ENGLISH -> 日本語 ", pal.accent, pal.dim))
      app.japanese = !app.japanese;

    grid_label(f, s[UiText::ChatHistoryLimit], pal);
    {
      StyleVarGuard v;
      v.push(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 4.0f));
      constexpr u64 limits[3] = {500, 1000, 2000};
      for (int i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine();
        const bool on = app.settings.chat_history_limit == limits[i];
        // The button comes before `!on`, so the selected limit is drawn too, but a click on it
        // queues nothing. A stored limit that is none of the three lights no button.
        if (panel_button(f, fmt::format(" {} ", limits[i]), on ? pal.ok : pal.mid, on ? pal.ok : pal.dim) && !on)
          out.push_back(SettingsChatLimit{limits[i]});
      }
    }
    grid_label(f, s[UiText::RelayLabel], pal);
    text_field_row(f, "##quorvalen_relay_base", app.relay_base, pal);
    grid_label(f, s[UiText::ManifestUrlLabel], pal);
    text_field_row(f, "##quorvalen_manifest_url", app.manifest_url, pal);
    grid_label(f, s[UiText::CdnSourceLabel], pal);
    text_field_row(f, "##quorvalen_chunks_url", app.chunks_url, pal);
    grid_label(f, s[UiText::InstallDirLabel], pal);
    text_field_row(f, "##quorvalen_install_dir", app.install_dir, pal);
  }
  ImGui::Dummy(ImVec2(0, 12));
  const bool enabled = !launcher_busy(app.launcher_phase);
  const Rgba c = enabled ? pal.ok : pal.dim;
  if (panel_button_ex(f, s[UiText::RescanApply], c, c, 26.0f, enabled)) out.push_back(SettingsRescan{});
  ImGui::SameLine(0.0f, 8.0f);
  if (panel_button(f, s[UiText::ResetDefaultPaths], pal.mid, pal.dim)) out.push_back(SettingsResetPaths{});
}

void draw_client_node_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions&) {
  const UiFonts& f = app.fonts;
  label(f, s[UiText::ClientNodeTitle], 12.0f, pal.accent);
  ImGui::Dummy(ImVec2(0, 6));
  label(f,
        fmt::format("TALVO_CLIENT: v{} // {} // {}GB RAM // {}", kClientVersion, app.cpu_label, app.ram_gb,
                    app.platform_label),
        11.0f, pal.text);
  ImGui::Dummy(ImVec2(0, 4));
  label(f, fmt::format("DEVICE_PUBKEY: {}", app.identity.device_pubkey_hex), 10.5f, pal.mid);
  ImGui::Dummy(ImVec2(0, 3));
  // Padded to 15 characters, the length of "DEVICE_PUBKEY: ", so each value starts at the same
  // character.
  label(f, fmt::format("DIST_BUCKET:   {}", kDistBucketUrl), 10.5f, pal.mid);
  ImGui::Dummy(ImVec2(0, 3));
  label(f, fmt::format("ED25519_ROOT:  {}", manifest_root_key_hex()), 10.5f, pal.mid);
}

}  // namespace talvo
