#include "client/session/game_build_tasks.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "client/launcher/launch_ticket.hpp"
#include "core/manifest_paths.hpp"

namespace talvo {

bool spawn_manifest_task(ClientState& s, bool heal) {
  // 1. Only while idle enough, signed in, with a token.
  if (launcher_busy(s.launcher_phase) || !s.account.signed_in || !s.identity.session_token) return false;
  const std::string token(trim_white_space(*s.identity.session_token));
  if (token.empty() || !s.runtime) return false;

  // 2. The busy phase.
  if (const auto* available = std::get_if<PhaseUpdateAvailable>(&s.launcher_phase); available && heal) {
    s.launcher_phase = PhaseHealing{0, available->chunks, 0, available->bytes, 0.0};
  } else {
    s.launcher_phase = PhaseScanning{};
  }

  // 3. The run, on copies.
  // Each run reports on a channel of its own, so what a cancelled run had
  // reported, or reports while it winds down, goes with it.
  auto [results_tx, results_rx] = make_channel<TaskResult>();
  HealRequest request;
  request.results = std::move(results_tx);
  request.manifest_source = std::string(trim_white_space(s.manifest_url));
  request.session_token = token;
  request.install_root = std::filesystem::path(std::string(trim_white_space(s.install_dir)));
  request.relay_base = std::string(trim_white_space(s.relay_base));
  request.chunk_source = std::string(trim_white_space(s.chunks_url));
  request.repaint = s.repaint;
  request.heal = heal;
  CancelSignal cancel = spawn_heal_game_build(*s.runtime, std::move(request), s.game_build_settings);
  s.game_build = ClientState::GameBuildRun{std::move(cancel), std::move(results_rx)};
  return true;
}

bool spawn_self_update_task(ClientState& s) {
  if (launcher_busy(s.launcher_phase) || !s.runtime) return false;
  s.launcher_phase = PhaseCheckingClient{};
  SelfUpdateSettings settings = s.self_update_settings;
  if (!settings.env) settings.env = s.env;
  spawn_launcher_self_update(*s.runtime, SelfUpdateReport{s.task_result_tx, s.repaint}, std::move(settings));
  return true;
}

LaunchStart start_game_launch(ClientState& s, UiNotices& notices) {
  // 1.-4. Refusals: busy, signed out, no token (the sign-in panel), no manifest.
  if (launcher_busy(s.launcher_phase) || !s.account.signed_in) return LaunchStart::Refused;
  const std::string token(trim_white_space(s.identity.session_token.value_or("")));
  if (token.empty()) {
    s.account.error.reset();
    return LaunchStart::NeedsSignIn;
  }
  if (!s.build_manifest || !s.runtime) return LaunchStart::Refused;
  const BuildManifest& manifest = *s.build_manifest;

  // 5.-6. The executable is the manifest's own entry, under the install
  // root: only a file the signature covers is hashed and started, and its
  // entry's hash is the one the relay signs for.
  const std::filesystem::path root(std::string(trim_white_space(s.install_dir)));
  const std::string shown = utf8_lossy((root / manifest.executable_rel_path).native());
  const ManifestFile* entry = find_manifest_file_ignore_case(manifest, manifest.executable_rel_path);
  if (!entry || !is_safe_rel_path(entry->rel_path)) {
    post_status_line(s, fmt::format("SIM_DEPLOY // '{}' NOT LISTED IN SIGNED MANIFEST", shown));
    notices.push_back(OpenPatcherLog{});
    return LaunchStart::Refused;
  }

  // 7. Present at all (the hash check runs in the task).
  struct stat st {};
  if (::stat((root / entry->rel_path).c_str(), &st) != 0) {
    post_status_line(s, fmt::format("SIM_DEPLOY // '{}' NOT FOUND IN INSTALL DIR", shown));
    notices.push_back(OpenPatcherLog{});
    return LaunchStart::Refused;
  }

  // 9.-10. The phase, then the task on copies.
  s.launcher_phase = PhaseGameRunning{};
  LaunchJob job;
  job.results = s.task_result_tx;
  job.repaint = s.repaint;
  job.relay_base = std::string(trim_white_space(s.relay_base));
  job.session_token = token;
  job.game_id = manifest.game_id;
  job.exe_rel_path = entry->rel_path;
  job.exe_blake3 = entry->full_blake3_hash;
  job.install_root = root;
  job.manifest = manifest;
  // The window itself is recalled on the UI thread when the exit arrives;
  // the watcher only wakes the frame loop at once.
  job.on_game_exit = [repaint = s.repaint] { repaint.request_repaint(); };
  spawn_launch_ticket(*s.runtime, std::move(job));
  return LaunchStart::Started;
}

void cancel_game_build(ClientState& s) {
  if (!s.game_build) return;
  s.game_build->cancel.cancel();
  s.game_build.reset();
}

void drain_game_build_results(ClientState& s, const std::function<void(TaskResult)>& apply) {
  // A result may start the next run (the check after the client's own) or
  // cancel this one: the run is looked up again for every result.
  while (s.game_build) {
    std::optional<TaskResult> r = s.game_build->results.try_recv();
    if (!r) return;
    apply(std::move(*r));
  }
}

}  // namespace talvo
