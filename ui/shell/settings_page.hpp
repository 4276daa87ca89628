#pragma once
// The SETTINGS screen: identity and privacy, audio, distribution and
// storage, and the client node.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/session/settings_actions.hpp"
#include "ui/shell/client_app.hpp"
#include "ui/shell/ui_strings.hpp"

namespace talvo {

inline constexpr std::string_view kZvidPlaceholder = "DSJY-7076-1338";
inline constexpr std::string_view kZvidMasked = "ZVID-••••-••••";
// kDistBucketUrl, the distribution storage the page shows, comes with the
// self-update (client/launcher/self_update.hpp).

// What the page asks of the client; a frame may ask several. The frame
// update applies them after the page has been drawn.
struct SettingsSignOut {};
struct SettingsChoosePrivacy {
  PrivacyMode mode = PrivacyMode::Public;
};
struct SettingsSaveBio {};
struct SettingsSaveSettings {};
struct SettingsChatLimit {
  u64 limit = 0;
};
struct SettingsRescan {};
struct SettingsResetPaths {};
using SettingsAction = std::variant<SettingsSignOut, SettingsChoosePrivacy, SettingsSaveBio, SettingsSaveSettings,
                                    SettingsChatLimit, SettingsRescan, SettingsResetPaths>;
using SettingsActions = std::vector<SettingsAction>;

// Inside the central panel.
SettingsActions draw_settings_page(ClientApp& app);
// The one place the page's actions reach the client.
void apply_settings_actions(ClientApp& app, FrameIo& io, SettingsActions actions);

void draw_identity_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out);
void draw_audio_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out);
void draw_distribution_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out);
void draw_client_node_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s, SettingsActions& out);

struct SliderResult {
  bool changed = false;
  bool committed = false;
};
SliderResult volume_slider_row(const UiFonts& fonts, const char* id, u8& pct, Rgba fill, Rgba idle_outline,
                               Rgba label_colour);
// Pointer x on a bar to a percentage (rounded half away from zero).
u8 slider_value_at(f32 pointer_x, f32 bar_left, f32 bar_width);

// The bio editor's text saved, and the editor shows what was stored.
void commit_bio_draft(ClientApp& app);
// The delayed bio save: 0.7 s after the last change.
void run_delayed_bio_save(ClientApp& app);

}  // namespace talvo
