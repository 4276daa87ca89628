#include "client/session/game_build_tasks.hpp"

#include "base/unicode.hpp"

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
  HealRequest request;
  request.results = s.task_result_tx;
  request.manifest_source = std::string(trim_white_space(s.manifest_url));
  request.session_token = token;
  request.install_root = std::filesystem::path(std::string(trim_white_space(s.install_dir)));
  request.relay_base = std::string(trim_white_space(s.relay_base));
  request.chunk_source = std::string(trim_white_space(s.chunks_url));
  request.repaint = s.repaint;
  request.heal = heal;
  s.game_build_cancel = spawn_heal_game_build(*s.runtime, std::move(request), s.game_build_settings);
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

void cancel_game_build(ClientState& s) {
  if (s.game_build_cancel) s.game_build_cancel->cancel();
}

}  // namespace talvo
