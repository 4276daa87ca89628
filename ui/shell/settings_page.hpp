#pragma once
// The SETTINGS screen: identity and privacy, audio, distribution and
// storage, and the client node.
#include <string>
#include <string_view>

#include "ui/shell/client_app.hpp"
#include "ui/shell/ui_strings.hpp"

namespace talvo {

inline constexpr std::string_view kZvidPlaceholder = "DSJY-7076-1338";
inline constexpr std::string_view kZvidMasked = "ZVID-••••-••••";
inline constexpr std::size_t kBioMaxChars = 280;
// The distribution storage endpoint; its "/launcher" folder holds the
// client's release manifest.
inline constexpr std::string_view kDistBucketUrl = "https://dist.orlem.net/talvo";

// Inside the central panel.
void draw_settings_page(ClientApp& app, FrameIo& io);

void draw_identity_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s);
void draw_audio_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s);
void draw_distribution_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s);
void draw_client_node_section(ClientApp& app, const ChromePalette& pal, const UiStrings& s);

struct SliderResult {
  bool changed = false;
  bool committed = false;
};
SliderResult volume_slider_row(const UiFonts& fonts, const char* id, u8& pct, Rgba fill, Rgba idle_outline,
                               Rgba label_colour);
// Pointer x on a bar to a percentage (rounded half away from zero).
u8 slider_value_at(f32 pointer_x, f32 bar_left, f32 bar_width);

// Stores, saves and re-publishes a new privacy mode; nothing when unchanged.
void choose_privacy_mode(ClientApp& app, PrivacyMode value);

// Cuts the bio to 280 characters and stores it in identity.json.
void save_operator_bio(ClientApp& app);
// First `max_chars` Unicode scalar values.
std::string cut_to_chars(std::string_view text, std::size_t max_chars);
std::size_t count_chars(std::string_view text);

// The delayed bio save: 0.7 s after the last change.
void run_delayed_bio_save(ClientApp& app);

void reset_default_paths(ClientApp& app);
// RE-SCAN & APPLY: rebuilds addresses that follow the relay address.
void rescan_and_apply(ClientApp& app);

}  // namespace talvo
