#include "ui/shell/client_app.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "core/root_key.hpp"
#include "core/update_addresses.hpp"
#include "proto/aliases.hpp"
#include "proto/text_helpers.hpp"
#include "client/accounts/relay_endpoint.hpp"
#include "ui/assets/embedded_assets.hpp"
#include "ui/audio/scene_block.hpp"
#include "client/platform/data_dir.hpp"
#include "client/platform/system_info.hpp"
#include "ui/shell/session_transitions.hpp"
#include "client/launcher/startup.hpp"

namespace talvo {

namespace {

constexpr std::string_view kDefaultBio = "ORLEM // TALVO Operator.\nExploring Oasis Sector +00, +00.";

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

[[noreturn]] void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}


}  // namespace

void post_status_line(ClientApp& app, std::string text) {
  app.status_log.push_back(text);
  push_sys_line(app.chat_deck, std::move(text), app.now());
}

ImTextureID make_emblem_texture(const ClientAppDeps& deps, std::string_view name, const RgbaImage& image, u32 edge) {
  RgbaImage sized = resize_lanczos3(image, edge, edge);
  return deps.make_texture ? deps.make_texture(name, sized) : nullptr;
}

// The game build for the machine the client runs on.
std::string default_manifest_url(std::string_view base) {
  return manifest_url(base, kArenaGameId, kHostPlatformId);
}

std::string local_operator_identity(const ClientApp& app) {
  if (app.identity.privacy_mode == PrivacyMode::Ghost) {
    const std::string& id = app.welcome_operator_id ? *app.welcome_operator_id
                            : app.identity.operator_id ? *app.identity.operator_id
                                                       : std::string("local-operator");
    return ghost_alias(id, "GHOST");
  }
  if (app.welcome_alias) return *app.welcome_alias;
  if (app.identity.alias) return *app.identity.alias;
  return "local_op";
}

void refresh_local_operator(ClientApp& app) {
  if (app.relay_mode) {
    std::string name = local_operator_identity(app);
    app.local_display_name = name;
    app.chat_deck.own_alias = std::move(name);
    app.chat_deck.anonymous = app.identity.privacy_mode != PrivacyMode::Public;
  } else {
    app.local_display_name = "local_op";
  }
  // The world session and the macro profile follow when those exist.
}

