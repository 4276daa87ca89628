#include "ui/shell/client_app.hpp"

#include <cstring>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/launcher/startup.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/platform/data_dir.hpp"
#include "ui/audio/scene_block.hpp"
#include "ui/shell/startup_prefetch.hpp"
#include "client/sheet/operator_sheet.hpp"

namespace talvo {

ClientApp::ClientApp() = default;
ClientApp::~ClientApp() = default;

namespace {

constexpr std::string_view kDefaultBio = "ORLEM // TALVO Operator.\nExploring Oasis Sector +00, +00.";

bool blank(std::string_view s) { return trim_white_space(s).empty(); }

[[noreturn]] void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

void wipe(std::string& s) {
  if (!s.empty()) std::memset(s.data(), 0, s.size());
  s.clear();
}

// One handler per notice kind, on the frontend's own state.
struct NoticeHandler {
  ClientApp& app;
  FrameIo& io;

  void operator()(const OpenKeyNotice&) {
    app.auth_panel.account_panel_open = true;
    app.auth_panel.key_view = RecoveryKeyView{};
  }
  void operator()(const ClearSecretEntries&) { clear_secret_entries(app.auth_panel); }
  void operator()(const CloseAccountPanel&) { app.auth_panel.account_panel_open = false; }
  void operator()(const RecallWindow&) {
    // The window comes back in this frame and the next two.
    io.commands.recall = true;
    app.window_recall_frames = 2;
    io.request_repaint(0.0);
  }
  void operator()(const HideZvid&) { app.zvid_revealed = false; }
  void operator()(const OpenPatcherLog&) { app.patcher_log_open = true; }
  void operator()(const LoadBioDraft& n) {
    app.bio_draft = n.bio;
    app.sheet->bio = n.bio;
  }
  void operator()(const ResetCharacterScreen&) { reset_character_select(app.char_select); }
  void operator()(const SelectCreatedCharacter& n) {
    CharacterSelectState& view = app.char_select;
    const std::vector<CharacterSlotSummary>& slots = app.characters.slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].alias == n.alias) {
        view.selected = i;
        break;
      }
    }
    view.create_open = false;
    view.alias_input.clear();
  }
  void operator()(const CloseDeleteConfirm&) {
    app.char_select.confirm_open = false;
    app.char_select.confirm_input.clear();
  }
  void operator()(const CharacterSlotsChanged&) {
    if (app.char_select.selected >= app.characters.slots.size()) app.char_select.selected = 0;
  }
  void operator()(const OfferCharacterCreation&) {
    if (app.characters.slots.empty()) app.char_select.create_open = true;
  }
};

}  // namespace

void clear_secret_entries(AuthPanelState& p) {
  for (std::string* s : {&p.auth_sign_in_password, &p.auth_create_password, &p.auth_create_confirm,
                         &p.auth_recover_key, &p.auth_recover_password, &p.auth_recover_confirm})
    wipe(*s);
}

void apply_ui_notices(ClientApp& app, FrameIo& io, const UiNotices& notices) {
  for (const UiNotice& notice : notices) std::visit(NoticeHandler{app, io}, notice);
}

void leave_world_view(ClientApp& app) {
  // Releasing mouse-look joins with the world view.
  const bool was_library = app.screen_tab == ScreenTab::Library;
  app.screen_tab = ScreenTab::Library;
  // A build not yet verified is looked for once the library shows.
  if (!was_library && app.account.signed_in && !app.build_manifest && app.client_check_done)
    spawn_manifest_task(app, false);
}

std::unique_ptr<ClientApp> client_app_new(ClientAppDeps deps) {
  auto app = std::make_unique<ClientApp>();
  ClientApp& a = *app;
  // Without a reader of its own the client maps the CJK font from disk.
  const bool from_disk = !deps.read_file;
  if (!deps.read_file) deps.read_file = disk_file_reader();
  if (!deps.env) deps.env = process_env();

  const std::filesystem::path data_dir = deps.data_dir ? *deps.data_dir : resolve_data_dir(deps.env);

  // 2. Language, 3. style.
  a.japanese = choose_language(deps.env);
  apply_style(0, ImGui::GetStyle());

  // 5.-10., 12., 14. System labels, channels, runtime, data folder,
  // identity, settings, message log and addresses.
  prepare_client_state(a, ClientStateDeps{deps.env, deps.clock, data_dir, deps.repaint, deps.runtime_options,
                                          deps.self_update_at_start});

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

  // 13. Bio editor (the starter sheet comes with the inventory).
  a.bio_draft = blank(a.identity.bio) ? std::string(kDefaultBio) : a.identity.bio;
  a.sheet->bio = a.bio_draft;

  // 15. Remaining states.
  a.emblem_clock = a.now();

  // 1. CJK fallback and fonts, 4. emblem textures: first drawn by the first
  // frame, so taken after the steps above, which run meanwhile beside the
  // prefetch worker (on a cold start it is still baking the atlas). What
  // the executable read and made before its window opened; the fonts only
  // when they came from the same disk and data folder.
  std::optional<StartupPrefetch> early = take_startup_prefetch();
  const bool early_fonts = early && from_disk && early->data_dir == data_dir;
  ImGuiIO& io = ImGui::GetIO();
  std::optional<CjkFallback> cjk;
  if (early_fonts) cjk = std::move(early->cjk);
  else cjk = from_disk ? find_cjk_fallback_mapped(kCjkFontCandidates)
                       : find_cjk_fallback(kCjkFontCandidates, deps.read_file);
  a.cjk_registered = cjk.has_value();
  FontBuildReport font_report;
  a.fonts = early_fonts ? build_fonts_from(*io.Fonts, early->fonts, &font_report, std::move(early->atlas))
                        : build_fonts(*io.Fonts, cjk, deps.read_file, font_atlas_cache_path(data_dir), &font_report);
  // The rest of the atlas comes after the first frame.
  if (early_fonts && !early->fonts.atlas_complete)
    keep_atlas_completion(std::make_unique<AtlasCompletion>(std::move(cjk), std::move(early->fonts)));
  {
    Result<EmblemImages> emblems = early ? std::move(early->emblems) : make_emblem_images();
    if (!emblems) fatal("Failed to decode morrowgale_icon.png");
    if (deps.make_texture) {
      a.hero_texture = deps.make_texture("morrowgale_hero_128", emblems->hero);
      a.rail_texture = deps.make_texture("morrowgale_rail_56", emblems->rail);
    }
  }
  early.reset();
  // A font atlas cache that was no file of ours.
  if (font_report.notice) post_status_line(a, std::move(*font_report.notice));

  // 17. Start-up lines.
  post_status_line(a, fmt::format("{} CLIENT INITIALIZED", kWindowTitle));
  post_status_line(a, audio_status);
  if (a.cjk_registered) post_status_line(a, "CJK_FONT // SYSTEM CJK FALLBACK REGISTERED (ZERO-BLOAT)");
  post_startup_lines(a);

  // 18.-20. Ledger, session restore, self-update decision.
  start_client_tasks(a, deps.exe_path);
  return app;
}

}  // namespace talvo
