#include "client/commands/arena_portal.hpp"

#include <sys/stat.h>

#include <cmath>

#include "base/unicode.hpp"
#include "client/commands/world_commands_pass.hpp"
#include "client/session/game_build_tasks.hpp"
#include "client/session/relay_control.hpp"
#include "client/world/avatar_state.hpp"
#include "client/world/world_looting.hpp"

namespace talvo {

namespace {

void set_arena(ClientState& s, bool in_arena) {
  SessionRequestSink sink(s);
  WorldActionContext ctx = world_action_context(s, sink);
  set_in_arena(ctx, in_arena);
}

}  // namespace

bool within_portal_reach(f32 x, f32 z) {
  if (!(x >= kHallMinX && x <= kHallMaxX && z >= kHallMinZ && z <= kHallMaxZ)) return false;
  return std::hypot(x - kPortalX, z - kPortalZ) <= kPortalReach;
}

void apply_portal_range_rule(ClientState& s) {
  if (s.world_actions.arena_portal_prompt && !within_portal_reach(avatar_of(*s.world).avatar_x, avatar_of(*s.world).avatar_z))
    s.world_actions.arena_portal_prompt = false;
  // However it closed (a button, the range, a session transition), the
  // next opening asks at once.
  if (!s.world_actions.arena_portal_prompt) s.manifest_retry = ManifestRetry{};
}

bool portal_prompt_installed(ClientState& s) {
  if (!s.account.signed_in) return false;
  // 1.1 One fetch at a time: the spawner moves the phase to a busy one.
  // After a fault the next waits its pause.
  if (!s.build_manifest && s.client_check_done && !launcher_busy(s.launcher_phase)) {
    const bool standby = std::holds_alternative<PhaseChannelStandby>(s.launcher_phase);
    const bool faulted = standby || std::holds_alternative<PhaseFailed>(s.launcher_phase);
    if (manifest_retry_due(s.manifest_retry, faulted, s.now())) {
      // Only this retry of an answer already given is quiet: a fetch the
      // user asks for elsewhere says "not published" every time.
      s.game_build_settings.quiet_not_published = standby;
      if (const auto* failed = std::get_if<PhaseFailed>(&s.launcher_phase); failed && s.manifest_retry.asked)
        s.game_build_settings.quiet_fault = failed->text;
      const bool started = spawn_manifest_task(s, false);
      s.game_build_settings.quiet_not_published = false;
      s.game_build_settings.quiet_fault.reset();
      if (started) note_manifest_attempt(s.manifest_retry);
    }
  }
  // 1.2 Installed: ready, with the executable where the manifest puts it.
  if (!std::holds_alternative<PhaseReady>(s.launcher_phase) || !s.build_manifest) return false;
  const std::filesystem::path exe =
      std::filesystem::path(std::string(trim_white_space(s.install_dir))) / s.build_manifest->executable_rel_path;
  struct stat st {};
  return ::stat(exe.c_str(), &st) == 0;
}

PortalOutcome apply_portal_action(ClientState& s, PortalAction action, UiNotices& notices) {
  PortalOutcome out;
  switch (action) {
    case PortalAction::None: break;
    case PortalAction::Launch:
      s.world_actions.arena_portal_prompt = false;
      out.open_sign_in = start_game_launch(s, notices) == LaunchStart::NeedsSignIn;
      if (std::holds_alternative<PhaseGameRunning>(s.launcher_phase)) set_arena(s, true);
      break;
    case PortalAction::OpenGamesDeck:
      s.world_actions.arena_portal_prompt = false;
      set_arena(s, false);
      out.leave_world_view = true;
      break;
    case PortalAction::Cancel:
      s.world_actions.arena_portal_prompt = false;
      if (!std::holds_alternative<PhaseGameRunning>(s.launcher_phase)) set_arena(s, false);
      break;
  }
  return out;
}

}  // namespace talvo