std::unique_ptr<ClientApp> client_app_new(ClientAppDeps deps) {
  auto app = std::make_unique<ClientApp>();
  ClientApp& a = *app;
  a.clock = deps.clock;
  // Without a reader of its own the client maps the CJK font from disk.
  const bool from_disk = !deps.read_file;
  if (!deps.read_file) deps.read_file = disk_file_reader();
  if (!deps.env) deps.env = process_env();
  a.env = deps.env;

  // 1. CJK fallback, 2. language, 3. style.
  ImGuiIO& io = ImGui::GetIO();
  std::optional<CjkFallback> cjk = from_disk ? find_cjk_fallback_mapped(kCjkFontCandidates)
                                             : find_cjk_fallback(kCjkFontCandidates, deps.read_file);
  a.cjk_registered = cjk.has_value();
  const std::filesystem::path data_dir = deps.data_dir ? *deps.data_dir : resolve_data_dir(deps.env);
  a.fonts = build_fonts(*io.Fonts, cjk, deps.read_file, font_atlas_cache_path(data_dir));
  a.japanese = choose_language(deps.env);
  apply_style(0, ImGui::GetStyle());

  // 4. Emblem textures.
  {
    std::optional<std::span<const unsigned char>> png = find_embedded_asset("morrowgale_icon.png");
    Result<RgbaImage> emblem = png ? decode_image(*png) : make_error("missing");
    if (!emblem) fatal("Failed to decode morrowgale_icon.png");
    a.hero_texture = make_emblem_texture(deps, "morrowgale_hero_128", *emblem, 128);
    a.rail_texture = make_emblem_texture(deps, "morrowgale_rail_56", *emblem, 56);
  }

  // 5. System labels.
  SystemInfo sys = read_system_info();
  a.cpu_label = sys.cpu_brand ? std::string(trim_white_space(*sys.cpu_brand)) : std::string("UNKNOWN_CPU");
  if (a.cpu_label.empty()) a.cpu_label = "UNKNOWN_CPU";
  a.ram_gb = sys.total_memory_bytes >> 30;
  a.platform_label = sys.os_name + " " + sys.os_version.value_or("");

  // 6. Channels (the NetEvent channel joins with the relay session), 7. runtime.
  {
    auto [tx, rx] = make_channel<TaskResult>();
    a.task_result_tx = std::move(tx);
    a.task_result_rx = std::move(rx);
  }
  a.repaint = deps.repaint;
  a.runtime = std::make_unique<Runtime>(deps.runtime_options);

  // 8. Data folder.
  a.data_dir = data_dir;
  (void)create_data_dir(a.data_dir);  // a failure shows in the reads and writes that follow
  a.install_dir = utf8_lossy((a.data_dir / "games" / "Morrowgale").native());
  a.default_install_dir = a.install_dir;

  // 9. Identity, 10. settings.
  a.identity = load_stored_identity(a.data_dir / "identity.json");
  a.settings = load_client_settings(a.data_dir / "settings.json");

  // 11. Audio.
  std::shared_ptr<AudioSceneBlock> block = make_audio_scene_block(AudioVolumeSettings{
      a.settings.audio_enabled, a.settings.master_volume_pct, a.settings.ambient_skiff_volume_pct,
      a.settings.combat_sfx_volume_pct});
  std::string audio_status;
  if (deps.make_audio_host) a.audio_host = deps.make_audio_host();
  if (a.audio_host) {
    AudioEngineStart started = create_audio_engine(*a.audio_host, block);
    a.audio = std::move(started.engine);
    audio_status = std::move(started.status_line);
  } else {
    a.audio.block = block;
    audio_status = "AUDIO_DSP // SILENT FALLBACK (no audio host)";
  }

  // 12. Message log.
  a.chat_deck = new_chat_deck(a.now());
  set_chat_history_limit(a.chat_deck, a.settings.chat_history_limit);
  for (const std::string& entry : a.settings.friends_watchlist) {
    std::string alias = normalize_alias(entry);
    if (!alias.empty()) a.chat_deck.watchlist.insert(std::move(alias));
  }

  // 13. Bio editor (the starter sheet comes with the inventory).
  a.bio_draft = blank(a.identity.bio) ? std::string(kDefaultBio) : a.identity.bio;

  // 14. Addresses.
  a.relay_base = relay_base_url(deps.env);
  a.manifest_url = default_manifest_url(a.relay_base);
  a.chunks_url = game_chunks_url(normalize_base_url(a.relay_base));

  // 15. Remaining states.
  a.emblem_clock = a.now();

  // 17. Start-up lines.
  post_status_line(a, "ORLEM // TALVO v0.2.25 CLIENT INITIALIZED");
  post_status_line(a, audio_status);
  if (a.cjk_registered) post_status_line(a, "CJK_FONT // SYSTEM CJK FALLBACK REGISTERED (ZERO-BLOAT)");
  post_status_line(a, fmt::format("NODE: {} // {}GB // {}", a.cpu_label, a.ram_gb, a.platform_label));
  post_status_line(a, fmt::format("STORAGE_ROOT: {}", trim_white_space(utf8_lossy(a.data_dir.native()))));
  const std::string_view key = manifest_root_key_hex();
  post_status_line(a, fmt::format("ED25519 ROOT KEY: {}..{}", key.substr(0, 16), key.substr(key.size() - 16)));

  // 18. The ledger fetch comes with the ledger. 19. Session restore.
  start_session_restore(a);
  // 20. Self-update decision; the check itself comes with the updater.
  if (decide_self_update(deps.env, deps.exe_path) == SelfUpdateDecision::Skip) {
    a.client_check_done = true;
    post_status_line(a, "SELF_UPDATE // SKIPPED (DEV HOST)");
  }
  return app;
}

}  // namespace talvo
